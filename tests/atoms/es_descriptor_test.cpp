/*
 * Checks how an esds box is read, from the variable-length descriptor sizes up to the nested
 * descriptors and the name tables. Box tests build their bytes with Esds(), whose parameters set
 * the width of the size fields, the optional ES fields and the presence of DecSpecificInfo, and
 * pass them through Load(), which hands back the result, the atom and the reports together. The
 * truncation test shortens such a box and adjusts its length byte, so that reading fails inside a
 * descriptor.
 */
#include "atoms/es_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

TEST(DescriptorSize, OneToFourBytes) {
  struct Case {
    Bytes bytes;
    bool ok;
    std::uint32_t size, count;
  };
  // Each byte carries seven bits, and a set high bit announces another byte: 0x81 0x10 is 1 * 128
  // + 16 = 144. A failed read gives size 0, while count still tells how many bytes were consumed,
  // at most four.
  const Case cases[] = {
      {{0x22}, true, 34, 1},
      {{0x81, 0x10}, true, 144, 2},
      {{0x80, 0x80, 0x22}, true, 34, 3},
      {{0x80, 0x80, 0x80, 0x22}, true, 34, 4},
      {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
      {{0x80}, false, 0, 1},                      // a lone 0x80 at the end of the data
      {{0x80, 0x80}, false, 0, 2},
      {{0x80, 0x80, 0x80, 0x80, 0x01}, false, 0, 4},  // no fifth byte
  };
  for (const auto& c : cases) {
    // Starting both at 99 shows that the outputs are written on failure too, not left at the
    // caller's values.
    std::uint32_t size = 99, count = 99;
    EXPECT_EQ(ReadDescriptorSize(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), size, count), c.ok);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(count, c.count);
  }
  std::uint32_t size = 1, count = 1;
  EXPECT_FALSE(ReadDescriptorSize(nullptr, 4, size, count));
  EXPECT_EQ(size, 0u);
  const std::uint8_t b = 0x05;
  EXPECT_FALSE(ReadDescriptorSize(&b, 0, size, count));
}

// esds for AAC: ES descriptor, decoder configuration, DecSpecificInfo 12 10,
// with every size field written in sizeBytes bytes.
Box Esds(int sizeBytes, std::uint8_t esFlags = 0, bool withDsi = true) {
  // Writes v in exactly sizeBytes bytes, highest group first, padding with 0x80: 25 in three bytes
  // becomes 0x80 0x80 0x19.
  auto size = [&](Box& b, std::uint32_t v) {
    for (int i = sizeBytes - 1; i > 0; --i) b.u8(0x80 | ((v >> (7 * i)) & 0x7F));
    b.u8(v & 0x7F);
  };
  Box b("esds");
  b.full(0, 0).u8(3);
  // This 25 and the 17 below do not change with the width or the flags, so the tests can expect
  // them back as declared. The 17 counts 13 bytes of fixed fields plus a DecSpecificInfo of 4
  // bytes when its size takes one byte.
  size(b, 25);
  b.u16(1).u8(esFlags);
  // The optional fields have to follow in this order, each present only when its flag bit is set;
  // the low five bits of esFlags are the stream priority.
  if (esFlags & 0x80) b.u16(7);
  if (esFlags & 0x40) b.u8(4).text("abcd");
  if (esFlags & 0x20) b.u16(9);
  b.u8(4);
  size(b, 17);
  // 0x15 is 000101 0 1 in bits: stream type 5, upStream 0, reserved 1.
  b.u8(0x40).u8(0x15).u24(0x000300).u32(128000).u32(96000);
  if (withDsi) {
    b.u8(5);
    size(b, 2);
    b.u8(0x12).u8(0x10);
  }
  return b;
}

auto Load(const Bytes& bytes) { return test::LoadAtomAtZero<TMP4esdsBox>(bytes); }

