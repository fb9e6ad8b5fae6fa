/*
 * Validates the fixtures listed in kConformantFiles and requires the findings to equal the row's
 * allowed list and the validation to return S_OK.
 */
#include <gtest/gtest.h>

#include "conformant_files.h"
#include "rules_run.h"

namespace tessaly {
namespace {

TEST(ConformantFiles, NoWarningAndNoErrorBeyondWhatTheStandardSupports) {
  for (const test::Conformant& c : test::kConformantFiles) {
    SCOPED_TRACE(c.file);
    const auto run = test::ValidateFile(test::FixturePath(c.file));
    EXPECT_EQ(run->Findings(), c.allowed);
    EXPECT_EQ(run->validated, S_OK);
  }
}

}  // namespace
}  // namespace tessaly
