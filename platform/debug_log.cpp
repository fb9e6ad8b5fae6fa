#include "platform/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessaly {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

DebugSink DefaultSink() {
  // Like a debugger's output window: silent unless asked for.
  if (std::getenv("TESSALY_DEBUG") == nullptr) return {};
  return [](std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  };
}

DebugSink& Sink() {
  static DebugSink sink = DefaultSink();
  return sink;
}

}  // namespace

void DebugLog(std::string_view text) {
  std::lock_guard lock(SinkMutex());
  if (Sink()) Sink()(text);
}

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard lock(SinkMutex());
  DebugSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace tessaly
