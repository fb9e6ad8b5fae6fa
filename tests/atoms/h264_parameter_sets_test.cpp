/*
 * Checks the H.264 parameter set parsers against bit strings composed element by element with
 * BitWriter. WriteSps turns an SpsOptions into a sequence parameter set, Parse reads it back
 * through TBitStream4, and the tests compare the elements and the sizes derived from them. Since
 * the elements have no markers, one misread element shifts all that follow; max_num_ref_frames,
 * written as 4 after the variable parts, is used again and again to show that the reader is still
 * in step. Other tests write picture parameter sets and the extension by hand, including truncated
 * and oversized ones.
 */
#include "atoms/h264_parameter_sets.h"

#include <gtest/gtest.h>

#include <vector>

#include "bit_writer.h"

namespace tessaly::h264 {
namespace {

using test::BitWriter;
using Bytes = std::vector<std::uint8_t>;

// The defaults describe a 1920-wide baseline set without the optional parts. Width and height are
// the coded values, one less than the count: 119 means 120 macroblocks, 120 * 16 = 1920 samples.
struct SpsOptions {
  std::uint32_t profile = 66;
  std::uint32_t chroma = 1;
  bool scaling = false;
  std::uint32_t pocType = 0;
  std::uint32_t width = 119, height = 67;
  bool frameMbsOnly = true;
  bool crop = false;
  bool timing = false;
};

// Writes a sequence parameter set payload (no NAL header) with the elements
// that matter to the tests.
BitWriter WriteSps(const SpsOptions& o) {
  BitWriter w;
  w.u(8, o.profile).u(8, 0x00).u(8, 40).ue(0);
  // The reader has to expect this block for the same profiles, or it would take the following
  // elements for chroma data.
  if (ProfileHasChromaInfo(o.profile)) {
    w.ue(o.chroma);
    // The separate colour plane flag exists only for chroma format 3; writing it for other formats
    // would shift the rest by one bit.
    if (o.chroma == 3) w.flag(false);
    w.ue(2).ue(2).flag(false).flag(o.scaling);
    if (o.scaling) {
      // 4:4:4 has four more 8x8 lists than the other formats, hence 12 instead of 8.
      const int lists = o.chroma == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        w.flag(true);
        const int size = i < 6 ? 16 : 64;
        // The deltas go up and back again, so the running scale alternates between 8 + (i + 1) and
        // 8. It never reaches 0, which would end the list early and leave the remaining deltas to
        // be read as other elements.
        for (int j = 0; j < size; ++j) w.se(j % 2 ? -(i + 1) : i + 1);  // list i: +(i + 1), -(i + 1), ...
      }
    }
  }
  w.ue(0).ue(o.pocType);
  // Type 0 has this one element, type 1 the group below, and type 2 none at all.
  if (o.pocType == 0) w.ue(2);
  if (o.pocType == 1) w.flag(true).se(-5).se(7).ue(3).se(1).se(-2).se(3);
  w.ue(4).flag(false).ue(o.width).ue(o.height).flag(o.frameMbsOnly);
  // The adaptive frame/field flag is present only when frame_mbs_only_flag is 0.
  if (!o.frameMbsOnly) w.flag(true);
  w.flag(true).flag(o.crop);
  if (o.crop) w.ue(0).ue(0).ue(0).ue(4);
  w.flag(o.timing);
  if (o.timing) {
    // Four absent optional parts come before the timing information. The four flags after it say
    // that there are no HRD parameters, no picture structure and no bitstream restrictions.
    w.flag(false).flag(false).flag(false).flag(false);
    w.flag(true).u(32, 1001).u(32, 60000).flag(true);
    w.flag(false).flag(false).flag(false).flag(false);
  }
  return w.trailing();
}

// The record starts zeroed and the result of the parse is not checked, so cut sets pass through as
// well. Callers can judge only by the fields.
Tseq_parameter_set_data Parse(const Bytes& b) {
  TBitStream4 bs;
  Tseq_parameter_set_rbsp r{};
  EXPECT_EQ(bs.SetData(b.data(), static_cast<std::int32_t>(b.size())), S_OK);
  Parse_seq_parameter_set_rbsp(bs, r);
  return r.seq_parameter_set_data;
}

TEST(H264Sps, BaselineInfersChromaAndDerivesSizes) {
  const auto d = Parse(WriteSps({}).bytes());
  EXPECT_EQ(d.profile_idc, 66u);
  EXPECT_EQ(d.level_idc, 40u);
  // Profile 66 writes no chroma element, so 1 (4:2:0) is inferred, and the subsampling and 8-wide
  // chroma blocks follow from it.
  EXPECT_EQ(d.chroma_format_idc, 1u);
  EXPECT_EQ(d.bit_depth_luma_minus8, 0u);
  EXPECT_EQ(d.SubWidthC, 2);
  EXPECT_EQ(d.SubHeightC, 2);
  EXPECT_EQ(d.MbWidthC, 8);
  EXPECT_EQ(d.ChromaArrayType, 1u);
  EXPECT_EQ(d.log2_max_pic_order_cnt_lsb_minus4, 2u);
  EXPECT_EQ(d.max_num_ref_frames, 4u);
  EXPECT_EQ(d.PicWidthInMbs, 120);
  EXPECT_EQ(d.PicWidthInSamplesL, 1920);
  EXPECT_EQ(d.PicHeightInMapUnits, 68);
  EXPECT_EQ(d.PicSizeInMapUnits, 120 * 68);
  EXPECT_EQ(d.direct_8x8_inference_flag, 1u);
}

TEST(H264Sps, ChromaFormatsGiveTheirSubsampling) {
  struct Case {
    std::uint32_t chroma;
    std::int32_t subW, subH, mbW, mbH, widthC;
  };
  // The chroma width is 120 macroblocks times the block width: 120 * 8 = 960, or 120 * 16 = 1920
  // for 4:4:4. Format 0 has no chroma, so all its derived values are 0.
  const Case cases[] = {{0, 0, 0, 0, 0, 0}, {1, 2, 2, 8, 8, 960}, {2, 2, 1, 8, 16, 960}, {3, 1, 1, 16, 16, 1920}};
  for (const auto& c : cases) {
    SpsOptions o;
    o.profile = c.chroma == 3 ? 244 : 100;
    o.chroma = c.chroma;
    const auto d = Parse(WriteSps(o).bytes());
    EXPECT_EQ(d.chroma_format_idc, c.chroma);
    EXPECT_EQ(d.bit_depth_luma_minus8, 2u);
    EXPECT_EQ(d.SubWidthC, c.subW);
    EXPECT_EQ(d.SubHeightC, c.subH);
    EXPECT_EQ(d.MbWidthC, c.mbW);
    EXPECT_EQ(d.MbHeightC, c.mbH);
    EXPECT_EQ(d.PicWidthInSamplesC, c.widthC);
    EXPECT_EQ(d.max_num_ref_frames, 4u) << "chroma " << c.chroma;
  }
}

TEST(H264Sps, HighFourFourFourKeepsTwelveFlagsAndTheLastList) {
  SpsOptions o;
  o.profile = 244;
  o.chroma = 3;
  o.scaling = true;
  const auto d = Parse(WriteSps(o).bytes());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.seq_scaling_list_present_flag[i], 1u);
  // The record has room for one list, so each list overwrites the one before. What remains is list
  // 11 with +12 and -12.
  for (int j = 0; j < 64; ++j) EXPECT_EQ(d.scaling_list.delta_scale[j], j % 2 ? -12 : 12);
  EXPECT_EQ(d.max_num_ref_frames, 4u);  // everything after the lists still lines up
  EXPECT_EQ(d.PicWidthInMbs, 120);
}

