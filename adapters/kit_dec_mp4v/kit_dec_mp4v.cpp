// The codec kit's MPEG-4 Part 2 and H.263 video decoder.
#include <type_traits>

#include "adapters/video_kit/kit_decoder.h"

extern "C" bufstream* open_mpeg4in_Video_stream_ex(kit_resource_function get_resource, int32_t, int32_t) {
  return tessaly::kit::OpenKitDecoder(tessaly::kit::TKitCodec::Mpeg4Video, get_resource);
}
static_assert(std::is_same_v<decltype(&open_mpeg4in_Video_stream_ex), kit_open_decoder_function>);
