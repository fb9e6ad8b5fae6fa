/*
 * Reads small metadata atoms from hand-built bytes, checks their fields and reports, and for
 * several types checks that saving gives the same bytes again. LoadAtom places the atom at file
 * offset 0x100, can be told to hand over fewer bytes, and returns the atom with its result and
 * reports. Many cases have counts or sizes that disagree with the bytes: some readers keep the
 * entries that fit, others keep none. The last test goes the other way, filling atoms in memory,
 * saving them and loading the result.
 */
#include "atoms/metadata.h"

#include <gtest/gtest.h>

#include <cstring>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadAtom;

// Puts the text at byte 12, after the 8-byte header and two 16-bit fields. The string size is
// passed apart from the text, so a test can make the two disagree.
Bytes TextAtom(std::uint16_t stringSize, std::uint16_t language, std::string_view text) {
  Bytes b = Box("\xA9nam").u16(stringSize).u16(language).text(text).Build();
  return b;
}

TEST(UserDataText, CopiesTheTextAfterByte12) {
  auto l = LoadAtom<TQTudtatextAtom>(TextAtom(5, 0, "Hello!!!"));
  EXPECT_EQ(l->result, S_OK);
  const auto& rec = l->atom->QTUserDataTextAtom();
  EXPECT_EQ(rec.StringSize, 5);
  // The size field says 5, yet all eight bytes up to the atom's end are kept: the field does not
  // cut the text.
  EXPECT_EQ(std::string(rec.Text.begin(), rec.Text.end()), "Hello!!!");
  EXPECT_TRUE(IsUserDataTextCode(l->atom->AtomType()));
}

TEST(UserDataText, ShortFormsAreReported) {
  // The size claims 40 bytes where 18 follow. That is an error, while a size below the real length
  // is not.
  auto a = LoadAtom<TQTudtatextAtom>(TextAtom(40, 0, std::string(18, 'x')));
  EXPECT_EQ(a->result, E_FAIL);
  ASSERT_TRUE(a->reports.Has(0));
  EXPECT_EQ(a->reports.Find(0)->message.rfind("Incomplete udta text atom/box. Atom/Box path: ", 0), 0u);
  auto b = LoadAtom<TQTudtatextAtom>(TextAtom(1, 0, ""), 11);
  EXPECT_EQ(b->result, E_FAIL);
}

TEST(UserDataText, LongTextStopsAt1024Bytes) {
  const std::string text(2000, 'a');
  auto l = LoadAtom<TQTudtatextAtom>(TextAtom(2000, 0, text));
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->QTUserDataTextAtom().Text, std::vector<std::uint8_t>(1024, 'a'));
}

TEST(KeysAtom, ReadsEntriesWritesAndAssigns) {
  // Each key size counts its own 8 bytes of size and namespace: 12 for four letters, 17 for nine.
  // With the 16-byte fixed part the whole atom is 45 bytes.
  const Bytes bytes = Box("keys")
                          .full(0, 0)
                          .u32(2)
                          .u32(12).code("mdta").text("abcd")
                          .u32(17).code("mdta").text("com.title")
                          .Build();
  auto l = LoadAtom<TQTkeysAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 2u);
  const auto value = [&](std::uint32_t i) {
    const auto& v = l->atom->GetSampleEntry(i)->Key_value;
    return std::string(v.begin(), v.end());
  };
  EXPECT_EQ(value(0), "abcd");
  EXPECT_EQ(value(1), "com.title");
  EXPECT_EQ(l->atom->GetSampleEntry(1)->Key_namespace, fourcc("mdta"));
  EXPECT_EQ(test::SaveAtom(*l->atom), bytes);

  TQTkeysAtom copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveAtom(copy), bytes);

  test::DebugCapture debug;
  Bytes small(bytes.size() - 1);
  EXPECT_EQ(l->atom->SaveToMemory(small.data(), static_cast<std::int64_t>(small.size())), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTkeysAtom.SaveToMemory - insufficient memory."));
}

