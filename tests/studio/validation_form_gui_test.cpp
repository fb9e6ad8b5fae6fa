// The Validation window over the test plug-ins on the offscreen platform:
// ticks, a run, Stop, the counts and colours, saving, closing, and the Tools
// menu's Validation item.
#include "studio/gui/validation_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "env_scope.h"
#include "gui_support.h"
#include "studio/gui/main_window.h"
#include "studio/gui/prompts.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using testing::ElementsAre;

constexpr const char* kScript =
    "worker 201 1 0 worker info\n"
    "worker 202 2 1 worker warning, with a comma\n"
    "worker 203 3 -1 worker <error> & more\n"
    "steps 40\n";

// Each test opens the window over a media file that holds the script above, presses its buttons
// directly and reads the widgets back. Prompts and save dialogs are answered by the scripted
// prompts, so no test waits for a person.
class ValidationForm : public ::testing::Test {
 protected:
  std::unique_ptr<TKestrixValidationForm> Open(std::uint32_t lastUsed, QWidget* parent = nullptr) {
    // The set of protected files is empty here, so a failed save in these tests has another cause;
    // the Tools menu test covers a protected file.
    auto form = std::make_unique<TKestrixValidationForm>(TESSALY_TEST_MODULES, media, kProgramValidationModules,
                                                         lastUsed, prompts, TProtectedFiles(), parent);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static std::vector<bool> Ticks(const TKestrixValidationForm& form) {
    std::vector<bool> ticks;
    for (int i = 0; i < form.clbValidationModules->count(); ++i)
      ticks.push_back(form.clbValidationModules->item(i)->checkState() == Qt::Checked);
    return ticks;
  }
  // The vector needs one entry for each list row, because the index is not checked; the tests pass
  // three for the three modules.
  static void Tick(TKestrixValidationForm& form, std::vector<bool> ticks) {
    for (int i = 0; i < form.clbValidationModules->count(); ++i)
      form.clbValidationModules->item(i)->setCheckState(ticks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  }
  static std::vector<std::string> Counts(const TKestrixValidationForm& form) {
    return {form.edInfos->text().toStdString(), form.edWarnings->text().toStdString(),
            form.edErrors->text().toStdString()};
  }
  // A background comes back as a name such as "#ffcccc", or as an empty string where the model
  // gives no colour. Other roles come back as their text.
  static std::string Cell(const TKestrixValidationForm& form, int row, int column, int role = Qt::DisplayRole) {
    const QVariant value = form.FReportModel->data(form.FReportModel->index(row, column), role);
    if (role == Qt::BackgroundRole) return value.isValid() ? value.value<QColor>().name().toStdString() : "";
    return value.toString().toStdString();
  }
  // Runs act on every turn of the event loop while the run goes, until it answers true.
  static void WhileRunning(TKestrixValidationForm& form, std::function<bool()> act) {
    // The timer belongs to the form and the form is also the connection's context, so neither
    // outlives it. Set this up before pressing Start: that call returns when the run is over, and
    // the timer fires inside it. The lambda keeps its own copy of act, but whatever act captured
    // by reference must last until the run ends.
    auto* timer = new QTimer(&form);
    QObject::connect(timer, &QTimer::timeout, &form, [timer, act, &form] {
      // Ticks before or after the run do nothing. When act answers false the timer stays on and
      // tries again about a millisecond later.
      if (form.Running() && act()) timer->stop();
    });
    timer->start(1);
  }

  // The order of these members matters: config and media use dir in their initialisers, so dir has
  // to be built before them, and it is destroyed after them.
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  std::string media = [this] {
    test::WriteFileText(dir / "media.mov", kScript);
    return dir / "media.mov";
  }();
  TScriptedPrompts prompts;
};

TEST_F(ValidationForm, OpensWithTheModulesOfTheSetTickedAsUsedLast) {
  const auto form = Open(MODULE_QUICKTIME | MODULE_MPEG4_VIDEO);
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Kestrix Validation - " + media + " [MP4/QuickTime Probe, MPEG-2 Video Probe, MPEG-4 Video Probe]");
  // The rows follow the order of the names in the title, so the unticked middle row is the MPEG-2
  // module.
  EXPECT_THAT(Ticks(*form), ElementsAre(true, false, true));
  EXPECT_EQ(form->clbValidationModules->currentRow(), 0);
  EXPECT_FALSE(form->btnStopValidation->isEnabled());
  EXPECT_FALSE(form->btnSaveReport->isEnabled());
  EXPECT_THAT(Counts(*form), ElementsAre("0", "0", "0"));
  EXPECT_EQ(form->lblProgress->text(), "Progress:");

  // Nothing ticked; then a file that is gone.
  Tick(*form, {false, false, false});
  form->btnStartValidationClick();
  TKestrixValidationForm gone(TESSALY_TEST_MODULES, dir / "missing.mov", MODULE_QUICKTIME, 0, prompts, {});
  gone.btnStartValidationClick();
  gone.btnSaveReportClick();
  // The two forms share one prompts object, so their messages land in one list in the order of the
  // clicks. The assert guards the indexing below.
  ASSERT_EQ(prompts.Shown.size(), 3u);
  EXPECT_EQ(prompts.Shown[0].Text, "No validation modules selected.");
  EXPECT_EQ(prompts.Shown[1].Text, "No file loaded.");
  EXPECT_EQ(prompts.Shown[2].Text, "Report list is empty.");

  // An empty folder still opens the window.
  TKestrixValidationForm empty((dir / "none"), media, kProgramValidationModules, 0xFFFFFFFF, prompts, {});
  EXPECT_EQ(empty.clbValidationModules->count(), 0);
  EXPECT_EQ(empty.windowTitle().toStdString(), "Kestrix Validation - " + media + " []");
}

TEST_F(ValidationForm, RunShowsEveryReportWithCountsAndColours) {
  const auto form = Open(MODULE_QUICKTIME | MODULE_MPEG2_VIDEO);
  // The click handler returns when the run has ended, which is why the results can be read on the
  // next line without waiting.
  form->btnStartValidationClick();
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(form->lblProgress->text(), "Progress: 100.00%...Done.");
  EXPECT_EQ(form->pbProgress->value(), 100);
  // Per module: the fixed infos (5 with Reset, 4 without) and three findings.
  ASSERT_EQ(form->FReportModel->rowCount(), 8 + 7);
  // The three findings are one info, one warning and one error. Infos are therefore (5 + 1) + (4 +
  // 1) = 11, and warnings and errors are 1 + 1 = 2 each.
  EXPECT_THAT(Counts(*form), ElementsAre("11", "2", "2"));
  EXPECT_EQ(form->Counts(), (TReportCounts{11, 2, 2}));
  EXPECT_TRUE(form->btnSaveReport->isEnabled());
  EXPECT_TRUE(form->btnStartValidation->isEnabled());
  EXPECT_FALSE(form->btnStopValidation->isEnabled());

  EXPECT_EQ(Cell(*form, 0, 0), "1");
  EXPECT_EQ(Cell(*form, 0, 1), "MP4/QuickTime Probe");
  EXPECT_EQ(Cell(*form, 0, 2), "");
  EXPECT_EQ(Cell(*form, 0, 3), "Info");
  EXPECT_EQ(Cell(*form, 0, 4), "[100] Reset.");
  // Keyed by the type text, so a later row overwrites an earlier one of the same type. The
  // comparison after the loop also proves that no fourth type text appears.
  std::map<std::string, std::string> colours;
  for (int row = 0; row < form->FReportModel->rowCount(); ++row) {
    colours[Cell(*form, row, 3)] = Cell(*form, row, 2, Qt::BackgroundRole);
    EXPECT_EQ(Cell(*form, row, 0), std::to_string(row + 1));
    EXPECT_FALSE(form->FReportModel->data(form->FReportModel->index(row, 0), Qt::DecorationRole).isNull());
  }
  EXPECT_EQ(colours, (std::map<std::string, std::string>{{"Info", "#f7f7ff"}, {"Warning", "#ffffcc"}, {"Error", "#ffcccc"}}));
  EXPECT_EQ(form->FReportModel->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Message");

  // A new run starts from an empty list.
  form->btnStartValidationClick();
  // 15 again and not 30, so the first run's rows were dropped.
  EXPECT_EQ(form->FReportModel->rowCount(), 15);
  EXPECT_THAT(Counts(*form), ElementsAre("11", "2", "2"));
}

// Stop in the second of three modules; while the run goes the window does
// not close by any means.
TEST_F(ValidationForm, StopDuringTheSecondModuleAndNoCloseWhileRunning) {
  const auto form = Open(0xFFFFFFFF);
  // Proves that the checks inside the run were reached. Without it, a run that ended before the
  // second module reported would skip them silently.
  bool checked = false;
  WhileRunning(*form, [&] {
    const auto reports = form->Reports().Reports();
    // rfind with position 0 matches at the start of the message only, so this waits for the second
    // module's own [102] line.
    const bool second = std::any_of(reports.begin(), reports.end(), [](const TCustomReport& r) {
      return r.Module == MODULE_MPEG2_VIDEO && r.ReportMessage.rfind("[102]", 0) == 0;
    });
    if (!second) return false;
    EXPECT_TRUE(form->btnStopValidation->isEnabled());
    for (QPushButton* b : {form->btnStartValidation, form->btnClose, form->btnSaveReport, form->btnValidationModuleSettings})
      EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Four ways to close a dialog: the Escape key, the window's close, and reject and accept
    // called directly. Each must leave the window visible while the run goes.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    form->close();
    form->reject();
    form->accept();
    EXPECT_TRUE(form->isVisible());
    checked = true;
    // Stop is pressed last, because the checks above need a run that is still going.
    QTest::mouseClick(form->btnStopValidation, Qt::LeftButton);
    return true;
  });
  form->btnStartValidationClick();
  ASSERT_TRUE(checked);
  EXPECT_TRUE(form->isVisible());
  const auto reports = form->Reports().Reports();
  // No report at all from the third module shows that Stop ends the whole run and not just the
  // module at work.
  EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const TCustomReport& r) { return r.Module == MODULE_MPEG4_VIDEO; }));
  // The second module got Stop and UnloadFile.
  EXPECT_EQ(reports.back().Module, MODULE_MPEG2_VIDEO);
  EXPECT_EQ(reports.back().ReportMessage, "[108] Finish validation.");
  EXPECT_EQ(form->FReportModel->rowCount(), static_cast<int>(reports.size()));
  // The label keeps the last progress; no "...Done.".
  EXPECT_THAT(form->lblProgress->text().toStdString(), testing::MatchesRegex("Progress: [0-9]+\\.[0-9][0-9]%"));
  EXPECT_TRUE(form->btnClose->isEnabled());
  form->btnClose->click();
  EXPECT_FALSE(form->isVisible());
  // The window was opened with all 32 bits set, but the mask holds the bits of the three listed
  // modules. Stopping a run does not change the ticks.
  EXPECT_EQ(form->LastUsedModulesMask(), static_cast<std::uint32_t>(MODULE_QUICKTIME | MODULE_MPEG2_VIDEO | MODULE_MPEG4_VIDEO));
  EXPECT_EQ(form->Modules().Count(), 0u);
}

