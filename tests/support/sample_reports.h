#pragma once
// A small report list for the report file tests: Info, Warning, Error and
// an unknown module and type; streams -1, 0 and more; messages with a comma,
// quotes, markup, a control character, a line break and non-ASCII text.
#include <vector>

#include "atoms/module_kinds.h"
#include "studio/validation/report_list.h"

namespace tessaly::test {

inline const std::vector<TCustomReport> kSampleReports = {
    {MODULE_QUICKTIME, REPORT_INFO, "[101] Start validation.", -1},
    {MODULE_MPEG2_VIDEO, REPORT_WARNING, "[202] Frame rate 25, then \"29.97\" <changed> & kept", 0},
    {MODULE_MPEG4_VIDEO, REPORT_ERROR, "[203] Bad byte \x01 in Grüße \xE2\x80\x94 日本", 1},
    {3, 7, "[999] Two\r\nlines, 'quoted'", 12},
};
inline constexpr const char* kSampleMediaFile = "/media/clips/a&b <test>.mov";

}  // namespace tessaly::test
