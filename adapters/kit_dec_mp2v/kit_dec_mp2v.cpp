// The codec kit's MPEG-1/MPEG-2 video decoder.
#include <type_traits>

#include "adapters/video_kit/kit_decoder.h"

// Opens a decoder by passing the caller's resource callback to OpenKitDecoder with the MPEG-2
// codec; both integers are ignored.
extern "C" bufstream* open_mp2v_decoder(kit_resource_function get_resource, int32_t, int32_t) {
  return tessaly::kit::OpenKitDecoder(tessaly::kit::TKitCodec::Mpeg2Video, get_resource);
}
static_assert(std::is_same_v<decltype(&open_mp2v_decoder), kit_open_decoder_function>);