TEST(KeysAtom, CountsAndSizesBeyondTheBytesAreReported) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t kept;
  };
  // The first row keeps nothing although its one key is whole: its count is far beyond what the
  // bytes can hold. In the second the first key stays, and the next claims 99 bytes where 8 are
  // present. The third has a size below a key's own 8 bytes, and the last ends before the count.
  const Case cases[] = {
      {"count past bytes", Box("keys").full(0, 0).u32(0xFFFFFFFFu).u32(12).code("mdta").text("abcd").Build(), 0},
      {"key past bytes", Box("keys").full(0, 0).u32(2).u32(12).code("mdta").text("abcd").u32(99).code("mdta").Build(), 1},
      {"key below header", Box("keys").full(0, 0).u32(1).u32(3).code("mdta").Build(), 0},
      {"short", Box("keys").full(0, 0).Build(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = LoadAtom<TQTkeysAtom>(c.bytes);
    EXPECT_EQ(l->result, E_FAIL);
    EXPECT_EQ(l->atom->SamplesCount(), c.kept);
    EXPECT_TRUE(l->reports.Has(0));
  }
}

TEST(KeysAtom, ValueLongerThanItsAreaIsCutAndWrittenPadded) {
  const Bytes bytes = Box("keys").full(0, 0).u32(1).u32(8 + 1500).code("mdta").bytes(Bytes(1500, 'k')).Build();
  auto l = LoadAtom<TQTkeysAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->Key_size, 1508u);
  HRESULT hr;
  const Bytes out = test::SaveAtom(*l->atom, &hr);
  EXPECT_EQ(hr, S_OK);
  // The value starts at 24, after 16 bytes of fixed part and 8 of key header. Its byte 1023 is the
  // last one kept; from there the writer pads, since the key size still says 1508.
  EXPECT_EQ(out[24 + 1023], 'k');
  EXPECT_EQ(out[24 + 1024], 0);
}

TEST(IlstAtom, ItemsAreHeaderOnly) {
  // "ART" stands in a literal of its own because its A would otherwise be read as a further digit
  // of the hex escape.
  const Bytes bytes = Box("ilst")
                          .child(Box("\xA9nam").child(Box("data").u32(1).u32(0).text("x")))
                          .child(Box("\xA9" "ART").u32(0))
                          .child(Box("trkn").u32(0))
                          .Build();
  auto l = LoadAtom<TQTilstAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->ChildCount(), 3);
  // Items are not parsed further, even the one with a data box inside. typeid compares the exact
  // class, where a dynamic_cast would also accept a subclass.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(typeid(*l->atom->ChildAtom(i)), typeid(TQTBaseAtom));
  Bytes cut = bytes;
  cut.resize(bytes.size() - 2);
  auto c = LoadAtom<TQTilstAtom>(cut);
  EXPECT_TRUE(c->reports.Has(861));
}

