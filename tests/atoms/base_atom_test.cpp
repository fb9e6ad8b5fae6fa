/*
 * Builds boxes byte by byte, loads them into atom trees and checks the tree, the reports and the
 * progress lines that come out. Most container tests go through Load, which returns the atom
 * together with its collected reports, so one result answers both what was kept and what was
 * complained about. Malformed input is expected to load with S_OK and to show up only as report
 * ids. Later tests work on atoms directly and cover header reading, paths, callback sharing,
 * copying and saving.
 */
#include "atoms/base_atom.h"

#include <gtest/gtest.h>

#include <cstring>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// A leaf that remembers how many bytes it was handed.
class TTestLeaf : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  // Notes the size before the base class parses anything, so the value is there whatever the base
  // call returns. A value of -1 means that the leaf was never loaded.
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override {
    handed = size;
    return TQTBaseAtom::LoadFromMemory(data, size);
  }
  std::int64_t handed = -1;
};

// A container whose child table includes its own type, so nested "cont" boxes are parsed by the
// same loop at each depth.
class TTestContainer : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  // Returns a reference, so the object has to outlive the call; the static is built once, on first
  // use. Only the incomplete-box id and text are set here, which means that a 999 in a test comes
  // from this class while the 730 does not.
  const TContainerReports& Reports() const override {
    static const TContainerReports r = [] {
      TContainerReports x;
      x.IncompleteID = 999;
      x.IncompleteText = "Incomplete cont atom/box. Atom/Box path: ";
      return x;
    }();
    return r;
  }
  std::string_view ClassName() const override { return "TTestContainer"; }
};

// The table stands outside the class because CreateAtom<TTestContainer> needs the complete type.
// It has static storage, so the span returned by ChildTable stays valid. Types other than these
// two, such as "free" or "zzzz", count as unknown.
constexpr TChildRow kTestRows[] = {{fourcc("leaf"), CreateAtom<TTestLeaf>}, {fourcc("cont"), CreateAtom<TTestContainer>}};
std::span<const TChildRow> TTestContainer::ChildTable() const { return kTestRows; }

// Expects S_OK for malformed boxes too. The check is EXPECT rather than ASSERT because ASSERT
// returns without a value, which a function returning a pointer cannot do.
std::unique_ptr<test::LoadedAtom<TTestContainer>> Load(const Bytes& bytes, std::int64_t offset = 0x100) {
  auto l = test::LoadAtom<TTestContainer>(bytes, -1, offset);
  EXPECT_EQ(l->result, S_OK);
  return l;
}

// Appends filler after the last child and then rewrites the size field, so the extra bytes lie
// inside the container and its loop has to deal with them.
Bytes WithTrailing(Box box, std::size_t extra) {
  Bytes b = box.Build();
  b.insert(b.end(), extra, 0xEE);
  // The container's own size field covers the trailing bytes.
  const auto size = static_cast<std::uint32_t>(b.size());
  // Big-endian order; each assignment keeps the low eight bits. A 32-byte box with 5 extra bytes
  // becomes 37, stored as 00 00 00 25.
  b[0] = size >> 24; b[1] = size >> 16; b[2] = size >> 8; b[3] = size;
  return b;
}

