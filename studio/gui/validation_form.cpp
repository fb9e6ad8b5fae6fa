/*
 * Runs validation modules over one file from a modal dialog and shows their reports in a table.
 * The modules report into FReports; during a run, Poll moves new reports through FTally into the
 * table model and refreshes the counts, while Pump lets the window handle clicks. Since events are
 * handled in mid-run, done, closeEvent and the commands other than Stop test FRun.Running() first.
 * Unloading saves the kinds of the ticked modules, and ShowKestrixValidation reads that mask once
 * the dialog has ended.
 */
#include "studio/gui/validation_form.h"

#include <fmt/format.h>

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "atoms/module_kinds.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"
#include "studio/gui/prompts.h"
#include "studio/gui/report_export_pdf.h"
#include "studio/validation/report_export.h"

namespace tessaly {
namespace {

constexpr int kColumns = kReportColumns;

// The first five entries must keep the order of kFilterExtensions, which is indexed by the chosen
// filter. All Files, index 5, has no extension there and falls to kDefaultExtension.
const std::vector<TFileFilter> kReportFilters = {
    {"HTMLl File (*.html)", "*.html"}, {"PDFl File (*.pdf)", "*.pdf"}, {"XML File (*.xml)", "*.xml"},
    {"CSV File (*.csv)", "*.csv"},     {"Text File (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"},
};
// The extension a name without one gets, by the filter chosen.
constexpr const char* kFilterExtensions[] = {".html", ".pdf", ".xml", ".csv", ".txt"};
constexpr const char* kDefaultExtension = ".xml";

// The name's part after its folder.
std::size_t NameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The search starts at the name, so "/a.b/report" has no extension although its folder holds a
// dot. A leading or trailing dot in the name counts as one.
bool HasExtension(const std::string& path) { return path.find('.', NameStart(path)) != std::string::npos; }

// Cuts at the last dot of the name: "/a/x.y.mov" with ".html" gives "/a/x.y.html". A dot in the
// folder is left alone, so "/v1.2/clip" becomes "/v1.2/clip.html".
std::string ChangeExtension(const std::string& path, const std::string& extension) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return path + extension;
  return path.substr(0, dot) + extension;
}

// Adapts a void body to GuardedLine, which wants a value; the 0 is dropped. A return inside the
// body leaves just the lambda, so code after the Guard call would still run.
void Guard(const char* method, const std::function<void()>& body) {
  GuardedLine(fmt::format("Error in TKestrixValidationForm.{} call...", method), 0, [&] {
    body();
    return 0;
  });
}

}  // namespace

// The report list's rows.

int TReportTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row of this flat table, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TReportTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TReportTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(FRows.size())) return {};
  const TCustomReport& r = FRows[static_cast<std::size_t>(index.row())];
  // Colour and icon depend on the type's name, so a name other than these three leaves the row
  // with the default look.
  const std::string type = GetReportTypeName(r.ReportType);
  switch (role) {
    case Qt::DisplayRole:
      // The number column holds an integer value; the others their report texts.
      if (index.column() == 0) return index.row() + 1;
      return QString::fromStdString(
          ReportRowTexts(index.row(), r)[static_cast<std::size_t>(std::min(index.column(), kColumns - 1))]);
    case Qt::BackgroundRole:
      if (type == "Info") return QColor(0xF7, 0xF7, 0xFF);
      if (type == "Warning") return QColor(0xFF, 0xFF, 0xCC);
      if (type == "Error") return QColor(0xFF, 0xCC, 0xCC);
      return {};
    case Qt::DecorationRole: {
      if (index.column() != 0) return {};
      QStyle* style = QApplication::style();
      if (type == "Info") return style->standardIcon(QStyle::SP_MessageBoxInformation);
      if (type == "Warning") return style->standardIcon(QStyle::SP_MessageBoxWarning);
      if (type == "Error") return style->standardIcon(QStyle::SP_MessageBoxCritical);
      return {};
    }
    default: return {};
  }
}

QVariant TReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return QString(kReportColumnHeaders[static_cast<std::size_t>(section)]);
}

