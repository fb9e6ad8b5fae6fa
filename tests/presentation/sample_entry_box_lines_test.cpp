/*
 * Builds small boxes byte by byte, loads each into its atom class, runs the class's formatter on
 * it and compares the lines with literal texts. Load makes the atom, and Format runs a formatter
 * at a fixed depth and returns an object holding both outputs: the exported lines in out and the
 * nodes in tree. Most tests check the two side by side, because a line's export depth and its
 * place in the tree are set separately and may differ. The last test looks formatters up by
 * four-character code instead of naming them.
 */
#include <gtest/gtest.h>

#include "atoms/media_headers.h"
#include "atoms/sample_entry_extensions.h"
#include "atoms/sample_tables.h"
#include "box_builder.h"
#include "load_atom.h"
#include "memory_tree.h"
#include "show_box.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/field_lines.h"
#include "presentation/media_headers.h"
#include "presentation/sample_entry_extensions.h"
#include "presentation/sample_tables.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::MemoryTree;

// Not zero, so a formatter that ignores the depth it is given and exports at 0 fails the depth
// checks.
constexpr int kDepth = 2;

// T appears only in the return type, so each call has to name the atom class. The caller owns the
// atom.
template <class T>
std::unique_ptr<T> Load(const Box& box) {
  return test::LoadAtomQuietly<T>(box.Build());
}

// The atom is only borrowed for the run. The result owns the exported lines and the tree, so a
// test keeps it in a variable while it reads them.
std::unique_ptr<test::FormattedLines> Format(TFormatter f, TQTBaseAtom* atom) {
  return test::RunFormatter(f, atom, kDepth);
}

// Covers boxes whose lines form one flat list: the same texts must come out in both outputs, in
// the same order.
TEST(SampleEntryBoxLines, SimpleBoxes) {
  struct Case {
    const char* name;
    std::unique_ptr<TQTBaseAtom> atom;
    TFormatter format;
    std::vector<std::string> lines;
  };
  // The colr row takes its bracketed names from the index-to-text functions, so it pins the layout
  // and not the wording. The gmin colours 0x8000, 0x8001 and 0x8002 differ so that swapped
  // channels show, and being above 0x7FFF they must print as 32768 to 32770, not as negative
  // numbers. nmhd pads its labels wider than the other rows.
  Case cases[] = {
      {"pasp", Load<TMP4paspBox>(Box("pasp").u32(40).u32(33)), VisualizeMP4paspBox,
       {"hSpacing                 : 40", "vSpacing                 : 33"}},
      {"fiel", Load<TMP4fielBox>(Box("fiel").u8(2).u8(6)), VisualizeMP4fielBox,
       {"Field Count              : 2", "Field Ordering           : 6"}},
      {"colr", Load<TMP4colrBox>(Box("colr").code("nclc").u16(1).u16(1).u16(1)), VisualizeMP4colrBox,
       {"Color Parameter Type     : 'nclc'", "Primaries Index          : 1 [" + PrimariesIndexToText(1) + "]",
        "Transfer Function Index  : 1 [" + TransferFunctionIndexToText(1) + "]",
        "Matrix Index             : 1 [" + ColorMatrixIndexToText(1) + "]"}},
      {"frma", Load<TMP4frmaBox>(Box("frma").code("avc1")), VisualizeMP4frmaBox,
       {"Data Format              : 'avc1'"}},
      {"btrt", Load<TMP4btrtBox>(Box("btrt").u32(1).u32(2).u32(3)), VisualizeMP4btrtBox,
       {"Buffer Size DB           : 1", "Max Bitrate              : 2", "Avg Bitrate              : 3"}},
      {"clap", Load<TMP4clapBox>(Box("clap").u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8)),
       VisualizeMP4clapBox,
       {"Clean Aperture Width N   : 1", "Clean Aperture Width D   : 2", "Clean Aperture Height N  : 3",
        "Clean Aperture Height D  : 4", "horizOff N               : 5", "horizOff D               : 6",
        "vertOff N                : 7", "vertOff D                : 8"}},
      {"nmhd", Load<TMP4nmhdBox>(Box("nmhd").full(0, 1)), VisualizeMP4nmhdBox,
       {"Version                       : 0", "Flags                         : 0x000001 [00000000 00000000 00000001]"}},
      {"gmin",
       Load<TQTgminAtom>(Box("gmin").full(0, 0).u16(0x40).u16(0x8000).u16(0x8001).u16(0x8002).u16(0).u16(0)),
       VisualizeQTgminAtom,
       {"Version                  : 0", "Flags                    : 0x000000 [00000000 00000000 00000000]",
        "Graphics Mode            : 64", "Opcolor Red              : 32768", "Opcolor Green            : 32769",
        "Opcolor Blue             : 32770", "Balance                  : 0", "Reserved                 : 0"}},
  };
  // By reference, since a Case holds a unique_ptr and cannot be copied.
  for (auto& c : cases) {
    auto l = Format(c.format, c.atom.get());
    EXPECT_EQ(l->out.Texts(), c.lines) << c.name;
    for (const auto& line : l->out.lines) EXPECT_EQ(line.depth, kDepth) << c.name;
    // The tree root must hold the same texts as direct children, with no title node in between.
    EXPECT_EQ(l->tree.root.Texts(), c.lines) << c.name;
    // Another class: nothing.
    TQTBaseAtom plain;
    // Formatters take a base pointer, so each must find out the real class before it reads a
    // field. An atom of the plain base class gives no exported line.
    EXPECT_TRUE(Format(c.format, &plain)->out.lines.empty()) << c.name;
  }
}

