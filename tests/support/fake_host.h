/*
 * Reports are converted to UTF-8 and appended under a mutex, so several threads may report while a
 * test reads. Reference calls only move a counter that tests can inspect.
 */
#pragma once
// A host's report sink for tests: keeps every report under a lock and counts
// its references.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugin_framework/kestrix_control_interface.h"
#include "plugin_framework/report_sink.h"

namespace tessaly::test {

struct HostReport {
  std::int32_t module;
  std::int32_t type;
  std::string message;
  std::int32_t stream;
  bool operator==(const HostReport&) const = default;
};

class FakeHost final : public TReportSink {
 public:
  std::uint32_t AddRef() noexcept override { return ++references; }
  // Reaching zero deletes nothing: whoever created the object keeps ownership.
  std::uint32_t Release() noexcept override { return --references; }
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t StreamID) noexcept override {
    std::lock_guard lock(mutex_);
    reports_.push_back({Module, ReportType, Utf16ToUtf8(ReportMessage), StreamID});
    return answer;
  }

  // Returns a copy, which stays valid while further reports arrive.
  std::vector<HostReport> Reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  std::atomic<std::uint32_t> references{0};
  // Report returns this after storing the report, so even a refused one is kept.
  HRESULT answer = S_OK;

 private:
  mutable std::mutex mutex_;
  std::vector<HostReport> reports_;
};

}  // namespace tessaly::test
