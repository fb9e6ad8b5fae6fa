/*
 * Checks the hint track sample entries rtp and rtmp and the small boxes inside them. LoadAtom
 * loads a box at a given file position and keeps the atom, the result and the reports together.
 * The entries read their fixed fields first and then create typed children from the remaining
 * bytes, so the tests look at field values, child types and child offsets. Short input is checked
 * through report ids, or through the debug output for rtmp.
 */
#include "atoms/hint.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadAtom;

// The fixed part is 8 + 6 + 2 + 2 + 2 + 4 = 24 bytes, so the first child starts at offset 24 and a
// load with 23 bytes is one short.
Box Rtp() { return Box("rtp ").zeros(6).u16(1).u16(1).u16(1).u32(1450); }

TEST(RtpHintEntry, ReadsFieldsAndTypedChildren) {
  const Bytes bytes = Rtp().child(Box("tims").u32(90000)).child(Box("tsro").u32(0xFFFFFFFEu)).child(Box("snro").u32(3)).child(Box("xxxx")).Build();
  auto l = LoadAtom<TMP4rtp_Box>(bytes, -1, 0x200);
  EXPECT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4RtpHintSampleDescriptor();
  EXPECT_EQ(rec.AtomType, fourcc("rtp "));
  EXPECT_EQ(rec.DataReferenceIndex, 1u);
  EXPECT_EQ(rec.maxpacketsize, 1450u);
  ASSERT_EQ(l->atom->ChildCount(), 4);
  auto* tims = dynamic_cast<TMP4timsBox*>(l->atom->ChildAtom(0));
  ASSERT_NE(tims, nullptr);
  EXPECT_EQ(tims->MP4TimescaleEntryBox().timescale, 90000u);
  EXPECT_EQ(tims->AtomOffset(), 0x200 + 24);
  auto* tsro = dynamic_cast<TMP4tsroBox*>(l->atom->ChildAtom(1));
  ASSERT_NE(tsro, nullptr);
  // The offset is kept as unsigned; 0xFFFFFFFE must not turn into -2.
  EXPECT_EQ(tsro->MP4TimeOffsetBox().offset, 0xFFFFFFFEu);
  EXPECT_EQ(tsro->AtomOffset(), 0x200 + 36);
  EXPECT_EQ(dynamic_cast<TMP4snroBox*>(l->atom->ChildAtom(2))->MP4SequenceOffsetBox().offset, 3u);
  // typeid asks for exactly the base class. A dynamic_cast would also accept any type derived from
  // it, and so could not show that an unknown type gets the plain atom.
  EXPECT_EQ(typeid(*l->atom->ChildAtom(3)), typeid(TQTBaseAtom));
  EXPECT_EQ(l->atom->AtomType(), fourcc("rtp "));
}

TEST(RtpHintEntry, ShortAndBadChildren) {
  auto empty = LoadAtom<TMP4rtp_Box>(Rtp().Build());
  EXPECT_EQ(empty->result, S_OK);
  EXPECT_EQ(empty->atom->ChildCount(), 0);

  auto cut = LoadAtom<TMP4rtp_Box>(Rtp().Build(), 23);
  EXPECT_EQ(cut->result, E_FAIL);
  ASSERT_TRUE(cut->reports.Has(0));
  // The type code is "rtp" with a trailing blank, which is why two blanks stand before the
  // bracket.
  EXPECT_EQ(cut->reports.Find(0)->message, "Incomplete rtp atom/box. Atom/Box path: rtp  (Offset: 0x0000000000000100)");

  // A child larger than the entry, or smaller than a header, ends the loop.
  for (std::uint32_t bad : {4u, 9999u}) {
    // The first tims is sound and stays as the only child. A size of 4 is below the 8-byte header
    // and 9999 is beyond the entry; neither makes the entry itself fail.
    auto l = LoadAtom<TMP4rtp_Box>(Rtp().child(Box("tims").u32(1)).child(Box("tims").sizeField(bad).u32(1)).Build());
    EXPECT_EQ(l->result, S_OK);
    EXPECT_EQ(l->atom->ChildCount(), 1);
  }
}