// Closing the program during a run stops the run, then this window closes.
TEST_F(ValidationForm, ClosingTheProgramStopsTheRunFirst) {
  QWidget program;
  program.show();
  // The form has both a parent and a unique_ptr. It is declared after the parent, so it is
  // destroyed first and takes itself off the parent's list of children; in the other order it
  // would be deleted twice.
  const auto form = Open(MODULE_MPEG4_VIDEO, &program);  // never reaches 100
  WhileRunning(*form, [&] {
    program.close();
    // True after the first call, so the program window is asked to close once. The start click
    // below can then return only because that request stopped the run.
    return true;
  });
  form->btnStartValidationClick();
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(form->Reports().Reports().back().ReportMessage, "[108] Finish validation.");
  // The form need not be closed yet when the start click returns; pumping gives the event loop
  // time to finish the close.
  test::Pump(50);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Modules().Count(), 0u);
}

TEST_F(ValidationForm, SavesThroughTheWritersAndOpensOnlyWhatWasSaved) {
  const auto form = Open(MODULE_QUICKTIME);
  form->btnStartValidationClick();
  ASSERT_EQ(form->FReportModel->rowCount(), 8);

  // The dialog offers the media name as .html; a name without an extension
  // takes the chosen filter's; .HTM is HTML, .json is TXT.
  prompts.SaveAnswers = {TSaveAnswer{dir / "r1", 1}, TSaveAnswer{dir / "r2", 5}, TSaveAnswer{dir / "R3.HTM", 0},
                         TSaveAnswer{dir / "r4.json", 2}};
  // Each click takes the next answer. The number in an answer is the filter's index from 0: r1
  // with 1 becomes r1.pdf, and r2 with 5, the "*.*" entry, becomes r2.xml. Where the name has an
  // extension, that decides instead: r4.json is written as text although filter 2 was chosen.
  for (int i = 0; i < 4; ++i) form->btnSaveReportClick();
  ASSERT_EQ(prompts.SaveDialogs.size(), 4u);
  EXPECT_EQ(prompts.SaveDialogs[0].FileName, dir / "media.html");
  ASSERT_EQ(prompts.SaveDialogs[0].Filters.size(), 6u);
  EXPECT_EQ(prompts.SaveDialogs[0].Filters[0].Description, "HTMLl File (*.html)");
  EXPECT_EQ(prompts.SaveDialogs[0].Filters[5].Patterns, "*.*");
  EXPECT_THAT(prompts.OpenedWithDesktop,
              ElementsAre(dir / "r1.pdf", dir / "r2.xml", dir / "R3.HTM", dir / "r4.json"));
  EXPECT_TRUE(prompts.Shown.empty());
  EXPECT_EQ(test::ReadFileText(dir / "r1.pdf").substr(0, 5), "%PDF-");
  EXPECT_THAT(test::ReadFileText(dir / "r2.xml"), testing::HasSubstr("<REPORT INDEX=\"7\">"));
  EXPECT_THAT(test::ReadFileText(dir / "R3.HTM"), testing::HasSubstr("<TR id=\"box-table-b\"><TD>6</TD>"));
  EXPECT_THAT(test::ReadFileText(dir / "r4.json"), testing::HasSubstr("//        Kestrix Validation Report"));

  // An existing file: No keeps it, Yes replaces it.
  prompts.OpenedWithDesktop.clear();
  test::WriteFileText(dir / "old.csv", "old");
  prompts.SaveAnswers = {TSaveAnswer{dir / "old.csv", 3}, TSaveAnswer{dir / "old.csv", 3}};
  // One answer for each of the two saves to the same name. After No the old content stays and
  // nothing is opened, so the list of opened files ends with a single entry.
  prompts.Answers = {TPromptAnswer::No, TPromptAnswer::Yes};
  form->btnSaveReportClick();
  EXPECT_EQ(test::ReadFileText(dir / "old.csv"), "old");
  form->btnSaveReportClick();
  EXPECT_THAT(test::ReadFileText(dir / "old.csv"), testing::StartsWith("#,Module,Stream,Type,Message\r\n1,"));
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[0].Text, "Report not saved. Do you want to save it?");
  EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::YesNo);
  EXPECT_THAT(prompts.OpenedWithDesktop, ElementsAre(dir / "old.csv"));
}

