#pragma once
#include <fmt/format.h>

#include <functional>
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

// Runs body inside the exception guard every public method has: on an
// exception writes "rqv: Error in <where> call..." and answers failValue.
template <typename R, typename F>
R Guarded(std::string_view where, R failValue, F&& body) {
  try {
    return body();
  } catch (...) {
    DebugLog(fmt::format("rqv: Error in {} call...", where));
    return failValue;
  }
}

// The same with the whole debug line given (for lines without the prefix).
template <typename R, typename F>
R GuardedLine(std::string_view line, R failValue, F&& body) {
  try {
    return body();
  } catch (...) {
    DebugLog(line);
    return failValue;
  }
}

}  // namespace tessaly
