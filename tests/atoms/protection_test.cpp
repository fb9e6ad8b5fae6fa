/*
 * Loads protection boxes built in memory and checks their fields, the typed children that
 * containers create, and what is reported when bytes run out. Leaf boxes fail with a report id
 * when their fixed part is cut. Containers read child after child from the end of their own
 * header, stop at a size that cannot be right and keep the children already read. Some of them
 * report a bad child by id, others leave a debug line or stop silently. Child offsets are counted
 * from the offset given to the outermost box.
 */
#include "atoms/protection.h"
#include "atoms/protection_data.h"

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

TEST(SchmBox, ReadsTypeVersionAndUri) {
  // Bit 0 of the flags announces a URI after the two 4-byte fields. The noUri case below sets the
  // flag without any URI bytes and still loads, with an empty string.
  auto l = LoadAtom<TMP4schmBox>(Box("schm").full(0, 1).code("cenc").u32(0x10000).text("http://x").u8(0).Build());
  EXPECT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4SchemeTypeBox();
  EXPECT_EQ(rec.scheme_type, fourcc("cenc"));
  EXPECT_EQ(rec.scheme_version, 65536u);
  EXPECT_EQ(rec.scheme_uri, "http://x");

  auto noUri = LoadAtom<TMP4schmBox>(Box("schm").full(0, 1).code("cenc").u32(1).Build());
  EXPECT_EQ(noUri->result, S_OK);
  EXPECT_EQ(noUri->atom->MP4SchemeTypeBox().scheme_uri, "");

  // At most 1,023 bytes of the URI are kept.
  auto longUri = LoadAtom<TMP4schmBox>(Box("schm").full(0, 1).code("cenc").u32(1).bytes(Bytes(3000, 'u')).Build());
  EXPECT_EQ(longUri->atom->MP4SchemeTypeBox().scheme_uri, std::string(1023, 'u'));

  // The fixed part is 12 + 4 + 4 = 20 bytes, so 19 is one too few.
  auto cut = LoadAtom<TMP4schmBox>(Box("schm").full(0, 0).code("cenc").u32(1).Build(), 19);
  EXPECT_EQ(cut->result, E_FAIL);
  ASSERT_TRUE(cut->reports.Has(842));
  EXPECT_EQ(cut->reports.Find(842)->message, "Incomplete schm atom/box. Atom/Box path: schm (Offset: 0x0000000000000100)");
}

TEST(TencBox, ReadsDefaults) {
  Bytes kid(16);
  for (int i = 0; i < 16; ++i) kid[i] = static_cast<std::uint8_t>(i + 1);
  // The four bytes before the KID end with the encrypted flag, 1, and the IV size, 8. With the
  // 16-byte KID the box is 32 bytes, which makes 31 below too short.
  const Bytes bytes = Box("tenc").full(0, 0).bytes({0, 0, 1, 8}).bytes(kid).Build();
  auto l = LoadAtom<TMP4tencBox>(bytes);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->TrackEncryptionBox().default_IsEncrypted, 1u);
  EXPECT_EQ(l->atom->TrackEncryptionBox().default_IV_size, 8u);
  EXPECT_EQ(l->atom->TrackEncryptionBox().default_KID[15], 16);
  auto cut = LoadAtom<TMP4tencBox>(bytes, 31);
  EXPECT_EQ(cut->result, E_FAIL);
  EXPECT_TRUE(cut->reports.Has(226));
}

TEST(AccessBoxes, NestedTreeIsBuilt) {
  // The flxs literal is split after \x01 because a hex escape takes in the hex digits that follow,
  // and the first letters of "data" would become part of it.
  const Bytes bytes =
      Box("adkm").full(0, 0)
          .child(Box("ahdr").full(0, 0)
                     .child(Box("aprm").full(0, 0)
                                .child(Box("aeib").full(0, 0).text("AES-CBC").u8(0).u8(128))
                                .child(Box("akey").full(0, 0).child(Box("flxs").text("meta\x01""data").u8(0)))))
          .child(Box("adaf").full(0, 0).u8(0x81).u8(2).u8(16))
          .Build();
  auto l = LoadAtom<TMP4adkmBox>(bytes, -1, 0x500);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->ChildCount(), 2);
  auto* ahdr = dynamic_cast<TMP4ahdrBox*>(l->atom->ChildAtom(0));
  ASSERT_NE(ahdr, nullptr);
  // Children start behind the parent's 12-byte header: ahdr at 0x50C, and aprm, first inside it,
  // at 0x518.
  EXPECT_EQ(ahdr->AtomOffset(), 0x500 + 12);
  auto* aprm = dynamic_cast<TMP4aprmBox*>(ahdr->ChildAtom(0));
  ASSERT_NE(aprm, nullptr);
  EXPECT_EQ(aprm->AtomOffset(), 0x500 + 24);
  auto* aeib = dynamic_cast<TMP4aeibBox*>(aprm->ChildAtom(0));
  ASSERT_NE(aeib, nullptr);
  EXPECT_EQ(aeib->MP4EncryptionInformationBox().EncryptionAlgorithm, "AES-CBC");
  EXPECT_EQ(aeib->MP4EncryptionInformationBox().KeyLength, 128u);
  auto* akey = dynamic_cast<TMP4akeyBox*>(aprm->ChildAtom(1));
  ASSERT_NE(akey, nullptr);
  auto* flxs = dynamic_cast<TMP4flxsBox*>(akey->ChildAtom(0));
  ASSERT_NE(flxs, nullptr);
  EXPECT_EQ(flxs->MP4FlashAccessParamsBox().FmrmsV2Metadata, "metadata");
  auto* adaf = dynamic_cast<TMP4adafBox*>(l->atom->ChildAtom(1));
  ASSERT_NE(adaf, nullptr);
  // 0x81 holds two fields: the top bit gives 1, and the remaining bits give 1 as well.
  EXPECT_EQ(adaf->MP4AdobeDRMAccessUnitFormatBox().SelectiveEncryption, 1u);
  EXPECT_EQ(adaf->MP4AdobeDRMAccessUnitFormatBox().Reserved1, 1u);
  EXPECT_EQ(adaf->MP4AdobeDRMAccessUnitFormatBox().IVLength, 16u);
  EXPECT_TRUE(l->reports.records.empty());
}

