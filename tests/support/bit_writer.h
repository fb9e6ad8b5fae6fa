/*
 * Each writer call passes its bits to one private method that appends them to a growing byte
 * vector, so fields may cross byte borders and calls can be chained.
 */
#pragma once
// Writes bit fields and Exp-Golomb codes, most significant bit first, to
// build parameter-set payloads for tests.
#include <cstdint>
#include <vector>

namespace tessaly::test {

class BitWriter {
 public:
  BitWriter& u(int bits, std::uint64_t v) {
    for (int i = bits - 1; i >= 0; --i) bit((v >> i) & 1);
    return *this;
  }
  BitWriter& flag(bool v) { return bit(v); }
  // For v = 3, code is 4 (binary 100) and len is 2, so 00 and then 100 are written.
  BitWriter& ue(std::uint64_t v) {
    const std::uint64_t code = v + 1;
    int len = 0;
    while ((code >> len) > 1) ++len;
    u(len, 0);
    return u(len + 1, code);
  }
  // Maps 0, 1, -1, 2, -2 to 0, 1, 2, 3, 4.
  BitWriter& se(std::int64_t v) { return ue(v > 0 ? 2 * static_cast<std::uint64_t>(v) - 1 : 2 * static_cast<std::uint64_t>(-v)); }
  // rbsp_stop_one_bit and alignment zeros.
  BitWriter& trailing() {
    bit(1);
    while (bits_ % 8) bit(0);
    return *this;
  }
  BitWriter& zeros(int n) { return u(n, 0); }
  std::vector<std::uint8_t> bytes() const { return out_; }
  std::size_t bitCount() const { return bits_; }

 private:
  BitWriter& bit(bool b) {
    if (bits_ % 8 == 0) out_.push_back(0);
    // With 10 bits written, the mask is 0x80 >> 2, or 0x20.
    if (b) out_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
    return *this;
  }
  std::vector<std::uint8_t> out_;
  std::size_t bits_ = 0;
};

}  // namespace tessaly::test
