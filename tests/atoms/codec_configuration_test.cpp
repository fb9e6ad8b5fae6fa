/*
 * Checks how the avcC, mvcC and hvcC boxes split into fixed fields and stored NAL units, and which
 * units also get a parsed record. Small builders write parameter sets bit by bit and wrap them in
 * a box; LoadAtomAtZero then loads that box and hands back the result, the atom and its reports
 * together. The cases cover complete boxes, boxes cut short, counts larger than the content and
 * malformed sets, and what was read before a failure has to stay available. The last two tests
 * hold the memory kept for sets to a limit that grows with the input's size.
 */
#include "atoms/codec_configuration.h"

#include <gtest/gtest.h>

#include <functional>

#include "atoms/parser.h"
#include "bit_writer.h"
#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::BitWriter;
using test::Box;
using test::Bytes;

// SPS NAL unit (header 0x67) of the given profile, 64x48, chroma 4:2:0.
Bytes SpsNal(std::uint32_t profile) {
  BitWriter w;
  w.u(8, 0x67).u(8, profile).u(8, 0).u(8, 30).ue(0);
  // The high profiles carry the chroma format, both bit depths and two flags at this point.
  // Writing them for profile 66 or 77, or leaving them out for 100, would shift each later field.
  if (h264::ProfileHasChromaInfo(profile)) w.ue(1).ue(0).ue(0).flag(false).flag(false);
  // Width and height are written as one less than their number of 16-sample units: (3 + 1) * 16 =
  // 64 and (2 + 1) * 16 = 48.
  w.ue(0).ue(0).ue(2).ue(3).flag(false).ue(3).ue(2).flag(true).flag(true).flag(false).flag(false);
  return w.trailing().bytes();
}

Bytes PpsNal() {
  BitWriter w;
  w.u(8, 0x68).ue(0).ue(0).flag(true).flag(false).ue(0).ue(0).ue(0).flag(false).u(2, 0).se(0).se(0).se(0);
  // The last three fields are an optional part of the set: the 8x8 transform flag, the scaling
  // matrix flag and the second chroma offset. Finding the -2 shows that parsing got to the end.
  w.flag(true).flag(false).flag(false).flag(true).flag(false).se(-2);
  return w.trailing().bytes();
}

void PutNal(Box& b, const Bytes& nal) {
  // The length is 16 bits and covers the unit alone, not itself. An empty unit leaves just two
  // zero bytes.
  b.u16(nal.size());
  b.bytes(nal);
}

// spsCount goes into the box as given, so a test can claim more sequence sets than it writes. The
// PPS count is taken from the vector.
Box AvcC(std::uint32_t profile, int spsCount, const std::vector<Bytes>& sps, const std::vector<Bytes>& pps) {
  Box b("avcC");
  // 0xFF is six reserved ones and a length size of 3. 0xE0 is three reserved ones above the
  // five-bit count, so a count of 1 gives 0xE1.
  b.u8(1).u8(profile).u8(0).u8(30).u8(0xFF).u8(0xE0 | spsCount);
  for (const auto& s : sps) PutNal(b, s);
  b.u8(pps.size());
  for (const auto& p : pps) PutNal(b, p);
  return b;
}

using test::LoadAtomAtZero;

