#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// Names of the text and subtitle entries' flag bits and codes. The first
// bit of a list is named as it is, every other one with ", " in front, even
// when nothing precedes it.
std::string GetTextDisplayFlagsText(std::uint32_t flags);
std::string GetTextFontFaceText(std::uint32_t face);
std::string GetTextJustificationName(std::int32_t justification);
std::string GetSubtitleDisplayFlagsText(std::uint32_t flags);
std::string GetSubtitleFontFaceText(std::uint32_t face);

}  // namespace tessaly
