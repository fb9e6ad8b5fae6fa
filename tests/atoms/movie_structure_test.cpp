/*
 * Checks the container atoms of a movie against boxes assembled in memory. Each loading test
 * builds bytes with Box, loads them into an atom, and compares children, shortcuts, names, offsets
 * or reports with values worked out by hand or by a second walk of the bytes. Load() serves the
 * tests that know the class beforehand, while the report test makes its atoms itself because it
 * picks the class from the type bytes. The Peek structs skip loading and read the child tables
 * directly.
 */
#include "atoms/movie_structure.h"

#include <gtest/gtest.h>

#include <set>

#include "atoms/movie_headers.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "box_walker.h"
#include "capture.h"
#include "load_atom.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// The fixture at offset (0 unless given) with its reports collected.
template <class T>
std::unique_ptr<test::LoadedAtom<T>> Load(const Bytes& bytes, std::int64_t offset = 0) {
  return test::LoadAtom<T>(bytes, -1, offset);
}

// The tables have to agree with each other. stts covers 4 samples of duration 100 and stsc puts 2
// samples in each chunk from chunk 1 on, so the 4 sizes exactly fill the 2 chunk offsets. Sync
// samples 1 and 3 are the first samples of those chunks.
test::TrackTables SmallTables() {
  test::TrackTables t;
  t.stts = {{4, 100}};
  t.stsc = {{1, 2, 1}};
  t.sizes = {10, 20, 30, 40};
  t.chunkOffsets = {1000, 2000};
  t.sync = std::vector<std::uint32_t>{1, 3};
  return t;
}

// Peeks at the child tables.
#define TABLE_OF(T)                                    \
  struct Peek##T : T {                                 \
    using T::T;                                        \
    std::span<const TChildRow> Rows() const { return ChildTable(); } \
  };

// Each use makes a derived struct, such as PeekTQTmoovAtom, that can call ChildTable() even where
// it is not public. A new container needs a line here and an entry in the array of the next test.
TABLE_OF(TQTmoovAtom)
TABLE_OF(TQTtrakAtom)
TABLE_OF(TQTmdiaAtom)
TABLE_OF(TQTminfAtom)
TABLE_OF(TQTstblAtom)
TABLE_OF(TQTdinfAtom)
TABLE_OF(TQTedtsAtom)
TABLE_OF(TQTudtaAtom)
TABLE_OF(TMP4metaBox)
TABLE_OF(TMP4mvexBox)
TABLE_OF(TMP4mfraBox)

TEST(MovieContainers, NoTableListsACodeTwice) {
  // The Peek objects are temporaries that are gone after this declaration, but the spans are read
  // in the loop below. This holds as long as ChildTable() returns rows stored outside the atom
  // object.
  const std::span<const TChildRow> tables[] = {
      PeekTQTmoovAtom(nullptr).Rows(), PeekTQTtrakAtom(nullptr).Rows(), PeekTQTmdiaAtom(nullptr).Rows(),
      PeekTQTminfAtom(nullptr).Rows(), PeekTQTstblAtom(nullptr).Rows(), PeekTQTdinfAtom(nullptr).Rows(),
      PeekTQTedtsAtom(nullptr).Rows(), PeekTQTudtaAtom(nullptr).Rows(), PeekTMP4metaBox(nullptr).Rows(),
      PeekTMP4mvexBox(nullptr).Rows(), PeekTMP4mfraBox(nullptr).Rows()};
  for (const auto& table : tables) {
    // The set is new for each table because the same code may appear under different parents; a
    // repeat counts within one table.
    std::set<std::uint32_t> seen;
    for (const TChildRow& row : table) {
      EXPECT_TRUE(seen.insert(row.Type).second) << FourCCToString(row.Type);
      EXPECT_NE(row.Create, nullptr);
    }
  }
}