// The scale starts at 8, so a delta of -8 makes the next scale 0 and ends the list after one
// element. The two fives stay unread and must not show up in deltas.
TEST(H264Sps, ScalingListStopsWhenNextScaleIsZero) {
  BitWriter w;
  w.se(-8).se(5).se(5);
  const Bytes b = w.bytes();
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  std::int32_t deltas[64] = {};
  ASSERT_TRUE(Parse_scaling_list(bs, 16, deltas));
  EXPECT_EQ(deltas[0], -8);
  for (int j = 1; j < 64; ++j) EXPECT_EQ(deltas[j], 0);
}

TEST(H264Sps, PictureOrderTypesReadTheirElements) {
  SpsOptions o;
  o.pocType = 1;
  auto d = Parse(WriteSps(o).bytes());
  EXPECT_EQ(d.delta_pic_order_always_zero_flag, 1u);
  EXPECT_EQ(d.offset_for_non_ref_pic, -5);
  EXPECT_EQ(d.offset_for_top_to_bottom_field, 7);
  EXPECT_EQ(d.num_ref_frames_in_pic_order_cnt_cycle, 3u);
  EXPECT_EQ(d.offset_for_ref_frame[0], 1);
  EXPECT_EQ(d.offset_for_ref_frame[1], -2);
  EXPECT_EQ(d.offset_for_ref_frame[2], 3);
  EXPECT_EQ(d.max_num_ref_frames, 4u);
  o.pocType = 2;
  d = Parse(WriteSps(o).bytes());
  // Type 2 has no elements of its own, so the value from the type 0 case must not appear, and the
  // reference count must follow directly.
  EXPECT_EQ(d.log2_max_pic_order_cnt_lsb_minus4, 0u);
  EXPECT_EQ(d.max_num_ref_frames, 4u);
}

