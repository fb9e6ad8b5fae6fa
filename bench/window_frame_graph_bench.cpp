// The frame graph window with a full sample list (10,001 frames, a sync frame
// every 25): the time from filling it to its first paint, then the time per
// step (a key, then a synchronous repaint), on Qt's offscreen platform unless
// told otherwise.
//   window_frame_graph_bench [frames] [steps]
#include <fmt/format.h>

#include <QApplication>
#include <QChartView>
#include <QChartView>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "studio/gui/frame_diagram_form.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10001;
  const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;

  std::vector<tessaly::TFrameRecord> list;
  std::int64_t offset = 48;
  for (int i = 0; i < frames; ++i) {
    const bool sync = i % 25 == 0;
    const std::int64_t size = sync ? 9000 + (i * 37) % 3000 : 300 + (i * 131) % 2500;
    list.push_back({offset, size, sync ? 5 : 6, 0, 0, 0});
    offset += size;
  }

  tessaly::TFrameDiagramFrm window;
  window.resize(890, 447);
  // As the Stream Frame Graph command fills it.
  const auto start = Clock::now();
  window.ClearForm();
  window.SetFrameDiagramForm(list, true, nullptr, 0, "Stream Frame Graph [Track ID :1 / Track Name : Video ]",
                             "Frame #");
  window.ShowForm();
  window.RefreshForm();
  window.repaint();
  QApplication::processEvents();
  const auto painted = Clock::now();

  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    // Down most of the time, a Page Down or End now and then.
    const int key = i % 50 == 49 ? Qt::Key_End : i % 10 == 9 ? Qt::Key_PageDown : Qt::Key_Down;
    const auto t = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window.ChartView(), &press);
    window.repaint();
    QApplication::processEvents();
    times.push_back(Ms(Clock::now() - t));
    if (key == Qt::Key_End) {
      QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
      QApplication::sendEvent(window.ChartView(), &home);
    }
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  std::printf("%s", fmt::format("frames {}: first paint {:.1f} ms; {} steps: mean {:.2f} ms, median {:.2f} ms, "
                                "95th percentile {:.2f} ms, slowest {:.2f} ms\n",
                                frames, Ms(painted - start), steps, total / steps, times[times.size() / 2],
                                times[times.size() * 95 / 100], times.back())
                        .c_str());
  return 0;
}
