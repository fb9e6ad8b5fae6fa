/*
 * Lets the user edit the validation settings through a dialog module loaded at run time. Both
 * public functions go through RunDialog, which copies the rows, passes them to the module's entry
 * and writes them back on OK; they differ only in how they translate its answer.
 */
#include "plugin_framework/settings_dialog.h"

#include <vector>

#include "platform/debug_log.h"
#include "platform/modules.h"

namespace tessaly {
namespace {

constexpr std::int32_t kNoApplication = -1;
constexpr std::int32_t kAccepted = 1;

// Runs the dialog module's entry over a copy of the rows; on OK the edited
// rows replace the list's.
std::int32_t RunDialog(TValidationSettingList& list) {
#ifdef TESSALY_QT_WIDGETS_SONAME
  // Loading the module would bring Qt into a process without an application.
  if (!LibraryLoaded(TESSALY_QT_WIDGETS_SONAME)) return kNoApplication;
  TDynamicLibrary module;
  if (!module.Open(ModulesFolder() + "/" + kSettingsDialogModule)) {
    DebugLog("Error in EditValidationSettings - cannot load the settings dialog module.");
    return kNoApplication;
  }
  const auto edit = reinterpret_cast<TEditValidationSettingRows>(module.Symbol(kEditValidationSettingRowsName));
  // A module without the entry is answered like a missing application, so
  // ConfigureValidationSettings gives E_FAIL for both.
  if (edit == nullptr) return kNoApplication;
  std::vector<TValidationSetting> rows;
  for (std::int32_t i = 0; i < list.ValidationSettingsCount(); ++i) rows.push_back(*list.GetValidationSetting(i));
  const std::int32_t answer = edit(rows.data(), static_cast<std::int32_t>(rows.size()));
  if (answer == kAccepted) {
    // Built apart from the caller's list, which stays as it was until all rows are added.
    TValidationSettingList edited;
    for (const TValidationSetting& row : rows) edited.AddItem(&row);
    list.AssignValidationSettingList(edited);
  }
  return answer;
#else
  (void)list;
  return kNoApplication;
#endif
}

}  // namespace

bool EditValidationSettings(TValidationSettingList& ValidationSettingList) {
  return GuardedLine("Error in EditValidationSettings call...", false,
                     [&] { return RunDialog(ValidationSettingList) == kAccepted; });
}

HRESULT ConfigureValidationSettings(TValidationSettingList& ValidationSettingList) {
  // Cancel (0) gives S_OK too; only -1 or an exception gives E_FAIL.
  return GuardedLine("Error in EditValidationSettings call...", E_FAIL,
                     [&] { return RunDialog(ValidationSettingList) == kNoApplication ? E_FAIL : S_OK; });
}

}  // namespace tessaly