void TReportTableModel::Append(std::vector<TCustomReport> reports) {
  if (reports.empty()) return;
  const int first = static_cast<int>(FRows.size());
  // The range is inclusive: with 3 rows held and 2 new ones it runs from 3 to 4. An empty batch
  // has returned above, since its last row would lie before its first.
  beginInsertRows({}, first, first + static_cast<int>(reports.size()) - 1);
  for (TCustomReport& r : reports) FRows.push_back(std::move(r));
  endInsertRows();
}

void TReportTableModel::Clear() {
  beginResetModel();
  FRows.clear();
  endResetModel();
}

// The window.

TKestrixValidationForm::TKestrixValidationForm(const std::string& folder, const std::string& fileName,
                                               std::uint32_t modulesFlags, std::uint32_t lastUsedModules,
                                               TPrompts& prompts, const TProtectedFiles& protectedFiles,
                                               QWidget* parent)
    : QDialog(parent),
      FPrompts(prompts),
      FProtectedFiles(protectedFiles),
      FFileName(fileName),
      FValidationModulesFolder(folder),
      FModulesFlags(modulesFlags),
      FLastUsedModulesMask(lastUsedModules) {
  // The file validated is never replaced by its report.
  FProtectedFiles.Add(fileName);
  // The order matters: FormShow adds a list item for each loaded module, so the controls and the
  // modules must both exist by then.
  CreateControls();
  FValidationModulesList.LoadValidationModules(FValidationModulesFolder, FModulesFlags, &FReports);
  FormShow();
  if (parent != nullptr) {
    FWatchedParent = parent;
    parent->installEventFilter(this);
  }
}

TKestrixValidationForm::~TKestrixValidationForm() {
  if (FWatchedParent != nullptr) FWatchedParent->removeEventFilter(this);
  // Does nothing if done has already unloaded the modules. Otherwise it must run here in the body,
  // while the list widget that Ticks reads still exists.
  UnloadValidationModules();
}

