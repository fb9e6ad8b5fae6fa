// The window module's entry point.
#include <cstdio>

#include "studio/window_program.h"

extern "C" int TessalyRunWindowProgram(int argc, char** argv) {
  try {
    return tessaly::RunWindowProgram(argc, argv);
  } catch (...) {
    // Nothing may cross into the program that loaded the module.
    std::fputs("TessalyStudio: the window program stopped on an unexpected error\n", stderr);
    return 1;
  }
}
