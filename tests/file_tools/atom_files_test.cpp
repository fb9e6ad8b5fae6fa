/*
 * Runs the atom file tools on small files in a temporary folder: checking that a file is one atom,
 * turning text into an atom type, appending data as an atom, and extracting an atom or its data.
 * Each test builds the input bytes, calls the tool and compares the resulting file byte by byte.
 * Refusals are checked just as closely, since a refused or canceled run must leave the existing
 * files as they were and no new one behind.
 */
#include "studio/file_tools/atom_files.h"

#include <gtest/gtest.h>

#include "atoms/fourcc.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "studio/file_tools/tool_support.h"
#include "tool_test_files.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

TEST(AtomFiles, ValidSingleAtomFile) {
  test::TempFolder folder;
  test::DebugCapture debug;
  struct Case {
    const char* name;
    Bytes bytes;
    bool valid;
  };
  const Case cases[] = {
      {"one atom", Box("free").zeros(20).Build(), true},
      {"a 64-bit size", Box("free").large().zeros(4).Build(), true},
      {"the size one byte short of the file", [] {
         Bytes b = Box("free").zeros(20).Build();
         b.push_back(0);
         return b;
       }(), false},
      {"two atoms", test::File({Box("free"), Box("skip")}), false},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(folder / "atom", c.bytes);
    EXPECT_EQ(ValidSingleAtomFile(folder / "atom"), c.valid) << c.name;
  }
  EXPECT_TRUE(debug.Has("Error in ValidSingleAtomFile - atom/box size doesn't match file size."));
  EXPECT_FALSE(ValidSingleAtomFile(folder / "missing"));
  EXPECT_TRUE(debug.Has("Error in ValidSingleAtomFile - file not found."));
  EXPECT_EQ(GetFileSize(folder / "missing"), 0);
  EXPECT_EQ(GetFileSize(folder / "atom"), 16);  // the last case's two atoms
}

TEST(AtomFiles, AtomTypeFromText) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"free", fourcc("free")}, {"\xC2\xA9nam", 0x6D616EA9},  // the copyright sign is 0xA9
      {"\xE2\x82\xAC" "abc", 0x63626180},                      // the euro sign is 0x80
      {"abc", -1}, {"abcde", -1}, {"ab\xE2\x80\xA8" "c", -1},  // U+2028 is not in Windows-1252
  };
  for (const auto& [text, code] : cases) {
    std::uint32_t type = 0;
    EXPECT_EQ(AtomTypeFromText(text, type), code >= 0) << text;
    if (code >= 0) {
      EXPECT_EQ(type, static_cast<std::uint32_t>(code)) << text;
    }
  }
}

TEST(AtomFiles, AppendsAtomsAndRawDataAsNewAtoms) {
  test::TempFolder folder;
  const Bytes file = test::File({Box("ftyp").code("isom").u32(0), Box("free").zeros(4)});
  const Bytes data = test::Counting(100);
  test::WriteFileBytes(folder / "movie.mp4", file);
  test::WriteFileBytes(folder / "data", data);
  // With a type given, the source is raw data and gets a new header: 100 + 8 = 108 = 0x6C.
  ASSERT_TRUE(file_append_bytes(folder / "data", folder / "movie.mp4", fourcc("free"), 0, 100));
  Bytes expected = file;
  test::PutBytes(expected, {0, 0, 0, 0x6C, 'f', 'r', 'e', 'e'});
  test::PutBytes(expected, data);
  EXPECT_EQ(test::ReadFileBytes(folder / "movie.mp4"), expected);
  const Bytes atom = Box("udta").bytes(test::Counting(5)).Build();
  test::WriteFileBytes(folder / "atom", atom);
  // Type -1 means the source already is an atom, so its bytes are appended without another header.
  ASSERT_TRUE(file_append_bytes(folder / "atom", folder / "movie.mp4", -1, 0, GetFileSize(folder / "atom")));
  test::PutBytes(expected, atom);
  EXPECT_EQ(test::ReadFileBytes(folder / "movie.mp4"), expected);

  // 0xFFFFFFF7 + 8 = 0xFFFFFFFF is the largest size the 32-bit field can hold. One byte more needs
  // the 16-byte header, with 1 in the short field and 0xFFFFFFF8 + 16 = 0x100000008 in the long
  // one.
  const Bytes small = NewAtomHeader(fourcc("free"), 0xFFFFFFF7);
  EXPECT_EQ(small, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'f', 'r', 'e', 'e'}));
  const Bytes large = NewAtomHeader(fourcc("free"), 0xFFFFFFF8);  // 4 GiB with an 8-byte header
  EXPECT_EQ(large, (Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 1, 0, 0, 0, 8}));
}