TEST(MovieContainers, TwoTrackMovieShortcutsNamesAndOffsets) {
  const Box moov = Box("moov")
                       .child(test::Mvhd(0, 600, 6000, 3))
                       .child(test::Trak(1, "vide", SmallTables()))
                       .child(test::Trak(2, "soun", SmallTables()))
                       .child(Box("udta").child(Box("meta")));
  const Bytes bytes = moov.Build();
  // A non-zero start separates positions in the buffer from positions in the file. With 0, an atom
  // that forgot to add its base would still pass.
  auto l = Load<TQTmoovAtom>(bytes, 0x40);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_TRUE(l->reports.records.empty());
  TQTmoovAtom& m = *l->atom;
  ASSERT_NE(m.QTmvhdAtom(), nullptr);
  EXPECT_EQ(m.QTmvhdAtom()->QTMovieHeader().TimeScale, 600u);
  ASSERT_EQ(m.TracksCount(), 2);
  // GetTrack() takes a zero-based index and answers null on both sides of the range, while
  // FindTrack() takes a track ID. So ID 2 is the track at index 1, and ID 3 is not found.
  EXPECT_EQ(m.GetTrack(-1), nullptr);
  EXPECT_EQ(m.GetTrack(2), nullptr);
  TQTtrakAtom* t1 = m.GetTrack(0);
  TQTtrakAtom* t2 = m.GetTrack(1);
  EXPECT_EQ(m.FindTrack(2), t2);
  EXPECT_EQ(m.FindTrack(3), nullptr);
  EXPECT_EQ(t1->GetAtomName(), "trak[1]");
  EXPECT_EQ(t2->AtomOffset(), t1->AtomOffset() + t1->GetAtomSize());
  EXPECT_EQ(t1->GetTrackType(), fourcc("vide"));
  EXPECT_EQ(t1->GetTrackTypeName(), "Video");
  EXPECT_EQ(t2->GetTrackTypeName(), "Audio");
  ASSERT_NE(t1->QTtkhdAtom(), nullptr);
  ASSERT_NE(t1->QTmdiaAtom(), nullptr);
  // GetTrackType() gives the code as fourcc() stores it, whereas TrackType() gives it big-endian
  // with the first letter in the top byte: v, i, d, e are 0x76, 0x69, 0x64, 0x65, hence 0x76696465
  // below. minf and stbl must carry the same value as mdia.
  EXPECT_EQ(t1->QTmdiaAtom()->TrackType(), FourCCBigEndian(fourcc("vide")));
  TQTminfAtom* minf = t1->QTmdiaAtom()->QTminfAtom();
  ASSERT_NE(minf, nullptr);
  EXPECT_EQ(minf->TrackType(), 0x76696465u);
  ASSERT_NE(minf->QTstblAtom(), nullptr);
  EXPECT_EQ(minf->QTstblAtom()->TrackType(), 0x76696465u);
  ASSERT_NE(minf->QTdinfAtom(), nullptr);
  EXPECT_NE(dynamic_cast<TQTdrefAtom*>(minf->QTdinfAtom()->ChildAtom(0)), nullptr);
  const TQTstblAtom* stbl = t1->SampleTable();
  ASSERT_EQ(stbl, minf->QTstblAtom());
  EXPECT_NE(stbl->QTsttsAtom(), nullptr);
  EXPECT_NE(stbl->QTstssAtom(), nullptr);
  EXPECT_NE(stbl->QTstscAtom(), nullptr);
  EXPECT_NE(stbl->QTstszAtom(), nullptr);
  EXPECT_NE(stbl->QTstcoAtom(), nullptr);
  EXPECT_EQ(stbl->QTco64Atom(), nullptr);
  EXPECT_EQ(stbl->QTcttsAtom(), nullptr);
  EXPECT_EQ(stbl->QTstssAtom()->GetAtomPathString(),
            fmt::format("moov-trak[1]-mdia-minf-stbl-stss (Offset: 0x{:016X})", stbl->QTstssAtom()->AtomOffset()));

  // Every offset and size agrees with an independent walk of the bytes.
  std::vector<test::WalkedBox> walked;
  // This set decides for both walks which boxes are opened. A box outside it, such as meta, counts
  // as a single leaf on both sides; if the two walks used different sets, the lists would no
  // longer match.
  const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "udta"};
  test::WalkBoxes(bytes, 0, static_cast<std::int64_t>(bytes.size()), 0,
                  [&](const std::string& type, std::int64_t) -> std::int64_t { return containers.count(type) ? 0 : -1; },
                  walked);
  std::vector<test::WalkedBox> ours;
  // The lambda calls itself, which is why it is held in a std::function. Recording a parent before
  // its children gives the order in which the two lists are compared.
  std::function<void(const TQTBaseAtom&, int)> visit = [&](const TQTBaseAtom& a, int depth) {
    ours.push_back({a.AtomOffset() - 0x40, a.GetAtomSize(), FourCCToString(a.AtomType()), depth});
    if (containers.count(FourCCToString(a.AtomType())))
      for (const auto& c : a.ChildAtoms()) visit(*c, depth + 1);
  };
  visit(m, 0);
  ASSERT_EQ(ours.size(), walked.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].offset, walked[i].offset) << i;
    EXPECT_EQ(ours[i].size, walked[i].size) << i;
    EXPECT_EQ(ours[i].type, walked[i].type) << i;
  }
}

