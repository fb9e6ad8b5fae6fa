#include "adapters/video_kit/mpeg4_scanner.h"

#include <algorithm>
#include <cstring>

#include "adapters/video_kit/bit_reader.h"
#include "adapters/video_kit/start_codes.h"

namespace tessaly::kit {
namespace {

constexpr std::uint8_t kFirstLayer = 0x20;
constexpr std::uint8_t kLastLayer = 0x2F;
constexpr std::uint8_t kSequenceStart = 0xB0;
constexpr std::uint8_t kGroupOfVops = 0xB3;
constexpr std::uint8_t kVisualObject = 0xB5;
constexpr std::uint8_t kVop = 0xB6;

constexpr int kRectangular = 0;
constexpr int kBinaryOnly = 2;
constexpr int kGrayscale = 3;
constexpr int kSpriteStatic = 1;
constexpr int kSpriteGmc = 2;

// H.263 source formats 1 to 5.
constexpr std::int32_t kH263Sizes[8][2] = {{0, 0},     {128, 96},   {176, 144}, {352, 288},
                                           {704, 576}, {1408, 1152}, {0, 0},    {0, 0}};

// Skips a quantiser matrix: up to 64 values, the first 0 ends it.
void SkipQuantMatrix(TBitReader& bits) {
  for (int i = 0; i < 64 && !bits.failed(); ++i)
    if (bits.u(8) == 0) break;
}

}  // namespace

std::int64_t TMpeg4Scanner::FindStartCode(std::int64_t from) const {
  const auto bytes = Span(from, End());
  std::int64_t at = -1;
  if (syntax_ != TSyntax::H263) at = FindMpegStartCode(bytes, 0);
  if (syntax_ != TSyntax::Mpeg4) {
    const std::int64_t h263 = FindH263StartCode(bytes, 0);
    if (h263 >= 0 && (at < 0 || h263 < at)) at = h263;
  }
  return at < 0 ? kNone : from + at;
}

void TMpeg4Scanner::OnStreamStart(std::int64_t at) {
  if (syntax_ == TSyntax::Unknown) syntax_ = ByteAt(at + 2) == 1 ? TSyntax::Mpeg4 : TSyntax::H263;
}

void TMpeg4Scanner::ResetCodec() {
  syntax_ = TSyntax::Unknown;
  haveLayer_ = closedGroup_ = measureLayer_ = haveVopTime_ = false;
  resolution_ = 0;
  vopTime_ = secondsBase_ = lastSecondsBase_ = 0;
  held_.clear();
  layer_ = TLayer{};
  h263Format_ = h263Reported_ = video_sequence_record{};
  h263HaveReported_ = h263HaveTime_ = false;
  h263LastReference_ = 0;
}

void TMpeg4Scanner::FinishUnit(TCodedUnit& unit) {
  // After a closed group the first B-VOPs predict from the next VOP only.
  SettleReferences(unit, syntax_ == TSyntax::Mpeg4 && !haveLayer_, closedGroup_);
}

void TMpeg4Scanner::Emit(TCodedUnit&& unit) {
  THeld held;
  held.measuring = measureLayer_ && unit.hasSequence;
  measureLayer_ = false;
  held.unit = std::move(unit);
  held_.push_back(std::move(held));
  if (held_.back().unit.hasPicture && haveVopTime_)
    for (THeld& h : held_)
      if (h.measuring) h.times.push_back(vopTime_);
  haveVopTime_ = false;
  Release(false);
}

namespace {

// The smallest step between any two of the times (B-VOPs come out of order).
std::int64_t SmallestStep(const std::vector<std::int64_t>& times) {
  std::int64_t step = 0;
  for (std::size_t i = 0; i < times.size(); ++i)
    for (std::size_t j = i + 1; j < times.size(); ++j) {
      const std::int64_t d = times[i] > times[j] ? times[i] - times[j] : times[j] - times[i];
      if (d > 0 && (step == 0 || d < step)) step = d;
    }
  return step;
}

// The most frequent forward step from one picture to the next, the smaller
// on a tie: an encoder rounding its times to the picture clock steps 10 fps
// as 2, 3, 3, 3, ... periods.
std::int64_t MostCommonStep(const std::vector<std::int64_t>& times) {
  std::int64_t best = 0;
  std::size_t bestCount = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const std::int64_t d = times[i] - times[i - 1];
    if (d <= 0) continue;
    std::size_t count = 0;
    for (std::size_t j = 1; j < times.size(); ++j)
      if (times[j] - times[j - 1] == d) ++count;
    if (count > bestCount || (count == bestCount && d < best)) {
      best = d;
      bestCount = count;
    }
  }
  return best;
}

}  // namespace

