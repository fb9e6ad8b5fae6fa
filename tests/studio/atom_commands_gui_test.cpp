/*
 * Drives the atom commands of the main window through their menu items and checks three results:
 * the prompts shown, the bytes left on disk and the state of the view. A test loads a movie,
 * selects a tree node, queues scripted answers in prompts, triggers an item and then compares.
 * Answers are used up in the order in which a command asks, so the queues spell out the expected
 * dialogue. The prompt log is compared as a whole list and therefore has to be cleared between
 * steps. Expected bytes are computed from the fixed atom offsets of Movie().
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "capture.h"
#include "gui_support.h"
#include "hex_edit_support.h"
#include "studio/gui/command_host.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/hex_edit_form.h"
#include "studio/gui/main_window.h"
#include "studio/gui/tree_store.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::FindNode;
using test::Pump;
using test::ReadFileBytes;

// Copies count bytes starting at from. Nothing is checked here, so from + count must not pass the
// end of bytes. Slice(original, 24, 116) gives bytes 24 to 139, the whole moov atom.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Takes a by value and extends that copy, so the caller's array stays as it was and can still
// serve as the reference.
Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// This question and the next differ only in their last words. Comparing the full text therefore
// shows which of the two was asked: the hex editor asks about saving all changes, while rename and
// append ask this one.
constexpr const char* kPermanent =
    "This action will permanently change the file content. Are you sure you want to continue?";
constexpr const char* kSaveQuestion =
    "This action will permanently change the file content. Are you sure you want to save all changes?";
constexpr const char* kReload = "Do you want to reload the file with the new changes?";

// The small movie (ftyp 0, moov 24 with mvhd 32, free 140, moof 168, mfra
// 192, mdat 216) and an empty skip atom at 260.
Bytes Movie() { return Joined(test::SmallMovie(), test::File({Box("skip")})); }

// The members are destroyed in reverse order of declaration. The form goes first, while the
// prompts it points to and the folder holding its loaded file still exist, so form has to stay
// declared last.
class AtomCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    original = Movie();
    movie = dir.Write("movie.mp4", original);
    // The window is given a size and shown because some tests depend on keyboard focus and on the
    // lines drawn in the hex pane.
    form.resize(900, 700);
    form.show();
    Pump();
  }

  // Tests read the results right after this call, so a command must have finished, with its
  // scripted dialogs answered, by the time trigger() returns.
  void Trigger(const char* item) { form.Item(item)->trigger(); }
  // Clears the prompt log after loading, so that the following comparison sees just what the
  // command itself showed. A failed ASSERT here leaves Load() and not the calling test.
  void Load() {
    ASSERT_TRUE(form.LoadFile(movie, 0));
    prompts.Shown.clear();
  }
  // Selects the first node whose text holds part, as a click does.
  const TTreeStoreNode* Select(const std::string& part, int view = 0) {
    // Callers pass text such as " mvhd <Size", with the leading blank and the "<Size", to hit the
    // atom's own line and not a field line that mentions the same letters.
    const TTreeStoreNode* node = FindNode(form.TreeModel(view)->Store()->Top(), part);
    // ASSERT_NE cannot be used in a function that returns a value, so a missing node is recorded
    // as a failure and handed back as null.
    EXPECT_NE(node, nullptr) << part;
    if (node == nullptr) return nullptr;
    form.Tree(view)->setCurrentIndex(form.TreeModel(view)->IndexOf(node));
    form.UpdateHexDataOnItemSelect(view);
    return node;
  }
  std::vector<std::string> Texts() const { return test::ShownTexts(prompts); }
  std::string Out(const char* name) const { return dir.Path() + "/" + name; }

  test::TempDir dir;
  Bytes original;
  std::string movie;
  TScriptedPrompts prompts;
  TTessalyStudioForm form{&prompts};
};

// Each name is the main menu's item. The popup menu's twin has the same name with "Popup" in
// front, as in PopupRenameSelectedAtom1.
const char* const kItems[] = {"HexEditSelectedAtom1", "ExtractSelectedAtom1", "ExtractSelectedAtomData1",
                              "AppendExtractedAtom1", "AppendDataToNewAtom1", "RenameSelectedAtom1"};

TEST_F(AtomCommandsTest, EveryCommandGuardsItsViewAndFile) {
  for (const char* item : kItems) {
    SCOPED_TRACE(item);
    // The items are enabled even with no file loaded. The refusal comes from a guard inside the
    // command, which is why a message is expected and not a greyed-out item.
    ASSERT_TRUE(form.Item(item)->isEnabled());
    prompts.Shown.clear();
    Trigger(item);
    EXPECT_EQ(Texts(), std::vector<std::string>{"There is no file loaded."});
  }
  // Dual mode with neither tree focused: no view to act on.
  Load();
  form.SwitchDualMode(true);
  QApplication::setActiveWindow(&form);
  // Focus in the hex pane belongs to neither tree, so in dual mode the command cannot tell which
  // view is meant. In single mode it would simply take view 0.
  form.HexPane(0)->setFocus();
  Pump(5);
  for (const char* item : kItems) {
    SCOPED_TRACE(item);
    prompts.Shown.clear();
    Trigger(item);
    EXPECT_EQ(Texts(), std::vector<std::string>{"There is no atom/box selected."});
  }
  // The popup twins run the same commands.
  form.SwitchDualMode(false);
  prompts.Shown.clear();
  Select(" mvhd <Size");
  // An input answer without a value ends the command at the input box. The question is then the
  // sole prompt, with no complaint about the name, and the box was filled with the current type.
  prompts.InputAnswers = {std::nullopt};
  form.Item("PopupRenameSelectedAtom1")->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{kPermanent});
  ASSERT_EQ(prompts.Inputs.size(), 1u);
  EXPECT_EQ(prompts.Inputs[0].Text, "mvhd");
}

TEST_F(AtomCommandsTest, HexEditOpensTheAtomOfAFieldLineAndWritesOnlyItsEditedBytes) {
  Load();
  const TTreeStoreNode* mvhd = Select(" mvhd <Size");
  ASSERT_NE(mvhd, nullptr);
  ASSERT_FALSE(mvhd->Children.empty());
  // Moves the selection from the atom to its first field line, which has no data of its own. The
  // command has to go up to the enclosing atom, as the mvhd title and offset 32 show.
  Select(mvhd->Children.front()->Text);
  ASSERT_FALSE(form.TreeModel(0)->Node(form.Tree(0)->currentIndex())->HasData);

  // The first Yes answers the save question and the second the reload question.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    EXPECT_EQ(form.windowTitle(), "Hex Edit [mvhd]");
    EXPECT_EQ(form.Grid()->Offset(), 32);
    EXPECT_EQ(form.Grid()->Size(), 108);
    EXPECT_EQ(form.Grid()->CellText(1, 1), "00");  // offset 32: the size field
    // Grid positions count from the start of the atom. Byte 12 is file offset 32 + 12 = 44, and
    // byte 107, the last of the 108, is offset 139, just before the free atom at 140.
    form.Model()->setData(form.Model()->IndexOf(form.Grid()->CellOfByte(12)), "AB");
    form.Model()->setData(form.Model()->IndexOf(form.Grid()->CellOfByte(107)), "CD");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  // Kept for comparing addresses. It is not dereferenced later, because a reload puts another
  // parser in its place.
  TQuickTimeParser* before = form.Parser(0);
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{kSaveQuestion, kReload}));
  Bytes expected = original;
  expected[32 + 12] = 0xAB;
  expected[32 + 107] = 0xCD;
  // Comparing the whole file, and not just the two edited bytes, proves that nothing else was
  // written and that the length is unchanged.
  EXPECT_EQ(ReadFileBytes(movie), expected);
  // Reloaded: a new parse of the new bytes.
  EXPECT_NE(form.Parser(0), before);
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());

  // The root node opens the whole file; saving without changes writes
  // nothing, so there is nothing to reload.
  prompts.Shown.clear();
  form.Tree(0)->setCurrentIndex(form.TreeModel(0)->index(0, 0));
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    EXPECT_EQ(form.windowTitle(), "Hex Edit [    ]");
    EXPECT_EQ(form.Grid()->Offset(), 0);
    // The skip atom starts at 260 and is 8 bytes long, so the whole file has 260 + 8 = 268 bytes.
    EXPECT_EQ(form.Grid()->Size(), 268);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"No changes to be saved."});
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());
}

// Ruling: an edit whose reload is declined marks the view; structural
// commands refuse until it is reloaded, and the hex pane shows the new bytes.
TEST_F(AtomCommandsTest, ADeclinedReloadMarksTheViewChangedOnDisk) {
  Load();
  Select(" free <Size");
  // Yes saves the edit and No declines the reload, so the disk holds the new byte while the tree
  // still shows the old parse.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::No};
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf(form.Grid()->CellOfByte(8)), "EE");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  TQuickTimeParser* before = form.Parser(0);
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{kSaveQuestion, kReload}));
  EXPECT_EQ(form.Parser(0), before);
  EXPECT_TRUE(form.Files().View(0).ChangedOnDisk());
  // The free atom starts at 140 and the edit was at its byte 8, the first one after the header:
  // 140 + 8 = 148.
  EXPECT_EQ(ReadFileBytes(movie)[148], 0xEE);
  // The pane was drawn again from the file: the free atom's line shows EE.
  bool shown = false;
  for (const std::string& line : form.HexView(0)->Lines()) {
    // Searching backwards from position 0 tests whether the line begins with the address. Address
    // 0x90 is 144, so the line starting there holds byte 148.
    if (line.rfind("0x0000000000000090", 0) == 0) shown = line.find(" EE ") != std::string::npos;
  }
  EXPECT_TRUE(shown);

  for (const char* item : {"HexEditSelectedAtom1", "RenameSelectedAtom1"}) {
    SCOPED_TRACE(item);
    prompts.Shown.clear();
    Trigger(item);
    // The list has one entry, so the guard stops the command before its own question is asked or
    // an editor is opened.
    EXPECT_EQ(Texts(), std::vector<std::string>{kChangedOnDiskMessage});
  }
  EXPECT_FALSE(UnchangedOnDiskGuard(form, 0));
  // Reloading parses the file again, which brings the tree and the disk back into step and clears
  // the mark.
  form.Reload1Click(0);
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());
  EXPECT_TRUE(UnchangedOnDiskGuard(form, 0));

  // Cancelling the editor ("No" to saving) writes nothing and offers no reload.
  prompts.Shown.clear();
  prompts.Answers = {TPromptAnswer::No};
  Select(" free <Size");
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf(form.Grid()->CellOfByte(9)), "77");
    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
  });
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"The changes have not been saved. Do you want to save them?"});
  EXPECT_EQ(ReadFileBytes(movie)[149], original[149]);
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());
}

// The other view showing the same file keeps its old atoms either way.
TEST_F(AtomCommandsTest, AnEditMarksAnotherViewOfTheSameFile) {
  Load();
  const std::string link = dir.Path() + "/link.mp4";
  // Gives the same file a second name. View 1 is loaded through the link, so marking it requires
  // recognising the file behind the path and not just equal names.
  ASSERT_EQ(::symlink(movie.c_str(), link.c_str()), 0);
  form.SwitchDualMode(true);
  ASSERT_TRUE(form.LoadFile(link, 1));
  for (const TPromptAnswer reload : {TPromptAnswer::Yes, TPromptAnswer::No}) {
    // Both views are reloaded at the start of each pass. Otherwise the mark left on view 1 by the
    // first pass would make the second pass succeed without testing anything.
    form.Reload1Click(0);
    form.Reload1Click(1);
    ASSERT_FALSE(form.Files().View(1).ChangedOnDisk());
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Tree(0)->setFocus();
    Pump(5);
    // Dual mode takes the view from the focused tree. This confirms that the focus has arrived
    // before a command relies on it.
    ASSERT_EQ(form.TreeCommandView(), 0);
    Select(" mvhd <Size");
    prompts.Answers = {TPromptAnswer::Yes, reload};
    // The new name equals the old one, so the bytes do not change. The write still counts as an
    // edit, and the views are marked according to the answer.
    prompts.InputAnswers = {"mvhd"};
    Trigger("RenameSelectedAtom1");
    EXPECT_EQ(form.Files().View(0).ChangedOnDisk(), reload == TPromptAnswer::No);
    EXPECT_TRUE(form.Files().View(1).ChangedOnDisk());
  }
}

TEST_F(AtomCommandsTest, HexEditRefusesTooBigAtomsAndAMissingFile) {
  // A sparse 100 MiB + 1 media data atom.
  const std::string big = Out("big.mp4");
  {
    // The ftyp takes 8 + 4 + 4 = 16 bytes. That puts the mdat header at offset 16 and explains the
    // 16 added to the atom size below.
    Bytes head = test::File({Box("ftyp").code("isom").u32(0)});
    test::Put32(head, 104857601);
    test::PutCode(head, "mdat");
    test::WriteFileBytes(big, head);
  }
  // Growing the file by its length alone gives it the declared size without writing 100 MiB of
  // zeros.
  std::filesystem::resize_file(big, 16 + 104857601);
  ASSERT_TRUE(form.LoadFile(big, 0));
  Select(" mdat <Size");
  Trigger("HexEditSelectedAtom1");
  // The root stands for the whole file, here 16 bytes more than the mdat, so the same limit
  // refuses it too.
  form.Tree(0)->setCurrentIndex(form.TreeModel(0)->index(0, 0));
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Atom/Box too big", "Atom/Box too big"}));

  // Exactly 100 MiB opens.
  prompts.Shown.clear();
  std::filesystem::resize_file(big, 16 + 104857600);
  {
    // Opening for both reading and writing keeps the existing content, where writing alone would
    // truncate the file.
    std::fstream patch(big, std::ios::binary | std::ios::in | std::ios::out);
    patch.seekp(16);
    // 104857600 is 0x06400000, stored with the high byte first. The length 4 is given explicitly
    // because the text contains zero bytes, which would end it early.
    patch.write("\x06\x40\x00\x00", 4);
  }
  ASSERT_TRUE(form.LoadFile(big, 0));
  Select(" mdat <Size");
  bool opened = false;
  test::ScriptHexEditor(prompts, [&opened](THexEditForm& form) { opened = form.Grid()->Size() == 104857600; });
  Trigger("HexEditSelectedAtom1");
  EXPECT_TRUE(opened);
  EXPECT_TRUE(prompts.Shown.empty());

  // The file went away behind the view.
  Load();
  Select(" moov <Size");
  std::filesystem::remove(movie);
  // The node is still selected and the parse still in memory, so the message shows that the
  // command looks at the disk again before it opens the editor.
  Trigger("HexEditSelectedAtom1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"There is no file loaded."});
  if (::geteuid() != 0) {
    // Root may write any file; others see the lock message.
    test::WriteFileBytes(movie, original);
    ASSERT_EQ(::chmod(movie.c_str(), 0444), 0);
    prompts.Shown.clear();
    Trigger("HexEditSelectedAtom1");
    EXPECT_EQ(Texts(), std::vector<std::string>{"File is locked for writing by another application."});
  }
}

TEST_F(AtomCommandsTest, ExtractWritesExactlyTheAtomOrItsDataThroughTheOutputCheck) {
  Load();
  Select(" moov <Size");
  prompts.SaveAnswers = {TSaveAnswer{Out("moov.bin")}};
  Trigger("ExtractSelectedAtom1");
  // The moov runs from 24 up to the free atom at 140, which is 116 bytes with its header. Its data
  // starts 8 bytes later, at 32, and has 108.
  EXPECT_EQ(ReadFileBytes(Out("moov.bin")), Slice(original, 24, 116));
  ASSERT_EQ(prompts.SaveDialogs.size(), 1u);
  EXPECT_TRUE(prompts.SaveDialogs[0].Filters.empty());
  prompts.SaveAnswers = {TSaveAnswer{Out("data.bin")}};
  Trigger("ExtractSelectedAtomData1");
  EXPECT_EQ(ReadFileBytes(Out("data.bin")), Slice(original, 32, 108));
  EXPECT_TRUE(prompts.Shown.empty());

  // Replacing asks: Cancel keeps the old file, OK replaces it.
  prompts.SaveAnswers = {TSaveAnswer{Out("data.bin")}, TSaveAnswer{Out("data.bin")}};
  // One answer for each of the two extractions below, which both name a file that already exists.
  prompts.Answers = {TPromptAnswer::Cancel, TPromptAnswer::Ok};
  Select(" mdat <Size");
  Trigger("ExtractSelectedAtomData1");
  EXPECT_EQ(ReadFileBytes(Out("data.bin")), Slice(original, 32, 108));
  Trigger("ExtractSelectedAtomData1");
  // The mdat at 216 ends at 260, so it has 44 bytes. Without its 8-byte header, 36 remain from
  // offset 224.
  EXPECT_EQ(ReadFileBytes(Out("data.bin")), Slice(original, 224, 36));
  const std::string replace = "The file " + Out("data.bin") + " already exists. Do you want to replace it?";
  EXPECT_EQ(Texts(), (std::vector<std::string>{replace, replace}));

  // The data of an 8-byte atom is empty; a field line extracts nothing.
  prompts.Shown.clear();
  Select(" skip <Size");
  prompts.SaveAnswers = {TSaveAnswer{Out("empty.bin")}};
  Trigger("ExtractSelectedAtomData1");
  EXPECT_TRUE(std::filesystem::exists(Out("empty.bin")));
  EXPECT_EQ(std::filesystem::file_size(Out("empty.bin")), 0u);
  const TTreeStoreNode* mvhd = Select(" mvhd <Size");
  Select(mvhd->Children.front()->Text);
  // Counting the save dialogs shows that the command stops before asking for a name, and not
  // merely that no file appeared.
  const std::size_t dialogs = prompts.SaveDialogs.size();
  Trigger("ExtractSelectedAtom1");
  EXPECT_EQ(prompts.SaveDialogs.size(), dialogs);

  // Never over the loaded file.
  Select(" moov <Size");
  prompts.SaveAnswers = {TSaveAnswer{movie}};
  Trigger("ExtractSelectedAtom1");
  // The refusal comes in place of the replace question, so no answer of the user can let the
  // output overwrite the loaded movie.
  EXPECT_EQ(Texts(), std::vector<std::string>{"The file " + movie + " is loaded in a view and cannot be replaced."});
  EXPECT_EQ(ReadFileBytes(movie), original);
}

TEST_F(AtomCommandsTest, ExtractOfAnAtomCutShortByTheFileEndSaysSoAndWritesNothing) {
  // The mdat claims 400 bytes but has 8 + 40 = 48 in the file. The node keeps the claimed size, so
  // the extraction runs out of bytes to copy.
  Bytes cut = test::File({Box("ftyp").code("isom").u32(0), Box("mdat").sizeField(400).zeros(40)});
  const std::string path = dir.Write("cut.mp4", cut);
  ASSERT_TRUE(form.LoadFile(path, 0));
  const TTreeStoreNode* mdat = Select(" mdat <Size");
  ASSERT_NE(mdat, nullptr);
  ASSERT_EQ(mdat->Data.Size, 400);
  prompts.SaveAnswers = {TSaveAnswer{Out("mdat.bin")}};
  Trigger("ExtractSelectedAtom1");
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.Shown[0].Text.rfind("Unable to extract the atom/box: ", 0), 0u) << prompts.Shown[0].Text;
  EXPECT_FALSE(std::filesystem::exists(Out("mdat.bin")));
}

TEST_F(AtomCommandsTest, AppendExtractedAtomAddsExactlyThatAtom) {
  const Bytes atom = test::File({Box("uuid").text("0123456789ABCDEF").u32(7)});
  const std::string atomFile = dir.Write("atom.bin", atom);
  // One extra byte makes the file 29 bytes long while its atom says 28, so it is not exactly one
  // atom.
  const std::string wrong = dir.Write("wrong.bin", Joined(atom, {0}));
  Load();

  // A file that is not exactly one atom; a No; then the append and its reload.
  prompts.FileNames = {wrong, atomFile, atomFile};
  // In order: Ok closes the "Invalid file" message, No declines the first append, and the last two
  // accept the second append and its reload. The file is checked before the question is put.
  prompts.Answers = {TPromptAnswer::Ok, TPromptAnswer::No, TPromptAnswer::Yes, TPromptAnswer::Yes};
  Trigger("AppendExtractedAtom1");
  Trigger("AppendExtractedAtom1");
  EXPECT_EQ(ReadFileBytes(movie), original);
  Trigger("AppendExtractedAtom1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Invalid file", kPermanent, kPermanent, kReload}));
  EXPECT_EQ(ReadFileBytes(movie), Joined(original, atom));
  EXPECT_NE(FindNode(form.TreeModel(0)->Store()->Top(), " uuid <Size"), nullptr);
  ASSERT_EQ(prompts.OpenDialogs.size(), 3u);
  EXPECT_EQ(prompts.OpenDialogs[0].front().Description.rfind("Media Files", 0), 0u);
}

TEST_F(AtomCommandsTest, AppendIsRefusedWhenTheLastAtomRunsToTheEnd) {
  // A size field of 0 means that the atom reaches to the end of the file. Bytes added after it
  // would become part of the mdat and not a new atom, hence the refusal.
  const Bytes open = test::File({Box("ftyp").code("isom").u32(0), Box("mdat").sizeField(0).zeros(16)});
  const std::string path = dir.Write("open.mp4", open);
  const std::string atomFile = dir.Write("atom.bin", test::File({Box("free").zeros(4)}));
  ASSERT_TRUE(form.LoadFile(path, 0));
  prompts.FileNames = {atomFile};
  Trigger("AppendExtractedAtom1");
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[1].Text.rfind("Unable to append atom/box file.\r\n", 0), 0u) << prompts.Shown[1].Text;
  EXPECT_EQ(ReadFileBytes(path), open);
}

TEST_F(AtomCommandsTest, AppendDataWrapsTheFileInANewAtomOfTheTypedType) {
  const Bytes data = {'d', 'a', 't', 'a', 0, 1, 2};
  const std::string dataFile = dir.Write("data.raw", data);
  Load();
  prompts.FileNames = {dataFile, dataFile, dataFile, dataFile};
  // The second name has four characters, but one of them does not exist in Windows-1252, so it is
  // refused like the short and the long one. The literals are split before the d because it would
  // otherwise be read as another hex digit.
  prompts.InputAnswers = {"fre", "ab\xE4\xB8\xAD" "d", "frees", "ab\xE2\x82\xAC" "d"};
  // Three Ok answers close the three name errors. Yes then allows the append and No declines the
  // reload.
  prompts.Answers = {TPromptAnswer::Ok, TPromptAnswer::Ok, TPromptAnswer::Ok, TPromptAnswer::Yes, TPromptAnswer::No};
  Trigger("AppendDataToNewAtom1");
  Trigger("AppendDataToNewAtom1");
  Trigger("AppendDataToNewAtom1");
  EXPECT_EQ(ReadFileBytes(movie), original);
  Trigger("AppendDataToNewAtom1");
  const char* four = "Atom/Box name must have four letters.";
  EXPECT_EQ(Texts(), (std::vector<std::string>{four, four, four, kPermanent, kReload}));
  ASSERT_EQ(prompts.Inputs.size(), 4u);
  EXPECT_EQ(prompts.Inputs[0].Caption, "Atom/Box Name");
  EXPECT_EQ(prompts.Inputs[0].Prompt, "Enter four letter atom/box name : ");
  EXPECT_EQ(prompts.Inputs[0].Text, "free");
  // The euro sign is one Windows-1252 byte.
  EXPECT_EQ(ReadFileBytes(movie), Joined(original, Joined({0, 0, 0, 15, 'a', 'b', 0x80, 'd'}, data)));
  // Declined reload: the view is marked.
  EXPECT_TRUE(form.Files().View(0).ChangedOnDisk());
}

TEST_F(AtomCommandsTest, RenameChangesExactlyTheFourTypeBytes) {
  Load();
  Select(" mvhd <Size");
  // No to the question; a three-letter name; then the rename and its reload.
  prompts.Answers = {TPromptAnswer::No, TPromptAnswer::Yes, TPromptAnswer::Ok, TPromptAnswer::Yes, TPromptAnswer::Yes};
  prompts.InputAnswers = {"mvh", "mvhz"};
  Trigger("RenameSelectedAtom1");
  Trigger("RenameSelectedAtom1");
  EXPECT_EQ(ReadFileBytes(movie), original);
  Trigger("RenameSelectedAtom1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{kPermanent, kPermanent, "Atom/Box name must have four letters.",
                                               kPermanent, kReload}));
  ASSERT_EQ(prompts.Inputs.size(), 2u);
  EXPECT_EQ(prompts.Inputs[1].Text, "mvhd");
  Bytes expected = original;
  // The type follows the 4-byte size field, so its fourth letter is at 32 + 4 + 3. The other three
  // letters are the same in mvhd and mvhz.
  expected[32 + 7] = 'z';
  EXPECT_EQ(ReadFileBytes(movie), expected);
  EXPECT_NE(FindNode(form.TreeModel(0)->Store()->Top(), " mvhz <Size"), nullptr);

  // The root node is the file itself: nothing is asked or written.
  prompts.Shown.clear();
  form.Tree(0)->setCurrentIndex(form.TreeModel(0)->index(0, 0));
  Trigger("RenameSelectedAtom1");
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Text, "The root node is the file itself and cannot be renamed. Select an atom/box.");
  EXPECT_EQ(ReadFileBytes(movie), expected);

  // A write that fails says so and offers no reload.
  prompts.Shown.clear();
  Select(" free <Size");
  // The file is removed after the node was selected, so the rename gets past its question and
  // fails when it opens the file.
  std::filesystem::remove(movie);
  prompts.InputAnswers = {"skip"};
  Trigger("RenameSelectedAtom1");
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[1].Icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.Shown[1].Text.rfind("Unable to rename the atom/box: cannot open " + movie, 0), 0u)
      << prompts.Shown[1].Text;
}

}  // namespace
}  // namespace tessaly
