#pragma once
#include <QDialog>

#include "plugin_framework/validation_settings_editor.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tessaly {

// The "Validation Settings" dialog: a thin window over the edit logic, which
// holds the working copy.
class TValidationSettingsForm : public QDialog {
 public:
  TValidationSettingsForm(const TValidationSettingList& ValidationSettingList, QWidget* parent);

  const TValidationSettingsEditor& Editor() const { return FEditor; }

  QTableWidget* lvValidationSettings = nullptr;
  QLineEdit* edID = nullptr;
  QLineEdit* edName = nullptr;
  QComboBox* cbReportType = nullptr;
  QComboBox* cbEnabled = nullptr;
  QPlainTextEdit* memDescription = nullptr;
  QPushButton* btnEnableAll = nullptr;
  QPushButton* btnDisableAll = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void FormShow();
  void lvValidationSettingsChange(int row);
  void ShowSidePanel();
  void cbReportTypePropertiesChange(int choice);
  void cbEnabledPropertiesChange(int choice);
  void lvValidationSettingsDblClick();
  void SetAllEnabled(bool enabled);
  // Texts, colours and font of one row (green and bold when enabled, gray and
  // italic when not).
  void DrawRow(int row);

  TValidationSettingsEditor FEditor;
};

// Shows the form modally over parent; on OK the working copy becomes the
// list and the answer is true.
bool RunValidationSettingsForm(TValidationSettingList& ValidationSettingList, QWidget* parent);

}  // namespace tessaly
