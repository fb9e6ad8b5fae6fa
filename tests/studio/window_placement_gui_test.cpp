// The splash and the progress window over the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include "atoms/processing.h"
#include "gui_support.h"
#include "studio/gui/processing_form.h"
#include "studio/gui/splash_form.h"

namespace tessaly {
namespace {

using test::Pump;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

void ExpectCentredOn(const QWidget& window, const QWidget& owner) {
  // Within the rounding of two halves and a frame drawn only once shown.
  EXPECT_LE((window.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 6)
      << "window at " << window.frameGeometry().x() << "," << window.frameGeometry().y();
}

TEST(WindowPlacement, TheProgressWindowStaysOverItsMainWindowAndPaintsAtOnce) {
  QWidget main;
  main.setGeometry(50, 50, 800, 600);
  main.show();
  Pump();
  PaintCounter counter;
  SetProcessingFormFactory([&]() -> std::unique_ptr<IProcessingForm> {
    auto form = std::make_unique<TProcessingForm>(&main);
    form->installEventFilter(&counter);
    return form;
  });
  // A pump just now: the next one is a second away.
  PumpMessagesThrottled();
  ShowProcessingForm();
  auto* form = dynamic_cast<TProcessingForm*>(ProcessingForm());
  ASSERT_NE(form, nullptr);
  EXPECT_GT(counter.paints, 0);
  ASSERT_NE(form->windowHandle(), nullptr);
  EXPECT_EQ(form->windowHandle()->transientParent(), main.windowHandle());
  ExpectCentredOn(*form, main);
  // The window manager puts the main window elsewhere after it was shown.
  main.move(300, 200);
  Pump();
  ExpectCentredOn(*form, main);
  CloseProcessingForm();
  SetProcessingFormFactory(nullptr);
}

TEST(WindowPlacement, TheSplashFollowsTheMainWindowToItsFinalPlace) {
  QWidget main;
  main.setGeometry(0, 0, 900, 700);
  main.show();
  Pump();
  ASSERT_TRUE(ShowSplash("Tessaly Studio", &main));
  ASSERT_NE(SplashForm(), nullptr);
  ExpectCentredOn(*SplashForm(), main);
  main.move(400, 150);
  Pump();
  ExpectCentredOn(*SplashForm(), main);
  FreeSplash();
}

}  // namespace
}  // namespace tessaly
