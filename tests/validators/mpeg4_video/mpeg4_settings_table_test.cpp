#include "validators/mpeg4_video/mpeg4_settings_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tessaly {
namespace {

TEST(Mpeg4SettingsTable, TwentySevenRowsWithTheirFlags) {
  std::set<std::int32_t> ids;
  std::map<std::int32_t, int> types;
  std::int32_t previous = 0;
  for (const TValidationSetting& row : kMpeg4VProbeSettings) {
    SCOPED_TRACE(row.ID);
    EXPECT_TRUE(ids.insert(row.ID).second);
    EXPECT_GT(row.ID, previous) << "table order";
    previous = row.ID;
    ++types[row._Type];
    EXPECT_TRUE(row.Enabled);
    EXPECT_TRUE(row.CanChangeEnable);
    EXPECT_EQ(row.CanChangeType, row._Type != REPORT_INFO);
    EXPECT_EQ(row.Code, 0);
    if (row.ID != MP4V_PICTURE_STRUCTURE_INFO) {
      EXPECT_EQ(row.Description, row.Name);
    }
  }
  EXPECT_EQ(types, (std::map<std::int32_t, int>{{REPORT_INFO, 15}, {REPORT_WARNING, 4}, {REPORT_ERROR, 8}}));
  EXPECT_EQ(FindMpeg4VProbeSetting(404)->Description, "Video Frames Picture Structure Information");
  EXPECT_EQ(FindMpeg4VProbeSetting(201)->Name, "Corrupted Video Frame Number");
  EXPECT_EQ(FindMpeg4VProbeSetting(208)->_Type, REPORT_WARNING);
  EXPECT_EQ(FindMpeg4VProbeSetting(405)->Name, "Video Frame Top Field First Information");
  // No row for a picture-structure change, nor for the MPEG-2 probe's 506 and 508.
  for (std::int32_t id : {209, 506, 508}) EXPECT_EQ(FindMpeg4VProbeSetting(id), nullptr) << id;
}

}  // namespace
}  // namespace tessaly
