/*
 * Tests both ways the program asks the user: the scripted prompts, which answer from queues and
 * record the requests, and the Qt ones, which open real modal dialogs. A modal call blocks until
 * its dialog closes, so the Qt tests first arm WhenShown and then make the call; its timer fires
 * inside the dialog's own event loop and acts for the user.
 */
#include "studio/gui/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

#include "gui_support.h"

namespace tessaly {
namespace {

TEST(ScriptedPrompts, AnswersInOrderThenCancelsAndNeverStartsAViewer) {
  TScriptedPrompts prompts;
  // One answer for three input requests: the first takes it and the other two find the queue
  // empty, which counts as a cancel.
  prompts.InputAnswers = {std::string("ftyp")};
  prompts.SaveAnswers = {TSaveAnswer{"/tmp/out.log", 1}};
  EXPECT_EQ(prompts.InputBox("Search", "Search Text:", "last"), "ftyp");
  // Cancelled: the input box answers its default, the query nothing.
  EXPECT_EQ(prompts.InputBox("Search", "Search Text:", "last"), "last");
  EXPECT_EQ(prompts.InputQuery("Go To Hex Offset", "Hex Offset : ", "0x00000000"), std::nullopt);
  ASSERT_EQ(prompts.Inputs.size(), 3u);
  EXPECT_EQ(prompts.Inputs[2].Caption, "Go To Hex Offset");
  EXPECT_EQ(prompts.Inputs[2].Text, "0x00000000");

  const std::vector<TFileFilter> filters = {{"Text File (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
  const auto saved = prompts.SaveFileName(filters);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->FileName, "/tmp/out.log");
  EXPECT_EQ(saved->FilterIndex, 1);
  EXPECT_EQ(prompts.SaveFileName(filters, "x.txt"), std::nullopt);
  ASSERT_EQ(prompts.SaveDialogs.size(), 2u);
  EXPECT_EQ(prompts.SaveDialogs[1].FileName, "x.txt");

  prompts.SetClipboardText("0x0000000000000000 ftyp");
  EXPECT_EQ(prompts.Clipboard, "0x0000000000000000 ftyp");
  // A refused open is still recorded, so a test can check what would have been opened.
  prompts.DesktopOpens = false;
  EXPECT_FALSE(prompts.OpenWithDesktop("/tmp/report.pdf"));
  EXPECT_EQ(prompts.OpenedWithDesktop, std::vector<std::string>{"/tmp/report.pdf"});
}

// Runs action on the modal dialog as soon as it is shown.
template <typename Dialog, typename F>
void WhenShown(F action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    // The cast gives null while no modal dialog is up or when it is of another type, and the timer
    // then tries again 5 ms later.
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      // Stopped before action runs, so it cannot fire twice on one dialog, even if action runs an
      // event loop.
      timer->stop();
      timer->deleteLater();
      action(dialog);
    }
  });
  timer->start();
}

TEST(QtPrompts, SaveDialogAnswersNameAndFilterIndex) {
  test::TempDir dir;
  TQtPrompts prompts(nullptr);
  const std::string name = dir.Path() + "/structure.log";
  WhenShown<QFileDialog>([name](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().at(1));
    dialog->selectFile(QString::fromStdString(name));
    // QFileDialog makes accept protected, while QDialog has it public, so the call goes through
    // the base.
    static_cast<QDialog*>(dialog)->accept();
  });
  const auto answer = prompts.SaveFileName({{"Text File (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->FileName, name);
  // Filter indexes count from 0: the test picked the second of two.
  EXPECT_EQ(answer->FilterIndex, 1);

  WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(prompts.SaveFileName({}), std::nullopt);
}

TEST(QtPrompts, InputQueryAndClipboard) {
  TQtPrompts prompts(nullptr);
  WhenShown<QInputDialog>([](QInputDialog* dialog) {
    EXPECT_EQ(dialog->textValue(), "free");
    EXPECT_EQ(dialog->labelText(), "Enter four letter atom/box name : ");
    dialog->setTextValue("skip");
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(prompts.InputQuery("Atom/Box Name", "Enter four letter atom/box name : ", "free"), "skip");
  WhenShown<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(prompts.InputBox("Search", "Search Text:", "moov"), "moov");

  prompts.SetClipboardText("Copied line");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Copied line");
}

}  // namespace
}  // namespace tessaly
