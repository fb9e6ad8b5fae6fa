/*
 * Two recorders and a few file helpers. One recorder hands out a callback and stores each report
 * it receives with the message converted to UTF-8; the other takes over the debug sink for its
 * lifetime and keeps a copy of each line. The helpers read and write whole files as bytes or text.
 */
#pragma once
// Collects reports and debug lines for assertions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/callbacks.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace tessaly::test {

struct ReportRecord {
  std::int32_t module;
  std::int32_t type;
  std::string message;
  std::int32_t id;
  std::int32_t stream;
};

class ReportCollector {
 public:
  HRESULT OnReport(std::int32_t module, std::int32_t type, const char16_t* message, std::int32_t id,
                   std::int32_t stream) {
    records.push_back({module, type, Utf16ToUtf8(message), id, stream});
    return S_OK;
  }
  // The callback is bound to this object, so the collector must stay alive and in place while
  // reports can arrive.
  TReportFunction Function() { return TReportFunction::Bind<&ReportCollector::OnReport>(this); }

  // In order of arrival, with repeated ids kept.
  std::vector<std::int32_t> Ids() const {
    std::vector<std::int32_t> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
  }
  bool Has(std::int32_t id) const {
    return std::any_of(records.begin(), records.end(), [&](const ReportRecord& r) { return r.id == id; });
  }
  // Gives the first match or null. The pointer goes into records, so a later report may invalidate
  // it.
  const ReportRecord* Find(std::int32_t id) const {
    for (const auto& r : records)
      if (r.id == id) return &r;
    return nullptr;
  }

  std::vector<ReportRecord> records;
};

// Captures debug lines while alive.
class DebugCapture {
 public:
  DebugCapture() {
    previous_ = SetDebugSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Puts back the sink that was active before, so nested captures must end in reverse order.
  ~DebugCapture() { SetDebugSink(std::move(previous_)); }
  bool Has(std::string_view line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::string> lines;

 private:
  DebugSink previous_;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything written to f so far, read back from its start.
inline std::string ReadFileText(std::FILE* f) {
  // Buffered output must reach the file before the position moves to the start; afterwards the
  // position is at the end again.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

inline std::string FixturePath(const std::string& name) { return std::string(TESSALY_FIXTURES_DIR) + "/" + name; }

inline std::vector<std::uint8_t> Fixture(const std::string& name) { return ReadFileBytes(FixturePath(name)); }

}  // namespace tessaly::test