TEST(AtomFiles, RefusesAppendsThatWouldBreakTheFile) {
  test::TempFolder folder;
  test::WriteFileBytes(folder / "data", test::Counting(10));
  struct Case {
    const char* name;
    Bytes file;
    std::int64_t size;
    const char* reason;
  };
  const Case cases[] = {
      {"a last atom of size 0 would take the new one in", test::File({Box("ftyp"), Box("mdat").sizeField(0).zeros(9)}),
       10, "size 0"},
      {"a last atom cut off", test::File({Box("ftyp"), Box("mdat").sizeField(100).zeros(9)}), 10, "past the end"},
      {"more bytes than the source has", test::File({Box("ftyp")}), 11, "holds 10 bytes"},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(folder / "movie.mp4", c.file);
    TFileToolResult result;
    EXPECT_FALSE(file_append_bytes(folder / "data", folder / "movie.mp4", fourcc("free"), 0, c.size, &result)) << c.name;
    EXPECT_NE(result.Reason.find(c.reason), std::string::npos) << c.name << ": " << result.Reason;
    // The target must be untouched, which means the checks come before the first write.
    EXPECT_EQ(test::ReadFileBytes(folder / "movie.mp4"), c.file) << c.name;
  }
}

TEST(AtomFiles, ExtractsAnAtomOrItsData) {
  test::TempFolder folder;
  // ftyp takes bytes 0 to 11, free 12 to 19, and udta 20 to 57 with an 8-byte header and 30 bytes
  // of data. The offsets below rest on this layout.
  const Bytes file = test::File({Box("ftyp").code("isom"), Box("free"), Box("udta").bytes(test::Counting(30))});
  test::WriteFileBytes(folder / "in.mp4", file);
  struct Case {
    const char* name;
    std::int64_t offset, size;
    bool data;
    Bytes expected;
  };
  const Case cases[] = {
      {"a whole atom", 20, 38, false, Bytes(file.begin() + 20, file.end())},
      {"an atom's data", 20, 38, true, Bytes(file.begin() + 28, file.end())},
      {"the data of an 8-byte atom", 12, 8, true, {}},
      {"the data of an atom of size 5", 12, 5, true, {}},
  };
  for (const Case& c : cases) {
    TFileToolResult result;
    ASSERT_TRUE(ExtractAtomBytes(folder / "in.mp4", c.offset, c.size, c.data, folder / "out", nullptr, &result))
        << c.name << ": " << result.Reason;
    EXPECT_EQ(test::ReadFileBytes(folder / "out"), c.expected) << c.name;
  }
  std::int64_t size = 0;
  EXPECT_TRUE(GetAtomSizeAt(folder / "in.mp4", 20, size));
  EXPECT_EQ(size, 38);

  // Clears the last good output, so the folder listing at the end shows whether a failed run left
  // a file.
  std::filesystem::remove(folder / "out");
  TFileToolResult result;
  EXPECT_FALSE(ExtractAtomBytes(folder / "in.mp4", 20, 100, false, folder / "out", nullptr, &result));
  EXPECT_NE(result.Reason.find("past the end"), std::string::npos) << result.Reason;
  // Extracting onto the source itself is refused, and the source keeps its bytes.
  EXPECT_FALSE(ExtractAtomBytes(folder / "in.mp4", 0, 12, false, folder / "in.mp4", nullptr, &result));
  EXPECT_EQ(test::ReadFileBytes(folder / "in.mp4"), file);
  {
    test::FakeProcessingScope window(0);
    // Drops the reason of the earlier refusals, so that Canceled comes from this run alone.
    result = {};
    EXPECT_FALSE(ExtractAtomBytes(folder / "in.mp4", 20, 38, false, folder / "out", nullptr, &result));
    EXPECT_TRUE(result.Canceled);
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.mp4"}));
}

}  // namespace
}  // namespace tessaly
