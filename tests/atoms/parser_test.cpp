/*
 * Parses whole files built from boxes and checks what the top-level walk keeps, which result it
 * returns and which reports it raises. Most tests go through Parse() and look at its parser,
 * result and reports; the reload test drives a TQuickTimeParser itself to check the states between
 * load, reload and unload. In the cases here a damaged atom ends the walk with S_OK and a report,
 * whereas a missing file or a cancel gives E_FAIL.
 */
#include "atoms/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "atoms/processing.h"
#include "box_builder.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "parse.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

using test::Parse;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Parser, EmptyFile) {
  auto p = Parse({});
  // Having no bytes at all is not an error: the root atom exists, has no children, and nothing is
  // reported.
  EXPECT_EQ(p->result, S_OK);
  EXPECT_EQ(p->parser.MainAtom()->ChildCount(), 0);
  EXPECT_TRUE(p->reports.records.empty());
}

TEST(Parser, TopLevelStructureErrors) {
  struct Case {
    const char* name;
    Bytes bytes;
    HRESULT result;
    std::vector<std::string> types;
    std::vector<std::int32_t> ids;
    const char* message;
  };
  // This ftyp is 16 bytes long, an 8-byte header and two 4-byte fields, so the next atom starts at
  // 0x10. The end-of-file positions in the messages follow from that: 16 + 20 bytes of moov is
  // 0x24, and 16 + 6 is 0x16.
  const Bytes ftyp = Box("ftyp").code("isom").u32(0).Build();
  const Bytes mdat = Box("mdat").zeros(4).Build();
  Bytes truncatedMoov = Box("moov").zeros(32).Build();
  truncatedMoov.resize(20);
  Bytes sizeOnly = {0, 0, 0, 8};
  Bytes partialType = {0, 0, 0, 8, 'f', 'r'};
  // A 32-bit size of 1 announces a 64-bit size after the type. Just 2 of its 8 bytes are here, so
  // the file ends at 16 + 10 = 0x1A.
  Bytes cut64 = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0};
  const Case cases[] = {
      {"truncated known atom", Concat({ftyp, truncatedMoov}), S_OK, {"ftyp"}, {402},
       "Incomplete atom/box. End of file reached at 0x00000024 ."},
      {"size field only", Concat({ftyp, sizeOnly}), S_OK, {"ftyp"}, {401},
       "Cannot read atom/box type from file. End of file reached at 0x00000014 ."},
      {"partial type", Concat({ftyp, partialType}), S_OK, {"ftyp"}, {401},
       "Cannot read atom/box type from file. End of file reached at 0x00000016 ."},
      {"64-bit size cut", Concat({ftyp, cut64}), S_OK, {"ftyp"}, {402},
       "Incomplete atom/box. End of file reached at 0x0000001A ."},
      {"64-bit size zero", Concat({ftyp, Box("free").large(0).Build(), mdat}), S_OK, {"ftyp"}, {730},
       "Atom/Box with zero length found at 0x00000020 ."},
      // Like a zero size: the atoms before it stay and the walk ends.
      {"negative 64-bit size", Concat({ftyp, Box("moov").Build(), Box("free").large(0x8000000000000000ull).Build()}),
       S_OK, {"ftyp", "moov"}, {501, 730}, "QT/MP4 moov atom/box order index = 1"},
  };
  for (const auto& c : cases) {
    auto p = Parse(c.bytes);
    EXPECT_EQ(p->result, c.result) << c.name;
    // The atom that stops the walk is not kept, nor is what follows it, so the list holds the
    // atoms before it.
    EXPECT_EQ(p->Types(), c.types) << c.name;
    EXPECT_EQ(p->reports.Ids(), c.ids) << c.name;
    if (!c.ids.empty()) {
      EXPECT_EQ(p->reports.records[0].message, c.message) << c.name;
    }
  }
}

TEST(Parser, SizeZeroLastAtomExtendsToEndOfFile) {
  const Bytes bytes = Concat({Box("ftyp").code("isom").u32(0).Build(), Box("mdat").sizeField(0).zeros(100).Build()});
  auto p = Parse(bytes);
  EXPECT_EQ(p->result, S_OK);
  ASSERT_EQ(p->Types(), (std::vector<std::string>{"ftyp", "mdat"}));
  const TQTBaseAtom* mdat = p->parser.MainAtom()->ChildAtom(1);
  // AtomSize() keeps the raw 0, while GetAtomSize() gives the length up to the end of the file: 8
  // header bytes plus 100 is 108.
  EXPECT_EQ(mdat->AtomSize(), 0u);
  EXPECT_EQ(mdat->GetAtomSize(), 108);
  EXPECT_EQ(mdat->AtomOffset(), 16);
  EXPECT_FALSE(p->reports.Has(730));
  EXPECT_TRUE(p->reports.Has(502));

  // An ftyp of size 0 alone keeps its brands, so the file is known as QuickTime.
  auto ftyp = Parse(Box("ftyp").code("isom").u32(0).code("qt  ").sizeField(0).Build());
  EXPECT_TRUE(ftyp->parser.IsQuickTime());

  // A known type of size 0 is read to the end of the file too.
  auto q = Parse(Concat({Box("ftyp").code("isom").u32(0).Build(), Box("moov").sizeField(0).zeros(8).Build()}));
  ASSERT_EQ(q->parser.MainAtom()->ChildCount(), 2);
  EXPECT_EQ(q->parser.MainAtom()->ChildAtom(1)->GetAtomSize(), 16);
  EXPECT_EQ(q->parser.MovieAtom(), q->parser.MainAtom()->ChildAtom(1));
}

