// The box families over real files and at the top level of the parser.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "atoms/fragments.h"
#include "atoms/hint.h"
#include "atoms/media_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/metadata.h"
#include "atoms/parser.h"
#include "atoms/prores.h"
#include "atoms/protection.h"
#include "atoms/protection_data.h"
#include "atoms/sample_descriptions.h"
#include "atoms/sample_entry_extensions.h"
#include "atoms/streaming_bootstrap.h"
#include "atoms/track_references.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "capture.h"
#include "parse.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

using test::Parsed;

// The atoms the tests look at are reached through the returned object's parser, so that object has
// to stay in scope for as long as an atom taken from it is used.
std::unique_ptr<Parsed> Parse(Bytes bytes) { return test::ParseOk(std::move(bytes)); }

// Gives null when the top-level child at index is not a T, so a single ASSERT_NE checks both that
// the box was recognised and which class it got.
template <typename T>
T* Top(const Parsed& p, int index) {
  return dynamic_cast<T*>(p.parser.MainAtom()->ChildAtom(index));
}

TEST(TopLevelBoxes, TableListsEveryCodeOnce) {
  // insert gives false in second when the code is already in the set, so a repeated row fails and
  // its code is printed.
  std::set<std::uint32_t> seen;
  for (const TChildRow& row : TopLevelAtomTable()) EXPECT_TRUE(seen.insert(row.Type).second) << FourCCToString(row.Type);
}

TEST(TopLevelBoxes, ByteBuffersBecomeTheirClasses) {
  // The order of the boxes fixes the indexes used below; a box added in the middle shifts each
  // later check.
  auto p = Parse(test::File({
      Box("pdin").full(0, 0).u32(1000).u32(2),
      Box("pnot").u32(7).u16(0).code("PICT").u16(1),
      Box("auth").full(0, 0).u8(0x15).u8(0xC7).text("Author").u8(0),
      Box("titl").full(0, 0).u8(0x15).u8(0xC7).text("Title").u8(0),
      Box("dscp").full(0, 0).u8(0x15).u8(0xC7).text("Description").u8(0),
      Box("cprt").full(0, 0).u8(0x15).u8(0xC7).text("Copyright").u8(0),
      Box("afra").full(0, 0).u8(0).u32(1000).u32(1).u64(0).u32(100),
  }));
  ASSERT_EQ(p->parser.MainAtom()->ChildCount(), 7);
  ASSERT_NE(Top<TMP4pdinBox>(*p, 0), nullptr);
  EXPECT_EQ(Top<TMP4pdinBox>(*p, 0)->GetSampleEntry(0)->rate, 1000u);
  ASSERT_NE(Top<TQTpnotAtom>(*p, 1), nullptr);
  // The pdin before it takes 8 header bytes, 4 bytes of version and flags and two 32-bit values: 8
  // + 4 + 8 = 20, which is where the pnot starts.
  EXPECT_EQ(Top<TQTpnotAtom>(*p, 1)->AtomOffset(), 20);
  // The 0x15 0xC7 before each text is the packed language: a zero bit and the five-bit numbers 5,
  // 14 and 7 for e, n and g. The string must begin after those two bytes and end before the zero
  // byte.
  EXPECT_EQ(Top<TMP4authBox>(*p, 2)->TagBox().TagString, "Author");
  EXPECT_EQ(Top<TMP4titlBox>(*p, 3)->TagBox().TagString, "Title");
  EXPECT_EQ(Top<TMP4dscpBox>(*p, 4)->TagBox().TagString, "Description");
  EXPECT_EQ(Top<TMP4cprtBox>(*p, 5)->TagBox().TagString, "Copyright");
  ASSERT_NE(Top<TMP4afraBox>(*p, 6), nullptr);
  // With a flags byte of 0 the entry is a 64-bit time and a 32-bit offset, so the 100 written last
  // comes back as the offset.
  EXPECT_EQ(Top<TMP4afraBox>(*p, 6)->MP4FragmentRandomAccessBox().LocalAccessEntries.at(0).Offset, 100u);
  EXPECT_TRUE(p->reports.records.empty());
}

