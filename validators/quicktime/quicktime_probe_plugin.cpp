// The MP4/QuickTime structure probe's module (QuickTimeProbe.kxl).
#include "validators/quicktime/quicktime_probe_class.h"

// No exception may leave this C entry point: the function is noexcept, so one that escaped would
// end the process.
extern "C" std::int32_t GetKestrixControl(tessaly::IKestrixControl** Control) noexcept {
  return tessaly::CreateKestrixControl<tessaly::TQuickTimeProbe>(
      Control, "rqv: Error in GetKestrixControl - cannot load QuickTime Probe module.");
}
