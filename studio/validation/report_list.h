#pragma once
// The reports of a validation run as the Validation window keeps them: one
// list that the plug-ins' threads append to under a lock, read by the GUI
// thread one report at a time.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugin_framework/kestrix_control_interface.h"
#include "plugin_framework/report_sink.h"

namespace tessaly {

// One collected report, with its own copy of the message.
struct TCustomReport {
  std::int32_t Module = 0;
  std::int32_t ReportType = 0;
  std::string ReportMessage;
  std::int32_t StreamID = -1;
  bool operator==(const TCustomReport&) const = default;
};

// The host's report sink. Its reference count only tells who holds it: the
// owner keeps it alive until every module that reports to it is unloaded.
class TReportList final : public TReportSink {
 public:
  TReportList() = default;
  TReportList(const TReportList&) = delete;
  TReportList& operator=(const TReportList&) = delete;
  ~TReportList() = default;

  std::uint32_t AddRef() noexcept override;
  std::uint32_t Release() noexcept override;
  // Any thread.
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t StreamID) noexcept override;

  void Add(TCustomReport report);
  void Clear();
  std::size_t Count() const;
  // The report at index, or nothing past the count.
  std::optional<TCustomReport> At(std::size_t index) const;
  // Every report, in arrival order.
  std::vector<TCustomReport> Reports() const;

 private:
  mutable std::mutex FReportsCriticalSection;
  std::vector<TCustomReport> FReports;
  std::uint32_t FReferences = 0;  // under the lock
};

struct TReportCounts {
  std::int32_t Infos = 0;
  std::int32_t Warnings = 0;
  std::int32_t Errors = 0;
  bool operator==(const TReportCounts&) const = default;
};

// What a view has shown of a list: the reports that arrived since the last
// look, in arrival order, and the counts of those shown by type.
class TReportTally {
 public:
  std::vector<TCustomReport> TakeNew(const TReportList& list);
  void Reset();
  std::size_t Shown() const { return FShown; }
  const TReportCounts& Counts() const { return FCounts; }

 private:
  std::size_t FShown = 0;
  TReportCounts FCounts;
};

}  // namespace tessaly
