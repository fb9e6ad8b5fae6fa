/*
 * Loads single header atoms from bytes assembled in memory and checks the decoded record, the load
 * result and the report numbers. Box and the helpers built on it produce the input, and
 * LoadAtomAtZero hands back the atom together with its result and the reports it raised. Where an
 * atom can write itself, the saved bytes are compared with the input, so reader and writer are
 * held to the same layout. Truncated input is made by cutting finished bytes or by giving a box a
 * false size field.
 */
#include "atoms/movie_headers.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

using test::LoadAtomAtZero;

// The buffer starts out as 0xEE, so a byte the writer leaves out shows up as a difference instead
// of passing for a zero field.
template <class T>
Bytes Save(const T& atom, std::size_t size) {
  Bytes out(size, 0xEE);
  EXPECT_EQ(atom.SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), S_OK);
  return out;
}

// Shortens a finished atom without touching its size field, which goes on claiming the old length.
Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

TEST(MovieHeader, VersionsReadAndWriteBackByteForByte) {
  // The value 4294979641 does not fit 32 bits, so it proves that version 1 reads the wide time
  // fields.
  const std::uint64_t late = 0x100000000ull + 12345;  // past 2040
  const Bytes v1 = test::Mvhd(1, 90000, 0x123456789ull, 3, late, late + 1, 0x00018000, 0x0100).Build();
  const Bytes v0 = test::Mvhd(0, 600, 6000, 3, 100, 200).Build();
  // Version 1 is 12 bytes longer because creation time, modification time and duration each grow
  // from 4 to 8 bytes.
  ASSERT_EQ(v1.size(), 120u);
  ASSERT_EQ(v0.size(), 108u);

  auto a = LoadAtomAtZero<TQTmvhdAtom>(v1);
  EXPECT_EQ(a->result, S_OK);
  const TQTMovieHeader& h = a->atom->QTMovieHeader();
  EXPECT_EQ(h.Version, 1u);
  EXPECT_EQ(h.AtomType, 0x6D766864u);
  EXPECT_EQ(h.CreationTime, static_cast<std::int64_t>(late));
  EXPECT_EQ(h.ModificationTime, static_cast<std::int64_t>(late + 1));
  EXPECT_EQ(h.TimeScale, 90000u);
  EXPECT_EQ(h.Duration, 0x123456789ll);
  EXPECT_EQ(h.PreferredRate.Integer, 1);
  EXPECT_EQ(h.PreferredRate.Fraction, 0x8000);
  EXPECT_EQ(h.PreferredVolume, 0x0100);
  // This value is not passed in above; test::Mvhd puts it into the atom.
  EXPECT_EQ(h.CurrentTime, 6u);
  EXPECT_EQ(h.NextTrackID, 3u);
  EXPECT_EQ(Save(*a->atom, 120), v1);

  auto b = LoadAtomAtZero<TQTmvhdAtom>(v0);
  EXPECT_EQ(b->result, S_OK);
  EXPECT_EQ(b->atom->QTMovieHeader().Duration, 6000);
  EXPECT_EQ(b->atom->QTMovieHeader().TimeScale, 600u);
  EXPECT_EQ(Save(*b->atom, 108), v0);
}

TEST(MovieHeader, ShortAtomsAndSmallBuffers) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The minimum length depends on the version: 108 bytes would be enough for version 0 but not for
  // version 1. The first case is one byte short of its own minimum.
  const Case cases[] = {
      {"v0 of 107 bytes", Cut(test::Mvhd(0, 600, 1, 2).Build(), 107)},
      {"v1 of 108 bytes", Cut(test::Mvhd(1, 600, 1, 2).Build(), 108)},
      {"header only", Cut(test::Mvhd(0, 600, 1, 2).Build(), 8)},
  };
  for (const auto& c : cases) {
    auto l = LoadAtomAtZero<TQTmvhdAtom>(c.bytes);
    EXPECT_EQ(l->result, E_FAIL) << c.name;
    EXPECT_EQ(l->reports.Ids(), std::vector<std::int32_t>{209}) << c.name;
    // A failed load leaves the record at zero, yet the atom type is already known.
    EXPECT_EQ(l->atom->QTMovieHeader().TimeScale, 0u) << c.name;
    EXPECT_EQ(l->atom->AtomType(), fourcc("mvhd")) << c.name;
  }
  EXPECT_EQ(LoadAtomAtZero<TQTmvhdAtom>(Cut(test::Mvhd(0, 600, 1, 2).Build(), 107))->reports.records[0].message,
            "Incomplete mvhd atom/box. Atom/Box path: mvhd");

  auto v1 = LoadAtomAtZero<TQTmvhdAtom>(test::Mvhd(1, 600, 1, 2).Build());
  test::DebugCapture debug;
  // One byte less than the 120 that version 1 needs. The writer must refuse and leave a debug
  // line; the capture is set up first so that it sees it.
  Bytes small(119);
  EXPECT_EQ(v1.get()->atom->SaveToMemory(small.data(), 119), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTmvhdAtom.SaveToMemory - invalid memory block size."));
}

