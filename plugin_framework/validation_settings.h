#pragma once
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "plugin_framework/interface_ptr.h"

namespace tessaly {

struct IKestrixReport;

// One numbered check of a plug-in's table. Tables are constexpr arrays of
// these rows; the texts point at static storage.
struct TValidationSetting {
  std::int32_t ID = 0;
  std::string_view Name;
  std::int32_t _Type = 0;  // 1 Info, 2 Warning, 3 Error
  bool Enabled = true;
  std::string_view Description;
  std::int32_t Code = 0;
  bool CanChangeType = true;
  bool CanChangeEnable = true;
};
using PValidationSetting = TValidationSetting*;

// Look-ups in a plug-in's built-in table of rows.
constexpr bool HasSettingRow(std::span<const TValidationSetting> Table, std::int32_t ID) {
  for (const TValidationSetting& row : Table)
    if (row.ID == ID) return true;
  return false;
}
// The row of a check number, or nullptr.
constexpr const TValidationSetting* FindSettingRow(std::span<const TValidationSetting> Table, std::int32_t ID) {
  for (const TValidationSetting& row : Table)
    if (row.ID == ID) return &row;
  return nullptr;
}
// The type the row gives a check, Fallback for a number without a row.
constexpr std::int32_t SettingRowType(std::span<const TValidationSetting> Table, std::int32_t ID,
                                      std::int32_t Fallback) {
  for (const TValidationSetting& row : Table)
    if (row.ID == ID) return row._Type;
  return Fallback;
}

// A plug-in's checks and the report filter between its checks and the host.
// Report may run on several threads at once, also while the rows are loaded
// or assigned: it reads the rows and the host interface under a shared lock,
// and every change takes the lock exclusively. The row pointers that
// GetValidationSetting answers are for the list's owner while no run reports
// (the settings dialog works on a copy of its own).
class TValidationSettingList {
 public:
  TValidationSettingList();
  ~TValidationSettingList();
  TValidationSettingList(const TValidationSettingList&) = delete;
  TValidationSettingList& operator=(const TValidationSettingList&) = delete;

  // Null: the debug line and E_INVALIDARG; else keeps one reference.
  HRESULT SetKestrixReport(IKestrixReport* KestrixReport);
  void AddItem(const TValidationSetting* ValidationSetting);
  void ClearValidationSettingList();
  bool AssignValidationSettingList(const TValidationSettingList& ValidationSettingList);
  // Null when Index is below 0 or not below the count.
  const TValidationSetting* GetValidationSetting(std::int32_t Index) const;
  TValidationSetting* GetValidationSetting(std::int32_t Index);
  // The first row with this ID, or null.
  const TValidationSetting* GetValidationSettingFromID(std::int32_t ID) const;
  std::int32_t ValidationSettingsCount() const;

  // Key: the settings store's key path, e.g.
  // "SOFTWARE\Orvane Media Solutions\Kestrix\Modules\Mpeg2VProbe\ValidationSettings\".
  // Each row has the values "<ID>_Enabled" (1 or 0) and "<ID>_Type".
  // Loading reads the values of the changeable fields and writes back the
  // built-in value where one is missing or not an integer.
  bool LoadFromRegistry(std::string_view Key);
  // Writes both values of every row.
  bool SaveToRegistry(std::string_view Key);

  // The filter: drops disabled checks, applies the row's type (an unknown
  // number keeps the caller's), prefixes "[NNN] " and forwards to the host.
  // E_FAIL and nothing sent without a host.
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, std::u16string_view ReportMessage,
                 std::int32_t ValidationID, std::int32_t StreamID);

 private:
  const TValidationSetting* FindID(std::int32_t ID) const;

  mutable std::shared_mutex FLock;
  std::vector<std::unique_ptr<TValidationSetting>> FSettingsList;
  TInterfacePtr<IKestrixReport> FKestrixReport;
};

}  // namespace tessaly
