/*
 * Loads movie-level header boxes from built bytes and checks the lines their formatters write.
 * ShowBox runs a formatter over the bytes and fills a tree and an export, and LineStarting then
 * picks out single export lines by label. Some content goes to only one side: flag names appear in
 * the tree alone, and long lists are cut in the tree alone. Tests that reuse a tree for several
 * boxes therefore look at each box's own export or at nodes from the first box.
 */
#include "presentation/movie_headers.h"

#include <gtest/gtest.h>

#include "atoms/movie_headers.h"
#include "load_box.h"
#include "memory_tree.h"
#include "show_box.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::LoadBox;
using test::MemoryTree;
using test::ShowBox;

// Returns the first line that begins with the label, so a label that is also the start of another
// needs its trailing blank. The fallback text turns a missing line into a readable mismatch
// instead of an empty string.
std::string LineStarting(const ExportedLines& out, std::string_view label) {
  for (const auto& l : out.lines)
    if (l.text.starts_with(label)) return l.text;
  return "<none>";
}

TEST(MovieHeaderLines, MvhdDurationWithAndWithoutTimeScale) {
  const struct {
    std::uint32_t scale;
    std::uint64_t duration;
    const char* line;
  } cases[] = {
      {600, 1800, "Duration                 : 1800 [00:00:03.00]"},
      {0, 1800, "Duration                 : 1800 [--:--:--.--]"},
  };
  for (const auto& c : cases) {
    MemoryTree tree;
    ExportedLines out;
    ShowBox<TQTmvhdAtom>(VisualizeQTmvhdAtom, test::Mvhd(0, c.scale, c.duration, 2, 0, 0, 0x00018000).Build(), tree,
                      out);
    EXPECT_EQ(LineStarting(out, "Duration"), c.line);
    EXPECT_EQ(LineStarting(out, "PreferredRate"), "PreferredRate            : 1.5");
    // The export counts the three matrix rows as lines of their own; the tree holds them below the
    // "Matrix" node, hence 17 direct children.
    EXPECT_EQ(out.lines.size(), 20u);
    EXPECT_EQ(tree.root.size(), 17u);  // the matrix rows sit under "Matrix"
  }
}

TEST(MovieHeaderLines, MvhdVersionOneKeepsDatesPast2040) {
  MemoryTree tree;
  ExportedLines out;
  // 2041-01-01 00:00:00 is 4,294,967,296 + seconds after 1904: beyond 32 bits.
  ShowBox<TQTmvhdAtom>(VisualizeQTmvhdAtom, test::Mvhd(1, 1000, 1, 2, 0x100000000ull + 86400, 0).Build(), tree, out);
  // 2^32 seconds after 1904 end on 06.02.2040 at 06:28:16, and 86,400 more are one day. If the
  // upper half of the 64-bit date were lost, this would show 02.01.1904.
  EXPECT_EQ(LineStarting(out, "CreationTime"), "CreationTime             : 07.02.2040 06:28:16 [UTC]");
}

TEST(MovieHeaderLines, TkhdFlagBitsOnlyInTheTree) {
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTtkhdAtom>(VisualizeQTtkhdAtom, test::Tkhd(0, 7).Build(), tree, out);
  EXPECT_EQ(LineStarting(out, "Flags"), "Flags                    : 0x000003 [00000000 00000000 00000011]");
  const auto& flags = tree.root[1];
  EXPECT_EQ(flags.Texts(), (std::vector<std::string>{"Track enabled            : True",
                                                      "Track in movie           : True",
                                                      "Track in preview         : False",
                                                      "Track in poster          : False"}));
  // The names of the set bits are for the tree only; the export already has the bit pattern in its
  // Flags line.
  for (const auto& l : out.lines) EXPECT_EQ(l.text.find("Track enabled"), std::string::npos);
  EXPECT_EQ(LineStarting(out, "TrackWidth"), "TrackWidth               : 320.0");
  // A track header has no time scale of its own, so its duration is shown without a clock time.
  EXPECT_EQ(LineStarting(out, "Duration"), "Duration                 : 1000");
}

TEST(MovieHeaderLines, MdhdLanguageAndHdlrCodes) {
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTmdhdAtom>(VisualizeQTmdhdAtom, test::Mdhd(0, 600, 1800, 0x15C7).Build(), tree, out);
  // 0x15C7 is 5575, the packed letters "eng"; the line shows both the number and the name.
  EXPECT_EQ(LineStarting(out, "Language"), "Language                 : 5575 [English]");
  EXPECT_EQ(LineStarting(out, "Duration"), "Duration                 : 1800 [00:00:03.00]");

  ExportedLines hdlr;
  ShowBox<TQThdlrAtom>(VisualizeQThdlrAtom, test::Hdlr("vide", "VideoHandler").Build(), tree, hdlr);
  EXPECT_EQ(LineStarting(hdlr, "ComponentSubType"), "ComponentSubType         : 'vide'");
  EXPECT_EQ(LineStarting(hdlr, "ComponentName"), "ComponentName            : 'VideoHandler'");
  // The blank after the label keeps the search from stopping at a longer label with the same
  // beginning.
  EXPECT_EQ(LineStarting(hdlr, "ComponentFlags "),
            "ComponentFlags           : 0x00000000 [00000000 00000000 00000000 00000000]");
}