// Each box cut short at the top level is reported, never read past.
TEST(TopLevelBoxes, TruncatedTopLevelBoxesAreReported) {
  // Pairs a box too short for its own fields with the id of the report it must cause. The ids
  // differ from row to row, so a report made by the wrong reader does not pass.
  struct Case {
    Box box;
    std::int32_t id;
  };
  const Case cases[] = {
      {Box("pdin").u16(0), 839}, {Box("pnot").u32(0), 864}, {Box("auth").u32(0), 821}, {Box("titl").u32(0), 849},
      {Box("dscp").u32(0), 827}, {Box("cprt").u32(0), 826}, {Box("afra").u32(0), 817}, {Box("abst").u32(0), 814},
  };
  for (const Case& c : cases) {
    auto p = Parse(test::File({c.box}));
    EXPECT_TRUE(p->reports.Has(c.id)) << c.id;
  }
  // A 40-byte icpf is incomplete.
  auto icpf = Parse(test::File({Box("icpf").zeros(32)}));
  // An incomplete icpf is reported under id 0, not under a number of its own like the boxes above.
  EXPECT_TRUE(icpf->reports.Has(0));
}

TEST(BoxFixtures, RawProResFramesAreTopLevelIcpfBoxes) {
  auto p = Parse(test::ReadFileBytes(test::FixturePath("prores_frames.icpf")));
  ASSERT_EQ(p->parser.MainAtom()->ChildCount(), 2);
  std::int64_t total = 0;
  for (int i = 0; i < 2; ++i) {
    auto* icpf = Top<TMP4icpfBox>(*p, i);
    ASSERT_NE(icpf, nullptr);
    total += icpf->GetAtomSize();
    const TProResFrame& frame = icpf->MP4ProResFrameContainerBox().ProResFrame();
    const TProResFrameHeader& h = frame.ProResFrameHeader();
    EXPECT_EQ(h.frameWidth, 64u);
    EXPECT_EQ(h.frameHeight, 48u);
    // The chroma format is in the top two bits of the flags and the interlace mode in bits 3 and
    // 2: a byte of 0x80 gives 2 and 0.
    EXPECT_EQ((h.frameFlags >> 6) & 3, 2u);  // 4:2:2
    EXPECT_EQ((h.frameFlags >> 2) & 3, 0u);  // progressive
    const TProResPicture& picture = frame.ProResPicture1();
    const TProResPictureHeader& ph = picture.ProResPictureHeader();
    ASSERT_GT(ph.total_slices, 0u);
    EXPECT_EQ(picture.SliceListCount(), static_cast<int>(ph.total_slices));
    // The picture's size is its header, its slice table and its slices.
    std::int64_t sum = ph.pic_hdr_size / 8 + 2 * ph.total_slices;
    // pic_hdr_size counts bits, hence the division by 8, and the slice table holds a 16-bit size
    // for each slice. A 64-bit header with one slice of 6 bytes gives 8 + 2 + 6 = 16.
    for (std::uint32_t s = 0; s < ph.total_slices; ++s) sum += picture.GetSliceSize(s);
    EXPECT_EQ(sum, ph.pic_data_size);
    // The 8 is the box's size and code. Frame header and first picture must fill the rest, which
    // leaves no bytes for a second picture.
    EXPECT_EQ(8 + h.hdrSize + ph.pic_data_size, icpf->GetAtomSize());
    EXPECT_EQ(frame.ProResPicture2().SliceListCount(), 0);
  }
  // The frame boxes together must cover the file with no byte left over.
  EXPECT_EQ(total, static_cast<std::int64_t>(test::ReadFileBytes(test::FixturePath("prores_frames.icpf")).size()));
  EXPECT_TRUE(p->reports.records.empty());
}

TEST(BoxFixtures, HdsBootstrapHoldsItsRunTables) {
  auto p = Parse(test::ReadFileBytes(test::FixturePath("hds/stream0.abst")));
  auto* abst = Top<TMP4abstBox>(*p, 0);
  ASSERT_NE(abst, nullptr);
  const TMP4BootstrapInfoBox& r = abst->MP4BootstrapInfoBox();
  EXPECT_EQ(r.TimeScale, 1000u);
  // The run tables are reached in two ways, as child atoms in file order and through the typed
  // lists of the record. The offset check at the end adds 1 because the count of fragment run
  // tables, one byte, sits between the two boxes.
  ASSERT_EQ(abst->ChildCount(), 2);
  ASSERT_EQ(r.SegmentRunTableEntries.size(), 1u);
  ASSERT_EQ(r.FragmentRunTableEntries.size(), 1u);
  // The run wrote one segment of two fragments (stream0Seg1-Frag1 and -Frag2).
  const auto& runs = r.SegmentRunTableEntries[0]->MP4SegmentRunTableBox().SegmentRunEntryTable;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].FirstSegment, 1u);
  EXPECT_EQ(runs[0].FragmentsPerSegment, 2u);
  const auto& afrt = r.FragmentRunTableEntries[0]->MP4FragmentRunTableBox();
  ASSERT_EQ(afrt.FragmentRunEntryTable.size(), 2u);
  EXPECT_EQ(afrt.FragmentRunEntryTable[0].FirstFragment, 1u);
  // The second entry must start one fragment duration after the first, as it does when the first
  // entry covers a single fragment.
  EXPECT_EQ(afrt.FragmentRunEntryTable[1].FirstFragmentTimestamp,
            afrt.FragmentRunEntryTable[0].FirstFragmentTimestamp + afrt.FragmentRunEntryTable[0].FragmentDuration);
  // The run tables lie inside the abst, back to back.
  EXPECT_EQ(abst->ChildAtom(1)->AtomOffset(), abst->ChildAtom(0)->AtomOffset() + abst->ChildAtom(0)->GetAtomSize() + 1);
  EXPECT_TRUE(p->reports.records.empty());
}