// Failures: the media file itself, a folder nobody may write, a missing
// folder: "Error saving report.", nothing opened, nothing left behind.
TEST_F(ValidationForm, FailedSavesSayErrorAndOpenNothing) {
  const auto form = Open(MODULE_QUICKTIME);
  form->btnStartValidationClick();
  const std::string before = test::ReadFileText(media);
  test::DebugCapture debug;
  prompts.SaveAnswers = {TSaveAnswer{media, 2}, TSaveAnswer{"/proc/report.pdf", 1},
                         TSaveAnswer{dir / "missing/report.txt", 4}};
  // Root may write in spite of the permission bits, so for root this save would succeed and the
  // case is left out.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir / "locked");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    prompts.SaveAnswers.push_back(TSaveAnswer{dir / "locked/report.xml", 2});
  }
  // Counted before the clicks, which take their answers from this list.
  const std::size_t failures = prompts.SaveAnswers.size();
  for (std::size_t i = 0; i < failures; ++i) form->btnSaveReportClick();
  EXPECT_TRUE(prompts.OpenedWithDesktop.empty());
  // Three cases give 4 prompts and four give 5: one question for the existing media file, then one
  // error for each save.
  ASSERT_EQ(prompts.Shown.size(), failures + 1);  // the media file exists: asked first
  EXPECT_EQ(prompts.Shown[0].Text, "Report not saved. Do you want to save it?");
  for (std::size_t i = 1; i < prompts.Shown.size(); ++i) {
    EXPECT_EQ(prompts.Shown[i].Text, "Error saving report.");
    EXPECT_EQ(prompts.Shown[i].Icon, TPromptIcon::Error);
  }
  EXPECT_EQ(test::ReadFileText(media), before);
  std::vector<std::string> names = dir.Names();
  // The locked folder exists only when the test does not run as root. Taking it out lets one
  // expectation serve both cases, and it also shows that the missing folder was not created.
  std::erase(names, "locked");
  EXPECT_THAT(names, ElementsAre("config", "media.mov"));
}

