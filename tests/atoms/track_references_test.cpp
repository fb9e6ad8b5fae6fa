/*
 * Checks the tref, load, tapt, clef, prof and enof classes by reading built bytes, writing them
 * back and copying between atoms. LoadAtom returns the result, the atom and the collected reports,
 * and SaveAtom gives the bytes an atom writes. For tref the main concern is entry sizes that do
 * not match the bytes present; the smaller boxes have a fixed length and must refuse one byte
 * less. The last test goes the other way and fills atoms by hand, saves them and reads them back.
 */
#include "atoms/track_references.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadAtom;

// The last child, sync, is a bare 8-byte header without IDs. It is neither added to the list nor
// reported, so the list has 2 entries and not 3.
TEST(TrefBox, ReadsEntriesAndSkipsTrailingEmptyType) {
  const Bytes bytes = Box("tref")
                          .child(Box("hint").u32(1).u32(2).u32(3))
                          .child(Box("chap").u32(7))
                          .child(Box("sync"))
                          .Build();
  auto l = LoadAtom<TMP4trefBox>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 2u);
  const TTrackReferenceTypeBox* hint = l->atom->GetSampleEntry(0);
  EXPECT_EQ(hint->reference_type, fourcc("hint"));
  // Size includes the entry's own 8-byte header: 8 + 3 * 4 = 20.
  EXPECT_EQ(hint->Size, 20u);
  ASSERT_EQ(hint->track_IDs_Count, 3u);
  EXPECT_EQ(hint->track_IDs[2], 3u);
  EXPECT_EQ(l->atom->GetSampleEntry(1)->track_IDs[0], 7u);
  EXPECT_EQ(l->atom->GetSampleEntry(2), nullptr);
  EXPECT_TRUE(l->reports.records.empty());
}

// Counts larger than the bytes present, and entries smaller than their own
// header, end the list with the incomplete report.
TEST(TrefBox, BadEntriesEndTheListWithReport) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t entries;
    std::uint32_t firstIDs;
  };
  // An entry that claims too much is kept with the IDs that are present: size 20 means (20 - 8) /
  // 4 = 3 IDs, but 2 are there. A size of 4 is below the 8-byte header and gives no usable step to
  // the next entry, so nothing is kept.
  const Case cases[] = {
      // hint claims 3 IDs, 2 are present (the box's size says so too).
      {"count past bytes", Box("tref").child(Box("hint").sizeField(20).u32(1).u32(2)).Build(), 1, 2},
      {"entry smaller than header", Box("tref").child(Box("hint").sizeField(4).u32(1).u32(2)).Build(), 0, 0},
      {"huge count", Box("tref").child(Box("hint").sizeField(0xFFFFFFF0u).u32(9)).Build(), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = LoadAtom<TMP4trefBox>(c.bytes);
    EXPECT_EQ(l->result, E_FAIL);
    ASSERT_EQ(l->atom->SamplesCount(), c.entries);
    // The entry can be looked at only when there is one; in the second case GetSampleEntry(0) has
    // nothing to point at.
    if (c.entries) {
      EXPECT_EQ(l->atom->GetSampleEntry(0)->track_IDs_Count, c.firstIDs);
    }
    ASSERT_NE(l->reports.Find(0), nullptr);
    EXPECT_EQ(l->reports.Find(0)->message, "Incomplete tref box. Box path: tref (Offset: 0x0000000000000100)");
  }
}

// A size field of 4000 on the tref itself is no error as long as the entries inside are whole. The
// 20 bytes handed in set the limit, not the size field.
TEST(TrefBox, SizeFieldLargerThanBufferReadsOnlyBytesHandedIn) {
  Bytes bytes = Box("tref").sizeField(4000).child(Box("chap").u32(5)).Build();
  auto l = LoadAtom<TMP4trefBox>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 1u);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->track_IDs[0], 5u);
}

// The hint entry takes 8 + 300 * 4 = 1208 bytes. The reader must step on by that size and not by
// the 256 IDs it stored, or it would take ID 257 for the next entry's header and miss chap.
TEST(TrefBox, MoreThan256IDsKeepsTheFirst256AndStepsOver) {
  Box hint("hint");
  for (std::uint32_t i = 0; i < 300; ++i) hint.u32(i + 1);
  const Bytes bytes = Box("tref").child(hint).child(Box("chap").u32(77)).Build();
  auto l = LoadAtom<TMP4trefBox>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 2u);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->track_IDs_Count, 256u);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->track_IDs[255], 256u);
  EXPECT_EQ(l->atom->GetSampleEntry(1)->track_IDs[0], 77u);
}

