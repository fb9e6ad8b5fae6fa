/*
 * Checks that a movie can be rewritten with its moov before or behind its mdat atoms while the
 * offsets inside still lead to the same bytes. Most tests build a small file in memory and hand it
 * to Place, which plans the move and, when there is one to make, writes the result into a buffer.
 * TopLevel, FirstChunkOffset and ExpectSameChunks parse such buffers afresh, so the verdict rests
 * on what a reader finds in them. A plan for a file of about 4 GiB reads from SparseSource
 * instead, and the last test works on files on disk.
 */
#include "studio/file_tools/moov_placement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "atoms/fourcc.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/utility.h"
#include "fake_processing_form.h"
#include "studio/file_tools/atom_files.h"
#include "tool_test_files.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// A moov of exactly size bytes: one track (stco or co64 offsets) and a free atom filling up.
Box MoovOfSize(std::int64_t size, const test::TrackTables& tables, const std::vector<Box>& more = {}) {
  Box moov("moov");
  moov.child(test::Mvhd(0, 1000, 1000, 2)).child(test::Trak(1, "vide", tables));
  for (const Box& b : more) moov.child(b);
  // ComputedSize covers the moov's own header and the children added so far, so this has to come
  // after the last child.
  const std::int64_t pad = size - static_cast<std::int64_t>(moov.ComputedSize());
  // The free atom's header takes 8 bytes itself: a gap of 20 becomes a header and 12 zeros. Below
  // 8 nothing is added and the moov keeps the size its children give it, so size must leave room
  // for them.
  if (pad >= 8) moov.child(Box("free").zeros(static_cast<std::size_t>(pad - 8)));
  return moov;
}

// What one run of Place gave. out stays empty unless answer is Planned.
struct Placed {
  TPlacementAnswer answer;
  std::string reason;
  Bytes out;
};

// Plans first and writes only a Planned move, because AlreadyInOrder and Refused leave nothing to
// copy. The checks on the writing sit here, so each test that gets a Planned answer has them too.
Placed Place(const Bytes& in, bool moovFirst) {
  TMemoryStream source(in, "in.mp4");
  TMoovPlacementPlan plan;
  Placed p;
  p.answer = PlanMoovPlacement(source, moovFirst, plan, p.reason);
  if (p.answer != TPlacementAnswer::Planned) return p;
  std::size_t failed = 0;
  const TCopyOutcome outcome = WriteMoovPlacement(
      source, plan,
      [&](const std::uint8_t* data, std::int64_t n) {
        // The output arrives in pieces and in file order, so appending them rebuilds the file.
        p.out.insert(p.out.end(), data, data + n);
        return true;
      },
      false, failed);
  EXPECT_EQ(outcome, TCopyOutcome::Done);
  // The plan states the output's length before a byte is written; a skipped or doubled stretch
  // would show as a difference here.
  EXPECT_EQ(static_cast<std::int64_t>(p.out.size()), plan.OutputSize);
  return p;
}

// The types come in file order, which is what shows whether the moov changed places.
std::vector<std::string> TopLevel(const Bytes& file) {
  TQuickTimeParser parser;
  parser.LoadFromMemory(file);
  std::vector<std::string> types;
  for (const auto& a : parser.MainAtom()->ChildAtoms()) types.push_back(FourCCToString(a->AtomType()));
  return types;
}