TEST(TagBoxes, ReadLanguageAndTextAndReportShort) {
  struct Case {
    const char* type;
    std::int32_t id;
    std::unique_ptr<TMP4MetadataTagBoxBase> (*make)();
  };
  const Case cases[] = {
      {"auth", 821, [] { return std::unique_ptr<TMP4MetadataTagBoxBase>(new TMP4authBox(nullptr)); }},
      {"titl", 849, [] { return std::unique_ptr<TMP4MetadataTagBoxBase>(new TMP4titlBox(nullptr)); }},
      {"dscp", 827, [] { return std::unique_ptr<TMP4MetadataTagBoxBase>(new TMP4dscpBox(nullptr)); }},
      {"cprt", 826, [] { return std::unique_ptr<TMP4MetadataTagBoxBase>(new TMP4cprtBox(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The bytes 0x15C7 are one pad bit and three 5-bit letters: 0, then 00101, 01110 and 00111,
    // which are 5, 14 and 7. The bytes 0xE9 and 0x01 inside the text are dropped from the string
    // that is read.
    const Bytes bytes = Box(c.type).full(0, 0).u8(0x15).u8(0xC7).text("A\xE9t\x01itle").u8(0).Build();
    auto atom = c.make();
    test::ReportCollector reports;
    atom->SetReportFunction(reports.Function());
    ASSERT_EQ(atom->LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())), S_OK);
    const TMP4MetadataTagBox& rec = atom->TagBox();
    EXPECT_EQ(rec.Pad, 0u);
    EXPECT_EQ(rec.Language[0], 5);
    EXPECT_EQ(rec.Language[1], 14);
    EXPECT_EQ(rec.Language[2], 7);
    EXPECT_EQ(rec.TagString, "Atitle");
    // 13 bytes end inside the language field, whose two bytes follow the 12-byte header.
    EXPECT_EQ(atom->LoadFromMemory(bytes.data(), 13), E_FAIL);
    ASSERT_TRUE(reports.Has(c.id));
    EXPECT_EQ(reports.Find(c.id)->message, std::string("Incomplete ") + c.type + " atom/box. Atom/Box path: " + c.type);
  }
}

TEST(PdinBox, ReadsPairsWritesAndReportsShort) {
  const Bytes bytes = Box("pdin").full(0, 0).u32(1000).u32(5).u32(2000).u32(3).Build();
  auto l = LoadAtom<TMP4pdinBox>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 2u);
  EXPECT_EQ(l->atom->GetSampleEntry(1)->rate, 2000u);
  EXPECT_EQ(l->atom->GetSampleEntry(1)->initial_delay, 3u);
  EXPECT_EQ(test::SaveAtom(*l->atom), bytes);
  TMP4pdinBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveAtom(copy), bytes);

  // 20 bytes hold the first pair whole, but the atom claims 28 and no pair is kept; 11 bytes end
  // inside the full header.
  for (std::int64_t handed : {20, 11}) {
    auto s = LoadAtom<TMP4pdinBox>(bytes, handed);
    EXPECT_EQ(s->result, E_FAIL);
    EXPECT_EQ(s->atom->SamplesCount(), 0u);
    ASSERT_TRUE(s->reports.Has(839));
    EXPECT_EQ(s->reports.Find(839)->message, "Incomplete pdin box. Box path: pdin (Offset: 0x0000000000000100)");
  }
}

TEST(PnotAtom, ReadsWritesAndReportsShort) {
  const Bytes bytes = Box("pnot").u32(0xC0000000u).u16(0).code("PICT").u16(1).Build();
  auto l = LoadAtom<TQTpnotAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->QTPreviewAtom().ModificationDate, 0xC0000000u);
  // The field holds the letters as a big-endian number: P is 0x50 and comes first.
  EXPECT_EQ(l->atom->QTPreviewAtom()._AtomType, 0x50494354u);
  EXPECT_EQ(l->atom->QTPreviewAtom()._AtomIndex, 1);
  EXPECT_EQ(test::SaveAtom(*l->atom), bytes);
  auto s = LoadAtom<TQTpnotAtom>(bytes, 19);
  EXPECT_EQ(s->result, E_FAIL);
  EXPECT_TRUE(s->reports.Has(864));
}

TEST(CtabAtom, SizeFieldCountsFromZero) {
  // Size 2 means three colours.
  Box ctab("ctab");
  ctab.u32(7).u16(0x8000).u16(2);
  // Each colour takes four 16-bit fields, eight bytes. Its index is stored as green, so the check
  // on entry 2 shows that it is the third one.
  for (int i = 0; i < 3; ++i) ctab.u16(0).u16(65535).u16(i).u16(0);
  const Bytes bytes = ctab.Build();
  auto l = LoadAtom<TQTctabAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SamplesCount(), 3u);
  EXPECT_EQ(l->atom->GetSampleEntry(2)->Green, 2);
  EXPECT_EQ(l->atom->GetSampleEntry(0)->Red, 65535);
  EXPECT_EQ(test::SaveAtom(*l->atom), bytes);
  TQTctabAtom copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveAtom(copy), bytes);

  auto one = LoadAtom<TQTctabAtom>(Box("ctab").u32(0).u16(0).u16(0).u16(1).u16(2).u16(3).u16(4).Build());
  EXPECT_EQ(one->result, S_OK);
  ASSERT_EQ(one->atom->SamplesCount(), 1u);
  EXPECT_EQ(one->atom->GetSampleEntry(0)->Blue, 4);
}

