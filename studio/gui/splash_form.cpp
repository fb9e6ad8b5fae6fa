/*
 * Keeps one splash window in a static owner and paints it without an image file. ShowSplash
 * replaces the window, gives it the product name and shows it; showing starts the timer that
 * closes it. Closing only hides the window, so the object remains until it is replaced, freed
 * through FreeSplash or dropped when the application object is destroyed.
 */
#include "studio/gui/splash_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "platform/debug_log.h"
#include "studio/gui/window_placement.h"

namespace tessaly {
namespace {

std::unique_ptr<TSplashForm>& Splash() {
  static std::unique_ptr<TSplashForm> splash;
  return splash;
}

// Widgets must go before the application object does.
void FreeSplashAtExit() { Splash().reset(); }

QLabel* MakeLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& color) {
  auto* label = new QLabel(parent);
  label->setGeometry(geometry);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // Clicks pass through the labels to the form, whose mousePressEvent closes it; the labels cover
  // much of its area.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

TSplashForm::TSplashForm() : QWidget(nullptr) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
  // The main window keeps the keyboard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(484, 238);
  setFont(QFont("Tahoma"));

  QFont nameFont("Arial", 47, QFont::Bold);
  nameFont.setStyleHint(QFont::SansSerif);
  // The shadow is created first, so the white label lies on top of it. The centers are (243,
  // 132.5) and (241, 130), which puts the shadow 2 pixels right and 2.5 down.
  lbProductNameShadow = MakeLabel(this, QRect(1, 59, 484, 147), nameFont, QColor(0x00, 0x00, 0x80));
  lbProductName = MakeLabel(this, QRect(-1, 71, 484, 118), nameFont, Qt::white);
  QFont noticeFont("Tahoma", 8);
  noticeFont.setStyleHint(QFont::SansSerif);
  lbCopyRight = MakeLabel(this, QRect(0, 206, 484, 24), noticeFont, Qt::white);

  Timer1 = new QTimer(this);
  Timer1->setInterval(3000);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &QWidget::close);
}

void TSplashForm::SetProductName(const QString& productName) {
  lbProductNameShadow->setText(productName);
  lbProductName->setText(productName);
  lbCopyRight->setText("Copyright \u00A9 The Tessaly Studio developers. All rights reserved.");
}

QString TSplashForm::ProductName() const { return lbProductName->text(); }

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The three seconds count from the moment the window is shown, and showing it again restarts
  // them.
  Timer1->start();
}

void TSplashForm::mousePressEvent(QMouseEvent* event) {
  (void)event;
  close();
}

void TSplashForm::paintEvent(QPaintEvent* event) {
  (void)event;
  // The picture: a deep blue field with a lighter band.
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0.0, QColor(0x1B, 0x3A, 0x6B));
  gradient.setColorAt(0.5, QColor(0x3C, 0x6E, 0xB4));
  gradient.setColorAt(1.0, QColor(0x12, 0x26, 0x48));
  painter.fillRect(rect(), gradient);
  painter.setPen(QColor(0xFF, 0xFF, 0xFF, 60));
  // Each line climbs one pixel per pixel to the right. Starting at minus the height covers the
  // left side too: the line from x = -238 ends at the top left corner.
  for (int x = -height(); x < width(); x += 22) painter.drawLine(x, height(), x + height(), 0);
}

bool ShowSplash(const std::string& productName, QWidget* mainForm) {
  return GuardedLine("Error in ShowSplash call...", false, [&] {
    // A static initializer runs once, so repeated calls register the exit routine a single time.
    static const bool freedAtExit = (qAddPostRoutine(FreeSplashAtExit), true);
    (void)freedAtExit;
    Splash() = std::make_unique<TSplashForm>();
    TSplashForm* splash = Splash().get();
    if (mainForm != nullptr) new TCenteredOn(splash, mainForm);
    splash->SetProductName(QString::fromStdString(productName));
    splash->show();
    return true;
  });
}

// Still answers the window after it was closed by the timer or a click. A pointer from here is
// invalid after FreeSplash or another ShowSplash.
TSplashForm* SplashForm() { return Splash().get(); }

void FreeSplash() { Splash().reset(); }

}  // namespace tessaly
