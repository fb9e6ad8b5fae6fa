#pragma once
#include <cstdint>

namespace tessaly {

// Media classes the video probes ask for.
inline constexpr std::int32_t kMediaClassMpeg2Video = 1001;
inline constexpr std::int32_t kMediaClassMpeg4Video = 1002;

// True when the demultiplexer adapter's stream type code belongs to the
// media class; any class not in the table matches nothing.
bool MatchStreamMediaType(std::int32_t MediaClass, std::int32_t StreamType);

}  // namespace tessaly
