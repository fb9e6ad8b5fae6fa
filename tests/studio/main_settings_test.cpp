/*
 * Checks that the main window's settings survive a trip through a settings store, and that window
 * rectangles are fitted to a screen. A load fills the settings object and also writes defaults
 * into the store, both for values that are missing and for ones it cannot use. The steps open
 * separate stores on the same key, so a later step sees what an earlier one stored and not its
 * objects. The clamping checks are plain calls that use no store.
 */
#include "studio/main_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "env_scope.h"
#include "platform/settings_store.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

class MainSettings : public testing::Test {
 protected:
  // The folder comes first because the next member's initializer uses its path. Destruction runs
  // the other way, so the environment scope ends while the folder object still exists.
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
};

TEST_F(MainSettings, FirstRunWritesEveryDefaultAndTheyReadBack) {
  TMainSettings first;
  {
    TSettingsStore store(kMainSettingsKey);
    EXPECT_TRUE(LoadRegistry(first, store));
  }
  TSettingsStore store(kMainSettingsKey);
  EXPECT_EQ(store.ReadBool("QuickViewVisible"), true);
  EXPECT_EQ(store.ReadBool("CheckForUpdates"), true);
  EXPECT_EQ(store.ReadBool("EnableFMP4Validation"), false);
  // All 32 bits set, 4294967295, which is above the signed 32-bit maximum.
  EXPECT_EQ(store.ReadInteger("LastUsedModules"), 0xFFFFFFFF);
  EXPECT_EQ(store.ReadInt32("MAX_CTTS_ATOM_ITEMS_COUNT"), 100);
  EXPECT_EQ(store.ReadInt32("Panel1Height"), 341);
  EXPECT_EQ(store.ReadInt32("Panel2Height"), 152);
  EXPECT_EQ(store.ReadInt32("FrameDiagramFrm_Width"), kFrameDiagramDesignPlacement.Width);
  EXPECT_EQ(store.ReadInt32("WindowState"), 0);
  EXPECT_EQ(first.FLastUsedModules, 0xFFFFFFFFu);
  EXPECT_EQ(first.RowLimits[0], 100);
}

TEST_F(MainSettings, ValuesSurviveASaveAndBadOnesAreRewrittenWithTheirDefault) {
  TMainSettings saved;
  // Here the top comes first and the left second, unlike the placement below, which starts with
  // the left.
  saved.FSettings = {10, 20, 800, 600, 300, 2};
  saved.FQuickViewVisible = false;
  // Zero, the largest signed 32-bit value and -1 have to come back unchanged: the load puts no
  // range on row limits.
  saved.RowLimits = {0, 100, 2147483647, 5, 6, 7, -1};
  saved.FLastUsedModules = 0x480E20;
  saved.FCheckForUpdates = false;
  saved.FEnableFMP4Validation = true;
  saved.FrameDiagramFrm = {-30, 40, 500, 200};
  saved.Panel1Height = 250;
  saved.Panel2Height = 90;
  {
    TSettingsStore store(kMainSettingsKey);
    ASSERT_TRUE(SaveRegistry(saved, store));
  }
  {
    TSettingsStore store(kMainSettingsKey);
    // Unusable values take the field's default, not the value saved above, so this height loads as
    // 152 and not 90. A 7 is a number but no accepted window state, and 12abc is not read as 12.
    store.WriteString("Panel2Height", "tall");
    store.WriteString("WindowState", "7");
    store.WriteString("CheckForUpdates", "2");  // any number but 0 is true
    store.WriteString("FormTop", "12abc");
    ASSERT_TRUE(store.Flush());
  }
  TMainSettings loaded;
  {
    TSettingsStore store(kMainSettingsKey);
    ASSERT_TRUE(LoadRegistry(loaded, store));
  }
  EXPECT_EQ(loaded.FSettings.FormTop, 0);
  EXPECT_EQ(loaded.FSettings.FormLeft, 20);
  EXPECT_EQ(loaded.FSettings.FormHeight, 600);
  EXPECT_EQ(loaded.FSettings.TreeViewHeight, 300);
  EXPECT_EQ(loaded.FSettings.WindowState, 0);
  EXPECT_FALSE(loaded.FQuickViewVisible);
  EXPECT_EQ(loaded.RowLimits, saved.RowLimits);
  EXPECT_EQ(loaded.FLastUsedModules, 0x480E20u);
  EXPECT_TRUE(loaded.FCheckForUpdates);
  EXPECT_TRUE(loaded.FEnableFMP4Validation);
  EXPECT_EQ(loaded.FrameDiagramFrm, saved.FrameDiagramFrm);
  EXPECT_EQ(loaded.Panel1Height, 250);
  EXPECT_EQ(loaded.Panel2Height, 152);
  // The bad values were written back with the defaults; the odd true stays as stored.
  TSettingsStore store(kMainSettingsKey);
  EXPECT_EQ(store.ReadString("Panel2Height"), "152");
  EXPECT_EQ(store.ReadString("WindowState"), "0");
  EXPECT_EQ(store.ReadString("FormTop"), "0");
  EXPECT_EQ(store.ReadString("CheckForUpdates"), "2");
}

TEST(ClampToScreen, MovesAndShrinksIntoTheScreen) {
  const TScreenArea screen{0, 0, 1280, 1024};
  const TWindowPlacement fallback{100, 100, 730, 540};
  // The third case moves left to 1280 - 800 = 480 and top to 1024 - 600 = 424. A size of zero or
  // less takes the fallback's size but keeps the position. In the last case left + width exceeds a
  // 32-bit int, and the whole screen still has to come out.
  const struct {
    TWindowPlacement in;
    TWindowPlacement out;
  } cases[] = {
      {{10, 20, 800, 600}, {10, 20, 800, 600}},
      {{-50, -10, 800, 600}, {0, 0, 800, 600}},
      {{1000, 900, 800, 600}, {480, 424, 800, 600}},
      {{10, 10, 5000, 4000}, {0, 0, 1280, 1024}},
      {{10, 10, -5, 0}, {10, 10, 730, 540}},
      {{2147483647, 2147483647, 2147483647, 2147483647}, {0, 0, 1280, 1024}},
  };
  for (const auto& c : cases) {
    const TWindowPlacement out = ClampToScreen(c.in, screen, fallback);
    EXPECT_EQ(out, c.out) << c.in.Left << "," << c.in.Top << " " << c.in.Width << "x" << c.in.Height;
  }
  // A screen that does not start at 0.
  EXPECT_EQ(ClampToScreen({0, 0, 100, 100}, {1280, 50, 1920, 1030}, fallback), (TWindowPlacement{1280, 50, 100, 100}));
  // A negative height becomes 0; no fallback takes its place.
  EXPECT_EQ(ClampHeight(-20, screen), 0);
  EXPECT_EQ(ClampHeight(5000, screen), 1024);
  EXPECT_EQ(ClampHeight(341, screen), 341);
}

}  // namespace
}  // namespace tessaly
