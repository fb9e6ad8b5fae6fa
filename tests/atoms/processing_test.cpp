/*
 * Checks the progress window functions with a fake form, and IsQT() with small files written to
 * disk. The window functions work on one shared form made by the installed factory, so each window
 * test first sets the factory it needs, and the one with a form removes it again at the end.
 */
#include "atoms/processing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "atoms/file_sniffing.h"
#include "box_builder.h"
#include "fake_processing_form.h"

namespace tessaly {
namespace {

TEST(ProcessingForm, WithoutWindowNothingHappens) {
  SetProcessingFormFactory(nullptr);
  ShowProcessingForm();
  AddMessageToProcessingForm("x");
  UpdateLastMessageToProcessingForm("y");
  ClearLastMessageFromProcessingForm();
  EXPECT_FALSE(IsProcessingCanceled());
  EXPECT_EQ(ProcessingForm(), nullptr);
}

TEST(ProcessingForm, LinesCancelAndThrottledPump) {
  test::FakeProcessingForm* form = nullptr;
  // The pointer is filled through the factory when the window is made, so it is checked after
  // ShowProcessingForm() and before its first use.
  SetProcessingFormFactory(test::FakeProcessingFormFactory(form));
  ShowProcessingForm();
  ASSERT_NE(form, nullptr);
  AddMessageToProcessingForm("a");
  const int pumpsAfterFirst = form->pumps;
  UpdateLastMessageToProcessingForm("b");
  UpdateLastMessageToProcessingForm("c");
  EXPECT_EQ(form->lines, std::vector<std::string>{"c"});
  // Within one second at most one more pump happens.
  EXPECT_LE(form->pumps - pumpsAfterFirst, 1);
  form->canceled = true;
  EXPECT_TRUE(IsProcessingCanceled());
  // Clearing resets the cancel flag and the lines but keeps the window, so form can still be read
  // until it is closed.
  ClearProcessingForm();
  EXPECT_FALSE(IsProcessingCanceled());
  EXPECT_TRUE(form->lines.empty());
  CloseProcessingForm();
  EXPECT_EQ(ProcessingForm(), nullptr);
  SetProcessingFormFactory(nullptr);
}

std::string WriteTemp(const std::string& name, const test::Bytes& bytes) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(Sniffer, IsQT) {
  using test::Box;
  test::Bytes ftypMoov = test::File({Box("ftyp").code("isom").u32(0), Box("moov")});
  // The two runs of 8-byte boxes bracket the limit of the search: an mdat after 30 of them, at
  // offset 240, is still found, but a moov after 40, at offset 320, is not.
  test::Bytes frees;
  for (int i = 0; i < 40; ++i) test::PutBytes(frees, Box("free").Build());
  test::PutBytes(frees, Box("moov").Build());
  test::Bytes thirtyFrees;
  for (int i = 0; i < 30; ++i) test::PutBytes(thirtyFrees, Box("free").Build());
  test::PutBytes(thirtyFrees, Box("mdat").Build());
  struct Case { const char* name; test::Bytes bytes; bool expected; };
  // Seven bytes are one short of a box header. The size-zero case checks that the search ends
  // instead of staying at the same offset forever.
  const Case cases[] = {
      {"ftyp moov", ftypMoov, true},
      {"seven bytes", test::Bytes(7, 0), false},
      {"40 frees then moov", frees, false},
      {"30 frees then mdat", thirtyFrees, true},
      {"size past end", test::File({Box("free").sizeField(1000), Box("moov")}), false},
      {"size zero loops", test::File({Box("free").sizeField(0)}), false},
      {"64-bit header", test::File({Box("free").large(), Box("mdat")}), true},
  };
  for (const auto& c : cases) {
    const std::string path = WriteTemp("sniff.bin", c.bytes);
    EXPECT_EQ(IsQT(path), c.expected) << c.name;
    std::remove(path.c_str());
  }
  EXPECT_FALSE(IsQT("/nonexistent/sniff.bin"));
}

}  // namespace
}  // namespace tessaly
