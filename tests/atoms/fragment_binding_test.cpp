/*
 * Checks how fragments are tied to the tracks of a movie and which classes fragment and segment
 * boxes get. Small builders make a moov with two empty tracks and a file with the moof at a chosen
 * offset, so each expected sample offset can be worked out by hand. Parse() runs the whole parser
 * over such a file, and Samples() then reads a track's list. Some tests instead load a moov and a
 * moof separately and call SetMOOVAtom() themselves, with a TFragmentBinding that carries the moov
 * and the file size.
 */
#include <gtest/gtest.h>

#include "atoms/fragments.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/protection.h"
#include "atoms/protection_data.h"
#include "atoms/random_access.h"
#include "atoms/segments.h"
#include "load_box.h"
#include "movie_boxes.h"
#include "parse.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// Track 1 is video and track 2 audio, both without samples, so a list read later holds fragment
// samples alone. The optional trex boxes give default sizes 11 and 6; the flags 0x00010000 mark
// track 1's samples as non-sync, and 0 leaves track 2's as sync.
Box EmptyMoov(bool withTrex = false) {
  Box moov("moov");
  moov.child(test::Mvhd(0, 1000, 0, 3));
  moov.child(test::Trak(1, "vide", {}));
  moov.child(test::Trak(2, "soun", {}));
  if (withTrex)
    moov.child(Box("mvex").children({Box("trex").full(0, 0).u32(1).u32(1).u32(1).u32(11).u32(0x00010000),
                                     Box("trex").full(0, 0).u32(2).u32(1).u32(1).u32(6).u32(0)}));
  return moov;
}

// The file: the moov (or not), padding so the moof starts at moofAt, the
// moof and a large mdat.
Bytes FileWith(const Box& moof, std::int64_t moofAt, bool moovFirst = true, bool withTrex = false) {
  Bytes out;
  if (moovFirst) test::PutBytes(out, EmptyMoov(withTrex).Build());
  const std::int64_t pad = moofAt - static_cast<std::int64_t>(out.size());
  // The free box needs 8 bytes for its own header, so moofAt must lie at least 8 past the moov.
  // ASSERT cannot be used here because the function returns a value.
  EXPECT_GE(pad, 8);
  test::PutBytes(out, Box("free").zeros(static_cast<std::size_t>(pad - 8)).Build());
  test::PutBytes(out, moof.Build());
  test::PutBytes(out, Box("mdat").zeros(8000).Build());
  // With the moov last, the parser meets the moof before it knows the tracks.
  if (!moovFirst) test::PutBytes(out, EmptyMoov(withTrex).Build());
  return out;
}

// Both pointers refer to atoms owned by the parser in the base struct and are valid only as long
// as it is. Samples() takes the track's position in the moov, not its ID: position 0 is track ID
// 1.
struct Parsed : test::Parsed {
  TQTmoovAtom* moov = nullptr;
  const TMP4moofBox* moof = nullptr;
  std::vector<TTrackSampleInfo> Samples(int track) const { return moov->GetTrack(track)->TrackSampleInfoList(); }
};

std::unique_ptr<Parsed> Parse(const Bytes& bytes) {
  auto p = test::ParseOk<Parsed>(bytes);
  p->moov = dynamic_cast<TQTmoovAtom*>(p->parser.MovieAtom());
  // Keeps the first top-level moof; moof stays null when the file has none.
  for (const auto& c : p->parser.MainAtom()->ChildAtoms())
    if (!p->moof) p->moof = dynamic_cast<const TMP4moofBox*>(c.get());
  return p;
}

// tfhdFields is written as it is after the track ID, so it has to match tfhdFlags: flag 1 needs
// the 8 bytes of a base data offset, flags 0 need nothing.
Box Traf(std::uint32_t trackID, std::uint32_t tfhdFlags, const Bytes& tfhdFields, const Box& trun) {
  return Box("traf").children({Box("tfhd").full(0, tfhdFlags).u32(trackID).bytes(tfhdFields), trun});
}