TEST(ContainerLoop, TableOfMalformedTails) {
  struct Case {
    const char* name;
    Bytes bytes;
    int children;
    std::vector<std::int32_t> ids;
  };
  // 32 bytes in all: an 8-byte header and two children of 12. The "free" child has no row in the
  // table but still counts, hence the 2 expected below.
  const Box two = Box("cont").child(Box("leaf").u32(1)).child(Box("free").zeros(4));
  std::vector<Case> cases;
  cases.push_back({"clean", two.Build(), 2, {}});
  // Fewer than four bytes cannot hold a size field, so the tail is dropped without a report.
  for (std::size_t n : {1, 2, 3}) cases.push_back({"trailing 1-3", WithTrailing(two, n), 2, {}});
  // From four bytes on a size can be read but the type is not complete, and that is reported once
  // as incomplete.
  for (std::size_t n : {4, 5, 7}) cases.push_back({"trailing 4-7", WithTrailing(two, n), 2, {999}});
  {
    // Size field 1 with only 8 to 15 bytes left.
    Bytes tail;
    // Size 1 announces a 64-bit size after the type, which makes a 16-byte header. This tail has
    // 12 bytes, so the large size is cut in half.
    test::Put32(tail, 1);
    test::PutCode(tail, "leaf");
    test::Put32(tail, 0);
    Box c = Box("cont").child(Box("leaf")).bytes(tail);
    cases.push_back({"64-bit header cut", c.Build(), 1, {999}});
  }
  // The zero-size child is not kept: only the leaf before it is counted.
  cases.push_back({"size 0 child", Box("cont").child(Box("leaf")).child(Box("leaf").sizeField(0).u32(0)).Build(), 1, {730}});
  cases.push_back({"64-bit size 0", Box("cont").child(Box("leaf").large(0)).Build(), 0, {730}});
  // With the top bit set the 64-bit size is negative as a signed number, and it is expected to end
  // like a size of zero, with 730 and no child.
  cases.push_back({"64-bit negative", Box("cont").child(Box("leaf").large(0x8000000000000010ull)).Build(), 0, {730}});
  cases.push_back({"child past container", Box("cont").child(Box("leaf")).child(Box("leaf").sizeField(500)).Build(), 1, {999}});
  cases.push_back({"64-bit child past container", Box("cont").child(Box("leaf").large(1000)).Build(), 0, {999}});
  // A child smaller than its header is kept header-only and stepped over.
  cases.push_back({"size 4 child", Box("cont").child(Box("leaf").sizeField(4)).Build(), 1, {999, 999}});
  for (const auto& c : cases) {
    auto l = Load(c.bytes);
    EXPECT_EQ(l->atom->ChildCount(), c.children) << c.name;
    // Compares the whole list, so a surplus, missing or reordered report fails as well.
    EXPECT_EQ(l->reports.Ids(), c.ids) << c.name;
  }
}

TEST(ContainerLoop, ZeroLengthReportNamesTheContainerOffset) {
  // The bad child starts 8 bytes further on, at 0x123C, yet the message must give the container's
  // own 0x1234.
  auto l = Load(Box("cont").child(Box("leaf").sizeField(0).u32(0)).Build(), 0x1234);
  ASSERT_EQ(l->reports.records.size(), 1u);
  EXPECT_EQ(l->reports.records[0].message, "Atom/Box with zero length found at 0x00001234 .");
  EXPECT_EQ(l->reports.records[0].module, 32);
  EXPECT_EQ(l->reports.records[0].type, 3);
  EXPECT_EQ(l->reports.records[0].stream, -1);
}

TEST(ContainerLoop, IncompleteReportCarriesPath) {
  auto l = Load(WithTrailing(Box("cont").child(Box("leaf")), 5), 0x20);
  ASSERT_EQ(l->reports.records.size(), 1u);
  EXPECT_EQ(l->reports.records[0].message, "Incomplete cont atom/box. Atom/Box path: cont (Offset: 0x0000000000000020)");
}

