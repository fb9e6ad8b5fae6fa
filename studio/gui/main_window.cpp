/*
 * Runs the main window: two views, each with an atom tree, a hex pane and a bar, plus the menus
 * that act on them. Opening, reloading and dropping a file go through OpenFileInView to UnLoadFile
 * and LoadFile, which hold a busy scope so that a command started meanwhile turns back.
 * UpdateItemStates derives the enabling of the menu items from FItems, FBusy and
 * FFileChangingEnabled. A view's THexView reads the stream of its FFiles entry, so the hex view
 * goes before that entry is unloaded.
 */
#include "studio/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include "atoms/file_sniffing.h"
#include "atoms/fourcc.h"
#include "atoms/processing.h"
#include "platform/debug_log.h"
#include "studio/gui/menu_captions.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/fonts.h"
#include "studio/gui/processing_form.h"
#include "studio/gui/splash_form.h"
#include "studio/gui/tree_fill.h"

namespace tessaly {
namespace {

// Runs a handler inside the main window's guard.
template <typename F>
void Handler(const char* name, F&& body) {
  // An exception ends the body at that point and gets no further than the log. LoadFile and
  // UnLoadFile therefore tidy up after Handler returns, and take success from a flag set as the
  // last step of the body.
  try {
    body();
  } catch (...) {
    DebugLog(std::string("Error in TForm1.") + name + " call...");
  }
}

}  // namespace

// Calls nest: only the step from 0 to 1 locks the window, and LeaveBusy unlocks it on the step
// from 1 to 0, so a load inside a drop does not unlock it early.
void TTessalyStudioForm::EnterBusy() {
  if (FBusy++ != 0) return;
  // Read before the central widget is disabled, because a disabled widget loses the focus.
  // FocusOwner answers from this copy while the window is busy.
  FBusyFocus = QApplication::focusWidget();
  UpdateItemStates();
  if (centralWidget() != nullptr) centralWidget()->setEnabled(false);
  for (TView& v : FViews) v.Tree->SetDropsAllowed(false);
}

void TTessalyStudioForm::LeaveBusy() {
  if (--FBusy != 0) return;
  if (centralWidget() != nullptr) centralWidget()->setEnabled(true);
  // FClosed keeps drops off while FormClose unloads the files, and FShown keeps them off before
  // the window is first shown.
  for (TView& v : FViews) v.Tree->SetDropsAllowed(!FClosed && FShown);
  UpdateItemStates();
  // Possible only now that the central widget is enabled again; a disabled widget does not take
  // the focus.
  if (FBusyFocus != nullptr) FBusyFocus->setFocus();
  FBusyFocus = nullptr;
  if (FCloseAfterBusy) {
    FCloseAfterBusy = false;
    // closeEvent refused the close while busy. The timer runs it from the event loop, after the
    // code that held the window busy has returned.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// The views and the menu items must exist before the later steps: SwitchDualMode looks up items by
// name, and ImplementItem can only serve items already added. A prompts object passed in is kept
// as a plain pointer and must outlive the window.
TTessalyStudioForm::TTessalyStudioForm(TPrompts* prompts) : QMainWindow(nullptr) {
  if (prompts == nullptr) {
    FOwnPrompts = std::make_unique<TQtPrompts>(this);
    prompts = FOwnPrompts.get();
  }
  FPrompts = prompts;
  setWindowTitle(kProductName);
  setMinimumSize(730, 100);
  resize(730, 540);
  CreateViews();
  CreateMenus();
  RegisterCommandFamilies(*this);
  SwitchDualMode(false);
  UpdateView();
  UpdateItemStates();
  InstallProcessingForm(this);
}

// Each hex view clears its memo as it goes, so this runs while the child widgets are still alive;
// QWidget's destructor deletes them later.
TTessalyStudioForm::~TTessalyStudioForm() {
  StopUpdateCheck();
  // The hex views read from the parsers' streams.
  for (int i = 0; i < 2; ++i) {
    TView& v = FViews[static_cast<std::size_t>(i)];
    v.HexView.reset();
    v.Model->Clear();
    FFiles.View(i).Unload();
  }
  SetProcessingFormFactory(nullptr);
}

void TTessalyStudioForm::CreateViews() {
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setHandleWidth(7);
  Splitter1->setChildrenCollapsible(false);
  Panel1 = new QWidget(Splitter1);
  Panel2 = new QWidget(Splitter1);
  auto* top = new QHBoxLayout(Panel1);
  auto* bottom = new QHBoxLayout(Panel2);
  for (QHBoxLayout* layout : {top, bottom}) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  for (int i = 0; i < 2; ++i) {
    TView& v = FViews[static_cast<std::size_t>(i)];
    v.Tree = new TAtomTreeView(Panel1);
    v.Tree->setObjectName(i == 0 ? "TreeView1" : "TreeView2");
    v.Tree->setFont(CourierFont());
    v.Model = new TAtomTreeModel(v.Tree);
    v.Tree->setModel(v.Model);
    top->addWidget(v.Tree, 1);
    v.Memo = new QPlainTextEdit(Panel2);
    v.Memo->setObjectName(i == 0 ? "Memo1" : "Memo2");
    v.Memo->setReadOnly(true);
    v.Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    v.Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.ScrollBar = new QScrollBar(Qt::Vertical, Panel2);
    v.ScrollBar->setObjectName(i == 0 ? "ScrollBar1" : "ScrollBar2");
    v.ScrollBar->setRange(0, kHexBarMax);
    // A bar that took the focus would make FocusOwner answer Other instead of the tree or pane in
    // use.
    v.ScrollBar->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(v.Memo, 1);
    bottom->addWidget(v.ScrollBar);

    connect(v.Tree, &TAtomTreeView::KeyReleased, this, [this, i] { UpdateHexDataOnItemSelect(i); });
    connect(v.Tree, &TAtomTreeView::MousePressed, this, [this, i] { UpdateHexDataOnItemSelect(i); });
    connect(v.Tree, &TAtomTreeView::FilesDropped, this, [this, i](const QStringList& names) {
      std::vector<std::string> files;
      for (const QString& name : names) files.push_back(name.toStdString());
      WMDROPFILES(files, i);
    });
    connect(v.Tree, &QWidget::customContextMenuRequested, this, [this, i](const QPoint& pos) {
      if (Busy()) return;
      // The popup's commands act on this tree's view by the focus rule.
      FViews[static_cast<std::size_t>(i)].Tree->setFocus(Qt::PopupFocusReason);
      PopupMenu1->popup(FViews[static_cast<std::size_t>(i)].Tree->viewport()->mapToGlobal(pos));
    });
  }
  memQuickView = new QPlainTextEdit(Panel1);
  memQuickView->setObjectName("memQuickView");
  memQuickView->setReadOnly(true);
  memQuickView->setFont(CourierFont());
  memQuickView->setFocusPolicy(Qt::NoFocus);
  memQuickView->setFixedWidth(354);
  QPalette palette = memQuickView->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  memQuickView->setPalette(palette);
  top->addWidget(memQuickView);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Panel2);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({341, 159});
  setCentralWidget(Splitter1);
}

// Registers the item in FItems under its object name, the key that Item and ImplementItem search
// by. With implemented false it stays disabled until ImplementItem supplies a handler; with
// fileChanging true it also depends on FFileChangingEnabled.
QAction* TTessalyStudioForm::AddItem(QMenu* menu, const QString& objectName, const QString& text,
                                     const QKeySequence& shortcut, bool implemented, bool fileChanging) {
  QAction* action = menu->addAction(text);
  SetCaption(action, text);
  action->setObjectName(objectName);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  FItems.push_back({action, implemented, fileChanging});
  return action;
}

// Items added with true as the implemented argument are connected here; the others wait for
// ImplementItem. The object names serve as lookup keys, so renaming one means changing each lookup
// of it as well.
void TTessalyStudioForm::CreateMenus() {
  QMenu* file = menuBar()->addMenu("File");
  SetCaption(file->menuAction(), "File");
  connect(AddItem(file, "Open1", "Open File", QKeySequence("Ctrl+O"), true), &QAction::triggered, this,
          [this] { Open1Click(0); });
  connect(AddItem(file, "OpenSecondView1", "Open File Second View", {}, true), &QAction::triggered, this,
          [this] { Open1Click(1); });
  connect(AddItem(file, "Close1", "Close File", QKeySequence("Ctrl+F4"), true), &QAction::triggered, this,
          [this] { Close1Click(0); });
  connect(AddItem(file, "CloseFileSecondView1", "Close File Second View", {}, true), &QAction::triggered, this,
          [this] { Close1Click(1); });
  connect(AddItem(file, "Reload1", "Reload File", QKeySequence("Ctrl+R"), true), &QAction::triggered, this,
          [this] { Reload1Click(0); });
  connect(AddItem(file, "ReloadFileSecondView1", "Reload File Second View", {}, true), &QAction::triggered, this,
          [this] { Reload1Click(1); });
  file->addSeparator();
  AddItem(file, "ExportStructure1", "Export Structure", QKeySequence("Ctrl+S"), false);
  file->addSeparator();
  AddItem(file, "Properties1", "Properties", QKeySequence("Ctrl+P"), false);
  file->addSeparator();
  AddItem(file, "Exit1", "Exit", QKeySequence("Ctrl+Q"), false);

  QMenu* view = menuBar()->addMenu("View");
  SetCaption(view->menuAction(), "View");
  // Opening the menu ticks the frame graph item when its window is shown.
  connect(view, &QMenu::aboutToShow, this, [this] {
    Handler("Control1Click", [&] {
      Item("StreamFrameGraph1")->setChecked(FFrameDiagramFrm != nullptr && FFrameDiagramFrm->Widget()->isVisible());
    });
  });
  AddItem(view, "FullExpand1", "Full Expand", {}, false);
  AddItem(view, "FullCollapse1", "Full Collapse", {}, false);
  view->addSeparator();
  connect(AddItem(view, "SwitchToDualMode1", "Switch To Dual Mode", {}, true), &QAction::triggered, this, [this] {
    Handler("SwitchToDualMode1Click", [&] { SwitchDualMode(!FDualMode); });
  });
  connect(AddItem(view, "ShowQuickView1", "Hide Quick View", {}, true), &QAction::triggered, this,
          [this] { SwitchQuickView(); });
  view->addSeparator();
#ifdef TESSALY_FRAME_GRAPH_BUILT
  constexpr bool kFrameGraphBuilt = true;
#else
  constexpr bool kFrameGraphBuilt = false;
#endif
  QAction* graph = AddItem(view, "StreamFrameGraph1", "Stream Frame Graph", {}, kFrameGraphBuilt);
  graph->setCheckable(true);
  connect(graph, &QAction::triggered, this, [this] { StreamFrameGraph1Click(); });

  QMenu* search = menuBar()->addMenu("Search");
  SetCaption(search->menuAction(), "Search");
  AddItem(search, "FindTextInStructure1", "Find Text In Structure", QKeySequence("Ctrl+F"), false);
  AddItem(search, "FindTextInBitstream1", "Find Text In Bitstream", {}, false);
  AddItem(search, "FindNext1", "Find Next", QKeySequence("F3"), false);
  search->addSeparator();
  AddItem(search, "GoToHexOffset1", "Go To Hex Offset", {}, false);

  QMenu* tools = menuBar()->addMenu("Tools");
  SetCaption(tools->menuAction(), "Tools");
  AddItem(tools, "HexEditSelectedAtom1", "Hex Edit Selected Atom/Box", {}, false);
  AddItem(tools, "ExtractSelectedAtom1", "Extract Selected Atom/Box", {}, false);
  AddItem(tools, "ExtractSelectedAtomData1", "Extract Selected Atom/Box Data", {}, false);
  AddItem(tools, "AppendExtractedAtom1", "Append Extracted Atom/Box", {}, false);
  AddItem(tools, "AppendDataToNewAtom1", "Append Data To New Atom/Box", {}, false);
  AddItem(tools, "DisableTrack1", "Disable Selected Track", {}, false, true);
  AddItem(tools, "EnableSelectedAtomAsTrack1", "Enable Selected Atom/Box As Track", {}, false, true);
  AddItem(tools, "RenameSelectedAtom1", "Rename Selected Atom/Box", {}, false);
  tools->addSeparator();
  AddItem(tools, "DemultiplexAllTracks1", "Demultiplex All Tracks", {}, false);
  AddItem(tools, "DemultiplexSelectedTrack1", "Demultiplex Selected Track", {}, false);
  tools->addSeparator();
  AddItem(tools, "RemultiplexAllTracks1", "Remultiplex All Tracks", {}, false, true);
  AddItem(tools, "RemultiplexSelectedTrack1", "Remultiplex Selected Track", {}, false, true);
  tools->addSeparator();
  AddItem(tools, "PlaceMoovInFront1", "Place moov In Front Of mdat Atom/Box", {}, false, true);
  AddItem(tools, "PlaceMdatInFront1", "Place mdat In Front Of moov Atom/Box", {}, false, true);
  tools->addSeparator();
  AddItem(tools, "Validation1", "Validation", {}, false);

  QMenu* help = menuBar()->addMenu("Help");
  SetCaption(help->menuAction(), "Help");
  QAction* updates = AddItem(help, "CheckForUpdates1", "Check For Updates", {}, false);
  updates->setCheckable(true);
  updates->setChecked(true);
  AddItem(help, "About1", "About", {}, false);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // These names are the main menu's with Popup in front, which lets ImplementItem connect both
  // items in one call. PopupCopyText1 has no counterpart in the main menu.
  AddItem(PopupMenu1, "PopupHexEditSelectedAtom1", "Hex Edit Selected Atom/Box", {}, false);
  AddItem(PopupMenu1, "PopupExtractSelectedAtom1", "Extract Selected Atom/Box", {}, false);
  AddItem(PopupMenu1, "PopupExtractSelectedAtomData1", "Extract Selected Atom/Box Data", {}, false);
  AddItem(PopupMenu1, "PopupDisableTrack1", "Disable Selected Track", {}, false, true);
  AddItem(PopupMenu1, "PopupEnableSelectedAtomAsTrack1", "Enable Selected Atom/Box As Track", {}, false, true);
  AddItem(PopupMenu1, "PopupRenameSelectedAtom1", "Rename Selected Atom/Box", {}, false);
  PopupMenu1->addSeparator();
  AddItem(PopupMenu1, "PopupDemultiplexSelectedTrack1", "Demultiplex Selected Track", {}, false);
  AddItem(PopupMenu1, "PopupRemultiplexSelectedTrack1", "Remultiplex Selected Track", {}, false, true);
  PopupMenu1->addSeparator();
  AddItem(PopupMenu1, "PopupStreamFrameGraph1", "Stream Frame Graph", {}, false);
  PopupMenu1->addSeparator();
  AddItem(PopupMenu1, "PopupCopyText1", "Copy Text", {}, false);
}

// Null if no item has the name. The callers here use the result without a test, so they must pass
// names given to AddItem; the comparison is case-sensitive.
QAction* TTessalyStudioForm::Item(const QString& objectName) const {
  for (const TItem& item : FItems) {
    if (item.Action->objectName() == objectName) return item.Action;
  }
  return nullptr;
}

// Gives one handler to the main menu item and to its popup twin: ExtractSelectedAtom1 also serves
// PopupExtractSelectedAtom1. A second call for the same name adds a handler and leaves the first
// connected. handlerName is kept as a pointer, so it must stay valid as long as the window; a
// string literal does.
void TTessalyStudioForm::ImplementItem(const QString& objectName, const char* handlerName,
                                       std::function<void()> body) {
  auto run = std::make_shared<std::function<void()>>(std::move(body));
  for (const QString& name : {objectName, "Popup" + objectName}) {
    for (TItem& item : FItems) {
      if (item.Action->objectName() != name) continue;
      item.Implemented = true;
      connect(item.Action, &QAction::triggered, this, [this, handlerName, run] {
        if (Busy()) return;
        Handler(handlerName, *run);
      });
    }
  }
  UpdateItemStates();
}

// Run this after each change of Implemented, FBusy or FFileChangingEnabled, since the actions hold
// only the state last computed here.
void TTessalyStudioForm::UpdateItemStates() {
  for (const TItem& item : FItems) {
    item.Action->setEnabled(item.Implemented && FBusy == 0 && (!item.FileChanging || FFileChangingEnabled));
  }
}

// Qt sends a show event each time the window is shown again, but the start-up work belongs to the
// first one.
void TTessalyStudioForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  // After the window is on the screen, so the splash and the first load sit over it.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TTessalyStudioForm::FormShow() {
  Handler("FormShow", [&] {
    FMainSettings = TMainSettings{};
    // Made before the settings are read, which place it.
    FFrameDiagramFrm = CreateFrameDiagramForm(this);
    LoadRegistry();
    memQuickView->setVisible(FMainSettings.FQuickViewVisible);
    SetCaption(Item("ShowQuickView1"), FMainSettings.FQuickViewVisible ? "Hide Quick View" : "Show Quick View");
    UpdateView();
    ApplyPlacement();
    ShowSplash(kProductName, this);
    for (TView& v : FViews) v.Tree->SetDropsAllowed(FBusy == 0);
    RefreshCaption();
    Item("CheckForUpdates1")->setChecked(FMainSettings.FCheckForUpdates);
    StartUpdateTimer();
    if (!FCommandLineFile.empty()) {
      bool canceled = false;
      // LoadFile runs first, so canceled is set before it is tested, and a load the user stopped
      // ends without a message. The command line file skips the question that OpenFileInView asks
      // about an unknown format.
      if (!LoadFile(FCommandLineFile, 0, &canceled) && !canceled) FPrompts->ProductMessage("Unsupported file format.");
    }
  });
}

void TTessalyStudioForm::closeEvent(QCloseEvent* event) {
  if (FBusy > 0) {
    // Cancel the running load first; the window closes when it has stopped.
    if (IProcessingForm* form = ProcessingForm()) form->SetCanceled(true);
    // LeaveBusy sees this flag and closes the window again, this time with FBusy at 0.
    FCloseAfterBusy = true;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// FClosed lets the body run once and keeps WMDROPFILES and LeaveBusy from accepting files again.
// The placement is taken before SaveRegistry, so that what is saved includes it.
void TTessalyStudioForm::FormClose() {
  Handler("FormClose", [&] {
    if (FClosed) return;
    FClosed = true;
    // A splash still on the screen would keep the program running.
    if (SplashForm() != nullptr) SplashForm()->close();
    for (TView& v : FViews) v.Tree->SetDropsAllowed(false);
    StopUpdateCheck();
    TakePlacement();
    SaveRegistry();
    // Freed after its placement was written; cleared first, so unloading does not touch it.
    std::unique_ptr<TFrameGraphWindow> graph = std::move(FFrameDiagramFrm);
    graph.reset();
    UnLoadFile(0);
    UnLoadFile(1);
  });
}

// The result never asks the load to stop: a cancel reaches LoadFile through the stopped flag of
// Load and through IsProcessingCanceled.
bool TTessalyStudioForm::ShowProgressMessage(const std::string& text) {
  // Pumping happens inside, at most once a second.
  AddMessageToProcessingForm(text);
  return true;
}

// Loads a file into one view in three stages: parse, build the tree, then show the tree and the
// hex data. Returns true only if the body ran to its end. canceled, if given, becomes true when
// the user stopped the load, which lets the caller tell that from a file that could not be parsed.
bool TTessalyStudioForm::LoadFile(const std::string& fileName, int view, bool* canceled) {
  TView& v = FViews[View(view)];
  TViewFile& file = FFiles.View(view);
  if (canceled != nullptr) *canceled = false;
  TBusyScope busy(*this);
  bool result = false;
  ShowProcessingForm();
  PumpMessagesThrottled();
  Handler("LoadFile", [&] {
    ShowProgressMessage("Loading file " + fileName);
    // Whatever the view showed reads from its parser: drop it first.
    v.HexView.reset();
    v.Memo->clear();
    v.Model->Clear();
    bool stopped = false;
    bool parsed = file.Load(fileName, TProgressMessageFunction::Bind<&TTessalyStudioForm::ShowProgressMessage>(this),
                            &stopped);
    // The tree is built in a store of its own and handed to the model only when complete, so a
    // cancelled build never shows a partial tree.
    std::unique_ptr<TTreeStore> store;
    if (parsed) {
      TQuickTimeParser& parser = *file.Parser();
      store = std::make_unique<TTreeStore>();
      const TAtomNodeData rootData{parser.FileStream()->Size(), 0, 0};
      TTreeNode* root = store->AddChild(store->Top(), fileName, &rootData);
      FillAtomTree(*store, root, parser, parser.ProgressMessageFunction());
      // Asked again, since the user may cancel while the tree is being filled, after the parse has
      // succeeded.
      stopped = IsProcessingCanceled();
    }
    if (!parsed || stopped) {
      // A failed or cancelled load leaves the view empty for the commands.
      if (canceled != nullptr) *canceled = stopped;
      file.Unload();
      RefreshCaption();
      UpdateMenus();
      return;
    }
    v.Model->SetStore(std::move(store));

    ShowProgressMessage("Visualizing hex data...");
    v.HexView = std::make_unique<THexView>();
    v.HexView->Init(v.Memo, v.ScrollBar);
    v.HexView->OpenFile(file.Stream());
    RefreshCaption();

    ShowProgressMessage("Expanding...");
    const QModelIndex rootIndex = v.Model->index(0, 0);
    v.Tree->expand(rootIndex);
    const int topCount = v.Model->rowCount(rootIndex);
    for (int row = 0; row < topCount; ++row) {
      const QModelIndex child = v.Model->index(row, 0, rootIndex);
      if (ExpandAfterLoad(v.Model->Node(child)->Text)) v.Tree->expand(child);
    }
    // The quick view always shows view 0's file, whichever view was loaded.
    UpdateQuickView();
    UpdateMenus();
    ShowProgressMessage("Loading done.");
    result = true;
  });
  // Outside the handler, so the form is also closed after an exception or the early return.
  CloseProcessingForm();
  return result;
}

// The hex view goes before Unload because it reads the stream of that file. Its destructor clears
// the memo but does not touch the bar, which is therefore set to 0 here.
void TTessalyStudioForm::UnloadView(int view) {
  TView& v = FViews[View(view)];
  v.Model->Clear();
  v.HexView.reset();
  v.Memo->clear();
  v.ScrollBar->setValue(0);
  FFiles.View(view).Unload();
}

bool TTessalyStudioForm::UnLoadFile(int view) {
  TBusyScope busy(*this);
  bool result = false;
  ShowProcessingForm();
  AddMessageToProcessingForm("Unloading...");
  PumpMessagesThrottled();
  Handler("UnLoadFile", [&] {
    // The graph shows a copy of a track of either view: it is cleared for both.
    if (FFrameDiagramFrm != nullptr) FFrameDiagramFrm->ClearForm();
    UnloadView(view);
    RefreshCaption();
    // The quick view shows view 0's file only.
    if (View(view) == 0) memQuickView->clear();
    UpdateMenus();
    result = true;
  });
  CloseProcessingForm();
  return result;
}

// The question comes before the unload, so any answer but Yes keeps the present file. After that
// the old file is gone even if the new one fails to load, and the view is then left empty.
void TTessalyStudioForm::OpenFileInView(const std::string& fileName, int view) {
  if (!IsQT(fileName) &&
      FPrompts->Warning("This is not a valid file format.\r\nDo you want to open it anyway?") != TPromptAnswer::Yes) {
    return;
  }
  UnLoadFile(view);
  LoadFile(fileName, view);
}

void TTessalyStudioForm::Open1Click(int view) {
  Handler(view == 0 ? "Open1Click" : "OpenSecondView1Click", [&] {
    if (Busy()) return;
    const auto fileName = FPrompts->OpenFileName(OpenDialogFilters());
    if (!fileName || !FileExists(*fileName)) return;
    TWaitCursor wait;
    OpenFileInView(*fileName, view);
  });
}

void TTessalyStudioForm::Reload1Click(int view) {
  Handler(view == 0 ? "Reload1Click" : "ReloadFileSecondView1Click", [&] {
    if (Busy()) return;
    if (!HasFile(view)) {
      FPrompts->Error("There is no file loaded.");
      return;
    }
    // A copy is taken because OpenFileInView unloads the view before it loads, and the view's own
    // record of the name may be cleared with it.
    const std::string fileName = FileName(view);
    OpenFileInView(fileName, view);
  });
}

void TTessalyStudioForm::Close1Click(int view) {
  Handler(view == 0 ? "Close1Click" : "CloseFileSecondView1Click", [&] {
    if (Busy()) return;
    UnLoadFile(view);
  });
}

// Opens the files one after another in the same view, so each replaces the one before: dropping a
// and b ends with b if both load. Names that do not exist are skipped.
void TTessalyStudioForm::WMDROPFILES(const std::vector<std::string>& fileNames, int view) {
  Handler("WMDROPFILES", [&] {
    if (Busy() || FClosed) return;
    TWaitCursor wait;
    TBusyScope busy(*this);
    for (const std::string& name : fileNames) {
      // A close requested during a load ends the list; the window closes once it is no longer
      // busy.
      if (FCloseAfterBusy) break;
      if (FileExists(name)) OpenFileInView(name, view);
    }
  });
}

void TTessalyStudioForm::RefreshCaption() {
  Handler("RefreshCaption", [&] { setWindowTitle(QString::fromStdString(CaptionText(FileName(0), FileName(1)))); });
}

// View 1 shows only in dual mode, the quick view only in single mode and if its setting is on.
// Hiding view 1 does not unload its file.
void TTessalyStudioForm::UpdateView() {
  Handler("UpdateView", [&] {
    FViews[1].Tree->setVisible(FDualMode);
    FViews[1].Memo->setVisible(FDualMode);
    FViews[1].ScrollBar->setVisible(FDualMode);
    memQuickView->setVisible(!FDualMode && FMainSettings.FQuickViewVisible);
  });
}

void TTessalyStudioForm::SwitchDualMode(bool value) {
  Handler("SwitchDualMode", [&] {
    FDualMode = value;
    SetCaption(Item("Open1"), value ? "Open File First View" : "Open File");
    SetCaption(Item("Close1"), value ? "Close File First View" : "Close File");
    SetCaption(Item("Reload1"), value ? "Reload File First View" : "Reload File");
    for (const char* name : {"OpenSecondView1", "CloseFileSecondView1", "ReloadFileSecondView1"}) {
      Item(name)->setVisible(value);
    }
    SetCaption(Item("SwitchToDualMode1"), value ? "Switch To Single Mode" : "Switch To Dual Mode");
    UpdateView();
  });
}

void TTessalyStudioForm::SwitchQuickView() {
  Handler("ShowQuickView1Click", [&] {
    // A reference into the settings, so UpdateView already sees the new value. In dual mode the
    // setting changes while the quick view stays hidden.
    bool& visible = FMainSettings.FQuickViewVisible;
    visible = !visible;
    UpdateView();
    SetCaption(Item("ShowQuickView1"), visible ? "Hide Quick View" : "Show Quick View");
    if (visible) UpdateQuickView();
  });
}

void TTessalyStudioForm::StreamFrameGraph1Click() {
  Handler("StreamFrameGraph1Click", [&] {
    if (FFrameDiagramFrm == nullptr) return;
    QAction* item = Item("StreamFrameGraph1");
    // The action has flipped its own tick already.
    FFrameDiagramFrm->Widget()->setVisible(item->isChecked());
  });
}

void TTessalyStudioForm::UpdateMenus() {
  Handler("UpdateMenus", [&] {
    const bool fragmented0 = HasFile(0) && Parser(0)->IsFragmented();
    const bool fragmented1 = HasFile(1) && Parser(1)->IsFragmented();
    FFileChangingEnabled = FileChangingItemsEnabled(fragmented0, fragmented1, FMainSettings.FEnableFMP4Validation);
    UpdateItemStates();
  });
}

void TTessalyStudioForm::UpdateHexDataOnItemSelect(int view) {
  Handler("UpdateHexDataOnItemSelect", [&] {
    TView& v = FViews[View(view)];
    const TTreeStoreNode* node = v.Model->Node(v.Tree->currentIndex());
    if (node == nullptr) return;
    if (const auto chunkOffset = ChunkOffsetOfLine(node->Text)) {
      if (v.HexView != nullptr) v.HexView->RefreshFileData(*chunkOffset);
      // The frame graph of the row's track follows to the chunk's first frame.
      const TTreeStoreNode* trak = AtomNodeAtOrAbove(node, fourcc("trak"));
      // The graph follows only if it shows this very track. The view is compared as well as the
      // trak offset, because both views may hold tracks at equal offsets.
      if (FFrameDiagramFrm != nullptr && trak != nullptr && FFrameDiagramFrm->Source().View == View(view) &&
          FFrameDiagramFrm->Source().TrakOffset == trak->Data.Offset)
        FFrameDiagramFrm->SelectFrameIndex(*chunkOffset);
      return;
    }
    const TTreeStoreNode* atomNode = NodeWithRecord(node);
    if (atomNode == nullptr || v.HexView == nullptr) return;
    v.HexView->RefreshFileData(atomNode->Data.Offset);
    // Comes after the move, so the redraw it causes happens at the new place. It draws even when
    // RefreshFileData returned early because the pane already stood there.
    v.HexView->SetSelection(atomNode->Data.Offset, atomNode->Data.Size);
  });
}

TFocusOwner TTessalyStudioForm::FocusOwner() const {
  // A busy window has taken the focus from its views: the command started
  // with the focus it had then.
  const QWidget* focus = FBusy > 0 ? FBusyFocus.data() : QApplication::focusWidget();
  if (focus == nullptr) return TFocusOwner::Other;
  if (focus == FViews[0].Tree) return TFocusOwner::Tree0;
  if (focus == FViews[1].Tree) return TFocusOwner::Tree1;
  if (focus == FViews[0].Memo) return TFocusOwner::Pane0;
  if (focus == FViews[1].Memo) return TFocusOwner::Pane1;
  return TFocusOwner::Other;
}

// The namespace is needed: inside the class the plain name finds this member, not the free
// function of the same name that applies the rule.
int TTessalyStudioForm::TreeCommandView() const { return tessaly::TreeCommandView(FocusOwner(), FDualMode); }

int TTessalyStudioForm::PaneCommandView() const { return tessaly::PaneCommandView(FocusOwner()); }

}  // namespace tessaly
