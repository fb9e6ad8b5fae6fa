/*
 * Starts the window program: it checks first that there is a display, since Qt ends the process
 * when it cannot open one, then creates the application, shows the main window and runs the event
 * loop. Without a display it prints an error and returns 2.
 */
#include "studio/gui/gui_app.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "studio/gui/main_window.h"
#include "studio/gui/splash_form.h"
#include "studio/gui/wheel_filter.h"
#include "studio/window_program.h"

namespace tessaly {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A local X display (":N" or ":N.S") exists when its socket does.
bool LocalXDisplayExists(const std::string& display) {
  std::size_t start = 0;
  if (display.rfind("unix:", 0) == 0) start = 5;
  else if (display.rfind(':', 0) == 0) start = 1;
  else return true;  // a remote display: Qt finds out
  std::string number;
  // Reads the display number only: ":1.0" gives 1 and so the socket /tmp/.X11-unix/X1.
  for (std::size_t i = start; i < display.size() && display[i] >= '0' && display[i] <= '9'; ++i) number += display[i];
  if (number.empty()) return false;
  struct stat st {};
  return ::stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0;
}

}  // namespace

bool DisplayAvailable() {
  const std::string platform = Env("QT_QPA_PLATFORM");
  // A platform other than xcb or wayland, such as offscreen, needs no display.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) return true;
  // A Wayland session counts unless xcb was asked for.
  if (!Env("WAYLAND_DISPLAY").empty() && platform.rfind("xcb", 0) != 0) return true;
  const std::string display = Env("DISPLAY");
  return !display.empty() && LocalXDisplayExists(display);
}

// The main window, with argv[1] (when given) loaded into the first view.
int RunWindowProgram(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fputs(
        "TessalyStudio: no display to open the window on (set DISPLAY), and no -dump_txt given "
        "for the structure text\n",
        stderr);
    return 2;
  }
  QApplication application(argc, argv);
  TWheelToKeyFilter wheelFilter;
  application.installEventFilter(&wheelFilter);
  int result = 0;
  {
    // The inner scope destroys the form before FreeSplash runs and while the application still
    // exists, which widgets need.
    TTessalyStudioForm form;
    if (argc > 1 && argv[1] != nullptr) form.SetCommandLineFile(argv[1]);
    form.show();
    result = application.exec();
  }
  FreeSplash();
  return result;
}

}  // namespace tessaly
