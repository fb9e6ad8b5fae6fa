// The structure probe end to end: the program's Validation window loads
// QuickTimeProbe.kxl from the build's module folder, runs it over a broken
// file and saves the report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <cstdlib>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "env_scope.h"
#include "gui_support.h"
#include "studio/gui/prompts.h"
#include "studio/gui/validation_form.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using testing::HasSubstr;

// A faststart movie whose second track takes the first one's ID.
std::string BrokenMovie(const test::TempFolder& dir) {
  const std::string path = dir / "broken.mp4";
  std::string bytes = test::ReadFileText(test::FixturePath("h264_aac_faststart.mp4"));
  // The second trak's tkhd track ID (2) becomes 1: find "tkhd" after the second "trak".
  const std::size_t second = bytes.find("trak", bytes.find("trak") + 4);
  const std::size_t tkhd = bytes.find("tkhd", second);
  const std::size_t id = tkhd + 4 + 4 + 4 + 4;  // version/flags, creation, modification
  EXPECT_EQ(bytes[id + 3], '\x02');
  bytes[id + 3] = '\x01';
  test::WriteFileText(path, bytes);
  return path;
}

TEST(QuickTimeProbeWindow, RunsInTheValidationWindowAndSavesItsReport) {
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  TScriptedPrompts prompts;
  const std::string media = BrokenMovie(dir);
  TKestrixValidationForm form(TESSALY_MODULES_BUILD_DIR, media, MODULE_QUICKTIME, MODULE_QUICKTIME, prompts, {});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle().toStdString(), "Kestrix Validation - " + media + " [MP4/QuickTime Probe]");

  form.btnStartValidationClick();
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(form.edWarnings->text().toStdString(), "0");
  EXPECT_EQ(form.edErrors->text().toStdString(), "2");
  const auto reports = form.Reports().Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_THAT(reports.front().ReportMessage, testing::StartsWith("[101] Start validation at "));
  EXPECT_THAT(reports.back().ReportMessage, testing::StartsWith("[108] Finish validation at "));

  prompts.SaveAnswers = {TSaveAnswer{dir / "report.csv", 3}, TSaveAnswer{dir / "report.txt", 4}};
  form.btnSaveReportClick();
  form.btnSaveReportClick();
  EXPECT_TRUE(prompts.Shown.empty());
  const std::string csv = test::ReadFileText(dir / "report.csv");
  EXPECT_THAT(csv, testing::StartsWith("#,Module,Stream,Type,Message\r\n1,"));
  EXPECT_THAT(csv, HasSubstr(",MP4/QuickTime Probe,,Error,[729] tkhd atom/box has overlapped TrackID = 1. "
                             "Atom/Box path:moov-trak[1]-tkhd (Offset: 0x"));
  EXPECT_THAT(test::ReadFileText(dir / "report.txt"), HasSubstr("[729] tkhd atom/box has overlapped TrackID = 1."));

  // A picture of the finished run for people to look at.
  if (const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR")) {
    form.resize(1100, 560);
    form.lvReport->selectRow(static_cast<int>(reports.size()) - 4);
    test::Pump(50);
    EXPECT_TRUE(form.grab().save(QString(folder) + "/screenshot_quicktime_probe.png"));
  }
}

}  // namespace
}  // namespace tessaly
