// Opens a range of a file in the hex editor (on Qt's offscreen platform unless
// told otherwise), scrolls it, and prints the time of each step and the
// resident memory. Without a file, makes a sparse one holding a 100 MiB atom.
//   window_hex_edit_bench [file offset size]
#include <fmt/format.h>

#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/read_write_file.h"
#include "process_memory.h"
#include "studio/gui/hex_edit_form.h"
#include "studio/gui/prompts.h"

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds since start, with fractions, as a page step can take less than one.
double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication is constructed, which is when Qt picks its platform. A value
  // already in the environment is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  std::string file;
  std::int64_t offset = 0;
  std::int64_t size = 104857600;
  bool made = false;
  if (argc >= 4) {
    file = argv[1];
    // Base 0 accepts hexadecimal as well as decimal: 0x10 is 16. A leading 0 alone means octal.
    offset = std::strtoll(argv[2], nullptr, 0);
    size = std::strtoll(argv[3], nullptr, 0);
  } else {
    file = (std::filesystem::temp_directory_path() / "hex_edit_bench.mp4").string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // ftyp, then a 100 MiB mdat whose bytes are a hole.
    const unsigned char head[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0,
                                  0x06, 0x40, 0, 0, 'm', 'd', 'a', 't'};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    // Closing flushes the 24 header bytes before the file is resized around them.
    out.close();
    // The mdat size field, 0x06400000, is 104,857,600 and includes its own 8-byte header, so the
    // file ends 16 + size bytes in and the range from 16 covers the whole atom.
    std::filesystem::resize_file(file, 16 + size);
    offset = 16;
    made = true;
  }
  tessaly::TReadWriteFile stream;
  if (!stream.Open(file)) {
    fmt::print(stderr, "cannot open {}: {}\n", file, stream.Error());
    return 1;
  }
  // Declared outside the form's block, like stream, so that both outlive the form using them.
  tessaly::TScriptedPrompts prompts;
  // Read after Qt has started and the file is open, so the growth printed later is that of the
  // form alone.
  const long before = StatusKiB("VmRSS");
  {
    tessaly::THexEditForm form(prompts);
    form.SetFileStream(&stream);
    form.SetOffset(offset);
    form.SetSize(size);
    form.SetCanModify(true);
    auto start = Clock::now();
    form.show();
    // repaint draws at once, where update would only queue a paint event and leave the drawing out
    // of the measured time.
    form.repaint();
    QApplication::processEvents();
    const double open = Since(start);
    const long shown = StatusKiB("VmRSS");

    QScrollBar* bar = form.Table()->verticalScrollBar();
    start = Clock::now();
    for (int i = 0; i < 100; ++i) {
      // Divides first, so the product cannot overflow: a maximum of 1250 gives steps of 12, the
      // last at 1188. A maximum below 100 leaves the bar at the top.
      bar->setValue(bar->maximum() / 100 * i);
      form.Table()->viewport()->repaint();
    }
    const double jumps = Since(start) / 100;
    start = Clock::now();
    for (int i = 0; i < 100; ++i) {
      // The pages go on from where the jumps ended, about 99 hundredths of the way down.
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      form.Table()->viewport()->repaint();
    }
    const double pages = Since(start) / 100;
    start = Clock::now();
    form.Table()->scrollToBottom();
    form.Table()->viewport()->repaint();
    const double end = Since(start);

    fmt::print("range of {} bytes ({} rows)\n", size, form.Model()->rowCount());
    fmt::print("open to first paint {:.0f} ms; a jump of the bar and repaint {:.2f} ms; a page down {:.2f} ms; "
               "to the end {:.2f} ms\n",
               open, jumps, pages, end);
    // VmHWM is the highest resident size the process has reached, so it also covers the scrolling
    // done after shown was read.
    fmt::print("resident before {:.1f} MiB, shown {:.1f} MiB (+{:.1f}), peak {:.1f} MiB\n", MiB(before), MiB(shown),
               MiB(shown - before), MiB(StatusKiB("VmHWM")));
  }
  // A file named on the command line is left in place.
  if (made) std::filesystem::remove(file);
  return 0;
}
