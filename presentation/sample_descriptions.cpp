#include "presentation/sample_descriptions.h"

#include <span>

namespace tessaly {

namespace {

struct TBitName {
  std::uint32_t Bit;
  const char* Name;
};

std::string BitNames(std::uint32_t value, std::span<const TBitName> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if ((value & names[i].Bit) == 0) continue;
    if (i > 0) text += ", ";
    text += names[i].Name;
  }
  return text;
}

constexpr TBitName kTextDisplayFlags[] = {
    {0x2, "Don't auto scale"},   {0x8, "Use movie background color"}, {0x20, "Scroll in"},
    {0x40, "Scroll out"},        {0x80, "Horizontal scroll"},          {0x100, "Reverse scroll"},
    {0x200, "Continuous scroll"}, {0x1000, "Drop shadow"},             {0x2000, "Anti-alias"},
    {0x4000, "Key text"},
};

constexpr TBitName kTextFontFaces[] = {
    {0x1, "Bold"}, {0x2, "Italic"}, {0x4, "Underline"}, {0x8, "Outline"},
    {0x10, "Shadow"}, {0x20, "Condense"}, {0x40, "Extend"},
};

constexpr TBitName kSubtitleDisplayFlags[] = {
    {0x20000000, "Vertical placement"},
    {0x40000000, "Some samples are forced"},
    {0x80000000, "All samples are forced"},
};

constexpr TBitName kSubtitleFontFaces[] = {{0x1, "Bold"}, {0x2, "Italic"}, {0x4, "Underline"}};

}  // namespace

std::string GetTextDisplayFlagsText(std::uint32_t flags) { return BitNames(flags & 0xFFFF, kTextDisplayFlags); }

std::string GetTextFontFaceText(std::uint32_t face) { return BitNames(face & 0xFF, kTextFontFaces); }

std::string GetTextJustificationName(std::int32_t justification) {
  switch (justification) {
    case 0: return "Left Justified";
    case 1: return "Centered";
    case -1: return "Right Justified";
    default: return "None";
  }
}

std::string GetSubtitleDisplayFlagsText(std::uint32_t flags) { return BitNames(flags, kSubtitleDisplayFlags); }

std::string GetSubtitleFontFaceText(std::uint32_t face) { return BitNames(face & 0xFF, kSubtitleFontFaces); }

}  // namespace tessaly
