#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// Module kinds: one bit per kind of validator module; 0 is the family.
inline constexpr std::int32_t MODULE_QUICKTIME = 32;
inline constexpr std::int32_t MODULE_MPEG2_VIDEO = 1024;
inline constexpr std::int32_t MODULE_MPEG4_VIDEO = 2048;

// Report types.
inline constexpr std::int32_t REPORT_NONE = 0;
inline constexpr std::int32_t REPORT_INFO = 1;
inline constexpr std::int32_t REPORT_WARNING = 2;
inline constexpr std::int32_t REPORT_ERROR = 3;

std::string GetModuleTypeName(std::int32_t kind);
std::string GetModuleFileNameByType(std::int32_t kind);
std::int32_t GetModuleTypeByName(std::string_view name);
std::string GetReportTypeName(std::int32_t reportType);
std::string IntToStrOrEmpty(std::int64_t value);

}  // namespace tessaly
