/*
 * Checks the tools that disable, enable and copy out single tracks of a movie file. Each test
 * writes a built movie to a temporary folder, opens it through Loaded, runs a tool on that parser
 * and loads the written file again to see what changed. Disabling and enabling work in place on
 * the file, while the remux writes a new one. Expected offsets are worked out from the layout of
 * MovieFile, whose media start at 32.
 */
#include "studio/file_tools/track_edit.h"

#include <gtest/gtest.h>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "fake_processing_form.h"
#include "tool_test_files.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// Owns the parser, and with it the atoms that Movie and Child refer to, so a Loaded must outlive
// the references taken from it.
struct Loaded {
  TQuickTimeParser parser;
  // EXPECT is used because ASSERT returns from the function it stands in, which a constructor does
  // not allow.
  explicit Loaded(const std::string& path) { EXPECT_EQ(parser.LoadFile(path), S_OK); }
  TQTmoovAtom& Movie() const { return *parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov")); }
  // Covers the tracks the parser counts; a disabled one, now a free atom, is missing here but
  // still there for Child.
  std::vector<std::uint32_t> TrackIDs() const {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < Movie().TracksCount(); ++i) ids.push_back(Movie().GetTrack(i)->TrackID());
    return ids;
  }
  std::uint32_t NextTrackID() const { return Movie().QTmvhdAtom()->QTMovieHeader().NextTrackID; }
  // Counts all children of the moov from 0, so the mvhd comes first and the first trak is 1 in
  // these files.
  const TQTBaseAtom& Child(int i) const { return *Movie().ChildAtom(i); }
};

// Three tracks of 10 bytes each, IDs 1 to 3; track 3 may refer to track 1.
Bytes ThreeTracks(int mvhdVersion = 0, bool reference = false) {
  std::vector<Box> traks;
  for (std::uint32_t id = 1; id <= 3; ++id) {
    // The chunks lie at 32, 42 and 52, one behind the other in the 30 bytes of media.
    Box trak = test::Trak(id, "vide", test::Chunks({10}, {1}, test::kMediaStart + 10 * (id - 1)));
    // The value 1 is a track ID, so renumbering the tracks would make this reference point
    // elsewhere.
    if (reference && id == 3) trak.child(Box("tref").child(Box("chap").u32(1)));
    traks.push_back(trak);
  }
  return test::MovieFile(test::Counting(30), traks, mvhdVersion);
}

