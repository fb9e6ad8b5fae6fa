/*
 * Drives the main window's structure commands by triggering its menu actions and then checks the
 * messages, files, clipboard, focus and selection they leave. Dialog answers are queued in the
 * scripted prompts before an action is triggered, because the command asks and finishes within
 * that call. The prompts gather what was shown until a test clears it. The table row limits and
 * the progress window factory are shared by the whole process, so tests that change them rely on
 * their being put back. A few tests go past the window and call the tree walk, the text-to-bytes
 * conversion and the file naming directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "atoms/processing.h"
#include "capture.h"
#include "gui_support.h"
#include "temp_folder.h"
#include "presentation/field_lines.h"
#include "studio/gui/hex_format.h"
#include "studio/gui/main_window.h"
#include "studio/gui/processing_form.h"
#include "studio/gui/structure_search.h"
#include "studio/gui/tree_store.h"
#include "studio/hex_search.h"

namespace tessaly {
namespace {

using test::FixturePath;
using test::Pump;
using test::ReadFileText;
using Clock = std::chrono::steady_clock;

class StructureCommandsTest : public testing::Test {
 protected:
  // The window is shown and its events handled before the test body, since Focus needs a visible
  // window to give a widget the focus.
  void SetUp() override {
    movie = dir.Write("movie.mp4", test::SmallMovie());
    form.resize(900, 700);
    form.show();
    Pump();
  }
  // The row limits are globals. Resetting them here also covers a test that an ASSERT ended early.
  void TearDown() override { ResetTableRowLimits(); }

  void Trigger(const char* item) { form.Item(item)->trigger(); }
  // The ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
  void Focus(QWidget* widget) {
    test::TryFocus(form, widget);
    ASSERT_EQ(QApplication::focusWidget(), widget);
  }
  // The single top row of a loaded view, whose text is the file's path; the boxes are its
  // children.
  QModelIndex RootIndex(int view = 0) { return form.TreeModel(view)->index(0, 0); }
  const TTreeStoreNode* Current(int view = 0) { return form.TreeModel(view)->Node(form.Tree(view)->currentIndex()); }
  std::vector<std::string> Texts() const { return test::ShownTexts(prompts); }

  // Members are destroyed in reverse order, so the form goes first, while the prompts it points to
  // and the folder with its file still exist.
  test::TempDir dir;
  std::string movie;
  TScriptedPrompts prompts;
  TTessalyStudioForm form{&prompts};
};

TEST_F(StructureCommandsTest, ExportWritesTheTextWithTheFiltersExtensionAndAsksBeforeReplacing) {
  // Without a file the command stops at the message and opens no save dialog, which is why
  // SaveDialogs counts exactly two further down.
  Trigger("ExportStructure1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"There is no file loaded."});
  ASSERT_TRUE(form.LoadFile(movie, 0));
  prompts.Shown.clear();

  // The text filter replaces the extension; the other keeps the name.
  prompts.SaveAnswers = {TSaveAnswer{dir.Path() + "/out.log", 0}, TSaveAnswer{dir.Path() + "/out.log", 1}};
  Trigger("ExportStructure1");
  Trigger("ExportStructure1");
  ASSERT_EQ(prompts.SaveDialogs.size(), 2u);
  EXPECT_EQ(prompts.SaveDialogs[0].Filters.size(), 2u);
  EXPECT_EQ(prompts.SaveDialogs[0].Filters[0].Description, "Text File (*.txt)");
  EXPECT_EQ(prompts.SaveDialogs[0].FileName, "");
  const std::string text = ReadFileText(dir.Path() + "/out.txt");
  EXPECT_NE(text.find("FileName: " + dir.Path() + "/out.txt\r\n"), std::string::npos);
  EXPECT_NE(text.find("Atom/Box structure\r\n"), std::string::npos);
  // The header names the output file, which differs between the two exports, so only their
  // beginnings are compared.
  EXPECT_EQ(ReadFileText(dir.Path() + "/out.log").substr(0, 200), text.substr(0, 200));
  EXPECT_TRUE(prompts.Shown.empty());

  // Replacing asks; Cancel keeps the old file, OK replaces it.
  test::WriteFileText(dir.Path() + "/out.txt", "old");
  // Both exports aim at the file that now exists, and the two button answers are used up in order:
  // Cancel for the first, Ok for the second.
  prompts.SaveAnswers = {TSaveAnswer{dir.Path() + "/out.txt", 0}, TSaveAnswer{dir.Path() + "/out.txt", 0}};
  prompts.Answers = {TPromptAnswer::Cancel, TPromptAnswer::Ok};
  Trigger("ExportStructure1");
  EXPECT_EQ(ReadFileText(dir.Path() + "/out.txt"), "old");
  Trigger("ExportStructure1");
  // An export begins with a line of slashes, so 54 of them show that the text "old" is gone.
  EXPECT_EQ(ReadFileText(dir.Path() + "/out.txt").substr(0, 54), std::string(54, '/'));
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[0].Text, "The file " + dir.Path() + "/out.txt already exists. Do you want to replace it?");
  EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::OkCancel);
  EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Question);

  // A loaded file is never replaced, by any of its names.
  prompts.Shown.clear();
  const std::string link = dir.Path() + "/link.mp4";
  // The link has a different path but leads to the loaded movie, so comparing names alone would
  // let the export overwrite it.
  ASSERT_EQ(::symlink(movie.c_str(), link.c_str()), 0);
  prompts.SaveAnswers = {TSaveAnswer{link, 1}};
  Trigger("ExportStructure1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"The file " + link + " is loaded in a view and cannot be replaced."});
  // The movie still has its full size, so nothing was written through the link.
  EXPECT_EQ(ReadFileText(movie).size(), test::SmallMovie().size());

  // A folder that cannot be written: the reason is shown.
  prompts.Shown.clear();
  prompts.SaveAnswers = {TSaveAnswer{dir.Path() + "/missing/out.txt", 0}};
  Trigger("ExportStructure1");
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Error);
  // rfind with position 0 tests for a prefix. The reason after the colon comes from the system and
  // is not pinned down.
  EXPECT_EQ(prompts.Shown[0].Text.rfind("Cannot write " + dir.Path() + "/missing/out.txt file: ", 0), 0u);
}

// A progress window whose Cancel is pressed after some polls, whatever the export resets.
class CancelingForm final : public IProcessingForm {
 public:
  // The first "after" polls answer no and every later one yes: with 3, the fourth poll cancels.
  explicit CancelingForm(int after) : after_(after) {}
  void Show() override {}
  void Hide() override {}
  void AddLine(const std::string& text) override { lines.push_back(text); }
  void ReplaceLastLine(const std::string&) override {}
  void DeleteLastLine() override {}
  void DeleteAllLines() override {}
  // Counting needs the mutable member, because the interface makes this method const.
  bool Canceled() const override { return ++polls_ > after_; }
  // Ignored, so an export that clears the flag when it starts cannot undo the planned cancel.
  void SetCanceled(bool) override {}
  void ProcessMessages() override {}
  // Static, because the factory gives each form away and the test reads the lines after the export
  // is over. Clear it before use, as it keeps the lines of earlier forms.
  static inline std::vector<std::string> lines;

 private:
  int after_;
  mutable int polls_ = 0;
};

TEST_F(StructureCommandsTest, ExportIsNeverLimitedAndACancelledOneWritesNothing) {
  // The tree shows two stsz rows, the export all twelve.
  MAX_STSZ_ATOM_ITEMS_COUNT = 2;
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  prompts.SaveAnswers = {TSaveAnswer{dir.Path() + "/all.txt", 0}};
  Trigger("ExportStructure1");
  const std::string text = ReadFileText(dir.Path() + "/all.txt");
  int rows = 0;
  // The closing parenthesis of the row number is part of the search text, so a plain "Sample Size"
  // field is not counted as a row.
  for (std::size_t at = text.find(") Sample Size"); at != std::string::npos; at = text.find(") Sample Size", at + 1)) ++rows;
  EXPECT_GE(rows, 12);

  test::WriteFileText(dir.Path() + "/kept.txt", "kept");
  SetProcessingFormFactory([] { return std::make_unique<CancelingForm>(3); });
  CancelingForm::lines.clear();
  prompts.SaveAnswers = {TSaveAnswer{dir.Path() + "/kept.txt", 0}};
  // The user agrees to the replacement and the cancel comes afterwards, so the old file survives
  // only if the export leaves it alone until the new text is complete.
  prompts.Answers = {TPromptAnswer::Ok};
  Trigger("ExportStructure1");
  // Gives the window its own progress form back before any ASSERT could end the test with the
  // cancelling one still installed.
  InstallProcessingForm(&form);
  EXPECT_EQ(ReadFileText(dir.Path() + "/kept.txt"), "kept");
  // The first prompt is the question about replacing the file, the second the notice of the
  // cancel.
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[1].Text, "Canceled...");
  EXPECT_EQ(CancelingForm::lines.back(), "Canceled...");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3);  // movie.mp4, all.txt, kept.txt
}

TEST_F(StructureCommandsTest, CopyTextTakesTheSelectedLineFromTheMenuThePopupAndCtrlC) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  Trigger("PopupCopyText1");
  EXPECT_FALSE(prompts.Clipboard.has_value());  // nothing selected
  const QModelIndex ftyp = form.TreeModel(0)->index(0, 0, RootIndex());
  form.Tree(0)->setCurrentIndex(ftyp);
  Trigger("PopupCopyText1");
  EXPECT_EQ(prompts.Clipboard, form.TreeModel(0)->Node(ftyp)->Text);
  // Emptied so that the key press below cannot pass on the text the menu command left.
  prompts.Clipboard.reset();
  Focus(form.Tree(0));
  form.Tree(0)->setCurrentIndex(RootIndex());
  // Sent straight to the tree, so the copy has to come from the tree's own handling of Ctrl+C and
  // not from the menu action being triggered by name.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(form.Tree(0), &press);
  EXPECT_EQ(prompts.Clipboard, movie);
  EXPECT_TRUE(prompts.Shown.empty());
}

TEST_F(StructureCommandsTest, StructureSearchWalksOnFromTheSelectionAndNeverWraps) {
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  Focus(form.Tree(0));
  // Find Next before any search: the focus goes to the tree, nothing else.
  Trigger("FindNext1");
  EXPECT_TRUE(prompts.Shown.empty());

  form.Tree(0)->setCurrentIndex(RootIndex());
  // Typed in capitals to show that the search ignores case.
  prompts.InputAnswers = {std::string("STCO")};
  Trigger("FindTextInStructure1");
  ASSERT_NE(Current(), nullptr);
  EXPECT_NE(UpperCaseAscii(Current()->Text).find("STCO"), std::string::npos);
  ASSERT_EQ(prompts.Inputs.size(), 1u);
  EXPECT_EQ(prompts.Inputs[0].Caption, "Search");
  EXPECT_EQ(prompts.Inputs[0].Prompt, "Search Text:");
  const TTreeStoreNode* first = Current();
  // The found node is shown, its branch open.
  EXPECT_TRUE(form.Tree(0)->isExpanded(form.TreeModel(0)->IndexOf(first->Parent)));

  // A cancelled box searches on with the text it had.
  Trigger("FindTextInStructure1");
  // No answer is queued for this box, which counts as Cancel. The box had offered the previous
  // text.
  EXPECT_EQ(prompts.Inputs[1].Text, "STCO");
  EXPECT_NE(Current(), first);
  EXPECT_NE(UpperCaseAscii(Current()->Text).find("STCO"), std::string::npos);

  // From the last node: "Not found", the selection stays.
  const TTreeStoreNode* last = form.TreeModel(0)->Store()->Top();
  while (!last->Children.empty()) last = last->Children.back();
  // Going from last child to last child ends at the final node in walking order, so there is
  // nothing left after it to find.
  form.Tree(0)->setCurrentIndex(form.TreeModel(0)->IndexOf(last));
  Trigger("FindNext1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Not found"});
  EXPECT_EQ(Current(), last);
}

TEST_F(StructureCommandsTest, TheWalkTestsNeitherTheStartNorItsAncestors) {
  TTreeStore store;
  // AddChild returns the base node type; the cast gives the type that the search takes and
  // returns.
  auto add = [&](TTreeNode* parent, const char* text) {
    return static_cast<TTreeStoreNode*>(store.AddChild(parent, text, nullptr));
  };
  // This text and the one of the next node contain the search text themselves, so a walk that
  // tested its start or went back over ancestors would return them.
  TTreeStoreNode* root = add(store.Top(), "file stco.mp4");
  TTreeStoreNode* a = add(root, "moov stco");
  TTreeStoreNode* a1 = add(a, "trak");
  TTreeStoreNode* a11 = add(a1, "stco");
  TTreeStoreNode* b = add(root, "free");
  TTreeStoreNode* b1 = add(b, "last STCO");
  // The root matches as well, but the walk begins at its first child.
  EXPECT_EQ(SearchTreeViewNodes(root, "stco", 0, 0, 0), a);
  EXPECT_EQ(SearchTreeViewNodes(a, "stco", 0, 0, 0), a11);     // a itself is not tested
  // The walk leaves the finished branch, climbs past two parents and goes on with "free", which
  // does not match, to its child.
  EXPECT_EQ(SearchTreeViewNodes(a11, "stco", 0, 0, 0), b1);    // neither are its ancestors
  EXPECT_EQ(SearchTreeViewNodes(b1, "stco", 0, 0, 0), nullptr);  // no wrap
  EXPECT_EQ(SearchTreeViewNodes(nullptr, "stco", 0, 0, 0), nullptr);
}

TEST_F(StructureCommandsTest, BitstreamSearchMarksTheMatchAndFindNextGoesOn) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  Focus(form.HexPane(0));
  prompts.InputAnswers = {std::string("ISOM")};
  Trigger("FindTextInBitstream1");
  ASSERT_NE(form.HexView(0), nullptr);
  // An ftyp box has its size in bytes 0 to 3, its type in 4 to 7 and the major brand from 8, which
  // is the first "isom".
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), 8);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), 4);
  EXPECT_EQ(form.focusWidget(), form.HexPane(0));
  // Find Next repeats the bitstream search from the tree as well.
  Focus(form.Tree(0));
  Trigger("FindNext1");
  // The minor version fills bytes 12 to 15, so the compatible brand, the second "isom", starts at
  // 16.
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), 16);
  EXPECT_EQ(form.focusWidget(), form.HexPane(0));
  Focus(form.HexPane(0));
  Trigger("FindNext1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Not found"});
  // No progress window is left once the search has ended.
  EXPECT_EQ(ProcessingForm(), nullptr);

  // Non-ASCII text: the bytes the pane shows, a match as long as they are.
  prompts.Shown.clear();
  // One character that the pane cannot show makes the whole text be searched as UTF-8, here the
  // four bytes C2 A0 C2 AD, so the A0 in the file does not match.
  prompts.InputAnswers = {std::string("\xC2\xA0\xC2\xAD")};  // U+00AD shows as '.', so UTF-8
  Focus(form.HexPane(0));
  Trigger("FindTextInBitstream1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Not found"});
  prompts.Shown.clear();
  prompts.InputAnswers = {std::string("\xC2\xA0")};  // U+00A0: the byte A0
  Focus(form.HexPane(0));
  Trigger("FindTextInBitstream1");
  const std::int64_t size = static_cast<std::int64_t>(test::SmallMovie().size());
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), size - 3);
  // One byte is marked, although the typed character takes two bytes in UTF-8.
  EXPECT_EQ(form.HexView(0)->SelectionLength(), 1);
  EXPECT_TRUE(prompts.Shown.empty());

  // Outside the trees and panes: no view.
  form.QuickView()->setFocusPolicy(Qt::StrongFocus);
  // The view can take the focus only because of the policy set just above; without focus there,
  // the command would still find a tree or pane to work on.
  Focus(form.QuickView());
  Trigger("FindNext1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"There is no file selected."});
}

// A 1 GiB sparse media file: ftyp, then an mdat over the rest with its last bytes set.
std::string BigMovie(const test::TempDir& dir, std::int64_t size, const std::string& tail) {
  test::Bytes head = test::File({test::Box("ftyp").code("isom").u32(512).code("isom")});
  // A 32-bit size of 1 means that the real size follows the type as a 64-bit number.
  test::Bytes mdat = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
  // The mdat covers all that follows the ftyp. This has to be worked out before the mdat header is
  // appended, while head still holds the ftyp alone.
  test::Put64(mdat, static_cast<std::uint64_t>(size) - head.size());
  head.insert(head.end(), mdat.begin(), mdat.end());
  // Only the two ends are written. The space between is a hole that reads as zeros, so the file is
  // quick to make and needs little disk space.
  return test::SparseFile(dir.Path() + "/big.mp4", size,
                          {{0, std::string(head.begin(), head.end())},
                           {size - static_cast<std::int64_t>(tail.size()), tail}});
}

TEST_F(StructureCommandsTest, BitstreamSearchOverAGibibyteFindsTheEndAndCancelStopsItWithinASecond) {
  const std::int64_t size = std::int64_t{1} << 30;
  ASSERT_TRUE(form.LoadFile(BigMovie(dir, size, "last bytes"), 0));
  Focus(form.Tree(0));
  prompts.InputAnswers = {std::string("LAST BYTES")};
  Trigger("FindTextInBitstream1");
  EXPECT_TRUE(prompts.Shown.empty());
  // The tail "last bytes" is 10 bytes long, so the match starts at 1073741824 - 10 = 1073741814.
  EXPECT_EQ(form.HexView(0)->SelectionStartOffset(), size - 10);
  EXPECT_EQ(form.HexView(0)->SelectionLength(), 10);
  // The pane has also moved to the match, not just marked it.
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), size - 10);

  // Cancel a search that would run to the end: it stops within a second and says nothing.
  Clock::time_point clicked;
  QStringList lines;
  // Set before the search is triggered, because Trigger returns only when the search is over. The
  // timer fires inside that call, while the search handles events.
  QTimer::singleShot(150, [&] {
    auto* window = dynamic_cast<TProcessingForm*>(ProcessingForm());
    ASSERT_NE(window, nullptr);
    clicked = Clock::now();
    window->CancelButton()->click();
  });
  // Fires 10 ms before the click although it is set up later, so it reads the progress lines while
  // the search is still running.
  QTimer::singleShot(140, [&] {
    if (auto* window = dynamic_cast<TProcessingForm*>(ProcessingForm())) lines = window->LineTexts();
  });
  prompts.InputAnswers = {std::string("absent")};
  Focus(form.HexPane(0));
  Trigger("FindTextInBitstream1");
  const auto ended = Clock::now();
  // Measured from the click, not from the start of the search.
  EXPECT_LT(ended - clicked, std::chrono::seconds(1));
  EXPECT_TRUE(prompts.Shown.empty());  // never "Not found"
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "Searching...");
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d$").match(lines[1]).hasMatch()) << lines[1].toStdString();
  std::int32_t state = -1;
  // The search object stays with its view after a cancel and goes back to idle; it is dropped only
  // when the file is closed.
  form.Files().View(0).HexSearch()->GetState(state);
  EXPECT_EQ(state, THexSearch::kStateIdle);
  // Closing the file joins its search.
  EXPECT_TRUE(form.UnLoadFile(0));
  EXPECT_EQ(form.Files().View(0).HexSearch(), nullptr);
}

TEST_F(StructureCommandsTest, GoToHexOffsetReadsHexAndDecimalAndKeepsThePaneOutsideTheFile) {
  // This call also records an input box, so the first box of the loop below is Inputs[1].
  Trigger("GoToHexOffset1");  // no file: the box asks, nothing moves
  ASSERT_TRUE(form.LoadFile(movie, 0));
  const std::int64_t size = static_cast<std::int64_t>(test::SmallMovie().size());
  // A selection of four bytes, so that the length of 0 checked below shows that the jump clears
  // it.
  form.HexView(0)->SetSelection(8, 4);
  // The rows build on each other: "-5" and the largest 64-bit value are valid numbers outside the
  // file, so the pane stays at the 0x20 that "$20" left, without a message. One more than that
  // value no longer fits and is invalid. A capital X, a prefix without digits and a trailing space
  // are refused too.
  const struct {
    const char* text;
    std::int64_t offset;  // where the pane stands after; -1: "Invalid offset"
  } cases[] = {
      {"0x40", 0x40},  {"16", 16},      {"$20", 0x20},   {"0x", -1},   {"0X10", -1}, {"x", -1},
      {"-5", 0x20},    {"0x7FFFFFFFFFFFFFFF", 0x20},    {"0x8000000000000000", -1},      {"12 ", -1},
  };
  for (const auto& c : cases) {
    prompts.Shown.clear();
    prompts.InputAnswers = {std::string(c.text)};
    Trigger("GoToHexOffset1");
    // The position is not checked for refused texts here, but the "-5" row still finds 0x20 after
    // three of them.
    if (c.offset < 0) {
      EXPECT_EQ(Texts(), std::vector<std::string>{"Invalid offset"}) << c.text;
    } else {
      EXPECT_TRUE(prompts.Shown.empty()) << c.text;
      EXPECT_EQ(form.HexView(0)->LastRefreshOffset(), c.offset) << c.text;
      EXPECT_EQ(form.HexView(0)->SelectionLength(), 0) << c.text;
    }
  }
  // Guards the table: 0x40 has to lie inside the small movie for the first row to mean a jump.
  EXPECT_LT(0x40, size);
  EXPECT_EQ(prompts.Inputs[1].Caption, "Go To Hex Offset");
  EXPECT_EQ(prompts.Inputs[1].Prompt, "Hex Offset : ");
  EXPECT_EQ(prompts.Inputs[1].Text, "0x00000000");
  EXPECT_EQ(form.focusWidget(), form.HexPane(0));

  // Dual mode with a pane focused: no view for a tree command.
  prompts.Shown.clear();
  // With two views the focus decides which one a command works on, and a hex pane does not count
  // for a tree command.
  form.SwitchDualMode(true);
  Focus(form.HexPane(1));
  Trigger("GoToHexOffset1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"There is no atom/box selected."});
}

TEST_F(StructureCommandsTest, FullExpandAndCollapseOpenAndCloseEveryNode) {
  ASSERT_TRUE(form.LoadFile(movie, 0));
  // The fourth box of the file, counted from 0.
  const QModelIndex moof = form.TreeModel(0)->index(3, 0, RootIndex());
  // It has to start closed, or the check after FullExpand1 would prove nothing.
  ASSERT_FALSE(form.Tree(0)->isExpanded(moof));
  Trigger("FullExpand1");
  EXPECT_TRUE(form.Tree(0)->isExpanded(moof));
  Trigger("FullCollapse1");
  // The top row itself is closed as well, not only the boxes below it.
  EXPECT_FALSE(form.Tree(0)->isExpanded(RootIndex()));
  EXPECT_TRUE(prompts.Shown.empty());
}

// A text found in the bytes is what the hex pane shows for them.
TEST(StructureSearch, SearchBytesFollowTheHexPanesCharacters) {
  // Each byte goes to the character the pane shows, then to UTF-8 text and back to bytes. Byte A0,
  // for example, shows as U+00A0, becomes the text C2 A0 and has to come back as the single byte
  // A0.
  for (int b = 0; b < 256; ++b) {
    const char16_t shown = kHexCharMap[static_cast<std::size_t>(b)];
    const std::string text = QString(QChar(shown)).toStdString();
    const std::vector<std::uint8_t> bytes = SearchTextBytes(text);
    // Bytes without a character of their own are shown as '.', so a dot can lead back only to the
    // real dot byte.
    if (shown != u'.' || b == '.') {
      EXPECT_EQ(bytes, std::vector<std::uint8_t>{static_cast<std::uint8_t>(b)}) << b;
    }
  }
}

// Filter 0 forces the .txt extension, adding it where there is none, and filter 1 keeps the name.
// In "/x.d/out" the dot belongs to the folder and is not taken for the start of an extension.
TEST(StructureSearch, ExportFileNames) {
  EXPECT_EQ(ExportFileName("/x/out.log", 0), "/x/out.txt");
  EXPECT_EQ(ExportFileName("/x/out", 0), "/x/out.txt");
  EXPECT_EQ(ExportFileName("/x/out.log", 1), "/x/out.log");
  EXPECT_EQ(ExportFileName("/x.d/out", 0), "/x.d/out.txt");
}

}  // namespace
}  // namespace tessaly
