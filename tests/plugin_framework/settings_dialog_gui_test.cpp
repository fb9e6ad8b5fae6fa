// The validation settings dialog on the offscreen platform: the form itself,
// and the whole path from a plug-in's Configure through the dialog module to
// the settings store and back into a new control object's filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "env_scope.h"
#include "fake_host.h"
#include "platform/modules.h"
#include "platform/settings_store.h"
#include "plugin_framework/gui/validation_settings_form.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/settings_dialog.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

// The last two flags say whether the type and the enabled state can be changed: 213 and 214 allow
// both, 215 only the type, 101 neither. Tests address these rows by position.
constexpr TValidationSetting kRows[] = {
    {101, "Start", 1, true, "Start of the run.", 0, false, false},
    {213, "Sequence header", 3, true, "A field of the sequence header is out of range.", 0, true, true},
    {214, "Picture structure", 2, false, "The picture structure changed.", 0, true, true},
    {215, "Fixed state", 2, true, "Cannot be switched off.", 0, true, false},
};

void AddRows(TValidationSettingList& list) {
  for (const auto& row : kRows) list.AddItem(&row);
}

// Column 0 holds the ID, 2 the type and 3 the enabled state as Yes or No. The cell must exist, as
// item() returns null otherwise.
QString Cell(const TValidationSettingsForm& form, int row, int column) {
  return form.lvValidationSettings->item(row, column)->text();
}

