/*
 * Runs the main window against small built movies, fixture files and one very long file, with
 * scripted prompts standing in for dialogs. A load fills a tree model and a hex view for view 0 or
 * 1; selecting a tree row and calling UpdateHexDataOnItemSelect then moves that view's pane and
 * marks the atom's bytes. Loads run on the calling thread and pump events, which is how the cancel
 * and close tests get in while one is under way. The remaining tests cover drops, menus, the wheel
 * and which view a command acts on.
 */
#include "studio/gui/main_window.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <thread>

#include "atoms/processing.h"
#include "studio/gui/menu_captions.h"
#include "studio/gui/processing_form.h"
#include "studio/gui/splash_form.h"
#include "studio/gui/wheel_filter.h"
#include "gui_support.h"

namespace tessaly {
namespace {

using test::Pump;

// Gives a test two media files, one plain text file and a window whose questions go to the
// scripted prompts. The prompts record what was shown and supply file names and answers, so a test
// sets those before the command that asks. The window is sized but not shown, and tests that
// depend on showing, focus or painting call show themselves.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    movie = dir.Write("movie.mp4", test::SmallMovie());
    other = dir.Write("other.mov", test::File({test::Box("ftyp").code("qt  ").u32(0),
                                               test::Box("mdat").zeros(300)}));
    notMedia = dir.Write("notes.txt", test::Bytes(200, 'x'));
    form.resize(900, 700);
  }

  // Selects the node and tells the window, as a click in the tree does.
  void Select(int view, const QModelIndex& index) {
    form.Tree(view)->setCurrentIndex(index);
    form.UpdateHexDataOnItemSelect(view);
  }

  // Row 0 at the top is the file itself, with its path as text; the top-level atoms are its
  // children.
  QModelIndex RootIndex(int view) { return form.TreeModel(view)->index(0, 0); }

  // Finds a top-level atom by a piece of its row text. The first match wins, and an invalid index
  // comes back when there is none.
  QModelIndex TopLevel(int view, const std::string& text) {
    const QModelIndex root = RootIndex(view);
    for (int row = 0; row < form.TreeModel(view)->rowCount(root); ++row) {
      const QModelIndex child = form.TreeModel(view)->index(row, 0, root);
      if (form.TreeModel(view)->Node(child)->Text.find(text) != std::string::npos) return child;
    }
    return {};
  }

  test::TempDir dir;
  std::string movie, other, notMedia;
  // Declared before the form, which is given its address, so the prompts outlive the window.
  TScriptedPrompts prompts;
  TTessalyStudioForm form{&prompts};
};

TEST_F(MainWindowTest, LoadsIntoBothViewsAndCaptionsNoneOneAndBoth) {
  EXPECT_EQ(form.windowTitle(), "Tessaly Studio");
  ASSERT_TRUE(form.LoadFile(movie, 0));
  EXPECT_EQ(form.windowTitle().toStdString(), "Tessaly Studio (" + movie + ")");
  form.SwitchDualMode(true);
  ASSERT_TRUE(form.LoadFile(other, 1));
  EXPECT_EQ(form.windowTitle().toStdString(), "Tessaly Studio (" + movie + ") (" + other + ")");
  EXPECT_TRUE(form.HasFile(0));
  EXPECT_TRUE(form.HasFile(1));
  EXPECT_EQ(form.TreeModel(1)->data(RootIndex(1)).toString().toStdString(), other);
  // With the first file gone the title closes up: the second file's name follows the product name
  // directly, with no empty brackets for view 0.
  ASSERT_TRUE(form.UnLoadFile(0));
  EXPECT_EQ(form.windowTitle().toStdString(), "Tessaly Studio (" + other + ")");
  EXPECT_FALSE(form.HasFile(0));
  EXPECT_EQ(form.TreeModel(0)->rowCount(), 0);
  EXPECT_TRUE(form.HexPane(0)->toPlainText().isEmpty());
}

