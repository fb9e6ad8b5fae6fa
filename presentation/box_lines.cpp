/*
 * Cuts a stored 8-bit text at its first zero byte or at its capacity, whichever comes first.
 */
#include "presentation/box_lines.h"

#include "platform/text.h"

namespace tessaly::boxlines {

std::string StoredText(const void* bytes, std::size_t capacity) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::size_t n = 0;
  while (n < capacity && p[n] != 0) ++n;
  return ShownText(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace tessaly::boxlines
