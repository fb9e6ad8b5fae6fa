#pragma once
#include <fmt/format.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace tessaly {

// The system debug output. Every debug line goes through DebugLog; the sink
// can be replaced (tests capture lines, the program may print them).
using DebugSink = std::function<void(std::string_view)>;

void DebugLog(std::string_view text);

template <typename... Args>
void DebugLogFmt(fmt::format_string<Args...> format, Args&&... args) {
  DebugLog(fmt::format(format, std::forward<Args>(args)...));
}

// Installs a new sink and answers the previous one. An empty sink drops lines.
DebugSink SetDebugSink(DebugSink sink);

// Running out of memory is never a quiet failure. A guard that meets
// std::bad_alloc answers its failure value as for any fault, and notes the
// failure for its thread; the code that started the work (a file load, an
// export) holds a TAllocationWatch and fails as a whole when it saw one.
void NoteAllocationFailure();

class TAllocationWatch {
 public:
  // Watches the calling thread from now on. Watches nest; what an inner one
  // saw, the outer one sees too.
  TAllocationWatch();
  ~TAllocationWatch();
  TAllocationWatch(const TAllocationWatch&) = delete;
  TAllocationWatch& operator=(const TAllocationWatch&) = delete;

  bool Failed() const;
  // The path of the box being read when it failed, when a walk over boxes said.
  std::string Box() const;

  // Whether the innermost watch saw a failure, and one that names no box yet.
  static bool CurrentFailed();
  static bool FailedWithoutBox();
  static void NoteBox(std::string_view path);

  // Fixed storage: noting a failure needs no memory.
  struct TState {
    bool failed = false;
    bool hasBox = false;
    char box[512] = {};
  };

 private:
  TState FState;
  TState* FOuter;
};

namespace detail {
// The guards' debug lines; they never throw, even out of memory.
void LogFault(std::string_view where) noexcept;
void LogLine(std::string_view line) noexcept;
void LogAllocationFailure(std::string_view where) noexcept;
}  // namespace detail

// Runs body inside the exception guard every public method has: on an
// exception writes "rqv: Error in <where> call..." ("rqv: Error in <where> -
// out of memory." for std::bad_alloc) and answers failValue.
template <typename R, typename F>
R Guarded(std::string_view where, R failValue, F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    detail::LogAllocationFailure(where);
    return failValue;
  } catch (...) {
    detail::LogFault(where);
    return failValue;
  }
}

// The same with the whole debug line given (for lines without the prefix).
template <typename R, typename F>
R GuardedLine(std::string_view line, R failValue, F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    NoteAllocationFailure();
    detail::LogLine(line);
    return failValue;
  } catch (...) {
    detail::LogLine(line);
    return failValue;
  }
}

}  // namespace tessaly