TEST(Esds, ReadsTheDescriptorsWithEverySizeFieldWidth) {
  for (int sizeBytes = 1; sizeBytes <= 4; ++sizeBytes) {
    auto l = Load(Esds(sizeBytes).Build());
    ASSERT_EQ(l->result, S_OK) << sizeBytes;
    const auto& d = l->atom->MP4ElementaryStreamDescriptor();
    EXPECT_EQ(d.AtomType, 0x65736473u);
    EXPECT_EQ(d.ES.tag, 3u);
    EXPECT_EQ(d.ES.Size, 25u);
    EXPECT_EQ(d.ES.SizeByteCount, static_cast<std::uint32_t>(sizeBytes));
    EXPECT_EQ(d.ES.ES_ID, 1u);
    const auto& dc = d.ES.decConfigDescr;
    EXPECT_EQ(dc.tag, 4u);
    EXPECT_EQ(dc.Size, 17u);
    EXPECT_EQ(dc.objectTypeIndication, 0x40u);
    EXPECT_EQ(dc.streamType, 5u);
    EXPECT_EQ(dc.upStream, 0u);
    EXPECT_EQ(dc.reserved, 1u);
    EXPECT_EQ(dc.bufferSizeDB, 0x300u);
    EXPECT_EQ(dc.maxBitrate, 128000u);
    EXPECT_EQ(dc.avgBitrate, 96000u);
    EXPECT_EQ(dc.decSpecificInfoCount, 1);
    EXPECT_EQ(dc.decSpecificInfo.Size, 2u);
    EXPECT_EQ(dc.decSpecificInfo.SizeByteCount, static_cast<std::uint32_t>(sizeBytes));
    EXPECT_TRUE(l->reports.records.empty());
  }
}

