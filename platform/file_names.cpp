#include "platform/file_names.h"

#include "platform/text.h"

namespace tessaly {
namespace {

// Bytes that would split a path, end it, or give a name nobody can type;
// Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined.
bool Unsafe(std::uint8_t b) {
  return b == '/' || b <= 0x20 || b == 0x7F || b == 0xA0 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 ||
         b == 0x9D;
}

}  // namespace

std::string SafeCodeFileNamePart(std::uint32_t code) {
  std::string part;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(code >> (8 * i));
    if (Unsafe(b)) part.push_back('_');
    else AppendCp1252(part, b);
  }
  return part;
}

}  // namespace tessaly
