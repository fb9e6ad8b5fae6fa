#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "studio/console_dump.h"
#include "studio/window_program.h"

namespace {

// Loads the window program from the program's own folder and runs it.
int RunWindowModule(int argc, char** argv) {
  const std::string path = tessaly::ProgramFolder() + "/" + tessaly::kWindowModuleName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::fputs("TessalyStudio: the window program is not built; use -dump_txt -i <file> [-o <file>]\n", stderr);
    return 1;
  }
  // Stays loaded until the process ends: the GUI libraries it brings in
  // still run their clean-up after main returns.
  static auto* module = new tessaly::TDynamicLibrary;
  std::string reason;
  if (!module->Open(path, &reason)) {
    fmt::print(stderr, "TessalyStudio: cannot load the window program {}: {}\n", path, reason);
    return 1;
  }
  const auto entry = reinterpret_cast<tessaly::TWindowModuleEntry>(module->Symbol(tessaly::kWindowModuleEntry));
  if (entry == nullptr) {
    fmt::print(stderr, "TessalyStudio: {} has no entry point {}\n", path, tessaly::kWindowModuleEntry);
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Decided before any window object exists: a terminal alone is no console mode.
  if (tessaly::IsConsoleMode(args)) {
    tessaly::PrepareConsoleSignals();
    return tessaly::RunConsoleDump(args, stdout, stderr);
  }
  return RunWindowModule(argc, argv);
}