// A non-ASCII byte in the algorithm name must not shift the key length.
TEST(AccessBoxes, AeibKeyLengthFollowsTheTerminator) {
  // The name is 7 raw bytes but 6 once the non-ASCII one is dropped. Counted from the kept text, 6
  // + 1 would land on the terminator and give a key length of 0; the 128 is one byte later.
  auto l = LoadAtom<TMP4aeibBox>(Box("aeib").full(0, 0).text("AES\xE9""CBC").u8(0).u8(128).Build());
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->MP4EncryptionInformationBox().EncryptionAlgorithm, "AESCBC");
  EXPECT_EQ(l->atom->MP4EncryptionInformationBox().KeyLength, 128u);
  auto noKey = LoadAtom<TMP4aeibBox>(Box("aeib").full(0, 0).text("AES").u8(0).Build());
  EXPECT_EQ(noKey->result, E_FAIL);
  EXPECT_TRUE(noKey->reports.Has(816));
}

TEST(AccessBoxes, ShortFormsAreReported) {
  struct Case {
    const char* type;
    std::int32_t id;
    std::int64_t handed;
    HRESULT (*load)(const Bytes&, std::int64_t, test::ReportCollector&);
  };
  // Makes one plain function pointer for each box class, so the table can hold loaders for
  // different types. The null pointer argument just names T, and the plus sign turns the
  // captureless lambda into that pointer.
  auto loader = []<typename T>(T*) {
    return +[](const Bytes& b, std::int64_t n, test::ReportCollector& r) {
      T atom(nullptr);
      atom.SetReportFunction(r.Function());
      return atom.LoadFromMemory(b.data(), n);
    };
  };
  const Bytes any = Box("xxxx").zeros(40).Build();
  const Case cases[] = {
      {"aeib", 816, 12, loader(static_cast<TMP4aeibBox*>(nullptr))},
      {"adaf", 815, 14, loader(static_cast<TMP4adafBox*>(nullptr))},
      {"uuid", 852, 23, loader(static_cast<TMP4uuidBox*>(nullptr))},
      {"flxs", 831, 7, loader(static_cast<TMP4flxsBox*>(nullptr))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bytes bytes = any;
    std::memcpy(bytes.data() + 4, c.type, 4);
    test::ReportCollector reports;
    EXPECT_EQ(c.load(bytes, c.handed, reports), E_FAIL);
    EXPECT_TRUE(reports.Has(c.id));
  }
  // The capture must exist before the loads whose debug lines it collects. These boxes have 10
  // bytes, too few for a 12-byte header.
  test::DebugCapture debug;
  for (const char* name : {"akey", "aprm", "ahdr", "adkm"}) {
    const Bytes b = Box(name).u16(0).Build();
    std::unique_ptr<TQTBaseAtom> atom;
    if (std::string(name) == "akey") atom = std::make_unique<TMP4akeyBox>(nullptr);
    if (std::string(name) == "aprm") atom = std::make_unique<TMP4aprmBox>(nullptr);
    if (std::string(name) == "ahdr") atom = std::make_unique<TMP4ahdrBox>(nullptr);
    if (std::string(name) == "adkm") atom = std::make_unique<TMP4adkmBox>(nullptr);
    EXPECT_EQ(atom->LoadFromMemory(b.data(), static_cast<std::int64_t>(b.size())), E_FAIL);
  }
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4akeyBox.LoadFromMemory - invalid atom/box."));
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4adkmBox.LoadFromMemory - invalid atom/box."));
}

TEST(AccessBoxes, ChildLoopStopsAtBadSizes) {
  // Another type of size 4 ends the loop without being added.
  auto l = LoadAtom<TMP4akeyBox>(Box("akey").full(0, 0).child(Box("zzzz").u32(0)).u32(4).code("yyyy").Build());
  // The zzzz child of 12 bytes is whole and stays; a size of 4 is less than a child's own 8-byte
  // header.
  EXPECT_EQ(l->atom->ChildCount(), 1);
  // A child claiming 1000 bytes in a box of 21 is left out.
  auto past = LoadAtom<TMP4akeyBox>(Box("akey").full(0, 0).u32(1000).code("flxs").u8(0).Build());
  EXPECT_EQ(past->atom->ChildCount(), 0);
}

TEST(UuidBox, ReadsUserType) {
  Bytes ut(16);
  for (int i = 0; i < 16; ++i) ut[i] = static_cast<std::uint8_t>(i);
  auto l = LoadAtom<TMP4uuidBox>(Box("uuid").bytes(ut).Build());
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->MP4EscapeBox().usertype[15], 15);
}

