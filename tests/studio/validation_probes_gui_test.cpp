// The Validation window over the build's video probes and their adapters:
// a run from the window to a saved report.
#include <gtest/gtest.h>

#include <QLabel>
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

#ifdef TESSALY_PROBE_MODULES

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

TEST(ValidationWindowProbes, Mpeg4VideoProbeFromTheWindowToTheSavedReport) {
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  test::EnvScope modules{"TESSALY_MODULES_DIR", TESSALY_PROBE_MODULES};
  const std::string media = dir / "damaged.m4v";
  test::WriteFileBytes(media, DamagedMpeg4Stream());
  TScriptedPrompts prompts;
  TKestrixValidationForm form(TESSALY_PROBE_MODULES, media, kProgramValidationModules, MODULE_MPEG4_VIDEO, prompts,
                              {});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.btnStartValidationClick();
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(form.lblProgress->text(), "Progress: 100.00%...Done.");

  // Only the MPEG-4 probe ran: its opening and closing lines, the stream's
  // facts and counts, and the one corrupted frame.
  const auto reports = form.Reports().Reports();
  ASSERT_FALSE(reports.empty());
  std::vector<std::string> notInfo;
  for (const TCustomReport& r : reports) {
    EXPECT_EQ(r.Module, MODULE_MPEG4_VIDEO);
    EXPECT_EQ(r.StreamID, -1);
    if (r.ReportType != REPORT_INFO) notInfo.push_back(r.ReportMessage);
  }
  EXPECT_EQ(notInfo, std::vector<std::string>{"[201] Corrupted Frame # 7 [00:00:00.28]"});
  EXPECT_EQ(form.Counts(), (TReportCounts{static_cast<std::int32_t>(reports.size()) - 1, 0, 1}));
  EXPECT_EQ(reports.front().ReportMessage.substr(0, 26), "[101] Start validation at ");
  EXPECT_EQ(reports.back().ReportMessage.substr(0, 27), "[108] Finish validation at ");
  EXPECT_EQ(form.FReportModel->rowCount(), static_cast<int>(reports.size()));

  // Saved as text: the finding is in the file.
  prompts.SaveAnswers = {TSaveAnswer{dir / "report.txt", 4}};
  form.btnSaveReportClick();
  EXPECT_TRUE(prompts.Shown.empty());
  const std::string text = test::ReadFileText(dir / "report.txt");
  EXPECT_NE(text.find("[201] Corrupted Frame # 7 [00:00:00.28]"), std::string::npos) << text;
  EXPECT_NE(text.find("[501] Video Decoded Frames Count : 29"), std::string::npos) << text;

  // A screenshot for people to look at: TESSALY_SCREENSHOT_DIR names the folder.
  if (const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR")) {
    for (int row = 0; row < form.FReportModel->rowCount(); ++row)
      if (form.FReportModel->index(row, 4).data().toString().startsWith("[201]")) form.lvReport->selectRow(row);
    test::Pump(50);
    EXPECT_TRUE(form.grab().save(QString(folder) + "/screenshot_validation_mpeg4.png"));
  }
}

#endif

}  // namespace
}  // namespace tessaly
