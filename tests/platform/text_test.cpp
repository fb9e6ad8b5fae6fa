#include "platform/text.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(ShownText, Utf8WhenValidElseWindows1252AndNoLineBreaks) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"Caf\xC3\xA9", "Café"},
      {"Caf\xE9", "Café"},
      {"\x80 \x9F", "€ Ÿ"},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},  // four bytes
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // a stored replacement character
      {"\xED\xA0\x80", "í\xC2\xA0€"},            // a surrogate is no UTF-8
      {"\xC0\xAF", "À¯"},                        // nor an overlong form
      {"a\tb\nc\rd\x7F" "e", "a b c d e"},
      {"x\xC2\x85y\xE2\x80\xA8z", "x y z"},      // NEL and the line separator
      {"\x81\x8D", "  "},                        // undefined in Windows-1252: C1 controls
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.bytes), c.shown) << testing::PrintToString(c.bytes);
  EXPECT_EQ(ShownCp1252(std::string_view("\xC3\xA9\x0A\x00", 4)), "Ã©  ");
}

}  // namespace
}  // namespace tessaly