// Every atom of class T below root, in file order.
template <typename T>
std::vector<T*> FindAll(TQTBaseAtom* root) {
  // Walks depth first: a child is tested, then everything below it, before the next child, so the
  // boxes of the first trak precede those of the second. Root itself is not tested, and a match
  // does not stop the descent. The cast also accepts classes derived from T.
  std::vector<T*> found;
  for (int i = 0; i < root->ChildCount(); ++i) {
    TQTBaseAtom* child = root->ChildAtom(i);
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    for (T* below : FindAll<T>(child)) found.push_back(below);
  }
  return found;
}

std::unique_ptr<Parsed> ParseFixture(const std::string& name) {
  return Parse(test::ReadFileBytes(test::FixturePath(name)));
}

TEST(BoxFixtures, CencEntriesCarryTheirProtectionScheme) {
  auto p = ParseFixture("cenc.mp4");
  const auto sinfs = FindAll<TMP4sinfBox>(p->parser.MainAtom());
  ASSERT_EQ(sinfs.size(), 2u);
  // File order puts the video track's sinf first. These are the codes the entries had before
  // encryption; the entries themselves now say encv and enca, as checked at the end.
  const std::uint32_t formats[] = {fourcc("avc1"), fourcc("mp4a")};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto* frma = sinfs[i]->FindChild<TMP4frmaBox>(fourcc("frma"));
    ASSERT_NE(frma, nullptr);
    EXPECT_EQ(frma->MP4OriginalFormatBox().data_format, formats[i]);
    auto* schm = sinfs[i]->FindChild<TMP4schmBox>(fourcc("schm"));
    ASSERT_NE(schm, nullptr);
    EXPECT_EQ(schm->MP4SchemeTypeBox().scheme_type, fourcc("cenc"));
    EXPECT_EQ(schm->MP4SchemeTypeBox().scheme_version, 0x10000u);
    auto* schi = sinfs[i]->FindChild<TMP4schiBox>(fourcc("schi"));
    ASSERT_NE(schi, nullptr);
    auto* tenc = schi->FindChild<TMP4tencBox>(fourcc("tenc"));
    ASSERT_NE(tenc, nullptr);
    const TTrackEncryptionBox& t = tenc->TrackEncryptionBox();
    EXPECT_EQ(t.default_IsEncrypted, 1u);
    EXPECT_TRUE(t.default_IV_size == 8 || t.default_IV_size == 16) << t.default_IV_size;
    // The key identifier the script encrypted with.
    for (int b = 0; b < 16; ++b) EXPECT_EQ(t.default_KID[b], 0xA0 + b);
    // The protection boxes follow the encrypted entry inside its stsd.
    EXPECT_EQ(sinfs[i]->OwnerAtom()->AtomType(), fourcc("stsd"));
  }
  const auto stsds = FindAll<TQTstsdAtom>(p->parser.MainAtom());
  ASSERT_EQ(stsds.size(), 2u);
  EXPECT_EQ(stsds[0]->VideoDescriptors().at(0)->DataFormat, fourcc("encv"));
  EXPECT_EQ(stsds[1]->SoundDescriptors().at(0)->DataFormat, fourcc("enca"));
  // TrackDefaultIVSize must give the IV size from the track's own tenc. Both lists are in file
  // order, so their first elements belong to the same track.
  EXPECT_EQ(TrackDefaultIVSize(*FindAll<TQTtrakAtom>(p->parser.MainAtom()).at(0)),
            static_cast<std::int32_t>(FindAll<TMP4tencBox>(p->parser.MainAtom())[0]->TrackEncryptionBox().default_IV_size));
}

