#pragma once
#include "platform/file_stream.h"

namespace tessaly {

// Raw MPEG-4 Part 2 video: within the first 2 MiB, ten start codes that
// alternate between a visual object sequence start code (00 00 01 B0) and a
// video object start code (00 00 01 00), the first a sequence's. Raw H.263
// carries neither and is not recognised.
bool IsMP4V(const TByteSource& Stream);

}  // namespace tessaly
