#pragma once

namespace tessaly {

// Whether a window can be shown: a display server to reach, or a Qt platform
// that needs none.
bool DisplayAvailable();

}  // namespace tessaly
