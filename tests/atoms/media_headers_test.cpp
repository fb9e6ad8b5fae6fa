/*
 * Feeds hand-built bytes of small media header boxes to their classes and checks the fields,
 * children, offsets, return codes and messages that result. Box builds the bytes; LoadStandalone
 * loads them at a given file offset and hands back the atom with its result and its reports.
 * Failures show up as numbered reports, as debug lines, or as both; a DebugCapture is created
 * ahead of the calls whose debug lines are checked. Containers get cut, zero-size and oversized
 * children, which fixes where a walk stops and what it keeps.
 */
#include "atoms/media_headers.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "standalone_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadStandalone;

// Comes to 24 bytes: a 12-byte full header and six 16-bit fields, the graphics mode first and then
// the three opcolor values. Buffer sizes and child offsets in the tests rest on this.
Box Gmin() { return Box("gmin").full(0, 0).u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0).u16(0); }

// Puts the name's length byte at 32 and the name at 33, so the default font gives 42 bytes and an
// empty one 33. The text colour takes bytes 18 to 23 and the background colour the six after it.
Box Tcmi(std::string_view font = "Helvetica") {
  return Box("tcmi").full(0, 0).u16(0).u16(1).u16(12).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0).u16(0).u16(0)
      .u16(0).u8(font.size()).text(font);
}