// 0x201 says that a data offset (0x001) and a size per sample (0x200) are present. A negative
// offset keeps its bit pattern through the cast.
Box SizesRun(std::int32_t dataOffset, std::initializer_list<std::uint32_t> sizes) {
  Box b = Box("trun").full(0, 0x201).u32(sizes.size()).u32(static_cast<std::uint32_t>(dataOffset));
  for (std::uint32_t s : sizes) b.u32(s);
  return b;
}

TEST(SetMOOVAtom, OffsetsFromTheMoofOrTheBase) {
  // Without a base offset the run counts from the moof: 1000 + 120 = 1120, and the next sample
  // follows after 10 bytes at 1130. Nothing here states a sync kind, so the type is unknown.
  auto fromMoof = Parse(FileWith(Box("moof").child(Traf(1, 0, {}, SizesRun(120, {10, 20}))), 1000));
  ASSERT_NE(fromMoof->moov, nullptr);
  auto v = fromMoof->Samples(0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Offset, 1120);
  EXPECT_EQ(v[1].Offset, 1130);
  EXPECT_EQ(v[1].Size, 20);
  EXPECT_EQ(v[0].SampleType, kSampleTypeUnknown);
  EXPECT_EQ(fromMoof->moof->TrackID(), 1);
  EXPECT_EQ(fromMoof->moof->TrackTypeName(), "Video");
  EXPECT_EQ(fromMoof->moof->TrackType(), fourcc("vide"));

  Bytes base;
  test::Put64(base, 5000);
  // With the base offset in the tfhd the position of the moof no longer matters: 5000 + 120 =
  // 5120.
  auto fromBase = Parse(FileWith(Box("moof").child(Traf(1, 1, base, SizesRun(120, {10, 20}))), 1000));
  v = fromBase->Samples(0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Offset, 5120);
  EXPECT_EQ(v[1].Offset, 5130);
}

TEST(SetMOOVAtom, EveryTrafGoesToItsOwnTrack) {
  // Video and audio in one fragment; the audio traf follows the video data.
  const Box moof = Box("moof").children({Box("mfhd").full(0, 0).u32(1), Traf(1, 0, {}, SizesRun(300, {10, 20, 30})),
                                          Traf(2, 0, {}, Box("trun").full(0, 0x200).u32(2).u32(4).u32(5))});
  for (bool moovFirst : {true, false}) {
    SCOPED_TRACE(moovFirst);
    auto p = Parse(FileWith(moof, 1000, moovFirst));
    ASSERT_NE(p->moov, nullptr);
    EXPECT_EQ(p->Samples(0).size(), 3u);
    auto a = p->Samples(1);
    ASSERT_EQ(a.size(), 2u);
    // The audio run has no data offset of its own and goes on where the video run ended: 1000 +
    // 300 + 10 + 20 + 30 = 1360.
    EXPECT_EQ(a[0].Offset, 1360);
    EXPECT_EQ(a[1].Offset, 1364);
    // A moof names only one track, that of its first traf, even when it feeds several.
    EXPECT_EQ(p->moof->TrackTypeName(), "Video");
  }
}

TEST(SetMOOVAtom, TrexDefaultsAndSyncKinds) {
  // No sizes or flags in the fragment: the trex defaults give both.
  const Box moof = Box("moof").children({Traf(1, 0, {}, Box("trun").full(0, 0x005).u32(3).u32(200).u32(0)),
                                          Traf(2, 0, {}, Box("trun").full(0, 0x000).u32(2))});
  auto p = Parse(FileWith(moof, 1000, true, true));
  auto v = p->Samples(0);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].Offset, 1222);
  EXPECT_EQ(v[2].Size, 11);
  EXPECT_EQ(v[0].SampleType, kSampleTypeSync);  // first-sample flags
  EXPECT_EQ(v[1].SampleType, kSampleTypeNonSync);
  auto a = p->Samples(1);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].Offset, 1233);
  EXPECT_EQ(a[1].Size, 6);
  EXPECT_EQ(a[1].SampleType, kSampleTypeSync);
}

