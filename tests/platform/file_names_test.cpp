/*
 * Checks how a four-character code becomes part of a file name: letters and digits stay, while
 * slashes, spaces, control bytes and bytes undefined in Windows-1252 turn into underscores.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// The first character lands in the lowest byte, so "avc1" gives 0x31637661. The uint8_t casts keep
// bytes from 0x80 up from sign-extending over their neighbours.
std::uint32_t Code(const char (&c)[5]) {
  return static_cast<std::uint8_t>(c[0]) | static_cast<std::uint8_t>(c[1]) << 8 |
         static_cast<std::uint8_t>(c[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[3])) << 24;
}

TEST(SafeCodeFileNamePart, UnsafeBytesBecomeUnderscores) {
  const struct {
    std::uint32_t code;
    const char* part;
  } cases[] = {
      {Code("avc1"), "avc1"},
      {Code("mp4a"), "mp4a"},
      {Code("tx3g"), "tx3g"},
      {Code("a/b "), "a_b_"},
      {Code("\x01\x1F\x7F\xA0"), "____"},
      {Code("\x81\x8D\x8F\x9D"), "____"},
      {Code("\xA9""day"), "\xC2\xA9""day"},  // Windows-1252 to UTF-8
      {Code("\x80xyz"), "\xE2\x82\xACxyz"},
      {Code("..\\."), "..\\."},
      {0, "____"},
      {0x20202020, "____"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeCodeFileNamePart(c.code), c.part) << std::hex << c.code;
}

}  // namespace
}  // namespace tessaly
