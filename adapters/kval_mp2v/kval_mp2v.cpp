// The MPEG-2 video decoder adapter over the kit decoder beside it.
#include "adapters/kval_common/video_validator.h"

namespace tessaly::kval {

TVideoValidator& AdapterInstance() {
  static TVideoValidator validator(kMpeg2Variant, std::make_unique<TKitLibrarySource>("demo_dec_mp2v.so", "open_mp2v_decoder"));
  return validator;
}

}  // namespace tessaly::kval
