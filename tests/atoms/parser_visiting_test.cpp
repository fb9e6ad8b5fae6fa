// The walk that hands each top-level atom on as soon as it is final and
// frees it then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atoms/fragments.h"
#include "atoms/parser.h"
#include "box_builder.h"
#include "movie_boxes.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

Box Moov(std::uint32_t trackID, std::string_view handler) {
  return Box("moov").child(test::Trak(trackID, handler, {}));
}

Box Moof(std::uint32_t sequence, std::uint32_t trackID) {
  const Box traf = Box("traf").children({Box("tfhd").full(0, 0x000010).u32(trackID).u32(4),
                                         Box("trun").full(0, 0x000200).u32(1).u32(4)});
  return Box("moof").children({Box("mfhd").full(0, 0).u32(sequence), traf});
}

struct Visited {
  std::string type;
  std::int64_t offset;
  std::string trackType;  // a moof's, once bound
};

std::vector<Visited> Visit(const Bytes& bytes, TQuickTimeParser& parser, int& heldAtMost) {
  test::TempFolder folder;
  const std::string file = folder / "visit.mp4";
  test::WriteFileText(file, std::string(bytes.begin(), bytes.end()));
  std::vector<Visited> seen;
  heldAtMost = 0;
  const auto visit = [&](TQTBaseAtom& atom) {
    const auto* moof = dynamic_cast<const TMP4moofBox*>(&atom);
    seen.push_back({atom.GetAtomName(), atom.AtomOffset(), moof != nullptr ? moof->TrackTypeName() : ""});
    heldAtMost = std::max(heldAtMost, parser.MainAtom()->ChildCount());
  };
  EXPECT_EQ(parser.LoadFileVisiting(file, visit), S_OK);
  return seen;
}

TEST(VisitingWalk, HandsOnInFileOrderAndKeepsOnlyTheMovie) {
  const Bytes bytes = test::File({Box("ftyp").code("isom").u32(0), Moov(1, "vide"), Moof(1, 1),
                                  Box("mdat").zeros(8), Moof(2, 1), Box("mdat").zeros(8)});
  TQuickTimeParser parser;
  int held = 0;
  const auto seen = Visit(bytes, parser, held);
  ASSERT_EQ(seen.size(), 6u);
  const std::vector<std::string> types = {"ftyp", "moov", "moof", "mdat", "moof", "mdat"};
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].type, types[i]) << i;
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].offset, seen[i - 1].offset);
  EXPECT_EQ(seen[2].trackType, "Video");
  // Each atom is freed once handed on: the root holds the movie and the atom being read.
  EXPECT_LE(held, 2);
  ASSERT_EQ(parser.MainAtom()->ChildCount(), 1);
  EXPECT_EQ(parser.MainAtom()->ChildAtom(0), parser.MovieAtom());
  EXPECT_TRUE(parser.IsFragmented());
}

TEST(VisitingWalk, FragmentsWaitForTheLastMovieAtom) {
  // The fragments before and between the two moovs are bound to the second,
  // as the whole-file walk binds them; nothing is handed on before it.
  const Bytes bytes = test::File({Moof(1, 1), Box("mdat").zeros(8), Moov(1, "vide"), Moof(2, 1),
                                  Moov(1, "soun"), Moof(3, 1)});
  TQuickTimeParser parser;
  int held = 0;
  const auto seen = Visit(bytes, parser, held);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].type, "moof");
  for (std::size_t i : {0u, 3u, 5u}) EXPECT_EQ(seen[i].trackType, "Audio") << i;
  EXPECT_EQ(held, 5);

  TQuickTimeParser whole;
  ASSERT_EQ(whole.LoadFromMemory(bytes), S_OK);
  EXPECT_EQ(dynamic_cast<const TMP4moofBox*>(whole.MainAtom()->ChildAtom(0))->TrackTypeName(), "Audio");
}

TEST(VisitingWalk, AWalkStoppedBeforeTheMovieStillHandsOnWhatItRead) {
  // The moov's size runs past the end: the walk stops at it (report 402) and
  // hands on the atoms before it.
  Bytes bytes = test::File({Box("ftyp").code("isom").u32(0), Moof(1, 1)});
  test::PutBytes(bytes, Box("moov").sizeField(4096).Build());
  TQuickTimeParser parser;
  int held = 0;
  const auto seen = Visit(bytes, parser, held);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].type, "moof");
}

}  // namespace
}  // namespace tessaly
