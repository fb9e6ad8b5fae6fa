/*
 * Sends debug lines to one process-wide, replaceable sink and keeps a per-thread record of
 * out-of-memory failures. On std::bad_alloc a guard first marks the innermost watch of its thread,
 * then logs a line. Watches form a stack linked through FOuter, and an inner one hands its failure
 * outward when it ends.
 */
#include "platform/debug_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
  // The sink runs with the mutex held, so it must not call DebugLog or SetDebugSink itself.
  if (Sink()) Sink()(text);
}

namespace {

thread_local TAllocationWatch::TState* gWatch = nullptr;

void CopyText(char* to, std::size_t capacity, std::string_view text) {
  // One byte is kept for the terminator: a 600-byte path leaves 511 bytes in the 512-byte box.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace

void NoteAllocationFailure() {
  if (gWatch != nullptr) gWatch->failed = true;
}

TAllocationWatch::TAllocationWatch() : FOuter(gWatch) { gWatch = &FState; }

TAllocationWatch::~TAllocationWatch() {
  gWatch = FOuter;
  // An outer watch that already failed keeps its own state, so the earlier failure is not
  // overwritten.
  if (FOuter != nullptr && FState.failed && !FOuter->failed) *FOuter = FState;
}

bool TAllocationWatch::Failed() const { return FState.failed; }
std::string TAllocationWatch::Box() const { return FState.box; }

bool TAllocationWatch::CurrentFailed() { return gWatch != nullptr && gWatch->failed; }

bool TAllocationWatch::FailedWithoutBox() { return gWatch != nullptr && gWatch->failed && !gWatch->hasBox; }

void TAllocationWatch::NoteBox(std::string_view path) {
  if (gWatch == nullptr || !gWatch->failed || gWatch->hasBox) return;
  gWatch->hasBox = true;
  CopyText(gWatch->box, sizeof gWatch->box, path);
}

namespace detail {

void LogLine(std::string_view line) noexcept {
  try {
    DebugLog(line);
  } catch (...) {
  }
}

void LogFault(std::string_view where) noexcept {
  char line[256];
  const auto end = fmt::format_to_n(line, sizeof line, "rqv: Error in {} call...", where);
  // format_to_n answers the full length even when it cut the text, so the size is clamped to the
  // buffer.
  LogLine(std::string_view(line, std::min(end.size, sizeof line)));
}

void LogAllocationFailure(std::string_view where) noexcept {
  NoteAllocationFailure();
  char line[256];
  const auto end = fmt::format_to_n(line, sizeof line, "rqv: Error in {} - out of memory.", where);
  LogLine(std::string_view(line, std::min(end.size, sizeof line)));
}

}  // namespace detail

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard lock(SinkMutex());
  DebugSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace tessaly
