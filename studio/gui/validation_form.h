#pragma once
// The Validation window: loads the validator plug-ins of a module set, runs
// the ticked ones over one file with progress and Stop, lists their reports
// with running counts, and saves the list as a report file. The work is in
// studio/validation (loader, run, report list, writers); this is its window.
#include <QAbstractTableModel>
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "studio/validation/report_list.h"
#include "studio/validation/validation_modules.h"
#include "studio/validation/validation_run.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tessaly {

class TPrompts;

// The shown reports: one row each, coloured by type.
class TReportTableModel final : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Append(std::vector<TCustomReport> reports);
  void Clear();

 private:
  std::vector<TCustomReport> FRows;
};

class TKestrixValidationForm final : public QDialog, private TValidationRunObserver {
 public:
  // Loads the plug-in of every kind in modulesFlags from folder; ticks those
  // whose kind is in lastUsedModules. Reports are never written over a file
  // of protectedFiles. The parent's close during a run stops the run and
  // closes this window.
  TKestrixValidationForm(const std::string& folder, const std::string& fileName, std::uint32_t modulesFlags,
                         std::uint32_t lastUsedModules, TPrompts& prompts, const TProtectedFiles& protectedFiles,
                         QWidget* parent = nullptr);
  ~TKestrixValidationForm() override;

  // The buttons' commands.
  void btnStartValidationClick();
  void btnStopValidationClick();
  void btnSaveReportClick();
  void btnValidationModuleSettingsClick();

  bool Running() const { return FRun.Running(); }
  const TReportCounts& Counts() const { return FTally.Counts(); }
  const TReportList& Reports() const { return FReports; }
  const TValidationModules& Modules() const { return FValidationModulesList; }
  // The kinds of the modules ticked when the window closed (the modules
  // used last); until then, those ticked now.
  std::uint32_t LastUsedModulesMask() const;

  QTableView* lvReport = nullptr;
  TReportTableModel* FReportModel = nullptr;
  QListWidget* clbValidationModules = nullptr;
  QPushButton* btnValidationModuleSettings = nullptr;
  QLineEdit* edInfos = nullptr;
  QLineEdit* edWarnings = nullptr;
  QLineEdit* edErrors = nullptr;
  QPushButton* btnStartValidation = nullptr;
  QPushButton* btnStopValidation = nullptr;
  QPushButton* btnSaveReport = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* lblProgress = nullptr;
  QProgressBar* pbProgress = nullptr;

 protected:
  // Closes only while no run goes, by any means.
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FormShow();
  void VisualizeReports();
  void ClearReports();
  void ShowCounts();
  void SetIdle(bool idle);
  std::vector<bool> Ticks() const;
  void UnloadValidationModules();
  bool SaveReportAs(const std::string& reportFileName);
  // TValidationRunObserver
  void Poll(std::size_t moduleIndex, double progress) override;
  void Pump() override;

  TPrompts& FPrompts;
  TProtectedFiles FProtectedFiles;
  std::string FFileName;
  std::string FValidationModulesFolder;
  std::uint32_t FModulesFlags;
  std::uint32_t FLastUsedModulesMask;
  // Declared before the modules: the list outlives every plug-in that reports to it.
  TReportList FReports;
  TValidationModules FValidationModulesList;
  TValidationRun FRun;
  TReportTally FTally;
  bool FModulesUnloaded = false;
  bool FCloseWhenIdle = false;
  QWidget* FWatchedParent = nullptr;
};

// Opens the window modally over parent (through the prompt layer's dialog
// runner) for the file and the module set; lastUsedModules is read to tick
// the modules and receives those ticked at the close. False when the window
// could not be shown.
bool ShowKestrixValidation(const std::string& folder, const std::string& fileName, std::uint32_t modulesFlags,
                           std::uint32_t& lastUsedModules, TPrompts& prompts, const TProtectedFiles& protectedFiles,
                           QWidget* parent);

}  // namespace tessaly