// Every chunk of every track holds the same bytes in both files.
void ExpectSameChunks(const Bytes& a, const Bytes& b) {
  // An ASSERT that fails ends this function only, and the calling test goes on. Offsets may differ
  // between the files; sizes and contents may not.
  TQuickTimeParser pa;
  TQuickTimeParser pb;
  ASSERT_EQ(pa.LoadFromMemory(a), S_OK);
  ASSERT_EQ(pb.LoadFromMemory(b), S_OK);
  const auto* ma = pa.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  const auto* mb = pb.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  ASSERT_TRUE(ma && mb);
  ASSERT_EQ(ma->TracksCount(), mb->TracksCount());
  for (int t = 0; t < ma->TracksCount(); ++t) {
    TQTtrakAtom* ta = ma->GetTrack(t);
    TQTtrakAtom* tb = mb->GetTrack(t);
    // The chunk lists are filled by this call, so it has to come before the counts and entries are
    // read.
    ASSERT_TRUE(ta->BuildTrackChunkInfoList() && tb->BuildTrackChunkInfoList());
    ASSERT_EQ(ta->TrackChunkInfoCount(), tb->TrackChunkInfoCount());
    for (int c = 0; c < ta->TrackChunkInfoCount(); ++c) {
      const TTrakChunkInfo& ca = *ta->GetTrackChunkInfo(c);
      const TTrakChunkInfo& cb = *tb->GetTrackChunkInfo(c);
      ASSERT_EQ(ca.Size, cb.Size);
      // Keeps the comparison below inside b: an offset that was moved wrongly fails here and does
      // not read past the buffer.
      ASSERT_LE(cb.Offset + cb.Size, static_cast<std::int64_t>(b.size()));
      EXPECT_TRUE(std::equal(a.begin() + ca.Offset, a.begin() + ca.Offset + ca.Size, b.begin() + cb.Offset))
          << "track " << t << " chunk " << c;
    }
  }
}

// Expects a file with a moov, a track and at least one chunk, since nothing is tested for null on
// the way.
std::int64_t FirstChunkOffset(const Bytes& file) {
  TQuickTimeParser parser;
  parser.LoadFromMemory(file);
  TQTtrakAtom* trak = parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"))->GetTrack(0);
  trak->BuildTrackChunkInfoList();
  return trak->GetTrackChunkInfo(0)->Offset;
}

// [ftyp 24][mdat 1,000][free 8][moov 500] with a chunk at 32.
Bytes SwapExample() {
  Bytes file = test::Ftyp().Build();
  test::PutBytes(file, Box("mdat").bytes(test::Counting(992)).Build());
  test::PutBytes(file, Box("free").Build());
  // Samples of 100 and 50 bytes form one chunk of 150 bytes, which starts at 32, right behind the
  // ftyp's 24 bytes and the mdat's 8 byte header.
  test::TrackTables t = test::Chunks({100, 50}, {2}, 32);
  t.stsd.reset();
  test::PutBytes(file, MoovOfSize(500, t).Build());
  return file;
}