TEST(SetMOOVAtom, SdtpSaysWhereNoFlagsDo) {
  // The two bits under mask 0x30 decide: 2 (0x20) means the sample depends on no other and is
  // sync, 1 (0x10) means it does depend on others, and 0 says nothing.
  const Box traf = Box("traf").children({Box("tfhd").full(0, 0).u32(1), SizesRun(100, {1, 2, 3}),
                                         Box("sdtp").full(0, 0).u8(0x20).u8(0x10).u8(0x00)});
  auto p = Parse(FileWith(Box("moof").child(traf), 1000));
  auto v = p->Samples(0);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].SampleType, kSampleTypeSync);
  EXPECT_EQ(v[1].SampleType, kSampleTypeNonSync);
  EXPECT_EQ(v[2].SampleType, kSampleTypeUnknown);
}

TEST(SetMOOVAtom, SamplesOutsideTheFileAreNotAdded) {
  // The file ends at 1000 + moof + 8008; a run that starts before the moof's
  // file start and reaches past the end.
  auto p = Parse(FileWith(Box("moof").child(Traf(1, 0, {}, SizesRun(-1010, {5, 10, 20}))), 1000));
  auto v = p->Samples(0);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Offset, 5);
  Bytes far;
  test::Put64(far, 1ull << 40);
  // A base of 2^40 lies far past the end of the file, so the track stays empty.
  auto q = Parse(FileWith(Box("moof").child(Traf(1, 1, far, SizesRun(0, {5}))), 1000));
  EXPECT_TRUE(q->Samples(0).empty());
}

TEST(SetMOOVAtom, FragmentsThatCannotBeBound) {
  // A track ID no trak has.
  auto p = Parse(FileWith(Box("moof").child(Traf(9, 0, {}, SizesRun(100, {1}))), 1000));
  EXPECT_TRUE(p->Samples(0).empty());
  // The ID from the tfhd is still reported; only the type and its name stay empty when no track
  // matches.
  EXPECT_EQ(p->moof->TrackID(), 9);
  EXPECT_EQ(p->moof->TrackType(), 0u);
  EXPECT_EQ(p->moof->TrackTypeName(), "");

  // A track ID of 2^31 or more.
  test::DebugCapture debug;
  // The capture has to exist before this parse, since the message is written while the fragment is
  // bound.
  auto big = Parse(FileWith(Box("moof").child(Traf(0x80000000, 0, {}, SizesRun(100, {1}))), 1000));
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4moofBox.SetMOOVAtom - track ID not found."));
  EXPECT_TRUE(big->Samples(0).empty());

  TMP4moofBox moof(nullptr);
  // A binding without a moov makes SetMOOVAtom() return false.
  TFragmentBinding noMovie(nullptr, 1 << 20);
  EXPECT_FALSE(moof.SetMOOVAtom(noMovie));

  // A first traf without tfhd: the fragment has no track, the next traf
  // still gives its samples.
  const Box moofBox = Box("moof").children({Box("traf").child(SizesRun(100, {1})),
                                             Traf(2, 0, {}, Box("trun").full(0, 0x201).u32(1).u32(200).u32(3))});
  auto noHeader = Parse(FileWith(moofBox, 1000));
  // -1 stands for a fragment whose first traf gives no track ID. The second traf is bound all the
  // same, at 1000 + 200 = 1200.
  EXPECT_EQ(noHeader->moof->TrackID(), -1);
  EXPECT_TRUE(noHeader->Samples(0).empty());
  ASSERT_EQ(noHeader->Samples(1).size(), 1u);
  EXPECT_EQ(noHeader->Samples(1)[0].Offset, 1200);
}

