#pragma once
// Names of the 16-bit language codes of media headers and user-data texts:
// Macintosh codes below 1024 (and 0x7FFF) or ISO 639-2 codes packed as three
// 5-bit letters.
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

std::string GetLanguageName(std::uint16_t Code);
// Bits 10-14, 5-9 and 0-4, each through LetterFromCode.
std::string UnpackISO639Code(std::uint16_t Code);
// 1..26 give 'a'..'z', anything else a blank.
char LetterFromCode(std::uint32_t Value);
std::string GetISO639LanguageName(std::string_view Letters);
std::string GetMacLanguageName(std::uint32_t Code);

}  // namespace tessaly