// Runs the move both ways. Asking for an order the file already has must be answered with
// AlreadyInOrder, so that a second run does not write the file again.
TEST(MoovPlacement, SwapsMoovAndMdatAndMovesTheChunks) {
  const Bytes in = SwapExample();
  ASSERT_EQ(in.size(), 1532u);
  const Placed front = Place(in, true);
  ASSERT_EQ(front.answer, TPlacementAnswer::Planned) << front.reason;
  // The moov now takes 24 to 524, the free atom 524 to 532 and the mdat 532 to 1532. What lay
  // between the two stays between them.
  EXPECT_EQ(TopLevel(front.out), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
  EXPECT_EQ(FirstChunkOffset(front.out), 540);  // 32 + 1,032 + 500 - 1,000 - 24
  ExpectSameChunks(in, front.out);
  EXPECT_EQ(Place(front.out, true).answer, TPlacementAnswer::AlreadyInOrder);
  const Placed back = Place(front.out, false);
  ASSERT_EQ(back.answer, TPlacementAnswer::Planned) << back.reason;
  EXPECT_EQ(back.out, in);  // shift -508: the first layout again
  EXPECT_EQ(Place(in, false).answer, TPlacementAnswer::AlreadyInOrder);
}

TEST(MoovPlacement, MovesEachOffsetWithTheAtomThatHoldsIt) {
  // Chunks in two mdats, one of them 64-bit sized, and a co64 track: each
  // chunk follows its own mdat.
  const Bytes a = test::Counting(300, 1);
  // The different starts keep the chunks apart: they hold the values 51 to 150, 7 to 106 and 107
  // to 206, so an offset that leads to the wrong chunk is noticed.
  const Bytes b = test::Counting(200, 7);
  // The first mdat's header takes 16 bytes, as its size is in the 64-bit field; the second has the
  // usual 8. That puts the media at 40 and 348.
  const std::int64_t aStart = 24 + 16;
  const std::int64_t bStart = aStart + 300 + 8;
  for (bool wide : {false, true}) {
    Bytes in = test::Ftyp().Build();
    test::PutBytes(in, Box("mdat").large().bytes(a).Build());
    test::PutBytes(in, Box("mdat").bytes(b).Build());
    test::TrackTables t = test::Chunks({100, 100, 100}, {1, 1, 1}, aStart, wide);
    // Replaces the back to back offsets from Chunks with 90, 348 and 448, so the first chunk
    // starts inside its mdat and the other two lie in the second. With the 700 byte moov in front
    // they become 790, 1048 and 1148.
    t.chunkOffsets = {static_cast<std::uint64_t>(aStart + 50), static_cast<std::uint64_t>(bStart),
                      static_cast<std::uint64_t>(bStart + 100)};
    test::PutBytes(in, MoovOfSize(700, t).Build());
    const Placed front = Place(in, true);
    ASSERT_EQ(front.answer, TPlacementAnswer::Planned) << front.reason;
    EXPECT_EQ(TopLevel(front.out), (std::vector<std::string>{"ftyp", "moov", "mdat", "mdat"}));
    ExpectSameChunks(in, front.out);
    const Placed back = Place(front.out, false);
    ASSERT_EQ(back.answer, TPlacementAnswer::Planned) << back.reason;
    EXPECT_EQ(back.out, in) << wide;
  }
}

// A size of 0 means that the atom runs to the end of the file, which only the last atom may say.
// Left at 0 in front of the moov, the mdat would swallow it.
TEST(MoovPlacement, AnAtomOfSizeZeroGetsItsSizeWhenNoLongerLast) {
  Bytes in = test::Ftyp().Build();
  test::PutBytes(in, MoovOfSize(400, test::Chunks({10, 10}, {2}, 24 + 400 + 8)).Build());
  test::PutBytes(in, Box("mdat").sizeField(0).bytes(test::Counting(20)).Build());
  const Placed back = Place(in, false);
  ASSERT_EQ(back.answer, TPlacementAnswer::Planned) << back.reason;
  EXPECT_EQ(TopLevel(back.out), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
  // The mdat now starts at 24, behind the ftyp, and its size field holds 8 bytes of header plus 20
  // of media.
  EXPECT_EQ(ReadBE32(back.out.data() + 24), 28u);
  ExpectSameChunks(in, back.out);
}

// Two offsets in one moov have to move by different amounts. The moov goes from 72 to 24, so the
// saio value drops by 48, while the chunk at 32 moves up by the size of the moov.
TEST(MoovPlacement, AuxiliaryInformationInsideTheMoovMovesWithIt) {
  // A saio pointing into the senc of the same stbl, as a file encrypted
  // without fragments has it.
  auto build = [](std::uint32_t saioOffset) {
    test::TrackTables t = test::Chunks({40}, {1}, test::kMediaStart);
    Box senc = Box("senc").full(0, 0).u32(1).zeros(8);
    // The offset field lies 16 bytes into the saio: 8 of header, 4 of version and flags, 4 of
    // entry count.
    Box saio = Box("saio").full(0, 0).u32(1).u32(saioOffset);
    Box saiz = Box("saiz").full(0, 0).u8(8).u32(1);
    Bytes file = test::Ftyp().Build();
    test::PutBytes(file, Box("mdat").bytes(test::Counting(40)).Build());
    Box moov("moov");
    Box stbl = test::Stbl(t).child(saiz).child(saio).child(senc);
    Box minf = Box("minf").child(Box("vmhd").full(0, 1).zeros(8)).child(stbl);
    Box mdia = Box("mdia").child(test::Mdhd(0, 1000, 1000)).child(test::Hdlr("vide")).child(minf);
    moov.child(test::Mvhd(0, 1000, 1000, 2)).child(Box("trak").child(test::Tkhd(0, 1)).child(mdia));
    test::PutBytes(file, moov.Build());
    return file;
  };
  // A first build with offset 0 shows where the senc lands. The field is 32 bits wide whatever it
  // holds, so the second build has the same layout.
  Bytes probe = build(0);
  const std::int64_t senc = static_cast<std::int64_t>(std::search(probe.begin(), probe.end(), "senc", "senc" + 4) - probe.begin()) - 4;
  // 16 bytes into the senc, behind its header, version and flags, and sample count, the data of
  // the first sample begin.
  const Bytes in = build(static_cast<std::uint32_t>(senc + 16));
  const Placed front = Place(in, true);
  ASSERT_EQ(front.answer, TPlacementAnswer::Planned) << front.reason;
  const auto& out = front.out;
  const std::int64_t newSenc = static_cast<std::int64_t>(std::search(out.begin(), out.end(), "senc", "senc" + 4) - out.begin()) - 4;
  const std::int64_t saio = static_cast<std::int64_t>(std::search(out.begin(), out.end(), "saio", "saio" + 4) - out.begin()) - 4;
  EXPECT_EQ(ReadBE32(out.data() + saio + 16), static_cast<std::uint32_t>(newSenc + 16));
  ExpectSameChunks(in, front.out);
}

// A source of zeros with a few stretches of bytes, for files of gigabytes.
class SparseSource : public TByteSource {
 public:
  // The keys of parts are file offsets; what no part covers reads as zeros.
  SparseSource(std::int64_t size, std::map<std::int64_t, Bytes> parts) : size_(size), parts_(std::move(parts)) {}
  const std::string& FileName() const override { return name_; }
  std::int64_t Size() const override { return size_; }
  // Gives fewer bytes than asked for at the end of the file and 0 from there on.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const override {
    if (offset >= size_) return 0;
    count = std::min(count, size_ - offset);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, static_cast<std::size_t>(count));
    for (const auto& [at, bytes] : parts_) {
      // Copies the overlap of the part and the read. For a part of 24 bytes at 0 and a read of 16
      // bytes at 16, from is 16 and to is 24, so its last 8 bytes go to the start of the buffer.
      const std::int64_t from = std::max(at, offset);
      const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), offset + count);
      if (from < to) std::memcpy(out + (from - offset), bytes.data() + (from - at), static_cast<std::size_t>(to - from));
    }
    return count;
  }

 private:
  std::int64_t size_;
  std::map<std::int64_t, Bytes> parts_;
  std::string name_ = "sparse";
};

