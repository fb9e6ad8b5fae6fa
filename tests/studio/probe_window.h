#pragma once
// The Validation window over the build's probes and adapters
// (TESSALY_MODULES_BUILD_DIR): one probe loaded and ticked, run once over a file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "env_scope.h"
#include "gui_support.h"
#include "platform/text.h"
#include "studio/gui/prompts.h"
#include "studio/gui/validation_form.h"
#include "temp_folder.h"

namespace tessaly::test {

class ProbeWindowRun {
 public:
  // One whole run of the probe of kind Module (Title in the window's list)
  // over media.
  void Run(const std::string& media, std::uint32_t Module, const std::string& Title) {
    form = std::make_unique<TKestrixValidationForm>(TESSALY_MODULES_BUILD_DIR, media, Module, Module, prompts,
                                                    TProtectedFiles());
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->clbValidationModules->count(), 1);
    if (form->clbValidationModules->count() > 0) {
      EXPECT_EQ(form->clbValidationModules->item(0)->text().toStdString(), Title);
    }
    form->btnStartValidationClick();
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(form->lblProgress->text(), "Progress: 100.00%...Done.");
    const auto& reports = form->Reports().Reports();
    EXPECT_FALSE(reports.empty());
    if (reports.empty()) return;
    EXPECT_TRUE(reports.front().ReportMessage.starts_with("[101] Start validation at "));
    EXPECT_TRUE(reports.back().ReportMessage.starts_with("[108] Finish validation at "));
    EXPECT_EQ(form->FReportModel->rowCount(), static_cast<int>(reports.size()));
  }

  // A media file of the run's own folder.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteFileBytes(dir / name, bytes);
    return dir / name;
  }

  // The report saved as text through the window; the file's text.
  std::string SaveText(const std::string& name) {
    prompts.SaveAnswers = {TSaveAnswer{dir / name, 4}};
    form->btnSaveReportClick();
    EXPECT_TRUE(prompts.Shown.empty());
    return ReadFileText(dir / name);
  }

  // With TESSALY_SCREENSHOT_DIR set, the window with row Row selected is
  // saved there as Name.
  void Screenshot(int Row, const std::string& Name) {
    const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    form->lvReport->selectRow(Row);
    Pump(50);
    EXPECT_TRUE(form->grab().save(QString::fromStdString(std::string(folder) + "/" + Name)));
  }

  TempFolder dir;
  EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  EnvScope modules{"TESSALY_MODULES_DIR", std::string(TESSALY_MODULES_BUILD_DIR)};
  TScriptedPrompts prompts;
  std::unique_ptr<TKestrixValidationForm> form;
};

}  // namespace tessaly::test
