#pragma once
// What a command file sees of the main window.
//
// Each family of menu commands lives in its own file in studio/gui/ with one
// registration function, listed in command_families.cpp:
//
//   void RegisterStructureCommands(TCommandHost& host) {
//     host.ImplementItem("FullExpand1", "FullExpand1Click", [&host] {
//       const int view = host.TreeCommandView();
//       ...
//     });
//   }
//
// The window creates every menu and popup item at start, disabled; an item
// becomes enabled only when a family implements it. Item names are the
// window's object names ("ExportStructure1", "HexEditSelectedAtom1", ...;
// see the menus in main_window.cpp); a popup item is named "Popup" + the
// name of its Tools item and runs the same command. Handlers run on the GUI
// thread; long work runs inside a TBusyScope.
#include <QString>
#include <functional>
#include <string>

class QAction;
class QPlainTextEdit;
class QWidget;

namespace tessaly {

class TAtomTreeModel;
class TAtomTreeView;
class TFrameGraphWindow;
class THexView;
class TPrompts;
class TViewFiles;
struct TMainSettings;

class TCommandHost {
 public:
  // Marks the item, and its popup twin when there is one, implemented and
  // runs body when either is triggered, inside the guard that writes
  // "Error in TForm1." + handlerName + " call..." on an exception. Items are
  // disabled while the window is busy.
  virtual void ImplementItem(const QString& objectName, const char* handlerName, std::function<void()> body) = 0;
  // A menu or popup item by its object name, or nullptr.
  virtual QAction* Item(const QString& objectName) const = 0;

  // The prompt layer: every message box, file dialog, input box, the
  // clipboard and the desktop go through it, so tests script them.
  virtual TPrompts& Prompts() const = 0;
  // The views' files: parser, stream, protected files, changed-on-disk flag.
  virtual TViewFiles& Files() = 0;
  // The view a command acts on by the focus rule's tree or pane variant; -1
  // when the command shows its no-view message.
  virtual int TreeCommandView() const = 0;
  virtual int PaneCommandView() const = 0;
  // What a view shows.
  virtual TAtomTreeView* Tree(int view) const = 0;
  virtual TAtomTreeModel* TreeModel(int view) const = 0;
  virtual THexView* HexView(int view) const = 0;  // nullptr when nothing is loaded
  virtual QPlainTextEdit* HexPane(int view) const = 0;
  // Loading and unloading a view with the progress window, as the File menu does.
  virtual bool LoadFile(const std::string& fileName, int view, bool* canceled = nullptr) = 0;
  virtual bool UnLoadFile(int view) = 0;
  virtual bool Busy() const = 0;
  // The window, as the parent of the command's own dialogs.
  virtual QWidget* Window() = 0;
  // The settings kept between runs (studio/main_settings.h): read when the
  // window is first shown, all written when it closes. The frame graph
  // window keeps its placement (FrameDiagramFrm) and the Validation window
  // the modules used last (FLastUsedModules) here; the row limits live in
  // the tree builder and are taken at close.
  virtual TMainSettings& Settings() = 0;
  // The frame graph window: made hidden when the window is first shown and
  // kept until it closes; nullptr before, after, and in builds without charts.
  virtual TFrameGraphWindow* FrameGraph() const = 0;

 protected:
  ~TCommandHost() = default;

 private:
  friend class TBusyScope;
  virtual void EnterBusy() = 0;
  virtual void LeaveBusy() = 0;
};

// While one lives, only the progress window's Cancel acts: every command,
// drop and input to the views is off, so nothing pumped from the work can
// free or reuse a parser that is still being read. Scopes nest.
class TBusyScope {
 public:
  explicit TBusyScope(TCommandHost& host) : FHost(host) { FHost.EnterBusy(); }
  ~TBusyScope() { FHost.LeaveBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TCommandHost& FHost;
};

}  // namespace tessaly
