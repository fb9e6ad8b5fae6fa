/*
 * Exercises TBuffer, a byte queue kept in one block of storage: bytes are appended behind Last,
 * read from Head and consumed by moving First forward. Left counts just the space behind Last, so
 * consumed space in front returns through Compact, a growth, an accepted SetSize or a full
 * emptying. The tests check indexes, size and unread bytes together, because a wrong move can
 * leave one of them right.
 */
#include "plugin_framework/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace tessaly {
namespace {

std::string Unread(const TBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Head()), b.Len()); }

// The assertion leaves this helper alone, so a test goes on after a failed add and its later
// checks fail too.
void Add(TBuffer& b, const std::string& s) { ASSERT_TRUE(b.AddData(s.data(), static_cast<std::int32_t>(s.size()))); }

TEST(Buffer, WithoutStorageTheFirstAddAllocatesExactlyWhatIsMissing) {
  // A negative increment is taken as 0, so growth adds just the missing bytes: 0 + 10 = 10.
  TBuffer b(0, -5);
  EXPECT_EQ(b.Buf(), nullptr);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Increment(), 0);
  EXPECT_EQ(b.Head(), nullptr);
  Add(b, "0123456789");
  EXPECT_EQ(b.Size(), 10);
  EXPECT_EQ(b.Left(), 0);
  EXPECT_EQ(Unread(b), "0123456789");
}

TEST(Buffer, GrowthIsAtLeastTheIncrementAndMovesUnreadBytesToTheFront) {
  TBuffer b(8, 100);
  Add(b, "abcdefgh");
  ASSERT_TRUE(b.SetFirst(5));
  EXPECT_EQ(b.Left(), 0);  // consumed space is not free until Compact
  // Last is 8 and nothing is free, so two bytes force a growth to 8 + max(100, 2) = 108. The three
  // unread bytes move to the front and Last becomes 3 + 2 = 5.
  Add(b, "XY");
  EXPECT_EQ(b.First(), 0);
  EXPECT_EQ(b.Last(), 5);
  EXPECT_EQ(b.Size(), 108);  // old Last + the larger of the increment and the data
  EXPECT_EQ(Unread(b), "fghXY");
}

TEST(Buffer, CompactMakesConsumedSpaceFree) {
  TBuffer b(10, 0);
  Add(b, "0123456");
  ASSERT_TRUE(b.SetFirst(4));
  EXPECT_EQ(b.Left(), 3);
  b.Compact();
  EXPECT_EQ(b.First(), 0);
  EXPECT_EQ(b.Last(), 3);
  EXPECT_EQ(b.Left(), 7);
  EXPECT_EQ(Unread(b), "456");
  // Seven bytes fill the seven free ones exactly, so no growth happens.
  Add(b, "789abcd");
  EXPECT_EQ(b.Size(), 10);
  EXPECT_EQ(Unread(b), "456789abcd");
}

TEST(Buffer, SetFirstAtOrPastLastEmptiesAndResetsBothIndexes) {
  for (std::int32_t value : {6, 7, std::numeric_limits<std::int32_t>::max()}) {
    TBuffer b(16, 0);
    Add(b, "abcdef");
    ASSERT_TRUE(b.SetFirst(2));
    ASSERT_TRUE(b.SetFirst(value));
    EXPECT_EQ(b.First(), 0) << value;
    EXPECT_EQ(b.Last(), 0) << value;
    EXPECT_EQ(b.Size(), 16) << value;
  }
}

TEST(Buffer, RefusedRequestsLeaveTheContentAlone) {
  TBuffer b(16, 0);
  Add(b, "abcdefgh");
  ASSERT_TRUE(b.SetFirst(2));
  EXPECT_FALSE(b.SetSize(5));  // below the 6 unread bytes
  EXPECT_FALSE(b.SetFirst(-1));
  EXPECT_FALSE(b.AddData("x", -1));
  EXPECT_FALSE(b.AddData(nullptr, 4));
  EXPECT_FALSE(b.AddData("x", std::numeric_limits<std::int32_t>::max() - 3));  // 6 + that overflows
  EXPECT_EQ(b.Size(), 16);
  EXPECT_EQ(b.First(), 2);
  EXPECT_EQ(Unread(b), "cdefgh");
  EXPECT_TRUE(b.AddData(nullptr, 0));
  // Six is the smallest size that still holds the unread bytes; the two consumed ones are dropped.
  ASSERT_TRUE(b.SetSize(6));
  EXPECT_EQ(b.First(), 0);
  EXPECT_EQ(Unread(b), "cdefgh");
  EXPECT_EQ(b.Left(), 0);
}

TEST(Buffer, EmptyKeepsTheStorage) {
  TBuffer b(4, 0);
  Add(b, "abc");
  b.Empty();
  EXPECT_EQ(b.Len(), 0);
  EXPECT_EQ(b.Left(), 4);
  EXPECT_NE(b.Buf(), nullptr);
}

// The consumer step of the readers (copy from the head, SetFirst, Compact)
// keeps every byte in order through many growths.
TEST(Buffer, ConsumerStepDeliversEveryByteInOrder) {
  TBuffer b(0, 0);
  std::vector<std::uint8_t> source(100000);
  std::iota(source.begin(), source.end(), std::uint8_t{0});
  std::vector<std::uint8_t> out;
  std::size_t added = 0;
  std::int32_t step = 1;
  while (out.size() < source.size()) {
    // The chunk is 0 when step is a multiple of 1013 or the source is used up; the loop then only
    // drains.
    const auto chunk = std::min<std::size_t>(static_cast<std::size_t>(step * 7 % 1013), source.size() - added);
    if (chunk > 0) {
      ASSERT_TRUE(b.AddData(source.data() + added, static_cast<std::int32_t>(chunk)));
    }
    added += chunk;
    const std::int32_t n = std::min(b.Len(), step * 5 % 997 + 1);
    out.insert(out.end(), b.Head(), b.Head() + n);
    ASSERT_TRUE(b.SetFirst(b.First() + n));
    b.Compact();
    ++step;
  }
  EXPECT_EQ(out, source);
}

}  // namespace
}  // namespace tessaly