void TKestrixValidationForm::CreateControls() {
  setWindowTitle("Kestrix Validation");
  resize(1004, 352);
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);

  auto* reportGroup = new QGroupBox("Kestrix Validation Report", this);
  lvReport = new QTableView(reportGroup);
  lvReport->setObjectName("lvReport");
  // setModel does not take ownership, so the model is made a child of the window, which deletes
  // it.
  FReportModel = new TReportTableModel;
  FReportModel->setParent(this);
  lvReport->setModel(FReportModel);
  lvReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvReport->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvReport->setSelectionMode(QAbstractItemView::SingleSelection);
  lvReport->setShowGrid(true);
  lvReport->setWordWrap(false);
  lvReport->verticalHeader()->hide();
  lvReport->verticalHeader()->setDefaultSectionSize(lvReport->fontMetrics().height() + 6);
  lvReport->horizontalHeader()->setStretchLastSection(true);
  lvReport->setColumnWidth(1, 160);
  lvReport->setColumnWidth(3, 60);
  lvReport->setColumnWidth(4, 460);
  auto* reportLayout = new QVBoxLayout(reportGroup);
  reportLayout->setContentsMargins(4, 2, 4, 4);
  reportLayout->addWidget(lvReport);

  auto* modulesGroup = new QGroupBox("Validation Modules", this);
  clbValidationModules = new QListWidget(modulesGroup);
  clbValidationModules->setObjectName("clbValidationModules");
  btnValidationModuleSettings = new QPushButton("Validation Module Settings", modulesGroup);
  btnValidationModuleSettings->setObjectName("btnValidationModuleSettings");
  auto* modulesLayout = new QVBoxLayout(modulesGroup);
  modulesLayout->setContentsMargins(6, 2, 6, 4);
  modulesLayout->addWidget(clbValidationModules);
  modulesLayout->addWidget(btnValidationModuleSettings);

  auto* countsGroup = new QGroupBox("Validation Reports", this);
  auto* countsLayout = new QVBoxLayout(countsGroup);
  countsLayout->setSpacing(2);
  countsLayout->setContentsMargins(6, 2, 6, 2);
  const auto countBox = [&](const char* label, const char* name) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, countsGroup));
    auto* box = new QLineEdit("0", countsGroup);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setFixedWidth(90);
    row->addWidget(box);
    countsLayout->addLayout(row);
    return box;
  };
  edInfos = countBox("Infos", "edInfos");
  edWarnings = countBox("Warnings", "edWarnings");
  edErrors = countBox("Errors", "edErrors");
  countsLayout->addStretch();

  const auto button = [&](const char* text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default, so without this Enter could press one of these.
    b->setAutoDefault(false);
    return b;
  };
  btnStartValidation = button("Start Validation", "btnStartValidation");
  btnStopValidation = button("Stop Validation", "btnStopValidation");
  btnSaveReport = button("Save Report", "btnSaveReport");
  btnClose = button("Close", "btnClose");
  btnStopValidation->setEnabled(false);
  // Stays off until the first run ends, when SetIdle(true) turns it on.
  btnSaveReport->setEnabled(false);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnStartValidation, btnStopValidation, btnSaveReport, btnClose}) buttons->addWidget(b);
  buttons->addStretch();

  lblProgress = new QLabel("Progress:", this);
  lblProgress->setObjectName("lblProgress");
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(modulesGroup, 2);
  bottom->addWidget(countsGroup, 1);
  bottom->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  // The list takes what the rest leaves.
  clbValidationModules->setMaximumHeight(clbValidationModules->fontMetrics().height() * 3 + 10);
  layout->addWidget(reportGroup, 1);
  layout->addLayout(bottom, 0);
  auto* progress = new QHBoxLayout;
  lblProgress->setMinimumWidth(170);
  progress->addWidget(lblProgress);
  progress->addWidget(pbProgress, 1);
  layout->addLayout(progress);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);

  connect(btnStartValidation, &QPushButton::clicked, this, [this] { btnStartValidationClick(); });
  connect(btnStopValidation, &QPushButton::clicked, this, [this] { btnStopValidationClick(); });
  connect(btnSaveReport, &QPushButton::clicked, this, [this] { btnSaveReportClick(); });
  connect(btnValidationModuleSettings, &QPushButton::clicked, this, [this] { btnValidationModuleSettingsClick(); });
  // Goes through done, so a run in progress blocks this button just as it blocks Escape.
  connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

void TKestrixValidationForm::FormShow() {
  Guard("FormShow", [&] {
    std::string names;
    // Row i of the list stands for module i. Ticks and the start and settings commands rely on
    // this, so the list must not be sorted or filtered.
    for (std::size_t i = 0; i < FValidationModulesList.Count(); ++i) {
      const std::string& name = FValidationModulesList.Module(i).ModuleName();
      auto* item = new QListWidgetItem(QString::fromStdString(name), clbValidationModules);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(FValidationModulesList.TickedBy(i, FLastUsedModulesMask) ? Qt::Checked : Qt::Unchecked);
      names += (i == 0 ? "" : ", ") + name;
    }
    // Gives the settings command a current module before the user has clicked in the list.
    if (clbValidationModules->count() > 0) clbValidationModules->setCurrentRow(0);
    setWindowTitle(QString::fromStdString(fmt::format("Kestrix Validation - {} [{}]", FFileName, names)));
  });
}

std::vector<bool> TKestrixValidationForm::Ticks() const {
  std::vector<bool> ticks;
  for (int i = 0; i < clbValidationModules->count(); ++i)
    ticks.push_back(clbValidationModules->item(i)->checkState() == Qt::Checked);
  return ticks;
}

std::uint32_t TKestrixValidationForm::LastUsedModulesMask() const {
  // After the unload the mask saved at that moment is returned, because the modules that the ticks
  // refer to are gone.
  return FModulesUnloaded ? FLastUsedModulesMask : FValidationModulesList.KindsOf(Ticks());
}

void TKestrixValidationForm::SetIdle(bool idle) {
  for (QPushButton* b : {btnValidationModuleSettings, btnClose, btnStartValidation, btnSaveReport}) b->setEnabled(idle);
  btnStopValidation->setEnabled(!idle);
}

