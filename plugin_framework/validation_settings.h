#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"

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

// A plug-in's checks and the report filter between its checks and the host.
class TValidationSettingList {
 public:
  TValidationSettingList();
  ~TValidationSettingList();
  TValidationSettingList(const TValidationSettingList&) = delete;
  TValidationSettingList& operator=(const TValidationSettingList&) = delete;

  HRESULT SetKestrixReport(IKestrixReport* KestrixReport);
  void AddItem(const TValidationSetting* ValidationSetting);
  void ClearValidationSettingList();
  bool AssignValidationSettingList(const TValidationSettingList& ValidationSettingList);
  const TValidationSetting* GetValidationSetting(std::int32_t Index) const;
  TValidationSetting* GetValidationSetting(std::int32_t Index);
  const TValidationSetting* GetValidationSettingFromID(std::int32_t ID) const;
  std::int32_t ValidationSettingsCount() const;

  // Key: the registry path, e.g. "SOFTWARE\Orvane Media Solutions\Kestrix\Modules\Mpeg2VProbe\ValidationSettings\".
  bool LoadFromRegistry(std::string_view Key);
  bool SaveToRegistry(std::string_view Key);

  // The filter: drops disabled checks, applies the row's type, prefixes "[NNN] ".
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, std::u16string_view ReportMessage,
                 std::int32_t ValidationID, std::int32_t StreamID);
};

}  // namespace tessaly
