#pragma once
// The structure text of a committed fixture, as the program writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "capture.h"
#include "golden_texts.h"
#include "studio/console_dump.h"

namespace tessaly::test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) { return ReadFileText(p.string()); }

// The text the program writes for the fixture into NAME.txt (in a fresh
// folder, so the FileName line has no path). false and why when it cannot.
inline bool StructureTextOf(const std::string& name, std::string& text, std::string& error) {
  TQuickTimeParser parser;
  if (parser.LoadFile(FixturePath(name)) != S_OK) {
    error = "cannot load " + name;
    return false;
  }
  InTemporaryFolder folder;
  const std::string out = fs::path(name).filename().string() + ".txt";
  if (!ExportTXT(out, parser, &error)) return false;
  text = ReadText(out);
  return true;
}

inline std::string ExportFixture(const std::string& name) {
  std::string text, error;
  EXPECT_TRUE(StructureTextOf(name, text, error)) << name << ": " << error;
  return text;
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