TEST(MediaHeaders, WritersReproduceWhatTheyRead) {
  const Bytes nmhd = Box("nmhd").full(1, 0x000203).Build();
  EXPECT_EQ(test::WriteBackStandalone<TMP4nmhdBox>(nmhd), nmhd);
  const Bytes gmin = Gmin().Build();
  EXPECT_EQ(test::WriteBackStandalone<TQTgminAtom>(gmin), gmin);

  test::DebugCapture debug;
  TQTgminAtom atom(nullptr);
  // One byte less than the 24 that gmin needs; nmhd below is offered 11 of its 12.
  Bytes out(23);
  EXPECT_EQ(atom.SaveToMemory(out.data(), 23), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTgminAtom.SaveToMemory - invalid memory block size."));
  TMP4nmhdBox n(nullptr);
  EXPECT_EQ(n.SaveToMemory(out.data(), 11), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4nmhdBox.SaveToMemory - invalid memory block size."));

  TQTgminAtom source(nullptr);
  ASSERT_EQ(source.LoadFromMemory(gmin.data(), 24), S_OK);
  TQTgminAtom copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(&source, nullptr), S_OK);
  EXPECT_EQ(copy.QTBaseMediaInfoAtom().Opcolor_Blue, 0x8000u);
  EXPECT_EQ(n.AssignAtom(&source, nullptr), E_FAIL);
}

TEST(MediaHeaders, ShortHeadersReport) {
  // Three bytes after the 8-byte header make 11, one short of a full header. With a file offset of
  // 0 the message ends at the path, without an offset.
  auto nmhd = LoadStandalone<TMP4nmhdBox>(Box("nmhd").zeros(3).Build(), 0);
  EXPECT_EQ(nmhd->result, E_FAIL);
  ASSERT_EQ(nmhd->reports.Ids(), std::vector<std::int32_t>{837});
  EXPECT_EQ(nmhd->reports.records[0].message, "Incomplete nmhd box. Box path: nmhd");

  auto gmin = LoadStandalone<TQTgminAtom>(Box("gmin").zeros(15).Build(), 0);
  ASSERT_EQ(gmin->reports.Ids(), std::vector<std::int32_t>{860});
  EXPECT_EQ(gmin->reports.records[0].message, "Incomplete gmin atom/box. Atom/Box path: gmin");

  // The fixed part ends at 28 bytes, 12 of header and 16 of fields, and this box has 27.
  auto hmhd = LoadStandalone<TMP4hmhdBox>(Box("hmhd").zeros(19).Build(), 0);
  ASSERT_EQ(hmhd->reports.Ids(), std::vector<std::int32_t>{833});
  EXPECT_EQ(hmhd->reports.records[0].message, "Incomplete hmhd atom/box. Atom/Box path: hmhd");

  test::DebugCapture debug;
  // Unlike the three boxes above, a short mvci gives no numbered report, so the debug line is what
  // tells of the failure.
  auto mvci = LoadStandalone<TMP4mvciBox>(Box("mvci").zeros(3).Build(), 0);
  EXPECT_EQ(mvci->result, E_FAIL);
  EXPECT_TRUE(mvci->reports.records.empty());
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4mvciBox.LoadFromMemory - invalid atom/box."));
}

TEST(MediaHeaders, MultiviewInformationKeepsTheBoxesThatFit) {
  // Takes 25 bytes: 19 up to the entries, one for the entry of type 7 and five for that of type 3.
  // The offset expected for the second child rests on this.
  const Box mvcg = Box("mvcg").full(0, 0).u32(1).u16(2).u8(0).u8(7).u8(3).u16(4).u16(2);
  const Box other = Box("free").u32(0);
  // A box claiming 64 bytes where 9 are left ends the walk without a report.
  const Bytes bytes = Box("mvci").full(0, 0).child(mvcg).child(other).u32(64).code("skip").u8(0).Build();
  auto mvci = LoadStandalone<TMP4mvciBox>(bytes, 0x200);
  EXPECT_EQ(mvci->result, S_OK);
  EXPECT_TRUE(mvci->reports.records.empty());
  ASSERT_EQ(mvci->atom->ChildCount(), 2);
  const TQTBaseAtom* first = mvci->atom->ChildAtom(0);
  ASSERT_NE(dynamic_cast<const TMP4mvcgBox*>(first), nullptr);
  // Children of mvci start after a 12-byte full header, not after a plain 8-byte one as in gmhd.
  EXPECT_EQ(first->AtomOffset(), 0x200 + 12);
  const auto& group = static_cast<const TMP4mvcgBox*>(first)->MultiviewGroupBox();
  EXPECT_EQ(group.multiview_group_id, 1u);
  const TQTBaseAtom* second = mvci->atom->ChildAtom(1);
  EXPECT_EQ(typeid(*second), typeid(TQTBaseAtom));  // header only
  EXPECT_EQ(second->GetAtomName(), "free");
  EXPECT_EQ(second->GetAtomSize(), 12);
  EXPECT_EQ(second->AtomOffset(), 0x200 + 12 + static_cast<std::int64_t>(mvcg.Build().size()));
}

TEST(MediaHeaders, TimecodeTextSettingsNeedTheirNameLength) {
  // The name's length byte is at 32: 30 to 32 bytes are all incomplete.
  for (std::size_t size : {29u, 30u, 31u, 32u}) {
    Bytes b = Tcmi().Build();
    b.resize(size);
    // Puts the new length in the low byte of the box's size field, so that the header agrees with
    // the shortened buffer and the missing fields alone cause the failure. The three upper bytes
    // are zero already.
    b[3] = static_cast<std::uint8_t>(size);
    auto t = LoadStandalone<TQTtcmiAtom>(b, 0x500);
    EXPECT_EQ(t->result, E_FAIL) << size;
    ASSERT_EQ(t->reports.Ids(), std::vector<std::int32_t>{865}) << size;
    EXPECT_EQ(t->reports.records[0].message,
              "Incomplete tcmi text atom/box. Atom/Box path: tcmi (Offset: 0x0000000000000500)");
    // Bytes 18 to 23 are present at each of these sizes, so the text colour is filled in even
    // though the load fails.
    EXPECT_EQ(t->atom->QTTimecodeMediaInformationAtom().TextColor[5], 0xFF) << size;
  }
  auto empty = LoadStandalone<TQTtcmiAtom>(Tcmi("").Build(), 0);
  EXPECT_EQ(empty->result, S_OK);
  EXPECT_EQ(empty->atom->QTTimecodeMediaInformationAtom().FontName, "");

  auto t = LoadStandalone<TQTtcmiAtom>(Tcmi().Build(), 0);
  EXPECT_EQ(t->result, S_OK);
  const auto& r = t->atom->QTTimecodeMediaInformationAtom();
  EXPECT_EQ(r.TextFace, 1u);
  EXPECT_EQ(r.TextSize, 12u);
  EXPECT_EQ(r.TextColor[0], 0xFF);
  EXPECT_EQ(r.BackgroundColor[0], 0x00);
  EXPECT_EQ(r.FontName, "Helvetica");

  // A name running past the box.
  Bytes cut = Tcmi().Build();
  // Leaves 38 bytes: the length byte still says 9, but only five characters follow it.
  cut.resize(38);
  cut[3] = 38;
  auto c = LoadStandalone<TQTtcmiAtom>(cut, 0);
  EXPECT_EQ(c->reports.Ids(), std::vector<std::int32_t>{865});
}

TEST(MediaHeaders, BaseMediaHeaderTree) {
  const Bytes gmhd = Box("gmhd").child(Gmin()).child(Box("tmcd").child(Tcmi())).Build();
  auto g = LoadStandalone<TQTgmhdAtom>(gmhd, 0x800);
  EXPECT_TRUE(g->reports.records.empty());
  ASSERT_EQ(g->atom->ChildCount(), 2);
  auto* gmin = dynamic_cast<TQTgminAtom*>(g->atom->ChildAtom(0));
  ASSERT_NE(gmin, nullptr);
  EXPECT_EQ(gmin->QTBaseMediaInfoAtom().GraphicsMode, 0x40u);
  auto* tmcd = dynamic_cast<TQTtmcdXAtom*>(g->atom->ChildAtom(1));
  ASSERT_NE(tmcd, nullptr);
  // The gmhd header takes 8 bytes and gmin 24, which puts tmcd at 0x820 and its child at 0x828.
  EXPECT_EQ(tmcd->AtomOffset(), 0x800 + 8 + 24);
  ASSERT_EQ(tmcd->ChildCount(), 1);
  auto* tcmi = dynamic_cast<TQTtcmiAtom*>(tmcd->ChildAtom(0));
  ASSERT_NE(tcmi, nullptr);
  EXPECT_EQ(tcmi->AtomOffset(), 0x800 + 8 + 24 + 8);
  EXPECT_EQ(tcmi->GetAtomPathString(), "gmhd-tmcd-tcmi (Offset: 0x0000000000000828)");

  // A zero-size child of tmcd: report 0 with the tmcd's offset, gmhd goes on.
  const Bytes zero = Box("gmhd").child(Box("tmcd").zeros(8)).child(Gmin()).Build();
  auto z = LoadStandalone<TQTgmhdAtom>(zero, 0x800);
  ASSERT_EQ(z->reports.Ids(), std::vector<std::int32_t>{0});
  EXPECT_EQ(z->reports.records[0].message, "Atom/Box with zero length found at 0x00000808 .");
  EXPECT_EQ(z->atom->ChildCount(), 2);

  test::DebugCapture debug;
  // Five bytes are left after tcmi, too few for another 8-byte header.
  const Bytes cut = Box("gmhd").child(Box("tmcd").child(Tcmi()).zeros(5)).Build();
  auto c = LoadStandalone<TQTgmhdAtom>(cut, 0);
  ASSERT_EQ(c->reports.Ids(), std::vector<std::int32_t>{0});
  EXPECT_EQ(c->reports.records[0].message.rfind("Incomplete tmcd atom/box. Atom/Box path: gmhd-tmcd", 0), 0u);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTtmcdXAtom.LoadFromMemory - incomplete atom/box."));

  auto gcut = LoadStandalone<TQTgmhdAtom>(Box("gmhd").child(Gmin()).zeros(6).Build(), 0);
  EXPECT_EQ(gcut->reports.Ids(), std::vector<std::int32_t>{859});
}

TEST(MediaHeaders, HintMediaHeader) {
  auto h = LoadStandalone<TMP4hmhdBox>(Box("hmhd").full(0, 0).u16(1450).u16(700).u32(90000).u32(60000).u32(0).Build(), 0);
  EXPECT_EQ(h->result, S_OK);
  const auto& r = h->atom->MP4HintMediaHeaderBox();
  EXPECT_EQ(r.maxPDUsize, 1450u);
  EXPECT_EQ(r.avgPDUsize, 700u);
  EXPECT_EQ(r.maxbitrate, 90000u);
  EXPECT_EQ(r.avgbitrate, 60000u);
}

TEST(MediaHeaders, MultiviewGroupEntriesAdvanceByType) {
  Box mvcg("mvcg");
  mvcg.full(0, 0).u32(7).u16(5).u8(0);
  mvcg.u8(0).u32(1);
  mvcg.u8(1).u32(2).u16(3);
  // The 16-bit field holds six reserved bits and then a ten-bit view ID: 0xFC04 gives 0x3F and 4.
  mvcg.u8(2).u16(0xFC00 | 4);
  mvcg.u8(3).u16(5).u16(6);
  // Type 7 takes up its type byte alone, and the entry is still kept.
  mvcg.u8(7);
  const Bytes bytes = mvcg.Build();
  ASSERT_EQ(bytes.size(), 19u + 5 + 7 + 3 + 5 + 1);
  auto m = LoadStandalone<TMP4mvcgBox>(bytes, 0);
  EXPECT_EQ(m->result, S_OK);
  const auto& r = m->atom->MultiviewGroupBox();
  EXPECT_EQ(r.multiview_group_id, 7u);
  ASSERT_EQ(r.MultiviewGroupItem.size(), 5u);
  EXPECT_EQ(r.MultiviewGroupItem[0].track_id, 1u);
  EXPECT_EQ(r.MultiviewGroupItem[1].tier_id, 3u);
  EXPECT_EQ(r.MultiviewGroupItem[2].reserved, 0x3Fu);
  EXPECT_EQ(r.MultiviewGroupItem[2].output_view_id, 4u);
  EXPECT_EQ(r.MultiviewGroupItem[3].start_view_id, 5u);
  EXPECT_EQ(r.MultiviewGroupItem[3].view_count, 6u);
  EXPECT_EQ(r.MultiviewGroupItem[4].entry_type, 7u);

  // 40 entries claimed, 33 present: 32 kept; 3 claimed, 1.5 present: 1 kept.
  Box many("mvcg");
  many.full(0, 0).u32(1).u16(40).u8(0);
  for (int i = 0; i < 33; ++i) many.u8(7);
  EXPECT_EQ(LoadStandalone<TMP4mvcgBox>(many.Build(), 0)->atom->MultiviewGroupBox().MultiviewGroupItem.size(), 32u);
  test::DebugCapture debug;
  // After the first entry's five bytes, three are left of the seven that a type 1 entry needs, so
  // the load fails but keeps the first.
  auto cut = LoadStandalone<TMP4mvcgBox>(Box("mvcg").full(0, 0).u32(1).u16(3).u8(0).u8(0).u32(1).u8(1).u16(0).Build(), 0);
  EXPECT_EQ(cut->result, E_FAIL);
  EXPECT_EQ(cut->atom->MultiviewGroupBox().MultiviewGroupItem.size(), 1u);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4mvcgBox.LoadFromMemory - invalid atom/box."));
}

TEST(MediaHeaders, MultiviewInformationChildren) {
  // This mvcg has no entries and ends after 19 bytes, which puts free 31 bytes into mvci. The four
  // trailing bytes are too few for a header and end the walk without an error.
  const Bytes mvci = Box("mvci").full(0, 0).child(Box("mvcg").full(0, 0).u32(1).u16(0).u8(0)).child(Box("free"))
                         .zeros(4).Build();
  auto m = LoadStandalone<TMP4mvciBox>(mvci, 0x40);
  EXPECT_EQ(m->result, S_OK);
  ASSERT_EQ(m->atom->ChildCount(), 2);
  EXPECT_NE(dynamic_cast<TMP4mvcgBox*>(m->atom->ChildAtom(0)), nullptr);
  EXPECT_EQ(m->atom->ChildAtom(0)->AtomOffset(), 0x40 + 12);
  EXPECT_EQ(m->atom->ChildAtom(1)->AtomOffset(), 0x40 + 12 + 19);
  EXPECT_EQ(m->atom->ChildAtom(1)->AtomType(), fourcc("free"));
}

}  // namespace
}  // namespace tessaly
