#include "studio/gui/hex_edit_form.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <numeric>

#include "capture.h"
#include "gui_support.h"
#include "hex_edit_support.h"
#include "studio/gui/prompts.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Keys as the user types them.
void Type(THexEditForm& form, const QString& keys) {
  // An activation arriving later would take the focus from a cell editor and close it.
  if (QApplication::activeWindow() != &form) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QApplication::processEvents();
  }
  for (const QChar c : keys) {
    // The open cell editor, else the grid, whichever the platform gave the focus.
    QWidget* target = form.Table()->CellEditor() != nullptr ? form.Table()->CellEditor() : form.Table();
    if (c == '\n') {
      QTest::keyClick(target, Qt::Key_Return);
    } else {
      QTest::keyClick(target, c.toLatin1());
    }
    // The cell editor takes Enter through a queued call.
    QApplication::processEvents();
  }
}

QString Cell(THexEditForm& form, int col, std::int64_t row) {
  return form.Model()->data(form.Model()->IndexOf({col, row})).toString();
}

THexCell Current(THexEditForm& form) { return form.Model()->CellOf(form.Table()->currentIndex()); }

class HexEditFormTest : public testing::Test {
 protected:
  void SetUp() override {
    bytes.resize(0x40);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0x30});
    path = dir / "data.bin";
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(file.Open(path));
  }
  bool Edit(std::int64_t offset, std::int64_t size, bool canModify = true) {
    return EditFile(&file, " [test]", canModify, offset, size, prompts);
  }
  std::vector<std::string> Texts() const { return test::ShownTexts(prompts); }

  test::TempFolder dir;
  std::string path;
  Bytes bytes;
  TReadWriteFile file;
  TScriptedPrompts prompts;
};

constexpr const char* kSaveQuestion =
    "This action will permanently change the file content. Are you sure you want to save all changes?";
constexpr const char* kUnsaved = "The changes have not been saved. Do you want to save them?";

