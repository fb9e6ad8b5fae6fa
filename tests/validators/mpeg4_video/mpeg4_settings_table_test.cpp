/*
 * Pins the MPEG-4 check table: the number of rows of each report type, 27 in all, some of their
 * texts, and the ids that must stay without a row.
 */
#include "validators/mpeg4_video/mpeg4_settings_table.h"

#include <gtest/gtest.h>

#include <map>

#include "video_probe_test.h"

namespace tessaly {
namespace {

TEST(Mpeg4SettingsTable, TwentySevenRowsWithTheirFlags) {
  EXPECT_EQ(test::ExpectVideoCheckRows(kMpeg4VProbeSettings, MP4V_PICTURE_STRUCTURE_INFO),
            (std::map<std::int32_t, int>{{REPORT_INFO, 15}, {REPORT_WARNING, 4}, {REPORT_ERROR, 8}}));
  // These lookups use the result directly, so the ids chosen must have a row; an unknown id gives
  // a null pointer.
  EXPECT_EQ(FindMpeg4VProbeSetting(404)->Description, "Video Frames Picture Structure Information");
  EXPECT_EQ(FindMpeg4VProbeSetting(201)->Name, "Corrupted Video Frame Number");
  EXPECT_EQ(FindMpeg4VProbeSetting(208)->_Type, REPORT_WARNING);
  EXPECT_EQ(FindMpeg4VProbeSetting(405)->Name, "Video Frame Top Field First Information");
  // No row for a picture-structure change, nor for the MPEG-2 probe's 506 and 508.
  for (std::int32_t id : {209, 506, 508}) EXPECT_EQ(FindMpeg4VProbeSetting(id), nullptr) << id;
}

}  // namespace
}  // namespace tessaly
