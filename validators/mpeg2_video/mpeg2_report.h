#pragma once
#include <cstdint>
#include <string_view>

#include "platform/callbacks.h"

namespace tessaly {

// Sends one finding of the MPEG-2 video checks: module kind 1024, the type of
// the check's built-in row, the message as UTF-16. Without a report function
// E_FAIL.
HRESULT SendMpeg2Check(const TReportFunction& ReportFunction, std::int32_t ValidationID,
                       std::string_view Message, std::int32_t StreamID);

}  // namespace tessaly
