#pragma once
// The structure text of a committed fixture, as the program writes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "capture.h"
#include "studio/console_dump.h"

namespace tessaly::test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) { return ReadFileText(p.string()); }

// Runs in a fresh folder so the text names its own file without a path.
class InTemporaryFolder {
 public:
  InTemporaryFolder() {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("tessaly-golden-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  ~InTemporaryFolder() {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

 private:
  fs::path previous_, folder_;
};

// The structure text of a fixture as the program writes it, to name.txt.
inline std::string ExportFixture(const std::string& name) {
  TQuickTimeParser parser;
  EXPECT_EQ(parser.LoadFile(FixturePath(name)), S_OK) << name;
  InTemporaryFolder folder;
  const std::string out = fs::path(name).filename().string() + ".txt";
  std::string reason;
  EXPECT_TRUE(ExportTXT(out, parser, &reason)) << name << ": " << reason;
  return ReadText(out);
}

// The same text as the console mode writes it while it reads the file.
inline std::string DumpFixture(const std::string& name) {
  InTemporaryFolder folder;
  const std::string out = fs::path(name).filename().string() + ".txt";
  std::FILE* console = std::tmpfile();
  const std::vector<std::string> args = {"-dump_txt", "-i", FixturePath(name), "-o", out};
  EXPECT_EQ(RunConsoleDump(args, console, console), 0) << name;
  std::fclose(console);
  return ReadText(out);
}

}  // namespace tessaly::test
