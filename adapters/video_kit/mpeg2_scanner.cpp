/*
 * Splits MPEG-1 and MPEG-2 video into coded units by reading one start code and its payload at a
 * time and filling the open unit_. A sequence header, GOP header or picture closes the unit if
 * that already holds a picture. After a lone field the next picture is parked in second_ and
 * secondAt_, since only its coding extension tells whether it completes the frame. A match joins
 * the unit; a mismatch, or another header or picture arriving first, closes the unit where the
 * parked picture began.
 */
#include "adapters/video_kit/mpeg2_scanner.h"

#include "adapters/video_kit/bit_reader.h"
#include "adapters/video_kit/start_codes.h"

namespace tessaly::kit {
namespace {

constexpr std::uint8_t kPictureStart = 0x00;
constexpr std::uint8_t kLastSlice = 0xAF;
constexpr std::uint8_t kSequenceHeader = 0xB3;
constexpr std::uint8_t kExtension = 0xB5;
constexpr std::uint8_t kGroupOfPictures = 0xB8;

struct TRate {
  std::int32_t numerator, denominator;
};
// Sixteen entries, so the 4-bit code can't index out of range. Codes without a rate give 0/0,
// which stays 0/0 when the sequence extension multiplies it.
constexpr TRate kFrameRates[16] = {{0, 0},     {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                   {50, 1},    {60000, 1001}, {60, 1}, {0, 0},  {0, 0},        {0, 0},
                                   {0, 0},     {0, 0},        {0, 0},  {0, 0}};

bool IsField(int structure) { return structure == kPictureTopField || structure == kPictureBottomField; }

}  // namespace

std::int64_t TMpeg2Scanner::FindStartCode(std::int64_t from) const {
  const auto bytes = Span(from, End());
  const std::int64_t at = FindMpegStartCode(bytes, 0);
  return at < 0 ? kNone : from + at;
}

void TMpeg2Scanner::ResetCodec() {
  inSequenceHeader_ = haveSequence_ = closedGop_ = false;
  secondAt_ = kNone;
  pictureExtended_ = false;
}

// Runs on the picture header with frame defaults, then again once the coding extension is read. A
// picture without an extension keeps the defaults.
void TMpeg2Scanner::StartPicture(const TPicture& picture) {
  pictureExtended_ = picture.extended;
  unit_.hasPicture = true;
  unit_.codingType = picture.type;
  unit_.picture.picture_structure = picture.structure;
  unit_.picture.top_field_first = picture.topFieldFirst;
  unit_.fields = IsField(picture.structure) ? 1 : 0;
  // In a lone field the parity gives the order: the field that comes first is the one shown first.
  if (unit_.fields == 1) unit_.picture.top_field_first = picture.structure == kPictureTopField ? 1 : 0;
}

// When paired, the unit keeps the first field's type and field order. Otherwise the unit must be
// closed before StartPicture overwrites its picture record.
void TMpeg2Scanner::ResolveSecondField(bool paired) {
  if (secondAt_ == kNone) return;
  const std::int64_t at = secondAt_;
  secondAt_ = kNone;
  if (paired) {
    unit_.fields = 2;
    return;
  }
  CloseUnitAt(at);
  StartPicture(second_);
}

void TMpeg2Scanner::FinishUnit(TCodedUnit& unit) {
  // In a closed GOP the first B pictures predict from the next picture only.
  SettleReferences(unit, !haveSequence_, closedGop_);
}

void TMpeg2Scanner::OnChunk(std::int64_t begin, std::int64_t end) {
  const std::uint8_t code = ByteAt(begin + 3);
  TBitReader bits(Span(begin + 4, end));
  if (code == kSequenceHeader || code == kGroupOfPictures) {
    ResolveSecondField(false);
    // Headers before a picture share its unit: sequence, GOP, picture makes one unit.
    if (unit_.hasPicture) CloseUnitAt(begin);
    inSequenceHeader_ = code == kSequenceHeader;
    if (code == kSequenceHeader) {
      video_sequence_record& s = unit_.sequence;
      s = video_sequence_record{};
      s.width = static_cast<std::int32_t>(bits.u(12));
      s.height = static_cast<std::int32_t>(bits.u(12));
      bits.u(4);  // aspect_ratio_information
      s.frame_rate_code = static_cast<std::int32_t>(bits.u(4));
      s.frame_rate_numerator = kFrameRates[s.frame_rate_code].numerator;
      s.frame_rate_denominator = kFrameRates[s.frame_rate_code].denominator;
      unit_.hasSequence = true;
      haveSequence_ = true;
    } else {
      bits.u(25);  // time_code
      closedGop_ = bits.flag();
      if (bits.flag()) references_ = 0;  // broken_link: the B pictures that follow lack one
    }
    return;
  }
  if (code == kPictureStart) {
    inSequenceHeader_ = false;
    TPicture picture;
    bits.u(10);  // temporal_reference
    switch (bits.u(3)) {
      case 1:
      case 4:  // D pictures stand alone too
        picture.type = TCodingType::Intra;
        break;
      case 2:
        picture.type = TCodingType::Predicted;
        break;
      case 3:
        picture.type = TCodingType::Bidirectional;
        break;
      default:
        break;
    }
    ResolveSecondField(false);
    if (unit_.hasPicture) {
      // A completed pair has fields at 2, so a third field starts a new unit.
      if (unit_.fields == 1) {
        // Decided by its coding extension.
        secondAt_ = begin;
        second_ = picture;
        return;
      }
      CloseUnitAt(begin);
    }
    StartPicture(picture);
    return;
  }
  if (code == kExtension) {
    const std::uint32_t id = bits.u(4);
    if (id == 1 && inSequenceHeader_ && unit_.hasSequence) {
      video_sequence_record& s = unit_.sequence;
      bits.u(8);  // profile_and_level_indication
      bits.u(1);  // progressive_sequence
      bits.u(2);  // chroma_format
      // The header gave the low 12 bits; these are bits 12 and 13. An extension value of 1 over
      // 1024 gives 4096 + 1024 = 5120.
      s.width |= static_cast<std::int32_t>(bits.u(2) << 12);
      s.height |= static_cast<std::int32_t>(bits.u(2) << 12);
      bits.u(12);  // bit_rate_extension
      bits.u(1);   // marker_bit
      bits.u(8);   // vbv_buffer_size_extension
      bits.u(1);   // low_delay
      // Both are coded minus one: 25/1 with coded values 1 and 0 becomes 50/1.
      const std::int32_t n = static_cast<std::int32_t>(bits.u(2)) + 1;
      const std::int32_t d = static_cast<std::int32_t>(bits.u(5)) + 1;
      s.frame_rate_numerator *= n;
      s.frame_rate_denominator *= d;
    } else if (id == 8) {
      bits.u(16);  // f_code
      bits.u(2);   // intra_dc_precision
      const int structure = static_cast<int>(bits.u(2));
      const int topFieldFirst = bits.flag() ? 1 : 0;
      if (secondAt_ != kNone && !second_.extended) {
        second_.extended = true;
        second_.structure = structure;
        second_.topFieldFirst = topFieldFirst;
        // Top is 1 and bottom 2, so 3 minus one gives the other. Two top fields (3 - 1 = 2, not 1)
        // become separate units.
        const bool paired = IsField(structure) && structure == 3 - unit_.picture.picture_structure;
        ResolveSecondField(paired);
      } else if (unit_.hasPicture && secondAt_ == kNone && !pictureExtended_) {
        TPicture picture;
        picture.type = unit_.codingType;
        picture.extended = true;
        picture.structure = structure;
        picture.topFieldFirst = topFieldFirst;
        StartPicture(picture);
      }
    }
    return;
  }
  // Slices ahead of any picture header, as when a stream is joined in mid-picture, mark the unit
  // discarded.
  if (code >= 0x01 && code <= kLastSlice && !unit_.hasPicture) unit_.discarded = true;
}

}  // namespace tessaly::kit