TEST(TrackHeader, VersionsRoundTripAndShortAtoms) {
  for (int version : {0, 1}) {
    // Version 0 stores the duration in 32 bits, so the 33-bit value is shifted right by 8 to
    // 0x1FFFFFF; version 1 keeps it whole.
    const Bytes bytes = test::Tkhd(version, 7, 0x1FFFFFFFFull >> (version == 0 ? 8 : 0)).Build();
    auto l = LoadAtomAtZero<TQTtkhdAtom>(bytes);
    ASSERT_EQ(l->result, S_OK) << version;
    const TQTTrackHeader& h = l->atom->QTTrackHeader();
    EXPECT_EQ(h.TrackID, 7u);
    EXPECT_EQ(h.Flags, 3u);
    EXPECT_EQ(h.Volume, 0x0100);
    EXPECT_EQ(h.TrackWidth.Integer, 320);
    EXPECT_EQ(h.TrackHeight.Integer, 240);
    EXPECT_EQ(bytes.size(), version == 1 ? 104u : 92u);
    EXPECT_EQ(Save(*l->atom, bytes.size()), bytes) << version;
    test::DebugCapture debug;
    Bytes small(bytes.size() - 1);
    EXPECT_EQ(l->atom->SaveToMemory(small.data(), static_cast<std::int64_t>(small.size())), E_FAIL);
    EXPECT_TRUE(debug.Has("rqv: Error in TQTtkhdAtom.SaveToMemory - invalid memory block size."));
  }
  // No duration is passed here, so 1000 is the default of test::Tkhd.
  EXPECT_EQ(LoadAtomAtZero<TQTtkhdAtom>(test::Tkhd(1, 1).Build())->atom->QTTrackHeader().Duration, 1000);
  // 91 is one byte short of version 0. 100 would hold version 0 but falls short of the 104 bytes
  // of version 1, so the check has to look at the version.
  for (std::size_t size : {91u, 100u}) {
    const int version = size == 91 ? 0 : 1;
    auto l = LoadAtomAtZero<TQTtkhdAtom>(Cut(test::Tkhd(version, 1).Build(), size));
    EXPECT_EQ(l->result, E_FAIL);
    EXPECT_EQ(l->reports.Ids(), std::vector<std::int32_t>{218});
    EXPECT_EQ(l->atom->QTTrackHeader().TrackID, 0u);
  }
}

TEST(TrackHeader, AssignCopiesRecordAndRefusesOtherClasses) {
  auto src = LoadAtomAtZero<TQTtkhdAtom>(test::Tkhd(1, 9).Build());
  TQTBaseAtom owner(nullptr);
  TQTtkhdAtom copy(nullptr);
  // The copy takes the owner given in the call, not the one of its source.
  EXPECT_EQ(copy.AssignAtom(src->atom.get(), &owner), S_OK);
  EXPECT_EQ(copy.QTTrackHeader().TrackID, 9u);
  EXPECT_EQ(copy.OwnerAtom(), &owner);
  TQTmvhdAtom other(nullptr);
  // Sharing the base class is not enough: a movie header cannot take over a track header.
  EXPECT_EQ(other.AssignAtom(src->atom.get(), nullptr), E_FAIL);

  auto mvhd = LoadAtomAtZero<TQTmvhdAtom>(test::Mvhd(1, 1000, 5, 2).Build());
  TQTmvhdAtom mvhdCopy(nullptr);
  EXPECT_EQ(mvhdCopy.AssignAtom(mvhd->atom.get(), nullptr), S_OK);
  // Saving the copy compares every byte of the record at once, including fields that have no check
  // of their own.
  EXPECT_EQ(Save(mvhdCopy, 120), test::Mvhd(1, 1000, 5, 2).Build());
}