TEST(SampleEntryBoxLines, TimecodeTextSettingsExportTwoLevelsDeeper) {
  // Each colour is three 16-bit numbers joined into 12 hex digits: 0, 0, 0x1234 shows as
  // 0x000000001234. The zero u16 after them has no line of its own, and the 9 is the length byte
  // of the font name.
  auto tcmi = Load<TQTtcmiAtom>(Box("tcmi").full(0, 0).u16(0).u16(1).u16(12).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF)
                                    .u16(0).u16(0).u16(0x1234).u16(0).u8(9).text("Helvetica"));
  auto l = Format(VisualizeQTtcmiAtom, tcmi.get());
  const std::vector<std::string> expected = {
      "Version                  : 0",
      "Flags                    : 0x000000 [00000000 00000000 00000000]",
      "Text Font                : 0",
      "Text Face                : 0x0001 [Bold]",
      "Text Size                : 12",
      "Text Color               : 0xFFFFFFFFFFFF",
      "Background Color         : 0x000000001234",
      "Font Name                : Helvetica",
  };
  EXPECT_EQ(l->out.Texts(), expected);
  EXPECT_EQ(l->out.lines[0].depth, kDepth);
  // Only Version stays at the box depth; the other seven lines go to 2 + 2 = 4.
  for (std::size_t i = 1; i < l->out.lines.size(); ++i) EXPECT_EQ(l->out.lines[i].depth, kDepth + 2);
  // The extra depth is for export only: in the tree all eight lines are direct children of the
  // root.
  EXPECT_EQ(l->tree.root.size(), 8u);
}

TEST(SampleEntryBoxLines, ChannelDescriptionRows) {
  // Two descriptions of five 32-bit values each. Coordinates are float bit patterns: 0x3F000000 is
  // 0.5 and 0xBF800000 is -1.
  auto chan = Load<TQTchanAtom>(Box("chan").full(0, 0).u32(0).u32(3).u32(2)
                                    .u32(1).u32(0).u32(0x3F000000).u32(0xBF800000).u32(0)
                                    .u32(2).u32(1).u32(0).u32(0).u32(0));
  auto l = Format(VisualizeQTchanAtom, chan.get());
  const auto t = l->out.Texts();
  // Five header lines, the ChannelDescriptions title and two rows. ASSERT ends the test here on a
  // wrong count, before the indexing below could run past the end.
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], "mChannelLayoutTag             : 0");
  EXPECT_EQ(t[4], "mNumberChannelDescriptions    : 2");
  EXPECT_EQ(t[5], "ChannelDescriptions");
  EXPECT_EQ(t[6],
            "(      0) mChannelLabel :       1, mChannelFlags : 0x00000000, mCoordinates_0 :     0.5, "
            "mCoordinates_1 :      -1, mCoordinates_2 :       0");
  // Exported rows keep the depth of the box although the tree nests them under their title.
  EXPECT_EQ(l->out.lines[6].depth, kDepth);
  // Six children, because the two rows hang under the title, which is the last of them.
  ASSERT_EQ(l->tree.root.size(), 6u);
  EXPECT_EQ(l->tree.root[5].size(), 2u);
}