TEST(AvcC, ParsesFixedFieldsAndEveryParameterSet) {
  auto l = LoadAtomAtZero<TMP4avcCBox>(AvcC(77, 1, {SpsNal(77)}, {PpsNal(), PpsNal()}).Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4AVCDecoderConfigurationRecord();
  EXPECT_EQ(rec.AtomType, 0x61766343u);
  EXPECT_EQ(rec.configurationVersion, 1u);
  EXPECT_EQ(rec.AVCProfileIndication, 77u);
  EXPECT_EQ(rec.reserved1, 63u);
  EXPECT_EQ(rec.lengthSizeMinusOne, 3u);
  EXPECT_EQ(rec.reserved2, 7u);
  EXPECT_EQ(rec.numOfSequenceParameterSets, 1u);
  EXPECT_EQ(rec.numOfPictureParameterSets, 2u);
  ASSERT_EQ(l->atom->SequenceParametersCount(), 1);
  ASSERT_EQ(l->atom->PictureParametersCount(), 2);
  const auto* sps = l->atom->GetSequenceParameter(0);
  EXPECT_EQ(sps->NAL_Flags, 0x67);
  EXPECT_EQ(sps->sequenceParameterSetNALUnit, SpsNal(77));
  ASSERT_TRUE(sps->seq_parameter_set_rbsp);
  const auto& d = sps->seq_parameter_set_rbsp->seq_parameter_set_data;
  EXPECT_EQ(d.profile_idc, 77u);
  EXPECT_EQ(d.pic_width_in_mbs_minus1, 3u);
  EXPECT_EQ(d.pic_height_in_map_units_minus1, 2u);
  ASSERT_TRUE(l->atom->GetPictureParameter(1)->pic_parameter_set_rbsp);
  EXPECT_EQ(l->atom->GetPictureParameter(1)->pic_parameter_set_rbsp->second_chroma_qp_index_offset, -2);
  // An index outside the list gives null, past the end as well as below zero.
  EXPECT_EQ(l->atom->GetPictureParameter(2), nullptr);
  EXPECT_EQ(l->atom->GetSequenceParameter(-1), nullptr);
  EXPECT_TRUE(l->reports.records.empty());
}

TEST(AvcC, ShortBoxesAndCountsLargerThanTheSetsPresent) {
  // The two counts are the sets that must be there after the load, also when it fails: those read
  // whole before the failure are kept.
  struct Case {
    const char* name;
    Bytes bytes;
    HRESULT hr;
    int sps, pps;
  };
  Bytes sps = SpsNal(66);
  Bytes cutInSps = AvcC(66, 1, {sps}, {}).Build();
  // 14 is the 8-byte header and the 6 fixed bytes, 2 is the unit's length field, and 3 bytes of
  // the unit itself are left.
  cutInSps.resize(14 + 2 + 3);
  test::Box claimsTwo = AvcC(66, 2, {sps}, {});  // the byte meant as PPS count is read as a length
  Box ppsCountTooLarge("avcC");
  ppsCountTooLarge.u8(1).u8(66).u8(0).u8(30).u8(0xFF).u8(0xE1);
  PutNal(ppsCountTooLarge, sps);
  ppsCountTooLarge.u8(5);
  PutNal(ppsCountTooLarge, PpsNal());
  Box lengthPastEnd("avcC");
  // The unit is all there, but its length field claims 65535 bytes, so it is not kept.
  lengthPastEnd.u8(1).u8(66).u8(0).u8(30).u8(0xFF).u8(0xE1).u16(0xFFFF).bytes(sps);
  const Case cases[] = {
      {"14 bytes, no sets", Box("avcC").u8(1).u8(66).u8(0).u8(30).u8(0xFF).u8(0xE0).Build(), S_OK, 0, 0},
      {"13 bytes", Box("avcC").u8(1).u8(66).u8(0).u8(30).u8(0xFF).Build(), E_FAIL, 0, 0},
      {"cut inside the SPS", cutInSps, E_FAIL, 0, 0},
      {"two SPS claimed, one present", claimsTwo.Build(), E_FAIL, 1, 0},
      {"five PPS claimed, one present", ppsCountTooLarge.Build(), E_FAIL, 1, 1},
      {"SPS length past the end", lengthPastEnd.Build(), E_FAIL, 0, 0},
  };
  for (const auto& c : cases) {
    auto l = LoadAtomAtZero<TMP4avcCBox>(c.bytes);
    EXPECT_EQ(l->result, c.hr) << c.name;
    EXPECT_EQ(l->atom->SequenceParametersCount(), c.sps) << c.name;
    EXPECT_EQ(l->atom->PictureParametersCount(), c.pps) << c.name;
    if (c.hr == E_FAIL) {
      // A failed load makes one report, however many sets are absent.
      ASSERT_EQ(l->reports.records.size(), 1u) << c.name;
      // rfind from position 0 tests whether the message starts with this text and leaves the rest
      // of it open.
      EXPECT_EQ(l->reports.records[0].message.rfind("Incomplete avcC box. Box path: avcC", 0), 0u) << c.name;
      EXPECT_EQ(l->reports.records[0].id, 0);
      EXPECT_EQ(l->reports.records[0].type, 3);
    }
  }
}

TEST(AvcC, UnitsWithoutPayloadGetNoRecord) {
  // A unit of zero bytes or of the header byte alone does not fail the load. It keeps its place in
  // the list, so indexes still match the box, but there is nothing after the header to parse.
  auto l = LoadAtomAtZero<TMP4avcCBox>(AvcC(66, 2, {Bytes{}, Bytes{0x67}}, {Bytes{0x68}}).Build());
  ASSERT_EQ(l->result, S_OK);
  ASSERT_EQ(l->atom->SequenceParametersCount(), 2);
  EXPECT_EQ(l->atom->GetSequenceParameter(0)->NAL_Flags, 0);
  EXPECT_EQ(l->atom->GetSequenceParameter(1)->NAL_Flags, 0x67);
  EXPECT_FALSE(l->atom->GetSequenceParameter(0)->seq_parameter_set_rbsp);
  EXPECT_FALSE(l->atom->GetSequenceParameter(1)->seq_parameter_set_rbsp);
  EXPECT_FALSE(l->atom->GetPictureParameter(0)->pic_parameter_set_rbsp);
}

TEST(AvcC, EmulationPreventionIsRemovedForParsingButKeptInTheStoredBytes) {
  // Constraint and level bytes 0 make the stored NAL unit carry 00 00 03.
  const Bytes nal{0x67, 0x42, 0x00, 0x00, 0x03, 0xE0};
  // Without the 03 the last byte is 0xE0, whose three leading 1 bits each code the value 0, for
  // the set id, the frame number size and the picture order type. With it the bits are six zeros,
  // a one and 111100, which reads as 63 + 60 = 123.
  auto l = LoadAtomAtZero<TMP4avcCBox>(AvcC(66, 1, {nal}, {}).Build());
  ASSERT_EQ(l->atom->SequenceParametersCount(), 1);
  const auto* sps = l->atom->GetSequenceParameter(0);
  EXPECT_EQ(sps->sequenceParameterSetNALUnit, nal);
  ASSERT_TRUE(sps->seq_parameter_set_rbsp);
  const auto& d = sps->seq_parameter_set_rbsp->seq_parameter_set_data;
  EXPECT_EQ(d.profile_idc, 0x42u);
  EXPECT_EQ(d.level_idc, 0u);
  // With the 03 still in place this would read 123.
  EXPECT_EQ(d.seq_parameter_set_id, 0u);
  EXPECT_EQ(d.pic_order_cnt_type, 0u);
}

TEST(AvcC, PictureSetsTakeTheChromaFormatOfTheLastSequenceSet) {
  // High 4:4:4 SPS; the PPS's flag loop reads 6 + 6 scaling flags only with chroma 3.
  BitWriter s;
  s.u(8, 0x67).u(8, 244).u(8, 0).u(8, 30).ue(0).ue(3).flag(false).ue(0).ue(0).flag(false).flag(false);
  s.ue(0).ue(0).ue(2).ue(3).flag(false).ue(3).ue(2).flag(true).flag(true).flag(false).flag(false).trailing();
  BitWriter p;
  p.u(8, 0x68).ue(0).ue(0).flag(true).flag(false).ue(0).ue(0).ue(0).flag(false).u(2, 0).se(0).se(0).se(0);
  p.flag(true).flag(false).flag(false).flag(true).flag(true);
  for (int i = 0; i < 12; ++i) p.flag(false);
  // A reader expecting 6 + 2 flags would stop four zero bits too early. They would join the three
  // zeros that open the code for 5 and give another number, so the 5 shows that the chroma format
  // came from the SPS.
  p.se(5).trailing();
  Box b = AvcC(244, 1, {s.bytes()}, {p.bytes()});
  // The extension bytes are present with chroma 3 in the first, which makes the 0 expected at the
  // end a real check.
  b.u8(0xFC | 3).u8(0xF8).u8(0xF8).u8(0);
  auto l = LoadAtomAtZero<TMP4avcCBox>(b.Build());
  ASSERT_EQ(l->result, S_OK);
  ASSERT_TRUE(l->atom->GetSequenceParameter(0)->seq_parameter_set_rbsp);
  ASSERT_TRUE(l->atom->GetPictureParameter(0)->pic_parameter_set_rbsp);
  EXPECT_EQ(l->atom->GetSequenceParameter(0)->seq_parameter_set_rbsp->seq_parameter_set_data.chroma_format_idc, 3u);
  EXPECT_EQ(l->atom->GetPictureParameter(0)->pic_parameter_set_rbsp->second_chroma_qp_index_offset, 5);
  // Profile 244 is not one of the four that carry the extension fields.
  EXPECT_EQ(l->atom->MP4AVCDecoderConfigurationRecord().chroma_format, 0u);
}

TEST(AvcC, HighProfileExtensionFields) {
  BitWriter ext;
  ext.u(8, 0x6D).ue(0).ue(0).flag(false).trailing();
  Box b = AvcC(100, 1, {SpsNal(100)}, {PpsNal()});
  // 0xFD is six reserved ones and chroma 1, 0xFA is five reserved ones and 2, that is a depth of
  // 10 bits, and the last byte counts the extension sets that follow.
  b.u8(0xFC | 1).u8(0xF8 | 2).u8(0xF8 | 2).u8(1);
  PutNal(b, ext.bytes());
  auto l = LoadAtomAtZero<TMP4avcCBox>(b.Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4AVCDecoderConfigurationRecord();
  EXPECT_EQ(rec.chroma_format, 1u);
  EXPECT_EQ(rec.reserved3, 63u);
  EXPECT_EQ(rec.bit_depth_luma_minus8, 2u);
  EXPECT_EQ(rec.bit_depth_chroma_minus8, 2u);
  EXPECT_EQ(rec.numOfSequenceParameterSetExt, 1u);
  ASSERT_EQ(l->atom->SequenceParametersExtCount(), 1);
  EXPECT_EQ(l->atom->GetSequenceParameterExt(0)->NAL_Flags, 0x6D);

  // Three bytes or fewer after the PPS: no extension part.
  Box shortTail = AvcC(100, 1, {SpsNal(100)}, {PpsNal()});
  shortTail.u8(0xFD).u8(0xFA).u8(0xFA);
  l = LoadAtomAtZero<TMP4avcCBox>(shortTail.Build());
  EXPECT_EQ(l->result, S_OK);
  // The first byte of the tail would give 1, so 0 shows that it was not read; the leftover bytes
  // do not fail the load either.
  EXPECT_EQ(l->atom->MP4AVCDecoderConfigurationRecord().chroma_format, 0u);
  EXPECT_EQ(l->atom->SequenceParametersExtCount(), 0);
}

TEST(AvcC, AssignCopiesTheStoredSetsOnly) {
  auto l = LoadAtomAtZero<TMP4avcCBox>(AvcC(77, 1, {SpsNal(77)}, {PpsNal()}).Build());
  TMP4avcCBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l->atom.get(), nullptr), S_OK);
  ASSERT_EQ(copy.SequenceParametersCount(), 1);
  EXPECT_EQ(copy.GetSequenceParameter(0)->sequenceParameterSetNALUnit, SpsNal(77));
  // The parsed record does not travel with the copy, so code that needs it cannot rely on an
  // assigned box.
  EXPECT_FALSE(copy.GetSequenceParameter(0)->seq_parameter_set_rbsp);
  EXPECT_EQ(copy.MP4AVCDecoderConfigurationRecord().AVCProfileIndication, 77u);
  TQTBaseAtom other(nullptr);
  EXPECT_EQ(copy.AssignAtom(&other, nullptr), E_FAIL);

  // Set copies the length and that many bytes into an existing entry only.
  TSequenceParameter value;
  value.sequenceParameterSetNALUnit = {0x67, 1, 2, 3, 4};
  value.sequenceParameterSetLength = 3;
  copy.SetSequenceParameter(0, value);
  EXPECT_EQ(copy.GetSequenceParameter(0)->sequenceParameterSetLength, 3u);
  EXPECT_EQ(copy.GetSequenceParameter(0)->sequenceParameterSetNALUnit, (Bytes{0x67, 1, 2}));
  value.sequenceParameterSetLength = 9;  // more than value holds
  copy.SetSequenceParameter(0, value);
  // The claimed 9 is cut to the 5 bytes that value holds, so the stored length matches the stored
  // bytes.
  EXPECT_EQ(copy.GetSequenceParameter(0)->sequenceParameterSetLength, 5u);
  // Index 1 is past the end: the call changes nothing and does not append.
  copy.SetSequenceParameter(1, value);
  EXPECT_EQ(copy.SequenceParametersCount(), 1);
}

