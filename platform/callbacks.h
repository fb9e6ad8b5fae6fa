#pragma once
#include <cstdint>
#include <string>

#include "platform/hresult.h"
#include "platform/method_pointer.h"

namespace tessaly {

// Report callback of atoms, parsers and checks: module kind, report type,
// message (null-terminated UTF-16), check number, stream number (-1 for the
// file as a whole).
using TReportFunction = TMethodPointer<HRESULT(std::int32_t Module, std::int32_t ReportType,
                                               const char16_t* ReportMessage,
                                               std::int32_t ValidationID, std::int32_t StreamID)>;

// Progress callback taking one text line; atoms ignore the answer.
using TProgressMessageFunction = TMethodPointer<bool(const std::string& Msg)>;

}  // namespace tessaly
