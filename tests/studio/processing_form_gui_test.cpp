/*
 * Checks the processing window both on its own and through the free functions that reach it by way
 * of a factory. The first two tests drive a form directly and read its text back, covering the
 * line list, its cap and the cancel flag. The last one installs the factory, then shows, cancels,
 * clears and closes in that order, since the window exists only between show and close.
 */
#include "studio/gui/processing_form.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "atoms/processing.h"

namespace tessaly {
namespace {

TEST(ProcessingForm, KeepsItsLinesAndCancelFlag) {
  TProcessingForm form;
  EXPECT_EQ(form.windowTitle(), "Processing...");
  EXPECT_EQ(form.CancelButton()->text(), "Cancel");
  // Both calls on an empty list do nothing, as the text below starts with the first added line.
  form.ReplaceLastLine("nothing to replace");
  form.DeleteLastLine();
  form.AddLine("Loading file a.mp4");
  form.AddLine("Visualising moov atom/box : moov");
  form.AddLine("two");
  EXPECT_EQ(form.ShownText(), "Loading file a.mp4\nVisualising moov atom/box : moov\ntwo");
  form.ReplaceLastLine("three");
  form.AddLine("four");
  form.DeleteLastLine();
  EXPECT_EQ(form.ShownText(), "Loading file a.mp4\nVisualising moov atom/box : moov\nthree");
  form.AddLine("five");
  EXPECT_EQ(form.LineTexts().size(), 4);
  EXPECT_EQ(form.ShownText().count('\n'), 3);
  EXPECT_FALSE(form.Canceled());
  form.CancelButton()->click();
  EXPECT_TRUE(form.Canceled());
  form.DeleteAllLines();
  EXPECT_TRUE(form.ShownText().isEmpty());
}

TEST(ProcessingForm, KeepsItsLatestThousandLines) {
  // A load sends a line per atom: only the latest lines stay.
  TProcessingForm form;
  // 2500 lines less the 1000 kept leave number 1500 as the oldest.
  for (int i = 0; i < 2500; ++i) form.AddLine("Loading moof atom/box : moof " + std::to_string(i));
  const QStringList lines = form.LineTexts();
  ASSERT_EQ(lines.size(), 1000);
  EXPECT_EQ(lines.front(), "Loading moof atom/box : moof 1500");
  EXPECT_EQ(lines.back(), "Loading moof atom/box : moof 2499");
  EXPECT_EQ(form.ShownText().count('\n'), 999);
  form.ReplaceLastLine("done");
  EXPECT_TRUE(form.ShownText().endsWith("moof 2498\ndone"));
}

TEST(ProcessingForm, InstalledFactoryShowsTheWindowForTheProcedures) {
  InstallProcessingForm(nullptr);
  EXPECT_EQ(ProcessingForm(), nullptr);
  ShowProcessingForm();
  auto* form = dynamic_cast<TProcessingForm*>(ProcessingForm());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  AddMessageToProcessingForm("Loading file x");
  EXPECT_FALSE(IsProcessingCanceled());
  form->CancelButton()->click();
  EXPECT_TRUE(IsProcessingCanceled());
  ClearProcessingForm();
  EXPECT_FALSE(IsProcessingCanceled());
  CloseProcessingForm();
  EXPECT_EQ(ProcessingForm(), nullptr);
  // The factory is process-wide state, so it is removed for the tests that follow.
  SetProcessingFormFactory(nullptr);
}

}  // namespace
}  // namespace tessaly
