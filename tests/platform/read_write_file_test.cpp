/*
 * Checks a file that is opened for reading and writing in place, with no temporary copy. Requests
 * outside the file or with negative numbers are refused before anything changes, and a failed
 * append is undone.
 */
#include "platform/read_write_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "capture.h"
#include "child_process.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::ReadFileText;
using test::WriteFileText;

TEST(ReadWriteFile, PositionedWritesReadsAndTruncate) {
  test::TempFolder dir;
  const std::string path = dir / "f.bin";
  WriteFileText(path, "0123456789");
  TReadWriteFile file;
  ASSERT_TRUE(file.Open(path)) << file.Error();
  EXPECT_EQ(file.Size(), 10);
  // The contents go from "0123456789" to "01ab456789", then to "01ab456789XYZ"; four bytes from
  // offset 1 are "1ab4", and cutting to 5 leaves "01ab4".
  ASSERT_TRUE(file.WriteAt(2, "ab", 2));
  ASSERT_TRUE(file.Append("XYZ", 3));
  char four[4] = {};
  ASSERT_TRUE(file.ReadAt(1, four, 4));
  EXPECT_EQ(std::string(four, 4), "1ab4");
  ASSERT_TRUE(file.Truncate(5));
  ASSERT_TRUE(file.Sync());
  EXPECT_EQ(ReadFileText(path), "01ab4");
  EXPECT_TRUE(file.Error().empty());
}

TEST(ReadWriteFile, BadRequestsFailWithoutTouchingTheFile) {
  test::TempFolder dir;
  const std::string path = dir / "f.bin";
  WriteFileText(path, "0123456789");
  TReadWriteFile file;
  ASSERT_TRUE(file.Open(path));
  char buffer[16] = {};
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // 8 + 4 = 12 lies beyond the 10 bytes; a short read counts as a failure.
  EXPECT_FALSE(file.ReadAt(8, buffer, 4));  // past the end
  EXPECT_EQ(file.Error(), "the file ends before the bytes asked for");
  EXPECT_FALSE(file.ReadAt(-1, buffer, 1));
  // Offset plus count would overflow the 64-bit integer, so the range test must not rely on that
  // sum.
  EXPECT_FALSE(file.WriteAt(kMax, buffer, 2));
  EXPECT_FALSE(file.WriteAt(0, buffer, -1));
  EXPECT_FALSE(file.Truncate(-1));
  EXPECT_EQ(ReadFileText(path), "0123456789");

  // Open must not create a missing file, and it refuses a folder.
  for (const std::string& bad : {dir / "missing", dir.Path().string()}) {
    TReadWriteFile other;
    EXPECT_FALSE(other.Open(bad)) << bad;
    EXPECT_FALSE(other.Error().empty());
    EXPECT_FALSE(other.WriteAt(0, "x", 1));
  }
}

TEST(ReadWriteFile, FailedAppendTruncatesBackToTheOldLength) {
  test::TempFolder dir;
  const std::string path = dir / "f.bin";
  WriteFileText(path, std::string(50, 'a'));
  EXPECT_EQ(test::RunInChild([&]() -> std::string {
              if (!test::LimitFileSize(100)) return "no limit";
              TReadWriteFile file;
              if (!file.Open(path)) return file.Error();
              // 50 + 200 bytes cross the limit of 100, so part of the append may already be on
              // disk when it fails. The check after the child's end expects the first 50 bytes
              // alone.
              if (file.Append(std::string(200, 'b').data(), 200)) return "append past the limit succeeded";
              return file.Error() == "File too large" ? "" : "error: " + file.Error();
            }),
            "");
  EXPECT_EQ(ReadFileText(path), std::string(50, 'a'));
}

}  // namespace
}  // namespace tessaly
