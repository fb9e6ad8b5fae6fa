// Golden structure text of the box families over real files, compared byte
// for byte; tools/update_golden.sh rewrites them on purpose.
#include <gtest/gtest.h>

#include "capture.h"
#include "golden_texts.h"

namespace tessaly {
namespace {

TEST(BoxGolden, MatchesByteForByte) {
  for (const test::BoxGolden& golden : test::BoxGoldens()) {
    SCOPED_TRACE(golden.name);
    const std::string path = test::BoxGoldenPath(golden.name);
    ASSERT_TRUE(std::ifstream(path, std::ios::binary).good()) << "missing " << path;
    const std::string text = golden.render();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, test::ReadFileText(path));
  }
}

}  // namespace
}  // namespace tessaly