// After a load the file row and the ftyp, moov, free and mdat rows are open, while the moof and
// mfra rows are left closed.
TEST_F(MainWindowTest, ExpandsTheTopLevelButFragmentsAndTheirIndex) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  EXPECT_TRUE(form.Tree(0)->isExpanded(RootIndex(0)));
  EXPECT_EQ(form.TreeModel(0)->rowCount(RootIndex(0)), 6);
  for (const char* code : {"ftyp", "moov", "free", "mdat"}) {
    EXPECT_TRUE(form.Tree(0)->isExpanded(TopLevel(0, code))) << code;
  }
  EXPECT_FALSE(form.Tree(0)->isExpanded(TopLevel(0, "moof")));
  EXPECT_FALSE(form.Tree(0)->isExpanded(TopLevel(0, "mfra")));
}

TEST_F(MainWindowTest, SelectionMovesTheHexPaneAndMarksTheAtomsBytes) {
  form.show();
  Pump();
  ASSERT_TRUE(form.LoadFile(movie, 0));
  THexView* hex = form.HexView(0);
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->LastRefreshOffset(), 0);

  const QModelIndex mdat = TopLevel(0, "mdat");
  const TAtomNodeData& record = form.TreeModel(0)->Node(mdat)->Data;
  Select(0, mdat);
  EXPECT_EQ(hex->LastRefreshOffset(), record.Offset);
  EXPECT_EQ(hex->SelectionStartOffset(), record.Offset);
  EXPECT_EQ(hex->SelectionLength(), record.Size);
  // The first drawn line holds the atom's first byte; the marks cover its bytes and no others.
  ASSERT_FALSE(hex->Lines().empty());
  // Lines start at multiples of 16, so an atom at offset 100 would be drawn from 96.
  const std::int64_t firstLine = record.Offset - record.Offset % 16;
  EXPECT_EQ(hex->Lines()[0].substr(0, 18), fmt::format("0x{:016X}", firstLine));
  // The character column has one character per byte, so the lengths add up to the bytes marked.
  // The sum reaches the atom's size only while the whole atom fits in the pane.
  std::int64_t marked = 0;
  for (const THexMarkRun& run : hex->MarkRuns()) marked += run.CharLength;
  EXPECT_EQ(marked, record.Size);

  // The pane carries the marks: bold on the atom's first hex digits, none just before.
  const QTextBlock block = form.HexPane(0)->document()->findBlockByNumber(0);
  const int col = static_cast<int>(record.Offset % 16);
  // A cursor's charFormat describes the character before it, so the cursor is put one past the
  // position asked about.
  auto weightAt = [&](int position) {
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + position + 1);
    return cursor.charFormat().fontWeight();
  };
  // Digits start at column 21, after the 18 characters of the address and three spaces, and a byte
  // takes three columns. Byte 4 of a line is thus at 33.
  EXPECT_EQ(weightAt(21 + 3 * col), QFont::Bold);
  // In column 0 there is no earlier byte on the line to compare with.
  if (col > 0) {
    EXPECT_NE(weightAt(21 + 3 * col - 3), QFont::Bold);
  }

  // The root marks the whole file.
  Select(0, RootIndex(0));
  EXPECT_EQ(hex->SelectionStartOffset(), 0);
  EXPECT_EQ(hex->SelectionLength(), static_cast<std::int64_t>(test::SmallMovie().size()));
  EXPECT_EQ(hex->LineHeight(), form.HexPane(0)->fontMetrics().lineSpacing());
}

