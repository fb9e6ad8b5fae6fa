// The settings dialog module's entry, which the plug-ins' Configure calls
// inside a host that runs Qt.
#include <QApplication>
#include <QThread>

#include "plugin_framework/gui/validation_settings_form.h"
#include "plugin_framework/settings_dialog.h"

extern "C" std::int32_t EditValidationSettingRows(tessaly::TValidationSetting* Rows, std::int32_t Count) noexcept {
  using namespace tessaly;
  try {
    // Never an application of its own: the host's, on its thread.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) return -1;
    if (Count < 0 || (Count > 0 && Rows == nullptr)) return -1;
    TValidationSettingList list;
    for (std::int32_t i = 0; i < Count; ++i) list.AddItem(&Rows[i]);
    if (!RunValidationSettingsForm(list, QApplication::activeWindow())) return 0;
    for (std::int32_t i = 0; i < Count; ++i) Rows[i] = *list.GetValidationSetting(i);
    return 1;
  } catch (...) {
    return -1;
  }
}
