/*
 * Holds a plug-in's table of checks and sends the messages of those checks to the host. Rows are
 * copied in by AddItem or AssignValidationSettingList and looked up by position or by ID; Report
 * looks up the row of a message, drops or retypes it and passes it on. FLock covers both the rows
 * and the host pointer. SetKestrixReport has to come before Report, which otherwise answers
 * E_FAIL.
 */
#include "plugin_framework/validation_settings.h"

#include <mutex>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// "[" + the number with at least three digits + "] ", as "%.3d" writes it.
std::u16string Prefix(std::int32_t id) {
  const bool negative = id < 0;
  // Widened to 64 bits because the smallest 32-bit number has no positive counterpart in 32 bits.
  // 7 gives "[007] ", -5 gives "[-005] " and 1234 stays "[1234] ".
  std::int64_t magnitude = id;
  if (negative) magnitude = -magnitude;
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  while (digits.size() < 3) digits.insert(digits.begin(), u'0');
  return u"[" + std::u16string(negative ? u"-" : u"") + digits + u"] ";
}

}  // namespace

TValidationSettingList::TValidationSettingList() = default;
TValidationSettingList::~TValidationSettingList() = default;

HRESULT TValidationSettingList::SetKestrixReport(IKestrixReport* KestrixReport) {
  if (KestrixReport == nullptr) {
    DebugLog("rqv: Error in TValidationSettingList.SetKestrixReport call...");
    return E_INVALIDARG;
  }
  TInterfacePtr<IKestrixReport> incoming = TInterfacePtr<IKestrixReport>::Share(KestrixReport);
  {
    std::unique_lock lock(FLock);
    std::swap(FKestrixReport, incoming);
  }
  // The previous host's reference goes outside the lock.
  return S_OK;
}

void TValidationSettingList::AddItem(const TValidationSetting* ValidationSetting) {
  if (ValidationSetting == nullptr) return;
  // The copy is made before the lock, and each row has its own heap block, so row pointers stay
  // valid when the vector grows.
  auto row = std::make_unique<TValidationSetting>(*ValidationSetting);
  std::unique_lock lock(FLock);
  FSettingsList.push_back(std::move(row));
}

void TValidationSettingList::ClearValidationSettingList() {
  std::unique_lock lock(FLock);
  FSettingsList.clear();
}

bool TValidationSettingList::AssignValidationSettingList(const TValidationSettingList& ValidationSettingList) {
  if (&ValidationSettingList == this) return true;
  std::vector<std::unique_ptr<TValidationSetting>> rows;
  {
    // The source is copied under its own lock and that lock is released before FLock is taken, so
    // two lists assigned to each other on two threads cannot deadlock.
    std::shared_lock lock(ValidationSettingList.FLock);
    rows.reserve(ValidationSettingList.FSettingsList.size());
    for (const auto& row : ValidationSettingList.FSettingsList) rows.push_back(std::make_unique<TValidationSetting>(*row));
  }
  std::unique_lock lock(FLock);
  FSettingsList.swap(rows);
  return true;
}

const TValidationSetting* TValidationSettingList::GetValidationSetting(std::int32_t Index) const {
  std::shared_lock lock(FLock);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FSettingsList.size()) return nullptr;
  return FSettingsList[static_cast<std::size_t>(Index)].get();
}

TValidationSetting* TValidationSettingList::GetValidationSetting(std::int32_t Index) {
  return const_cast<TValidationSetting*>(std::as_const(*this).GetValidationSetting(Index));
}

// Takes no lock: the caller must hold FLock, since locking a shared_mutex twice on one thread is
// undefined.
const TValidationSetting* TValidationSettingList::FindID(std::int32_t ID) const {
  for (const auto& row : FSettingsList)
    if (row->ID == ID) return row.get();
  return nullptr;
}

const TValidationSetting* TValidationSettingList::GetValidationSettingFromID(std::int32_t ID) const {
  std::shared_lock lock(FLock);
  return FindID(ID);
}

std::int32_t TValidationSettingList::ValidationSettingsCount() const {
  std::shared_lock lock(FLock);
  return static_cast<std::int32_t>(FSettingsList.size());
}

HRESULT TValidationSettingList::Report(std::int32_t Module, std::int32_t ReportType, std::u16string_view ReportMessage,
                                       std::int32_t ValidationID, std::int32_t StreamID) {
  return Guarded("TValidationSettingList.Report", E_FAIL, [&]() -> HRESULT {
    TInterfacePtr<IKestrixReport> host;
    std::int32_t type = ReportType;
    {
      std::shared_lock lock(FLock);
      if (!FKestrixReport) return E_FAIL;
      if (const TValidationSetting* row = FindID(ValidationID)) {
        if (!row->Enabled) return S_OK;
        type = row->_Type;
      }
      // A reference of its own keeps the host alive after the lock is gone, so the call below runs
      // unlocked even if the host is replaced meanwhile.
      host = FKestrixReport;
    }
    const std::u16string text = Prefix(ValidationID) + std::u16string(ReportMessage);
    return host->Report(Module, type, text.c_str(), StreamID);
  });
}

}  // namespace tessaly