TEST_F(MainWindowTest, ChunkOffsetRowMovesThePaneAndKeepsTheMark) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  auto store = std::make_unique<TTreeStore>();
  // The record holds the size first and the offset last, as the checks on the stco atom below
  // show: size 24, offset 16.
  const TAtomNodeData rootData{static_cast<std::int64_t>(test::SmallMovie().size()), 0, 0};
  TTreeNode* root = store->AddChild(store->Top(), movie, &rootData);
  const TAtomNodeData stco{24, fourcc("stco"), 16};
  TTreeNode* table = store->AddChild(root, "stco", &stco);
  // The rows under the table carry no record of their own, so the offset to jump to has to come
  // from the row's text and the atom to mark from the parent.
  store->AddChild(table, "(      0) Chunk Offset :  0x00000040", nullptr);
  store->AddChild(table, "(      1) Chunk Offset :  0x80000000", nullptr);
  store->AddChild(table, "EntryCount : 2", nullptr);
  // This replaces the tree alone. The hex view still reads the loaded movie, whose size decides
  // which offsets can be shown.
  form.TreeModel(0)->SetStore(std::move(store));
  const QModelIndex tableIndex = form.TreeModel(0)->index(0, 0, RootIndex(0));
  // The table is selected first so that its mark is in place before a row moves the pane.
  Select(0, tableIndex);
  Select(0, form.TreeModel(0)->index(0, 0, tableIndex));
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), 0x40);
  // The pane has gone to 0x40, yet the mark still covers the table at 16 to 39.
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), 16);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), 24);
  // Beyond this small file: the pane stays where it is.
  Select(0, form.TreeModel(0)->index(1, 0, tableIndex));
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), 0x40);
  // A field line shows its atom.
  form.HexView(0)->ClearSelection();
  // The mark was just cleared, so the length of 24 below can only come from this selection.
  Select(0, form.TreeModel(0)->index(2, 0, tableIndex));
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), 16);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), 24);
}

// The folder lies between the second and the last file, so the drop has to pass over it and go on.
// The files land in the view whose tree was hit, here view 1, and view 0 stays empty.
TEST_F(MainWindowTest, DropOfSeveralFilesLoadsTheLastAndSkipsFolders) {
  form.show();
  Pump();
  form.SwitchDualMode(true);
  const std::string third = dir.Write("third.mp4", test::SmallMovie());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(movie)), QUrl::fromLocalFile(QString::fromStdString(other)),
                QUrl::fromLocalFile(QString::fromStdString(dir.Path())), QUrl::fromLocalFile(QString::fromStdString(third))});
  // Item views take drag events on their viewport, so both events are sent there and not to the
  // tree.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Tree(1)->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Tree(1)->viewport(), &drop);
  EXPECT_EQ(form.FileName(1), third);
  EXPECT_FALSE(form.HasFile(0));
  EXPECT_TRUE(form.windowTitle().endsWith(QString::fromStdString(" (" + third + ")")));
  // The folder is passed over without a message.
  EXPECT_TRUE(prompts.Shown.empty());
}

// The question comes before the old file is given up: after a No the movie is still loaded, and
// after a Yes the text file takes its place.
TEST_F(MainWindowTest, SniffQuestionAnsweredNoKeepsThePreviousFile) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  prompts.FileNames = {notMedia};
  prompts.Answers = {TPromptAnswer::No};
  form.Open1Click(0);
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Text, "This is not a valid file format.\r\nDo you want to open it anyway?");
  EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::YesNo);
  EXPECT_EQ(form.FileName(0), movie);
  ASSERT_EQ(prompts.OpenDialogs.size(), 1u);
  EXPECT_EQ(prompts.OpenDialogs[0].size(), 13u);
  // Yes opens it anyway.
  prompts.FileNames = {notMedia};
  prompts.Answers = {TPromptAnswer::Yes};
  form.Open1Click(0);
  EXPECT_EQ(form.FileName(0), notMedia);
}

