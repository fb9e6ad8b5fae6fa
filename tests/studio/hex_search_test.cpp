/*
 * Runs THexSearch against real files and checks where patterns are found and how a search ends. A
 * file is loaded first, then a search is started at an offset and goes on by itself while the test
 * polls GetState; the found position is read once WaitForEnd has seen the end. Text patterns
 * become bytes as SearchTextBytes defines and match ASCII letters in either case, while byte
 * patterns match exactly. The later tests cover refused calls, stopping or replacing a running
 * search, and a file cut short after loading.
 */
#include "studio/hex_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Offsets are built from the real block size, so a pattern laid across a block end stays there if
// the size changes.
constexpr std::int64_t kBlock = THexSearch::kBlockSize;

using test::SparseFile;

// Waits for a state other than searching; the state seen.
std::int32_t WaitForEnd(const THexSearch& search, std::chrono::milliseconds bound = 20s) {
  const auto until = Clock::now() + bound;
  // Returned unchanged when the bound runs out, so a stuck search fails the caller's state check
  // instead of hanging the test.
  std::int32_t state = THexSearch::kStateSearching;
  while (Clock::now() < until) {
    search.GetState(state);
    if (state != THexSearch::kStateSearching) break;
    std::this_thread::sleep_for(1ms);
  }
  return state;
}

std::int64_t FoundAt(const THexSearch& search) {
  std::int64_t pos = -1;
  search.GetFoundPos(pos);
  return pos;
}