TEST(MediaHeader, Versions) {
  // The largest 32-bit duration has to widen without a sign: 4294967295, not -1.
  auto v0 = LoadAtomAtZero<TQTmdhdAtom>(test::Mdhd(0, 44100, 0xFFFFFFFFull).Build());
  EXPECT_EQ(v0->result, S_OK);
  EXPECT_EQ(v0->atom->QTMediaHeader().TimeScale, 44100);
  EXPECT_EQ(v0->atom->QTMediaHeader().Duration, 0xFFFFFFFFll);
  EXPECT_EQ(v0->atom->QTMediaHeader().Language, 0x55C4);
  auto v1 = LoadAtomAtZero<TQTmdhdAtom>(test::Mdhd(1, 48000, 0x300000000ull, 0x15C7).Build());
  EXPECT_EQ(v1->result, S_OK);
  EXPECT_EQ(v1->atom->QTMediaHeader().Duration, 0x300000000ll);
  EXPECT_EQ(v1->atom->QTMediaHeader().CreationTime, 5);
  EXPECT_EQ(v1->atom->QTMediaHeader().Language, 0x15C7);
  // Each is one byte short of its version, 32 bytes for version 0 and 44 for version 1.
  for (const Bytes& shortOne : {Cut(test::Mdhd(0, 1, 1).Build(), 31), Cut(test::Mdhd(1, 1, 1).Build(), 43)}) {
    auto l = LoadAtomAtZero<TQTmdhdAtom>(shortOne);
    EXPECT_EQ(l->result, E_FAIL);
    EXPECT_EQ(l->reports.Ids(), std::vector<std::int32_t>{205});
  }
}

TEST(HandlerReference, NamesAndShortAtom) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* text;
    std::uint32_t subType;
  };
  // The name may end with a zero byte or begin with a length byte; in the second case the 5 must
  // not become part of the text. An atom that stops where the name would start is valid and gives
  // an empty name.
  const Case cases[] = {
      {"ISO NUL-terminated", test::Hdlr("vide", "VideoHandler").Build(), "VideoHandler", fourcc("vide")},
      {"QuickTime counted",
       Box("hdlr").full(0, 0).code("mhlr").code("soun").code("appl").u32(0).u32(0).u8(5).text("Sound").Build(), "Sound",
       fourcc("soun")},
      {"no name", Box("hdlr").full(0, 0).code("").code("soun").code("").u32(0).u32(0).Build(), "", fourcc("soun")},
  };
  for (const auto& c : cases) {
    auto l = LoadAtomAtZero<TQThdlrAtom>(c.bytes);
    EXPECT_EQ(l->result, S_OK) << c.name;
    EXPECT_EQ(l->atom->QTHandlerReference().ComponentName, c.text) << c.name;
    EXPECT_EQ(l->atom->QTHandlerReference().ComponentSubType, c.subType) << c.name;
  }
  test::DebugCapture debug;
  // At 31 bytes the cut falls into the fixed fields ahead of the name, so unlike a missing name
  // this is an error.
  auto l = LoadAtomAtZero<TQThdlrAtom>(Cut(test::Hdlr("vide").Build(), 31));
  EXPECT_EQ(l->result, E_FAIL);
  EXPECT_EQ(l->reports.Ids(), std::vector<std::int32_t>{204});
  EXPECT_TRUE(debug.Has("rqv: Error in TQThdlrAtom.LoadFromMemory - invalid atom/box."));
}

TEST(MediaInformationHeaders, VideoAndSound) {
  auto v = LoadAtomAtZero<TQTvmhdAtom>(Box("vmhd").full(0, 1).u16(64).u16(1).u16(2).u16(3).Build());
  EXPECT_EQ(v->result, S_OK);
  EXPECT_EQ(v->atom->QTVideoMediaInformationHeader().GraphicsMode, 64u);
  EXPECT_EQ(v->atom->QTVideoMediaInformationHeader().Opcolor_blue, 3u);
  auto s = LoadAtomAtZero<TQTsmhdAtom>(Box("smhd").full(0, 0).u16(0xFF00).u16(0).Build());
  EXPECT_EQ(s->result, S_OK);
  // The balance is kept as its raw 16 bits, so 0xFF00 is not turned into a negative number.
  EXPECT_EQ(s->atom->QTSoundMediaInformationHeader().Balance, 0xFF00u);
  // The first atom ends before its three colour values, the second before its balance. Each class
  // has its own report number for this.
  EXPECT_EQ(LoadAtomAtZero<TQTvmhdAtom>(Box("vmhd").full(0, 1).u16(64).Build())->reports.Ids(), std::vector<std::int32_t>{220});
  EXPECT_EQ(LoadAtomAtZero<TQTsmhdAtom>(Box("smhd").full(0, 0).Build())->reports.Ids(), std::vector<std::int32_t>{210});
}