TEST_F(MainWindowTest, FailedLoadLeavesNothingForTheCommands) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  // Starts as true so that the load has to clear it: a file that cannot be opened is a failure,
  // not a cancel.
  bool canceled = true;
  EXPECT_FALSE(form.LoadFile(dir.Path() + "/missing.mp4", 0, &canceled));
  EXPECT_FALSE(canceled);
  // The movie loaded before is gone too. Once the load has begun, a failure leaves the view empty
  // and does not bring the old file back.
  EXPECT_FALSE(form.HasFile(0));
  EXPECT_EQ(form.HexView(0), nullptr);
  EXPECT_EQ(form.windowTitle(), "Tessaly Studio");
  form.Reload1Click(0);
  // The single prompt comes from the reload. LoadFile reported its failure through its result and
  // showed nothing.
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Text, "There is no file loaded.");
  EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Error);
}

TEST_F(MainWindowTest, UnloadingOneViewLeavesTheOther) {
  form.SwitchDualMode(true);
  ASSERT_TRUE(form.LoadFile(movie, 0));
  ASSERT_TRUE(form.LoadFile(other, 1));
  // Both views share the quick view. The text is a marker that must survive unloading view 1 while
  // view 0 has a file, and goes when the last file is closed.
  form.QuickView()->setPlainText("view 0 facts");
  ASSERT_TRUE(form.UnLoadFile(1));
  EXPECT_EQ(form.QuickView()->toPlainText(), "view 0 facts");
  EXPECT_EQ(form.TreeModel(0)->rowCount(RootIndex(0)), 6);
  EXPECT_NE(form.HexView(0), nullptr);
  ASSERT_TRUE(form.UnLoadFile(0));
  EXPECT_TRUE(form.QuickView()->toPlainText().isEmpty());
}

// Waits until the throttled pump will run again, then clicks Cancel from the first pump of the load.
void CancelAtFirstPump() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // A zero timer fires when events are next processed. LoadFile does not return to this code
  // before it ends, so that moment lies inside the load.
  QTimer::singleShot(0, [] {
    // The progress window exists just for the length of a load; the test below finds a null
    // pointer once the load is over.
    auto* window = dynamic_cast<TProcessingForm*>(ProcessingForm());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Processing...");
    window->CancelButton()->click();
  });
}

TEST_F(MainWindowTest, ProgressCancelStopsALoad) {
  CancelAtFirstPump();
  bool canceled = false;
  EXPECT_FALSE(form.LoadFile(movie, 0, &canceled));
  EXPECT_TRUE(canceled);
  EXPECT_FALSE(form.HasFile(0));
  // A cancel has to take down the progress window and the half-built tree, or the next load would
  // start from leftovers.
  EXPECT_EQ(ProcessingForm(), nullptr);
  EXPECT_EQ(form.TreeModel(0)->rowCount(), 0);
  // The next load runs normally.
  EXPECT_TRUE(form.LoadFile(movie, 0));
}

TEST_F(MainWindowTest, CommandsAreOffDuringALoadAndClosingCancelsIt) {
  form.show();
  Pump();
  // Long enough for the throttled pump to be due again, so the timer below fires early in the
  // load.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Starts as true, so a false afterwards also shows that the timer ran during the load.
  bool openWasEnabled = true;
  // Capturing locals by reference works here because the timer fires inside LoadFile, while they
  // are still in scope.
  QTimer::singleShot(0, [&] {
    openWasEnabled = form.Item("Open1")->isEnabled();
    form.close();
  });
  bool canceled = false;
  EXPECT_FALSE(form.LoadFile(movie, 0, &canceled));
  EXPECT_FALSE(openWasEnabled);
  EXPECT_TRUE(canceled);
  // Closing during a load only cancels it. The window is still up when LoadFile returns, and the
  // close goes through once events run again.
  EXPECT_TRUE(form.isVisible());
  Pump(50);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindowTest, FirstArgumentIsLoadedWhenShownAndBadFilesAreReported) {
  // The name is just kept here; the load starts after the window is shown, so events have to run
  // before the result can be seen.
  form.SetCommandLineFile(dir.Path() + "/missing.mp4");
  form.show();
  Pump(100);
  ASSERT_NE(SplashForm(), nullptr);
  EXPECT_EQ(SplashForm()->ProductName(), "Tessaly Studio");
  EXPECT_TRUE(SplashForm()->isVisible());
  ASSERT_EQ(prompts.Shown.size(), 1u);
  // A direct LoadFile call shows no message for a missing file, but a file named on the command
  // line is reported to the user.
  EXPECT_EQ(prompts.Shown[0].Text, "Unsupported file format.");
  EXPECT_EQ(prompts.Shown[0].Caption, "Tessaly Studio");
  EXPECT_TRUE(form.Item("CheckForUpdates1")->isChecked());
  EXPECT_EQ(CaptionText(form.Item("ShowQuickView1")), "Hide Quick View");
  // The splash is reached through a free function and is not a member of this fixture, so it is
  // dropped here and not left for the next test.
  FreeSplash();
}

