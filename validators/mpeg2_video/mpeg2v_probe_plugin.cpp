// The MPEG-2 video probe's module (Mpeg2VideoProbe.kxl).
#include "validators/mpeg2_video/mpeg2v_probe_class.h"

// C linkage keeps the exported name unmangled; with noexcept, an exception escaping from here
// would terminate the process.
extern "C" std::int32_t GetKestrixControl(tessaly::IKestrixControl** Control) noexcept {
  return tessaly::CreateKestrixControl<tessaly::TMpeg2VProbe>(
      Control, "rqv: Error in GetKestrixControl - cannot load MPEG2V Probe module.");
}