void TMpeg4Scanner::Release(bool force) {
  const bool h263 = syntax_ == TSyntax::H263;
  const std::size_t wanted = h263 ? kMeasuredPictures : kMeasuredVops;
  for (THeld& h : held_) {
    if (!h.measuring || (!force && h.times.size() < wanted)) continue;
    const std::int64_t step = h263 ? MostCommonStep(h.times) : SmallestStep(h.times);
    // A frame lasts step ticks of the clock (for MPEG-4 layers one tick is
    // 1 / resolution, for H.263 the picture clock's period). Within one
    // second; otherwise, as without a measure, the clock's own rate stays.
    const std::int64_t tick = std::max<std::int64_t>(1, h.unit.sequence.frame_rate_denominator);
    if (step > 0 && step * tick <= h.unit.sequence.frame_rate_numerator)
      h.unit.sequence.frame_rate_denominator = static_cast<std::int32_t>(step * tick);
    h.measuring = false;
  }
  while (!held_.empty() && !held_.front().measuring) {
    Hand(std::move(held_.front().unit));
    held_.pop_front();
  }
  heldFrom_ = held_.empty() ? kNone : held_.front().unit.begin;
}

void TMpeg4Scanner::OnChunk(std::int64_t begin, std::int64_t end) {
  if (syntax_ == TSyntax::H263) {
    if (unit_.hasPicture) CloseUnitAt(begin);
    ReadH263Picture(begin, end);
    return;
  }
  const std::uint8_t code = ByteAt(begin + 3);
  // 00 to 2F: video object and video object layer headers.
  const bool opensUnit = code <= kLastLayer || code == kSequenceStart || code == kVisualObject ||
                         code == kGroupOfVops || code == kVop;
  if (!opensUnit) return;  // user data, sequence end and the rest travel with the unit
  if (unit_.hasPicture) CloseUnitAt(begin);
  if (code >= kFirstLayer && code <= kLastLayer) {
    ReadLayer(begin, end);
  } else if (code == kGroupOfVops) {
    TBitReader bits(Span(begin + 4, end));
    const std::int64_t hours = bits.u(5), minutes = bits.u(6);
    bits.u(1);
    const std::int64_t seconds = bits.u(6);
    secondsBase_ = lastSecondsBase_ = hours * 3600 + minutes * 60 + seconds;  // time_code
    closedGroup_ = bits.flag();
    if (bits.flag()) references_ = 0;  // broken_link
  } else if (code == kVop) {
    ReadVop(begin, end);
  }
}