// The children take 12 bytes for frma, 20 for schm and 40 for schi, of which the tenc has 32. The
// tenc offset expected below depends on these sizes.
Box Sinf() {
  return Box("sinf").children({Box("frma").code("avc1"), Box("schm").full(0, 0).code("cenc").u32(0x10000),
                               Box("schi").child(Box("tenc").full(0, 0).bytes({0, 0, 1, 8}).zeros(16))});
}

TEST(SinfBox, CreatesTypedChildrenInOrder) {
  auto l = LoadAtom<TMP4sinfBox>(Sinf().Build(), -1, 0x80);
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->ChildCount(), 3);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomType(), fourcc("frma"));
  EXPECT_NE(dynamic_cast<TMP4schmBox*>(l->atom->ChildAtom(1)), nullptr);
  auto* schi = dynamic_cast<TMP4schiBox*>(l->atom->ChildAtom(2));
  ASSERT_NE(schi, nullptr);
  auto* tenc = dynamic_cast<TMP4tencBox*>(schi->ChildAtom(0));
  ASSERT_NE(tenc, nullptr);
  EXPECT_EQ(tenc->TrackEncryptionBox().default_IV_size, 8u);
  // 0x80 + 48 = 0xB0: the sinf header, frma, schm and the schi header come first.
  EXPECT_EQ(tenc->AtomOffset(), 0x80 + 8 + 12 + 20 + 8);
}

TEST(SinfBox, CutAndZeroChildrenAreReported) {
  // Four bytes remain after the schm child, less than a child header needs, yet the load succeeds
  // and keeps that child.
  Bytes cut = Box("sinf").child(Box("schm").full(0, 0).code("cenc").u32(1)).u32(30).Build();
  auto c = LoadAtom<TMP4sinfBox>(cut);
  EXPECT_EQ(c->result, S_OK);
  EXPECT_EQ(c->atom->ChildCount(), 1);
  EXPECT_TRUE(c->reports.Has(843));

  auto z = LoadAtom<TMP4sinfBox>(Box("sinf").u32(0).code("schm").Build(), -1, 0x1234);
  EXPECT_EQ(z->result, S_OK);
  ASSERT_TRUE(z->reports.Has(730));
  // The message names the offset given to the sinf; the zero-length child itself starts 8 bytes
  // later.
  EXPECT_EQ(z->reports.Find(730)->message, "Atom with zero length found at 0x00001234 .");
}

TEST(QuietContainers, CutHeaderIsOnlyADebugLine) {
  test::DebugCapture debug;
  auto schi = LoadAtom<TMP4schiBox>(Box("schi").u32(0).u16(0).Build());
  EXPECT_EQ(schi->result, S_OK);
  EXPECT_TRUE(schi->reports.records.empty());
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4schiBox.LoadFromMemory - incomplete atom/box."));

  auto encv = LoadAtom<TMP4encvBox>(Box("encv").child(Sinf()).u32(5).Build());
  EXPECT_EQ(encv->result, S_OK);
  ASSERT_EQ(encv->atom->ChildCount(), 1);
  EXPECT_NE(dynamic_cast<TMP4sinfBox*>(encv->atom->ChildAtom(0)), nullptr);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4encvBox.LoadFromMemory - incomplete atom/box."));

  // A zero size ends the loop silently; a child past the end is not read.
  auto enca = LoadAtom<TMP4encaBox>(Box("enca").u32(0).code("sinf").Build());
  EXPECT_EQ(enca->atom->ChildCount(), 0);
  auto encr = LoadAtom<TMP4encrBox>(Box("encr").u32(500).code("sinf").Build());
  EXPECT_EQ(encr->atom->ChildCount(), 0);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// The sample encryption box falls back on the track's tenc for its IV size.
TEST(TencIVSizeFallback, TrackDefaultComesFromTenc) {
  const test::Bytes sinf = Sinf().Build();
  auto l = test::LoadAtom<TMP4sinfBox>(sinf);
  TQTBaseAtom trak(nullptr);
  // The atom moves into the trak, which owns it from here, so the tenc lies three levels below the
  // start of the search.
  trak.AddChildAtom(std::move(l->atom));
  EXPECT_EQ(TrackDefaultIVSize(trak), 8);
  TQTBaseAtom plain(nullptr);
  EXPECT_EQ(TencPerSampleIVSize(plain), -1);
}

}  // namespace
}  // namespace tessaly