void TKestrixValidationForm::btnStartValidationClick() {
  Guard("btnStartValidationClick", [&] {
    if (FRun.Running()) return;
    if (!FileExists(FFileName)) {
      FPrompts.Plain("No file loaded.");
      return;
    }
    // Comes before the ticks are looked at, so a start with no module ticked also empties the last
    // report.
    ClearReports();
    std::vector<TValidationModule*> ticked;
    const std::vector<bool> ticks = Ticks();
    for (std::size_t i = 0; i < ticks.size(); ++i)
      if (ticks[i]) ticked.push_back(&FValidationModulesList.Module(i));
    if (ticked.empty()) {
      FPrompts.Plain("No validation modules selected.");
      return;
    }
    // Must precede Run, which handles clicks while it works and returns here when the run is over.
    SetIdle(false);
    ShowCounts();
    const TRunResult result = FRun.Run(ticked, FFileName, *this);
    // Picks up the reports that arrived after the last Poll.
    VisualizeReports();
    ShowCounts();
    SetIdle(true);
    // After another result, the label and the bar stay where the last Poll left them.
    if (result == TRunResult::Finished) {
      lblProgress->setText(QString::fromStdString(fmt::format("Progress: {:.2f}%...Done.", 100.0)));
      pbProgress->setValue(100);
    }
    // The zero timer lets this handler return before done unloads the modules and ends the dialog.
    if (FCloseWhenIdle) {
      // The program is closing: this window goes first.
      QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    }
  });
}

// Reached in mid-run through Pump. The buttons change back in btnStartValidationClick, after Run
// has returned.
void TKestrixValidationForm::btnStopValidationClick() { FRun.Stop(); }

void TKestrixValidationForm::Poll(std::size_t, double progress) {
  lblProgress->setText(QString::fromStdString(fmt::format("Progress: {:.2f}%", progress)));
  // Converting NaN or an infinity to int is undefined, and clamp lets NaN through, so those show
  // as 0. Otherwise 42.9 gives 42 and 137.5 gives 100, while the label shows the unclamped figure.
  const double bar = std::isfinite(progress) ? std::clamp(progress, 0.0, 100.0) : 0.0;
  pbProgress->setValue(static_cast<int>(bar));
  VisualizeReports();
  ShowCounts();
}

// Run occupies the thread that serves the window, so without this a click on Stop would wait until
// the run was over.
void TKestrixValidationForm::Pump() { QApplication::processEvents(); }

void TKestrixValidationForm::VisualizeReports() {
  // The tally hands out the reports not yet taken, so calling this at each Poll does not repeat
  // rows.
  Guard("VisualizeReports", [&] { FReportModel->Append(FTally.TakeNew(FReports)); });
}

void TKestrixValidationForm::ClearReports() {
  // List, tally and table must be emptied together: rows and counts come from what the tally takes
  // from the list, so one left full would mix two runs.
  FReports.Clear();
  FTally.Reset();
  FReportModel->Clear();
  ShowCounts();
}

void TKestrixValidationForm::ShowCounts() {
  edInfos->setText(QString::number(FTally.Counts().Infos));
  edWarnings->setText(QString::number(FTally.Counts().Warnings));
  edErrors->setText(QString::number(FTally.Counts().Errors));
}

void TKestrixValidationForm::btnValidationModuleSettingsClick() {
  Guard("btnValidationModuleSettingsClick", [&] {
    if (FRun.Running()) return;
    const int row = clbValidationModules->currentRow();
    // currentRow is -1 when no item is current, as with an empty list.
    if (row < 0 || static_cast<std::size_t>(row) >= FValidationModulesList.Count()) return;
    if (IKestrixControl* control = FValidationModulesList.Module(static_cast<std::size_t>(row)).Control())
      control->Configure(0);
  });
}

