/*
 * Tests how VisualizeChildAtoms turns the atoms below a given one into tree nodes, exported lines
 * or both. Atoms are either built by hand with AddAtom or parsed from bytes put together with Box.
 * The output lands in a MemoryTree, whose atom nodes carry a TAtomNodeData record, and in
 * ExportedLines, which keeps each line with its depth. Long lists are cut short in the tree but
 * never in the export, so several cases compare the two. FreeAtomTreeNodeData is the closing step
 * that takes the records off the nodes again.
 */
#include "presentation/atom_tree_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "atoms/base_atom.h"
#include "atoms/parser.h"
#include "box_builder.h"
#include "capture.h"
#include "memory_tree.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::ExportedLines;
using test::MemoryTree;

// Adds a header-only child to owner, laid out after its elder siblings.
TQTBaseAtom* AddAtom(TQTBaseAtom& owner, std::uint32_t type, std::uint32_t size, std::int64_t offset) {
  auto atom = std::make_unique<TQTBaseAtom>(&owner);
  atom->SetAtomType(type);
  atom->SetAtomSize(size);
  atom->SetAtomOffset(offset);
  // The owner takes the atom over, so the returned pointer is good only while the owner lives.
  return owner.AddChildAtom(std::move(atom));
}

TEST(AtomHeaderText, ShapeWithAndWithoutShortName) {
  TQTBaseAtom root;
  TQTBaseAtom* moov = AddAtom(root, fourcc("moov"), 0x4D2, 0x20);
  TQTBaseAtom* skip = AddAtom(root, fourcc("skip"), 8, 0x4F2);
  EXPECT_EQ(AtomHeaderText(*moov), "0x0000000000000020 moov <Size : 0x00000000000004D2> Movie Atom/Box");
  // An atom without a descriptive name ends right after the size, with no trailing space.
  EXPECT_EQ(AtomHeaderText(*skip), "0x00000000000004F2 skip <Size : 0x0000000000000008>");
  // A size field of 1 means that the real size is the 64-bit one, so the text shows the extended
  // size.
  TQTBaseAtom* large = AddAtom(root, fourcc("abcd"), 1, 0x100000000LL);
  large->SetAtomExtendedSize(0x123456789ALL);
  EXPECT_EQ(AtomHeaderText(*large), "0x0000000100000000 abcd <Size : 0x000000123456789A>");
}

TEST(AtomHeaderText, TrackTypeInBrackets) {
  // The bracketed track type comes from the handler code in mdia/hdlr, so each track needs those
  // boxes; a handler such as meta leaves the brackets empty.
  auto trak = [](std::string_view handler) {
    return Box("trak").child(Box("mdia").child(
        Box("hdlr").full(0, 0).u32(0).code(handler).zeros(12).u8(0)));
  };
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(test::File({Box("moov").children({trak("vide"), trak("meta"), trak("soun")})})),
            S_OK);
  ExportedLines out;
  // With neither tree nor parent node the walk only exports.
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), parser.MainAtom());
  std::vector<std::string> headers;
  for (const auto& line : out.lines)
    if (line.text.find(" trak <") != std::string::npos) headers.push_back(line.text.substr(line.text.find('>') + 1));
  EXPECT_EQ(headers, (std::vector<std::string>{" Track Atom/Box [VIDEO]", " Track Atom/Box []", " Track Atom/Box [AUDIO]"}));
}

