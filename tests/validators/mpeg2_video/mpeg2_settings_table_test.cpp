/*
 * Checks the table of validation settings and how its rows steer the findings on their way to the
 * host. ListedRun fills a settings list from the table and feeds a stream to a real
 * TMPEGVideoESValidator. Each finding passes through Forward into the list, which drops or
 * regrades it by its row before the fake host records it. Changes to a row therefore have to be
 * made before Run.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "fake_host.h"
#include "mpeg2_stream.h"
#include "plugin_framework/validation_settings.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "validators/mpeg2_video/mpeg_video_es_validator.h"
#include "video_probe_test.h"

namespace tessaly {
namespace {

TEST(Mpeg2SettingsTable, FortyFiveRowsWithTheirFlags) {
  EXPECT_EQ(test::ExpectVideoCheckRows(kMpeg2VProbeSettings, MP2V_PICTURE_STRUCTURE_INFO),
            (std::map<std::int32_t, int>{{REPORT_INFO, 21}, {REPORT_WARNING, 6}, {REPORT_ERROR, 18}}));
  // Name and Description differ by one letter in this row, "Frame" against "Frames", so both are
  // pinned.
  const TValidationSetting* row404 = FindMpeg2VProbeSetting(404);
  ASSERT_NE(row404, nullptr);
  EXPECT_EQ(row404->Name, "Video Frame Picture Structure Information");
  EXPECT_EQ(row404->Description, "Video Frames Picture Structure Information");
  EXPECT_EQ(FindMpeg2VProbeSetting(215)->_Type, REPORT_WARNING);
  EXPECT_EQ(FindMpeg2VProbeSetting(221)->Name, "Data found after sequence_end_code");
  // The IDs have gaps, and looking up one of them gives null.
  EXPECT_EQ(FindMpeg2VProbeSetting(208), nullptr);
}

// The checker's findings through a settings list made from the table, as the
// plug-in sends them.
struct ListedRun {
  ListedRun() {
    for (const TValidationSetting& row : kMpeg2VProbeSettings) list.AddItem(&row);
    EXPECT_EQ(list.SetKestrixReport(&host), S_OK);
  }
  HRESULT Forward(std::int32_t module, std::int32_t type, const char16_t* message, std::int32_t id,
                  std::int32_t stream) {
    return list.Report(module, type, message, id, stream);
  }
  std::vector<test::HostReport> Run(const std::vector<std::uint8_t>& bytes) {
    TMPEGVideoESValidator checker;
    // The checker keeps a callback to this object, so the object has to stay in place until Run
    // returns.
    checker.SetReportFunction(TReportFunction::Bind<&ListedRun::Forward>(this));
    checker.SetStreamID(9);
    checker.AddData(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    checker.Flush();
    // Read after Flush, so that findings raised while flushing are included.
    return host.Reports();
  }
  // Gives access to the list's row for changing it. An unknown ID throws, since a reference cannot
  // express that nothing was found.
  TValidationSetting& Row(std::int32_t id) {
    for (std::int32_t i = 0; i < list.ValidationSettingsCount(); ++i)
      if (list.GetValidationSetting(i)->ID == id) return *list.GetValidationSetting(i);
    throw std::out_of_range("no row");
  }
  // Declared before the list that reports to it, so the host is destroyed after the list.
  test::FakeHost host;
  TValidationSettingList list;
};

std::vector<std::uint8_t> MarkerProfileAndAspectFaults() {
  test::Mpeg2Stream m;
  // Aspect 0 raises 213, marker 0 raises 215, and 0x81 raises both 216 and 217. The rest is
  // regular, including 36 slice rows for 576 lines, so no other finding is expected.
  m.SequenceHeader({.aspect = 0, .marker = 0}).SequenceExtension({.profileAndLevel = 0x81}).Gop().Picture(0, 1, 3, 36);
  return m.bytes;
}

TEST(Mpeg2SettingsTable, TheRowsDecideWhatReachesTheHost) {
  const auto bytes = MarkerProfileAndAspectFaults();
  const std::string at = " at frame # 0 [00:00:00.00]";
  {
    ListedRun run;
    // 215 is graded Warning and the reserved-escape 216 and 217 Error by their rows.
    EXPECT_EQ(run.Run(bytes),
              (std::vector<test::HostReport>{
                  {1024, 3, "[213] Sequence Header : Invalid Aspect Ratio Information Field: 0" + at, 9},
                  {1024, 2, "[215] Sequence Header : Invalid Marker Bit Field: 0" + at, 9},
                  {1024, 3, "[216] Sequence Extension : Reserved Profile Field" + at, 9},
                  {1024, 3, "[217] Sequence Extension : Reserved Level Field" + at, 9}}));
  }
  {
    ListedRun run;
    // One row is silenced, one raised and one lowered, while 217 stays as it was for comparison.
    run.Row(213).Enabled = false;
    run.Row(215)._Type = REPORT_ERROR;
    run.Row(216)._Type = REPORT_WARNING;
    EXPECT_EQ(run.Run(bytes),
              (std::vector<test::HostReport>{{1024, 3, "[215] Sequence Header : Invalid Marker Bit Field: 0" + at, 9},
                                             {1024, 2, "[216] Sequence Extension : Reserved Profile Field" + at, 9},
                                             {1024, 3, "[217] Sequence Extension : Reserved Level Field" + at, 9}}));
  }
}

}  // namespace
}  // namespace tessaly
