// Running out of memory, made to happen: this program's operator new refuses
// any request above a limit a test sets, as an exhausted machine would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "atoms/parser.h"
#include "box_builder.h"
#include "capture.h"
#include "memory_tree.h"
#include "presentation/atom_tree_builder.h"
#include "studio/console_dump.h"

namespace {

std::atomic<std::size_t> gLargestAllocation{static_cast<std::size_t>(-1)};

void* Allocate(std::size_t n) {
  if (n > gLargestAllocation.load()) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Box;

// Allocations above bytes fail while it lives.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t bytes) { gLargestAllocation = bytes; }
  ~AllocationLimit() { gLargestAllocation = static_cast<std::size_t>(-1); }
};

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessaly-oom-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    media_ = dir_ / "movie.mp4";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const test::Bytes& bytes) { test::WriteFileBytes(media_.string(), bytes); }
  // The console dump under the limit: its exit code, and its error line in err.
  int Dump(std::size_t limit, std::string& err) {
    std::FILE* out = std::tmpfile();
    std::FILE* errFile = std::tmpfile();
    const std::vector<std::string> args{"-dump_txt", "-i", media_.string(), "-o", (dir_ / "movie.txt").string()};
    int code;
    {
      AllocationLimit only(limit);
      code = RunConsoleDump(args, out, errFile);
    }
    err += test::ReadFileText(errFile);
    std::fclose(out);
    std::fclose(errFile);
    return code;
  }

  fs::path dir_, media_;
};

TEST_F(OutOfMemory, ALoaderThatRunsOutFailsTheLoadNamingTheBox) {
  // A run of a million sizes: 4 MB in the file, 16 MB of entries. Once the
  // dump came out whole but for this table, cut short without a word.
  Box trun = Box("trun").full(0, 0x200).u32(1000000);
  trun.zeros(4 * 1000000);
  Write(test::File({Box("ftyp").code("isom").u32(0),
                    Box("moof").child(Box("traf").children({Box("tfhd").full(0, 0).u32(1), trun}))}));
  std::string err;
  test::DebugCapture debug;
  EXPECT_EQ(Dump(8 << 20, err), 1);
  EXPECT_EQ(err, "TessalyStudio: cannot load " + media_.string() +
                     ": out of memory reading moof-traf-trun (Offset: 0x0000000000000030)\n");
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4trunBox.LoadFromMemory - out of memory."));
  EXPECT_FALSE(fs::exists(dir_ / "movie.txt"));

  // The parser says so to any caller.
  TQuickTimeParser parser;
  AllocationLimit only(8 << 20);
  EXPECT_EQ(parser.LoadFile(media_.string()), E_OUTOFMEMORY);
}

TEST_F(OutOfMemory, ATopLevelBoxTooLargeToHoldSaysSo) {
  // A moov of 64 MiB (a sparse file) where no more than 32 MiB can be had.
  const std::int64_t moovSize = std::int64_t{64} << 20;
  test::Bytes head = Box("ftyp").code("isom").u32(0).Build();
  test::PutBytes(head, Box("moov").large(static_cast<std::uint64_t>(moovSize)).Build());
  Write(head);
  ASSERT_EQ(::truncate(media_.c_str(), 16 + moovSize), 0);
  std::string err;
  test::DebugCapture debug;
  EXPECT_EQ(Dump(32 << 20, err), 1);
  EXPECT_EQ(err, "TessalyStudio: cannot load " + media_.string() +
                     ": out of memory: the moov atom/box at 0x0000000000000010 takes 67108864 bytes\n");
}

TEST_F(OutOfMemory, AnExportThatRunsOutIsNoSuccess) {
  Write(test::File({Box("ftyp").code("isom").u32(0), Box("free").zeros(8)}));
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(media_.string()), S_OK);
  const std::string target = (dir_ / "movie.txt").string();
  std::string reason;
  test::DebugCapture debug;
  bool written;
  {
    // Less than the text's buffer takes once it outgrows its first bytes.
    AllocationLimit only(64);
    written = ExportTXT(target, parser, &reason);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "out of memory");
  EXPECT_FALSE(fs::exists(dir_ / "movie.txt"));
}

}  // namespace
}  // namespace tessaly
