#pragma once
#include <cstdint>

#include "platform/hresult.h"
#include "plugin_framework/validation_settings.h"

namespace tessaly {

// The settings dialog lives in a module of its own beside the program
// (ValidationSettingsDialog.so, built with Qt), so that plug-ins link no GUI
// library: it is loaded only into a process whose host already runs Qt, and
// shows itself inside the host's application.

// Shows the checks in the modal "Validation Settings" dialog on a working
// copy; on OK the copy becomes the list and the answer is true. False on
// Cancel or close, and where no dialog can be shown.
bool EditValidationSettings(TValidationSettingList& ValidationSettingList);

// A control object's Configure once it may show the dialog: E_FAIL without a
// running application on the calling thread (a host without a window), else
// the dialog and S_OK whatever the user chose.
HRESULT ConfigureValidationSettings(TValidationSettingList& ValidationSettingList);

// The dialog module's entry: edits Count rows in place (only _Type and
// Enabled change). 1 for OK, 0 for Cancel or close, -1 when no application
// runs on the calling thread.
inline constexpr const char* kSettingsDialogModule = "ValidationSettingsDialog.so";
inline constexpr const char* kEditValidationSettingRowsName = "EditValidationSettingRows";
using TEditValidationSettingRows = std::int32_t (*)(TValidationSetting* Rows, std::int32_t Count);

}  // namespace tessaly
