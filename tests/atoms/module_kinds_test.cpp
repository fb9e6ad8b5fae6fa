/*
 * Pins the lookups that turn numeric module and report types into text and module names back into
 * numbers, including the fallbacks for values with no entry.
 */
#include "atoms/module_kinds.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(ModuleKinds, NamesAndFiles) {
  EXPECT_EQ(GetModuleTypeName(32), "MP4/QuickTime Probe");
  EXPECT_EQ(GetModuleTypeName(0), "Kestrix");
  EXPECT_EQ(GetModuleTypeName(3), "Unknown");
  EXPECT_EQ(GetModuleTypeName(static_cast<std::int32_t>(0x80000000u)), "Unknown");
  EXPECT_EQ(GetModuleFileNameByType(1024), "Mpeg2VideoProbe.kxl");
  EXPECT_EQ(GetModuleFileNameByType(0), "");
  EXPECT_EQ(GetModuleFileNameByType(5), "Unknown");
}

TEST(ModuleKinds, ByName) {
  // Letter case and surrounding blanks do not matter here. Kestrix is itself type 0, so a result
  // of 0 cannot be told apart from a failed lookup.
  EXPECT_EQ(GetModuleTypeByName("  mpeg-2 video probe "), 1024);
  EXPECT_EQ(GetModuleTypeByName("FAST Probe"), 1073741824);
  EXPECT_EQ(GetModuleTypeByName("Kestrix"), 0);
  EXPECT_EQ(GetModuleTypeByName("no such probe"), 0);
  EXPECT_EQ(GetModuleTypeByName("Unknown"), 0);
}

TEST(ReportTypes, NamesAndStreamText) {
  EXPECT_EQ(GetReportTypeName(0), "None");
  EXPECT_EQ(GetReportTypeName(3), "Error");
  EXPECT_EQ(GetReportTypeName(7), "Unknown");
  EXPECT_EQ(IntToStrOrEmpty(-1), "");
  EXPECT_EQ(IntToStrOrEmpty(0), "0");
}

}  // namespace
}  // namespace tessaly
