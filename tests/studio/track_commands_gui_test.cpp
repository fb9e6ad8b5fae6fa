/*
 * Drives the studio form's track, enable and placement menu commands, and checks the prompts they
 * show and the files they leave behind. Expected bytes come from running the file tools' runner on
 * the same fixtures, so the GUI and the tools have to agree byte for byte. A typical test loads a
 * file into a view, selects a tree node, queues answers in the scripted prompts, triggers the menu
 * item, and then reads the recorded messages and the disk. Answers and save names must be queued
 * before the item is triggered, because the command asks for them while it runs. The tests use
 * private copies where a command rewrites its input in place.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../file_tools/tool_test_files.h"
#include "atoms/fourcc.h"
#include "atoms/processing.h"
#include "capture.h"
#include "env_scope.h"
#include "fake_processing_form.h"
#include "gui_support.h"
#include "run_program.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/main_window.h"
#include "studio/gui/processing_form.h"
#include "studio/gui/splash_form.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::Bytes;
using test::FixturePath;
using test::Pump;
using test::ReadFileBytes;

// Runs the file tools' runner; its outputs are what the menu commands must write.
void Runner(const std::vector<std::string>& args) {
  const test::ProgramRun run = test::RunProgram(TESSALY_FILE_TOOL_RUNNER, args);
  // A fatal assertion in a helper returns from the helper alone. The test is marked as failed but
  // goes on, so later comparisons against the runner's output may fail as well.
  ASSERT_EQ(run.exitCode, 0) << run.err;
}


// Shares one shown form, its scripted prompts and a temporary folder among the helpers. GoogleTest
// builds a new fixture object for each test, so no queued answers or loaded files carry over.
class TrackCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The window has to be on screen before Focus can work, since it asserts on the application's
    // real focus widget. The pump gives the pending show events time to be handled.
    form.show();
    Pump(50);
  }
  void TearDown() override {
    // Tests of cancelling replace the processing form factory with a fake, and that setting
    // outlives the test body. TearDown runs before the members are destroyed, so form is still
    // alive here.
    InstallProcessingForm(&form);
    FreeSplash();
  }

  // Depth first over a view's tree.
  const TTreeStoreNode* Find(int view, const std::function<bool(const TTreeStoreNode&)>& match) {
    // A view without a store gives null, the same result as no match, so callers have one case to
    // check.
    const TTreeStore* store = form.TreeModel(view)->Store();
    return store == nullptr ? nullptr : test::FindNode(store->Top(), match);
  }
  const TTreeStoreNode* AtomNode(int view, std::uint32_t type, int nth = 0) {
    // The && order matters: nth is counted down only on atoms of the wanted type. With nth = 1 the
    // first trak compares 1 and leaves 0, and the second compares 0 and matches. Testing HasData
    // first keeps field lines from being taken for atoms.
    return Find(view, [&](const TTreeStoreNode& n) { return n.HasData && n.Data.Atom == type && nth-- == 0; });
  }
  // A field line of the nth trak (a node without a record inside it).
  const TTreeStoreNode* TrakFieldLine(int view, int nth) {
    const TTreeStoreNode* trak = AtomNode(view, fourcc("trak"), nth);
    if (trak == nullptr) return nullptr;
    // An explicit stack replaces recursion. Taking from the back visits the last child first, so
    // the line returned is not the topmost one; callers need just some node inside the trak. A
    // missing trak or one without field lines gives null, which Select reports as a failure.
    std::vector<const TTreeStoreNode*> stack(trak->Children.begin(), trak->Children.end());
    while (!stack.empty()) {
      const TTreeStoreNode* n = stack.back();
      stack.pop_back();
      if (!n->HasData) return n;
      stack.insert(stack.end(), n->Children.begin(), n->Children.end());
    }
    return nullptr;
  }
  void Select(int view, const TTreeStoreNode* node) {
    ASSERT_NE(node, nullptr);
    // The model index is derived from the node, so node must come from this same view's tree.
    // Focus follows because in dual mode the focused tree decides which view a command works on.
    form.Tree(view)->setCurrentIndex(form.TreeModel(view)->IndexOf(node));
    Focus(form.Tree(view));
  }
  void Focus(QWidget* widget) {
    test::TryFocus(form, widget);
    // Asking for focus may not succeed, so the outcome is checked here. Otherwise a dual mode test
    // could quietly exercise the wrong view.
    ASSERT_EQ(QApplication::focusWidget(), widget);
  }
  void Run(const char* item) {
    QAction* action = form.Item(item);
    ASSERT_NE(action, nullptr) << item;
    // Triggering from code bypasses the menu, so this confirms that a user could have picked the
    // item. Callers inspect prompts and files as soon as Run returns, which relies on the command
    // finishing inside trigger().
    ASSERT_TRUE(action->isEnabled()) << item;
    action->trigger();
  }
  // A copy of a fixture in the test's folder, loaded into view 0.
  std::string LoadCopy(const char* fixture, const std::string& name) {
    const std::string copy = dir / name;
    std::filesystem::copy_file(FixturePath(fixture), copy);
    // EXPECT is used because ASSERT needs a function returning void, and this one hands back the
    // path of the copy.
    EXPECT_TRUE(form.LoadFile(copy, 0));
    return copy;
  }
  // At least one prompt must have been shown, since back() on an empty vector is undefined. Shown
  // keeps growing until a test clears it, so clear it first when an older message could be
  // mistaken for a new one.
  const TPromptMessage& Last() const { return prompts.Shown.back(); }
  // Queues the answer for one save dialog; a command that asks for a name needs its own call
  // beforehand.
  void Save(const std::string& name) { prompts.SaveAnswers.push_back(TSaveAnswer{name, 0}); }

  // The declaration order is needed: config builds its path from dir, the environment variable is
  // set before form is constructed, and form receives a pointer to prompts. Destruction runs in
  // reverse, so form goes before everything it uses.
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  TScriptedPrompts prompts;
  TTessalyStudioForm form{&prompts};
};

// Walks through the guards in order: no file loaded, no tree focused in dual mode, nothing
// selected, and a selection outside every trak.
TEST_F(TrackCommandsTest, GuardsSayWhatIsMissingAndStop) {
  const struct {
    const char* item;
    const char* noView;
  } commands[] = {{"DisableTrack1", "There is no trak selected."},
                  {"EnableSelectedAtomAsTrack1", "There is no atom/box selected."},
                  {"DemultiplexAllTracks1", "There is no file selected."},
                  {"DemultiplexSelectedTrack1", "There is no trak selected."},
                  {"RemultiplexAllTracks1", "There is no file selected."},
                  {"RemultiplexSelectedTrack1", "There is no trak selected."},
                  {"PlaceMoovInFront1", "There is no file selected."},
                  {"PlaceMdatInFront1", "There is no file selected."},
#ifdef TESSALY_FRAME_GRAPH_BUILT
                  {"PopupStreamFrameGraph1", "There is no trak selected."},
#endif
  };
  for (const auto& c : commands) {
    prompts.Shown.clear();
    Run(c.item);
    // Exactly one message shows that the command stopped at its first failed guard and did not go
    // on to the next.
    ASSERT_EQ(prompts.Shown.size(), 1u) << c.item;
    EXPECT_EQ(Last().Text, "There is no file loaded.") << c.item;
    EXPECT_EQ(Last().Icon, TPromptIcon::Error);
  }
  // Dual mode with no tree focused: each command's own no-view message.
  form.SwitchDualMode(true);
  // The hex pane belongs to view 0 but is not a tree, so having focus there does not choose a
  // view.
  Focus(form.HexPane(0));
  for (const auto& c : commands) {
    prompts.Shown.clear();
    Run(c.item);
    ASSERT_EQ(prompts.Shown.size(), 1u) << c.item;
    EXPECT_EQ(Last().Text, c.noView) << c.item;
  }
  form.SwitchDualMode(false);

  ASSERT_TRUE(form.LoadFile(FixturePath("h264_aac_moov_last.mp4"), 0));
  // Nothing selected: the selected-track commands stop without a word; Enable says so.
  form.Tree(0)->setCurrentIndex({});
  prompts.Shown.clear();
  for (const char* item : {"DisableTrack1", "DemultiplexSelectedTrack1", "RemultiplexSelectedTrack1"}) Run(item);
  EXPECT_TRUE(prompts.Shown.empty());
  Run("EnableSelectedAtomAsTrack1");
  EXPECT_EQ(Last().Text, "There is no trak selected.");
  // A node outside every trak.
  Select(0, AtomNode(0, fourcc("ftyp")));
  // Enable is left out because it accepts any selected atom and leaves the refusal to the tool;
  // the next test covers that with the same ftyp node.
  for (const char* item : {"DisableTrack1", "DemultiplexSelectedTrack1", "RemultiplexSelectedTrack1"
#ifdef TESSALY_FRAME_GRAPH_BUILT
                           ,
                           "PopupStreamFrameGraph1"
#endif
       }) {
    prompts.Shown.clear();
    Run(item);
    ASSERT_EQ(prompts.Shown.size(), 1u) << item;
    EXPECT_EQ(Last().Text, "There is no trak selected.") << item;
  }
  // SaveDialogs is not cleared anywhere in this test, so this covers all the runs above.
  EXPECT_TRUE(prompts.SaveDialogs.empty());
  EXPECT_FALSE(form.Busy());
}

TEST_F(TrackCommandsTest, DisableAndEnableWriteWhatTheRunnerWritesAndOfferTheReload) {
  const std::string original = dir / "original.mp4";
  std::filesystem::copy_file(FixturePath("h264_aac_moov_last.mp4"), original);
  const std::string expected = dir / "expected.mp4";
  std::filesystem::copy_file(original, expected);
  // The runner counts tracks from 0, while the prompt below shows the TrackID stored in the file,
  // which is 1 for this track.
  Runner({"disable", expected, "0"});
  const std::string movie = LoadCopy("h264_aac_moov_last.mp4", "movie.mp4");

  // A field line inside the first trak asks about that track.
  Select(0, TrakFieldLine(0, 0));
  // The offset is kept to find the atom again after the reload, when its type has changed but its
  // place in the file has not.
  const std::int64_t trakOffset = AtomNode(0, fourcc("trak"), 0)->Data.Offset;
  prompts.Answers = {TPromptAnswer::No};
  Run("DisableTrack1");
  EXPECT_EQ(Last().Text,
            "Do you want to disable the track with TrackID 1 ? This action will permanently change the file content.");
  EXPECT_EQ(ReadFileBytes(movie), ReadFileBytes(original));

  // The first Yes agrees to the change in the file, the second to the reload.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
  Run("DisableTrack1");
  EXPECT_EQ(Last().Text, "Do you want to reload the file with the new changes?");
  EXPECT_EQ(ReadFileBytes(movie), ReadFileBytes(expected));
  // Reloaded: the old trak is a free atom now.
  const TTreeStoreNode* hidden =
      Find(0, [&](const TTreeStoreNode& n) { return n.HasData && n.Data.Offset == trakOffset; });
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Data.Atom, fourcc("free"));
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());

  // Enabling it again gives back the original file.
  Select(0, hidden);
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
  prompts.Shown.clear();
  Run("EnableSelectedAtomAsTrack1");
  // The two prompts are the question and the reload offer.
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[0].Text,
            "Do you want to enable the selected atom/box as track? This action will permanently change the file "
            "content.");
  EXPECT_EQ(ReadFileBytes(movie), ReadFileBytes(original));
  EXPECT_EQ(AtomNode(0, fourcc("trak"), 0)->Data.Offset, trakOffset);

  // Not a disabled track: refused with the tool's reason, nothing written, no reload offer.
  Select(0, AtomNode(0, fourcc("ftyp")));
  // One answer is enough: the second prompt counted below is the error message, which takes the
  // place of the reload offer.
  prompts.Answers = {TPromptAnswer::Yes};
  prompts.Shown.clear();
  Run("EnableSelectedAtomAsTrack1");
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(Last().Icon, TPromptIcon::Error);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // tool's own reason open.
  EXPECT_EQ(Last().Text.rfind("Cannot enable the selected atom/box as track: ", 0), 0u) << Last().Text;
  EXPECT_EQ(ReadFileBytes(movie), ReadFileBytes(original));
}

TEST_F(TrackCommandsTest, ADeclinedReloadMarksTheFileChangedAndStructuralCommandsRefuse) {
  const std::string movie = LoadCopy("h264_aac_moov_last.mp4", "movie.mp4");
  Select(0, AtomNode(0, fourcc("trak"), 1));
  // Yes lets the disable go ahead, No declines the reload, so the view still holds atoms read
  // before the change.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::No};
  Run("DisableTrack1");
  EXPECT_TRUE(form.Files().View(0).ChangedOnDisk());
  // Taken after the disable, so the later comparison detects any further write by the refused
  // commands.
  const Bytes changed = ReadFileBytes(movie);

  // The stale atoms are never written back: disable, enable and the placements refuse.
  for (const char* item : {"DisableTrack1", "EnableSelectedAtomAsTrack1", "PlaceMoovInFront1", "PlaceMdatInFront1"}) {
    prompts.Shown.clear();
    // Yes is queued so that a command that wrongly asked its question would carry on and be
    // noticed. The single prompt shows that the refusal comes before any question.
    prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
    Run(item);
    ASSERT_EQ(prompts.Shown.size(), 1u) << item;
    EXPECT_EQ(Last().Text, kChangedOnDiskMessage) << item;
  }
  EXPECT_EQ(ReadFileBytes(movie), changed);
  EXPECT_TRUE(prompts.SaveDialogs.empty());

  // Reloading ends it.
  Run("Reload1");
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());
  Select(0, AtomNode(0, fourcc("trak"), 0));
  prompts.Answers = {TPromptAnswer::No};
  prompts.Shown.clear();
  Run("DisableTrack1");
  EXPECT_EQ(Last().Text.rfind("Do you want to disable the track with TrackID 1 ?", 0), 0u);
}

TEST_F(TrackCommandsTest, DemultiplexAllWritesEachTrackAsTheRunnerDoesAndSkipsWhatTheUserKeeps) {
  const std::string in = FixturePath("h264_aac_moov_last.mp4");
  std::filesystem::create_directories(dir / "runner");
  Runner({"demux", in, "0", dir / "runner"});
  Runner({"demux", in, "1", dir / "runner"});
  ASSERT_TRUE(form.LoadFile(in, 0));

  // The chosen name supplies just the stem: out.mp4 becomes out.trak1.avc1 and out.trak2.mp4a,
  // with the track number and data format added.
  Save(dir / "out.mp4");
  Run("DemultiplexAllTracks1");
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "out.trak1.avc1"), ReadFileBytes(dir / "runner/h264_aac_moov_last.trak1.avc1"));
  EXPECT_EQ(ReadFileBytes(dir / "out.trak2.mp4a"), ReadFileBytes(dir / "runner/h264_aac_moov_last.trak2.mp4a"));
  // Two empty files would also compare equal, so this makes sure there was real media to compare.
  EXPECT_GT(ReadFileBytes(dir / "out.trak1.avc1").size(), 100u);

  // Both exist: Cancel keeps the first as it is, OK replaces the second.
  test::WriteFileBytes(dir / "out.trak1.avc1", {'o', 'l', 'd'});
  test::WriteFileBytes(dir / "out.trak2.mp4a", {'o', 'l', 'd'});
  Save(dir / "out.mp4");
  prompts.Answers = {TPromptAnswer::Cancel, TPromptAnswer::Ok};
  prompts.Shown.clear();
  Run("DemultiplexAllTracks1");
  // Two replace questions and the final "Done": keeping one file does not stop the remaining
  // track.
  ASSERT_EQ(prompts.Shown.size(), 3u);
  EXPECT_EQ(prompts.Shown[0].Text, "The file " + (dir / "out.trak1.avc1") + " already exists. Do you want to replace it?");
  EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::OkCancel);
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "out.trak1.avc1"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFileBytes(dir / "out.trak2.mp4a"), ReadFileBytes(dir / "runner/h264_aac_moov_last.trak2.mp4a"));

  // A cancel leaves no output and says so.
  test::FakeProcessingForm* fakeForm = nullptr;
  SetProcessingFormFactory(test::FakeProcessingFormFactory(fakeForm, 0));
  Save(dir / "cancel.mp4");
  Run("DemultiplexAllTracks1");
  EXPECT_EQ(Last().Text, "Canceled...");
  EXPECT_FALSE(std::filesystem::exists(dir / "cancel.trak1.avc1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cancel.trak2.mp4a"));
}

// [ftyp][mdat][moov [mvhd] [trak without tkhd] [trak 2: a text track, whose data format is empty]].
Bytes TracksWithoutHeaderOrFormat() {
  using namespace test;
  const Bytes media = Counting(60);
  // Samples of 10 and 20 bytes in one chunk fill media bytes 0 to 29. The text track's single
  // 30-byte sample starts at +30, and together they use up all 60 bytes.
  TrackTables first = Chunks({10, 20}, {2}, kMediaStart);
  TrackTables text = Chunks({30}, {1}, kMediaStart + 30);
  // A sample entry starts with 6 reserved bytes and a 16-bit data reference index, here 1.
  text.stsd = SampleDescriptions(Box("text").zeros(6).u16(1).zeros(40));
  // Built box by box so that tkhd can be left out; the track is otherwise complete, with media
  // header, handler and sample tables.
  Box headless("trak");
  Box mdia("mdia");
  Box minf("minf");
  minf.child(Box("vmhd").full(0, 1).zeros(8)).child(Stbl(first));
  mdia.child(Mdhd(0, 1000, 1000)).child(Hdlr("vide")).child(minf);
  headless.child(mdia);
  return MovieFile(media, {headless, Trak(2, "text", text)});
}

TEST_F(TrackCommandsTest, TracksThatCannotBeSelectedAreSkippedAndAnEmptyFormatIsWrittenAsUnderscores) {
  const std::string movie = dir / "tracks.mp4";
  test::WriteFileBytes(movie, TracksWithoutHeaderOrFormat());
  ASSERT_TRUE(form.LoadFile(movie, 0));

  Save(dir / "out.bin");
  Run("DemultiplexAllTracks1");
  // The icon is Error although the second track was written, since the closing message covers both
  // the skipped track and the output.
  EXPECT_EQ(Last().Icon, TPromptIcon::Error);
  EXPECT_NE(Last().Text.find("Track #1 skipped: "), std::string::npos) << Last().Text;
  EXPECT_NE(Last().Text.find(dir / "out.trak2.____"), std::string::npos) << Last().Text;
  // The second track's own 30 bytes, and no file for the first.
  const Bytes media = test::Counting(60);
  EXPECT_EQ(ReadFileBytes(dir / "out.trak2.____"), Bytes(media.begin() + 30, media.end()));
  // The folder also holds the source movie, so the list is narrowed to names starting with "out".
  // It has to be taken before the remultiplex below, which adds another such name.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    if (e.path().filename().string().rfind("out", 0) == 0) names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"out.trak2.____"}));

  Save(dir / "out");
  Run("RemultiplexAllTracks1");
  EXPECT_EQ(Last().Icon, TPromptIcon::Error);
  EXPECT_NE(Last().Text.find("Track #1 skipped: "), std::string::npos) << Last().Text;
  EXPECT_TRUE(std::filesystem::exists(dir / "out.trak2.____.mp4"));
}

TEST_F(TrackCommandsTest, SelectedTrackCommandsWriteTheRunnersBytes) {
  const std::string in = FixturePath("h264_aac_moov_last.mp4");
  std::filesystem::create_directories(dir / "runner");
  Runner({"demux", in, "1", dir / "runner"});
  Runner({"remux", in, "0", dir / "runner/video.mp4"});
  Runner({"remux", in, "1", dir / "runner/audio.mp4"});
  ASSERT_TRUE(form.LoadFile(in, 0));

  // Index 1 is the second trak, so the output is named trak2.
  Select(0, TrakFieldLine(0, 1));
  Save(dir / "sound.aac");
  Run("DemultiplexSelectedTrack1");
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "sound.trak2.mp4a"), ReadFileBytes(dir / "runner/h264_aac_moov_last.trak2.mp4a"));

  // The popup item runs the same command.
  Select(0, AtomNode(0, fourcc("trak"), 0));
  // Unlike the demultiplex above, remultiplexing one track writes to exactly the chosen name.
  Save(dir / "picture.mp4");
  form.Item("PopupRemultiplexSelectedTrack1")->trigger();
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "picture.mp4"), ReadFileBytes(dir / "runner/video.mp4"));

  Save(dir / "all");
  Run("RemultiplexAllTracks1");
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "all.trak1.avc1.mp4"), ReadFileBytes(dir / "runner/video.mp4"));
  EXPECT_EQ(ReadFileBytes(dir / "all.trak2.mp4a.mp4"), ReadFileBytes(dir / "runner/audio.mp4"));

  // The loaded file is never an output; a cancelled copy leaves nothing.
  Save(in);
  prompts.Shown.clear();
  Run("RemultiplexSelectedTrack1");
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(Last().Text, "The file " + in + " is loaded in a view and cannot be replaced.");
  test::FakeProcessingForm* fakeForm = nullptr;
  SetProcessingFormFactory(test::FakeProcessingFormFactory(fakeForm, 0));
  // The first trak is still selected, hence the names checked below: stopped.mp4 from the
  // remultiplex and stopped.trak1.avc1 from the demultiplex.
  for (const char* item : {"RemultiplexSelectedTrack1", "DemultiplexSelectedTrack1"}) {
    Save(dir / "stopped.mp4");
    Run(item);
    EXPECT_EQ(Last().Text, "Canceled...") << item;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "stopped.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir / "stopped.trak1.avc1"));
}

TEST_F(TrackCommandsTest, PlacementsWriteTheRunnersCopyAndKeepAnExistingFileUnlessReplaced) {
  const std::string last = FixturePath("h264_aac_moov_last.mp4");
  const std::string first = FixturePath("h264_aac_faststart.mp4");
  Runner({"moov-front", last, dir / "runner_front.mp4"});
  Runner({"moov-back", first, dir / "runner_back.mp4"});
  ASSERT_TRUE(form.LoadFile(last, 0));

  prompts.Answers = {TPromptAnswer::No};
  Run("PlaceMoovInFront1");
  EXPECT_EQ(Last().Text, "This action will permanently change the file structure. Are you sure you want to continue?");
  EXPECT_TRUE(prompts.SaveDialogs.empty());

  // No answer is queued for the warning, yet the copy is expected, so the test counts on the
  // scripted prompts letting an unanswered question pass.
  Save(dir / "front.mp4");
  prompts.Shown.clear();
  Run("PlaceMoovInFront1");
  EXPECT_EQ(prompts.Shown.size(), 1u);  // the question only: success says nothing more
  EXPECT_EQ(ReadFileBytes(dir / "front.mp4"), ReadFileBytes(dir / "runner_front.mp4"));

  // Replacing an existing file: Cancel keeps it, OK replaces it with the whole copy.
  test::WriteFileBytes(dir / "front.mp4", {'o', 'l', 'd'});
  Save(dir / "front.mp4");
  // Yes accepts the warning about the file structure; Cancel then declines to replace the existing
  // file.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Cancel};
  Run("PlaceMoovInFront1");
  EXPECT_EQ(ReadFileBytes(dir / "front.mp4"), (Bytes{'o', 'l', 'd'}));
  Save(dir / "front.mp4");
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Ok};
  Run("PlaceMoovInFront1");
  EXPECT_EQ(ReadFileBytes(dir / "front.mp4"), ReadFileBytes(dir / "runner_front.mp4"));

  // Already in order: the message, no new file, and a file that was there stays.
  ASSERT_TRUE(form.UnLoadFile(0));
  ASSERT_TRUE(form.LoadFile(first, 0));
  Save(dir / "again.mp4");
  Run("PlaceMoovInFront1");
  EXPECT_EQ(Last().Text, "moov atom/box is already in front of mdat atom/box.");
  EXPECT_FALSE(std::filesystem::exists(dir / "again.mp4"));
  Save(dir / "front.mp4");
  // Replacing was agreed to, yet the old content must survive, so an existing file may not be
  // given up before there is a new copy to take its place.
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Ok};
  Run("PlaceMoovInFront1");
  EXPECT_EQ(Last().Text, "moov atom/box is already in front of mdat atom/box.");
  EXPECT_EQ(ReadFileBytes(dir / "front.mp4"), ReadFileBytes(dir / "runner_front.mp4"));

  Save(dir / "back.mp4");
  // The faststart file is loaded at this point, with moov in front, so there is something to move.
  Run("PlaceMdatInFront1");
  EXPECT_EQ(ReadFileBytes(dir / "back.mp4"), ReadFileBytes(dir / "runner_back.mp4"));
  ASSERT_TRUE(form.UnLoadFile(0));
  ASSERT_TRUE(form.LoadFile(last, 0));
  Save(dir / "never.mp4");
  Run("PlaceMdatInFront1");
  EXPECT_EQ(Last().Text, "mdat atom/box is already in front of moov atom/box.");

  // A file the tool refuses: an error, never "Done".
  const std::string fragmented = FixturePath("frag_keyframe_empty_moov.mp4");
  ASSERT_TRUE(form.UnLoadFile(0));
  ASSERT_TRUE(form.LoadFile(fragmented, 0));
  form.SetEnableFMP4Validation(true);
  // Run asserts that the item is enabled, so the menus are refreshed after the setting changes.
  form.UpdateMenus();
  Save(dir / "fragmented.mp4");
  Run("PlaceMoovInFront1");
  EXPECT_EQ(Last().Icon, TPromptIcon::Error);
  EXPECT_EQ(Last().Text.rfind("Operation failed.", 0), 0u) << Last().Text;
  EXPECT_FALSE(std::filesystem::exists(dir / "fragmented.mp4"));
}

// Waits until the throttled pump runs again, then runs check from the command's first pump.
void AtFirstPump(std::function<void()> check) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // A zero timer fires when events are next processed. Nothing pumps between this call and the
  // command, so check runs inside the command. It may capture the test's locals by reference,
  // provided that it fires before the test ends.
  QTimer::singleShot(0, std::move(check));
}

TEST_F(TrackCommandsTest, InDualModeTheFocusedTreesViewIsUsed) {
  const std::string in = FixturePath("h264_aac_moov_last.mp4");
  std::filesystem::create_directories(dir / "runner");
  Runner({"demux", in, "1", dir / "runner"});
  Runner({"demux", FixturePath("sample.mp4"), "1", dir / "runner"});
  form.SwitchDualMode(true);
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  ASSERT_TRUE(form.LoadFile(in, 1));
  // Select also moves the focus to view 1, which is what directs the command there while view 0
  // holds another file.
  Select(1, TrakFieldLine(1, 1));
  Save(dir / "second.bin");
  Run("DemultiplexSelectedTrack1");
  EXPECT_EQ(Last().Text, "Done");
  EXPECT_EQ(ReadFileBytes(dir / "second.trak2.mp4a"), ReadFileBytes(dir / "runner/h264_aac_moov_last.trak2.mp4a"));
  // Moving the focus alone switches the view; the selection in view 1 stays as it was.
  Focus(form.Tree(0));
  Save(dir / "first.bin");
  Run("DemultiplexAllTracks1");
  EXPECT_EQ(ReadFileBytes(dir / "first.trak2.mp4a"), ReadFileBytes(dir / "runner/sample.trak2.mp4a"));
  EXPECT_GT(std::filesystem::file_size(dir / "first.trak1.avc1"), 2000u);  // sample.mp4's larger frames
  // Confirms that the two fixtures give different audio; if they were equal, the comparisons above
  // could not tell which view was used.
  EXPECT_NE(ReadFileBytes(dir / "first.trak2.mp4a"), ReadFileBytes(dir / "second.trak2.mp4a"));
}

TEST_F(TrackCommandsTest, CommandsRunWithTheWindowBusy) {
  ASSERT_TRUE(form.LoadFile(FixturePath("h264_aac_moov_last.mp4"), 0));
  // Both flags start as false, so the test also fails if the check does not run during the
  // command.
  bool busy = false;
  bool othersOff = false;
  AtFirstPump([&] {
    busy = form.Busy();
    othersOff = !form.Item("Open1")->isEnabled() && !form.Item("DemultiplexAllTracks1")->isEnabled() &&
                !form.Item("PopupDisableTrack1")->isEnabled();
  });
  Save(dir / "busy.mp4");
  Run("DemultiplexAllTracks1");
  EXPECT_TRUE(busy);
  EXPECT_TRUE(othersOff);
  EXPECT_FALSE(form.Busy());
  EXPECT_TRUE(form.Item("Open1")->isEnabled());
}

}  // namespace
}  // namespace tessaly
