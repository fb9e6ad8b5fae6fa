#pragma once
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/command_host.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/frame_graph_window.h"
#include "studio/gui/hex_view.h"
#include "studio/gui/prompts.h"
#include "studio/gui/view_rules.h"
#include "studio/main_settings.h"
#include "studio/view_files.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QSplitter;
class QTimer;

namespace tessaly {

// The main window: one file, or two side by side, as an atom tree over a hex
// pane. The views' files live in the plain studio layer (TViewFiles); the
// command families reach the window through TCommandHost.
class TTessalyStudioForm final : public QMainWindow, public TCommandHost {
  Q_OBJECT
 public:
  // prompts: the prompt layer (nullptr: real dialogs over this window).
  explicit TTessalyStudioForm(TPrompts* prompts = nullptr);
  ~TTessalyStudioForm() override;

  // The first command-line argument, loaded into view 0 when the window first shows.
  void SetCommandLineFile(const std::string& fileName) { FCommandLineFile = fileName; }

  // Parses the file into the view and shows it; false when the parse failed
  // (canceled tells a cancelled load). The view then holds nothing.
  bool LoadFile(const std::string& fileName, int view, bool* canceled = nullptr) override;
  bool UnLoadFile(int view) override;
  // Sniffs the file, asks when it does not look like a media file, then
  // unloads the view and loads the file into it.
  void OpenFileInView(const std::string& fileName, int view);
  // Files dropped on a view's tree, loaded in turn; the last one stays.
  void WMDROPFILES(const std::vector<std::string>& fileNames, int view);
  void Open1Click(int view);
  void Reload1Click(int view);
  void Close1Click(int view);
  void SwitchDualMode(bool value);
  void SwitchQuickView();
  void RefreshCaption();
  void UpdateView();
  void UpdateMenus();
  void UpdateHexDataOnItemSelect(int view);
  bool ShowProgressMessage(const std::string& text);

  // The view a command acts on by the focus rule, or -1.
  int TreeCommandView() const override;
  int PaneCommandView() const override;
  TFocusOwner FocusOwner() const;

  // A view's state, for the commands and the tests.
  bool HasFile(int view) const { return FFiles.View(view).IsLoaded(); }
  TQuickTimeParser* Parser(int view) const { return FFiles.View(view).Parser(); }
  const std::string& FileName(int view) const { return FFiles.View(view).FileName(); }
  TAtomTreeView* Tree(int view) const override { return FViews[View(view)].Tree; }
  TAtomTreeModel* TreeModel(int view) const override { return FViews[View(view)].Model; }
  THexView* HexView(int view) const override { return FViews[View(view)].HexView.get(); }
  QPlainTextEdit* HexPane(int view) const override { return FViews[View(view)].Memo; }
  QPlainTextEdit* QuickView() const { return memQuickView; }
  bool DualMode() const { return FDualMode; }
  bool Busy() const override { return FBusy > 0; }
  bool EnableFMP4Validation() const { return FMainSettings.FEnableFMP4Validation; }
  void SetEnableFMP4Validation(bool value) { FMainSettings.FEnableFMP4Validation = value; }
  TMainSettings& Settings() override { return FMainSettings; }
  QSplitter* Splitter() const { return Splitter1; }
  // The update check's timer: runs from the first show until the check is done.
  QTimer* UpdateTimer() const { return tmUpdate; }
  // A menu or popup item by its object name (e.g. "Open1", "SwitchToDualMode1").
  QAction* Item(const QString& objectName) const override;
  QMenu* PopupMenu() const { return PopupMenu1; }
  TPrompts& Prompts() const override { return *FPrompts; }
  TViewFiles& Files() override { return FFiles; }
  const TViewFiles& Files() const { return FFiles; }
  void ImplementItem(const QString& objectName, const char* handlerName, std::function<void()> body) override;
  QWidget* Window() override { return this; }
  TFrameGraphWindow* FrameGraph() const override { return FFrameDiagramFrm.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // What a view shows; its file is in FFiles.
  struct TView {
    std::unique_ptr<THexView> HexView;
    TAtomTreeView* Tree = nullptr;
    TAtomTreeModel* Model = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QScrollBar* ScrollBar = nullptr;
  };
  struct TItem {
    QAction* Action;
    bool Implemented;
    // One of the nine track and placement items that fragmented files disable.
    bool FileChanging;
  };
  static int View(int view) { return view == 1 ? 1 : 0; }
  void CreateViews();
  void CreateMenus();
  QAction* AddItem(QMenu* menu, const QString& objectName, const QString& text, const QKeySequence& shortcut,
                   bool implemented, bool fileChanging = false);
  void UpdateItemStates();
  void EnterBusy() override;
  void LeaveBusy() override;
  void FormShow();
  void FormClose();
  void UnloadView(int view);
  void StreamFrameGraph1Click();
  // main_window_settings.cpp: the settings store, the placement, the update timer.
  void LoadRegistry();
  void SaveRegistry();
  void ApplyPlacement();
  void TakePlacement();
  void StartUpdateTimer();
  void tmUpdateTimer();
  void StopUpdateCheck();
  // The quick view from view 0's file (cleared first; kept when it has no moov).
  void UpdateQuickView();

  std::unique_ptr<TPrompts> FOwnPrompts;
  TPrompts* FPrompts;
  TViewFiles FFiles;
  std::array<TView, 2> FViews;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QPlainTextEdit* memQuickView = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QTimer* tmUpdate = nullptr;
  std::vector<TItem> FItems;
  std::unique_ptr<TFrameGraphWindow> FFrameDiagramFrm;

  bool FDualMode = false;
  // The placement record, the switches, the modules used last, the frame
  // graph's placement and the panels' heights, as kept between runs.
  TMainSettings FMainSettings;
  bool FUpdateCheckStarted = false;
  bool FFileChangingEnabled = true;
  bool FShown = false;
  bool FClosed = false;
  int FBusy = 0;
  bool FCloseAfterBusy = false;
  QPointer<QWidget> FBusyFocus;
  std::string FCommandLineFile;
};

}  // namespace tessaly
