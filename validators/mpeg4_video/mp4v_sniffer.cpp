/*
 * Scans the first bytes of a stream for the start-code pattern in fixed steps, without parsing
 * what lies between the codes.
 */
#include "validators/mpeg4_video/mp4v_sniffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/debug_log.h"

namespace tessaly {

bool IsMP4V(const TByteSource& Stream) {
  return Guarded("IsMP4V", false, [&] {
    constexpr std::int64_t kLimit = 2 * 1024 * 1024;
    constexpr int kMatches = 10;
    constexpr std::uint8_t kSequenceStart[4] = {0x00, 0x00, 0x01, 0xB0};
    constexpr std::uint8_t kObjectStart[4] = {0x00, 0x00, 0x01, 0x00};
    const std::int64_t size = Stream.Size();
    // One start code takes four bytes, so a shorter stream cannot match.
    if (size < 4) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min(size, kLimit)));
    const std::int64_t read = Stream.ReadAt(0, data.data(), static_cast<std::int64_t>(data.size()));
    if (read < 4) return false;
    const std::uint8_t* expected = kSequenceStart;
    int matches = 0;
    for (std::int64_t at = 0;;) {
      std::int64_t step = 1;
      if (std::memcmp(data.data() + at, expected, 4) == 0) {
        if (++matches == kMatches) return true;
        // Only the awaited code counts. A repeat of the other one is passed over and does not
        // reset the count.
        expected = expected == kSequenceStart ? kObjectStart : kSequenceStart;
        step = 4;
      }
      // Keeps the next four-byte compare inside the bytes read: with read = 4, at = 0 and step =
      // 1, 5 > 4 ends the scan.
      if (at + step + 4 > read) return false;
      at += step;
    }
  });
}

}  // namespace tessaly
