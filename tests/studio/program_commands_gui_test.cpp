/*
 * Drives the main window's commands and checks what they change: stored settings, table row
 * limits, the open files and the quick view. Each test gets its own settings folder and scripted
 * prompts, so dialogs are answered by a callback or a queued answer instead of a user. The window
 * takes its settings from that folder and writes them back, and building a second window over the
 * same folder stands for a restart. The row limits live outside the window and take effect when a
 * file is loaded.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "capture.h"
#include "env_scope.h"
#include "gui_support.h"
#include "platform/settings_store.h"
#include "presentation/field_lines.h"
#include "studio/gui/menu_captions.h"
#include "studio/gui/about_form.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/frame_graph_window.h"
#include "studio/gui/main_window.h"
#include "studio/gui/properties_form.h"
#include "studio/version_info.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::FixturePath;
using test::Pump;

// Each test with a settings folder of its own.
class ProgramCommandsTest : public testing::Test {
 protected:
  // The limits are globals, so a test that sets stsz to 0 would otherwise thin the trees of the
  // tests after it.
  void TearDown() override { ResetTableRowLimits(); }
  std::string SettingsFile() const { return config.Path() + "/Orvane Media Solutions/TessalyStudio.ini"; }
  // Shows a new window and lets its first-show steps run.
  std::unique_ptr<TTessalyStudioForm> ShowWindow() {
    auto form = std::make_unique<TTessalyStudioForm>(&prompts);
    form->show();
    Pump(50);
    return form;
  }

  // Order matters: configScope is initialised from config.Path(), so config must be declared
  // first, and it is destroyed last, after the variable that points to it.
  test::TempDir config;
  test::EnvScope configScope{"TESSALY_CONFIG_DIR", config.Path()};
  TScriptedPrompts prompts;
};

TEST_F(ProgramCommandsTest, SettingsAreWrittenOnFirstRunAndSurviveARestart) {
  {
    // The inner block destroys this window before the second one is built, so the form's values
    // checked below can reach it only through the settings file and not through a live form.
    auto form = ShowWindow();
    // The first show wrote every value.
    TSettingsStore store(kMainSettingsKey);
    for (const char* name : {"FormTop", "WindowState", "QuickViewVisible", "MAX_CTTS_ATOM_ITEMS_COUNT", "LastUsedModules",
                             "EnableFMP4Validation", "FrameDiagramFrm_Height", "Panel2Height"}) {
      EXPECT_TRUE(store.ReadString(name).has_value()) << name;
    }
    EXPECT_EQ(CaptionText(form->Item("ShowQuickView1")), "Hide Quick View");
    EXPECT_TRUE(form->Item("CheckForUpdates1")->isChecked());
    // The changes from here on go through the window, the menu, a global and the settings record,
    // so the restart has to bring back each kind.
    form->resize(760, 480);
    form->move(30, 40);
    form->SwitchQuickView();
    form->Item("CheckForUpdates1")->trigger();
    MAX_STSZ_ATOM_ITEMS_COUNT = 0;
    form->Settings().FLastUsedModules = 0x480E20;
#ifdef TESSALY_FRAME_GRAPH_BUILT
    // The frame graph window's placement is taken from it at close.
    ASSERT_NE(form->FrameGraph(), nullptr);
    form->FrameGraph()->Widget()->move(5, 6);
    form->FrameGraph()->Widget()->resize(700, 400);
#else
    form->Settings().FrameDiagramFrm = {5, 6, 700, 400};
#endif
    form->Item("Exit1")->trigger();
    Pump();
    EXPECT_FALSE(form->isVisible());
  }
  // Undoes the 0 set above, so that finding 0 again after the new window opens proves it was read
  // from the settings.
  ResetTableRowLimits();
  auto form = ShowWindow();
  EXPECT_EQ(form->size(), QSize(760, 480));
  EXPECT_EQ(form->pos(), QPoint(30, 40));
  EXPECT_EQ(CaptionText(form->Item("ShowQuickView1")), "Show Quick View");
  EXPECT_FALSE(form->QuickView()->isVisible());
  EXPECT_FALSE(form->Item("CheckForUpdates1")->isChecked());
  EXPECT_FALSE(form->Settings().FCheckForUpdates);
  EXPECT_EQ(MAX_STSZ_ATOM_ITEMS_COUNT, 0);
  EXPECT_EQ(form->Settings().FLastUsedModules, 0x480E20u);
  EXPECT_EQ(form->Settings().FrameDiagramFrm, (TWindowPlacement{5, 6, 700, 400}));
#ifdef TESSALY_FRAME_GRAPH_BUILT
  EXPECT_EQ(form->FrameGraph()->Widget()->geometry(), QRect(5, 6, 700, 400));
#endif
}

TEST_F(ProgramCommandsTest, BadAndOversizedValuesAreReplacedOrClampedAndNoWindowStartsMinimised) {
  {
    TSettingsStore store(kMainSettingsKey);
    store.WriteString("FormWidth", "wide");
    store.WriteInt32("FormHeight", 100000);
    store.WriteInt32("FormLeft", 5000);
    store.WriteInt32("WindowState", 1);
    store.WriteInt32("Panel1Height", -40);
    store.WriteInt32("FrameDiagramFrm_Left", -3000);
    ASSERT_TRUE(store.Flush());
  }
  auto form = ShowWindow();
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_FALSE(form->isMinimized());
  EXPECT_LE(form->height(), screen.height());
  // QRect::right() is left + width - 1, so the first column past the screen is right() + 1: on a
  // 1920 wide screen at 0 that is 1919 + 1.
  EXPECT_LE(form->x() + form->width(), screen.right() + 1);
  EXPECT_GE(form->Splitter()->sizes()[0], 0);
  // A left edge of -3000 comes back as the left edge of the available screen area.
  EXPECT_EQ(form->Settings().FrameDiagramFrm.Left, screen.left());
  TSettingsStore store(kMainSettingsKey);
  EXPECT_EQ(store.ReadString("FormWidth"), "0");  // written back with its default
  // The update check ran and its timer stopped.
  for (int i = 0; i < 100 && form->UpdateTimer()->isActive(); ++i) Pump(10);
  // The loop gives up after 100 rounds, so a check that never ends fails here instead of hanging
  // the test.
  EXPECT_FALSE(form->UpdateTimer()->isActive());
}

TEST_F(ProgramCommandsTest, PropertiesMapsTheLimitsToItsItemsAndOkWritesThemBack) {
  // One limit for each kind of item: 50 counts as a limited number and maps to item 1,
  // kAllTableRows to item 0, and a negative value like -7 to item 2, the same as no rows. The
  // other four keep their defaults, which map to item 1.
  MAX_STTS_ATOM_ITEMS_COUNT = 50;
  MAX_STSS_ATOM_ITEMS_COUNT = kAllTableRows;
  MAX_STSC_ATOM_ITEMS_COUNT = -7;
  TTessalyStudioForm form(&prompts);
  std::vector<int> shown;
  prompts.OnDialog = [&](QDialog& dialog) {
    auto& properties = dynamic_cast<TPropertiesForm&>(dialog);
    for (std::size_t i = 0; i < 7; ++i) shown.push_back(properties.List(i)->currentIndex());
    EXPECT_EQ(properties.List(3)->objectName(), "cbstszAtom");
    EXPECT_EQ(properties.List(3)->itemText(2), "Don't Visualize Items");
    return static_cast<int>(QDialog::Rejected);
  };
  form.Item("Properties1")->trigger();
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 2, 1, 1, 1, 1}));
  EXPECT_EQ(prompts.Dialogs, std::vector<std::string>{"Properties"});
  EXPECT_EQ(MAX_STTS_ATOM_ITEMS_COUNT, 50);  // Cancel changes nothing

  prompts.OnDialog = [](QDialog& dialog) {
    auto& properties = dynamic_cast<TPropertiesForm&>(dialog);
    properties.List(3)->setCurrentIndex(2);
    properties.btnOKClick();
    return dialog.result();
  };
  form.Item("Properties1")->trigger();
  // OK stores what the item stands for and not the old number: the 50 becomes 100, the -7 becomes
  // 0, and kAllTableRows stays.
  EXPECT_EQ(CurrentTableRowLimits(), (TTableRowLimits{100, kAllTableRows, 0, 0, 100, 100, 100}));
}

TEST_F(ProgramCommandsTest, TheRowLimitsDecideTheTreesRowsOfFilesLoadedAfterwards) {
  TTessalyStudioForm form(&prompts);
  // The lines below the first stsz node.
  auto stszRows = [&]() -> int {
    // A lambda cannot name itself, so the recursion goes through a std::function captured by
    // reference. Each node adds its direct children and then theirs.
    std::function<int(const TTreeStoreNode*)> count = [&](const TTreeStoreNode* node) {
      int n = static_cast<int>(node->Children.size());
      for (const TTreeStoreNode* child : node->Children) n += count(child);
      return n;
    };
    const TTreeStoreNode* stsz = test::FindNode(form.TreeModel(0)->Store()->Top(), " stsz ");
    return stsz != nullptr ? count(stsz) : -1;
  };
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  const int defaultRows = stszRows();
  // Item 2 shows no stsz rows and item 0 shows all, so the first count must fall below the default
  // one and the second must at least reach it.
  for (const int item : {2, 0}) {
    prompts.OnDialog = [item](QDialog& dialog) {
      dynamic_cast<TPropertiesForm&>(dialog).List(3)->setCurrentIndex(item);
      dynamic_cast<TPropertiesForm&>(dialog).btnOKClick();
      return dialog.result();
    };
    form.Item("Properties1")->trigger();
    // The rows are made while a file loads, so a new limit shows only after unloading and loading
    // again.
    ASSERT_TRUE(form.UnLoadFile(0));
    ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
    if (item == 2) EXPECT_LT(stszRows(), defaultRows);
    else EXPECT_GE(stszRows(), defaultRows);
  }
}

TEST_F(ProgramCommandsTest, AboutShowsTheProductAndTheVersionFromTheRecord) {
  TTessalyStudioForm form(&prompts);
  std::string caption, product, version, notice;
  // Runs for both boxes in this test, since OnDialog stays set: the second ShowAbout overwrites
  // version.
  prompts.OnDialog = [&](QDialog& dialog) {
    auto& about = dynamic_cast<TOVAboutForm&>(dialog);
    caption = about.windowTitle().toStdString();
    product = about.lbProduct->text().toStdString();
    version = about.lbVersion->text().toStdString();
    notice = about.lbCopyright->text().toStdString();
    return static_cast<int>(QDialog::Accepted);
  };
  form.Item("About1")->trigger();
  EXPECT_EQ(caption, "Tessaly Studio");
  EXPECT_EQ(product, "Tessaly Studio");
  EXPECT_EQ(version, TVersionInfo().FileVersion() + " ");
  EXPECT_EQ(version.rfind("Version ", 0), 0u);
  EXPECT_NE(notice.find("2017"), std::string::npos);
  // A given version text wins; a box that cannot be made says so in the debug log.
  EXPECT_TRUE(ShowAbout(prompts, &form, "Tessaly Studio", "beta", "2017", "Version 2.1.3 (build 15)"));
  EXPECT_EQ(version, "Version 2.1.3 (build 15) beta");
}

TEST_F(ProgramCommandsTest, CheckForUpdatesOnlyFlipsTheSwitchAndItsTick) {
  TTessalyStudioForm form(&prompts);
  QAction* item = form.Item("CheckForUpdates1");
  ASSERT_TRUE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(form.Settings().FCheckForUpdates);
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(form.Settings().FCheckForUpdates);
  EXPECT_TRUE(prompts.Shown.empty());
}

TEST_F(ProgramCommandsTest, ReloadOfferReloadsOnYesAndSaysWhenTheFileNoLongerLoads) {
  test::TempDir dir;
  const std::string movie = dir.Write("movie.mp4", test::SmallMovie());
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(movie, 0));
  const TQuickTimeParser* before = form.Parser(0);
  // Only one answer is queued. The later offers find the queue empty and get the scripted default,
  // which here acts as Yes.
  prompts.Answers = {TPromptAnswer::No};
  ReloadOffer(form, 0);
  EXPECT_EQ(form.Parser(0), before);
  // Declined: the atoms shown are stale until the file is reloaded.
  EXPECT_TRUE(form.Files().View(0).ChangedOnDisk());
  ASSERT_EQ(prompts.Shown.size(), 1u);
  EXPECT_EQ(prompts.Shown[0].Text, "Do you want to reload the file with the new changes?");
  EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::YesNo);

  prompts.Shown.clear();
  ReloadOffer(form, 0);  // Yes
  EXPECT_EQ(form.FileName(0), movie);
  EXPECT_FALSE(form.Files().View(0).ChangedOnDisk());
  EXPECT_TRUE(prompts.Shown.size() == 1);
  std::filesystem::remove(movie);
  ReloadOffer(form, 0);
  // One question from the reload before plus the question and the error from this one make 3. The
  // failed reload also leaves view 0 empty.
  ASSERT_EQ(prompts.Shown.size(), 3u);
  EXPECT_EQ(prompts.Shown[2].Text, "Unsupported file format.");
  EXPECT_EQ(prompts.Shown[2].Caption, "Tessaly Studio");
  EXPECT_FALSE(form.HasFile(0));
}

TEST_F(ProgramCommandsTest, TheQuickViewShowsViewZerosFileAfterEveryLoadAndWhenShownAgain) {
  TTessalyStudioForm form(&prompts);
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  const QString text = form.QuickView()->toPlainText();
  EXPECT_TRUE(text.startsWith("Movie Header\n------------\nCreationTime     : "));
  EXPECT_TRUE(text.contains("Track #1 [Video Track]\n------------\nData Format      : 'avc1'"));
  EXPECT_TRUE(text.contains("Track #2 [Sound Track]"));
  EXPECT_EQ(form.QuickView()->textCursor().position(), 0);
  // A load into view 1 shows view 0's file again.
  form.QuickView()->setPlainText("stale");
  form.SwitchDualMode(true);
  // The marker text set above is gone only if the load refills the pane, with view 0's text and
  // not that of the file in view 1.
  ASSERT_TRUE(form.LoadFile(FixturePath("pcm_s24le_96k.mov"), 1));
  EXPECT_EQ(form.QuickView()->toPlainText(), text);
  form.SwitchDualMode(false);
  form.SwitchQuickView();
  form.QuickView()->setPlainText("stale");
  form.SwitchQuickView();
  EXPECT_EQ(form.QuickView()->toPlainText(), text);
  // A file without moov leaves the pane as it was.
  ASSERT_TRUE(form.UnLoadFile(0));
  form.QuickView()->setPlainText("kept");
  ASSERT_TRUE(form.LoadFile(FixturePath("dash_video_seg1.m4s"), 0));
  EXPECT_EQ(form.QuickView()->toPlainText(), "kept");
}

}  // namespace
}  // namespace tessaly
