// Stands in for the window program in a build without the GUI.
#include <cstdio>

#include "studio/window_program.h"

namespace tessaly {

int RunWindowProgram(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("TessalyStudio: the window program is not built yet; use -dump_txt -i <file> [-o <file>]\n", stderr);
  return 1;
}

}  // namespace tessaly