// Switches on the optional parts together: the extra field flag, the crop offsets and the timing.
// The timing values come last, so they are right only if everything before was read with its
// proper length.
TEST(H264Sps, InterlacedCroppedWithTiming) {
  SpsOptions o;
  o.height = 33;
  o.frameMbsOnly = false;
  o.crop = true;
  o.timing = true;
  const auto d = Parse(WriteSps(o).bytes());
  EXPECT_EQ(d.frame_mbs_only_flag, 0u);
  EXPECT_EQ(d.mb_adaptive_frame_field_flag, 1u);
  EXPECT_EQ(d.frame_crop_bottom_offset, 4u);
  EXPECT_EQ(d.vui_parameters.timing_info_present_flag, 1u);
  EXPECT_EQ(d.vui_parameters.num_units_in_tick, 1001u);
  EXPECT_EQ(d.vui_parameters.time_scale, 60000u);
  EXPECT_EQ(d.vui_parameters.fixed_frame_rate_flag, 1u);
}

TEST(H264Sps, TruncatedSetLeavesZerosAfterItsEnd) {
  Bytes b = WriteSps({}).bytes();
  // Reading past the end gives zeros. The width element becomes 0 and the derived width 0 + 1 = 1
  // macroblock.
  b.resize(3);  // profile, constraints and level only
  const auto d = Parse(b);
  EXPECT_EQ(d.profile_idc, 66u);
  EXPECT_EQ(d.level_idc, 40u);
  EXPECT_EQ(d.pic_width_in_mbs_minus1, 0u);
  EXPECT_EQ(d.vui_parameters_present_flag, 0u);
  EXPECT_EQ(d.PicWidthInMbs, 1);
}

TEST(H264Sps, CountsBeyondTheRecordEndTheParse) {
  // 300 offsets in the picture-order cycle: the record holds 256.
  BitWriter w;
  w.u(8, 66).u(8, 0).u(8, 30).ue(0).ue(0).ue(1).flag(false).se(0).se(0).ue(300);
  for (int i = 0; i < 300; ++i) w.se(1);
  w.ue(4).trailing();
  const Bytes b = w.bytes();
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  Tseq_parameter_set_rbsp r{};
  // The count itself is stored as 300, then the parse stops. No offset is taken over, although the
  // stream holds ones, and max_num_ref_frames stays 0 although 4 was written.
  EXPECT_FALSE(Parse_seq_parameter_set_rbsp(bs, r));
  EXPECT_EQ(r.seq_parameter_set_data.num_ref_frames_in_pic_order_cnt_cycle, 300u);
  EXPECT_EQ(r.seq_parameter_set_data.offset_for_ref_frame[0], 0);
  EXPECT_EQ(r.seq_parameter_set_data.max_num_ref_frames, 0u);
}

// The coded value is kept as read, while the derived sizes fall back to 0 instead of wrapping to
// -1 and being multiplied on.
TEST(H264Sps, HugeMacroblockCountsGiveCheckedDerivedValues) {
  SpsOptions o;
  o.width = 0xFFFFFFFEu;  // PicWidthInMbs 2^32 - 1 does not fit 32-bit signed
  const auto d = Parse(WriteSps(o).bytes());
  EXPECT_EQ(d.pic_width_in_mbs_minus1, 0xFFFFFFFEu);
  EXPECT_EQ(d.PicWidthInMbs, 0);
  EXPECT_EQ(d.PicWidthInSamplesL, 0);
  EXPECT_EQ(d.PicSizeInMapUnits, 0);
}

