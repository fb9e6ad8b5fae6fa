/*
 * Drives the settings editor through the calls a dialog makes: select a row, change its type or
 * state, apply. The editor works on its own copy of a setting list, so edits show in Row and
 * SidePanel at once but reach the given list only through Apply. The panel holds choice indexes,
 * not values: type 1 is choice 0 and type 3 is choice 2, while state uses 0 for enabled, 1 for
 * disabled and -1 for no selection.
 */
#include "plugin_framework/validation_settings_editor.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using Editor = TValidationSettingsEditor;

// The last two flags say whether the type and whether the state may be changed, in that order.
constexpr TValidationSetting kRows[] = {
    {101, "Start", 1, true, "Start of the run.", 0, false, false},
    {213, "Sequence header", 3, true, "A bad field.", 5, true, true},
    {214, "Odd type", 7, false, "Stored as 7.", 0, true, true},
    {215, "Fixed state", 2, false, "Cannot be switched.", 0, true, false},
};

class SettingsEditor : public ::testing::Test {
 protected:
  SettingsEditor() {
    for (const auto& row : kRows) original.AddItem(&row);
  }
  TValidationSettingList original;
};

TEST_F(SettingsEditor, RowsAndTheFirstSelection) {
  Editor editor(original);
  ASSERT_EQ(editor.RowCount(), 4);
  const Editor::TRowTexts second = editor.Row(1);
  EXPECT_EQ(second.ID, "213");
  EXPECT_EQ(second.Name, "Sequence header");
  EXPECT_EQ(second.Type, "Error");
  EXPECT_EQ(second.Enabled, "Yes");
  EXPECT_EQ(second.Description, "A bad field.");
  EXPECT_EQ(second.Code, "5");
  EXPECT_EQ(editor.Row(2).Type, "Unknown");
  // Four rows end at index 3; an index past them gives empty texts.
  EXPECT_EQ(editor.Row(4).ID, "");
  EXPECT_TRUE(editor.RowEnabled(0));
  EXPECT_FALSE(editor.RowEnabled(2));

  // The first row is shown: an Info row whose type and state are fixed.
  EXPECT_EQ(editor.CurrentlySelectedItemIndex(), 0);
  // A reference, so the checks below see each new selection without asking for the panel again.
  const Editor::TSidePanel& panel = editor.SidePanel();
  EXPECT_EQ(panel.ID, "101");
  EXPECT_EQ(panel.Name, "Start");
  EXPECT_EQ(panel.ReportType, 0);
  EXPECT_FALSE(panel.ReportTypeEnabled);
  EXPECT_EQ(panel.Enabled, 0);
  EXPECT_FALSE(panel.EnabledEnabled);
  EXPECT_EQ(panel.Description, "Start of the run.");

  editor.SelectionChanged(1);
  EXPECT_EQ(panel.ReportType, 2);
  EXPECT_TRUE(panel.ReportTypeEnabled);
  EXPECT_TRUE(panel.EnabledEnabled);
  editor.SelectionChanged(2);  // type 7 leaves the box as it was
  EXPECT_EQ(panel.ID, "214");
  EXPECT_EQ(panel.ReportType, 2);
  EXPECT_EQ(panel.Enabled, 1);
  // There is no row 9, so the call is ignored and the panel keeps row 214.
  editor.SelectionChanged(9);
  EXPECT_EQ(panel.ID, "214");
}

TEST_F(SettingsEditor, EditsChangeOnlyTheWorkingCopyUntilApplied) {
  Editor editor(original);
  editor.SelectionChanged(1);
  // Choice 1 stands for type 2, a warning.
  editor.ReportTypeChanged(1);
  EXPECT_EQ(editor.Row(1).Type, "Warning");
  editor.EnabledChanged(1);
  EXPECT_EQ(editor.Row(1).Enabled, "No");
  EXPECT_EQ(editor.SidePanel().Enabled, 1);
  editor.ReportTypeChanged(3);  // not a choice
  EXPECT_EQ(editor.Row(1).Type, "Warning");

  EXPECT_TRUE(editor.ToggleSelectedEnabled());
  EXPECT_EQ(editor.Row(1).Enabled, "Yes");
  EXPECT_EQ(editor.SidePanel().Enabled, 0);
  editor.SelectionChanged(3);
  // The false answer tells the caller that nothing changed.
  EXPECT_FALSE(editor.ToggleSelectedEnabled());  // state fixed
  EXPECT_EQ(editor.Row(3).Enabled, "No");

  // Cancel: the plug-in's list is as it was.
  EXPECT_EQ(original.GetValidationSetting(1)->_Type, 3);
  // Row 1 arrives as a warning; its state was switched off and on again, so it ends enabled as it
  // began.
  editor.Apply(original);
  EXPECT_EQ(original.GetValidationSetting(1)->_Type, 2);
  EXPECT_TRUE(original.GetValidationSetting(1)->Enabled);
}

TEST_F(SettingsEditor, EnableAndDisableAllRefreshTheShownFirstRow) {
  // The first row has to be switchable here: kRows[0] is fixed and could not show whether the
  // panel is refreshed.
  TValidationSetting switchable = kRows[1];
  // kRows[1] is added again below, so the copy needs an ID of its own to be told apart.
  switchable.ID = 100;
  TValidationSettingList list;
  list.AddItem(&switchable);
  for (const auto& row : kRows) list.AddItem(&row);
  Editor editor(list);
  ASSERT_EQ(editor.CurrentlySelectedItemIndex(), 0);
  EXPECT_EQ(editor.SidePanel().Enabled, 0);

  editor.SetAllEnabled(false);
  EXPECT_EQ(editor.CurrentlySelectedItemIndex(), 0);
  EXPECT_EQ(editor.SidePanel().Enabled, 1);
  const char* afterDisable[] = {"No", "Yes", "No", "No", "No"};  // 101 is fixed
  for (int i = 0; i < 5; ++i) EXPECT_EQ(editor.Row(i).Enabled, afterDisable[i]) << i;

  editor.SelectionChanged(3);
  // The selection was on row 3; switching all rows moves it back to the first.
  editor.SetAllEnabled(true);
  EXPECT_EQ(editor.CurrentlySelectedItemIndex(), 0);
  EXPECT_EQ(editor.SidePanel().ID, "100");
  EXPECT_EQ(editor.SidePanel().Enabled, 0);
  const char* afterEnable[] = {"Yes", "Yes", "Yes", "Yes", "No"};  // 215 is fixed
  for (int i = 0; i < 5; ++i) EXPECT_EQ(editor.Row(i).Enabled, afterEnable[i]) << i;
}

TEST(SettingsEditorEmpty, NoRowsNoPanel) {
  TValidationSettingList empty;
  Editor editor(empty);
  EXPECT_EQ(editor.RowCount(), 0);
  EXPECT_EQ(editor.CurrentlySelectedItemIndex(), -1);
  // With no row selected the edit calls have nothing to act on and must leave the panel blank.
  editor.SetAllEnabled(false);
  editor.ReportTypeChanged(0);
  EXPECT_FALSE(editor.ToggleSelectedEnabled());
  EXPECT_EQ(editor.SidePanel().ID, "");
  EXPECT_EQ(editor.SidePanel().ReportType, -1);
  EXPECT_EQ(editor.SidePanel().Enabled, -1);
}

}  // namespace
}  // namespace tessaly