TEST_F(MainWindowTest, AWheelTurnInTheTreeMovesTheMarkToTheNewSelection) {
  TWheelToKeyFilter wheelToKey;
  // Installed on the application, the filter sees the wheel event before the tree's viewport does.
  qApp->installEventFilter(&wheelToKey);
  form.show();
  QApplication::setActiveWindow(&form);
  Pump();
  ASSERT_TRUE(form.LoadFile(movie, 0));
  // The free row is followed by the moof row, so one step down has a known target.
  Select(0, TopLevel(0, "free"));
  form.Tree(0)->setFocus();
  Pump();
  // A turn down: the wheel stands for the Down key in the focused tree.
  QWheelEvent wheel(QPointF(5, 5), form.Tree(0)->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.Tree(0)->viewport(), &wheel);
  qApp->removeEventFilter(&wheelToKey);
  const TTreeStoreNode* now = form.TreeModel(0)->Node(form.Tree(0)->currentIndex());
  ASSERT_NE(now, nullptr);
  ASSERT_NE(now->Text.find(" moof <Size"), std::string::npos);
  // The mark follows without a call to UpdateHexDataOnItemSelect, so the window itself has to
  // react to the key-driven change of row.
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), now->Data.Offset);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), now->Data.Size);
}

// Every menu, item and popup item has its own underlined letter in its menu,
// and Alt with a menu's letter opens it, the captions' words unchanged.
TEST_F(MainWindowTest, MenusAndItemsHaveKeyboardAccess) {
  form.SwitchDualMode(true);
  std::vector<QMenu*> menus{form.PopupMenu()};
  QList<QAction*> top = form.menuBar()->actions();
  for (QAction* action : top) menus.push_back(action->menu());
  // Letters need to differ within one menu only, so the set starts empty for each list of actions.
  // Separators have no caption and are passed over.
  auto checkLetters = [](const QList<QAction*>& actions) {
    QSet<QString> letters;
    for (QAction* action : actions) {
      if (action->isSeparator()) continue;
      // mnemonic turns a caption such as &File into Alt+F, and gives an empty sequence when no
      // letter is marked.
      const QString letter = QKeySequence::mnemonic(action->text()).toString();
      EXPECT_FALSE(letter.isEmpty()) << CaptionText(action).toStdString();
      EXPECT_FALSE(letters.contains(letter)) << CaptionText(action).toStdString() << " repeats " << letter.toStdString();
      letters.insert(letter);
    }
  };
  checkLetters(top);
  for (QMenu* menu : menus) checkLetters(menu->actions());
  // An item keeps its letter as its caption changes.
  const QString open = QKeySequence::mnemonic(form.Item("Open1")->text()).toString();
  // The mode switch rewrites the caption of Open1, and the letter read before it has to be found
  // again in the new text.
  form.SwitchDualMode(false);
  EXPECT_EQ(QKeySequence::mnemonic(form.Item("Open1")->text()).toString(), open);
  EXPECT_EQ(CaptionText(form.Item("Open1")), "Open File");

  form.show();
  Pump();
  // The splash is dropped before the main window is made active, since an Alt shortcut works in
  // the active window.
  FreeSplash();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QMenu* fileMenu = top[0]->menu();
  QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
  Pump();
  EXPECT_TRUE(fileMenu->isVisible());
  // An open popup takes over keyboard and mouse input, so it is closed before the test ends.
  fileMenu->close();
}