TEST(MovieHeaderLines, FtypBrandsLimitedInTheTreeOnly) {
  Box ftyp("ftyp");
  ftyp.code("isom").u32(0x200);
  // Odd indexes are 'avc1', which is why brand 1 is checked for it below.
  for (int i = 0; i < 60; ++i) ftyp.code(i % 2 ? "avc1" : "mp41");
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTftypAtom>(VisualizeQTftypAtom, ftyp.Build(), tree, out);
  ASSERT_EQ(tree.root.size(), 3u);
  EXPECT_EQ(tree.root[1].text, "Minor_Version            : 0x000200");
  // The brand list stops at 50 in the tree and adds "...", making 51. The export has all 60 after
  // its three header lines, one level deeper than them.
  ASSERT_EQ(tree.root[2].size(), 51u);
  EXPECT_EQ(tree.root[2].children.back()->text, "...");
  EXPECT_EQ(tree.root[2][1].text, "Compatible_Brands[1]     : 'avc1'");
  EXPECT_EQ(out.lines.size(), 63u);
  EXPECT_EQ(out.lines.back().depth, 3);
}

TEST(MovieHeaderLines, ElstRowsOnlyForEntriesRead) {
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTelstAtom>(VisualizeQTelstAtom,
                    Box("elst").full(0, 0).u32(1).u32(1200).u32(0xFFFFFFFF).u32(0x00018000).Build(), tree, out);
  ASSERT_EQ(out.lines.size(), 5u);
  EXPECT_EQ(out.lines[3].text, "Edit List Table");
  // The media time is signed: 0xFFFFFFFF must show as -1, the mark of an empty edit, and not as
  // 4294967295. The rate 0x00018000 is 1.5 in 16.16.
  EXPECT_EQ(out.lines[4].text, "(      0) Track Duration :    1200, Media Time :      -1, Media Rate :     1.5");
  EXPECT_EQ(out.lines[4].depth, 3);

  // Three entries declared, one and a half present: the reader keeps none.
  ExportedLines cut;
  ShowBox<TQTelstAtom>(VisualizeQTelstAtom,
                    Box("elst").full(0, 0).u32(3).u32(1200).u32(0).u32(0x10000).u32(5).Build(), tree, cut);
  // The declared number is shown as read, but the rows follow the entries actually kept. Trusting
  // the 3 would have the formatter read entries that do not exist.
  EXPECT_EQ(LineStarting(cut, "Number Of Entries"), "Number Of Entries        : 3");
  EXPECT_EQ(cut.lines.size(), 4u);
}

TEST(MovieHeaderLines, DrefEntriesWithoutTitle) {
  const Bytes bytes = Box("dref").full(0, 0).u32(1).child(Box("url ").full(0, 1)).Build();
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTdrefAtom>(VisualizeQTdrefAtom, bytes, tree, out);
  ASSERT_EQ(out.lines.size(), 4u);
  // The entry is an 8-byte box header plus 4 bytes of version and flags, so its size is 12.
  EXPECT_EQ(out.lines[3].text,
            "(       0) Size:          12, Type: 'url ', Version:           0, Flags: 0x00000001");
  // There is no title line above the entries, so they stay at the depth of the fields instead of
  // one deeper.
  EXPECT_EQ(out.lines[3].depth, 2);
}

TEST(MovieHeaderLines, MediaInformationHeaders) {
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TQTvmhdAtom>(VisualizeQTvmhdAtom, Box("vmhd").full(0, 1).u16(64).u16(1).u16(2).u16(3).Build(), tree, out);
  EXPECT_EQ(out.Texts(), (std::vector<std::string>{"Version                  : 0",
                                                    "Flags                    : 0x000001 [00000000 00000000 00000001]",
                                                    "GraphicsMode             : 64 [Dither copy]",
                                                    "Opcolor Red              : 1", "Opcolor Green            : 2",
                                                    "Opcolor Blue             : 3"}));
  // Bit 0 of the flags is named differently for each kind of header; here it is "No lean ahead",
  // and again only in the tree.
  EXPECT_EQ(tree.root[1].Texts(), std::vector<std::string>{"No lean ahead            : True"});

  ExportedLines smhd;
  ShowBox<TQTsmhdAtom>(VisualizeQTsmhdAtom, Box("smhd").full(0, 0).u16(0xFF00).u16(0).Build(), tree, smhd);
  EXPECT_EQ(smhd.Texts(), (std::vector<std::string>{"Version                  : 0",
                                                     "Flags                    : 0x000000 [00000000 00000000 00000000]",
                                                     "Balance                  : 65280", "Reserved"}));
}

TEST(MovieHeaderLines, OtherClassesAreIgnored) {
  MemoryTree tree;
  ExportedLines out;
  auto l = LoadBox<TQTmdhdAtom>(test::Mdhd(0, 600, 1800).Build());
  // A formatter checks the class of the atom it gets. An atom of another class and a null atom
  // must both give nothing on either side, without an error.
  VisualizeQTmvhdAtom(&tree, &tree.root, 0, out.Proc(), l.box.get());
  VisualizeQTftypAtom(&tree, &tree.root, 0, out.Proc(), nullptr);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(tree.added, 0u);
}

}  // namespace
}  // namespace tessaly
