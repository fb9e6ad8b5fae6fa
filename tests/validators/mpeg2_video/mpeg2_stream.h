/*
 * Each builder method appends one syntax element to the public bytes and returns the object, so
 * the order of a call chain is the order in the stream. SequenceHeader also stores the height,
 * which SequenceExtension and Slices read later; called without it, they assume 576 lines. The
 * free functions work on any byte vector: StartCodes and PictureUnit find offsets, and Without and
 * Joined make new streams from them.
 */
#pragma once
// Builds MPEG-2 video elementary streams byte by byte, and cuts and edits the
// fixtures' streams at their start codes.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bit_writer.h"

namespace tessaly::test {

class Mpeg2Stream {
 public:
  struct Sequence {
    std::uint32_t width = 720;
    std::uint32_t height = 576;  // 14 bits: the top two go to the extension
    std::uint32_t aspect = 2;
    std::uint32_t frameRateCode = 3;
    // Can be set to 0 to write a header that breaks the rule of a set marker bit.
    std::uint32_t marker = 1;
    bool intraMatrix = false;
    bool nonIntraMatrix = false;
  };
  // The defaults mean Main@Main, progressive, 4:2:0, and a frame rate multiplied by 1 / 1.
  struct Extension {
    std::uint32_t profileAndLevel = 0x48;
    std::uint32_t progressive = 1;
    std::uint32_t chroma = 1;
    std::uint32_t frameRateN = 0;
    std::uint32_t frameRateD = 0;
  };

