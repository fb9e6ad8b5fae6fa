#include <string>
#include <vector>

#include "studio/console_dump.h"
#include "studio/window_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Decided before any window object exists: a terminal alone is no console mode.
  if (tessaly::IsConsoleMode(args)) {
    tessaly::PrepareConsoleSignals();
    return tessaly::RunConsoleDump(args, stdout, stderr);
  }
  return tessaly::RunWindowProgram(argc, argv);
}