TEST(ValueBoxes, ShortFormsAreReported) {
  struct Case {
    const char* type;
    std::int32_t id;
    HRESULT (*load)(const Bytes&, test::ReportCollector&);
  };
  // The pointer argument only carries the box type and is never dereferenced. The unary plus turns
  // the lambda, which captures nothing, into a plain function pointer, so loaders for different
  // classes fit into one table.
  auto loader = []<typename T>(T*) {
    return +[](const Bytes& b, test::ReportCollector& r) {
      T atom(nullptr);
      atom.SetReportFunction(r.Function());
      return atom.LoadFromMemory(b.data(), static_cast<std::int64_t>(b.size()));
    };
  };
  const Case cases[] = {
      {"tims", 848, loader(static_cast<TMP4timsBox*>(nullptr))},
      {"tsro", 851, loader(static_cast<TMP4tsroBox*>(nullptr))},
      {"snro", 844, loader(static_cast<TMP4snroBox*>(nullptr))},
      {"amto", 820, loader(static_cast<TMP4amtoBox*>(nullptr))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    test::ReportCollector ok;
    EXPECT_EQ(c.load(Box(c.type).u32(5).Build(), ok), S_OK);
    test::ReportCollector reports;
    // Two bytes of payload where four are needed.
    Bytes bytes = Box(c.type).u16(5).Build();
    EXPECT_EQ(c.load(bytes, reports), E_FAIL);
    ASSERT_TRUE(reports.Has(c.id));
    // Unlike the rtp message, this one has no offset part; the loader above gives the atom no file
    // position.
    EXPECT_EQ(reports.Find(c.id)->message, std::string("Incomplete ") + c.type + " atom/box. Atom/Box path: " + c.type);
  }
}

TEST(RtmpEntry, ReadsFieldsAndItsChildren) {
  // The fixed part is 8 + 6 + 4 * 2 = 22 bytes, which is where amhp starts. Its first three-byte
  // entry is 01 A8 10: mode 1, then 0xA8 = 10101000 read from the top bit as 1, 0, 1, 0, 1 and
  // three reserved zeros, then a trailer size of 16.
  const Bytes bytes = Box("rtmp").bytes({1, 2, 3, 4, 5, 6}).u16(1).u16(2).u16(3).u16(1400)
                          .child(Box("amhp").full(0, 0).u8(2).bytes({0x01, 0xA8, 0x10, 0x02, 0x00, 0x00}))
                          .child(Box("amto").u32(77))
                          .Build();
  auto l = LoadAtom<TMP4rtmpBox>(bytes, -1, 0x300);
  EXPECT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4AdobeMuxHintSampleEntryBox();
  EXPECT_EQ(rec.Reserved[5], 6);
  EXPECT_EQ(rec.HighestCompatibleVersion, 3u);
  EXPECT_EQ(rec.MaxPacketSize, 1400u);
  ASSERT_EQ(l->atom->ChildCount(), 2);
  auto* amhp = dynamic_cast<TMP4amhpBox*>(l->atom->ChildAtom(0));
  ASSERT_NE(amhp, nullptr);
  EXPECT_EQ(amhp->AtomOffset(), 0x300 + 22);
  const auto& hp = amhp->MP4AdobeMuxHintProcessBox();
  ASSERT_EQ(hp.MuxHintProcessEntryList.size(), 2u);
  const TMuxHintProcessEntry& e = *hp.MuxHintProcessEntryList[0];
  EXPECT_EQ(e.HintTrackMode, 1u);
  EXPECT_EQ(e.TrailerLengthField, 1u);
  EXPECT_EQ(e.LengthField, 0u);
  EXPECT_EQ(e.ModeField, 1u);
  EXPECT_EQ(e.ConstructorCountField, 0u);
  EXPECT_EQ(e.PacketCountField, 1u);
  EXPECT_EQ(e.Reserved, 0u);
  EXPECT_EQ(e.TrailerDefaultSize, 16u);
  EXPECT_EQ(dynamic_cast<TMP4amtoBox*>(l->atom->ChildAtom(1))->MP4AdobeMuxTimeOffsetBox().TimeOffset, 77u);

  test::DebugCapture debug;
  auto s = LoadAtom<TMP4rtmpBox>(bytes, 21);
  EXPECT_EQ(s->result, E_FAIL);
  // A short rtmp gives no report, only the debug line.
  EXPECT_TRUE(s->reports.records.empty());
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4rtmpBox.LoadFromMemory - invalid atom/box."));
}

// Two entries need 12 + 1 + 2 * 3 = 19 bytes. With 18 the first entry would still fit, but none is
// kept. With 12 the count byte itself is missing, which ends in the same report.
TEST(AmhpBox, ModeCountMustFitTheBox) {
  auto none = LoadAtom<TMP4amhpBox>(Box("amhp").full(0, 0).u8(0).Build());
  EXPECT_EQ(none->result, S_OK);
  EXPECT_TRUE(none->atom->MP4AdobeMuxHintProcessBox().MuxHintProcessEntryList.empty());
  const Bytes two = Box("amhp").full(0, 0).u8(2).zeros(6).Build();
  EXPECT_EQ(two.size(), 19u);
  EXPECT_EQ(LoadAtom<TMP4amhpBox>(two)->result, S_OK);
  auto cut = LoadAtom<TMP4amhpBox>(two, 18);
  EXPECT_EQ(cut->result, E_FAIL);
  EXPECT_TRUE(cut->reports.Has(819));
  EXPECT_TRUE(cut->atom->MP4AdobeMuxHintProcessBox().MuxHintProcessEntryList.empty());
  EXPECT_TRUE(LoadAtom<TMP4amhpBox>(two, 12)->reports.Has(819));
}

}  // namespace
}  // namespace tessaly
