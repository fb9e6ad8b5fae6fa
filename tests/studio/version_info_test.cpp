/*
 * Checks the version texts and the update check. Numbers of a fixed version record are turned into
 * texts through free functions, and the program's own record is read through the info object,
 * which throws when parts of its data are missing. The update check is driven through its whole
 * cycle: start, poll for an answer, free.
 */
#include "studio/version_info.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/version.h"
#include "studio/update_check.h"

namespace tessaly {
namespace {

TEST(VersionInfo, TextsOfTheFixedPart) {
  EXPECT_EQ(FileVersionText(0x00020000, 0x0000000F), "Version 2.0 (build 15)");
  EXPECT_EQ(FileVersionText(0x00020001, 0x0003000F), "Version 2.1.3 (build 15)");
  const struct {
    std::uint32_t os;
    // 0x40004 is known in both halves and 4 in the low one alone. 0x50009 is known in neither,
    // which gives the doubled text.
    const char* text;
  } oses[] = {{0, "Unknown"}, {0x40004, "Windows32 (NT)"}, {4, "Windows32"}, {0x10000, "DOS"}, {0x50009, "Unknown (Unknown)"}};
  for (const auto& c : oses) EXPECT_EQ(FileOSText(c.os), c.text) << c.os;
  const struct {
    std::uint32_t type, subtype;
    const char* text;
  } types[] = {{1, 0, "Application"},  {2, 0, "DLL"},        {3, 0, "Device driver"},   {3, 6, "Network driver"},
               {3, 11, "Unknown driver"}, {4, 3, "Truetype font"}, {4, 0, "Font"},  {4, 9, "Unknown font"},
               {5, 0x1A2B, "Virtual device (00001A2B)"}, {7, 0, "Static-link library"}, {6, 0, "Unknown"}};
  for (const auto& c : types) EXPECT_EQ(FileTypeText(c.type, c.subtype), c.text);
  // 0x2F is 0x20 + 0x0F, five set bits for five names; bit 0x10 is clear.
  EXPECT_EQ(FileFlagNames(0x2F), (std::vector<std::string>{"DEBUG", "PATCHED", "PRERELEASE", "PRIVATEBUILD", "SPECIALBUILD"}));
}

TEST(VersionInfo, TheProgramsOwnComesFromTheVersionRecord) {
  const TVersionInfo info;
  const std::string expected = kVersionRelease != 0
                                   ? fmt::format("Version {}.{}.{} (build {})", kVersionMajor, kVersionMinor,
                                                 kVersionRelease, kBuildNumber)
                                   : fmt::format("Version {}.{} (build {})", kVersionMajor, kVersionMinor, kBuildNumber);
  EXPECT_EQ(info.FileVersion(), expected);
  EXPECT_EQ(info.FileType(), "Application");
  EXPECT_EQ(info.GetValue(TVerNames::verProductName), "Tessaly Studio");
  EXPECT_EQ(info.GetValue(TVerNames::verLegalTrademarks), "");
  EXPECT_EQ(info.NumLanguages(), 1);
}

TEST(VersionInfo, MissingPartsAreRefused) {
  TVersionData data;
  EXPECT_THROW(TVersionInfo{data}, ENoVersion);
  data.Present = true;
  try {
    TVersionInfo info(data);
    ADD_FAILURE();
  } catch (const EVersion& e) {
    EXPECT_STREQ(e.what(), "Error geting fixed version info");
  }
  // A fixed part that is present but holds just its default values is refused as well.
  data.Fixed = TFixedFileInfo{};
  EXPECT_THROW(TVersionInfo{data}, EVersion);
}

TEST(UpdateCheck, AnswersNoUpdateOnceAndIsFreedAfter) {
  EXPECT_FALSE(IsOMSComponentUpdateRequired("/tmp/"));
  // Starts as true, so the false expected after the loop must have been written by the check.
  bool need = true;
  EXPECT_FALSE(CheckOVUpdateResult(need));  // no check yet
  ASSERT_TRUE(InitializeOVUpdate());
  EXPECT_FALSE(InitializeOVUpdate());  // one at a time
  // The time limit keeps a check that gives no answer from hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!CheckOVUpdateResult(need) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(need);
  EXPECT_TRUE(DeinitializeOVUpdate());
  EXPECT_FALSE(CheckOVUpdateResult(need));
  // Freeing a second time still succeeds.
  EXPECT_TRUE(DeinitializeOVUpdate());
  EXPECT_FALSE(ProgramFileName().empty());
}

}  // namespace
}  // namespace tessaly
