// The structure text of the committed fixtures: golden files for a handful,
// and for every fixture each header line checked against the file's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "atoms/parser.h"
#include "atoms/utility.h"
#include "box_walker.h"
#include "capture.h"
#include "structure_text.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ExportFixture;
using test::ReadText;

// Golden structure texts, compared byte for byte. tools/update_golden.sh
// rewrites them on purpose (then review the diff).
class GoldenStructureText : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenStructureText, MatchesByteForByte) {
  const std::string name = GetParam();
  const std::string text = ExportFixture(name);
  const fs::path golden = test::StructureTextGoldenPath(name);
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; see tests/golden/README.md";
  const std::string expected = ReadText(golden);
  // The console writes each atom as it reads it: the same text.
  EXPECT_TRUE(test::DumpFixture(name) == text) << name << ": the console's dump differs from the export";
  if (text == expected) return;
  // Name the first differing line.
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < text.size() && i < expected.size() && text[i] == expected[i]) line += text[i++] == '\n';
  const auto lineAt = [](const std::string& s, std::size_t at) {
    const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return s.substr(from, s.find('\r', from) - from);
  };
  FAIL() << name << " differs from " << golden << " at line " << line << ":\n  got:      " << lineAt(text, i)
         << "\n  expected: " << lineAt(expected, i);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenStructureText, ::testing::ValuesIn(test::StructureTextGoldens()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

struct HeaderLine {
  int depth;
  std::int64_t offset;
  std::string type;
  std::int64_t size;
};

std::vector<HeaderLine> HeaderLines(const std::string& text) {
  static const std::regex kHeader("^( *)0x([0-9A-F]{16}) (.{4}) <Size : 0x([0-9A-F]{16})>.*$");
  std::vector<HeaderLine> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line, m, kHeader)) {
      out.push_back({static_cast<int>(m[1].length() / 6), static_cast<std::int64_t>(std::stoull(m[2], nullptr, 16)),
                     m[3], static_cast<std::int64_t>(std::stoull(m[4], nullptr, 16))});
    }
    start = end + 2;
  }
  return out;
}

bool IsBoxFile(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".mp4", ".mov", ".m4s", ".ismv", ".3gp", ".f4v", ".icpf"};
  return kExtensions.count(p.extension().string()) != 0;
}

// Every header line names a box that lies at its offset in the file with its
// code and size, inside its parent; the top level and the children of the
// plain containers are exactly what an independent walk finds.
TEST(StructureText, HeaderLinesAgreeWithTheFileBytes) {
  const std::set<std::string> plainContainers = {"moov", "trak", "mdia", "minf", "stbl", "dinf",
                                                 "edts", "mvex", "moof", "traf", "mfra"};
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TESSALY_FIXTURES_DIR)) {
    if (!entry.is_regular_file() || !IsBoxFile(entry.path())) continue;
    ++files;
    const std::string name = fs::relative(entry.path(), TESSALY_FIXTURES_DIR).string();
    const auto bytes = test::ReadFileBytes(entry.path().string());
    const auto fileSize = static_cast<std::int64_t>(bytes.size());
    const auto lines = HeaderLines(ExportFixture(name));
    ASSERT_FALSE(lines.empty()) << name;

    std::vector<const HeaderLine*> parents;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const HeaderLine& h = lines[i];
      const std::string where = name + " line of " + h.type + " at " + std::to_string(h.offset);
      ASSERT_GE(h.offset, 0) << where;
      ASSERT_LE(h.offset + 8, fileSize) << where;
      const std::uint8_t* p = bytes.data() + h.offset;
      std::int64_t size = ReadBE32(p);
      if (size == 1) size = static_cast<std::int64_t>(ReadBE64(p + 8));
      if (size == 0) size = fileSize - h.offset;
      // The header shows a NUL byte of the code as a blank (a wave terminator).
      std::string type(p + 4, p + 8);
      std::replace(type.begin(), type.end(), '\0', ' ');
      EXPECT_EQ(type, h.type) << where;
      EXPECT_EQ(size, h.size) << where;
      while (static_cast<int>(parents.size()) > h.depth) parents.pop_back();
      // The boxes of an RTP hint entry show among the sample description's
      // lines, deeper than a header of their own would put them.
      const bool inEntry = !parents.empty() && parents.back()->type == "stsd" &&
                           static_cast<int>(parents.size()) < h.depth;
      if (!inEntry) {
        ASSERT_EQ(static_cast<int>(parents.size()), h.depth) << where;
      }
      if (!parents.empty()) {
        EXPECT_GE(h.offset, parents.back()->offset + 8) << where;
        EXPECT_LE(h.offset + h.size, parents.back()->offset + parents.back()->size) << where;
      }
      parents.push_back(&h);
    }

    const auto childrenOf = [&](std::size_t index) {
      std::vector<HeaderLine> out;
      for (std::size_t j = index + 1; j < lines.size() && lines[j].depth > lines[index].depth; ++j)
        if (lines[j].depth == lines[index].depth + 1) out.push_back(lines[j]);
      return out;
    };
    const auto sameAsWalk = [&](const std::vector<HeaderLine>& shown, std::int64_t begin, std::int64_t end,
                                const std::string& where) {
      std::vector<test::WalkedBox> walked;
      test::WalkBoxes(bytes, begin, end, 0, [](const std::string&, std::int64_t) { return -1; }, walked);
      ASSERT_EQ(shown.size(), walked.size()) << where;
      for (std::size_t j = 0; j < walked.size(); ++j) {
        EXPECT_EQ(shown[j].offset, walked[j].offset) << where;
        EXPECT_EQ(shown[j].type, walked[j].type) << where;
        EXPECT_EQ(shown[j].size, walked[j].size) << where;
      }
    };
    std::vector<HeaderLine> top;
    for (const HeaderLine& h : lines)
      if (h.depth == 0) top.push_back(h);
    sameAsWalk(top, 0, fileSize, name + " top level");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const HeaderLine& h = lines[i];
      const std::vector<HeaderLine> children = childrenOf(i);
      // A container the model does not know shows no children.
      if (plainContainers.count(h.type) == 0 || children.empty()) continue;
      const std::int64_t header = ReadBE32(bytes.data() + h.offset) == 1 ? 16 : 8;
      sameAsWalk(children, h.offset + header, h.offset + h.size, name + " in " + h.type);
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace tessaly