// Each file has one flaw, and the reason must name it: a refusal on other grounds would not do.
TEST(MoovPlacement, RefusesWhatItCannotCopyWhole) {
  test::TrackTables ok = test::Chunks({10}, {1}, test::kMediaStart);
  // moovMore goes inside the moov, after behind it at the top level.
  auto file = [&](const test::TrackTables& t, const std::vector<Box>& moovMore, const std::vector<Box>& after) {
    Bytes f = test::Ftyp().Build();
    test::PutBytes(f, Box("mdat").bytes(test::Counting(10)).Build());
    test::PutBytes(f, MoovOfSize(300, t, moovMore).Build());
    for (const Box& b : after) test::PutBytes(f, b.Build());
    return f;
  };
  test::TrackTables pastEnd = ok;
  pastEnd.chunkOffsets = {5000};
  Bytes trailing = file(ok, {}, {});
  // Three bytes cannot hold an atom header, which takes at least 8.
  trailing.insert(trailing.end(), {0, 0, 0});
  Bytes tiny = file(ok, {}, {});
  // The size field says 4, but size and type alone take 8 bytes.
  test::PutBytes(tiny, {0, 0, 0, 4, 'f', 'r', 'e', 'e'});
  // A child of size 0 in the track ends its walk: the tables behind it would be missed.
  Bytes zeroChild = file(ok, {}, {});
  {
    Box moov("moov");
    moov.child(test::Mvhd(0, 1000, 1000, 2)).child(Box("trak").child(test::Tkhd(0, 1)).child(Box("edts").sizeField(0)));
    zeroChild = test::Ftyp().Build();
    test::PutBytes(zeroChild, Box("mdat").bytes(test::Counting(10)).Build());
    test::PutBytes(zeroChild, moov.Build());
  }
  struct Case {
    const char* name;
    Bytes file;
    // A part of the expected reason, searched for in the whole text.
    const char* reason;
  };
  const Case cases[] = {
      {"a moof", file(ok, {}, {Box("moof").child(Box("mfhd").full(0, 0).u32(1))}), "fragmented"},
      {"an mvex", file(ok, {Box("mvex")}, {}), "fragmented"},
      {"a chunk offset past the end", file(pastEnd, {}, {}), "past the end of the file"},
      {"bytes after the last atom", trailing, "cut off"},
      {"an atom smaller than its header", tiny, "less than its header"},
      {"a child of size 0 in a track", zeroChild, "whole atoms"},
  };
  for (const Case& c : cases) {
    const Placed p = Place(c.file, true);
    EXPECT_EQ(p.answer, TPlacementAnswer::Refused) << c.name;
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << c.name << ": " << p.reason;
  }

  // An mdat of almost 4 GiB: a chunk near its end would need 33 bits in stco, not in co64.
  for (bool wide : {false, true}) {
    const std::int64_t mdatSize = 0xFFFFFFF0;
    // The chunk starts 255 bytes below the largest 32-bit value. Even a moov of 400 bytes in front
    // moves it to 0x100000090.
    test::TrackTables t = test::Chunks({16}, {1}, 0xFFFFFF00, wide);
    const Bytes moov = MoovOfSize(400, t).Build();
    Bytes mdatHeader;
    // A size field of 1 says that the real size follows the type as 64 bits, which makes this
    // header 16 bytes long.
    test::Put32(mdatHeader, 1);
    test::PutCode(mdatHeader, "mdat");
    test::Put64(mdatHeader, mdatSize);
    SparseSource source(24 + mdatSize + static_cast<std::int64_t>(moov.size()),
                        {{0, test::Ftyp().Build()}, {24, mdatHeader}, {24 + mdatSize, moov}});
    TMoovPlacementPlan plan;
    std::string reason;
    // Only the plan is made here; writing it would copy about 4 GiB.
    EXPECT_EQ(PlanMoovPlacement(source, true, plan, reason), wide ? TPlacementAnswer::Planned : TPlacementAnswer::Refused)
        << reason;
    if (!wide) {
      EXPECT_NE(reason.find("beyond the 32 bits"), std::string::npos) << reason;
    }
  }
}

