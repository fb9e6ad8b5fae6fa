#pragma once
// The rows of the video probes' tables of checks (look-ups over a table are
// in validation_settings.h).
#include <cstdint>
#include <string_view>

#include "atoms/module_kinds.h"
#include "plugin_framework/validation_settings.h"

namespace tessaly {

// A row of a video probe's table: enabled, code 0, its enabled state
// changeable, its type changeable unless it is Info; the description is the
// name unless one is given.
constexpr TValidationSetting VideoCheckRow(std::int32_t id, std::string_view name, std::int32_t type,
                                           std::string_view description = {}) {
  return TValidationSetting{id, name, type, true, description.empty() ? name : description, 0, type != REPORT_INFO,
                            true};
}

}  // namespace tessaly
