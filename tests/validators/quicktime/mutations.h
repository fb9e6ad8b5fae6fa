#pragma once
// Damages a file image as a fuzzer would: bytes overwritten, size or count
// fields set to 0, 1 or all ones, the tail cut.
#include <algorithm>
#include <array>
#include <random>

#include "box_builder.h"

namespace tessaly::test {

inline Bytes Mutate(Bytes b, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const std::size_t at = random() % b.size();
    switch (random() % 3) {
      case 0: b[at] = static_cast<std::uint8_t>(random()); break;
      case 1: {
        const int kind = static_cast<int>(random() % 3);
        for (std::size_t k = 0; k < 4 && at + k < b.size(); ++k)
          b[at + k] = std::array<std::uint8_t, 3>{0x00, 0xFF, k == 3 ? std::uint8_t{1} : std::uint8_t{0}}[kind];
        break;
      }
      default: b.resize(std::max<std::size_t>(at, 8)); break;
    }
  }
  return b;
}

}  // namespace tessaly::test
