#pragma once
#include <cstdint>
#include <string>

#include "plugin_framework/validation_settings.h"

namespace tessaly {

// The settings dialog's edit logic without a window: a working copy of a
// plug-in's list, the texts of its rows and the state of the side panel.
// Rows of the view and of the copy are paired by position. The plug-in's list
// changes only through Apply.
class TValidationSettingsEditor {
 public:
  // Choices of the side panel's drop-down lists.
  static constexpr const char* kReportTypes[] = {"Info", "Warning", "Error"};
  static constexpr const char* kEnabledChoices[] = {"Yes", "No"};

  struct TRowTexts {
    std::string ID, Name, Type, Enabled, Description, Code;
  };
  struct TSidePanel {
    std::string ID, Name, Description;
    std::int32_t ReportType = -1;  // index into kReportTypes, -1 for none
    bool ReportTypeEnabled = false;
    std::int32_t Enabled = -1;  // index into kEnabledChoices, -1 for none
    bool EnabledEnabled = false;
  };

  // Copies the list and selects the first row when there is one.
  explicit TValidationSettingsEditor(const TValidationSettingList& ValidationSettingList);

  std::int32_t RowCount() const { return FTempValidationSettingList.ValidationSettingsCount(); }
  TRowTexts Row(std::int32_t Index) const;
  // Enabled rows are drawn on light green in bold, the others on light gray
  // in italic.
  bool RowEnabled(std::int32_t Index) const;

  std::int32_t CurrentlySelectedItemIndex() const { return FCurrentlySelectedItemIndex; }
  const TSidePanel& SidePanel() const { return FSidePanel; }

  // The view's selection moved to Index (ignored when it is the shown row).
  void SelectionChanged(std::int32_t Index);
  void UpdateSelected(std::int32_t Index);
  // The side panel's choices, applied to the selected row.
  void ReportTypeChanged(std::int32_t Choice);
  void EnabledChanged(std::int32_t Choice);
  // Double-click: toggles a selected row whose state may change; false when
  // nothing changed.
  bool ToggleSelectedEnabled();
  // Enable All / Disable All on every row whose state may change; then row 0
  // is selected and the side panel shows its new state.
  void SetAllEnabled(bool Enabled);

  // OK: the working copy becomes the plug-in's list.
  void Apply(TValidationSettingList& ValidationSettingList) const;
  const TValidationSettingList& WorkingCopy() const { return FTempValidationSettingList; }

 private:
  TValidationSetting* Selected();

  TValidationSettingList FTempValidationSettingList;
  std::int32_t FCurrentlySelectedItemIndex = -1;
  TSidePanel FSidePanel;
};

}  // namespace tessaly
