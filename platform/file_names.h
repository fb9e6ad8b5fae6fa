#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// A file-name part from a four-character code (bytes in file order, first
// byte lowest): Windows-1252 characters, with "/", NUL, control bytes and
// blanks as "_"; an empty or unreadable code gives "____".
std::string SafeCodeFileNamePart(std::uint32_t code);

}  // namespace tessaly