// Acts on the modal window as the user would, through the prompt layer.
void OnValidationWindow(TScriptedPrompts& prompts, std::function<void(TKestrixValidationForm&)> act) {
  // The handler is called later, when a dialog opens, so it holds a copy of act. Variables that
  // act captured by reference must still exist then.
  prompts.OnDialog = [act](QDialog& dialog) {
    auto* form = dynamic_cast<TKestrixValidationForm*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (form == nullptr) return static_cast<int>(QDialog::Rejected);
    // The dialog is shown rather than executed, so no modal loop blocks here. act has to close the
    // window itself, and its result is returned as the modal call's result would be.
    dialog.show();
    act(*form);
    return dialog.result();
  };
}

// The modal window: the modules ticked at the close are the next opening's.
TEST_F(ValidationForm, TicksAtCloseComeBackNextTime) {
  std::uint32_t lastUsed = 0xFFFFFFFF;
  std::vector<bool> seen;
  OnValidationWindow(prompts, [&](TKestrixValidationForm& form) {
    // Row 0 is cleared and rows 1 and 2 are ticked, which gives the MPEG-2 and MPEG-4 bits
    // expected below. Escape has to store the ticks just as the Close button does.
    Tick(form, {false, true, true});
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  });
  EXPECT_TRUE(ShowKestrixValidation(TESSALY_TEST_MODULES, media, kProgramValidationModules, lastUsed, prompts, {}, nullptr));
  EXPECT_EQ(lastUsed, static_cast<std::uint32_t>(MODULE_MPEG2_VIDEO | MODULE_MPEG4_VIDEO));
  OnValidationWindow(prompts, [&](TKestrixValidationForm& form) {
    // Read before anything is changed, so these are the ticks the window opened with.
    seen = Ticks(form);
    form.btnClose->click();
  });
  EXPECT_TRUE(ShowKestrixValidation(TESSALY_TEST_MODULES, media, kProgramValidationModules, lastUsed, prompts, {}, nullptr));
  EXPECT_THAT(seen, ElementsAre(false, true, true));
  EXPECT_THAT(prompts.Dialogs, ElementsAre(testing::StartsWith("Kestrix Validation - "), testing::StartsWith("Kestrix Validation - ")));
  // Once the window is gone its plug-in library must be unloaded too, not merely released by the
  // form.
  EXPECT_FALSE(LibraryLoaded("Mpeg2VideoProbe.kxl"));
}

