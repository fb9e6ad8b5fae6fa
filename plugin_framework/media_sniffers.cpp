/*
 * Recognises container formats and raw MPEG-2 video from a bounded stretch of leading bytes. The
 * checks that take a file name get it through ReadHead, whose exceptions Guarded turns into the
 * answer false. IsTS leaves the search to GetTSStreamTypeEx, which tries packet sizes with
 * IsTSPacketRun; IsMP2V looks for start codes and hands the bytes from there on to the two header
 * checks. No state is kept between calls.
 */
#include "plugin_framework/media_sniffers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/debug_log.h"
#include "plugin_framework/bitstream3.h"

namespace tessaly {
namespace {

constexpr std::int32_t kTSPacketSizes[] = {188, 192, 196, 204, 212};

// Reads up to `count` bytes from the start of the file; throws when it cannot
// be opened, so that the guard writes its line.
std::vector<std::uint8_t> ReadHead(const std::string& fileName, std::int64_t count) {
  TFileStream file;
  if (!file.Open(fileName)) throw std::runtime_error("cannot open");
  std::vector<std::uint8_t> head(static_cast<std::size_t>(count));
  const std::int64_t read = file.ReadAt(0, head.data(), count);
  if (read < 0) throw std::runtime_error("cannot read");
  // A file shorter than count yields a shorter vector, so callers must check the size before they
  // index or compare.
  head.resize(static_cast<std::size_t>(read));
  return head;
}

// The first 12 bytes carry `first` at 0 and `second` at 8.
bool HasTwoCodes(const std::string& fileName, std::string_view where, const char* first, const char* second) {
  return Guarded(where, false, [&] {
    const std::vector<std::uint8_t> head = ReadHead(fileName, 12);
    // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file, so they are not
    // compared.
    return head.size() == 12 && std::memcmp(head.data(), first, 4) == 0 &&
           std::memcmp(head.data() + 8, second, 4) == 0;
  });
}

// Reads p[0] to p[13], so the caller must have 14 bytes there. The bits 01 after the start code
// mark an MPEG-2 pack (MPEG-1 has 0010); in the last byte only the five reserved bits count, as
// the low three are the stuffing length.
bool IsPackHeader(const std::uint8_t* p) {
  return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && p[3] == 0xBA && (p[4] & 0xC0) == 0x40 &&
         (p[4] & 0x04) != 0 && (p[6] & 0x04) != 0 && (p[8] & 0x04) != 0 && (p[9] & 0x01) != 0 &&
         (p[12] & 0x03) == 0x03 && (p[13] & 0xF8) == 0xF8;
}

bool IsStartCode(const std::uint8_t* p, std::uint8_t code) {
  return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && p[3] == code;
}

// Clamps instead of just casting: a size of 3 GiB would become negative as a 32-bit number.
std::int32_t ReaderSize(std::int64_t size) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool IsTSPacketRun(const std::uint8_t* Data, std::int64_t Size, std::int32_t Stride, std::int32_t PacketCount) {
  if (Data == nullptr || Stride <= 0 || PacketCount < 0) return false;
  // Widened to 64 bits before multiplying, so a large stride and count cannot overflow. A count of
  // 0 passes and answers true.
  if (Size < static_cast<std::int64_t>(Stride) * PacketCount) return false;
  for (std::int64_t i = 0; i < PacketCount; ++i)
    if (Data[i * Stride] != 0x47) return false;
  return true;
}

bool GetTSStreamTypeEx(const std::uint8_t* Data, std::int64_t Size, std::int32_t PacketCount,
                       std::int32_t& Offset, std::int32_t& PacketSize) {
  // A run of no packets proves nothing.
  if (Data == nullptr || PacketCount <= 0) return false;
  const std::int64_t n = PacketCount;
  for (std::int64_t position = 0; position < Size; ++position) {
    const std::int64_t remaining = Size - position;
    // Strictly more than n of the smallest packets must remain: for 10 packets in 3072 bytes, no
    // start past offset 1191 is tried (1881 bytes left, 1880 needed).
    if (n * 188 >= remaining) return false;
    if (Data[position] != 0x47) continue;
    for (const std::int32_t size : kTSPacketSizes) {
      // Larger sizes fit even less further on.
      if (n * size >= remaining) return false;
      if (IsTSPacketRun(Data + position, remaining, size, PacketCount)) {
        Offset = static_cast<std::int32_t>(position);
        PacketSize = size;
        return true;
      }
    }
  }
  return false;
}

bool IsTS(const std::string& AFileName, std::int32_t& PacketSize, std::int32_t& Offset) {
  Offset = 0;
  return Guarded("IsTS", false, [&] {
    const std::vector<std::uint8_t> head = ReadHead(AFileName, 3072);
    if (head.empty()) {
      DebugLog("rqv: Error in IsTS call - cannot read file.");
      return false;
    }
    std::int32_t offset = 0;
    std::int32_t packetSize = 0;
    if (!GetTSStreamTypeEx(head.data(), static_cast<std::int64_t>(head.size()), 10, offset, packetSize))
      return false;
    Offset = offset;
    PacketSize = packetSize;
    return true;
  });
}

bool IsPS(const std::string& AFileName) {
  return Guarded("IsPS", false, [&] {
    const std::vector<std::uint8_t> head = ReadHead(AFileName, 2048);
    if (head.size() < 4) return false;
    // Adding to the offset, rather than subtracting 14 from the unsigned size, keeps a head of 4
    // to 13 bytes from wrapping round.
    for (std::size_t at = 0; at + 14 <= head.size(); ++at)
      if (IsPackHeader(head.data() + at)) return true;
    return false;
  });
}

bool IsAVIFile(const std::string& AFileName) { return HasTwoCodes(AFileName, "IsAVIFile", "RIFF", "AVI "); }

bool IsWAVEFile(const std::string& AFileName) { return HasTwoCodes(AFileName, "IsWAVEFile", "RIFF", "WAVE"); }

bool IsMXF(const std::string& AFileName) {
  return Guarded("IsMXF", false, [&] {
    static constexpr std::uint8_t kKey[8] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01};
    const std::vector<std::uint8_t> head = ReadHead(AFileName, 8);
    return head.size() == 8 && std::memcmp(head.data(), kKey, 8) == 0;
  });
}

bool IsMPEG2SequenceHeader(const std::uint8_t* Data, std::int64_t Size) {
  return Guarded("IsMPEG2SequenceHeader", false, [&] {
    TBitStream3 bits;
    if (Failed(bits.SetData(Data, ReaderSize(Size)))) return false;
    bits.DumpBits(32);
    // The 32 bits after the start code are width (12), height (12), aspect ratio (4) and frame
    // rate (4). A low byte of 0x35 gives aspect ratio 3 and frame rate 5.
    const std::uint32_t sizesAndRates = bits.ReadAligned32BitDW() & 0xFF;
    const std::uint32_t aspectRatio = sizesAndRates >> 4;
    const std::uint32_t frameRate = sizesAndRates & 0x0F;
    if (aspectRatio < 1 || aspectRatio > 4 || frameRate < 1 || frameRate > 8) return false;
    // bit_rate_value (18), marker_bit, vbv_buffer_size_value (10), constrained_parameters_flag
    const std::uint32_t rates = bits.ReadBitsDW(30);
    return !bits.EndOfStream() && ((rates >> 11) & 1u) == 1u;
  });
}

bool IsMPEG2PictureHeader(const std::uint8_t* Data, std::int64_t Size) {
  return Guarded("IsMPEG2PictureHeader", false, [&] {
    TBitStream3 bits;
    if (Failed(bits.SetData(Data, ReaderSize(Size)))) return false;
    bits.DumpBits(32);
    bits.DumpBits(10);  // temporal_reference
    const std::uint32_t codingType = bits.Read3BitsDW();
    // Types 1 to 3 are I, P and B pictures, 4 is the D picture of MPEG-1. Bytes 0x00 0x0F after
    // the start code give type 1.
    return !bits.EndOfStream() && codingType >= 1 && codingType <= 4;
  });
}

bool IsMP2V(const TByteSource& Stream) {
  return Guarded("IsMP2V", false, [&] {
    constexpr std::int64_t kLimit = 2 * 1024 * 1024;
    const std::int64_t size = Stream.Size();
    if (size <= 0) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min(size, kLimit)));
    const std::int64_t read = Stream.ReadAt(0, data.data(), static_cast<std::int64_t>(data.size()));
    if (read < 4) return false;
    bool sequenceHeader = false;
    bool groupStart = false;
    bool pictureHeader = false;
    for (std::int64_t at = 0; at + 4 <= read; ++at) {
      const std::uint8_t* p = data.data() + at;
      if (p[0] != 0 || p[1] != 0 || p[2] != 1) continue;
      // A header that fails its check leaves its flag false, so a later one can still set it; the
      // three may come in any order.
      if (!sequenceHeader && IsStartCode(p, 0xB3)) sequenceHeader = IsMPEG2SequenceHeader(p, read - at);
      else if (IsStartCode(p, 0xB8)) groupStart = true;
      else if (!pictureHeader && IsStartCode(p, 0x00)) pictureHeader = IsMPEG2PictureHeader(p, read - at);
      if (sequenceHeader && groupStart && pictureHeader) return true;
    }
    return false;
  });
}

}  // namespace tessaly
