#pragma once

namespace tessaly {

// The program with its main window; answers the exit code.
int RunWindowProgram(int argc, char** argv);

// The window program is a module of the program's folder, loaded only when a
// window is wanted, so that the console mode loads no GUI library.
inline constexpr const char* kWindowModuleName = "TessalyWindow.so";
// Its one export: extern "C" int TessalyRunWindowProgram(int argc, char** argv).
inline constexpr const char* kWindowModuleEntry = "TessalyRunWindowProgram";
using TWindowModuleEntry = int (*)(int argc, char** argv);

}  // namespace tessaly