TEST(CtabAtom, TableLargerThanBytesIsReported) {
  // The size field asks for 65536 colours of eight bytes, where the bytes after the fixed part
  // hold one. With 15 bytes even the 16-byte fixed part is incomplete.
  const Bytes bytes = Box("ctab").u32(0).u16(0).u16(0xFFFF).u64(0).Build();
  for (std::int64_t handed : {-1, 15}) {
    auto l = LoadAtom<TQTctabAtom>(bytes, handed);
    EXPECT_EQ(l->result, E_FAIL);
    EXPECT_EQ(l->atom->SamplesCount(), 0u);
    ASSERT_TRUE(l->reports.Has(856));
    EXPECT_EQ(l->reports.Find(856)->message, "Incomplete ctab atom. Atom path: ctab (Offset: 0x0000000000000100)");
  }
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Boxes built in memory, written, and read back.
TEST(MetadataWriters, BuiltBoxesReadBackUnchanged) {
  TQTkeysAtom keys(nullptr);
  TkeysEntry key;
  key.Key_size = 8 + 5;
  key.Key_namespace = fourcc("mdta");
  key.Key_value = {'t', 'i', 't', 'l', 'e'};
  keys.AddSampleEntry(key);
  keys.SetAtomType(fourcc("keys"));
  // Type and size are set by hand before saving. RequiredSize is asked after the key is added, so
  // that it counts the key's 13 bytes.
  keys.SetAtomSize(static_cast<std::uint32_t>(keys.RequiredSize()));
  test::Bytes out = test::SaveAtom(keys);
  auto k = test::LoadAtom<TQTkeysAtom>(out);
  ASSERT_EQ(k->result, S_OK);
  ASSERT_EQ(k->atom->SamplesCount(), 1u);
  EXPECT_EQ(k->atom->QTMetadataItemKeysAtom().Entry_count, 1u);
  EXPECT_EQ(k->atom->GetSampleEntry(0)->Key_value, key.Key_value);

  TMP4pdinBox pdin(nullptr);
  pdin.AddSampleEntry({64000, 3});
  pdin.AddSampleEntry({128000, 1});
  pdin.SetAtomType(fourcc("pdin"));
  // There is no count field in pdin: the 16 bytes after the full header are what make two pairs.
  pdin.SetAtomSize(12 + 16);
  auto p = test::LoadAtom<TMP4pdinBox>(test::SaveAtom(pdin));
  ASSERT_EQ(p->atom->SamplesCount(), 2u);
  EXPECT_EQ(p->atom->GetSampleEntry(1)->rate, 128000u);

  TQTctabAtom ctab(nullptr);
  // The field is the number of colours less one, set by hand to match the two entries added below.
  ctab.QTColorTableAtom().ColorTableSize = 1;
  ctab.AddSampleEntry({0, 1, 2, 3});
  ctab.AddSampleEntry({4, 5, 6, 7});
  ctab.SetAtomType(fourcc("ctab"));
  ctab.SetAtomSize(16 + 16);
  auto c = test::LoadAtom<TQTctabAtom>(test::SaveAtom(ctab));
  ASSERT_EQ(c->atom->SamplesCount(), 2u);
  EXPECT_EQ(c->atom->GetSampleEntry(1)->Blue, 7);

  TQTpnotAtom pnot(nullptr);
  pnot.QTPreviewAtom() = {0, 0, 123, 0, FourCCBigEndian(fourcc("PICT")), 1};
  pnot.SetAtomType(fourcc("pnot"));
  pnot.SetAtomSize(20);
  auto n = test::LoadAtom<TQTpnotAtom>(test::SaveAtom(pnot));
  EXPECT_EQ(n->atom->QTPreviewAtom().ModificationDate, 123u);
  EXPECT_EQ(n->atom->QTPreviewAtom()._AtomType, FourCCBigEndian(fourcc("PICT")));
}

}  // namespace
}  // namespace tessaly