TEST(TrackEdit, DisableThenEnableRestoresTheFile) {
  // The version 1 mvhd is 12 bytes longer than version 0, so the next track ID sits at another
  // place in it.
  for (int version : {0, 1}) {
    test::TempFolder folder;
    const std::string path = folder / "movie.mp4";
    const Bytes original = ThreeTracks(version);
    test::WriteFileBytes(path, original);
    Loaded before(path);
    // Refers into before, which still holds the offset and size from the time before the change;
    // both are needed further down.
    const TQTBaseAtom& second = before.Child(2);  // mvhd, trak, trak, trak
    ASSERT_EQ(second.AtomType(), fourcc("trak"));
    TFileToolResult result;
    ASSERT_TRUE(DisableQTTrack(&before.parser, 2, &result)) << result.Reason;
    EXPECT_TRUE(result.Notes.empty());
    // The parser the window shows is left as it was loaded.
    EXPECT_EQ(before.TrackIDs(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(before.NextTrackID(), 4u);

    Loaded disabled(path);
    EXPECT_EQ(disabled.Child(2).AtomType(), fourcc("free"));
    // The atom keeps its size, so nothing behind it moves and the file keeps its length.
    EXPECT_EQ(disabled.Child(2).GetAtomSize(), second.GetAtomSize());
    // Track 3 has become 2 to close the gap, and the next free ID has gone from 4 to 3.
    EXPECT_EQ(disabled.TrackIDs(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(disabled.NextTrackID(), 3u);
    EXPECT_EQ(test::ReadFileBytes(path).size(), original.size());

    // Takes the parser loaded after the change, in which the atom at this offset is a free atom.
    ASSERT_TRUE(EnableQTTrack(&disabled.parser, fourcc("free"), second.AtomOffset(), &result)) << result.Reason;
    // Equal bytes mean that the type, the IDs and the next track ID have all gone back, not just
    // the track.
    EXPECT_EQ(test::ReadFileBytes(path), original) << "version " << version;
  }
}

// Track 3 names track 1 by its ID. Without that reference the two tracks left would become 1 and 2
// with 3 as the next ID; with it they stay 2 and 3, the next ID stays 4, and a note tells the
// user.
TEST(TrackEdit, TrackReferencesKeepTheIDs) {
  test::TempFolder folder;
  const std::string path = folder / "movie.mp4";
  test::WriteFileBytes(path, ThreeTracks(0, true));
  Loaded before(path);
  TFileToolResult result;
  ASSERT_TRUE(DisableQTTrack(&before.parser, 1, &result)) << result.Reason;
  ASSERT_EQ(result.Notes.size(), 1u);
  EXPECT_NE(result.Notes[0].find("track references"), std::string::npos) << result.Notes[0];
  Loaded after(path);
  EXPECT_EQ(after.TrackIDs(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(after.NextTrackID(), 4u);
}

TEST(TrackEdit, EnableTakesOnlyADisabledTrack) {
  test::TempFolder folder;
  const std::string path = folder / "movie.mp4";
  Bytes file = ThreeTracks();
  // A free atom in the moov that holds no track.
  Box moov("moov");
  // The children are numbered mvhd 0, free 1, udta 2 and trak 3, which is how the cases below pick
  // them.
  moov.child(test::Mvhd(0, 1000, 1000, 2)).child(Box("free").zeros(100)).child(Box("udta").zeros(20));
  moov.child(test::Trak(1, "vide", test::Chunks({10}, {1}, test::kMediaStart)));
  file = test::Ftyp().Build();
  test::PutBytes(file, Box("mdat").bytes(test::Counting(10)).Build());
  test::PutBytes(file, moov.Build());
  test::WriteFileBytes(path, file);
  Loaded loaded(path);
  struct Case {
    const char* name;
    // The type the caller says is at offset. Offset 5 lies inside the ftyp, where no atom starts.
    std::uint32_t type;
    std::int64_t offset;
    const char* reason;
  };
  const Case cases[] = {
      {"the movie header", fourcc("mvhd"), loaded.Child(0).AtomOffset(), "not a disabled track"},
      {"a free atom of zeros", fourcc("free"), loaded.Child(1).AtomOffset(), "not a disabled track"},
      {"user data", fourcc("udta"), loaded.Child(2).AtomOffset(), "not a disabled track"},
      {"an enabled track", fourcc("trak"), loaded.Child(3).AtomOffset(), "not a disabled track"},
      {"no atom there", fourcc("free"), 5, "no 'free' atom at offset 5"},
  };
  for (const Case& c : cases) {
    TFileToolResult result;
    EXPECT_FALSE(EnableQTTrack(&loaded.parser, c.type, c.offset, &result)) << c.name;
    EXPECT_NE(result.Reason.find(c.reason), std::string::npos) << c.name << ": " << result.Reason;
  }
  // Five refusals in a row must not have changed a byte.
  EXPECT_EQ(test::ReadFileBytes(path), file);
}

// A parsed file's first track's chunk offsets (stco or co64).
std::vector<std::int64_t> ChunkOffsets(const Loaded& l) {
  // The list has to be built before the count is read.
  TQTtrakAtom* trak = l.Movie().GetTrack(0);
  trak->BuildTrackChunkInfoList();
  std::vector<std::int64_t> offsets;
  for (int i = 0; i < trak->TrackChunkInfoCount(); ++i) offsets.push_back(trak->GetTrackChunkInfo(i)->Offset);
  return offsets;
}

// The output is a free atom of 8 bytes, an mdat with the track's media only, and a moov with that
// one track. Offset width and mvhd version must carry over from the input, so all four
// combinations run.
TEST(TrackRemux, WritesOneTrackWithItsMedia) {
  for (bool wide : {false, true}) {
    for (int version : {0, 1}) {
      test::TempFolder folder;
      // Track 2: 100 bytes in chunks of 60 and 40, after 25 bytes of track 1.
      const Bytes media = test::Counting(125);
      test::WriteFileBytes(folder / "in.mp4",
                           test::MovieFile(media,
                                           {test::Trak(1, "vide", test::Chunks({25}, {1}, test::kMediaStart)),
                                            test::Trak(2, "vide", test::Chunks({30, 30, 40}, {2, 1}, test::kMediaStart + 25, wide))},
                                           version));
      Loaded in(folder / "in.mp4");
      TFileToolResult result;
      ASSERT_TRUE(QTRemuxSingleTrack(&in.parser, 2, folder / "out.mp4", nullptr, &result)) << result.Reason;
      const Bytes out = test::ReadFileBytes(folder / "out.mp4");
      // The checks below read up to byte 128, so a short output must stop the test here.
      ASSERT_GT(out.size(), 132u);
      // The mdat's size is 0x6C, or 108: its 8 byte header and the track's 100 bytes.
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), (Bytes{0, 0, 0, 8, 'f', 'r', 'e', 'e', 0, 0, 0, 0x6C, 'm', 'd', 'a', 't'}));
      // The media run from 16 to 116, the moov follows at 116, and its type is found 4 bytes on.
      EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 116), Bytes(media.begin() + 25, media.end()));
      EXPECT_EQ(Bytes(out.begin() + 120, out.begin() + 124), (Bytes{'m', 'o', 'o', 'v'}));
      const std::int64_t mvhdSize = version == 1 ? 120 : 108;
      EXPECT_EQ(ReadBE32(out.data() + 124), mvhdSize);
      Loaded copy(folder / "out.mp4");
      EXPECT_EQ(copy.Movie().AtomOffset(), 116);
      EXPECT_EQ(copy.Movie().QTmvhdAtom()->AtomOffset(), 124);
      EXPECT_EQ(copy.NextTrackID(), 2u);
      // The track was number 2 and becomes 1, so the next ID is 2.
      EXPECT_EQ(copy.TrackIDs(), (std::vector<std::uint32_t>{1}));
      // In the input the chunks lay at 57 and 117; both moved down by 41.
      EXPECT_EQ(ChunkOffsets(copy), (std::vector<std::int64_t>{16, 76}));
      const TQTstblAtom* stbl = copy.Movie().GetTrack(0)->SampleTable();
      EXPECT_EQ(stbl->QTco64Atom() != nullptr, wide);
      EXPECT_EQ(stbl->QTstcoAtom() != nullptr, !wide);
      // The moov's header, the mvhd and a track of unchanged size leave no room for anything else.
      EXPECT_EQ(copy.Movie().GetAtomSize(), 8 + mvhdSize + in.Movie().GetTrack(1)->GetAtomSize());
    }
  }
}

// Three ways to fail: canceled, a track without chunks, and an output path that is the input
// itself. None may leave a file behind or touch the input.
TEST(TrackRemux, LeavesNoOutputUnlessDone) {
  test::TempFolder folder;
  test::TrackTables fragmented;  // no chunks: its samples would be in fragments
  fragmented.stsd = test::SampleDescriptions(test::VideoSampleEntry("mp4v"));
  const Bytes file = test::MovieFile(test::Counting(30), {test::Trak(1, "vide", test::Chunks({10, 10, 10}, {1, 1, 1}, test::kMediaStart)),
                                                          test::Trak(2, "vide", fragmented)});
  test::WriteFileBytes(folder / "in.mp4", file);
  Loaded in(folder / "in.mp4");
  TFileToolResult result;
  {
    test::FakeProcessingScope window(0);
    EXPECT_FALSE(QTRemuxSingleTrack(&in.parser, 1, folder / "out.mp4", nullptr, &result));
    EXPECT_TRUE(result.Canceled);
    EXPECT_EQ(window.form->lines.back(), "Canceled...");
  }
  result = {};
  EXPECT_FALSE(QTRemuxSingleTrack(&in.parser, 2, folder / "out.mp4", nullptr, &result));
  EXPECT_NE(result.Reason.find("no chunks"), std::string::npos) << result.Reason;
  result = {};
  EXPECT_FALSE(QTRemuxSingleTrack(&in.parser, 1, folder / "in.mp4", nullptr, &result));
  EXPECT_NE(result.Reason.find("cannot write"), std::string::npos) << result.Reason;
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.mp4"}));
  EXPECT_EQ(test::ReadFileBytes(folder / "in.mp4"), file);
}

TEST(TrackRemux, AuxiliaryInformationOffsetsMoveOrTheBoxesGo) {
  // saio pointing at the track's own senc moves with the track; pointing at
  // bytes the copy leaves behind, saio and saiz become free atoms.
  auto build = [](std::uint32_t saioOffset) {
    // The chunk takes 40 of the 48 media bytes. The last 8 belong to no chunk, so the copy does
    // not take them along.
    test::TrackTables t = test::Chunks({40}, {1}, test::kMediaStart);
    Box stbl = test::Stbl(t).child(Box("saiz").full(0, 0).u8(8).u32(1)).child(Box("saio").full(0, 0).u32(1).u32(saioOffset));
    stbl.child(Box("senc").full(0, 0).u32(1).zeros(8));
    Box minf = Box("minf").child(Box("vmhd").full(0, 1).zeros(8)).child(stbl);
    Box mdia = Box("mdia").child(test::Mdhd(0, 1000, 1000)).child(test::Hdlr("vide")).child(minf);
    return test::MovieFile(test::Counting(48), {Box("trak").child(test::Tkhd(0, 1)).child(mdia)});
  };
  // The offset has a fixed width, so this build with 0 already has the senc where the real ones
  // will have it.
  const Bytes probe = build(0);
  // The offset of the first atom of the type, -1 when there is none.
  const auto find = [](const Bytes& b, const char* code) {
    const auto at = std::search(b.begin(), b.end(), code, code + 4);
    // The type comes 4 bytes into an atom, behind the size field.
    return at == b.end() ? std::int64_t{-1} : static_cast<std::int64_t>(at - b.begin()) - 4;
  };
  for (bool inside : {true, false}) {
    test::TempFolder folder;
    // The first offset is that of the sample data in the senc, 16 bytes in. The other is 76,
    // inside the unused bytes from 72 to 80.
    test::WriteFileBytes(folder / "in.mp4", build(static_cast<std::uint32_t>(inside ? find(probe, "senc") + 16 : test::kMediaStart + 44)));
    Loaded in(folder / "in.mp4");
    TFileToolResult result;
    ASSERT_TRUE(QTRemuxSingleTrack(&in.parser, 1, folder / "out.mp4", nullptr, &result)) << result.Reason;
    const Bytes out = test::ReadFileBytes(folder / "out.mp4");
    // Dropping the boxes loses information, so it has to be reported in a note; moving the offset
    // loses none.
    EXPECT_EQ(result.Notes.size(), inside ? 0u : 1u);
    if (inside) {
      // Both positions are looked up in the output, so the check holds wherever the track landed.
      EXPECT_EQ(ReadBE32(out.data() + find(out, "saio") + 16), static_cast<std::uint32_t>(find(out, "senc") + 16));
    } else {
      EXPECT_EQ(find(out, "saio"), -1);
      EXPECT_EQ(find(out, "saiz"), -1);
    }
  }
}

}  // namespace
}  // namespace tessaly