TEST(Parser, OrderReportsAndFragmentFlag) {
  const Bytes ftyp = Box("ftyp").code("isom").u32(0).Build();
  const Bytes moov = Box("moov").Build();
  const Bytes mdat = Box("mdat").zeros(8).Build();
  const Bytes moof = Box("moof").Build();
  auto p = Parse(Concat({ftyp, mdat, moov, moof, mdat}));
  EXPECT_EQ(p->result, S_OK);
  EXPECT_TRUE(p->parser.IsFragmented());
  EXPECT_FALSE(p->parser.IsQuickTime());
  // Order indexes count from 0, so the first mdat is 1 and moov is 2. The second mdat, at index 4,
  // adds no report, which keeps the count at two.
  ASSERT_EQ(p->reports.records.size(), 2u);
  EXPECT_EQ(p->reports.records[0].id, 502);
  EXPECT_EQ(p->reports.records[0].message, "QT/MP4 mdat atom/box order index = 1");
  EXPECT_EQ(p->reports.records[0].type, 1);
  EXPECT_EQ(p->reports.records[1].id, 501);
  EXPECT_EQ(p->reports.records[1].message, "QT/MP4 moov atom/box order index = 2");
}

TEST(Parser, HugeUnknownAtomIsSteppedOverNotRead) {
  // A 4 GiB mdat declared in a 40-byte file: nothing is allocated for it.
  const Bytes bytes = Concat({Box("ftyp").code("isom").u32(0).Build(), Box("mdat").large(0x100000000ull).Build()});
  auto p = Parse(bytes);
  EXPECT_EQ(p->result, S_OK);
  ASSERT_EQ(p->Types(), (std::vector<std::string>{"ftyp", "mdat"}));
  // The declared size is kept although the file ends long before it, and it needs more than 32
  // bits.
  EXPECT_EQ(p->parser.MainAtom()->ChildAtom(1)->GetAtomSize(), 0x100000000ll);
  // A known atom claiming more than the file holds gives 402 without allocating.
  auto q = Parse(Concat({Box("ftyp").code("isom").u32(0).Build(), Box("moov").large(0x7000000000000000ull).Build()}));
  EXPECT_EQ(q->reports.Ids(), std::vector<std::int32_t>{402});
  EXPECT_EQ(q->parser.MainAtom()->ChildCount(), 1);
}

TEST(Parser, UnloadReloadAndMissingFile) {
  TQuickTimeParser parser;
  EXPECT_EQ(parser.ReloadFile(), E_FAIL);
  EXPECT_EQ(parser.LoadFile("/nonexistent/file.mp4"), E_FAIL);
  const std::string path = ::testing::TempDir() + "/reload.mp4";
  {
    const Bytes bytes = Concat({Box("ftyp").code("isom").u32(0).Build(), Box("mdat").zeros(4).Build()});
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadFile() opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ASSERT_EQ(parser.LoadFile(path), S_OK);
  EXPECT_EQ(parser.FileStream()->FileName(), path);
  EXPECT_EQ(parser.ReloadFile(), S_OK);
  // Reloading replaces the tree; adding to the old one would give 4 children.
  EXPECT_EQ(parser.MainAtom()->ChildCount(), 2);
  EXPECT_EQ(parser.UnloadFile(), S_OK);
  EXPECT_EQ(parser.MainAtom(), nullptr);
  EXPECT_EQ(parser.FileStream(), nullptr);
  std::remove(path.c_str());
}

TEST(Parser, CancelStopsTheWalk) {
  {
    test::FakeProcessingScope window;
    test::FakeProcessingForm* form = window.form;
    ASSERT_NE(form, nullptr);
    // The flag is set before parsing, so the walk ends early. The ftyp is already in the tree by
    // then, which is why one child of three remains.
    form->canceled = true;
    auto p = Parse(Concat({Box("ftyp").code("isom").u32(0).Build(), Box("mdat").Build(), Box("free").Build()}));
    EXPECT_EQ(p->result, E_FAIL);
    EXPECT_TRUE(p->parser.LoadingCaceled());
    EXPECT_EQ(p->parser.MainAtom()->ChildCount(), 1);
    EXPECT_EQ(form->lines.back(), "Canceled...");
  }
  // The window scope has ended, so the earlier cancel must not carry over to a new parse.
  auto q = Parse(Concat({Box("ftyp").code("isom").u32(0).Build()}));
  EXPECT_EQ(q->result, S_OK);
  EXPECT_FALSE(q->parser.LoadingCaceled());
}

}  // namespace
}  // namespace tessaly