TEST_F(MainWindowTest, MenusAndPopupCarryTheirTexts) {
  QStringList menus;
  for (QAction* action : form.menuBar()->actions()) menus << CaptionText(action);
  EXPECT_EQ(menus, QStringList({"File", "View", "Search", "Tools", "Help"}));
  QStringList popup;
  // A dash stands for a separator, so the list below fixes the grouping as well as the order.
  for (QAction* action : form.PopupMenu()->actions()) popup << (action->isSeparator() ? "-" : CaptionText(action));
  EXPECT_EQ(popup, QStringList({"Hex Edit Selected Atom/Box", "Extract Selected Atom/Box",
                                "Extract Selected Atom/Box Data", "Disable Selected Track",
                                "Enable Selected Atom/Box As Track", "Rename Selected Atom/Box", "-",
                                "Demultiplex Selected Track", "Remultiplex Selected Track", "-",
                                "Stream Frame Graph", "-", "Copy Text"}));
  EXPECT_EQ(form.Item("Open1")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(form.Item("FindNext1")->shortcut(), QKeySequence("F3"));
  // Commands with guards of their own are on without a file.
  EXPECT_TRUE(form.Item("Validation1")->isEnabled());
  EXPECT_TRUE(form.Item("ExportStructure1")->isEnabled());
  EXPECT_TRUE(form.Item("Open1")->isEnabled());
  EXPECT_FALSE(form.Item("OpenSecondView1")->isVisible());
  form.SwitchDualMode(true);
  EXPECT_EQ(CaptionText(form.Item("Open1")), "Open File First View");
  EXPECT_TRUE(form.Item("OpenSecondView1")->isVisible());
  // Captions name what a click will do, not the present state: in dual mode this one offers the
  // single mode, and with the quick view hidden the other offers to show it.
  EXPECT_EQ(CaptionText(form.Item("SwitchToDualMode1")), "Switch To Single Mode");
  form.SwitchQuickView();
  EXPECT_EQ(CaptionText(form.Item("ShowQuickView1")), "Show Quick View");
}

TEST_F(MainWindowTest, FocusRuleForTreeAndPaneCommands) {
  form.show();
  Pump();
  QApplication::setActiveWindow(&form);
  Pump();
  // One state of the window and the view that tree commands and pane commands then act on, with -1
  // for none.
  struct Case {
    bool dual;
    QWidget* focus;
    int tree;
    int pane;
  };
  QWidget* tree0 = form.Tree(0);
  QWidget* tree1 = form.Tree(1);
  QWidget* pane0 = form.HexPane(0);
  QWidget* pane1 = form.HexPane(1);
  // In dual mode, focus in a hex pane picks a view for pane commands but none for tree commands.
  // In single mode there is no doubt, so pane 0 serves both.
  const Case cases[] = {
      {false, tree0, 0, 0}, {true, tree0, 0, 0}, {true, tree1, 1, 1},
      {true, pane0, -1, 0}, {true, pane1, -1, 1}, {false, pane0, 0, 0},
  };
  for (const Case& c : cases) {
    // The mode is set before the focus, because switching may show or hide widgets and the focus
    // has to be placed in the resulting layout.
    form.SwitchDualMode(c.dual);
    c.focus->setFocus();
    Pump(5);
    // Without this check a window that did not get the focus would make the two results below
    // meaningless.
    ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.focus->objectName().toStdString();
    EXPECT_EQ(form.TreeCommandView(), c.tree) << c.focus->objectName().toStdString() << " dual " << c.dual;
    EXPECT_EQ(form.PaneCommandView(), c.pane) << c.focus->objectName().toStdString();
  }
}

TEST_F(MainWindowTest, FragmentedFilesTurnTheFileChangingItemsOff) {
  // Fragmented view 1 with validation off: the state the items would take once built.
  form.SwitchDualMode(true);
  // View 0 is left empty, so one fragmented file in the second view is enough to keep these items
  // off.
  ASSERT_TRUE(form.LoadFile(movie, 1));
  EXPECT_TRUE(form.Parser(1)->IsFragmented());
  EXPECT_FALSE(form.Item("DisableTrack1")->isEnabled());
  EXPECT_FALSE(form.Item("PopupRemultiplexSelectedTrack1")->isEnabled());
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Builds the path of a file in the fixtures folder, which the build passes in as a string macro.
std::string Fixture(const char* name) { return std::string(TESSALY_FIXTURES_DIR) + "/" + name; }

TEST(MainWindowFixtures, SampleShowsItsAtomsAndItsFirstBytes) {
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  form.resize(900, 700);
  form.show();
  test::Pump();
  const std::string sample = Fixture("sample.mp4");
  ASSERT_TRUE(form.LoadFile(sample, 0));
  TAtomTreeModel* model = form.TreeModel(0);
  const QModelIndex root = model->index(0, 0);
  EXPECT_EQ(model->data(root).toString().toStdString(), sample);
  // At least four atoms are asked for, not an exact number, so the test is not tied to the
  // sample's full layout.
  ASSERT_GE(model->rowCount(root), 4);
  EXPECT_EQ(model->data(model->index(0, 0, root)).toString(),
            "0x0000000000000000 ftyp <Size : 0x0000000000000020> File Type Compatibility Atom/Box");
  for (int row = 0; row < model->rowCount(root); ++row) EXPECT_TRUE(form.Tree(0)->isExpanded(model->index(row, 0, root)));
  ASSERT_FALSE(form.HexView(0)->Lines().empty());
  // 45 characters are the 21 before the digits and eight bytes of three. They hold the atom's
  // size, 0x20, and the letters ftyp, in agreement with the row text above.
  EXPECT_EQ(form.HexView(0)->Lines()[0].substr(0, 45), "0x0000000000000000   00 00 00 20 66 74 79 70 ");
  EXPECT_TRUE(prompts.Shown.empty());
}

TEST(MainWindowFixtures, FragmentsStayClosedAfterLoading) {
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(Fixture("frag_keyframe_empty_moov.mp4"), 0));
  EXPECT_TRUE(form.Parser(0)->IsFragmented());
  TAtomTreeModel* model = form.TreeModel(0);
  const QModelIndex root = model->index(0, 0);
  int fragments = 0;
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex child = model->index(row, 0, root);
    const std::string text = model->Node(child)->Text;
    // The same two kinds as in the built movie, but here all top-level rows are checked, so an
    // atom of another kind left closed would fail too.
    const bool closed = text.find("moof") != std::string::npos || text.find("mfra") != std::string::npos;
    fragments += closed ? 1 : 0;
    EXPECT_EQ(form.Tree(0)->isExpanded(child), !closed) << text;
  }
  // Guards the loop: on a file without fragments it would find no closed row and prove nothing
  // about them.
  EXPECT_GE(fragments, 2);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

using test::FindNode;

// Selects a node found by its text, at whatever depth, and then tells the window as a click would.
// The model turns the node back into an index.
void SelectNode(TTessalyStudioForm& form, int view, const TTreeStoreNode* node) {
  form.Tree(view)->setCurrentIndex(form.TreeModel(view)->IndexOf(node));
  form.UpdateHexDataOnItemSelect(view);
}

TEST(MainWindowFixtures, ChunkOffsetRowOfTheSampleMovesThePaneToThatChunk) {
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(std::string(TESSALY_FIXTURES_DIR) + "/sample.mp4", 0));
  // The space before the name and the bracket after it match an atom's title row, not a line that
  // merely mentions the name.
  const TTreeStoreNode* stco = FindNode(form.TreeModel(0)->Store()->Top(), " stco <Size");
  ASSERT_NE(stco, nullptr);
  SelectNode(form, 0, stco);
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), stco->Data.Offset);
  // The search starts at the stco node, so the row found belongs to this table and not to another
  // track's.
  const TTreeStoreNode* row = FindNode(stco, ") Chunk Offset : ");
  ASSERT_NE(row, nullptr);
  // The expected offset is read from the row's own text, so the test needs no number taken from
  // the sample.
  const auto chunk = ChunkOffsetOfLine(row->Text);
  ASSERT_TRUE(chunk.has_value());
  SelectNode(form, 0, row);
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), *chunk);
  // The mark stays on the stco atom.
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), stco->Data.Offset);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), stco->Data.Size);
}

