#pragma once

namespace tessaly {

// Whether a window can be shown: a display server to reach, or a Qt platform
// that needs none.
bool DisplayAvailable();

// The window program: the main window, with argv[1] (when given) loaded into
// the first view. Without a display prints one line on stderr and answers 2.
int RunWindowProgram(int argc, char** argv);

}  // namespace tessaly
