/*
 * Edits a private copy of a list of checks and keeps the side panel's state in step with the
 * selected row. The constructor fills the copy and selects row 0; selection changes go through
 * UpdateSelected, which turns a row into panel values, while the change methods write panel
 * choices back into the row. The caller's list stays as it was until Apply, so dropping the editor
 * cancels the edits.
 */
#include "plugin_framework/validation_settings_editor.h"

#include <fmt/format.h>

#include "atoms/module_kinds.h"

namespace tessaly {

TValidationSettingsEditor::TValidationSettingsEditor(const TValidationSettingList& ValidationSettingList) {
  FTempValidationSettingList.AssignValidationSettingList(ValidationSettingList);
  if (RowCount() > 0) SelectionChanged(0);
}

TValidationSettingsEditor::TRowTexts TValidationSettingsEditor::Row(std::int32_t Index) const {
  const TValidationSetting* row = FTempValidationSettingList.GetValidationSetting(Index);
  if (row == nullptr) return {};
  return {fmt::format("{}", row->ID), std::string(row->Name), GetReportTypeName(row->_Type),
          row->Enabled ? "Yes" : "No", std::string(row->Description), fmt::format("{}", row->Code)};
}

bool TValidationSettingsEditor::RowEnabled(std::int32_t Index) const {
  const TValidationSetting* row = FTempValidationSettingList.GetValidationSetting(Index);
  return row != nullptr && row->Enabled;
}

TValidationSetting* TValidationSettingsEditor::Selected() {
  // Before the first selection the index is -1, for which the list answers null; the callers test
  // for that.
  return FTempValidationSettingList.GetValidationSetting(FCurrentlySelectedItemIndex);
}

void TValidationSettingsEditor::SelectionChanged(std::int32_t Index) {
  if (Index < 0 || Index == FCurrentlySelectedItemIndex) return;
  FCurrentlySelectedItemIndex = Index;
  UpdateSelected(Index);
}

void TValidationSettingsEditor::UpdateSelected(std::int32_t Index) {
  const TValidationSetting* row = FTempValidationSettingList.GetValidationSetting(Index);
  if (row == nullptr) return;
  FSidePanel.ID = fmt::format("{}", row->ID);
  FSidePanel.Name = std::string(row->Name);
  // A type outside 1-3 leaves the box as it was.
  if (row->_Type >= 1 && row->_Type <= 3) FSidePanel.ReportType = row->_Type - 1;
  FSidePanel.ReportTypeEnabled = row->CanChangeType;
  // The choices are Yes then No, so the index runs against the flag: true is 0.
  FSidePanel.Enabled = row->Enabled ? 0 : 1;
  FSidePanel.EnabledEnabled = row->CanChangeEnable;
  FSidePanel.Description = std::string(row->Description);
}

void TValidationSettingsEditor::ReportTypeChanged(std::int32_t Choice) {
  TValidationSetting* row = Selected();
  if (row == nullptr || Choice < 0 || Choice > 2) return;
  // Choices count from 0 and types from 1: choice 2 (Error) stores type 3.
  row->_Type = Choice + 1;
  FSidePanel.ReportType = Choice;
}

void TValidationSettingsEditor::EnabledChanged(std::int32_t Choice) {
  TValidationSetting* row = Selected();
  if (row == nullptr || Choice < 0 || Choice > 1) return;
  row->Enabled = Choice == 0;
  FSidePanel.Enabled = Choice;
}

bool TValidationSettingsEditor::ToggleSelectedEnabled() {
  TValidationSetting* row = Selected();
  if (row == nullptr || !row->CanChangeEnable) return false;
  // Goes through EnabledChanged so that the row and the panel change together; 1 stands for No.
  EnabledChanged(row->Enabled ? 1 : 0);
  return true;
}

void TValidationSettingsEditor::SetAllEnabled(bool Enabled) {
  for (std::int32_t i = 0; i < RowCount(); ++i) {
    TValidationSetting* row = FTempValidationSettingList.GetValidationSetting(i);
    if (row->CanChangeEnable) row->Enabled = Enabled;
  }
  if (RowCount() == 0) return;
  // Row 0 may be the shown row already: refresh the panel all the same.
  FCurrentlySelectedItemIndex = 0;
  UpdateSelected(0);
}

void TValidationSettingsEditor::Apply(TValidationSettingList& ValidationSettingList) const {
  // Replaces all rows of the target with copies, so the editor can be used and applied again.
  ValidationSettingList.AssignValidationSettingList(FTempValidationSettingList);
}

}  // namespace tessaly