TEST(SampleEntryBoxLines, ViewAndGroupListsAreNodesExportedAtTheBoxDepth) {
  auto vwid = Load<TMP4vwidBox>(Box("vwid").full(0, 0).u8(0).u16(1).u16(5).u16(1).u16(1).u16(7));
  auto v = Format(VisualizeMP4vwidBox, vwid.get());
  // Six box lines, the view[0] title, its six lines, the ref_view[0] title and its two lines: 16
  // in all, which puts the titles at 6 and 13.
  ASSERT_EQ(v->out.lines.size(), 6u + 1 + 6 + 1 + 2);
  EXPECT_EQ(v->out.lines[6].text, "view[0]");
  EXPECT_EQ(v->out.lines[13].text, "ref_view[0]");
  EXPECT_EQ(v->out.lines.back().text, "view_id                       : 7");
  // Nesting shows only in the tree; exported lines all stay at one depth.
  for (const auto& line : v->out.lines) EXPECT_EQ(line.depth, kDepth);
  ASSERT_EQ(v->tree.root.size(), 7u);
  // The view's six lines plus the ref_view node, which comes last and holds two lines itself.
  ASSERT_EQ(v->tree.root[6].size(), 7u);
  EXPECT_EQ(v->tree.root[6][6].size(), 2u);

  // Two entries follow the header. The one of type 7 is a single byte and shows just its type; the
  // one of type 3 is followed by two 16-bit numbers, 4 and 2, which show as start_view_id and
  // view_count.
  auto mvcg = Load<TMP4mvcgBox>(Box("mvcg").full(0, 0).u32(1).u16(2).u8(0).u8(7).u8(3).u16(4).u16(2));
  auto m = Format(VisualizeMP4mvcgBox, mvcg.get());
  // Five box lines and one node per entry.
  ASSERT_EQ(m->tree.root.size(), 7u);
  EXPECT_EQ(m->tree.root[5].text, "view[0]");
  EXPECT_EQ(m->tree.root[5].Texts(), (std::vector<std::string>{"entry_type                    : 7"}));
  EXPECT_EQ(m->tree.root[6].Texts(),
            (std::vector<std::string>{"entry_type                    : 3", "reserved                      : 0",
                                      "start_view_id                 : 4", "view_count                    : 2"}));
}

TEST(SampleEntryBoxLines, SmallSampleTableBoxes) {
  // 0xFFFFFC00 must be read as a signed 32-bit value: 2^32 - 0x400, so -1024.
  auto cslg = Load<TQTcslgAtom>(Box("cslg").full(0, 0).u32(0).u32(0xFFFFFC00).u32(2048).u32(0).u32(10240));
  EXPECT_EQ(Format(VisualizeQTcslgAtom, cslg.get())->out.Texts(),
            (std::vector<std::string>{"Version                                 : 0",
                                      "Flags                                   : 0x000000 [00000000 00000000 00000000]",
                                      "Composition Offset To DTD Delta Shift   : 0",
                                      "Least Decode To Display Delta           : -1024",
                                      "Greatest Decode To Display Delta        : 2048",
                                      "Display Start Time                      : 0",
                                      "Display End Time                        : 10240"}));

  // A default size: four lines and no per-sample lines.
  auto fixed = Load<TMP4saizBox>(Box("saiz").full(0, 0).u8(8).u32(3));
  EXPECT_EQ(Format(VisualizeMP4saizBox, fixed.get())->out.lines.size(), 4u);
  // With a default size of 0 the box carries one size byte per sample, here 16 and 24, and each
  // adds a line to the first four.
  auto sizes = Load<TMP4saizBox>(Box("saiz").full(0, 0).u8(0).u32(2).u8(16).u8(24));
  const auto st = Format(VisualizeMP4saizBox, sizes.get())->out.Texts();
  ASSERT_EQ(st.size(), 6u);
  EXPECT_EQ(st[4], "sample_info_size[0]           : 16");
  EXPECT_EQ(st[5], "sample_info_size[1]           : 24");

  auto saio = Load<TMP4saioBox>(Box("saio").full(0, 0).u32(1).u32(48));
  auto l = Format(VisualizeMP4saioBox, saio.get());
  ASSERT_EQ(l->out.lines.size(), 4u);
  // The offset is stored in 32 bits but printed with 16 hex digits: 48 is 0x30.
  EXPECT_EQ(l->out.lines[3].text, "offset[0]                     : 0x0000000000000030");
  EXPECT_EQ(l->out.lines[3].depth, kDepth);
  EXPECT_EQ(l->tree.root.size(), 4u);
}

TEST(SampleEntryBoxLines, BuilderDispatchesByCode) {
  for (const char* code : {"stsd", "tmcd", "pasp", "fiel", "colr", "frma", "btrt", "clap", "chan", "vwid", "nmhd",
                           "gmin", "tcmi", "mvcg", "cslg", "saiz", "saio"}) {
    std::uint32_t type;
    // Copies the characters in file order, so the key has the byte layout of a type read straight
    // from a box. A number composed with the first character highest would differ on a
    // little-endian machine.
    std::memcpy(&type, code, 4);
    const TFormatterRow* row = FindFormatterRow(type);
    ASSERT_NE(row, nullptr) << code;
    // A row may be present and still have no formatter, so finding the row is not enough.
    EXPECT_NE(row->Format, nullptr) << code;
  }
}

}  // namespace
}  // namespace tessaly
