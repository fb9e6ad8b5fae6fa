/*
 * Checks the text helpers by exact input and output pairs, and the current time only by its shape,
 * since its value differs between runs.
 */
#include "plugin_framework/text_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(TextHelpers, RemoveMultipleSpaces) {
  // A run of spaces shrinks to one at the ends too, while tabs stay.
  const std::pair<std::string, std::string> cases[] = {
      {"a  b   ", "a b "}, {"   lead", " lead"}, {"one two", "one two"}, {"", ""}, {"  ", " "}, {"a\t\tb", "a\t\tb"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RemoveMultipleSpaces(in), out) << in;
}

TEST(TextHelpers, AddTrailingBackslash) {
  EXPECT_EQ(AddTrailingBackslash("SOFTWARE\\Key"), "SOFTWARE\\Key\\");
  EXPECT_EQ(AddTrailingBackslash("SOFTWARE\\Key\\"), "SOFTWARE\\Key\\");
  // Empty text stays empty instead of becoming a lone backslash.
  EXPECT_EQ(AddTrailingBackslash(""), "");
}

TEST(TextHelpers, DateTimeTextShape) {
  EXPECT_THAT(GetCurrentDateTimeText(), testing::MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]  [0-3][0-9]\\.[01][0-9]\\.[0-9]{4}"));
}

}  // namespace
}  // namespace tessaly
