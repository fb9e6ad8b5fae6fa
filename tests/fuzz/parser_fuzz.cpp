// Parses arbitrary bytes as a media file, as the program does with a file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "atoms/parser.h"

namespace {
tessaly::HRESULT Drop(std::int32_t, std::int32_t, const char16_t*, std::int32_t, std::int32_t) { return 0; }
struct Sink {
  tessaly::HRESULT Report(std::int32_t m, std::int32_t t, const char16_t* s, std::int32_t i, std::int32_t st) {
    return Drop(m, t, s, i, st);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sink sink;
  tessaly::TQuickTimeParser parser;
  parser.SetReportFunction(tessaly::TReportFunction::Bind<&Sink::Report>(&sink));
  parser.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
