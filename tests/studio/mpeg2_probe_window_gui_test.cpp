// The Validation window over the built MPEG-2 video probe and its adapters:
// one run over an MP4 file, the report saved as text.
#include <gtest/gtest.h>

#include "atoms/module_kinds.h"
#include "probe_window.h"

namespace tessaly {
namespace {

TEST(Mpeg2ProbeInTheValidationWindow, RunsOverAnMp4AndSavesTheReport) {
  test::ProbeWindowRun run;
  run.Run(test::FixturePath("mpeg2_576p25.mp4"), MODULE_MPEG2_VIDEO, "MPEG-2 Video Probe");
  const auto& reports = run.form->Reports().Reports();
  ASSERT_GT(reports.size(), 10u);
  EXPECT_EQ(run.form->Counts().Warnings, 0);
  EXPECT_EQ(run.form->Counts().Errors, 0);
  EXPECT_EQ(run.form->Counts().Infos, static_cast<std::int32_t>(reports.size()));

  const std::string text = run.SaveText("mpeg2_report.txt");
  EXPECT_NE(text.find("[502] Video Decoded Frames Count : 18"), std::string::npos) << text;
  EXPECT_NE(text.find("[401] Video Frame Width : 720"), std::string::npos);
  run.Screenshot(5, "screenshot_validation_mpeg2.png");
}

}  // namespace
}  // namespace tessaly
