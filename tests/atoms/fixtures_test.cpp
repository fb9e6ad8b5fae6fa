/*
 * Checks the fixture directory against the table in its MANIFEST.md. ReadManifest() turns table
 * lines into rows of file name and readings, and the tests then look for each listed file and for
 * the companion files its readings call for. A manifest that cannot be opened yields no rows,
 * which only the first test notices.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"

namespace tessaly {
namespace {

struct ManifestRow {
  std::string file;
  std::string readings;
};

// Rows of the fixture table: "| `name` | readings | `arguments` | exercises |".
std::vector<ManifestRow> ReadManifest() {
  std::ifstream in(test::FixturePath("MANIFEST.md"));
  std::vector<ManifestRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Lines without a backtick right after the first bar, such as the table's heading, are
    // skipped. In "| `sample.mp4` | packets |" the name starts at 3, its closing backtick is at 13
    // and the readings start after the bar at 15.
    if (line.rfind("| `", 0) != 0) continue;
    const auto nameEnd = line.find('`', 3);
    if (nameEnd == std::string::npos) continue;
    const auto readingsStart = line.find('|', nameEnd);
    const auto readingsEnd = readingsStart == std::string::npos ? readingsStart : line.find('|', readingsStart + 1);
    ManifestRow row{line.substr(3, nameEnd - 3), ""};
    // The cell keeps its surrounding spaces, which HasWord() ignores. A row without a closing bar
    // stays in the list with empty readings.
    if (readingsEnd != std::string::npos) row.readings = line.substr(readingsStart + 1, readingsEnd - readingsStart - 1);
    rows.push_back(row);
  }
  return rows;
}

// Compares whole words split at white space, so "packets," with its comma does not match
// "packets".
bool HasWord(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  std::string w;
  while (words >> w)
    if (w == word) return true;
  return false;
}

TEST(Fixtures, ManifestListsFiles) {
  ASSERT_TRUE(std::filesystem::exists(test::FixturePath("MANIFEST.md")));
  const auto rows = ReadManifest();
  EXPECT_GE(rows.size(), 10u);
  bool sample = false;
  for (const auto& r : rows) sample = sample || r.file == "sample.mp4";
  EXPECT_TRUE(sample) << "the README's sample.mp4 is listed";
}

TEST(Fixtures, EveryListedFileExistsWithItsReadings) {
  for (const auto& row : ReadManifest()) {
    SCOPED_TRACE(row.file);
    const std::string path = test::FixturePath(row.file);
    // A missing file ends the test here, before the rows after it are looked at.
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // A packet list may be empty (an init segment has no samples); the others never are.
    if (HasWord(row.readings, "packets")) {
      EXPECT_TRUE(std::filesystem::is_regular_file(path + ".packets.csv"));
    }
    if (HasWord(row.readings, "streams")) {
      ASSERT_TRUE(std::filesystem::is_regular_file(path + ".streams.json"));
      EXPECT_GT(std::filesystem::file_size(path + ".streams.json"), 0u);
    }
    if (HasWord(row.readings, "trace")) {
      ASSERT_TRUE(std::filesystem::is_regular_file(path + ".trace.txt"));
      EXPECT_GT(std::filesystem::file_size(path + ".trace.txt"), 0u);
    }
  }
}

}  // namespace
}  // namespace tessaly