TEST(MovieContainers, DuplicatesMissingHeadersAndLateHandler) {
  // Two mvhd: both kept, the shortcut names the second.
  auto two = Load<TQTmoovAtom>(Box("moov").child(test::Mvhd(0, 600, 1, 2)).child(test::Mvhd(0, 1000, 1, 2)).Build());
  EXPECT_EQ(two->atom->ChildCount(), 2);
  EXPECT_EQ(two->atom->QTmvhdAtom(), two->atom->ChildAtom(1));

  // A trak without tkhd: track ID 0.
  auto noTkhd = Load<TQTtrakAtom>(Box("trak").child(Box("mdia").child(test::Hdlr("vide"))).Build());
  EXPECT_EQ(noTkhd->atom->TrackID(), 0u);
  EXPECT_EQ(noTkhd->atom->GetAtomName(), "trak[0]");
  EXPECT_EQ(noTkhd->atom->GetTrackTypeName(), "Video");

  // An hdlr after minf comes too late for the track type of minf and stbl.
  auto late = Load<TQTmdiaAtom>(Box("mdia").child(Box("minf").child(Box("stbl"))).child(test::Hdlr("soun")).Build());
  EXPECT_EQ(late->atom->TrackType(), FourCCBigEndian(fourcc("soun")));
  ASSERT_NE(late->atom->QTminfAtom(), nullptr);
  EXPECT_EQ(late->atom->QTminfAtom()->TrackType(), 0u);
  EXPECT_EQ(late->atom->QTminfAtom()->QTstblAtom()->TrackType(), 0u);

  // A hint track loads like the others but has no display name, so the expected result is an empty
  // string and not the code itself.
  const std::pair<std::string_view, std::string> names[] = {
      {"tmcd", "TimeCode"}, {"sbtl", "Subtitle"}, {"clcp", "Closed Captions"}, {"text", "Text"}, {"hint", ""}};
  for (const auto& [code, name] : names) {
    auto t = Load<TQTtrakAtom>(Box("trak").child(Box("mdia").child(test::Hdlr(code))).Build());
    EXPECT_EQ(t->atom->GetTrackTypeName(), name) << code;
  }
}