TEST(VisualizeChildAtoms, TreeNodesCarryTheirRecordsAndExportHasDepths) {
  TQTBaseAtom root;
  TQTBaseAtom* outer = AddAtom(root, fourcc("udta"), 40, 0);
  TQTBaseAtom* inner = AddAtom(*outer, fourcc("meta"), 32, 8);
  AddAtom(*inner, fourcc("free"), 8, 20);
  AddAtom(root, fourcc("skip"), 8, 40);

  MemoryTree tree;
  VisualizeChildAtoms(&tree, &tree.root, 0, {}, {}, &root);
  // The atom passed in gets no node itself; only what lies below it is shown.
  ASSERT_EQ(tree.root.size(), 2u);
  // A reference into the tree, so the checks after the release look at the same nodes.
  const auto& udta = tree.root[0];
  ASSERT_TRUE(udta.data.has_value());
  EXPECT_EQ(udta.data->Size, 40);
  EXPECT_EQ(udta.data->Atom, fourcc("udta"));
  EXPECT_EQ(udta.data->Offset, 0);
  ASSERT_EQ(udta.size(), 1u);
  ASSERT_EQ(udta[0].size(), 1u);
  EXPECT_EQ(udta[0][0].data->Offset, 20);

  ExportedLines out;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), &root);
  ASSERT_EQ(out.lines.size(), 4u);
  // Children follow their parent directly: udta, meta, free, then skip, which gives depths 0, 1,
  // 2, 0.
  EXPECT_EQ(out.lines[0].depth, 0);
  EXPECT_EQ(out.lines[1].depth, 1);
  EXPECT_EQ(out.lines[2].depth, 2);
  EXPECT_EQ(out.lines[3].depth, 0);
  EXPECT_EQ(out.lines[2].text, "0x0000000000000014 free <Size : 0x0000000000000008> Free Atom/Box");

  // Releases the records at all levels below the root but leaves the nodes in place.
  FreeAtomTreeNodeData(&tree.root, 0);
  EXPECT_FALSE(udta.data.has_value());
  EXPECT_FALSE(udta[0][0].data.has_value());
}

TEST(VisualizeChildAtoms, NodesWithoutParentStillExport) {
  TQTBaseAtom root;
  AddAtom(*AddAtom(root, fourcc("udta"), 16, 0), fourcc("free"), 8, 8);
  MemoryTree tree;
  ExportedLines out;
  VisualizeChildAtoms(&tree, nullptr, 0, {}, out.Proc(), &root);
  // Without a parent node nothing is added, although a tree is given; both atoms are still
  // exported, the nested one too.
  EXPECT_EQ(tree.added, 0u);
  EXPECT_EQ(out.lines.size(), 2u);
}

TEST(VisualizeChildAtoms, ProgressLinesNameEachAtom) {
  TQTBaseAtom root;
  AddAtom(root, fourcc("free"), 8, 0x10);
  std::vector<std::string> lines;
  auto collect = [&](const std::string& line) {
    lines.push_back(line);
    return true;
  };
  VisualizeChildAtoms(nullptr, nullptr, 0, TProgressMessageFunction::Of(collect), {}, &root);
  // The progress line is sent even though there is neither a tree nor an export to fill.
  EXPECT_EQ(lines, std::vector<std::string>{"Visualising free atom/box : free (Offset: 0x0000000000000010)"});
}

// 60 moof/mdat pairs and an mfra, parsed as a file.
TEST(VisualizeChildAtoms, FragmentLimitInTreeOnly) {
  test::Bytes bytes = Box("ftyp").code("isom").u32(0).Build();
  for (int i = 0; i < 60; ++i) {
    test::PutBytes(bytes, Box("moof").child(Box("mfhd").full(0, 0).u32(i + 1)).Build());
    test::PutBytes(bytes, Box("mdat").u32(i).Build());
  }
  test::PutBytes(bytes, Box("mfra").Build());
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(bytes), S_OK);

  MemoryTree tree;
  VisualizeChildAtoms(&tree, &tree.root, 0, {}, {}, parser.MainAtom());
  // ftyp, 50 pairs, the message, mfra.
  ASSERT_EQ(tree.root.size(), 1u + 100u + 1u + 1u);
  // The offset takes 18 characters and a space follows, so the four-character code starts at 19.
  EXPECT_EQ(tree.root[99].text.substr(19, 4), "moof");
  EXPECT_EQ(tree.root[100].text.substr(19, 4), "mdat");
  EXPECT_EQ(tree.root[101].text, std::string(kFullListMessage));
  EXPECT_EQ(tree.root[102].text.substr(19, 4), "mfra");

  ExportedLines out;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), parser.MainAtom());
  int moofs = 0;
  int mdats = 0;
  for (const auto& line : out.lines) {
    // Deeper lines belong to the contents of the fragments and would upset the count.
    if (line.depth != 0) continue;
    moofs += line.text.substr(19, 4) == "moof";
    mdats += line.text.substr(19, 4) == "mdat";
  }
  EXPECT_EQ(moofs, 60);
  EXPECT_EQ(mdats, 60);
}

