#pragma once

namespace tessaly {

// The program with its main window; answers the exit code.
int RunWindowProgram(int argc, char** argv);

}  // namespace tessaly