TEST_F(HexEditFormTest, TypedBytesAreMarkedStepWithEnterAndOnlyThoseBytesAreSaved) {
  prompts.Answers = {TPromptAnswer::Yes};
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    EXPECT_EQ(form.windowTitle(), "Hex Edit [test]");
    EXPECT_EQ(form.Model()->rowCount(), 2);
    EXPECT_EQ(form.Model()->headerData(1, Qt::Horizontal).toString(), "00");
    EXPECT_EQ(Cell(form, 0, 1), "0x0000000000000000");
    // The cursor starts on the first byte, offset 0x0C.
    EXPECT_EQ(Current(form), (THexCell{13, 1}));
    EXPECT_EQ(Cell(form, 13, 1), "3C");
    Type(form, "4g\n");  // a digit that is not hex becomes 0
    EXPECT_EQ(Cell(form, 13, 1), "40");
    EXPECT_EQ(Current(form), (THexCell{14, 1}));
    Type(form, "\n\nz1\n");
    EXPECT_EQ(Cell(form, 16, 1), "00");
    EXPECT_EQ(Current(form), (THexCell{1, 2}));
    Type(form, "a\n");  // one digit and Enter
    EXPECT_EQ(Cell(form, 1, 2), "A0");
    EXPECT_EQ(form.Model()->data(form.Model()->IndexOf({16, 1}), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(form.Model()->data(form.Model()->IndexOf({16, 1}), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(form.Model()->data(form.Model()->IndexOf({15, 1}), Qt::BackgroundRole).isValid());
    // The characters follow the bytes.
    EXPECT_EQ(Cell(form, 17, 1), QString(12, ' ') + "@=>.");
    // Moving left stops at the first byte; column 17 cannot be reached.
    form.Table()->setCurrentIndex(form.Model()->IndexOf({13, 1}));
    QTest::keyClick(form.Table(), Qt::Key_Left);
    EXPECT_EQ(Current(form), (THexCell{13, 1}));
    QTest::mouseClick(form.Table()->viewport(), Qt::LeftButton, {},
                      form.Table()->visualRect(form.Model()->IndexOf({17, 1})).center());
    EXPECT_EQ(Current(form), (THexCell{13, 1}));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(Edit(0x0C, 8));
  EXPECT_EQ(Texts(), std::vector<std::string>{kSaveQuestion});
  Bytes expected = bytes;
  expected[0x0C] = 0x40;
  expected[0x0F] = 0x00;
  expected[0x10] = 0xA0;
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(HexEditFormTest, ClosingWithUnsavedChangesAsksByEveryWay) {
  using Close = std::function<void(THexEditForm&)>;
  const std::vector<std::pair<const char*, Close>> ways = {
      {"Cancel", [](THexEditForm& f) { QTest::mouseClick(f.CancelButton(), Qt::LeftButton); }},
      {"Escape", [](THexEditForm& f) { QTest::keyClick(f.Table(), Qt::Key_Escape); }},
      {"close button", [](THexEditForm& f) { f.close(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    // No: the edit is dropped, nothing written and no reload offered.
    prompts.Shown.clear();
    prompts.Answers = {TPromptAnswer::No};
    test::ScriptHexEditor(prompts, [close = close](THexEditForm& form) {
      form.Model()->setData(form.Model()->IndexOf({2, 1}), "EE");
      close(form);
      EXPECT_FALSE(form.isVisible());
    });
    EXPECT_FALSE(Edit(0, 0x40));
    EXPECT_EQ(Texts(), std::vector<std::string>{kUnsaved});
    EXPECT_EQ(ReadFileBytes(path), bytes);
  }
  // Yes saves after the usual question; No to that question keeps the editor open.
  prompts.Shown.clear();
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::No, TPromptAnswer::Yes, TPromptAnswer::Yes};
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf({2, 1}), "EE");
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Grid()->ChangedCount(), 1u);
    form.close();
  });
  EXPECT_TRUE(Edit(0, 0x40));
  EXPECT_EQ(Texts(), (std::vector<std::string>{kUnsaved, kSaveQuestion, kUnsaved, kSaveQuestion}));
  Bytes expected = bytes;
  expected[1] = 0xEE;
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(HexEditFormTest, NothingChangedAndReadOnlyEditors) {
  // A byte changed and changed back leaves nothing to save.
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf({1, 1}), "99");
    form.Model()->setData(form.Model()->IndexOf({1, 1}), "30");
    EXPECT_FALSE(form.Model()->data(form.Model()->IndexOf({1, 1}), Qt::BackgroundRole).isValid());
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(Edit(0, 4));
  EXPECT_EQ(Texts(), std::vector<std::string>{"No changes to be saved."});

  // Read-only: the cells take no text, nothing is asked, no reload follows.
  prompts.Shown.clear();
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    EXPECT_FALSE(form.Model()->flags(form.Model()->IndexOf({1, 1})) & Qt::ItemIsEditable);
    EXPECT_FALSE(form.Model()->setData(form.Model()->IndexOf({1, 1}), "99"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(Edit(0, 4, false));
  EXPECT_TRUE(prompts.Shown.empty());
  EXPECT_EQ(ReadFileBytes(path), bytes);

  test::DebugCapture debug;
  EXPECT_FALSE(EditFile(nullptr, "", true, 0, 4, prompts));
  EXPECT_TRUE(debug.Has("rqv: Error in EditFile - invalid filestream."));
}

// The file is cut short behind the editor's back and may not grow again:
// the first run is written, the second fails, and the message says which.
TEST_F(HexEditFormTest, AFailedSaveSaysWhichBytesWereWritten) {
  prompts.Answers = {TPromptAnswer::Yes};
  test::ScriptHexEditor(prompts, [this](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf({3, 1}), "E1");
    form.Model()->setData(form.Model()->IndexOf({4, 1}), "E2");
    form.Model()->setData(form.Model()->IndexOf({9, 3}), "E3");
    std::filesystem::resize_file(path, 0x10);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 0x20;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  });
  test::DebugCapture debug;
  EXPECT_TRUE(Edit(0, 0x40));
  ASSERT_EQ(prompts.Shown.size(), 2u);
  EXPECT_EQ(prompts.Shown[1].Icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.Shown[1].Text,
            "The changes could not all be saved: writing 1 byte(s) at offset 0x0000000000000028 failed: " +
                std::string(std::strerror(EFBIG)) + ".\r\nWritten: 0x2-0x3.\r\nNot written: 0x28.");
  EXPECT_TRUE(debug.Has("rqv: Error in THexEditForm.SaveChanges call..."));
  Bytes expected(bytes.begin(), bytes.begin() + 0x10);
  expected[2] = 0xE1;
  expected[3] = 0xE2;
  EXPECT_EQ(ReadFileBytes(path), expected);
}

// A 100 MiB range opens at once and scrolls to its end; only the cells on
// the screen are ever made.
TEST_F(HexEditFormTest, A100MiBRangeOpensAndScrollsToItsEnd) {
  const std::string big = dir / "big.bin";
  std::filesystem::resize_file(path, 0);
  WriteFileBytes(big, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A});
  std::filesystem::resize_file(big, 104857600 + 16);
  TReadWriteFile bigFile;
  ASSERT_TRUE(bigFile.Open(big));
  test::ScriptHexEditor(prompts, [](THexEditForm& form) {
    EXPECT_EQ(form.Model()->rowCount(), 6553601);
    EXPECT_EQ(Cell(form, 16, 1), "5A");
    form.Table()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(Cell(form, 0, 6553601), "0x0000000006400000");
    EXPECT_EQ(Cell(form, 15, 6553601), "00");
    EXPECT_EQ(Cell(form, 16, 6553601), "");
    EXPECT_GT(form.Table()->rowAt(form.Table()->viewport()->height() - 2), 6553500);
  });
  EXPECT_FALSE(EditFile(&bigFile, "", true, 15, 104857600, prompts));
}

// A picture to look at: TESSALY_SCREENSHOT_DIR names the folder.
TEST_F(HexEditFormTest, Screenshot) {
  const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
  if (folder == nullptr) GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR not set";
  const std::string movie = std::string(TESSALY_FIXTURES_DIR) + "/sample.mp4";
  test::ScriptHexEditor(prompts, [folder](THexEditForm& form) {
    form.Model()->setData(form.Model()->IndexOf({5, 1}), "6D");
    form.Model()->setData(form.Model()->IndexOf({6, 2}), "FF");
    form.Table()->setCurrentIndex(form.Model()->IndexOf({9, 2}));
    QApplication::processEvents();
    EXPECT_TRUE(form.grab().save(QString(folder) + "/screenshot_hex_edit.png"));
  });
  // A copy, so the fixture is never opened for writing.
  const std::string copy = dir / "sample.mp4";
  std::filesystem::copy_file(movie, copy);
  TReadWriteFile writable;
  ASSERT_TRUE(writable.Open(copy));
  EditFile(&writable, " [ftyp]", true, 0, 0x120, prompts);
}

}  // namespace
}  // namespace tessaly