TEST(MvcC, SequenceSetCountIsSevenBitsWide) {
  Box b("mvcC");
  // 0xC3 is two set flags, four zero bits and a length size of 3. 0x02 is a zero bit and a count
  // of 2.
  b.u8(1).u8(118).u8(0).u8(30).u8(0xC3).u8(0x02);
  PutNal(b, SpsNal(118));
  PutNal(b, SpsNal(118));
  b.u8(1);
  PutNal(b, PpsNal());
  auto l = LoadAtomAtZero<TMP4mvcCBox>(b.Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4MVCDecoderConfigurationRecord();
  EXPECT_EQ(rec.complete_representation, 1u);
  EXPECT_EQ(rec.explicit_au_track, 1u);
  EXPECT_EQ(rec.reserved1, 0u);
  EXPECT_EQ(rec.lengthSizeMinusOne, 3u);
  EXPECT_EQ(rec.reserved2, 0u);
  EXPECT_EQ(rec.numOfSequenceParameterSets, 2u);
  EXPECT_EQ(l->atom->SequenceParametersCount(), 2);
  EXPECT_EQ(l->atom->PictureParametersCount(), 1);

  // 0x42: reserved bit 0 and a count of 66, which the box does not hold.
  Box c("mvcC");
  // Read with five bits, as in the avcC, 0x42 would give 2; seven bits give 64 + 2 = 66. The
  // record keeps the claimed number, while the list holds the one set that is present.
  c.u8(1).u8(118).u8(0).u8(30).u8(0xC3).u8(0x42);
  PutNal(c, SpsNal(118));
  l = LoadAtomAtZero<TMP4mvcCBox>(c.Build());
  EXPECT_EQ(l->result, E_FAIL);
  EXPECT_EQ(l->atom->MP4MVCDecoderConfigurationRecord().numOfSequenceParameterSets, 66u);
  EXPECT_EQ(l->atom->SequenceParametersCount(), 1);
  ASSERT_EQ(l->reports.records.size(), 1u);
  EXPECT_EQ(l->reports.records[0].message.rfind("Incomplete mvcC box. Box path: ", 0), 0u);
}

// ---- hvcC ----

Bytes HevcSpsNal() {
  BitWriter w;
  // The type is in the six bits after the first: 0x42 >> 1 = 33. In the same way the VPS header
  // 0x4001 gives 32 and the PPS header 0x4401 gives 34, and the tests put each unit in the array
  // of that type.
  w.u(16, 0x4201);
  w.u(4, 0).u(3, 0).flag(true);
  // profile_tier_level: Main, level 60; reserved 44 bits = 15 x 2^32 + 1
  w.u(2, 0).flag(false).u(5, 1).u(32, 0x60000000).flag(true).flag(false).flag(false).flag(true);
  w.u(12, 15).u(32, 1).u(8, 60);
  // Unlike in the H.264 set, width and height are written in full samples. The flag after them
  // announces four window offsets, the last being the bottom one.
  w.ue(0).ue(1).ue(64).ue(48).flag(true).ue(0).ue(0).ue(0).ue(2);
  w.ue(0).ue(0).ue(4).flag(true).ue(4).ue(2).ue(0);
  w.ue(0).ue(3).ue(0).ue(3).ue(1).ue(1).flag(false).flag(true).flag(true).flag(false);
  // two short-term sets: s0 deltas -1 and -3, then one predicted from it
  w.ue(2);
  // Two negative pictures and no positive ones. Each step is written as one less than its size: 0
  // gives -1, then 1 gives a further -2, so -3.
  w.ue(2).ue(0).ue(0).flag(true).ue(1).flag(true);
  // The set is predicted: sign 1 and size 0 give deltaRps = -(0 + 1) = -1. Three flags follow, one
  // for each of the two entries of set 0 and one for the reference picture itself.
  w.flag(true).flag(true).ue(0).flag(true).flag(true).flag(true);
  w.flag(false).flag(true).flag(true).flag(false).flag(false);
  return w.trailing().bytes();
}

Bytes HevcVpsNal() {
  BitWriter w;
  w.u(16, 0x4001).u(4, 0).u(2, 3).u(6, 0).u(3, 0).flag(true).u(16, 0xFFFF);
  // The four bits of 9 are 1001, the progressive and frame-only flags. The 12 and 32 zero bits
  // after them make up the 44 reserved ones.
  w.u(2, 0).flag(false).u(5, 1).u(32, 0x60000000).u(4, 9).u(12, 0).u(32, 0).u(8, 60);
  w.flag(true).ue(4).ue(2).ue(0).u(6, 0).ue(0).flag(false).flag(false);
  return w.trailing().bytes();
}

Bytes HevcPpsNal() {
  BitWriter w;
  w.u(16, 0x4401).ue(0).ue(0).flag(false).flag(false).u(3, 0).flag(false).flag(true).ue(0).ue(0).se(-4);
  w.flag(false).flag(false).flag(true).ue(1).se(0).se(0).flag(false).flag(false).flag(false).flag(false);
  // Tiles are on, with two columns and one row. As the spacing is not uniform, the first column's
  // width follows, 5 for six blocks; the last column takes what remains, so no width is written
  // for it.
  w.flag(true).flag(false).ue(1).ue(0).flag(false).ue(5).flag(true);
  w.flag(true).flag(false).flag(false).flag(false).ue(0).flag(false).flag(false);
  return w.trailing().bytes();
}

Box HvcC(const std::vector<std::pair<std::uint32_t, std::vector<Bytes>>>& arrays) {
  Box b("hvcC");
  // The fixed part is 23 bytes, with the array count as its last. 0x9000 and the 32 zero bits
  // after it form one 48-bit field, read back as 0x900000000000.
  b.u8(1).u8(0x01).u32(0x60000000).u16(0x9000).u32(0).u8(60).u16(0xF000).u8(0xFC).u8(0xFD).u8(0xF8).u8(0xF8);
  // 0x0F is 00 001 1 11: one temporal layer, nested, with a length size of 3.
  b.u16(0).u8(0x0F).u8(arrays.size());
  for (const auto& [type, nalus] : arrays) {
    // The top bit is a flag of its own, so type has to fit the six low bits.
    b.u8(0x80 | type).u16(nalus.size());
    for (const auto& n : nalus) PutNal(b, n);
  }
  return b;
}

TEST(HvcC, FixedFieldsArraysAndParsedSets) {
  auto l = LoadAtomAtZero<TMP4hvcCBox>(HvcC({{32, {HevcVpsNal()}}, {33, {HevcSpsNal()}}, {34, {HevcPpsNal()}}}).Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4HEVCDecoderConfigurationRecord();
  EXPECT_EQ(rec.general_profile_idc, 1u);
  EXPECT_EQ(rec.general_profile_compatibility_flags, 0x60000000u);
  EXPECT_EQ(rec.general_constraint_indicator_flags, 0x900000000000ull);
  EXPECT_EQ(rec.general_level_idc, 60u);
  EXPECT_EQ(rec.reserved1, 15u);
  EXPECT_EQ(rec.chromaFormat, 1u);
  EXPECT_EQ(rec.lengthSizeMinusOne, 3u);
  EXPECT_EQ(rec.numTemporalLayers, 1u);
  EXPECT_EQ(rec.temporalIdNested, 1u);
  // These are positions in the list of arrays, not NAL types: 32, 33 and 34 sit at 0, 1 and 2
  // because they were passed in that order.
  EXPECT_EQ(rec.VPSArrayIndex(), 0);
  EXPECT_EQ(rec.SPSArrayIndex(), 1);
  EXPECT_EQ(rec.PPSArrayIndex(), 2);
  const ThevcArray* spsArray = rec.GethevcArray(1);
  ASSERT_NE(spsArray, nullptr);
  EXPECT_EQ(spsArray->SPSNaluIndex(), 0);
  EXPECT_EQ(spsArray->VPSNaluIndex(), -1);
  EXPECT_EQ(spsArray->GethevcNalu(-1), nullptr);
  EXPECT_EQ(spsArray->GethevcNalu(1), nullptr);

  const ThevcNalu* vps = rec.GethevcArray(0)->GethevcNalu(0);
  ASSERT_TRUE(vps->video_parameter_set_rbsp);
  EXPECT_FALSE(vps->seq_parameter_set_rbsp);  // only the record of its own type
  EXPECT_EQ(vps->video_parameter_set_rbsp->vps_reserved_0xffff_16bits, 0xFFFFu);
  EXPECT_EQ(vps->video_parameter_set_rbsp->vps_max_dec_pic_buffering_minus1[0], 4u);

  const ThevcNalu* spsNalu = spsArray->GethevcNalu(0);
  EXPECT_EQ(spsNalu->nalUnit, HevcSpsNal());
  const auto& sps = *spsNalu->seq_parameter_set_rbsp;
  // The value needs more than 32 bits; a reader that dropped the upper 12 would give 1.
  EXPECT_EQ(sps.profile_tier_level.general_reserved_zero_44bits, 15ull * (1ull << 32) + 1);
  EXPECT_EQ(sps.profile_tier_level.general_level_idc, 60u);
  EXPECT_EQ(sps.chroma_format_idc, 1u);
  EXPECT_EQ(sps.pic_width_in_luma_samples, 64u);
  EXPECT_EQ(sps.pic_height_in_luma_samples, 48u);
  EXPECT_EQ(sps.conf_win_bottom_offset, 2u);
  EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb_minus4, 4u);
  EXPECT_EQ(sps.sps_max_dec_pic_buffering_minus1[0], 4u);
  ASSERT_EQ(sps.num_short_term_ref_pic_sets, 2u);
  ASSERT_EQ(sps.ShortTermRefPicSetArray.size(), 2u);
  const auto& s0 = sps.ShortTermRefPicSetArray[0];
  EXPECT_EQ(s0.NumDeltaPocs, 2u);
  EXPECT_EQ(s0.DeltaPocS0[0], -1);
  EXPECT_EQ(s0.DeltaPocS0[1], -3);
  // Set 1 predicted from set 0 with deltaRps -1: -2, -4 and -1.
  const auto& s1 = sps.ShortTermRefPicSetArray[1];
  EXPECT_EQ(sps.short_term_ref_pic_set[1].deltaRps, -1);
  ASSERT_EQ(s1.NumNegativePics, 3u);
  // The reference picture itself comes first at -1, then set 0's entries moved by deltaRps: -1 - 1
  // = -2 and -3 - 1 = -4. The list thus runs from near to far.
  EXPECT_EQ(s1.DeltaPocS0[0], -1);
  EXPECT_EQ(s1.DeltaPocS0[1], -2);
  EXPECT_EQ(s1.DeltaPocS0[2], -4);
  EXPECT_EQ(s1.NumPositivePics, 0u);
  EXPECT_EQ(sps.sps_temporal_mvp_enabled_flag, 1u);
  EXPECT_EQ(sps.strong_intra_smoothing_enabled_flag, 1u);
  // This SPS has no VUI part, so 23 is a value the record holds without having read it.
  EXPECT_EQ(sps.vui_parameters.hrd_parameters.au_cpb_removal_delay_length_minus1, 23u);

  const auto& pps = *rec.GethevcArray(2)->GethevcNalu(0)->pic_parameter_set_rbsp;
  EXPECT_EQ(pps.cabac_init_present_flag, 1u);
  EXPECT_EQ(pps.init_qp_minus26, -4);
  EXPECT_EQ(pps.diff_cu_qp_delta_depth, 1u);
  EXPECT_EQ(pps.tiles_enabled_flag, 1u);
  EXPECT_EQ(pps.num_tile_columns_minus1, 1u);
  EXPECT_EQ(pps.column_width_minus1[0], 5u);
  EXPECT_EQ(pps.loop_filter_across_tiles_enabled_flag, 1u);
  EXPECT_EQ(pps.pps_loop_filter_across_slices_enabled_flag, 1u);
}

TEST(HvcC, OtherTypesAreStoredOnly) {
  auto l = LoadAtomAtZero<TMP4hvcCBox>(HvcC({{33, {HevcSpsNal()}}, {39, {Bytes{0x4E, 0x01, 0x05}}}}).Build());
  ASSERT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4HEVCDecoderConfigurationRecord();
  // -1 means that no array has the type, just as it means below that no unit in the array has it.
  EXPECT_EQ(rec.PPSArrayIndex(), -1);
  const ThevcArray* sei = rec.GethevcArray(1);
  EXPECT_EQ(sei->NAL_unit_type, 39u);
  EXPECT_EQ(sei->SPSNaluIndex(), -1);
  const ThevcNalu* n = sei->GethevcNalu(0);
  EXPECT_EQ(n->nalUnitLength, 3u);
  EXPECT_FALSE(n->video_parameter_set_rbsp || n->seq_parameter_set_rbsp || n->pic_parameter_set_rbsp);
}

TEST(HvcC, TruncatedBoxesStopAtTheEnd) {
  Bytes thirty = HvcC({}).Build();
  // An hvcC without arrays is 8 + 23 = 31 bytes, so this cut takes off the array count. The size
  // byte is lowered as well, so the header agrees with the bytes and only the content is short.
  thirty.resize(30);
  thirty[3] = 30;
  Bytes cutArray = HvcC({{33, {HevcSpsNal(), HevcSpsNal()}}}).Build();
  cutArray.resize(cutArray.size() - 5);
  // Rewrites the low 16 bits of the size, so that it is the second unit's own length that points
  // past the end, not the box's.
  cutArray[2] = static_cast<std::uint8_t>(cutArray.size() >> 8);
  cutArray[3] = static_cast<std::uint8_t>(cutArray.size());
  Box moreArrays = HvcC({{32, {HevcVpsNal()}}});
  Bytes claimsThree = moreArrays.Build();
  // Byte 22 of the fixed part is the array count. After the one array present nothing is left for
  // a second.
  claimsThree[8 + 22] = 3;
  struct Case {
    const char* name;
    Bytes bytes;
    int arrays;
    int nalus;
  };
  const Case cases[] = {{"30 bytes", thirty, 0, 0},
                        {"second SPS cut", cutArray, 1, 1},
                        {"three arrays claimed", claimsThree, 1, 1}};
  for (const auto& c : cases) {
    auto l = LoadAtomAtZero<TMP4hvcCBox>(c.bytes);
    EXPECT_EQ(l->result, E_FAIL) << c.name;
    const auto& rec = l->atom->MP4HEVCDecoderConfigurationRecord();
    EXPECT_EQ(rec.ArrayCount(), c.arrays) << c.name;
    if (c.arrays > 0) {
      EXPECT_EQ(rec.GethevcArray(0)->NaluCount(), c.nalus) << c.name;
    }
    ASSERT_EQ(l->reports.records.size(), 1u) << c.name;
    EXPECT_EQ(l->reports.records[0].message.rfind("Incomplete hvcC box. Box path: ", 0), 0u) << c.name;
  }
}

TEST(HvcC, ShortAndMalformedParameterSetsDoNotEscapeTheirRecords) {
  // A two-byte SPS (header only) gets no record; an SPS claiming 200
  // short-term sets ends as malformed.
  BitWriter w;
  w.u(16, 0x4201).u(4, 0).u(3, 7).flag(true);
  Bytes sevenSubLayers = w.trailing().bytes();
  BitWriter m;
  m.u(16, 0x4201).u(4, 0).u(3, 0).flag(true).u(2, 0).flag(false).u(5, 1).u(32, 0).u(4, 0).u(12, 0).u(32, 0).u(8, 30);
  m.ue(0).ue(1).ue(64).ue(64).flag(false).ue(0).ue(0).ue(0).flag(true).ue(0).ue(0).ue(0);
  // HEVC allows at most 64 of these sets. The claimed 200 stays in the record, no set is built,
  // and fields read earlier, such as the width, keep their values.
  m.ue(0).ue(0).ue(0).ue(0).ue(0).ue(0).flag(false).flag(false).flag(false).flag(false).ue(200);
  const Bytes manySets = m.trailing().bytes();
  auto l = LoadAtomAtZero<TMP4hvcCBox>(HvcC({{33, {Bytes{0x42, 0x01}, sevenSubLayers, manySets}}}).Build());
  ASSERT_EQ(l->result, S_OK);
  const ThevcArray* a = l->atom->MP4HEVCDecoderConfigurationRecord().GethevcArray(0);
  ASSERT_EQ(a->NaluCount(), 3);
  EXPECT_FALSE(a->GethevcNalu(0)->seq_parameter_set_rbsp);
  EXPECT_EQ(a->GethevcNalu(1)->seq_parameter_set_rbsp->sps_max_sub_layers_minus1, 7u);
  const auto& s = *a->GethevcNalu(2)->seq_parameter_set_rbsp;
  EXPECT_EQ(s.num_short_term_ref_pic_sets, 200u);
  EXPECT_TRUE(s.short_term_ref_pic_set.empty());
  EXPECT_EQ(s.pic_width_in_luma_samples, 64u);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Units kept and records made by one box, and the memory they take.
template <typename Box>
std::pair<std::int64_t, std::int64_t> UnitsAndCost(const Box& box) {
  // The hvcC branch counts units of each type but adds record memory for the SPS ones alone; the
  // other branch looks at sequence sets only. if constexpr keeps each branch from being compiled
  // for a class whose methods it does not call.
  std::int64_t units = 0, cost = 0;
  if constexpr (std::is_same_v<Box, TMP4hvcCBox>) {
    const auto& rec = box.MP4HEVCDecoderConfigurationRecord();
    for (int i = 0; i < rec.ArrayCount(); ++i) {
      cost += sizeof(ThevcArray);
      for (int j = 0; j < rec.GethevcArray(i)->NaluCount(); ++j) {
        const ThevcNalu* n = rec.GethevcArray(i)->GethevcNalu(j);
        ++units;
        cost += sizeof(ThevcNalu) + n->nalUnitLength + (n->seq_parameter_set_rbsp ? ThevcNalu::RecordBytes(33) : 0);
      }
    }
  } else {
    for (int i = 0; i < box.SequenceParametersCount(); ++i) {
      const TSequenceParameter* e = box.GetSequenceParameter(i);
      ++units;
      cost += sizeof(TSequenceParameter) + e->sequenceParameterSetLength +
              (e->seq_parameter_set_rbsp ? sizeof(h264::Tseq_parameter_set_rbsp) : 0);
    }
  }
  return {units, cost};
}

TEST(ParameterSetBudget, ABoxOnItsOwnKeepsWhatEightTimesItsBytesPayFor) {
  // 20,000 SPS units of three bytes: the first are kept with their records,
  // the rest are read over and not kept, with one debug line.
  std::vector<Bytes> units(20000, Bytes{0x42, 0x01, 0x01});
  const Bytes bytes = HvcC({{33, units}}).Build();
  // The capture has to exist before the load, or the line checked at the end would be missed.
  test::DebugCapture debug;
  auto l = LoadAtomAtZero<TMP4hvcCBox>(bytes);
  // Going past the budget is not a failure: the load succeeds, and the units left out show only in
  // the count and the debug line.
  ASSERT_EQ(l->result, S_OK);
  const auto [kept, cost] = UnitsAndCost(*l->atom);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 20000);
  // Each unit takes 2 + 3 bytes, so the box is 8 + 23 + 3 + 100000 = 100034 bytes and the limit is
  // 800272 + 1048576 = 1848848.
  EXPECT_LE(cost, 8 * static_cast<std::int64_t>(bytes.size()) + (1 << 20));
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4hvcCBox.LoadFromMemory - parameter sets past the file's budget are not kept."));
}

TEST(ParameterSetBudget, AllBoxesOfAFileShareOneBudget) {
  // 3,000 avcC boxes of one SPS each after a video entry: alone each would
  // keep its record; in one file the records stop at the file's budget.
  Box entry("avc1");
  // 0x480000 is 72 in 16.16 fixed point. These fields make up the 78 bytes of a video entry, so
  // the avcC boxes start where its child boxes are expected.
  entry.zeros(6).u16(1).zeros(16).u16(16).u16(16).u32(0x480000).u32(0x480000).u32(0).u16(1).zeros(32).u16(24).u16(0xFFFF);
  for (int i = 0; i < 3000; ++i) entry.child(AvcC(77, 1, {SpsNal(77)}, {}));
  Box stsd("stsd");
  stsd.full(0, 0).u32(1).child(entry);
  const Bytes file = test::File({Box("moov").child(
      Box("trak").child(Box("mdia").children({test::Hdlr("vide"), Box("minf").child(Box("stbl").child(stsd))})))});
  // A whole parser is used here, not LoadAtomAtZero, because the budget under test is shared by
  // the boxes of one file.
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  std::int64_t boxes = 0, records = 0, cost = 0;
  // Held in a std::function so that the lambda can call itself by name for the children.
  std::function<void(const TQTBaseAtom&)> walk = [&](const TQTBaseAtom& atom) {
    if (const auto* avcC = dynamic_cast<const TMP4avcCBox*>(&atom)) {
      ++boxes;
      cost += UnitsAndCost(*avcC).second;
      if (avcC->SequenceParametersCount() == 1 && avcC->GetSequenceParameter(0)->seq_parameter_set_rbsp) ++records;
    }
    for (const auto& child : atom.ChildAtoms()) walk(*child);
  };
  walk(*parser.MainAtom());
  // The tree still has each box. What runs out is the room for parsed records, so their number
  // must lie strictly between none and all.
  EXPECT_EQ(boxes, 3000);
  EXPECT_GT(records, 0);
  EXPECT_LT(records, 3000);
  // The limit applies to the sum over all boxes; a separate 1 MiB allowance for each of them would
  // let the total go far beyond it.
  EXPECT_LE(cost, 8 * static_cast<std::int64_t>(file.size()) + (1 << 20));
}

}  // namespace
}  // namespace tessaly