TEST(DataReference, EntriesAndTruncation) {
  const Box url = Box("url ").full(0, 1);
  const Box alis = Box("alis").full(0, 0).u64(0x0102030405060708ull);
  // An entry has a head of 12 bytes: size, type, version and flags. The url entry is nothing more
  // than that, so its data is empty, while the 8 bytes after the head of alis become its data.
  auto l = LoadAtomAtZero<TQTdrefAtom>(Box("dref").full(0, 0).u32(2).child(url).child(alis).Build());
  EXPECT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->DataReferenceCount(), 2);
  EXPECT_EQ(l->atom->GetDataReferenceEntry(0)->AtomType, fourcc("url "));
  EXPECT_EQ(l->atom->GetDataReferenceEntry(0)->Flags, 1u);
  EXPECT_TRUE(l->atom->GetDataReferenceEntry(0)->Data.empty());
  EXPECT_EQ(l->atom->GetDataReferenceEntry(1)->Data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // An index outside the list, negative ones included, gives a null pointer.
  EXPECT_EQ(l->atom->GetDataReferenceEntry(2), nullptr);
  EXPECT_EQ(l->atom->GetDataReferenceEntry(-1), nullptr);

  struct Case {
    const char* name;
    Bytes bytes;
    int kept;
  };
  // The load fails in each case, but entries read before the fault stay available. A count of a
  // million keeps the one entry present, an entry claiming 40 bytes that are not there is dropped,
  // and a size of 8 is less than the 12-byte head.
  const Case cases[] = {
      {"count past entries", Box("dref").full(0, 0).u32(1000000).child(url).Build(), 1},
      {"entry past atom", Box("dref").full(0, 0).u32(2).child(url).child(Box("alis").sizeField(40)).Build(), 1},
      {"entry below its head", Box("dref").full(0, 0).u32(1).child(Box("url ").sizeField(8).u32(0)).Build(), 0},
      {"short atom", Box("dref").full(0, 0).Build(), 0},
  };
  for (const auto& c : cases) {
    auto t = LoadAtomAtZero<TQTdrefAtom>(c.bytes);
    EXPECT_EQ(t->result, E_FAIL) << c.name;
    EXPECT_EQ(t->reports.Ids(), std::vector<std::int32_t>{223}) << c.name;
    EXPECT_EQ(t->atom->DataReferenceCount(), c.kept) << c.name;
  }
}

TEST(EditList, VersionsDurationAndHugeCount) {
  auto v0 = LoadAtomAtZero<TQTelstAtom>(Box("elst").full(0, 0).u32(2).u32(1000).u32(0xFFFFFFFF).u32(0x10000).u32(2000).u32(0).u32(0x10000).Build());
  EXPECT_EQ(v0->result, S_OK);
  ASSERT_EQ(v0->atom->EditListCount(), 2);
  // The 32-bit 0xFFFFFFFF is read as signed and becomes -1, the mark of an empty edit.
  EXPECT_EQ(v0->atom->GetEditListEntry(0)->MediaTime, -1);
  EXPECT_EQ(v0->atom->GetEditListEntry(1)->TrackDuration, 2000u);
  EXPECT_EQ(v0->atom->GetEditListEntry(1)->MediaRate.Integer, 1);
  EXPECT_EQ(v0->atom->GetEditListEntry(2), nullptr);
  // The result is 2000 and not the sum of 3000: the entry with media time -1 adds nothing.
  EXPECT_EQ(v0->atom->GetEditDuration(), 2000);

  // Version 1: 64-bit duration and media time.
  auto v1 = LoadAtomAtZero<TQTelstAtom>(Box("elst").full(1, 0).u32(2).u64(0x200000000ull).u64(0xFFFFFFFFFFFFFFFFull).u32(0x10000)
                                  .u64(0x300000000ull).u64(0x100000000ull).u32(0x8000).Build());
  EXPECT_EQ(v1->result, S_OK);
  ASSERT_EQ(v1->atom->EditListCount(), 2);
  EXPECT_EQ(v1->atom->GetEditListEntry(0)->MediaTime, -1);
  EXPECT_EQ(v1->atom->GetEditListEntry(1)->MediaTime, 0x100000000ll);
  EXPECT_EQ(v1->atom->GetEditListEntry(1)->MediaRate.Fraction, 0x8000);
  EXPECT_EQ(v1->atom->GetEditDuration(), 0x300000000ll);

  // The first atom has room for one entry of 12 bytes but claims over four billion. In the second,
  // a version 1 entry needs 20 bytes and 12 are there. Unlike the data references, a bad edit list
  // keeps no entries.
  for (const Bytes& bad : {Box("elst").full(0, 0).u32(0xFFFFFFFF).u32(1).u32(2).u32(3).Build(),
                           Box("elst").full(1, 0).u32(1).u32(1).u32(2).u32(3).Build()}) {
    test::DebugCapture debug;
    auto l = LoadAtomAtZero<TQTelstAtom>(bad);
    EXPECT_EQ(l->result, E_FAIL);
    EXPECT_EQ(l->reports.Ids(), std::vector<std::int32_t>{222});
    EXPECT_EQ(l->atom->EditListCount(), 0);
    EXPECT_TRUE(debug.Has("rqv: Error in TQTelstAtom.LoadFromMemory - invalid atom/box."));
  }
}

