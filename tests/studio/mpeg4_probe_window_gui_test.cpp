// The Validation window over the built MPEG-4 video probe and its adapters:
// one run over a damaged raw stream, the report saved as text.
#include <gtest/gtest.h>

#include "atoms/module_kinds.h"
#include "probe_window.h"

namespace tessaly {
namespace {

// The 25 fps raw MPEG-4 stream with a few bits flipped in VOP 7.
std::vector<std::uint8_t> DamagedMpeg4Stream() {
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::FixturePath("mpeg4_qcif25.m4v"));
  std::size_t vops = 0;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB6 || vops++ != 7) continue;
    for (std::size_t k = 0; k < 6; ++k) bytes[i + 40 + 37 * k] ^= static_cast<std::uint8_t>(1u << k);
    break;
  }
  return bytes;
}

TEST(Mpeg4ProbeInTheValidationWindow, RunsOverADamagedStreamAndSavesTheReport) {
  test::ProbeWindowRun run;
  run.Run(run.Write("damaged.m4v", DamagedMpeg4Stream()), MODULE_MPEG4_VIDEO, "MPEG-4 Video Probe");
  // The stream's facts and counts, and the one corrupted frame.
  const auto& reports = run.form->Reports().Reports();
  std::vector<std::string> notInfo;
  int corruptedRow = -1;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].Module, MODULE_MPEG4_VIDEO);
    EXPECT_EQ(reports[i].StreamID, -1);
    if (reports[i].ReportType == REPORT_INFO) continue;
    notInfo.push_back(reports[i].ReportMessage);
    corruptedRow = static_cast<int>(i);
  }
  EXPECT_EQ(notInfo, std::vector<std::string>{"[201] Corrupted Frame # 7 [00:00:00.28]"});
  EXPECT_EQ(run.form->Counts(), (TReportCounts{static_cast<std::int32_t>(reports.size()) - 1, 0, 1}));

  const std::string text = run.SaveText("mpeg4_report.txt");
  EXPECT_NE(text.find("[201] Corrupted Frame # 7 [00:00:00.28]"), std::string::npos) << text;
  EXPECT_NE(text.find("[501] Video Decoded Frames Count : 29"), std::string::npos) << text;
  run.Screenshot(corruptedRow, "screenshot_validation_mpeg4.png");
}

}  // namespace
}  // namespace tessaly
