/*
 * Turns a check number and a UTF-8 message into one call of the report function, whose result goes
 * back to the caller.
 */
#include "validators/mpeg2_video/mpeg2_report.h"

#include <string>

#include "atoms/module_kinds.h"
#include "platform/text.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"

namespace tessaly {

HRESULT SendMpeg2Check(const TReportFunction& ReportFunction, std::int32_t ValidationID,
                       std::string_view Message, std::int32_t StreamID) {
  if (!ReportFunction) return E_FAIL;
  const std::u16string text = Utf8ToUtf16(Message);
  // The text pointer refers to a local string, which is gone after this return.
  return ReportFunction(MODULE_MPEG2_VIDEO, Mpeg2VProbeCheckType(ValidationID), text.c_str(), ValidationID,
                        StreamID);
}

}  // namespace tessaly