TEST(BoxFixtures, RtpHintTracks) {
  auto p = ParseFixture("h264_aac_rtphint.mp4");
  const auto stsds = FindAll<TQTstsdAtom>(p->parser.MainAtom());
  // Collected from the HintDescriptors of each stsd. The cast drops entries of other classes, so
  // the count below is of rtp entries alone.
  std::vector<TMP4rtp_Box*> entries;
  for (TQTstsdAtom* stsd : stsds)
    for (const auto& entry : stsd->HintDescriptors())
      if (auto* rtp = dynamic_cast<TMP4rtp_Box*>(entry.get())) entries.push_back(rtp);
  ASSERT_EQ(entries.size(), 2u);  // one hint track per media track
  for (TMP4rtp_Box* rtp : entries) {
    EXPECT_EQ(rtp->MP4RtpHintSampleDescriptor().AtomType, fourcc("rtp "));
    EXPECT_EQ(rtp->MP4RtpHintSampleDescriptor().DataReferenceIndex, 1u);
    EXPECT_GT(rtp->MP4RtpHintSampleDescriptor().maxpacketsize, 0u);
    auto* tims = rtp->FindChild<TMP4timsBox>(fourcc("tims"));
    ASSERT_NE(tims, nullptr);
    EXPECT_GT(tims->MP4TimescaleEntryBox().timescale, 0u);
  }
  EXPECT_EQ(FindAll<TMP4hmhdBox>(p->parser.MainAtom()).size(), 2u);
  // Each hint track names the media track it hints.
  const auto trefs = FindAll<TMP4trefBox>(p->parser.MainAtom());
  ASSERT_EQ(trefs.size(), 2u);
  // A set ignores the order of the hint tracks and merges repeats: two of them naming the same
  // media track would leave one element and fail the comparison with 1 and 2.
  std::set<std::uint32_t> hinted;
  for (TMP4trefBox* tref : trefs) {
    ASSERT_EQ(tref->SamplesCount(), 1u);
    EXPECT_EQ(tref->GetSampleEntry(0)->reference_type, fourcc("hint"));
    ASSERT_EQ(tref->GetSampleEntry(0)->track_IDs_Count, 1u);
    hinted.insert(tref->GetSampleEntry(0)->track_IDs[0]);
  }
  EXPECT_EQ(hinted, (std::set<std::uint32_t>{1, 2}));
}

TEST(BoxFixtures, ChapterTrackReferences) {
  for (const char* name : {"chapters.mp4", "chapters.mov"}) {
    SCOPED_TRACE(name);
    auto p = ParseFixture(name);
    const auto trefs = FindAll<TMP4trefBox>(p->parser.MainAtom());
    // Without this a file in which no tref was found would pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE(trefs.empty());
    for (TMP4trefBox* tref : trefs) {
      ASSERT_EQ(tref->SamplesCount(), 1u);
      EXPECT_EQ(tref->GetSampleEntry(0)->reference_type, fourcc("chap"));
      // The chapter track is the third one (video, audio, chapters).
      EXPECT_EQ(tref->GetSampleEntry(0)->track_IDs[0], 3u);
    }
  }
}

TEST(BoxFixtures, ThreeGppTagBoxesInUserData) {
  auto p = ParseFixture("h264_aac_tags.3gp");
  auto titl = FindAll<TMP4titlBox>(p->parser.MainAtom());
  auto auth = FindAll<TMP4authBox>(p->parser.MainAtom());
  auto dscp = FindAll<TMP4dscpBox>(p->parser.MainAtom());
  auto cprt = FindAll<TMP4cprtBox>(p->parser.MainAtom());
  ASSERT_EQ(titl.size(), 1u);
  ASSERT_EQ(auth.size(), 1u);
  ASSERT_EQ(dscp.size(), 1u);
  ASSERT_EQ(cprt.size(), 1u);
  // The values given to the fixture script's -metadata options.
  EXPECT_EQ(titl[0]->TagBox().TagString, "Title");
  EXPECT_EQ(auth[0]->TagBox().TagString, "Author");
  EXPECT_EQ(dscp[0]->TagBox().TagString, "Comment");
  EXPECT_EQ(cprt[0]->TagBox().TagString, "Copyright");
  // The language is kept as numbers counted from 1 for a, not as letters: e is 5, n is 14 and g is
  // 7.
  EXPECT_EQ(titl[0]->TagBox().Language[0], 5);  // "eng"
  EXPECT_EQ(titl[0]->TagBox().Language[1], 14);
  EXPECT_EQ(titl[0]->TagBox().Language[2], 7);
}