// The Tools menu's item: the guards, then the window over the focused
// view's file with the program's module set; the ticks at the close are
// the program's setting.
TEST_F(ValidationForm, ToolsMenuItemOpensTheWindowOverTheViewsFile) {
  // Set before the main window is built and kept until the test ends, so the menu item finds the
  // test plug-ins there.
  test::EnvScope modules("TESSALY_MODULES_DIR", TESSALY_TEST_MODULES);
  test::TempDir files;
  const std::string movie = files.Write("movie.mp4", test::SmallMovie());
  TTessalyStudioForm window(&prompts);
  QAction* item = window.Item("Validation1");
  // The item is enabled even without a file; the check for one comes when it is triggered.
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Text, "There is no file loaded.");
  ASSERT_TRUE(window.LoadFile(movie, 0));
  std::string title;
  bool busy = false;
  window.Settings().FLastUsedModules = MODULE_QUICKTIME | MODULE_MPEG2_VIDEO;
  OnValidationWindow(prompts, [&](TKestrixValidationForm& form) {
    title = form.windowTitle().toStdString();
    // Read while the Validation window is open, since the busy state has to be over again once the
    // trigger returns.
    busy = window.Busy();
    form.btnStartValidationClick();
    // The view's file is protected.
    prompts.SaveAnswers = {TSaveAnswer{movie, 2}};
    form.btnSaveReportClick();
    // Changed after the run, to show that the ticks at the close are stored and not those the run
    // used.
    Tick(form, {false, true, false});
    form.btnClose->click();
  });
  item->trigger();
  EXPECT_EQ(title, "Kestrix Validation - " + movie + " [MP4/QuickTime Probe, MPEG-2 Video Probe, MPEG-4 Video Probe]");
  EXPECT_TRUE(busy);
  EXPECT_FALSE(window.Busy());
  // The first message is the missing file, the second the question about replacing the existing
  // movie, the third the error. Agreeing to replace a file does not lift its protection.
  ASSERT_EQ(prompts.Shown.size(), 3u);
  EXPECT_EQ(prompts.Shown[2].Text, "Error saving report.");
  EXPECT_EQ(test::ReadFileBytes(movie), test::SmallMovie());
  EXPECT_EQ(window.Settings().FLastUsedModules, static_cast<std::uint32_t>(MODULE_MPEG2_VIDEO));
}