void TMpeg4Scanner::ReadLayer(std::int64_t begin, std::int64_t end) {
  TBitReader bits(Span(begin + 4, end));
  TLayer layer;
  video_sequence_record s{};
  bits.u(1);  // random_accessible_vol
  bits.u(8);  // video_object_type_indication
  int verid = 1;
  if (bits.flag()) {  // is_object_layer_identifier
    verid = static_cast<int>(bits.u(4));
    bits.u(3);  // video_object_layer_priority
  }
  if (bits.u(4) == 15) bits.u(16);  // aspect_ratio_info, extended PAR
  if (bits.flag()) {                // vol_control_parameters
    bits.u(2);                      // chroma_format
    bits.u(1);                      // low_delay
    if (bits.flag()) bits.skip(79);  // vbv_parameters
  }
  layer.shape = static_cast<int>(bits.u(2));
  if (layer.shape == kGrayscale && verid != 1) bits.u(4);
  bits.u(1);  // marker_bit
  const std::uint32_t resolution = bits.u(16);
  bits.u(1);  // marker_bit
  int incrementBits = 1;
  while (incrementBits < 16 && (1u << incrementBits) < resolution) ++incrementBits;
  layer.timeIncrementBits = incrementBits;
  s.frame_rate_numerator = static_cast<std::int32_t>(resolution);
  if (bits.flag()) s.frame_rate_denominator = static_cast<std::int32_t>(bits.u(incrementBits));  // fixed_vop_rate
  if (layer.shape != kBinaryOnly) {
    if (layer.shape == kRectangular) {
      bits.u(1);
      s.width = static_cast<std::int32_t>(bits.u(13));
      bits.u(1);
      s.height = static_cast<std::int32_t>(bits.u(13));
      bits.u(1);
    }
    layer.interlaced = bits.flag();
    bits.u(1);  // obmc_disable
    layer.spriteEnable = static_cast<int>(bits.u(verid == 1 ? 1 : 2));
    // The rest only matters for reduced_resolution_vop_enable (version 2 layers).
    bool readable = verid != 1;
    if (readable && (layer.spriteEnable == kSpriteStatic || layer.spriteEnable == kSpriteGmc)) {
      if (layer.spriteEnable != kSpriteGmc) bits.skip(56);  // sprite size and position
      bits.u(6 + 2 + 1);                                     // warping points, accuracy, brightness
      if (layer.spriteEnable != kSpriteGmc) bits.u(1);       // low_latency_sprite_enable
    }
    if (readable && layer.shape != kRectangular) bits.u(1);  // sadct_disable
    if (readable && bits.flag()) bits.u(8);                  // not_8_bit: precision and bits per pixel
    if (readable && layer.shape == kGrayscale) readable = false;
    if (readable && bits.flag()) {  // quant_type
      if (bits.flag()) SkipQuantMatrix(bits);
      if (bits.flag()) SkipQuantMatrix(bits);
    }
    if (readable) {
      bits.u(1);                                  // quarter_sample
      if (!bits.flag()) readable = false;         // complexity estimation header follows
    }
    if (readable) {
      bits.u(1);                        // resync_marker_disable
      if (bits.flag()) bits.u(1);       // data_partitioned, reversible_vlc
      if (bits.flag()) bits.u(3);       // newpred_enable and its fields
      layer.reducedResolution = bits.flag() && !bits.failed();
    }
  }
  // VOP times of another time scale must not join the layers still measuring.
  if (resolution != resolution_) Release(true);
  resolution_ = resolution;
  measureLayer_ = s.frame_rate_denominator == 0 && resolution > 0;
  layer_ = layer;
  haveLayer_ = true;
  unit_.sequence = s;
  unit_.hasSequence = true;
}

void TMpeg4Scanner::ReadVop(std::int64_t begin, std::int64_t end) {
  TBitReader bits(Span(begin + 4, end));
  unit_.hasPicture = true;
  unit_.picture.picture_structure = kPictureFrame;
  unit_.picture.top_field_first = 0;
  const std::uint32_t type = bits.u(2);
  unit_.codingType = type == 0 ? TCodingType::Intra : type == 2 ? TCodingType::Bidirectional : TCodingType::Predicted;
  std::int64_t seconds = 0;
  while (bits.flag() && seconds < 60 * 60 * 24) ++seconds;  // modulo_time_base
  bits.u(1);
  const std::uint32_t increment = bits.u(layer_.timeIncrementBits);
  bits.u(1);
  // I, P and S-VOPs move the time base on; B-VOPs count from the one before.
  std::int64_t base = lastSecondsBase_ + seconds;
  if (type != 2) {
    lastSecondsBase_ = secondsBase_;
    secondsBase_ += seconds;
    base = secondsBase_;
  }
  if (!bits.failed()) {
    vopTime_ = base * resolution_ + increment;
    haveVopTime_ = true;
  }
  const bool coded = bits.flag();
  if (bits.failed()) return;  // a truncated header: the decoder decides
  if (!coded) {
    unit_.coded = false;
    return;
  }
  if (layer_.shape != kBinaryOnly && (type == 1 || (type == 3 && layer_.spriteEnable == kSpriteGmc))) bits.u(1);
  if (layer_.reducedResolution && layer_.shape == kRectangular && (type == 0 || type == 1)) bits.u(1);
  if (layer_.shape != kRectangular) return;  // field order after the shape fields: not read
  bits.u(3);  // intra_dc_vlc_thr
  if (layer_.interlaced) unit_.picture.top_field_first = bits.flag() ? 1 : 0;
}