TEST(MovieContainers, ManyTracksAllKeptAndReachable) {
  Box moov("moov");
  // IDs start at 1 and indexes at 0, so ID 1100 sits at index 1099 and ID 1050 at index 1049.
  for (std::uint32_t id = 1; id <= 1100; ++id) moov.child(Box("trak").child(test::Tkhd(0, id)));
  auto l = Load<TQTmoovAtom>(moov.Build());
  EXPECT_EQ(l->atom->ChildCount(), 1100);
  ASSERT_EQ(l->atom->TracksCount(), 1100);
  EXPECT_EQ(l->atom->GetTrack(1099)->TrackID(), 1100u);
  EXPECT_EQ(l->atom->FindTrack(1050), l->atom->GetTrack(1049));
}

TEST(MovieContainers, ContainerSpecificReports) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::int32_t> ids;
    std::string message;  // first report, empty: not checked
    std::string debugLine;
    int children;
  };
  // Appends n zero bytes and rewrites the 32-bit big-endian size so that they count as box
  // content. A udta with an empty 8-byte meta is 16 bytes; with 5 more it is 21, so byte 3 becomes
  // 0x15. Without the new size the zeros would lie outside the box.
  auto trailing = [](Box b, std::size_t n) {
    Bytes bytes = b.Build();
    bytes.insert(bytes.end(), n, 0);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    bytes[0] = size >> 24; bytes[1] = size >> 16; bytes[2] = size >> 8; bytes[3] = size;
    return bytes;
  };
  const Box hdlr = test::Hdlr("mdir");
  // Six spare bytes are too few for an 8-byte box header, so the container is incomplete. In udta,
  // 4 zero bytes are accepted as a terminator but 5 are not. The ids are compared in each case, so
  // an empty list means that no report may appear.
  std::vector<Case> cases = {
      {"udta with zero terminator", trailing(Box("udta").child(Box("meta")), 4), {}, "", "", 1},
      {"udta with 5 spare bytes", trailing(Box("udta").child(Box("meta")), 5), {867},
       "Incomplete udta atom/box. Atom/Box path: udta", "", 1},
      {"dinf incomplete", trailing(Box("dinf"), 6), {203}, "Incomplete dinf atom/box. Atom/Box path: dinf",
       "rqv: Error in TQTdinfAtom.LoadFromMemory - incomplete atom/box.", 0},
      {"edts incomplete", trailing(Box("edts"), 6), {221}, "", "rqv: Error in TQTedtsAtom.LoadFromMemory - incomplete atom/box.", 0},
      {"meta zero length", Box("meta").child(Box("free").sizeField(0)).Build(), {0}, "Atom/Box with zero length found at 0x00000000 .",
       "", 0},
      {"meta incomplete", trailing(Box("meta"), 6), {0}, "", "rqv: Error in TMP4metaBox.LoadFromMemory - incomplete atom/box.", 0},
      {"mfra zero length", Box("mfra").child(Box("tfra").sizeField(0)).Build(), {730}, "Box with zero length found at 0x00000000 .",
       "", 0},
      {"mfra incomplete", trailing(Box("mfra"), 6), {834}, "Incomplete mfra box. Box path: mfra",
       "rqv: Error in TMP4mfraBox.LoadFromMemory - incomplete atom.", 0},
      {"mvex incomplete", trailing(Box("mvex"), 6), {836}, "", "", 0},
      {"moov incomplete", trailing(Box("moov"), 6), {208}, "", "", 0},
      {"trak incomplete", trailing(Box("trak"), 6), {219}, "", "", 0},
      {"mdia incomplete", trailing(Box("mdia"), 6), {206}, "", "", 0},
      {"minf incomplete", trailing(Box("minf"), 6), {207}, "", "", 0},
      {"stbl incomplete", trailing(Box("stbl"), 6), {211}, "", "", 0},
  };
  for (const auto& c : cases) {
    test::DebugCapture debug;
    test::ReportCollector reports;
    // The type is in bytes 4 to 7, after the size, and picks the class below. A case whose type
    // has no line there stops at the null check.
    const std::string type(c.bytes.begin() + 4, c.bytes.begin() + 8);
    std::unique_ptr<TQTBaseAtom> atom;
    if (type == "udta") atom = std::make_unique<TQTudtaAtom>(nullptr);
    if (type == "dinf") atom = std::make_unique<TQTdinfAtom>(nullptr);
    if (type == "edts") atom = std::make_unique<TQTedtsAtom>(nullptr);
    if (type == "meta") atom = std::make_unique<TMP4metaBox>(nullptr);
    if (type == "mfra") atom = std::make_unique<TMP4mfraBox>(nullptr);
    if (type == "mvex") atom = std::make_unique<TMP4mvexBox>(nullptr);
    if (type == "moov") atom = std::make_unique<TQTmoovAtom>(nullptr);
    if (type == "trak") atom = std::make_unique<TQTtrakAtom>(nullptr);
    if (type == "mdia") atom = std::make_unique<TQTmdiaAtom>(nullptr);
    if (type == "minf") atom = std::make_unique<TQTminfAtom>(nullptr);
    if (type == "stbl") atom = std::make_unique<TQTstblAtom>(nullptr);
    ASSERT_NE(atom, nullptr) << c.name;
    // Reports are raised during loading, so the function has to be set first.
    atom->SetReportFunction(reports.Function());
    // Damaged content is reported but does not fail the load.
    EXPECT_EQ(atom->LoadFromMemory(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())), S_OK) << c.name;
    EXPECT_EQ(reports.Ids(), c.ids) << c.name;
    if (!c.message.empty() && !reports.records.empty()) {
      EXPECT_EQ(reports.records[0].message, c.message) << c.name;
    }
    if (!c.debugLine.empty()) {
      EXPECT_TRUE(debug.Has(c.debugLine)) << c.name;
    }
    EXPECT_EQ(atom->ChildCount(), c.children) << c.name;
  }
}

