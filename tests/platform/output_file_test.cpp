/*
 * Checks an output file that collects its bytes in a temporary file beside the target and renames
 * it into place on Commit. The calls run Open, Write or WriteAt, then Commit; a failure on the way
 * sticks, and any end without a commit must leave the old target and no stray file. Further tests
 * cover targets that Open refuses, links, which are followed to the file they name, and devices,
 * which are written directly. The last test covers the set of protected files that Open consults,
 * which knows files by identity and not by path.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "capture.h"
#include "child_process.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ReadFileText;
using test::WriteFileText;

// Keeps the permission, setuid, setgid and sticky bits and drops the file type, so results compare
// directly with octal modes.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SafeOutputFile, CommitRenamesIntoPlaceKeepingTheMode) {
  test::TempFolder dir;
  const std::string target = dir / "out.txt";
  WriteFileText(target, "old");
  ::chmod(target.c_str(), 0640);
  TSafeOutputFile out;
  ASSERT_TRUE(out.Open(target)) << out.Error();
  ASSERT_TRUE(out.Write("new ") && out.Write("text"));
  // Nothing shows at the target before the commit.
  EXPECT_EQ(ReadFileText(target), "old");
  // The target and the temporary file. Sharing a folder keeps both on one file system, which an
  // atomic rename needs.
  EXPECT_EQ(dir.Names().size(), 2u);
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(ReadFileText(target), "new text");
  // Counts over both writes: 4 + 4 bytes.
  EXPECT_EQ(out.Written(), 8);
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"});
}

TEST(SafeOutputFile, NewFileTakesTheUmaskMode) {
  test::TempFolder dir;
  // A new file gets 0666 without the umask's bits: 0666 & ~027 = 0640. The umask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  const mode_t old = ::umask(027);
  TSafeOutputFile out;
  const bool ok = out.Open(dir / "new.txt") && out.Write("x") && out.Commit();
  ::umask(old);
  ASSERT_TRUE(ok) << out.Error();
  EXPECT_EQ(ModeOf(dir / "new.txt"), 0640u);
}

// A child process that writes part of an output and gets the signal; "" when
// the signal ended it.
std::string KilledWhileWriting(const std::string& target, int signal) {
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    // Without this the signal's default action would end the child at once, with no destructor run
    // and the temporary file left behind.
    RemoveTemporaryFilesOnSignals();
    TSafeOutputFile out;
    // If opening or writing fails, or raise returns, the child ends with code 3, which the parent
    // tells apart from death by signal. _exit keeps the forked copy from going on with the test
    // program.
    if (out.Open(target) && out.Write("partial")) ::raise(signal);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The cleanup must still let the process die of the same signal, so that its parent sees the
  // true cause and not an ordinary exit code.
  return WIFSIGNALED(status) && WTERMSIG(status) == signal ? "" : "the signal did not end the child";
}

// Every way to end without a commit leaves the target as it was and no temporary file.
TEST(SafeOutputFile, EndingWithoutCommitLeavesTheTarget) {
  const struct {
    const char* name;
    std::function<std::string(const std::string& target)> run;
  } cases[] = {
      {"abort",
       [](const std::string& target) -> std::string {
         TSafeOutputFile out;
         if (!out.Open(target) || !out.Write("partial")) return "open or write failed";
         out.Abort();
         // Abort is final: a later Commit has to report failure and must not put the partial text
         // in place.
         return out.Commit() ? "committed after abort" : "";
       }},
      {"destroyed",
       [](const std::string& target) -> std::string {
         TSafeOutputFile out;
         // The answer is worked out before out is destroyed; the caller then checks what the
         // destructor left in the folder.
         return out.Open(target) && out.Write("partial") ? "" : "open or write failed";
       }},
      {"full disk",
       [](const std::string& target) {
         // A child process takes the limit, so the rest of the test program can go on writing
         // files of any size.
         return test::RunInChild([&]() -> std::string {
           if (!test::LimitFileSize(16)) return "no limit";
           TSafeOutputFile out;
           if (!out.Open(target)) return "open failed: " + out.Error();
           if (out.Write(std::string(64, 'x'))) return "write past the limit succeeded";
           // A later write must fail too, or a file with a hole in its contents could be
           // committed.
           if (out.Write("more") || !out.Failed()) return "failure did not stick";
           if (out.Commit()) return "commit after failure succeeded";
           // The text of the first failure survives the refused Write and Commit that follow it.
           return out.Error() == "File too large" ? "" : "error: " + out.Error();
         });
       }},
      {"SIGINT", [](const std::string& target) { return KilledWhileWriting(target, SIGINT); }},
      {"SIGTERM", [](const std::string& target) { return KilledWhileWriting(target, SIGTERM); }},
      {"SIGHUP", [](const std::string& target) { return KilledWhileWriting(target, SIGHUP); }},
  };
  for (const auto& c : cases) {
    test::TempFolder dir;
    const std::string target = dir / "out.txt";
    WriteFileText(target, "old");
    EXPECT_EQ(c.run(target), "") << c.name;
    EXPECT_EQ(ReadFileText(target), "old") << c.name;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"}) << c.name;
  }
}

// Targets refused at Open: the target stays as it was and nothing is created.
TEST(SafeOutputFile, RefusedTargets) {
  const struct {
    const char* name;
    // Prepares the folder and answers the target to open.
    std::function<std::string(test::TempFolder& dir, TProtectedFiles& protectedFiles)> setup;
    // Set for cases that rest on permission bits, which root would bypass.
    bool unprivileged;
    const char* error;
  } cases[] = {
      {"protected file",
       [](test::TempFolder& dir, TProtectedFiles& p) {
         p.Add(dir / "movie.mp4");
         return dir / "movie.mp4";
       },
       false, "it is a file that is loaded or being read"},
      {"protected through a symlink",
       [](test::TempFolder& dir, TProtectedFiles& p) {
         p.Add(dir / "movie.mp4");
         // The link's text is relative to the folder that holds the link, so the bare name is
         // enough.
         fs::create_symlink("movie.mp4", dir.Path() / "link.mp4");
         return dir / "link.mp4";
       },
       false, "it is a file that is loaded or being read"},
      {"protected through a hard link",
       [](test::TempFolder& dir, TProtectedFiles& p) {
         p.Add(dir / "movie.mp4");
         // A hard link has no path to resolve; only the file's identity shows that both names mean
         // one file.
         fs::create_hard_link(dir.Path() / "movie.mp4", dir.Path() / "hard.mp4");
         return dir / "hard.mp4";
       },
       false, "it is a file that is loaded or being read"},
      {"protected by a symlinked path",
       [](test::TempFolder& dir, TProtectedFiles& p) {
         fs::create_symlink("movie.mp4", dir.Path() / "link.mp4");
         // Protected through the link but opened as "./movie.mp4": neither spelling matches the
         // other, so comparing paths would miss it.
         p.Add(dir / "link.mp4");
         return dir / "./movie.mp4";
       },
       false, "it is a file that is loaded or being read"},
      {"folder", [](test::TempFolder& dir, TProtectedFiles&) { return dir.Path().string(); }, false, "it is a folder"},
      {"read-only file in a writable folder",
       [](test::TempFolder& dir, TProtectedFiles&) {
         ::chmod(dir.Path().c_str(), 0777);
         ::chmod((dir / "movie.mp4").c_str(), 0444);
         // The folder would allow a rename over the file, so the refusal has to come from the
         // file's own mode.
         return dir / "movie.mp4";
       },
       true, "Permission denied"},
      {"read-only folder",
       [](test::TempFolder& dir, TProtectedFiles&) {
         ::chmod(dir.Path().c_str(), 0555);
         // The target does not exist yet; what fails here is creating a file in the folder.
         return dir / "new.txt";
       },
       true, "cannot create a file in"},
      {"missing folder", [](test::TempFolder& dir, TProtectedFiles&) { return dir / "no/new.txt"; }, false,
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    test::TempFolder dir;
    WriteFileText(dir / "movie.mp4", "media");
    TProtectedFiles protectedFiles;
    const std::string target = c.setup(dir, protectedFiles);
    // Listed after setup, so that the links it made count as part of the expected state.
    const auto names = dir.Names();
    auto open = [&]() -> std::string {
      TSafeOutputFile out;
      if (out.Open(target, &protectedFiles)) return "opened";
      if (out.Error().find(c.error) == std::string::npos) return "error: " + out.Error();
      // An object whose Open was refused must refuse the later calls as well.
      return out.Write("x") || out.Commit() ? "written after a refused open" : "";
    };
    // The chmod that follows gives back the access that the read-only folder case took away, so
    // the checks and the removal of the folder can work.
    EXPECT_EQ(c.unprivileged ? test::RunUnprivileged(open) : open(), "") << c.name;
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(ReadFileText(dir / "movie.mp4"), "media") << c.name;
    EXPECT_EQ(dir.Names(), names) << c.name;
  }
}

TEST(SafeOutputFile, SymlinksAreWrittenThrough) {
  test::TempFolder dir;
  fs::create_directory(dir.Path() / "real");
  WriteFileText(dir / "real/old.txt", "old");
  fs::create_symlink("real/old.txt", dir.Path() / "to-old.txt");
  // Points to a file that does not exist yet; writing through the link must create it inside
  // "real".
  fs::create_symlink("real/none.txt", dir.Path() / "dangling.txt");
  for (const char* link : {"to-old.txt", "dangling.txt"}) {
    TSafeOutputFile out;
    // Each file receives its link's name as text, so reading back shows which write arrived where.
    ASSERT_TRUE(out.Open(dir / link) && out.Write(link) && out.Commit()) << link << ": " << out.Error();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
    EXPECT_EQ(ReadFileText(dir / link), link);
  }
  EXPECT_EQ(ReadFileText(dir / "real/none.txt"), "dangling.txt");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dangling.txt", "real", "to-old.txt"}));
}

TEST(SafeOutputFile, LinkLoopIsRefused) {
  test::TempFolder dir;
  // Following a leads to b and back to a, so resolving must give up and not run on.
  fs::create_symlink("b", dir.Path() / "a");
  fs::create_symlink("a", dir.Path() / "b");
  TSafeOutputFile out;
  EXPECT_FALSE(out.Open(dir / "a"));
  EXPECT_NE(out.Error().find("symbolic links"), std::string::npos) << out.Error();
}

TEST(SafeOutputFile, DevicesAreWrittenInPlace) {
  TSafeOutputFile null;
  // Committing by rename would replace the device node with a regular file; the check at the end
  // of the test makes sure it is still a device.
  ASSERT_TRUE(null.Open("/dev/null") && null.Write("discarded") && null.Commit()) << null.Error();
  TSafeOutputFile full;
  // This device opens normally and fails each write for lack of space, so the error shows at Write
  // and not at Open.
  ASSERT_TRUE(full.Open("/dev/full")) << full.Error();
  EXPECT_FALSE(full.Write("x"));
  EXPECT_FALSE(full.Commit());
  EXPECT_EQ(full.Error(), "No space left on device");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SafeOutputFile, WriteAtRewritesOnlyWhatWasWritten) {
  test::TempFolder dir;
  const std::string target = dir / "out.bin";
  TSafeOutputFile out;
  ASSERT_TRUE(out.Open(target) && out.Write("....body")) << out.Error();
  // Fills in a header once the body is known: the four dots become "head". Written stays at 8,
  // since rewriting adds no length.
  ASSERT_TRUE(out.WriteAt(0, "head", 4)) << out.Error();
  EXPECT_EQ(out.Written(), 8);
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(ReadFileText(target), "headbody");

  // With 8 bytes written, offset 6 and count 3 would end at 9, one past the end; the other two
  // pairs have a negative offset and a negative count.
  for (auto [offset, count] : {std::pair<std::int64_t, std::int64_t>{6, 3}, {-1, 1}, {0, -1}}) {
    TSafeOutputFile bad;
    ASSERT_TRUE(bad.Open(target) && bad.Write("12345678"));
    EXPECT_FALSE(bad.WriteAt(offset, "xyz", count)) << offset;
    EXPECT_FALSE(bad.Commit()) << offset;  // the failure sticks
  }
  EXPECT_EQ(ReadFileText(target), "headbody");
  TSafeOutputFile device;
  ASSERT_TRUE(device.Open("/dev/null") && device.Write("1234"));
  // Bytes already sent to a device cannot be taken back, so rewriting is refused even inside the
  // written range.
  EXPECT_FALSE(device.WriteAt(0, "x", 1));
}

TEST(ProtectedFiles, IdentityNotName) {
  test::TempFolder dir;
  WriteFileText(dir / "a", "a");
  WriteFileText(dir / "b", "b");
  TProtectedFiles files;
  files.Add(dir / "a");
  // A missing file has no identity to record, so adding it changes nothing and Contains stays
  // false for it.
  files.Add(dir / "missing");
  // Leaves the folder and enters it again: another spelling of the same file.
  EXPECT_TRUE(files.Contains(dir.Path().string() + "/../" + dir.Path().filename().string() + "/a"));
  EXPECT_FALSE(files.Contains(dir / "b"));
  EXPECT_FALSE(files.Contains(dir / "missing"));
  const int fd = ::open((dir / "a").c_str(), O_RDONLY);
  EXPECT_TRUE(files.ContainsDescriptor(fd));
  ::close(fd);
  // Replaced under the same name: another file.
  fs::rename(dir.Path() / "b", dir.Path() / "a");
  // The rename put b's file under the name a, while the recorded identity is that of the old file.
  EXPECT_FALSE(files.Contains(dir / "a"));
  files.Add(dir / "a");
  // Remove also goes by the file that the path names now, which the line before has just added.
  files.Remove(dir / "a");
  EXPECT_FALSE(files.Contains(dir / "a"));
}

}  // namespace
}  // namespace tessaly