void TMpeg4Scanner::ReadH263Picture(std::int64_t begin, std::int64_t end) {
  TBitReader bits(Span(begin, end));
  bits.u(22);  // picture start code
  // The temporal reference counts picture clock periods modulo 256; steps
  // of more than half the range back count as steps back (B pictures).
  const std::uint32_t reference = bits.u(8);
  if (!bits.failed()) {
    if (!h263HaveTime_) {
      vopTime_ = reference;
    } else {
      std::int64_t step = static_cast<std::int64_t>((reference - h263LastReference_) & 0xFF);
      if (step > 128) step -= 256;
      vopTime_ += step;
    }
    h263LastReference_ = reference;
    h263HaveTime_ = haveVopTime_ = true;
  }
  bits.u(2);   // marker bits
  bits.u(3);   // split screen, document camera, freeze picture release
  const std::uint32_t format = bits.u(3);
  TCodingType type = TCodingType::Intra;
  if (format != 7) {
    type = bits.flag() ? TCodingType::Predicted : TCodingType::Intra;
    h263Format_ = video_sequence_record{};
    h263Format_.width = kH263Sizes[format][0];
    h263Format_.height = kH263Sizes[format][1];
    h263Format_.frame_rate_numerator = 30000;
    h263Format_.frame_rate_denominator = 1001;
  } else {
    // PLUSPTYPE: the format fields are repeated only when UFEP is 1.
    const std::uint32_t ufep = bits.u(3);
    std::uint32_t sourceFormat = 0;
    bool customClock = false;
    if (ufep == 1) {
      sourceFormat = bits.u(3);
      customClock = bits.flag();
      bits.u(14);
    }
    const std::uint32_t pictureType = bits.u(3);
    type = pictureType == 0 ? TCodingType::Intra : pictureType == 3 ? TCodingType::Bidirectional : TCodingType::Predicted;
    if (pictureType == 4) type = TCodingType::Intra;  // EI pictures
    bits.u(6);
    if (bits.flag()) bits.u(2);  // continuous presence multipoint: sub-bitstream indicator
    if (ufep == 1) {
      video_sequence_record f{};
      if (sourceFormat == 6) {
        const std::uint32_t par = bits.u(4);
        f.width = static_cast<std::int32_t>((bits.u(9) + 1) * 4);
        bits.u(1);
        f.height = static_cast<std::int32_t>(bits.u(9) * 4);
        if (par == 15) bits.u(16);
      } else {
        f.width = kH263Sizes[sourceFormat & 7][0];
        f.height = kH263Sizes[sourceFormat & 7][1];
      }
      f.frame_rate_numerator = 30000;
      f.frame_rate_denominator = 1001;
      if (customClock) {
        const std::int32_t conversion = bits.flag() ? 1001 : 1000;
        const std::int32_t divisor = static_cast<std::int32_t>(bits.u(7));
        f.frame_rate_numerator = 1800000;
        f.frame_rate_denominator = divisor * conversion;
      }
      h263Format_ = f;
    }
  }
  unit_.hasPicture = true;
  unit_.codingType = type;
  unit_.picture.picture_structure = kPictureFrame;
  unit_.picture.top_field_first = 0;
  if (!h263HaveReported_ || std::memcmp(&h263Format_, &h263Reported_, sizeof h263Format_) != 0) {
    h263Reported_ = h263Format_;
    h263HaveReported_ = true;
    unit_.sequence = h263Format_;
    unit_.hasSequence = true;
    // The frame rate is measured on the temporal references that follow.
    measureLayer_ = true;
  }
}

}  // namespace tessaly::kit
