/*
 * Small text helpers for time stamps, blanks and registry key paths, each returning a new string.
 */
#include "plugin_framework/text_helpers.h"

#include <fmt/format.h>

#include <ctime>

#include "platform/debug_log.h"

namespace tessaly {

std::string GetCurrentDateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  // tm_mon counts from 0 and tm_year from 1900: 2 and 125 stand for March 2025.
  return fmt::format("{:02d}:{:02d}:{:02d}  {:02d}.{:02d}.{:04d}", local.tm_hour, local.tm_min, local.tm_sec,
                     local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

std::string RemoveMultipleSpaces(const std::string& Text) {
  return GuardedLine("Error in RemoveMultipleSpaces call...", Text, [&] {
    std::string result;
    result.reserve(Text.size());
    for (const char c : Text)
      if (c != ' ' || result.empty() || result.back() != ' ') result += c;
    return result;
  });
}

std::string AddTrailingBackslash(const std::string& Text) {
  // The test for empty comes first because back() on an empty string is undefined.
  if (Text.empty() || Text.back() == '\\') return Text;
  return Text + '\\';
}

}  // namespace tessaly