TEST(BoxFixtures, QuickTimeUserDataTexts) {
  auto p = ParseFixture("quicktime_tags.mov");
  const auto texts = FindAll<TQTudtatextAtom>(p->parser.MainAtom());
  std::map<std::uint32_t, std::string> byCode;
  const auto text = [](const TQTudtatextAtom* t) {
    const auto& bytes = t->QTUserDataTextAtom().Text;
    return std::string(bytes.begin(), bytes.end());
  };
  // Keyed by atom code; if a code occurs twice, the later text replaces the earlier one.
  for (TQTudtatextAtom* t : texts) byCode[t->AtomType()] = text(t);
  EXPECT_EQ(byCode[fourcc("\xA9nam")], "Title");
  // The literal is split because a hex escape takes in each hex digit that follows, and A is one.
  // In the nam code the n ends the escape by itself.
  EXPECT_EQ(byCode[fourcc("\xA9" "ART")], "Artist");
  for (TQTudtatextAtom* t : texts)
    EXPECT_EQ(t->QTUserDataTextAtom().StringSize, text(t).size());
}

TEST(BoxFixtures, ItunesItemList) {
  auto p = ParseFixture("itunes_tags.mp4");
  const auto ilsts = FindAll<TQTilstAtom>(p->parser.MainAtom());
  ASSERT_EQ(ilsts.size(), 1u);
  std::set<std::uint32_t> items;
  for (int i = 0; i < ilsts[0]->ChildCount(); ++i) {
    // typeid on the dereferenced atom compares its exact class, so an item made as a class derived
    // from TQTBaseAtom fails here, while a dynamic_cast would let it through.
    EXPECT_EQ(typeid(*ilsts[0]->ChildAtom(i)), typeid(TQTBaseAtom));
    items.insert(ilsts[0]->ChildAtom(i)->AtomType());
  }
  // The user data texts use the same codes, so an atom's class has to depend on its parent box and
  // not on the code alone.
  EXPECT_TRUE(items.count(fourcc("\xA9nam")));
  EXPECT_TRUE(items.count(fourcc("\xA9" "ART")));
  // Items are never read as user data texts.
  EXPECT_TRUE(FindAll<TQTudtatextAtom>(ilsts[0]).empty());
}

// A fragment's senc takes its IV size from the track's tenc once the moof is
// bound to the movie.
TEST(BoxFixtures, FragmentSampleEncryptionUsesTheTrackEncryptionBox) {
  // The fixture's track 1 must have a tenc with 8-byte IVs. The added moof names that track in its
  // tfhd, and its senc holds two samples of one 64-bit IV each, without saying how long an IV is.
  Bytes bytes = test::ReadFileBytes(test::FixturePath("cenc_frag.mp4"));
  const Bytes moof = Box("moof")
                         .child(Box("mfhd").full(0, 0).u32(99))
                         .child(Box("traf")
                                    .child(Box("tfhd").full(0, 0x020000).u32(1))
                                    .child(Box("trun").full(0, 0).u32(0))
                                    .child(Box("senc").full(0, 0).u32(2).u64(0x1111).u64(0x2222)))
                         .Build();
  // Appended before parsing, so the movie and its tenc come earlier in the file than this
  // fragment.
  test::PutBytes(bytes, moof);
  auto p = Parse(std::move(bytes));
  const auto sencs = FindAll<TMP4sencBox>(p->parser.MainAtom());
  TMP4sencBox* ours = nullptr;
  // The list is in file order and the loop does not stop at a match, so the last senc inside a
  // traf wins. That is the appended one, even if the fixture has fragments with a senc of their
  // own.
  for (TMP4sencBox* senc : sencs)
    if (senc->OwnerAtom()->AtomType() == fourcc("traf")) ours = senc;
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->IVSizeSource(), TIVSizeSource::TrackEncryption);
  EXPECT_EQ(ours->IV_size(), 8);
  // The 16 bytes after the sample count make two samples at 8 bytes per IV; at 16 they would make
  // one.
  EXPECT_EQ(ours->SampleEncryptionBox().Fsample_encryption_sample.size(), 2u);
}

}  // namespace
}  // namespace tessaly
