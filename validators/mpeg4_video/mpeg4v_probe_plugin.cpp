// The MPEG-4 video probe's module (Mpeg4VideoProbe.kxl).
#include "validators/mpeg4_video/mpeg4v_probe_class.h"

// C linkage keeps the exported name unmangled, and noexcept means that no exception can cross the
// module boundary.
extern "C" std::int32_t GetKestrixControl(tessaly::IKestrixControl** Control) noexcept {
  return tessaly::CreateKestrixControl<tessaly::TMpeg4VProbe>(
      Control, "rqv: Error in GetKestrixControl - cannot load MPEG4V Probe module.");
}