TEST(ContainerLoop, OffsetsSizesAndHandedBytes) {
  // Sizes used below: 8 for the header, 11 for the first leaf and 16 for the leaf with a large
  // header, 35 together.
  const Box inner = Box("cont").child(Box("leaf").zeros(3)).child(Box("leaf").large());
  auto l = Load(Box("cont").child(Box("leaf").zeros(10)).child(inner).child(Box("zzzz").zeros(2)).Build(), 1000);
  auto* root = l->atom.get();
  ASSERT_EQ(root->ChildCount(), 3);
  EXPECT_EQ(root->ChildAtom(0)->AtomOffset(), 1008);
  EXPECT_EQ(root->ChildAtom(1)->AtomOffset(), 1008 + 18);
  EXPECT_EQ(root->ChildAtom(2)->AtomOffset(), 1008 + 18 + 35);
  // The leaf gets its whole box, header included: 8 + 10 bytes.
  EXPECT_EQ(dynamic_cast<TTestLeaf*>(root->ChildAtom(0))->handed, 18);
  auto* nested = root->ChildAtom(1);
  ASSERT_EQ(nested->ChildCount(), 2);
  EXPECT_EQ(nested->ChildAtom(1)->AtomOffset(), 1026 + 8 + 11);
  // AtomSize is the raw 32-bit field, which stays 1 for a large header, while GetAtomSize resolves
  // it to the real 16 bytes.
  EXPECT_EQ(nested->ChildAtom(1)->AtomSize(), 1u);
  EXPECT_EQ(nested->ChildAtom(1)->GetAtomSize(), 16);
  // Unknown types are header-only atoms of the base class.
  EXPECT_EQ(typeid(*root->ChildAtom(2)), typeid(TQTBaseAtom));
  EXPECT_EQ(root->ChildAtom(2)->GetAtomSize(), 10);
  // The loop's offsets agree with the sibling-sum computation.
  for (const auto& c : nested->ChildAtoms()) EXPECT_EQ(c->CalculateAtomOffset(), c->AtomOffset());
  EXPECT_EQ(nested->ChildAtom(1)->GetAtomIndex(), 1);
  TQTBaseAtom* found = nullptr;
  int index = -1;
  EXPECT_TRUE(nested->FindAtomEx(fourcc("leaf"), 1, found, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(root->FindAtom(fourcc("none"), found));
}

TEST(BoxHeader, ReadsWhatTheBytesHold) {
  struct Case {
    Bytes bytes;
    bool largeSizes;
    TBoxHeaderRead read;
    std::int64_t size;
    std::int64_t headerSize;
  };
  // The large size is 00 00 00 01 00 00 00 00, or 2^32, a value that a 32-bit field could not
  // carry.
  const Bytes big = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0, 0, 0, 0};
  const Bytes negative = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0x80, 0, 0, 0, 0, 0, 0, 0};
  // A partial read still fills in what it could: six bytes give size 9 without a type, and twelve
  // bytes leave size 1 with an 8-byte header. When large sizes are switched off, a size of 1 is
  // returned as it stands.
  const Case cases[] = {
      {{}, true, TBoxHeaderRead::NoSizeField, 0, 8},
      {{0, 0, 0}, true, TBoxHeaderRead::NoSizeField, 0, 8},
      {{0, 0, 0, 9, 'f', 'r'}, true, TBoxHeaderRead::NoType, 9, 8},
      {{0, 0, 0, 9, 'f', 'r', 'e', 'e'}, true, TBoxHeaderRead::Complete, 9, 8},
      {{0, 0, 0, 0, 'm', 'd', 'a', 't'}, true, TBoxHeaderRead::Complete, 0, 8},
      {Bytes(big.begin(), big.begin() + 12), true, TBoxHeaderRead::NoLargeSize, 1, 8},
      {big, true, TBoxHeaderRead::Complete, std::int64_t{1} << 32, 16},
      {big, false, TBoxHeaderRead::Complete, 1, 8},
      {negative, true, TBoxHeaderRead::Complete, INT64_MIN, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    TBoxHeader header;
    EXPECT_EQ(ReadBoxHeader(c.bytes, header, c.largeSizes), c.read);
    EXPECT_EQ(header.Size(), c.size);
    EXPECT_EQ(header.HeaderSize, c.headerSize);
    // The type is compared as raw memory, so it must keep the byte order of the input. Inputs
    // below 8 bytes have no complete type to compare.
    if (c.bytes.size() >= 8) {
      EXPECT_EQ(std::memcmp(&header.Type, c.bytes.data() + 4, 4), 0);
    }
  }
}

TEST(BaseAtom, PathNamesOwnersAndOffset) {
  // The root never gets a type and adds nothing to the paths below, not even a separator.
  TQTBaseAtom root(nullptr);
  auto* top = root.AddChildAtom(std::make_unique<TQTBaseAtom>(&root));
  top->SetAtomType(fourcc("moov"));
  EXPECT_EQ(top->GetAtomPathString(), "moov");
  auto* child = top->AddChildAtom(std::make_unique<TQTBaseAtom>(top));
  child->SetAtomType(fourcc("mvhd"));
  child->SetAtomOffset(0x28);
  EXPECT_EQ(child->GetAtomPathString(), "moov-mvhd (Offset: 0x0000000000000028)");
}

TEST(BaseAtom, ExtendedSizeZeroAndProgress) {
  test::ReportCollector reports;
  std::vector<std::string> progress;
  auto onProgress = [&](const std::string& line) { progress.push_back(line); return true; };
  TQTBaseAtom atom(nullptr);
  atom.SetReportFunction(reports.Function());
  atom.SetProgressFunction(TProgressMessageFunction::Of(onProgress));
  // Has to exist before the load, since the debug line is written during it.
  test::DebugCapture debug;
  const Bytes bytes = Box("abcd").large(0).Build();
  EXPECT_EQ(atom.LoadFromMemory(bytes.data(), 16), S_OK);
  EXPECT_EQ(reports.Ids(), std::vector<std::int32_t>{201});
  EXPECT_TRUE(debug.Has("rqv: Error in TQTBaseAtom.LoadFromMemory - invalid atom/box extended size."));
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], "Loading abcd atom/box : abcd");
  // A short buffer is never read past.
  TQTBaseAtom shortAtom(nullptr);
  EXPECT_EQ(shortAtom.LoadFromMemory(bytes.data(), 3), S_OK);
  EXPECT_EQ(shortAtom.AtomType(), 0u);
}

