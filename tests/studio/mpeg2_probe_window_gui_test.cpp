// The Validation window over the built MPEG-2 video probe and its adapters:
// one run over an MP4 file, the report saved as text.
#include <gtest/gtest.h>

#include <QListWidget>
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

TEST(Mpeg2ProbeInTheValidationWindow, RunsOverAnMp4AndSavesTheReport) {
  test::TempFolder dir;
  test::EnvScope config("TESSALY_CONFIG_DIR", dir / "config");
  test::EnvScope modules("TESSALY_MODULES_DIR", std::string(TESSALY_PROBE_MODULES));
  TScriptedPrompts prompts;
  const std::string media = test::FixturePath("mpeg2_576p25.mp4");
  TKestrixValidationForm form(TESSALY_PROBE_MODULES, media, MODULE_MPEG2_VIDEO, MODULE_MPEG2_VIDEO, prompts, {});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.clbValidationModules->count(), 1);
  EXPECT_EQ(form.clbValidationModules->item(0)->text().toStdString(), "MPEG-2 Video Probe");

  form.btnStartValidationClick();
  EXPECT_FALSE(form.Running());
  const auto& reports = form.Reports().Reports();
  ASSERT_GT(reports.size(), 10u);
  EXPECT_TRUE(reports.front().ReportMessage.starts_with("[101] Start validation at "));
  EXPECT_TRUE(reports.back().ReportMessage.starts_with("[108] Finish validation at "));
  EXPECT_EQ(form.Counts().Warnings, 0);
  EXPECT_EQ(form.Counts().Errors, 0);
  EXPECT_EQ(form.Counts().Infos, static_cast<std::int32_t>(reports.size()));

  prompts.SaveAnswers = {TSaveAnswer{dir / "mpeg2_report.txt", 0}};
  form.btnSaveReportClick();
  const std::string text = test::ReadFileText(dir / "mpeg2_report.txt");
  EXPECT_NE(text.find("[502] Video Decoded Frames Count : 18"), std::string::npos) << text;
  EXPECT_NE(text.find("[401] Video Frame Width : 720"), std::string::npos);

  if (const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR")) {
    form.lvReport->selectRow(5);
    test::Pump(50);
    EXPECT_TRUE(form.grab().save(QString(folder) + "/screenshot_validation_mpeg2.png"));
  }
}

}  // namespace
}  // namespace tessaly
