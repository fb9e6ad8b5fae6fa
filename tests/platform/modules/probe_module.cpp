// A module for the loader tests: one exported entry point over a static library.
#include <string>

#include "platform/text.h"

extern "C" int TessalyTestEntry() { return static_cast<int>(tessaly::Utf8ToUtf16("abc").size()); }