TEST(BaseAtom, ChildrenTakeTheOwnersCallbacksAndAChangeStaysWithItsAtom) {
  test::ReportCollector first, second;
  std::vector<std::string> progress;
  auto onProgress = [&](const std::string& line) { progress.push_back(line); return true; };
  TTestContainer container(nullptr);
  // Callbacks are set before loading because children take them over while they are created; a
  // later change on the container does not reach them.
  container.SetReportFunction(first.Function());
  container.SetProgressFunction(TProgressMessageFunction::Of(onProgress));
  const Bytes bytes = Box("cont").children({Box("leaf"), Box("cont").child(Box("leaf")), Box("xxxx")}).Build();
  // Four progress lines are expected: the outer container, its leaf, the inner container and the
  // inner leaf. The unknown "xxxx" sends none.
  ASSERT_EQ(container.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())), S_OK);
  // Every known child sends its line, the nested one too; the header-only one has the callbacks as well.
  EXPECT_EQ(progress.size(), 4u);
  ASSERT_EQ(container.ChildCount(), 3);
  EXPECT_TRUE(container.ChildAtom(2)->ReportFunction() == first.Function());
  TQTBaseAtom* nested = container.ChildAtom(1)->ChildAtom(0);
  ASSERT_NE(nested, nullptr);
  // Wrapping the same lambda again compares equal, which shows that the grandchild holds the very
  // same callback.
  EXPECT_TRUE(nested->ProgressFunction() == TProgressMessageFunction::Of(onProgress));

  container.ChildAtom(0)->SetReportFunction(second.Function());
  container.ChildAtom(0)->ReportError(1, "one");
  container.ChildAtom(1)->ReportError(2, "two");
  container.ReportError(3, "three");
  EXPECT_EQ(second.Ids(), std::vector<std::int32_t>{1});
  EXPECT_EQ(first.Ids(), (std::vector<std::int32_t>{2, 3}));
  // The changed child keeps the progress function it shared.
  EXPECT_TRUE(container.ChildAtom(0)->ProgressFunction() == TProgressMessageFunction::Of(onProgress));
  // Clearing the function on the container leaves the already loaded grandchild with the old one.
  container.SetProgressFunction(TProgressMessageFunction());
  EXPECT_TRUE(nested->ProgressFunction() == TProgressMessageFunction::Of(onProgress));
}

TEST(BaseAtom, AssignAndSave) {
  TQTBaseAtom source(nullptr);
  const Bytes bytes = Box("wide").large().zeros(4).Build();
  source.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TQTBaseAtom owner(nullptr);
  owner.SetAtomType(fourcc("moov"));
  owner.SetAtomSize(8);
  auto* first = owner.AddChildAtom(std::make_unique<TQTBaseAtom>(&owner));
  first->SetAtomSize(12);
  TQTBaseAtom copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(&source, &owner), S_OK);
  EXPECT_EQ(copy.AtomOffset(), 12);  // placed after the owner's existing children
  // Sixteen bytes are exactly the large header. Saving writes this header without the four payload
  // bytes, and a buffer one byte shorter is refused.
  Bytes out(16);
  ASSERT_EQ(copy.SaveToMemory(out.data(), 16), S_OK);
  EXPECT_EQ(out, Bytes(bytes.begin(), bytes.begin() + 16));
  EXPECT_EQ(copy.SaveToMemory(out.data(), 15), E_FAIL);

  test::DebugCapture debug;
  // The owner already has a child, so the assignment is refused before anything is copied and its
  // type stays "moov".
  EXPECT_EQ(owner.AssignAtom(&source, nullptr), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTBaseAtom.AssignAtom - child atoms/boxes must be empty."));
  EXPECT_EQ(owner.AtomType(), fourcc("moov"));
}

TEST(BaseAtom, ReportWithoutFunctionFails) {
  TQTBaseAtom atom(nullptr);
  EXPECT_EQ(atom.ReportError(1, "x"), E_FAIL);
}

}  // namespace
}  // namespace tessaly
