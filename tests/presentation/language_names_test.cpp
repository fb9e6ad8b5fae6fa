/*
 * Looks up names for 16-bit media language codes, both the small numbers of the older language
 * table and three letters packed into five bits each, and checks how the packing is undone.
 */
#include "presentation/language_names.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Packs lower-case letters as 1 to 26: "eng" is 5, 14, 7, so 5 * 1024 + 14 * 32 + 7 = 5575, or
// 0x15C7.
std::uint16_t Packed(const char (&s)[4]) {
  return static_cast<std::uint16_t>((s[0] - 'a' + 1) << 10 | (s[1] - 'a' + 1) << 5 | (s[2] - 'a' + 1));
}

TEST(LanguageNames, CodesAndNames) {
  const struct {
    std::uint16_t code;
    const char* name;
  } cases[] = {
      {0, "English"},
      {32767, "Unspecified"},
      {86, "Not specified"},
      {85, "Amharic"},
      {87, "Oromo"},
      {94, "Esperanto"},
      {95, "Not specified"},
      {127, "Not specified"},
      {128, "Welsh"},
      {138, "JavaneseRom"},
      {139, "Not specified"},
      {1023, "Not specified"},
      {19, "Traditional Chinese"},
      {33, "Simplified Chinese"},
      {0x15C7, "English"},
      {0x55C4, "Undetermined"},
      {1024, "Not specified"},
      {Packed("ger"), "German"},
      {Packed("deu"), "German"},
      {Packed("mul"), "Multiple languages"},
      {Packed("mis"), "Uncoded languages"},
      {Packed("zxx"), "No linguistic content"},
      {Packed("qaa"), "Not specified"},
      {Packed("qtz"), "Not specified"},
      {Packed("fre"), "French"},
      {Packed("zzz"), "Not specified"},
      // A letter field of 27 unpacks to a blank.
      {static_cast<std::uint16_t>(27 << 10 | 14 << 5 | 7), "Not specified"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLanguageName(c.code), c.name) << c.code;
}

TEST(LanguageNames, Unpacking) {
  EXPECT_EQ(UnpackISO639Code(0x15C7), "eng");
  // 1024 sets only the top letter field to 1; the two zero fields become blanks.
  EXPECT_EQ(UnpackISO639Code(1024), "a  ");
  EXPECT_EQ(LetterFromCode(0), ' ');
  EXPECT_EQ(LetterFromCode(26), 'z');
  EXPECT_EQ(LetterFromCode(27), ' ');
  // Only three-letter codes are found.
  EXPECT_EQ(GetISO639LanguageName("en"), "Not specified");
}

}  // namespace
}  // namespace tessaly