TEST(MainWindowFixtures, ChunkOffsetsFrom2GiBUpAreUnsigned) {
  test::TempDir dir;
  using test::Box;
  // 2 GiB plus 256 bytes, so the offset 0x80000000 still has 16 full lines of data after it.
  constexpr std::int64_t kFileSize = 0x80000100;
  // The moov holds nothing but the nesting that leads to an stco with two entries, 0x10 and
  // 0x80000000.
  test::Bytes bytes = test::File(
      {Box("ftyp").code("isom").u32(0).code("isom"),
       Box("moov").child(Box("trak").child(Box("mdia").child(Box("minf").child(
           Box("stbl").child(Box("stco").full(0, 0).u32(2).u32(0x10).u32(0x80000000))))))});
  // The size is worked out before the header is appended, so it runs from the header's first byte
  // to the end of the file. It stays below 4 GiB and fits the 32-bit field.
  test::Put32(bytes, static_cast<std::uint64_t>(kFileSize) - bytes.size());
  test::PutCode(bytes, "mdat");
  const std::string name = dir.Write("large.mp4", bytes);
  // Sparse: the mdat's bytes take no room on disk.
  ASSERT_EQ(::truncate(name.c_str(), kFileSize), 0);

  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(name, 0));
  // The text picks out the table's row, as atom titles print 16 digits and 0x0000000080000000 does
  // not contain it.
  const TTreeStoreNode* row = FindNode(form.TreeModel(0)->Store()->Top(), "0x80000000");
  ASSERT_NE(row, nullptr);
  SelectNode(form, 0, row);
  // Taken as a signed 32-bit number the entry would be -2147483648 and the pane would not get
  // here.
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), 2147483648LL);
  ASSERT_FALSE(form.HexView(0)->Lines().empty());
  EXPECT_EQ(form.HexView(0)->Lines()[0].substr(0, 18), "0x0000000080000000");
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Loads a file of 60001 small atoms side by side, which loads the tree with many rows and not with
// much data: an empty free box is 8 bytes, so the file is under half a megabyte.
TEST(MainWindowLarge, LoadsAFileOfManyAtoms) {
  test::TempDir dir;
  test::Bytes bytes = test::File({test::Box("ftyp").code("isom").u32(0).code("isom")});
  constexpr int kAtoms = 60000;
  for (int i = 0; i < kAtoms; ++i) test::PutBytes(bytes, test::Box("free").Build());
  const std::string name = dir.Write("many.mp4", bytes);
  TScriptedPrompts prompts;
  TTessalyStudioForm form(&prompts);
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(form.LoadFile(name, 0));
  // The time goes into the test report and is not checked, so a slow machine does not fail the
  // test.
  RecordProperty("LoadMilliseconds", static_cast<int>(timer.elapsed()));
  const QModelIndex root = form.TreeModel(0)->index(0, 0);
  // The extra row is the ftyp atom in front.
  EXPECT_EQ(form.TreeModel(0)->rowCount(root), kAtoms + 1);
  // Unloading has to cope with the same number of rows.
  EXPECT_TRUE(form.UnLoadFile(0));
}

}  // namespace
}  // namespace tessaly
