#pragma once
#include <string>

namespace tessaly {

// True when a moov or mdat atom stands among the first 31 top-level headers.
bool IsQT(const std::string& fileName);

}  // namespace tessaly
