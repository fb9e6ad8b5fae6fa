// Every committed media fixture loads, and every atom's offset and size agree
// with an independent walk of the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <typeinfo>

#include "atoms/parser.h"
#include "atoms/utility.h"
#include "box_walker.h"
#include "capture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Containers whose children start right after the header.
const std::set<std::string> kPlainContainers = {"moov", "trak", "mdia", "minf", "stbl", "dinf",
                                                 "edts", "mvex", "moof", "traf", "mfra"};

// The callback answers -1 for each box, which keeps the walk from descending, so the result is one
// level of boxes. CompareChildren does the recursion itself.
std::vector<test::WalkedBox> WalkChildren(const std::vector<std::uint8_t>& bytes, std::int64_t begin,
                                          std::int64_t end) {
  std::vector<test::WalkedBox> out;
  test::WalkBoxes(bytes, begin, end, 0, [](const std::string&, std::int64_t) { return -1; }, out);
  return out;
}

// The ASSERT on the counts guards the indexing below. It leaves only the current call, so after a
// mismatch in one container the caller still goes on to the next sibling.
void CompareChildren(const TQTBaseAtom& atom, const std::vector<std::uint8_t>& bytes, std::int64_t begin,
                     std::int64_t end, const std::string& where) {
  const auto walked = WalkChildren(bytes, begin, end);
  ASSERT_EQ(static_cast<std::size_t>(atom.ChildCount()), walked.size()) << where;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const TQTBaseAtom& child = *atom.ChildAtom(static_cast<int>(i));
    const std::string name = where + "/" + walked[i].type;
    EXPECT_EQ(child.AtomOffset(), walked[i].offset) << name;
    EXPECT_EQ(child.GetAtomSize(), walked[i].size) << name;
    EXPECT_EQ(FourCCToString(child.AtomType()), walked[i].type) << name;
    // A modelled container must hold exactly the boxes of its bytes.
    if (kPlainContainers.count(walked[i].type) != 0 && typeid(child) != typeid(TQTBaseAtom)) {
      // Children start after the header: a container at 32 with size 1000 and an 8-byte header is
      // compared over 40 to 1032. A child that is a plain TQTBaseAtom is not entered.
      const std::int64_t header = child.HeaderSize();
      CompareChildren(child, bytes, walked[i].offset + header, walked[i].offset + walked[i].size, name);
    }
  }
}

// Only the last extension counts, and its case matters: "a.mp4.packets.csv" is skipped because its
// extension is ".csv".
bool IsMediaFile(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".mp4", ".mov", ".m4s", ".ismv", ".3gp", ".f4v",
                                                    ".m4a", ".icpf", ".3g2"};
  return kExtensions.count(p.extension().string()) != 0;
}

TEST(Fixtures, EveryFileLoadsAndMatchesAnIndependentWalk) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TESSALY_FIXTURES_DIR)) {
    if (!entry.is_regular_file() || !IsMediaFile(entry.path())) continue;
    ++files;
    const std::string path = entry.path().string();
    const auto bytes = test::ReadFileBytes(path);
    TQuickTimeParser parser;
    test::ReportCollector reports;
    parser.SetReportFunction(reports.Function());
    // A file that does not load ends the whole test, so the files after it go unchecked.
    ASSERT_EQ(parser.LoadFile(path), S_OK) << path;
    // Reports of other types are tolerated; type 3 fails the test.
    for (const auto& r : reports.records) EXPECT_NE(r.type, 3) << path << ": " << r.message;
    CompareChildren(*parser.MainAtom(), bytes, 0, static_cast<std::int64_t>(bytes.size()), path);
  }
  // Without a minimum count, a directory with no media files would pass with nothing compared.
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace tessaly
