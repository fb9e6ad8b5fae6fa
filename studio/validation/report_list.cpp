/*
 * Keeps reports from several threads behind one mutex and hands them out as copies, so a reader
 * holds no reference into a vector that another thread may be growing. A tally walks the list by
 * index from where it last stopped, taking the lock anew for the count and for each report, so
 * writers can get in between.
 */
#include "studio/validation/report_list.h"

#include "atoms/module_kinds.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace tessaly {

std::uint32_t TReportList::AddRef() noexcept {
  std::lock_guard lock(FReportsCriticalSection);
  return ++FReferences;
}

std::uint32_t TReportList::Release() noexcept {
  std::lock_guard lock(FReportsCriticalSection);
  // An extra Release at 0 stays at 0 instead of wrapping to 0xFFFFFFFF, and reaching 0 deletes
  // nothing.
  return FReferences > 0 ? --FReferences : 0;
}

HRESULT TReportList::Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                            std::int32_t StreamID) noexcept {
  return GuardedLine("Error in TKestrixValidationForm.Report call...", E_FAIL, [&] {
    // The text is converted before Add takes the lock; a null message is stored as an empty one.
    Add({Module, ReportType, ReportMessage != nullptr ? Utf16ToUtf8(ReportMessage) : std::string(), StreamID});
    return S_OK;
  });
}

void TReportList::Add(TCustomReport report) {
  std::lock_guard lock(FReportsCriticalSection);
  FReports.push_back(std::move(report));
}

void TReportList::Clear() {
  std::lock_guard lock(FReportsCriticalSection);
  FReports.clear();
}

std::size_t TReportList::Count() const {
  std::lock_guard lock(FReportsCriticalSection);
  return FReports.size();
}

std::optional<TCustomReport> TReportList::At(std::size_t index) const {
  std::lock_guard lock(FReportsCriticalSection);
  if (index >= FReports.size()) return std::nullopt;
  return FReports[index];
}

std::vector<TCustomReport> TReportList::Reports() const {
  std::lock_guard lock(FReportsCriticalSection);
  return FReports;
}

std::vector<TCustomReport> TReportTally::TakeNew(const TReportList& list) {
  std::vector<TCustomReport> taken;
  const std::size_t count = list.Count();
  // Reports that arrive after count was read wait for the next call.
  while (FShown < count) {
    std::optional<TCustomReport> report = list.At(FShown);
    if (!report) break;  // cleared meanwhile
    ++FShown;
    switch (report->ReportType) {
      case REPORT_INFO: ++FCounts.Infos; break;
      case REPORT_WARNING: ++FCounts.Warnings; break;
      case REPORT_ERROR: ++FCounts.Errors; break;
      // A report of another type is still returned and counts as shown, but adds to no counter.
      default: break;
    }
    taken.push_back(std::move(*report));
  }
  return taken;
}

// Needed once the list is cleared: with FShown still at 5, the first five new reports would be
// passed over.
void TReportTally::Reset() {
  FShown = 0;
  FCounts = {};
}

}  // namespace tessaly