TEST(VisualizeChildAtoms, IcpfLimitStopsOnlyIcpf) {
  TQTBaseAtom root;
  for (int i = 0; i < 55; ++i) {
    AddAtom(root, fourcc("icpf"), 8, i * 16);
    AddAtom(root, fourcc("mdat"), 8, i * 16 + 8);
  }
  MemoryTree tree;
  VisualizeChildAtoms(&tree, &tree.root, 0, {}, {}, &root);
  // 50 icpf atoms, all 55 mdat atoms and one message make 106: reaching the icpf limit does not
  // hide the other atoms between them.
  EXPECT_EQ(tree.root.size(), 50u + 55u + 1u);
}

struct ChildCapCase {
  int depth;
  int children;
  // Expected tree nodes, counting the message when the list is cut.
  std::size_t nodes;
};

class ChildCapTest : public ::testing::TestWithParam<ChildCapCase> {};

TEST_P(ChildCapTest, TreeCapsBelowTopLevelExportNever) {
  const auto& c = GetParam();
  TQTBaseAtom root;
  TQTBaseAtom* udta = AddAtom(root, fourcc("udta"), 8 + 8 * c.children, 0);
  for (int i = 0; i < c.children; ++i) AddAtom(*udta, fourcc("free"), 8, 8 + 8 * i);
  MemoryTree tree;
  // The depth is passed in directly, so the same flat list can stand for the top level or for a
  // nested one.
  VisualizeChildAtoms(&tree, &tree.root, c.depth, {}, {}, udta);
  ASSERT_EQ(tree.root.size(), c.nodes);
  // A cut list holds 1002 atoms and the message. So 1500 and 1003 children both give 1003 nodes,
  // while 1002 children fit without a message.
  if (c.nodes == 1003u) {
    EXPECT_EQ(tree.root.children.back()->text, std::string(kFullListMessage));
  }

  ExportedLines out;
  // The null parent keeps the tree as it is while the same children are exported in full.
  VisualizeChildAtoms(&tree, nullptr, c.depth, {}, out.Proc(), udta);
  EXPECT_EQ(out.lines.size(), static_cast<std::size_t>(c.children));
}

INSTANTIATE_TEST_SUITE_P(Caps, ChildCapTest,
                         ::testing::Values(ChildCapCase{1, 1500, 1003}, ChildCapCase{0, 1500, 1500},
                                           ChildCapCase{1, 1002, 1002}, ChildCapCase{1, 1003, 1003}));

TEST(VisualizeChildAtoms, CapWithTreeAndExportTogetherKeepsTheExportWhole) {
  TQTBaseAtom root;
  // The size stays at 8 although 1100 children follow: the walk goes by the list of children, not
  // by the size.
  TQTBaseAtom* udta = AddAtom(root, fourcc("udta"), 8, 0);
  for (int i = 0; i < 1100; ++i) AddAtom(*udta, fourcc("free"), 8, 8 + 8 * i);
  MemoryTree tree;
  ExportedLines out;
  VisualizeChildAtoms(&tree, &tree.root, 1, {}, out.Proc(), udta);
  // The loop has to run on after the tree is full, or the export would lose its last lines.
  EXPECT_EQ(tree.root.size(), 1003u);
  EXPECT_EQ(out.lines.size(), 1100u);
}