TEST(SetMOOVAtom, TrackEncryptionSettlesTheSencIVSize) {
  // 4 samples in 64 bytes: alone the box takes 16-byte IVs (they fill it);
  // the track's tenc says 8, and the track wins.
  const Bytes moovBytes = EmptyMoov().Build();
  TQTmoovAtom moov(nullptr);
  ASSERT_EQ(moov.LoadFromMemory(moovBytes.data(), static_cast<std::int64_t>(moovBytes.size())), S_OK);
  const Bytes sinfBytes = Box("sinf").child(Box("schi").child(Box("tenc").full(0, 0).bytes({0, 0, 1, 8}).zeros(16))).Build();
  auto sinf = std::make_unique<TMP4sinfBox>(nullptr);
  sinf->LoadFromMemory(sinfBytes.data(), static_cast<std::int64_t>(sinfBytes.size()));
  // The track takes ownership, and sinf is empty afterwards. The sinf has to be in place before
  // SetMOOVAtom() runs, because the IV size is taken from the track then.
  moov.GetTrack(0)->AddChildAtom(std::move(sinf));

  const Bytes moofBytes =
      Box("moof").child(Box("traf").children({Box("tfhd").full(0, 0).u32(1), SizesRun(0, {1}),
                                              Box("senc").full(0, 0).u32(4).zeros(64)}))
                                 .Build();
  TMP4moofBox moof(nullptr);
  ASSERT_EQ(moof.LoadFromMemory(moofBytes.data(), static_cast<std::int64_t>(moofBytes.size())), S_OK);
  const auto* traf = moof.FindChild<TMP4trafBox>(fourcc("traf"));
  const auto* senc = traf->FindChild<TMP4sencBox>(fourcc("senc"));
  ASSERT_NE(senc, nullptr);
  // These checks must come before the binding, which changes this same senc in place: 64 / 4 = 16
  // is the size worked out from the box alone. With 8-byte IVs the four samples need only 32 of
  // the 64 bytes.
  EXPECT_EQ(senc->IV_size(), 16);
  EXPECT_EQ(senc->IVSizeSource(), TIVSizeSource::Inferred);
  TFragmentBinding binding(&moov, 1 << 20);
  EXPECT_TRUE(moof.SetMOOVAtom(binding));
  EXPECT_EQ(senc->IVSizeSource(), TIVSizeSource::TrackEncryption);
  EXPECT_EQ(senc->IV_size(), 8);
  EXPECT_EQ(senc->SampleEncryptionBox().Fsample_encryption_sample.size(), 4u);
}

TEST(SetMOOVAtom, TheBindingsFileSizeBoundsEveryFragment) {
  // A standalone moof has no file around it: the binding alone says where the
  // file ends, for each fragment bound through it.
  const Bytes moovBytes = EmptyMoov().Build();
  TQTmoovAtom moov(nullptr);
  ASSERT_EQ(moov.LoadFromMemory(moovBytes.data(), static_cast<std::int64_t>(moovBytes.size())), S_OK);
  const Bytes moofBytes = Box("moof").child(Traf(1, 0, {}, SizesRun(100, {50, 50, 50}))).Build();
  // The samples start at 100, 150 and 200. The one at 150 runs on to 200, past the limit of 160,
  // but is kept since only its start is compared.
  TFragmentBinding binding(&moov, 160);
  for (int i = 0; i < 2; ++i) {
    TMP4moofBox moof(nullptr);
    ASSERT_EQ(moof.LoadFromMemory(moofBytes.data(), static_cast<std::int64_t>(moofBytes.size())), S_OK);
    EXPECT_TRUE(moof.SetMOOVAtom(binding));
  }
  // Of each fragment only the two samples that start before byte 160.
  const auto v = moov.GetTrack(0)->TrackSampleInfoList();
  // Both fragments add to the same track: 100, 150, 100, 150. The samples outlive the moof
  // objects, which are gone after each pass.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1].Offset, 150);
  EXPECT_EQ(v[3].Offset, 150);
}

