#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "capture.h"
#include "validators/quicktime/quicktime_settings_table.h"

namespace tessaly {
namespace {

const std::filesystem::path kSources = std::filesystem::path(TESSALY_FIXTURES_DIR).parent_path().parent_path();

// The check numbers of the atom readers and the parser are named once, in
// atoms/check_numbers.h, and each has a row in the probe's table (0 marks a
// report without a check of its own). The rules' numbers are proved at
// compile time by the check they report through.
TEST(CheckNumbers, EveryNumberOfTheParserHasARow) {
  const std::string header = test::ReadFileText((kSources / "atoms/check_numbers.h").string());
  const std::regex constant(R"(inline constexpr std::int32_t (\w+) = (\d+);)");
  int constants = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it) {
    const int id = std::stoi((*it)[2]);
    ++constants;
    if (id != QT_UNNUMBERED_REPORT) {
      EXPECT_TRUE(HasQuickTimeProbeRow(id)) << (*it)[1];
    }
  }
  EXPECT_GT(constants, 100);

  // No reader or parser report names its number as a literal.
  const std::regex literal(R"((ReportIncomplete(Atom|Box)?|ReportError|ContainerReports|info)\(\s*\d)"
                           R"(|Report\(\s*\d+\s*,\s*\d+\s*,\s*\d|(IncompleteID|ZeroLengthID)\s*=\s*\d)"
                           R"(|IncompleteID\(\) const override \{ return \d)");
  for (const auto& entry : std::filesystem::directory_iterator(kSources / "atoms")) {
    if (entry.path().filename() == "check_numbers.h") continue;
    const std::string text = test::ReadFileText(entry.path().string());
    std::smatch m;
    EXPECT_FALSE(std::regex_search(text, m, literal)) << entry.path().filename() << ": " << m.str();
  }
}

}  // namespace
}  // namespace tessaly