// A node whose record cannot be released.
class BrokenNode : public test::MemoryNode {
 public:
  // Claiming to have a record makes FreeAtomTreeNodeData call the release below, which throws.
  bool HasAtomNodeData() const override { return true; }
  void ReleaseAtomNodeData() override { throw std::runtime_error("broken"); }
};

TEST(FreeAtomTreeNodeData, SkipsFieldLinesAndSurvivesABrokenChild) {
  test::MemoryNode root;
  // The broken node comes first, so the atom at index 2 is released only if the loop goes on after
  // the exception.
  root.children.push_back(std::make_unique<BrokenNode>());
  // A node without a record counts as a field line.
  auto field = std::make_unique<test::MemoryNode>();
  field->text = "Version : 0";
  auto below = std::make_unique<test::MemoryNode>();
  below->data = TAtomNodeData{8, fourcc("free"), 0};
  field->children.push_back(std::move(below));  // not reached: field lines are not descended into
  root.children.push_back(std::move(field));
  auto atom = std::make_unique<test::MemoryNode>();
  atom->data = TAtomNodeData{16, fourcc("udta"), 0};
  root.children.push_back(std::move(atom));
  root.data = TAtomNodeData{};
  FreeAtomTreeNodeData(&root, 0);
  // The node passed in keeps its own record; only those below it are released.
  EXPECT_TRUE(root.data.has_value());
  EXPECT_TRUE(root[1][0].data.has_value());
  EXPECT_FALSE(root[2].data.has_value());
}

TEST(VisualizeChildAtoms, AFailingFormatterCostsOnlyItsOwnFields) {
  // The mvhd's formatter fails at its first field line; the tkhd after it
  // and the trak's other children are shown all the same.
  TQuickTimeParser parser;
  // The moov starts at 0, so the mvhd lies at offset 8, the one named in the debug line below.
  ASSERT_EQ(parser.LoadFromMemory(test::File({Box("moov").children({test::Mvhd(0, 600, 6000, 2),
                                                                     Box("trak").child(test::Tkhd(0, 1))})})),
            S_OK);
  ExportedLines out;
  TExportLineProc failing = [&](const std::string& line, int depth) {
    // Once the moov and mvhd headers are recorded, the next line at depth 2 is the first mvhd
    // field. Throwing before it is recorded leaves the count at 2; the trak header at depth 1 then
    // raises it to 3, so this fires only once.
    if (depth == 2 && out.lines.size() == 2) throw std::runtime_error("broken");
    out.Proc()(line, depth);
  };
  test::DebugCapture debug;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, failing, parser.MainAtom());
  const auto texts = out.Texts();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_NE(texts[1].find(" mvhd <Size"), std::string::npos);
  EXPECT_NE(texts[2].find(" trak <Size"), std::string::npos);
  EXPECT_NE(texts[3].find(" tkhd <Size"), std::string::npos);
  EXPECT_GT(texts.size(), 10u);  // the tkhd's fields
  EXPECT_TRUE(debug.Has("rqv: Error in VisualizeChildAtoms - the fields of moov-mvhd (Offset: 0x0000000000000008) are not shown."));
}

TEST(FormatterTable, NoCodeListedTwice) {
  // Shared by all families, so a code listed in two different families is caught as well.
  std::set<std::uint32_t> seen;
  for (TFormatterFamily family : FormatterFamilies())
    for (const TFormatterRow& row : family()) {
      EXPECT_TRUE(seen.insert(row.Type).second) << "listed twice: " << row.Type;
      // A row with neither a formatter nor a suffix would add nothing to its atom.
      EXPECT_TRUE(row.Format != nullptr || row.Suffix != nullptr);
      EXPECT_EQ(FindFormatterRow(row.Type)->Type, row.Type);
    }
  EXPECT_EQ(FindFormatterRow(fourcc("zzzz")), nullptr);
}

}  // namespace
}  // namespace tessaly