TEST(H264Pps, OptionalTailAndSliceGroups) {
  // Ends right after redundant_pic_cnt_present_flag with the stop bit.
  BitWriter w;
  w.ue(0).ue(0).flag(true).flag(false).ue(0).ue(2).ue(0).flag(true).u(2, 2).se(-3).se(0).se(-2);
  w.flag(true).flag(false).flag(false).trailing();
  Bytes b = w.bytes();
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  Tpic_parameter_set_rbsp p;
  ASSERT_TRUE(Parse_pic_parameter_set_rbsp(bs, p, 1));
  // The optional tail has no presence flag; it is there only if data is left before the stop bit.
  // Here none is, so its fields keep 0.
  EXPECT_FALSE(p._more_rbsp_data);
  EXPECT_EQ(p.num_ref_idx_l0_default_active_minus1, 2u);
  EXPECT_EQ(p.weighted_bipred_idc, 2u);
  EXPECT_EQ(p.pic_init_qp_minus26, -3);
  EXPECT_EQ(p.chroma_qp_index_offset, -2);
  EXPECT_EQ(p.transform_8x8_mode_flag, 0u);
  EXPECT_EQ(p.SliceGroupChangeRate, 1);

  // Slice-group map type 6 with three groups: two bits per id.
  BitWriter w2;
  // Three groups are coded as 2 and four ids as 3. Ids 0 to 2 need two bits each, so reading them
  // with any other width would also spoil the tail.
  w2.ue(1).ue(0).flag(false).flag(false).ue(2).ue(6).ue(3).u(2, 0).u(2, 1).u(2, 2).u(2, 1);
  w2.ue(0).ue(0).flag(false).u(2, 0).se(0).se(0).se(0).flag(false).flag(false).flag(false);
  w2.flag(true).flag(false).se(4).trailing();
  b = w2.bytes();
  // The stream and the record are both used again, so the second parse has to replace what the
  // first one left, such as the false in _more_rbsp_data.
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  ASSERT_TRUE(Parse_pic_parameter_set_rbsp(bs, p, 3));
  EXPECT_EQ(p.pic_parameter_set_id, 1u);
  EXPECT_EQ(p.slice_group_map_type, 6u);
  EXPECT_EQ(p.slice_group_id, (std::vector<std::uint8_t>{0, 1, 2, 1}));
  EXPECT_TRUE(p._more_rbsp_data);
  EXPECT_EQ(p.transform_8x8_mode_flag, 1u);
  EXPECT_EQ(p.second_chroma_qp_index_offset, 4);
}

TEST(H264Pps, SliceGroupIdsStopAtTheEndOfTheData) {
  BitWriter w;
  // Announces 32768 ids, while the data ends right here. The list may grow only as far as there
  // are bits, so the announced count must not set its size.
  w.ue(0).ue(0).flag(false).flag(false).ue(1).ue(6).ue(32767);
  const Bytes b = w.bytes();  // no ids follow
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  Tpic_parameter_set_rbsp p;
  Parse_pic_parameter_set_rbsp(bs, p, 1);
  EXPECT_EQ(p.pic_size_in_map_units_minus1, 32767u);
  EXPECT_LE(p.slice_group_id.size(), 40u);
}

TEST(H264SpsExt, AlphaValuesTakeTheirWidth) {
  BitWriter w;
  // The width of the alpha values is the coded depth plus 9: 2 + 9 = 11 bits, enough for 1000.
  w.ue(0).ue(1).ue(2).flag(true).u(11, 1000).u(11, 3).flag(false).trailing();
  const Bytes b = w.bytes();
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  Tseq_parameter_set_extension_rbsp e;
  ASSERT_TRUE(Parse_seq_parameter_set_extension_rbsp(bs, e));
  EXPECT_EQ(e.aux_format_idc, 1u);
  EXPECT_EQ(e.alpha_opaque_value, 1000u);
  EXPECT_EQ(e.alpha_transparent_value, 3u);

  BitWriter w2;
  w2.ue(0).ue(1).ue(40).flag(true).u(32, 7);  // 49-bit alpha values cannot be held
  const Bytes b2 = w2.bytes();
  bs.SetData(b2.data(), static_cast<std::int32_t>(b2.size()));
  EXPECT_FALSE(Parse_seq_parameter_set_extension_rbsp(bs, e));
  // The record still held 1000 from the first parse, so a refused set must also clear the old
  // value.
  EXPECT_EQ(e.alpha_opaque_value, 0u);
}

}  // namespace
}  // namespace tessaly::h264
