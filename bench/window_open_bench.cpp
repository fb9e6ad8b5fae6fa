// Opens a file in the main window (on Qt's offscreen platform unless told
// otherwise), closes it again, and prints the time and the resident memory
// of each step.
//   window_open_bench <media file>
#include <fmt/format.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_memory.h"
#include "studio/gui/main_window.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: window_open_bench <media file>\n", stderr);
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const std::string file = argv[1];
  long before = 0;
  {
    tessaly::TTessalyStudioForm form;
    form.show();
    QApplication::processEvents();
    before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = form.LoadFile(file, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const long open = StatusKiB("VmRSS");
    form.UnLoadFile(0);
    QApplication::processEvents();
    const long closed = StatusKiB("VmRSS");
    fmt::print("loaded {} in {:.2f} s\n", loaded, took.count());
    fmt::print("resident before open {:.1f} MiB, open {:.1f} MiB, peak {:.1f} MiB, after Close File {:.1f} MiB\n",
               MiB(before), MiB(open), MiB(StatusKiB("VmHWM")), MiB(closed));
  }
  return 0;
}