// 4 bytes of content are too few for an entry header, so they are reported and not ignored.
TEST(TrefBox, ShortBoxIsReported) {
  auto l = LoadAtom<TMP4trefBox>(Box("tref").u32(0).Build());
  EXPECT_EQ(l->result, E_FAIL);
  EXPECT_TRUE(l->reports.Has(0));
}

TEST(TrefBox, WriteReadRoundTripAndAssign) {
  const Bytes bytes = Box("tref").child(Box("hint").u32(1).u32(2)).child(Box("chap").u32(9)).Build();
  auto l = LoadAtom<TMP4trefBox>(bytes);
  HRESULT hr;
  EXPECT_EQ(test::SaveAtom(*l->atom, &hr), bytes);
  EXPECT_EQ(hr, S_OK);

  TMP4trefBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveAtom(copy), bytes);
  // Assigning from an atom of another class must fail, since it has no reference list to copy.
  TQTloadAtom other(nullptr);
  EXPECT_EQ(copy.AssignAtom(&other, nullptr), E_FAIL);

  test::DebugCapture debug;
  // One byte less than the box needs must make the save fail and leave a debug message.
  Bytes small(bytes.size() - 1);
  EXPECT_EQ(l->atom->SaveToMemory(small.data(), static_cast<std::int64_t>(small.size())), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4trefBox.SaveToMemory - insufficient memory."));
}

TEST(LoadAtom, ReadsWritesAndReportsShort) {
  const Bytes bytes = Box("load").u32(10).u32(20).u32(0x100).u32(0x20).Build();
  auto l = LoadAtom<TQTloadAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->QTLoadSettingsAtom().PreloadStartTime, 10u);
  EXPECT_EQ(l->atom->QTLoadSettingsAtom().PreloadDuration, 20u);
  EXPECT_EQ(l->atom->QTLoadSettingsAtom().PreloadFlags, 0x100u);
  EXPECT_EQ(l->atom->QTLoadSettingsAtom().DefaultHints, 0x20u);
  EXPECT_EQ(test::SaveAtom(*l->atom), bytes);

  // The box has a fixed length of 24 bytes: the header and four 4-byte fields.
  auto s = LoadAtom<TQTloadAtom>(bytes, 23);
  EXPECT_EQ(s->result, E_FAIL);
  ASSERT_TRUE(s->reports.Has(862));
  EXPECT_EQ(s->reports.Find(862)->message, "Incomplete load atom/box. Atom/Box path: load (Offset: 0x0000000000000100)");

  test::DebugCapture debug;
  Bytes small(23);
  EXPECT_EQ(l->atom->SaveToMemory(small.data(), 23), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTloadAtom.SaveToMemory - invalid memory block size."));
}

