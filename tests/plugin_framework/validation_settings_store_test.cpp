/*
 * Checks how a setting list is loaded from and saved to the settings store, where a row's values
 * are named after its ID, such as 213_Enabled and 213_Type. Loading takes a stored value only for
 * a field the user may change, and writes the built-in value for such a field when none can be
 * read. Saving writes both values of every row, fixed or not. Each test points TESSALY_CONFIG_DIR
 * into a new folder, so it begins with an empty store.
 */
#include <gtest/gtest.h>

#include "env_scope.h"
#include "platform/settings_store.h"
#include "plugin_framework/validation_settings.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

constexpr const char* kKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\TestProbe\\ValidationSettings\\";

// The four rows cover the four combinations of changeable type and changeable state.
constexpr TValidationSetting kRows[] = {
    {101, "Start", 1, true, "", 0, false, false},
    {213, "Both changeable", 3, true, "", 0, true, true},
    {214, "Fixed type", 2, true, "", 0, false, true},
    {215, "Fixed state", 2, false, "", 0, true, false},
};

class ValidationSettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& row : kRows) list.AddItem(&row);
  }
  std::optional<std::int32_t> Stored(const char* name) const { return TSettingsStore(kKey).ReadInt32(name); }
  void Store(std::initializer_list<std::pair<const char*, const char*>> values) {
    TSettingsStore store(kKey);
    for (const auto& [name, value] : values) store.WriteString(name, value);
    // A failed ASSERT leaves only this helper; the calling test would go on.
    ASSERT_TRUE(store.Flush());
  }

  // Must stay above config, whose initialiser uses it; members are destroyed in reverse, so the
  // folder also outlives config.
  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  TValidationSettingList list;
};

TEST_F(ValidationSettingsStore, FirstLoadWritesTheChangeableBuiltInValues) {
  ASSERT_TRUE(list.LoadFromRegistry(kKey));
  EXPECT_EQ(Stored("101_Enabled"), std::nullopt);
  EXPECT_EQ(Stored("101_Type"), std::nullopt);
  EXPECT_EQ(Stored("213_Enabled"), 1);
  EXPECT_EQ(Stored("213_Type"), 3);
  EXPECT_EQ(Stored("214_Enabled"), 1);
  EXPECT_EQ(Stored("214_Type"), std::nullopt);
  EXPECT_EQ(Stored("215_Enabled"), std::nullopt);
  EXPECT_EQ(Stored("215_Type"), 2);
  EXPECT_TRUE(list.GetValidationSettingFromID(213)->Enabled);
  EXPECT_FALSE(list.GetValidationSettingFromID(215)->Enabled);
}

TEST_F(ValidationSettingsStore, StoredValuesApplyOnlyWhereTheUserMayChange) {
  Store({{"101_Enabled", "0"}, {"101_Type", "3"}, {"213_Enabled", "0"}, {"213_Type", "7"},
         {"214_Enabled", "-1"}, {"214_Type", "1"}, {"215_Enabled", "1"}, {"215_Type", "not a number"}});
  ASSERT_TRUE(list.LoadFromRegistry(kKey));
  // Copies the row and dereferences the lookup unchecked, so it may only be asked for IDs in
  // kRows.
  const auto row = [&](std::int32_t id) { return *list.GetValidationSettingFromID(id); };
  EXPECT_TRUE(row(101).Enabled);
  EXPECT_EQ(row(101)._Type, 1);
  EXPECT_FALSE(row(213).Enabled);
  EXPECT_EQ(row(213)._Type, 7);  // unchecked
  EXPECT_TRUE(row(214).Enabled);  // any value but 0
  EXPECT_EQ(row(214)._Type, 2);
  EXPECT_FALSE(row(215).Enabled);
  EXPECT_EQ(row(215)._Type, 2);
  // Values of fixed fields stay as stored; a bad value gets the built-in one.
  EXPECT_EQ(Stored("101_Type"), 3);
  EXPECT_EQ(Stored("214_Type"), 1);
  EXPECT_EQ(Stored("215_Type"), 2);
}

TEST_F(ValidationSettingsStore, SaveWritesEveryRowAndLoadsBack) {
  list.GetValidationSetting(1)->Enabled = false;
  list.GetValidationSetting(1)->_Type = 2;
  ASSERT_TRUE(list.SaveToRegistry(kKey));
  // Row 101 is fixed in both fields, yet a save stores them, unlike the first load.
  EXPECT_EQ(Stored("101_Enabled"), 1);
  EXPECT_EQ(Stored("101_Type"), 1);
  EXPECT_EQ(Stored("215_Enabled"), 0);

  // This list starts with row 213 enabled and of type 3, so the values checked below can only come
  // from the store.
  TValidationSettingList again;
  for (const auto& row : kRows) again.AddItem(&row);
  ASSERT_TRUE(again.LoadFromRegistry(kKey));
  EXPECT_FALSE(again.GetValidationSettingFromID(213)->Enabled);
  EXPECT_EQ(again.GetValidationSettingFromID(213)->_Type, 2);
}

TEST_F(ValidationSettingsStore, SaveThatCannotWriteAnswersFalse) {
  // A plain file at this path keeps the store's folder from being created, which makes the write
  // fail.
  test::WriteFileText(dir / "config", "a file where the folder should be");
  EXPECT_FALSE(list.SaveToRegistry(kKey));
  EXPECT_TRUE(list.LoadFromRegistry(kKey));  // reading nothing still answers true
  EXPECT_TRUE(list.GetValidationSettingFromID(213)->Enabled);
}

}  // namespace
}  // namespace tessaly
