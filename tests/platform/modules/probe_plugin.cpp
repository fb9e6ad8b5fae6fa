// A plug-in for the loader tests: its one entry point over the atoms' static
// library, whose symbols must stay inside the module.
#include <cstdint>
#include <string>

#include "atoms/utility.h"
#include "platform/debug_log.h"

extern "C" std::int32_t GetKestrixControl(void** control) {
  if (control == nullptr) return -1;
  *control = nullptr;
  // Goes to the plug-in's own copy of the debug log, not the host's sink.
  tessaly::DebugLog("probe plug-in line");
  return tessaly::FourCCToString(0x766F6F6D) == "moov" ? 0 : -1;
}