TEST(SearchTextBytes, TheHexPanesCharactersWhenAllMapElseUtf8) {
  // The input is UTF-8. One character without a byte in the map, such as the euro sign, keeps the
  // whole text in UTF-8, so é stays C3 A9 beside it. A tab is not in the map either, but its UTF-8
  // form is the same single byte.
  const struct {
    std::string text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"moov", {'m', 'o', 'o', 'v'}},
      {"caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},           // é is shown for the byte E9
      {"\xC3\xBF\xC2\xA0", {0xFF, 0xA0}},               // the top of the map
      {"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}},             // no byte shows the euro sign
      {"\xC3\xA9\xE2\x82\xAC", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},  // one unmapped: all UTF-8
      {"a\xC2\xAD", {'a', 0xC2, 0xAD}},                 // the soft hyphen shows as '.'
      {"tab\t", {'t', 'a', 'b', '\t'}},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchTextBytes(c.text), c.bytes) << c.text;
}

// search is declared after dir and so destroyed first: a search still running has ended before dir
// goes.
class HexSearchTest : public testing::Test {
 protected:
  test::TempFolder dir;
  THexSearch search;
};

TEST_F(HexSearchTest, TextAndBytePatternsAreFoundWhereTheyStand) {
  const std::int64_t size = 3 * kBlock;
  const std::string file = SparseFile(dir / "blocks.bin", size,
                                      {{0, "ftyp"},
                                       {kBlock - 2, "EDGE"},  // across the first block's end
                                       {2 * kBlock + 100, "Moov"},
                                       {2 * kBlock + 200, "caf\xE9"},
                                       {2 * kBlock + 300, "\xE2\x82\xAC!"},
                                       {size - 3, "END"}});
  ASSERT_TRUE(search.LoadFile(file));
  // A start on the match itself still finds it, as the second moov case shows. A start at or past
  // the end is accepted and ends as not found. É maps to C9 while the file holds E9, and folding
  // does not join the two.
  const struct {
    std::string text;
    std::int64_t start;
    std::int64_t found;  // -1: not found
  } cases[] = {
      {"ftyp", 0, 0},
      {"FTYP", 0, 0},
      {"edge", 0, kBlock - 2},
      {"moov", 0, 2 * kBlock + 100},
      {"MOOV", 2 * kBlock + 100, 2 * kBlock + 100},
      {"caf\xC3\xA9", 0, 2 * kBlock + 200},
      {"CAF\xC3\x89", 0, -1},  // É is not é: only ASCII letters fold
      {"\xE2\x82\xAC!", 0, 2 * kBlock + 300},
      {"END", 0, size - 3},
      {"D", size - 1, size - 1},  // the last byte
      {"absent", 0, -1},
      {"ftyp", size, -1},         // at the end
      {"ftyp", size + 10, -1},    // past it
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(search.SearchTextFromPos(c.text, c.start)) << c.text;
    const std::int32_t state = WaitForEnd(search);
    if (c.found < 0) {
      EXPECT_EQ(state, THexSearch::kStateNotFound) << c.text;
    } else {
      EXPECT_EQ(state, THexSearch::kStateFound) << c.text;
      EXPECT_EQ(FoundAt(search), c.found) << c.text;
    }
  }
  // A match covers the pattern's bytes, not its UTF-8 length.
  ASSERT_TRUE(search.SearchTextFromPos("caf\xC3\xA9", 0));
  // Three letters and E9 make 4 bytes, where the UTF-8 text has 5.
  EXPECT_EQ(search.SearchBlockLength(), 4);
  EXPECT_EQ(WaitForEnd(search), THexSearch::kStateFound);
}

TEST_F(HexSearchTest, BytePatternsMatchExactly) {
  // The explicit length 7 keeps the leading zero byte, at which a plain C string would end. The
  // lower-case copy comes first, so a search that ignored case would stop at 1000 instead of 2000.
  const std::string file = SparseFile(dir / "bytes.bin", 4096, {{1000, std::string("\x00\x01moov\xFF", 7)}, {2000, std::string("\x00\x01MOOV\xFF", 7)}});
  ASSERT_TRUE(search.LoadFile(file));
  const std::uint8_t upper[] = {0, 1, 'M', 'O', 'O', 'V', 0xFF};
  ASSERT_TRUE(search.SearchDataFromPos(upper, sizeof upper, 0));
  ASSERT_EQ(WaitForEnd(search), THexSearch::kStateFound);
  EXPECT_EQ(FoundAt(search), 2000);
  EXPECT_EQ(search.SearchBlockLength(), 7);

  // More than 256 bytes: refused, the state stays.
  const std::vector<std::uint8_t> tooLong(257, 1);
  EXPECT_FALSE(search.SearchDataFromPos(tooLong.data(), 257, 0));
  std::int32_t state = 0;
  search.GetState(state);
  EXPECT_EQ(state, THexSearch::kStateFound);
  // 256 bytes is the longest pattern taken. The file holds zeros up to offset 1000, so this one
  // matches.
  const std::vector<std::uint8_t> longest(256, 0);
  EXPECT_TRUE(search.SearchDataFromPos(longest.data(), 256, 0));
  EXPECT_EQ(WaitForEnd(search), THexSearch::kStateFound);
}

TEST_F(HexSearchTest, SearchNextGoesOnOneByteAfterTheMatch) {
  // The five letters hold the pattern at 100 and at 101. From 102 only three are left, so the
  // third search finds nothing; a step by the pattern's length would miss 101.
  const std::string file = SparseFile(dir / "next.bin", 1000, {{100, "aaaaa"}});
  ASSERT_TRUE(search.LoadFile(file));
  EXPECT_FALSE(search.SearchNext());  // nothing searched yet
  ASSERT_TRUE(search.SearchTextFromPos("AAAA", 0));
  ASSERT_EQ(WaitForEnd(search), THexSearch::kStateFound);
  EXPECT_EQ(FoundAt(search), 100);
  ASSERT_TRUE(search.SearchNext());
  ASSERT_EQ(WaitForEnd(search), THexSearch::kStateFound);
  EXPECT_EQ(FoundAt(search), 101);
  ASSERT_TRUE(search.SearchNext());
  EXPECT_EQ(WaitForEnd(search), THexSearch::kStateNotFound);
}

TEST_F(HexSearchTest, RefusesAnEmptyTextANegativeStartAndNoFile) {
  test::DebugCapture debug;
  EXPECT_FALSE(search.SearchTextFromPos("moov", 0));  // no file
  EXPECT_FALSE(search.LoadFile(dir / "missing.bin"));
  // With a file loaded, the refusals below come from the empty text and the negative start.
  // Neither starts a search, so the state stays idle.
  const std::string file = SparseFile(dir / "small.bin", 100, {});
  ASSERT_TRUE(search.LoadFile(file));
  EXPECT_FALSE(search.SearchTextFromPos("", 0));
  EXPECT_TRUE(debug.Has("Error in THexSearch.SearchTextFromPos call..."));
  EXPECT_FALSE(search.SearchTextFromPos("moov", -1));
  std::int32_t state = -1;
  search.GetState(state);
  EXPECT_EQ(state, THexSearch::kStateIdle);
}

// The 1 GiB file with the pattern in its last bytes; the search itself is
// measured in bench/ as well.
TEST_F(HexSearchTest, OneGibibyteSparseFileFindsItsLastBytesAndCancelStopsWithinASecond) {
  const std::int64_t size = std::int64_t{1} << 30;
  const std::string file = SparseFile(dir / "big.bin", size, {{size - 8, "TESSALY!"}});
  ASSERT_TRUE(search.LoadFile(file));

  const auto started = Clock::now();
  ASSERT_TRUE(search.SearchTextFromPos("tessaly!", 0));
  ASSERT_EQ(WaitForEnd(search, 60s), THexSearch::kStateFound);
  EXPECT_EQ(FoundAt(search), size - 8);
  std::int64_t current = 0;
  double percent = 0;
  search.GetSearchCurrentPos(current, percent);
  // The position stays at the start of the match, 8 bytes short of 1 GiB, which is still 100
  // percent within the 0.001 allowed.
  EXPECT_EQ(current, size - 8);
  EXPECT_NEAR(percent, 100.0, 0.001);
  const auto took = Clock::now() - started;
  RecordProperty("search_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  // Cancel part-way: within a second, ends idle and never "not found".
  ASSERT_TRUE(search.SearchTextFromPos("absent", 0));
  // Lets the scan get under way. It must not reach the end in this time, since the checks below
  // want the idle state and a position below size.
  std::this_thread::sleep_for(20ms);
  const auto stopAsked = Clock::now();
  // The search has to be over when SearchStop returns, as the state is read next without polling.
  EXPECT_TRUE(search.SearchStop());
  EXPECT_LT(Clock::now() - stopAsked, 1s);
  std::int32_t state = -1;
  search.GetState(state);
  EXPECT_EQ(state, THexSearch::kStateIdle);
  search.GetSearchCurrentPos(current, percent);
  EXPECT_LT(current, size);
}

TEST_F(HexSearchTest, ANewSearchBeginsOnlyAfterTheOldOneEnded) {
  const std::int64_t size = std::int64_t{256} << 20;
  const std::string file = SparseFile(dir / "two.bin", size, {{10, "first"}});
  ASSERT_TRUE(search.LoadFile(file));
  ASSERT_TRUE(search.SearchTextFromPos("absent", 0));
  // The long search is stopped first; the new one runs on its own parameters.
  ASSERT_TRUE(search.SearchTextFromPos("first", 0));
  // The file does not hold the first pattern, so a match at 10 can come only from the second
  // search.
  EXPECT_EQ(WaitForEnd(search), THexSearch::kStateFound);
  EXPECT_EQ(FoundAt(search), 10);
  // Loading another file and destruction wait for a running search too.
  ASSERT_TRUE(search.SearchTextFromPos("absent", 0));
  EXPECT_TRUE(search.LoadFile(file));
  std::int32_t state = -1;
  search.GetState(state);
  EXPECT_EQ(state, THexSearch::kStateIdle);
  auto other = std::make_unique<THexSearch>();
  ASSERT_TRUE(other->LoadFile(file));
  ASSERT_TRUE(other->SearchTextFromPos("absent", 0));
  const auto destroyed = Clock::now();
  other.reset();
  EXPECT_LT(Clock::now() - destroyed, 1s);
}

TEST_F(HexSearchTest, AFileThatShrankEndsNotFound) {
  const std::string file = SparseFile(dir / "shrinks.bin", 3 * kBlock, {{3 * kBlock - 4, "tail"}});
  ASSERT_TRUE(search.LoadFile(file));
  // The file is cut to one block after LoadFile took it, and the pattern goes with the rest.
  // Reading ends early, which must count as not found and not leave the state at searching.
  ASSERT_EQ(::truncate(file.c_str(), kBlock), 0);
  ASSERT_TRUE(search.SearchTextFromPos("tail", 0));
  EXPECT_EQ(WaitForEnd(search), THexSearch::kStateNotFound);
}

}  // namespace
}  // namespace tessaly