  Mpeg2Stream& SequenceHeader(const Sequence& s) {
    height_ = s.height;
    BitWriter w;
    // Only the low 12 bits of each size fit here; a height of 4320 is written as 224.
    w.u(32, 0x1B3).u(12, s.width & 0xFFF).u(12, s.height & 0xFFF).u(4, s.aspect).u(4, s.frameRateCode);
    w.u(18, 5000).u(1, s.marker).u(10, 112).u(1, 0);
    // Each matrix follows its own flag directly. The header is 96 bits without matrices and each
    // one adds 512, so it ends on a byte border without padding.
    w.u(1, s.intraMatrix);
    if (s.intraMatrix)
      for (int i = 0; i < 64; ++i) w.u(8, i + 1);
    w.u(1, s.nonIntraMatrix);
    if (s.nonIntraMatrix)
      for (int i = 0; i < 64; ++i) w.u(8, 100 + i);
    return Put(w);
  }
  Mpeg2Stream& SequenceExtension(const Extension& e) {
    BitWriter w;
    w.u(32, 0x1B5).u(4, 1).u(8, e.profileAndLevel).u(1, e.progressive).u(2, e.chroma);
    // The first two bits extend the width and stay 0, so widths above 4095 cannot be expressed.
    w.u(2, 0).u(2, (height_ >> 12) & 3).u(12, 0).u(1, 1).u(8, 0).u(1, 0).u(2, e.frameRateN).u(5, e.frameRateD);
    return Put(w);
  }
  // The default time code has only its marker bit, bit 12, set, which is 00:00:00:00.
  Mpeg2Stream& Gop(std::uint32_t timeCode = 0x1000, bool closed = true) {
    BitWriter w;
    w.u(32, 0x1B8).u(25, timeCode).u(1, closed).u(1, 0).u(5, 0);
    return Put(w);
  }
  Mpeg2Stream& PictureHeader(std::uint32_t temporalReference, std::uint32_t codingType,
                             const std::vector<std::uint8_t>& extraInformation = {}) {
    BitWriter w;
    w.u(32, 0x100).u(10, temporalReference).u(3, codingType).u(16, 0xFFFF);
    // P and B pictures carry a forward vector code, and B pictures a backward one as well.
    if (codingType == 2 || codingType == 3) w.u(1, 0).u(3, 7);
    if (codingType == 3) w.u(1, 0).u(3, 7);
    // A 1 bit announces each extra byte, and the 0 bit after the loop ends the list. The number of
    // bytes thus shifts the alignment, which is why padding follows.
    for (std::uint8_t b : extraInformation) w.u(1, 1).u(8, b);
    w.u(1, 0);
    while (w.bitCount() % 8) w.u(1, 0);
    return Put(w);
  }
  Mpeg2Stream& PictureCodingExtension(std::uint32_t structure, bool composite = false) {
    BitWriter w;
    w.u(32, 0x1B5).u(4, 8).u(4, 1).u(4, 2).u(4, 3).u(4, 4).u(2, 0).u(2, structure);
    w.u(1, 1).u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0);
    // Only a frame picture, structure 3, is marked as progressive.
    w.u(1, structure == 3).u(1, composite);
    if (composite) w.u(1, 1).u(3, 5).u(1, 1).u(7, 99).u(8, 200);
    while (w.bitCount() % 8) w.u(1, 0);
    return Put(w);
  }
  // Slices of rows 0 .. rows - 1 (row = (extension << 7) + position - 1 above 2800 lines).
  Mpeg2Stream& Slices(std::uint32_t rows) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      if (height_ > 2800) {
        // Row 130 gives position (130 & 127) + 1 = 3 and extension 1, so the second byte is 0x32.
        Bytes({0, 0, 1, static_cast<std::uint8_t>((r & 127) + 1), static_cast<std::uint8_t>((r >> 7) << 5 | 0x12),
               0xAA, 0x55});
      } else {
        // Up to 2800 lines there are at most 175 rows, so the code stays within 0xAF, the last
        // slice code. The filler bytes hold no zeros and cannot form a start code.
        Bytes({0, 0, 1, static_cast<std::uint8_t>(r + 1), 0x12, 0xAA, 0x55});
      }
    }
    return *this;
  }
  // Picture header, picture coding extension and slices.
  Mpeg2Stream& Picture(std::uint32_t temporalReference, std::uint32_t codingType, std::uint32_t structure,
                       std::uint32_t rows) {
    return PictureHeader(temporalReference, codingType).PictureCodingExtension(structure).Slices(rows);
  }
  Mpeg2Stream& SequenceEnd() { return Bytes({0, 0, 1, 0xB7}); }
  Mpeg2Stream& Bytes(std::initializer_list<std::uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Mpeg2Stream& Append(const std::vector<std::uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }

  std::vector<std::uint8_t> bytes;

 private:
  Mpeg2Stream& Put(const BitWriter& w) { return Append(w.bytes()); }
  std::uint32_t height_ = 576;
};

// Offsets of the start codes 00 00 01 Code in Bytes, in order.
inline std::vector<std::size_t> StartCodes(const std::vector<std::uint8_t>& bytes, std::uint8_t code) {
  std::vector<std::size_t> at;
  // Adding to i instead of subtracting from the size keeps streams shorter than four bytes from
  // wrapping around.
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code) at.push_back(i);
  return at;
}

// Extension, user data and slice codes are left out, so they count as part of the picture before
// them.
inline bool IsFrameCode(std::uint8_t c) { return c == 0x00 || c == 0xB3 || c == 0xB7 || c == 0xB8; }

// Picture N (0-based, stream order) with its extension and slices: from its
// start code up to the next picture, sequence header, sequence end or GOP
// start code.
inline std::pair<std::size_t, std::size_t> PictureUnit(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  // Throws when the stream has no picture n.
  const std::size_t begin = StartCodes(bytes, 0x00).at(n);
  for (std::size_t i = begin + 4; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && IsFrameCode(bytes[i + 3])) return {begin, i};
  // The last picture has no such code behind it and runs to the end.
  return {begin, bytes.size()};
}

// Bytes without [begin, end).
inline std::vector<std::uint8_t> Without(std::vector<std::uint8_t> bytes, std::pair<std::size_t, std::size_t> range) {
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(range.first),
              bytes.begin() + static_cast<std::ptrdiff_t>(range.second));
  return bytes;
}

// The parts one after another.
inline std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tessaly::test