// The return value is 1 when the order is already right, -1 when the move was canceled or refused,
// and 0 when the output was written.
TEST(MoovPlacement, TheFileFunctionsLeaveNoOutputUnlessDone) {
  test::TempFolder folder;
  const std::string in = folder / "in.mp4";
  test::WriteFileBytes(in, SwapExample());
  TFileToolResult result;
  EXPECT_EQ(place_mdat_atom_infront_of_moov_atom(in, folder / "out.mp4", nullptr, &result), 1);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.mp4"}));
  {
    test::FakeProcessingScope window(0);  // cancelled at the first poll
    EXPECT_EQ(place_moov_atom_infront_of_mdat_atom(in, folder / "out.mp4", nullptr, &result), -1);
    EXPECT_TRUE(result.Canceled);
    EXPECT_EQ(window.form->lines.back(), "Canceled...");
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.mp4"}));
  // Clears Canceled and the rest, so the next calls do not start from the canceled run's result.
  result = {};
  test::WriteFileBytes(folder / "taken.mp4", {1, 2, 3});
  // A target that exists is refused, and its three bytes must survive.
  EXPECT_EQ(place_moov_atom_infront_of_mdat_atom(in, folder / "taken.mp4", nullptr, &result), -1);
  EXPECT_EQ(test::ReadFileBytes(folder / "taken.mp4"), (Bytes{1, 2, 3}));
  EXPECT_EQ(place_moov_atom_infront_of_mdat_atom(in, folder / "out.mp4", nullptr, &result), 0);
  EXPECT_EQ(test::ReadFileBytes(in), SwapExample());
  EXPECT_EQ(FirstChunkOffset(test::ReadFileBytes(folder / "out.mp4")), 540);
}

}  // namespace
}  // namespace tessaly
