#pragma once
// Reads header fields most significant bit first; past the end it answers
// zeros and remembers that it ran out.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly::kit {

class TBitReader {
 public:
  explicit TBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t u(int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) value = (value << 1) | bit();
    return value;
  }
  bool flag() { return bit() != 0; }
  void skip(std::size_t bits) {
    const std::size_t left = bytes_.size() * 8 - position_;
    if (bits > left) {
      position_ = bytes_.size() * 8;
      failed_ = true;
    } else {
      position_ += bits;
    }
  }
  bool failed() const { return failed_; }

 private:
  std::uint32_t bit() {
    if (position_ >= bytes_.size() * 8) {
      failed_ = true;
      return 0;
    }
    const std::uint32_t b = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
    ++position_;
    return b;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace tessaly::kit