TEST(ApertureBoxes, ReadWriteAndShortReports) {
  struct Case {
    const char* type;
    std::int32_t id;
    // A plain function pointer is enough because the lambdas capture nothing. The three classes
    // share a base, so one loop can test them all through it.
    std::unique_ptr<TMP4ApertureDimensionsBox> (*make)();
  };
  const Case cases[] = {
      {"clef", 824, [] { return std::unique_ptr<TMP4ApertureDimensionsBox>(new TMP4clefBox(nullptr)); }},
      {"prof", 841, [] { return std::unique_ptr<TMP4ApertureDimensionsBox>(new TMP4profBox(nullptr)); }},
      {"enof", 828, [] { return std::unique_ptr<TMP4ApertureDimensionsBox>(new TMP4enofBox(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Width and height are 16.16 fixed-point numbers, so 480 is stored as 480 << 16 and the whole
    // part comes back with >> 16. The box is 20 bytes long.
    const Bytes bytes = Box(c.type).full(0, 0).u32(480u << 16).u32(270u << 16).Build();
    auto atom = c.make();
    test::ReportCollector reports;
    // Has to be set before loading, because reports are raised during the load.
    atom->SetReportFunction(reports.Function());
    ASSERT_EQ(atom->LoadFromMemory(bytes.data(), 20), S_OK);
    EXPECT_EQ(atom->Dimensions().Width >> 16, 480u);
    EXPECT_EQ(atom->Dimensions().Height, 270u << 16);
    EXPECT_EQ(test::SaveAtom(*atom), bytes);
    // The same atom is loaded again with one byte less. Its width must still be there afterwards,
    // as the copy below is taken from it.
    EXPECT_EQ(atom->LoadFromMemory(bytes.data(), 19), E_FAIL);
    ASSERT_TRUE(reports.Has(c.id));
    EXPECT_EQ(reports.Find(c.id)->message, std::string("Incomplete ") + c.type + " box. Box path: " + c.type);
    auto copy = c.make();
    EXPECT_EQ(copy->AssignAtom(atom.get(), nullptr), S_OK);
    EXPECT_EQ(copy->Dimensions().Width, 480u << 16);
  }
  TMP4clefBox clef(nullptr);
  TMP4profBox prof(nullptr);
  // The common base is not enough for a copy: a clef must refuse a prof although both hold the
  // same two fields.
  EXPECT_EQ(clef.AssignAtom(&prof, nullptr), E_FAIL);
}

// The clef width is 1920.5, as 0x8000 is one half in 16.16. Known types must become their own
// classes, and the unknown xxxx must still be kept as a child.
TEST(TaptBox, HoldsItsThreeChildrenAndUnknowns) {
  const Bytes bytes = Box("tapt")
                          .child(Box("clef").full(0, 0).u32(1920u << 16 | 0x8000).u32(1080u << 16))
                          .child(Box("prof").full(0, 0).u32(1920u << 16).u32(1080u << 16))
                          .child(Box("enof").full(0, 0).u32(1920u << 16).u32(1088u << 16))
                          .child(Box("xxxx").u32(0))
                          .Build();
  auto l = LoadAtom<TMP4taptBox>(bytes, -1, 0x40);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->ChildCount(), 4);
  EXPECT_NE(dynamic_cast<TMP4clefBox*>(l->atom->ChildAtom(0)), nullptr);
  EXPECT_NE(dynamic_cast<TMP4profBox*>(l->atom->ChildAtom(1)), nullptr);
  auto* enof = dynamic_cast<TMP4enofBox*>(l->atom->ChildAtom(2));
  ASSERT_NE(enof, nullptr);
  EXPECT_EQ(enof->Dimensions().Height >> 16, 1088u);
  // The load offset 0x40, the 8-byte tapt header and the 20 bytes each of clef and prof come
  // before enof.
  EXPECT_EQ(enof->AtomOffset(), 0x40 + 8 + 20 + 20);
  // Compares the exact type. A dynamic_cast to the base would succeed for the other three children
  // as well and prove nothing.
  EXPECT_EQ(typeid(*l->atom->ChildAtom(3)), typeid(TQTBaseAtom));

  // A child cut off inside the container.
  Bytes cut = bytes;
  // Keeps the whole clef and 5 bytes of prof, fewer than a header needs, so just the clef becomes
  // a child and the rest is reported.
  cut.resize(8 + 20 + 5);
  auto c = LoadAtom<TMP4taptBox>(cut);
  EXPECT_EQ(c->atom->ChildCount(), 1);
  EXPECT_TRUE(c->reports.Has(846));
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Size is left unset in the entries, so the 16 read back for chap must have been worked out by the
// writer from its two IDs: 8 + 2 * 4.
TEST(TrefWriter, BuiltBoxReadsBackUnchanged) {
  TMP4trefBox tref(nullptr);
  TTrackReferenceTypeBox chap;
  chap.reference_type = fourcc("chap");
  chap.track_IDs_Count = 2;
  chap.track_IDs = {3, 4};
  tref.AddSampleEntry(chap);
  TTrackReferenceTypeBox tmcd;
  tmcd.reference_type = fourcc("tmcd");
  tmcd.track_IDs_Count = 1;
  tmcd.track_IDs = {9};
  tref.AddSampleEntry(tmcd);
  tref.SetAtomType(fourcc("tref"));
  // RequiredSize() depends on the entries, so it can be asked only after both are added. Here it
  // has to cover 8 + 16 + 12 = 36 bytes.
  tref.SetAtomSize(static_cast<std::uint32_t>(tref.RequiredSize()));
  auto l = LoadAtom<TMP4trefBox>(test::SaveAtom(tref));
  ASSERT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 2u);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->Size, 16u);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->track_IDs[1], 4u);
  EXPECT_EQ(l->atom->GetSampleEntry(1)->reference_type, fourcc("tmcd"));

  TQTloadAtom load(nullptr);
  load.QTLoadSettingsAtom().PreloadDuration = 77;
  load.SetAtomType(fourcc("load"));
  // The atom did not come from bytes, so its type and size must be set by hand before saving; 24
  // is the full length of a load atom.
  load.SetAtomSize(24);
  EXPECT_EQ(LoadAtom<TQTloadAtom>(test::SaveAtom(load))->atom->QTLoadSettingsAtom().PreloadDuration, 77u);

  TMP4enofBox enof(nullptr);
  enof.Dimensions().Width = 1920u << 16;
  enof.SetAtomType(fourcc("enof"));
  enof.SetAtomSize(20);
  EXPECT_EQ(LoadAtom<TMP4enofBox>(test::SaveAtom(enof))->atom->Dimensions().Width, 1920u << 16);
}

}  // namespace
}  // namespace tessaly