TEST(Esds, OptionalFieldsAndProfileLevelDescriptors) {
  Box b = Esds(1, 0xE0 | 3);
  // Two descriptors with tag 20 follow DecSpecificInfo. The second writes its size of 1 as 0x80
  // 0x01, hence the SizeByteCount of 2 expected below.
  b.u8(20).u8(1).u8(0x33).u8(20).u8(0x80).u8(1).u8(0x44);
  auto l = Load(b.Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& es = l->atom->MP4ElementaryStreamDescriptor().ES;
  EXPECT_EQ(es.streamDependenceFlag, 1u);
  EXPECT_EQ(es.URL_Flag, 1u);
  EXPECT_EQ(es.OCRstreamFlag, 1u);
  EXPECT_EQ(es.streamPriority, 3u);
  EXPECT_EQ(es.dependsOn_ES_ID, 7u);
  EXPECT_EQ(es.URLlength, 4u);
  EXPECT_EQ(es.URLstring, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(es.OCR_ES_Id, 9u);
  EXPECT_EQ(es.decConfigDescr.objectTypeIndication, 0x40u);
  ASSERT_EQ(es.decConfigDescr.profileLevelIndicationIndexDescrCount, 2);
  EXPECT_EQ(es.decConfigDescr.profileLevelIndicationIndexDescr[0].profileLevelIndicationIndex, 0x33u);
  EXPECT_EQ(es.decConfigDescr.profileLevelIndicationIndexDescr[1].SizeByteCount, 2u);
  EXPECT_EQ(es.decConfigDescr.profileLevelIndicationIndexDescr[1].profileLevelIndicationIndex, 0x44u);
}

TEST(Esds, TruncatedDescriptorsGiveTheIncompleteReport) {
  auto cut = [](Box b, std::size_t keep) {
    Bytes bytes = b.Build();
    bytes.resize(keep);
    // The low byte of the big-endian box size. Making it match the shortened data leaves the
    // descriptors as the only thing cut; patching one byte is enough only while the box stays
    // below 256 bytes.
    bytes[3] = static_cast<std::uint8_t>(keep);
    return bytes;
  };
  Box urlPastEnd("esds");
  urlPastEnd.full(0, 0).u8(3).u8(10).u16(1).u8(0x40).u8(200).text("abc");
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Bytes full = Esds(1).Build();
  // With one-byte sizes the flags end at byte 17 and the average bitrate at byte 32. So 17 leaves
  // no decoder configuration, 18 leaves half a dependence ID, and 30 leaves half the average
  // bitrate. With four-byte sizes, 23 ends after two bytes of the decoder configuration's size.
  const Case cases[] = {
      {"17 bytes", cut(Esds(1), 17)},
      {"URL length past the end", urlPastEnd.Build()},
      {"cut in the decoder configuration", cut(Esds(1), 30)},
      {"DecSpecificInfo payload cut", cut(Esds(1), full.size() - 1)},
      {"four-byte size field cut", cut(Esds(4), 23)},
      {"dependence id cut", cut(Esds(1, 0x80), 18)},
  };
  for (const auto& c : cases) {
    auto l = Load(c.bytes);
    EXPECT_EQ(l->result, E_FAIL) << c.name;
    ASSERT_EQ(l->reports.records.size(), 1u) << c.name;
    EXPECT_EQ(l->reports.records[0].id, 829) << c.name;
    // rfind with position 0 is a prefix test, so whatever follows the box path in the message is
    // left open.
    EXPECT_EQ(l->reports.records[0].message.rfind("Incomplete esds box. Box path: esds", 0), 0u) << c.name;
  }
  // What was read before the cut stays.
  auto l = Load(cut(Esds(1), 30));
  EXPECT_EQ(l->atom->MP4ElementaryStreamDescriptor().ES.ES_ID, 1u);
}

TEST(Esds, WithoutDecoderSpecificInfo) {
  auto l = Load(Esds(1, 0, false).Build());
  ASSERT_EQ(l->result, S_OK);
  // The data ends right after the average bitrate, and that counts as complete: a count of 0, not
  // a failure.
  EXPECT_EQ(l->atom->MP4ElementaryStreamDescriptor().ES.decConfigDescr.decSpecificInfoCount, 0);
  EXPECT_EQ(l->atom->MP4ElementaryStreamDescriptor().ES.decConfigDescr.avgBitrate, 96000u);
}

// Besides single names, the values probe the ranges between them and the first value past a
// field's width, such as 64 for the six-bit stream type, which gives "Unknown".
TEST(Esds, NameTables) {
  EXPECT_EQ(GetObjectTypeIndicationName(64), "Audio ISO/IEC 14496-3");
  EXPECT_EQ(GetObjectTypeIndicationName(32), "Visual ISO/IEC 14496-2");
  EXPECT_EQ(GetObjectTypeIndicationName(255), "no object type specified e");
  EXPECT_EQ(GetObjectTypeIndicationName(4), "reserved for ISO use");
  EXPECT_EQ(GetObjectTypeIndicationName(200), "user private");
  EXPECT_EQ(GetObjectTypeIndicationName(256), "Unknown");
  EXPECT_EQ(GetDescriptorTagName(3), "ES_DescrTag");
  EXPECT_EQ(GetDescriptorTagName(20), "profileLevelIndicationIndexDescrTag");
  EXPECT_EQ(GetDescriptorTagName(21), "Reserved for ISO use");
  EXPECT_EQ(GetDescriptorTagName(74), "SmpteCameraPositionDescrTag");
  EXPECT_EQ(GetDescriptorTagName(80), "Reserved for ISO use (OCI extensions)");
  EXPECT_EQ(GetDescriptorTagName(192), "User private");
  EXPECT_EQ(GetDescriptorTagName(255), "Forbidden");
  EXPECT_EQ(GetStreamTypeName(5), "AudioStream");
  EXPECT_EQ(GetStreamTypeName(10), "Interaction Stream");
  EXPECT_EQ(GetStreamTypeName(11), "reserved for ISO use");
  EXPECT_EQ(GetStreamTypeName(40), "user private");
  EXPECT_EQ(GetStreamTypeName(64), "Unknown");
}

}  // namespace
}  // namespace tessaly