void TKestrixValidationForm::btnSaveReportClick() {
  Guard("btnSaveReportClick", [&] {
    if (FRun.Running()) return;
    if (FReports.Count() == 0) {
      FPrompts.Plain("Report list is empty.");
      return;
    }
    // The suggested name lies beside the validated file: "/a/clip.mov" proposes "/a/clip.html". A
    // cancelled dialog or an empty name ends the command without a message.
    const std::optional<TSaveAnswer> answer = FPrompts.SaveFileName(kReportFilters, ChangeExtension(FFileName, ".html"));
    if (!answer || answer->FileName.empty()) return;
    std::string reportFileName = answer->FileName;
    // Done before the existence test, so the question concerns the name that is really written.
    // Filter 3 adds ".csv"; filter 5 or a negative index adds ".xml".
    if (!HasExtension(reportFileName)) {
      const int filter = answer->FilterIndex;
      reportFileName += filter >= 0 && filter < 5 ? kFilterExtensions[filter] : kDefaultExtension;
    }
    // The old file stays until the new one is whole; a file loaded in a view
    // or being validated is never replaced.
    if (FileExists(reportFileName) &&
        FPrompts.Confirm("Report not saved. Do you want to save it?", TPromptButtons::YesNo) != TPromptAnswer::Yes) {
      return;
    }
    if (!SaveReportAs(reportFileName)) {
      FPrompts.Error("Error saving report.");
      return;
    }
    FPrompts.OpenWithDesktop(reportFileName);
  });
}

bool TKestrixValidationForm::SaveReportAs(const std::string& reportFileName) {
  // The format follows the final file name, not the filter: a typed "x.csv" is treated alike under
  // the HTML filter.
  const TReportFormat format = ReportFormatOf(reportFileName);
  std::unique_ptr<TKXReportExport> writer =
      format == TReportFormat::PDF ? std::make_unique<TKXReportExportPDF>() : MakeTextReportExport(format);
  // This is the window's own copy, to which the constructor added the validated file.
  writer->SetProtectedFiles(&FProtectedFiles);
  // btnSaveReportClick has already asked about an existing file, so the writer may replace it.
  writer->SetReplaceExisting(true);
  return SaveReport(*writer, FFileName, reportFileName, FReports.Reports());
}

void TKestrixValidationForm::UnloadValidationModules() {
  if (FModulesUnloaded) return;
  // Must come before the unload, as the kinds are those of loaded modules. The flag set below
  // makes a later call, such as the destructor's, return early and keep this mask.
  FLastUsedModulesMask = FValidationModulesList.KindsOf(Ticks());
  FValidationModulesList.UnloadValidationModules();
  FModulesUnloaded = true;
}

void TKestrixValidationForm::done(int result) {
  // Escape, Close and the title bar's close all end here. Unloading in mid-run would pull away
  // modules that Run still holds pointers to.
  if (FRun.Running()) return;
  UnloadValidationModules();
  QDialog::done(result);
}

void TKestrixValidationForm::closeEvent(QCloseEvent* event) {
  if (FRun.Running()) {
    event->ignore();
    return;
  }
  // For a visible dialog this calls reject, which leads to done and so unloads the modules.
  QDialog::closeEvent(event);
}

bool TKestrixValidationForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FWatchedParent && event->type() == QEvent::Close && isVisible()) {
    // The program closes: stop the run, then close this window; the parent
    // closes once this window is gone.
    if (FRun.Running()) {
      // Set before the stop, because btnStartValidationClick reads it after Run returns and then
      // closes the window.
      FCloseWhenIdle = true;
      FRun.Stop();
    } else {
      // The timer delays done until the parent's close event has been dealt with.
      QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool ShowKestrixValidation(const std::string& folder, const std::string& fileName, std::uint32_t modulesFlags,
                           std::uint32_t& lastUsedModules, TPrompts& prompts, const TProtectedFiles& protectedFiles,
                           QWidget* parent) {
  // False is the fallback if the body fails. The caller's mask is assigned after the dialog has
  // ended, so a failure before that leaves it as it was.
  return GuardedLine("Error in ShowKestrixValidation call...", false, [&] {
    TKestrixValidationForm form(folder, fileName, modulesFlags, lastUsedModules, prompts, protectedFiles, parent);
    form.setWindowModality(Qt::ApplicationModal);
    prompts.ExecDialog(form);
    lastUsedModules = form.LastUsedModulesMask();
    return true;
  });
}

}  // namespace tessaly
