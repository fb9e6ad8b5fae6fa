// The MPEG-4 Part 2 and H.263 video decoder adapter over the kit decoder beside it.
#include "adapters/kval_common/video_validator.h"

namespace tessaly::kval {

TVideoValidator& AdapterInstance() {
  static TVideoValidator validator(
      kMpeg4Variant, std::make_unique<TKitLibrarySource>("demo_dec_mp4v.so", "open_mpeg4in_Video_stream_ex"));
  return validator;
}

}  // namespace tessaly::kval
