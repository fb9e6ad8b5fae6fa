// The settings list's rows in the settings store (a file of its own, so that
// users of the filter alone do not pull in the store).
#include <fmt/format.h>

#include <mutex>

#include "platform/debug_log.h"
#include "platform/settings_store.h"
#include "plugin_framework/validation_settings.h"

namespace tessaly {
namespace {

std::string EnabledName(const TValidationSetting& row) { return fmt::format("{}_Enabled", row.ID); }
std::string TypeName(const TValidationSetting& row) { return fmt::format("{}_Type", row.ID); }

}  // namespace

bool TValidationSettingList::LoadFromRegistry(std::string_view Key) {
  return Guarded("TValidationSettingList.LoadFromRegistry", false, [&] {
    TSettingsStore store{std::string(Key)};
    std::unique_lock lock(FLock);
    for (const auto& row : FSettingsList) {
      // Fields the user may not change keep their built-in value.
      if (row->CanChangeEnable) {
        if (const auto value = store.ReadInt32(EnabledName(*row))) row->Enabled = *value != 0;
        else store.WriteInt32(EnabledName(*row), row->Enabled ? 1 : 0);
      }
      if (row->CanChangeType) {
        if (const auto value = store.ReadInt32(TypeName(*row))) row->_Type = *value;
        else store.WriteInt32(TypeName(*row), row->_Type);
      }
    }
    // A store that cannot be written leaves the rows as read.
    store.Flush();
    return true;
  });
}

bool TValidationSettingList::SaveToRegistry(std::string_view Key) {
  return Guarded("TValidationSettingList.SaveToRegistry", false, [&] {
    TSettingsStore store{std::string(Key)};
    {
      std::shared_lock lock(FLock);
      for (const auto& row : FSettingsList) {
        store.WriteInt32(EnabledName(*row), row->Enabled ? 1 : 0);
        store.WriteInt32(TypeName(*row), row->_Type);
      }
    }
    if (store.Flush()) return true;
    DebugLog("rqv: Error in TValidationSettingList.SaveToRegistry call...");
    return false;
  });
}

}  // namespace tessaly