// Runs `act` on the modal dialog as soon as it shows.
void OnModalDialog(std::function<void(QWidget*)> act) {
  // The zero timer fires once an event loop runs, which is the modal dialog's own loop. This must
  // therefore be called before the call that blocks, and `act` has to close the dialog or that
  // call never returns. The function is captured by copy because OnModalDialog has returned by
  // then.
  QTimer::singleShot(0, [act] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

TEST(SettingsDialog, RowsSidePanelAndEdits) {
  TValidationSettingList list;
  AddRows(list);
  TValidationSettingsForm form(list, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "Validation Settings");
  ASSERT_EQ(form.lvValidationSettings->rowCount(), 4);
  EXPECT_TRUE(form.lvValidationSettings->isColumnHidden(5));
  EXPECT_EQ(Cell(form, 1, 0), "213");
  EXPECT_EQ(Cell(form, 1, 2), "Error");
  EXPECT_EQ(Cell(form, 2, 3), "No");
  QTableWidgetItem* enabledCell = form.lvValidationSettings->item(1, 1);
  EXPECT_EQ(enabledCell->background().color(), QColor(0xCF, 0xFF, 0xCF));
  EXPECT_TRUE(enabledCell->font().bold());
  QTableWidgetItem* disabledCell = form.lvValidationSettings->item(2, 1);
  EXPECT_EQ(disabledCell->background().color(), QColor(0xDF, 0xDF, 0xDF));
  EXPECT_TRUE(disabledCell->font().italic());

  // The first row, an Info row whose type and state are fixed.
  EXPECT_EQ(form.edID->text(), "101");
  EXPECT_EQ(form.cbReportType->currentText(), "Info");
  EXPECT_FALSE(form.cbReportType->isEnabled());
  EXPECT_FALSE(form.cbEnabled->isEnabled());

  form.lvValidationSettings->setCurrentCell(1, 0);
  EXPECT_EQ(form.edName->text(), "Sequence header");
  EXPECT_EQ(form.memDescription->toPlainText(), "A field of the sequence header is out of range.");
  EXPECT_TRUE(form.cbReportType->isEnabled());
  // Setting the index from code does not emit activated, which Qt keeps for user choices, so the
  // test emits it by hand. The index is the type less one: 0 Info, 1 Warning, 2 Error.
  form.cbReportType->setCurrentIndex(1);
  emit form.cbReportType->activated(1);
  EXPECT_EQ(Cell(form, 1, 2), "Warning");
  // Index 1 of this box is No.
  form.cbEnabled->setCurrentIndex(1);
  emit form.cbEnabled->activated(1);
  EXPECT_EQ(Cell(form, 1, 3), "No");
  EXPECT_TRUE(form.lvValidationSettings->item(1, 0)->font().italic());

  // A double-click toggles a switchable row; a fixed one stays.
  form.lvValidationSettings->setCurrentCell(2, 0);
  // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
  // the table.
  const QRect cell = form.lvValidationSettings->visualItemRect(form.lvValidationSettings->item(2, 1));
  // A double-click as the platform delivers it: a click, then the double-click.
  QTest::mouseClick(form.lvValidationSettings->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(form.lvValidationSettings->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Cell(form, 2, 3), "Yes");
  EXPECT_EQ(form.cbEnabled->currentText(), "Yes");
  form.lvValidationSettings->setCurrentCell(3, 0);
  // Row 3 is 215, whose state is fixed, so the signal must leave it at Yes.
  emit form.lvValidationSettings->cellDoubleClicked(3, 0);
  EXPECT_EQ(Cell(form, 3, 3), "Yes");

  // The plug-in's list is untouched until OK.
  EXPECT_EQ(list.GetValidationSetting(1)->_Type, 3);
  EXPECT_FALSE(list.GetValidationSetting(2)->Enabled);
}

TEST(SettingsDialog, EnableAndDisableAllWithTheFirstRowShown) {
  // A switchable copy of 213 goes in front, because 101 is fixed and could not show the side panel
  // following a change. The rows are then 100, 101, 213, 214 and 215.
  TValidationSetting first = kRows[1];
  first.ID = 100;
  TValidationSettingList list;
  list.AddItem(&first);
  AddRows(list);
  TValidationSettingsForm form(list, nullptr);
  form.show();
  ASSERT_EQ(form.lvValidationSettings->currentRow(), 0);
  EXPECT_EQ(form.cbEnabled->currentText(), "Yes");

  QTest::mouseClick(form.btnDisableAll, Qt::LeftButton);
  EXPECT_EQ(form.lvValidationSettings->currentRow(), 0);
  EXPECT_EQ(form.cbEnabled->currentText(), "No");  // the shown row's new state
  // The fixed rows 101 and 215 keep Yes; the three switchable ones turn to No.
  const char* disabled[] = {"No", "Yes", "No", "No", "Yes"};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Cell(form, row, 3), disabled[row]) << row;

  // Moves the selection away first, to show that the button brings it back to row 0 and refills
  // the side panel from there.
  form.lvValidationSettings->setCurrentCell(2, 0);
  QTest::mouseClick(form.btnEnableAll, Qt::LeftButton);
  EXPECT_EQ(form.lvValidationSettings->currentRow(), 0);
  EXPECT_EQ(form.edID->text(), "100");
  EXPECT_EQ(form.cbEnabled->currentText(), "Yes");
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Cell(form, row, 3), "Yes") << row;
}

TEST(SettingsDialog, EmptyListShowsAnEmptyPanel) {
  TValidationSettingList empty;
  TValidationSettingsForm form(empty, nullptr);
  form.show();
  // The button must cope with having no row to change or select; an index of -1 below means that a
  // box has no choice.
  QTest::mouseClick(form.btnDisableAll, Qt::LeftButton);
  EXPECT_EQ(form.lvValidationSettings->rowCount(), 0);
  EXPECT_EQ(form.edID->text(), "");
  EXPECT_EQ(form.cbReportType->currentIndex(), -1);
  EXPECT_EQ(form.cbEnabled->currentIndex(), -1);
}

TEST(SettingsDialog, OkCopiesBackAndCancelLeavesTheListAlone) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    TValidationSettingList list;
    AddRows(list);
    // Both passes disable everything in the form and differ only in the closing button. Row 1
    // therefore ends disabled after OK and stays enabled after Cancel.
    OnModalDialog([ok](QWidget* dialog) {
      QTest::mouseClick(dialog->findChild<QPushButton*>("btnDisableAll"), Qt::LeftButton);
      QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(RunValidationSettingsForm(list, nullptr), ok);
    EXPECT_EQ(list.GetValidationSetting(1)->Enabled, !ok);
    EXPECT_TRUE(list.GetValidationSetting(3)->Enabled);  // fixed
  }
}

// A screenshot for people to look at: TESSALY_SCREENSHOT_DIR names the folder.
TEST(SettingsDialog, Screenshot) {
  const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
  // An ordinary run without the variable reports this test as skipped, not failed.
  if (folder == nullptr) GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR not set";
  TValidationSettingList list;
  AddRows(list);
  TValidationSettingsForm form(list, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.lvValidationSettings->setCurrentCell(1, 0);
  EXPECT_TRUE(form.grab().save(QString(folder) + "/screenshot_validation_settings.png"));
}

// Configure of a Qt-free plug-in shows the dialog module in this application;
// the choices reach the store when the control object ends, and the next one
// filters by them.
TEST(SettingsDialog, ConfigureThroughAPlugInIsStoredAndReadBack) {
  test::TempFolder dir;
  // The environment is set before any control is created, since the probe loads its settings in
  // its constructor.
  test::EnvScope config("TESSALY_CONFIG_DIR", dir / "config");
  test::EnvScope modules("TESSALY_MODULES_DIR", TESSALY_DIALOG_MODULE_DIR);
  const std::string media = dir / "script.txt";
  {
    std::FILE* f = std::fopen(media.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Each finding uses its check's default type, so any difference in the result comes from the
    // settings. 204 starts disabled and would be filtered out without the dialog's change.
    std::fputs("worker 201 1 0 info\nworker 202 2 0 warning\nworker 203 3 0 error\nworker 204 2 0 off\n", f);
    std::fclose(f);
  }
  // Host and library are declared before the controls and so outlive them, even when an assertion
  // leaves the test early. Releasing a control runs code inside the library.
  test::FakeHost host;
  TDynamicLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(std::string(TESSALY_TEST_MODULES) + "/QuickTimeProbe.kxl", &error)) << error;
  const auto create = reinterpret_cast<TGetKestrixControl>(library.Symbol(kGetKestrixControlName));
  ASSERT_NE(create, nullptr);
  {
    // The inner scope releases this control at its end, which makes the probe save its settings
    // before the store is read below.
    TInterfacePtr<IKestrixControl> control;
    ASSERT_EQ(create(control.Receive()), 0);
    OnModalDialog([](QWidget* dialog) {
      auto* table = dialog->findChild<QTableWidget*>("lvValidationSettings");
      auto* type = dialog->findChild<QComboBox*>("cbReportType");
      auto* enabled = dialog->findChild<QComboBox*>("cbEnabled");
      ASSERT_TRUE(table && type && enabled);
      QTest::mouseClick(dialog->findChild<QPushButton*>("btnEnableAll"), Qt::LeftButton);  // 204 on
      // Rows follow the probe's table of checks: five fixed lines come first, so 201 is row 5 and
      // 202 is row 6. Enabling all has to come before this, or it would switch 201 on again.
      table->setCurrentCell(5, 0);  // 201 off
      enabled->setCurrentIndex(1);
      emit enabled->activated(1);
      table->setCurrentCell(6, 0);  // 202 to Error
      type->setCurrentIndex(2);
      emit type->activated(2);
      QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    // No file is loaded here; the probe refuses Configure only while a worker exists. The call
    // blocks until the queued action presses OK.
    EXPECT_EQ(control->Configure(0), S_OK);
  }
  // The path must match the key built into the probe module loaded above.
  EXPECT_EQ(TSettingsStore("SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\TestProbe32\\ValidationSettings\\")
                .ReadInt32("202_Type"),
            3);

  TInterfacePtr<IKestrixControl> control;
  ASSERT_EQ(create(control.Receive()), 0);
  // The host is attached before LoadFile so that it also receives the opening lines.
  ASSERT_EQ(control.Query<IKestrixReportSet>(IID_IKestrixReportSet)->SetKestrixReport(&host), S_OK);
  ASSERT_EQ(control->LoadFile(Utf8ToUtf16(media).c_str()), S_OK);
  ASSERT_EQ(control->Play(), S_OK);
  double progress = 0;
  // The probe reaches 100 only after its worker has sent every finding, so waiting for that makes
  // the result complete. The limit of 2000 polls keeps a stuck worker from hanging the test.
  for (int polls = 0; polls < 2000 && progress < 100; ++polls) {
    control->GetProgress(&progress);
    QTest::qWait(1);
  }
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->UnloadFile(), S_OK);
  control.reset();
  std::vector<test::HostReport> findings;
  // Stream 0 keeps the scripted findings and leaves out the probe's own lines, which use stream
  // -1.
  for (const auto& r : host.Reports())
    if (r.stream == 0) findings.push_back(r);
  // 201 is missing because it was switched off, 202 arrives as type 3 although the script sent 2,
  // 203 is unchanged, and 204 appears because it was enabled.
  EXPECT_EQ(findings, (std::vector<test::HostReport>{
                          {32, 3, "[202] warning", 0}, {32, 3, "[203] error", 0}, {32, 2, "[204] off", 0}}));
}

}  // namespace
}  // namespace tessaly
