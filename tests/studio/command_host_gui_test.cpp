#include <gtest/gtest.h>

#include <QAction>
#include <stdexcept>

#include "capture.h"
#include "gui_support.h"
#include "studio/gui/command_host.h"
#include "studio/gui/main_window.h"

namespace tessaly {
namespace {

// A command family as a later command file writes it, against the host alone.
void RegisterTestCommand(TCommandHost& host, int& runs, int& viewSeen, bool& busyInside) {
  host.ImplementItem("HexEditSelectedAtom1", "HexEditAtom1Click", [&host, &runs, &viewSeen, &busyInside] {
    ++runs;
    viewSeen = host.TreeCommandView();
    TBusyScope busy(host);
    busyInside = host.Busy() && !host.Item("HexEditSelectedAtom1")->isEnabled();
  });
  host.ImplementItem("ExtractSelectedAtom1", "ExtractAtom1Click", [] { throw std::runtime_error("fault"); });
}

TEST(CommandHost, FamiliesImplementMenuAndPopupItemsThroughTheHost) {
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  TCommandHost& host = form;
  QAction* menu = host.Item("HexEditSelectedAtom1");
  QAction* popup = host.Item("PopupHexEditSelectedAtom1");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(popup, nullptr);

  int runs = 0;
  int viewSeen = -2;
  bool busyInside = false;
  RegisterTestCommand(host, runs, viewSeen, busyInside);
  EXPECT_TRUE(menu->isEnabled());
  EXPECT_TRUE(popup->isEnabled());
  menu->trigger();
  popup->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(viewSeen, 0);  // single mode: view 0
  EXPECT_TRUE(busyInside);
  EXPECT_FALSE(host.Busy());
  EXPECT_TRUE(menu->isEnabled());

  // A busy window runs no command; a fault is caught with the window's line.
  {
    TBusyScope busy(host);
    menu->trigger();
  }
  EXPECT_EQ(runs, 2);
  test::DebugCapture debug;
  host.Item("PopupExtractSelectedAtom1")->trigger();
  EXPECT_TRUE(debug.Has("Error in TForm1.ExtractAtom1Click call..."));
  // Items a family implements are on, their guards deciding at run time.
  EXPECT_TRUE(host.Item("PlaceMdatInFront1")->isEnabled());
}

TEST(CommandHost, FilesAreThePlainLayersViews) {
  test::TempDir dir;
  const std::string movie = dir.Write("movie.mp4", test::SmallMovie());
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(movie, 1));
  TViewFiles& files = static_cast<TCommandHost&>(form).Files();
  EXPECT_EQ(files.View(1).FileName(), movie);
  EXPECT_EQ(files.View(1).Parser(), form.Parser(1));
  EXPECT_TRUE(files.ProtectedFiles().Contains(movie));
  EXPECT_NE(form.HexView(1), nullptr);
  ASSERT_TRUE(form.UnLoadFile(1));
  EXPECT_FALSE(files.View(1).IsLoaded());
}

}  // namespace
}  // namespace tessaly