TEST(MovieContainers, MetaFormsAndUserDataTextCodes) {
  // ISO form: version word, then hdlr; children start at byte 12.
  const Bytes iso = Box("meta").full(0, 0).child(test::Hdlr("mdir")).child(Box("ilst")).Build();
  auto a = Load<TMP4metaBox>(iso, 0x100);
  ASSERT_EQ(a->atom->ChildCount(), 2);
  EXPECT_NE(dynamic_cast<TQThdlrAtom*>(a->atom->ChildAtom(0)), nullptr);
  EXPECT_EQ(a->atom->ChildAtom(0)->AtomOffset(), 0x100 + 12);
  EXPECT_EQ(a->atom->ChildAtom(1)->AtomOffset(), 0x100 + 12 + a->atom->ChildAtom(0)->GetAtomSize());
  // QuickTime form: children right after the header.
  const Bytes qt = Box("meta").child(test::Hdlr("mdta")).child(Box("keys").u32(0)).Build();
  auto b = Load<TMP4metaBox>(qt, 0x100);
  ASSERT_EQ(b->atom->ChildCount(), 2);
  EXPECT_EQ(b->atom->ChildAtom(0)->AtomOffset(), 0x108);
  EXPECT_EQ(dynamic_cast<TQThdlrAtom*>(b->atom->ChildAtom(0))->QTHandlerReference().ComponentSubType, fourcc("mdta"));

  // Codes beginning with 0xA9 are kept (header-only until their class exists).
  Box udta("udta");
  // The x is a placeholder that the next line overwrites: the size takes bytes 0 to 3, so byte 4
  // is the first letter of the type. The leading 3 is the length of the text.
  Bytes text = Box("xnam").u16(3).u16(0).text("abc").Build();
  text[4] = 0xA9;
  udta.bytes(text);
  auto u = Load<TQTudtaAtom>(udta.Build());
  ASSERT_EQ(u->atom->ChildCount(), 1);
  EXPECT_EQ(FourCCFirstByte(u->atom->ChildAtom(0)->AtomType()), 0xA9);
}

}  // namespace
}  // namespace tessaly