TEST(FileType, BrandsWriterAndCopy) {
  const Bytes bytes = Box("ftyp").code("isom").u32(512).code("isom").code("qt  ").Build();
  auto l = LoadAtomAtZero<TQTftypAtom>(bytes);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_EQ(l->atom->QTftypAtom().Major_Brand, fourcc("isom"));
  EXPECT_EQ(l->atom->QTftypAtom().Minor_Version, 512u);
  ASSERT_EQ(l->atom->Compatible_Brands_Count(), 2);
  EXPECT_EQ(l->atom->GetCompatible_BrandsEntry(1), fourcc("qt  "));
  // Past the last brand the answer is 0, which is no brand code.
  EXPECT_EQ(l->atom->GetCompatible_BrandsEntry(2), 0u);
  EXPECT_EQ(Save(*l->atom, 24), bytes);

  test::DebugCapture debug;
  // The atom needs 24 bytes: 16 up to and including the minor version, plus 4 for each of the two
  // brands.
  Bytes small(20);
  EXPECT_EQ(l->atom->SaveToMemory(small.data(), 20), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTftypAtom.SaveToMemory - insufficient memory."));

  TQTftypAtom copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  copy.SetCompatible_BrandsEntry(0, fourcc("mp41"));
  // Writing to an index beyond the list is ignored and does not make it longer.
  copy.SetCompatible_BrandsEntry(5, fourcc("mp42"));
  EXPECT_EQ(copy.Compatible_Brands_Count(), 2);
  EXPECT_EQ(copy.GetCompatible_BrandsEntry(0), fourcc("mp41"));
  // The copy owns its brands, so changing one leaves the source as it was.
  EXPECT_EQ(l->atom->GetCompatible_BrandsEntry(0), fourcc("isom"));

  // The brand count follows the size field: 22 bytes hold one brand and 2 spare.
  auto odd = LoadAtomAtZero<TQTftypAtom>(Box("ftyp").code("mp42").u32(0).code("mp42").u16(0).Build());
  EXPECT_EQ(odd->result, S_OK);
  EXPECT_EQ(odd->atom->Compatible_Brands_Count(), 1);
  // These 12 bytes end before the minor version, so the load fails.
  auto cut = LoadAtomAtZero<TQTftypAtom>(Box("ftyp").code("mp42").Build());
  EXPECT_EQ(cut->result, E_FAIL);
  EXPECT_EQ(cut->reports.Ids(), std::vector<std::int32_t>{858});
  // The size field says 40 while just 20 bytes exist. The load fails, and the brand that is
  // present is not kept.
  Bytes claimed = Box("ftyp").code("mp42").u32(0).code("mp42").sizeField(40).Build();
  auto past = LoadAtomAtZero<TQTftypAtom>(claimed);
  EXPECT_EQ(past->result, E_FAIL);
  EXPECT_EQ(past->atom->Compatible_Brands_Count(), 0);
  // Size field 0 (the last atom, read to the end of the file): the bytes handed in count.
  auto toEnd = LoadAtomAtZero<TQTftypAtom>(Box("ftyp").code("mp42").u32(0).code("mp42").code("qt  ").sizeField(0).Build());
  EXPECT_EQ(toEnd->result, S_OK);
  ASSERT_EQ(toEnd->atom->Compatible_Brands_Count(), 2);
  EXPECT_EQ(toEnd->atom->GetCompatible_BrandsEntry(1), fourcc("qt  "));
}

}  // namespace
}  // namespace tessaly