TEST(ParserTables, FragmentAndSegmentBoxesGetTheirClasses) {
  Box moov = EmptyMoov(true);
  moov.child(Box("pssh").full(0, 0).zeros(16).u32(0));
  // The checks below find boxes by their place in this list: styp 0, moov 1, sidx 2, ssix 3, prft
  // 4. Inserting a box shifts the indexes.
  Bytes file = test::File({Box("styp").code("msdh").u32(0).code("qt  "), moov,
                           Box("sidx").full(0, 0).u32(1).u32(1000).u32(0).u32(0).u16(0).u16(0),
                           Box("ssix").full(0, 0).u32(0), Box("prft").full(0, 0).u32(1).u64(1).u32(2),
                           Box("styp").code("msdh").u32(0)});
  test::ReportCollector reports;
  TQuickTimeParser parser;
  parser.SetReportFunction(reports.Function());
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  const TQTBaseAtom& root = *parser.MainAtom();
  EXPECT_NE(dynamic_cast<const TMP4stypBox*>(root.ChildAtom(0)), nullptr);
  EXPECT_NE(dynamic_cast<const TMP4sidxBox*>(root.ChildAtom(2)), nullptr);
  EXPECT_NE(dynamic_cast<const TMP4ssixBox*>(root.ChildAtom(3)), nullptr);
  EXPECT_NE(dynamic_cast<const TMP4prftBox*>(root.ChildAtom(4)), nullptr);
  EXPECT_NE(parser.MovieAtom()->FindChild<TMP4psshBox>(fourcc("pssh")), nullptr);
  const TQTBaseAtom* mvex = parser.MovieAtom()->FindChild<TMP4mvexBox>(fourcc("mvex"));
  ASSERT_NE(mvex, nullptr);
  EXPECT_NE(mvex->FindChild<TMP4trexBox>(fourcc("trex")), nullptr);
  // A styp naming 'qt  ' marks a QuickTime file (no fragment here).
  EXPECT_TRUE(parser.IsQuickTime());
  // The mvex, the sidx and the styp boxes do not make this file count as fragmented. The second
  // file has no moof either, but it has an mfra and does count.
  EXPECT_FALSE(parser.IsFragmented());

  Bytes withMfra = test::File({Box("styp").code("msdh").u32(0), EmptyMoov(true),
                               Box("mfra").children({Box("tfra").full(0, 0).u32(1).u32(0).u32(0), Box("mfro").full(0, 0).u32(44)})});
  TQuickTimeParser second;
  ASSERT_EQ(second.LoadFromMemory(withMfra), S_OK);
  EXPECT_FALSE(second.IsQuickTime());
  EXPECT_TRUE(second.IsFragmented());
  const TQTBaseAtom* mfra = second.MainAtom()->ChildAtom(2);
  EXPECT_NE(mfra->FindChild<TMP4tfraBox>(fourcc("tfra")), nullptr);
  EXPECT_NE(mfra->FindChild<TMP4mfroBox>(fourcc("mfro")), nullptr);
  const Bytes mvexWithAll = Box("mvex").children({Box("mehd").full(1, 0).u64(9), Box("leva").full(0, 0).u8(0),
                                                  Box("trep").full(0, 0).u32(1)}).Build();
  TMP4mvexBox box(nullptr);
  // The mvex is loaded by itself here, so its own child classes are tested without a parser. The
  // mehd is version 1, which makes its duration 64 bits wide.
  box.LoadFromMemory(mvexWithAll.data(), static_cast<std::int64_t>(mvexWithAll.size()));
  EXPECT_NE(box.FindChild<TMP4mehdBox>(fourcc("mehd")), nullptr);
  EXPECT_NE(box.FindChild<TMP4levaBox>(fourcc("leva")), nullptr);
  EXPECT_NE(box.FindChild<TMP4trepBox>(fourcc("trep")), nullptr);
}

}  // namespace
}  // namespace tessaly