// Closing the main window during a run: the run stops, the Validation
// window closes, then the main window.
TEST_F(ValidationForm, ClosingTheMainWindowDuringARun) {
  test::EnvScope modules("TESSALY_MODULES_DIR", TESSALY_TEST_MODULES);
  TTessalyStudioForm window(&prompts);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  test::TempDir files;
  const std::string movie = files.Write("movie.mp4", test::SmallMovie());
  ASSERT_TRUE(window.LoadFile(movie, 0));
  window.Settings().FLastUsedModules = MODULE_MPEG4_VIDEO;  // never reaches 100
  bool stopped = false;
  OnValidationWindow(prompts, [&](TKestrixValidationForm& form) {
    WhileRunning(form, [&] {
      // Called from inside the run, while the Validation window is still open over the main
      // window.
      window.close();
      return true;
    });
    form.btnStartValidationClick();
    // Reached only after the start click has returned, so the last report shows how the run ended.
    stopped = form.Reports().Reports().back().ReportMessage == "[108] Finish validation.";
    test::Pump(30);
    EXPECT_FALSE(form.isVisible());
  });
  window.Item("Validation1")->trigger();
  EXPECT_TRUE(stopped);
  // The main window closes after its menu action has returned, so it gets its own turns of the
  // event loop.
  test::Pump(50);
  EXPECT_FALSE(window.isVisible());
}

// The settings button opens the selected module's settings dialog.
TEST_F(ValidationForm, ModuleSettingsOfTheSelectedModule) {
  test::EnvScope dialogModule("TESSALY_MODULES_DIR", TESSALY_DIALOG_MODULE_DIR);
  const auto form = Open(0);
  form->clbValidationModules->setCurrentRow(1);
  std::string title;
  int rows = -1;
  // Queued before the click, because the click does not return while the modal dialog is open. The
  // timer fires in the dialog's own event loop, reads it and presses Cancel, which lets the click
  // return.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    if (auto* table = dialog->findChild<QTableWidget*>("lvValidationSettings")) rows = table->rowCount();
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(form->btnValidationModuleSettings, Qt::LeftButton);
  EXPECT_EQ(title, "Validation Settings");
  EXPECT_EQ(rows, 9);  // the test plug-in's checks
}

// A screenshot of a finished run for people to look at: TESSALY_SCREENSHOT_DIR names the folder.
TEST_F(ValidationForm, Screenshot) {
  // Without the variable the test is skipped rather than passed, so ordinary runs write no
  // picture.
  const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
  if (folder == nullptr) GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR not set";
  const auto form = Open(MODULE_QUICKTIME | MODULE_MPEG2_VIDEO);
  form->btnStartValidationClick();
  form->lvReport->selectRow(3);
  test::Pump(50);
  EXPECT_TRUE(form->grab().save(QString(folder) + "/screenshot_validation.png"));
}

}  // namespace
}  // namespace tessaly
