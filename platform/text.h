#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// Text in memory is UTF-8; UTF-16 only where texts cross the report callback
// and the plug-in contract.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Appends the character of one Windows-1252 byte as UTF-8 (NUL stays NUL).
void AppendCp1252(std::string& out, std::uint8_t byte);
std::string Cp1252ToUtf8(std::string_view bytes);

// Stored 8-bit texts as a line of the tree or the structure text shows
// them: every control character (C0, DEL, C1) and the line and paragraph
// separators become blanks, so no stored byte can break a line. ShownCp1252
// maps each byte by Windows-1252 (four-character codes); ShownText keeps a
// text that is valid UTF-8 as it is and maps any other by Windows-1252.
std::string ShownCp1252(std::string_view bytes);
std::string ShownText(std::string_view bytes);

// Number of characters (code points) of a UTF-8 text.
std::size_t CharacterCount(std::string_view text);

}  // namespace tessaly
