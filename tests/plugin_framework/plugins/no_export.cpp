// A shared library that lacks the plug-in export.
#include <cstdint>

extern "C" std::int32_t GetKestrixControls() { return 0; }
