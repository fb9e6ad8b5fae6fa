#pragma once
// Rows of the probes' tables of checks and the lookups over them.
#include <cstdint>
#include <span>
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

// The first row with check number id, or nullptr.
constexpr const TValidationSetting* FindCheckRow(std::span<const TValidationSetting> rows, std::int32_t id) {
  for (const auto& row : rows)
    if (row.ID == id) return &row;
  return nullptr;
}

// The type the row gives a check (Error for a number without a row).
constexpr std::int32_t CheckRowType(std::span<const TValidationSetting> rows, std::int32_t id) {
  const TValidationSetting* row = FindCheckRow(rows, id);
  return row != nullptr ? row->_Type : REPORT_ERROR;
}

}  // namespace tessaly
