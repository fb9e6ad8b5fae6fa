/*
 * Checks a settings store that maps registry-style keys to ini files under a configuration folder.
 * Writes stay pending in the store, where its own reads see them, until Flush or the destructor
 * merges them into the file. Since several stores, threads and processes may share one file, a
 * flush must keep the values that others wrote in the meantime. The fixture points the
 * configuration folder into a temporary one, so no test touches the user's settings.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <optional>

#include "capture.h"
#include "env_scope.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ReadFileText;
using test::EnvScope;
using test::WriteFileText;

constexpr const char* kStudioKey = "SOFTWARE\\Orvane Media Solutions\\TessalyStudio";
// Ends in a backslash, unlike the similar key in the section test; both forms must name a section
// without one.
constexpr const char* kProbeKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\Mpeg2VProbe\\ValidationSettings\\";

class SettingsStore : public ::testing::Test {
 protected:
  test::TempFolder dir_;
  // Uses dir_, so it must be declared after it. Destruction runs the other way: the environment is
  // restored before the folder goes.
  EnvScope config_{"TESSALY_CONFIG_DIR", dir_ / "config"};
  std::string StudioFile() const { return dir_ / "config/Orvane Media Solutions/TessalyStudio.ini"; }
};

TEST_F(SettingsStore, RoundTripThroughTheFile) {
  {
    TSettingsStore store(kStudioKey);
    EXPECT_EQ(store.FileName(), StudioFile());
    store.WriteInt32("FormTop", -5);
    store.WriteInt32("LastUsedModules", -1);
    store.WriteBool("QuickViewVisible", false);
    // Needs more than 32 bits, so it shows that the value is not cut on the way.
    store.WriteInteger("Big", 1LL << 40);
    // The name holds the separator; the value holds a backslash, a line break and outer blanks,
    // which would be lost or misread if written unescaped.
    store.WriteString("Odd name=x", " a\\b\r\nc = d\t");
    // Pending values read back before the flush.
    EXPECT_EQ(store.ReadInt32("FormTop"), -5);
    ASSERT_TRUE(store.Flush());
  }
  TSettingsStore store(kStudioKey);
  EXPECT_EQ(store.ReadInt32("FormTop"), -5);
  EXPECT_EQ(store.ReadInt32("LastUsedModules"), -1);
  EXPECT_EQ(store.ReadBool("QuickViewVisible"), false);
  EXPECT_EQ(store.ReadInteger("Big"), 1LL << 40);
  EXPECT_EQ(store.ReadString("Odd name=x"), " a\\b\r\nc = d\t");
  EXPECT_EQ(store.ReadInt32("Missing"), std::nullopt);
}

TEST_F(SettingsStore, DeeperKeysAreSectionsOfTheirTopKeyFile) {
  {
    TSettingsStore probe(kProbeKey);
    probe.WriteInt32("213_Enabled", 0);
    probe.WriteInt32("213_Type", 2);
    TSettingsStore other("SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\Mpeg4VProbe\\ValidationSettings");
    other.WriteInt32("213_Type", 3);
    // Both flush at their end.
  }
  const std::string file = dir_ / "config/Orvane Media Solutions/Kestrix.ini";
  // Locals are destroyed in reverse order, so other flushes first and its section leads the file.
  // The second flush adds its own section and keeps the first.
  EXPECT_EQ(ReadFileText(file),
            "[Modules\\Mpeg4VProbe\\ValidationSettings]\n213_Type=3\n\n"
            "[Modules\\Mpeg2VProbe\\ValidationSettings]\n213_Enabled=0\n213_Type=2\n");
  TSettingsStore probe(kProbeKey);
  EXPECT_EQ(probe.ReadInt32("213_Type"), 2);
  EXPECT_EQ(probe.ReadBool("213_Enabled"), false);
}

TEST_F(SettingsStore, ValuesParseStrictly) {
  // ReadInt32 takes the signed and the unsigned 32-bit range: 4294967295 wraps to -1 and
  // 2147483648 to INT32_MIN. One step further, at 4294967296 or -2147483649, it gives nothing, and
  // so does ReadBool, while ReadInteger still succeeds.
  const struct {
    const char* text;
    std::optional<std::int64_t> integer;
    std::optional<std::int32_t> int32;
    std::optional<bool> boolean;
  } cases[] = {
      {"12", 12, 12, true},
      {" 0 ", 0, 0, false},
      {"-1", -1, -1, true},
      {"4294967295", 4294967295LL, -1, true},
      {"2147483648", 2147483648LL, INT32_MIN, true},
      {"4294967296", 4294967296LL, std::nullopt, std::nullopt},
      {"-2147483649", -2147483649LL, std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
  };
  fs::create_directories(fs::path(StudioFile()).parent_path());
  for (const auto& c : cases) {
    WriteFileText(StudioFile(), std::string("V=") + c.text + "\n");
    // A new store for each case, so that it loads the text just written.
    TSettingsStore store(kStudioKey);
    EXPECT_EQ(store.ReadInteger("V"), c.integer) << c.text;
    EXPECT_EQ(store.ReadInt32("V"), c.int32) << c.text;
    EXPECT_EQ(store.ReadBool("V"), c.boolean) << c.text;
  }
}

TEST_F(SettingsStore, BadValueIsReplacedByTheDefaultOthersKept) {
  fs::create_directories(fs::path(StudioFile()).parent_path());
  WriteFileText(StudioFile(), "; by hand\nFormTop=abc\nFormLeft = 40\n[Other]\nX=1\n");
  {
    TSettingsStore store(kStudioKey);
    EXPECT_EQ(store.ReadInt32("FormLeft"), 40);
    // The caller's rule: a missing or bad value takes the default, written back.
    if (!store.ReadInt32("FormTop")) store.WriteInt32("FormTop", 0);
  }
  // The new value takes the bad one's place. The rewrite drops the comment line and the blanks
  // around "=", and puts an empty line before the section.
  EXPECT_EQ(ReadFileText(StudioFile()), "FormTop=0\nFormLeft=40\n\n[Other]\nX=1\n");
}

TEST_F(SettingsStore, TwoWriterProcessesMerge) {
  constexpr int kValues = 40;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      bool ok = true;
      for (int i = 0; i < kValues; ++i) {
        // A store for each value makes every round load, merge and replace the file while the
        // other process does the same. The names differ, so a lost update shows as a missing
        // value.
        TSettingsStore store(kStudioKey);
        store.WriteInt32(std::string(w == 0 ? "A" : "B") + std::to_string(i), i);
        ok = store.Flush() && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TSettingsStore store(kStudioKey);
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(store.ReadInt32("A" + std::to_string(i)), i);
    EXPECT_EQ(store.ReadInt32("B" + std::to_string(i)), i);
  }
}

// The program and a plug-in in one process: each store flushes from its own thread.
TEST_F(SettingsStore, TwoWriterThreadsMerge) {
  constexpr int kValues = 25;
  // Atomic because both threads may count a failure.
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < kValues; ++i) {
      TSettingsStore store(kStudioKey);
      store.WriteInt32(prefix + std::to_string(i), i);
      if (!store.Flush()) ++failures;
    }
  };
  // Threads of one process share its process-wide locks, so exclusion that works between processes
  // is not enough here.
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  TSettingsStore store(kStudioKey);
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(store.ReadInt32("A" + std::to_string(i)), i);
    EXPECT_EQ(store.ReadInt32("B" + std::to_string(i)), i);
  }
}

TEST_F(SettingsStore, ReloadSeesAnotherWritersValues) {
  TSettingsStore mine(kStudioKey);
  mine.WriteInt32("Mine", 1);
  {
    TSettingsStore theirs(kStudioKey);
    theirs.WriteInt32("Theirs", 2);
  }
  // A store does not see values written after it loaded until Reload is called.
  EXPECT_EQ(mine.ReadInt32("Theirs"), std::nullopt);
  ASSERT_TRUE(mine.Reload());
  EXPECT_EQ(mine.ReadInt32("Theirs"), 2);
  EXPECT_EQ(mine.ReadInt32("Mine"), 1);  // still pending
  ASSERT_TRUE(mine.Flush());
  // Values from the file keep their place, and the pending one is added after them.
  EXPECT_EQ(ReadFileText(StudioFile()), "Theirs=2\nMine=1\n");
}

TEST_F(SettingsStore, MissingFolderIsCreatedAndKeyPartsStayInside) {
  // Overrides the fixture's folder with one whose parents do not exist either.
  EnvScope deep("TESSALY_CONFIG_DIR", dir_ / "a/b/c");
  {
    // The part ".." becomes "_" and the slash in "x/y" becomes "_", so a key cannot name a path
    // outside the configuration folder.
    TSettingsStore store("SOFTWARE\\..\\x/y\\Sub");
    store.WriteBool("On", true);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(store.FileName(), dir_ / "a/b/c/_/x_y.ini");
  }
  EXPECT_EQ(ReadFileText(dir_ / "a/b/c/_/x_y.ini"), "[Sub]\nOn=1\n");
}

TEST(SettingsStoreFolder, EnvironmentOrder) {
  EnvScope home("HOME", "/home/someone");
  {
    // Unset first, since this variable wins over the others, as the end of the test shows.
    EnvScope config("TESSALY_CONFIG_DIR", std::nullopt);
    EnvScope xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(TSettingsStore::ConfigFolder(), "/xdg");
    // A relative path is ignored as if the variable were unset, and the folder under HOME is used.
    EnvScope relative("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(TSettingsStore::ConfigFolder(), "/home/someone/.config");
    EnvScope none("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(TSettingsStore::ConfigFolder(), "/home/someone/.config");
  }
  EnvScope config("TESSALY_CONFIG_DIR", "/tests");
  EXPECT_EQ(TSettingsStore::ConfigFolder(), "/tests");
}

}  // namespace
}  // namespace tessaly
