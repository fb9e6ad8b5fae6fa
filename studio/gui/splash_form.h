#pragma once
#include <QWidget>
#include <string>

class QLabel;
class QTimer;

namespace tessaly {

// Borderless window with the product name, closed after three seconds or at a click.
class TSplashForm final : public QWidget {
  Q_OBJECT
 public:
  TSplashForm();
  void SetProductName(const QString& productName);
  QString ProductName() const;
  QTimer* Timer() const { return Timer1; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* lbProductNameShadow;
  QLabel* lbProductName;
  QLabel* lbCopyRight;
  QTimer* Timer1;
};

// Shows the splash over mainForm (or at its default place without one).
bool ShowSplash(const std::string& productName, QWidget* mainForm);
// The splash window while the program runs, else nullptr.
TSplashForm* SplashForm();
// Frees the splash window at the end of the program.
void FreeSplash();

}  // namespace tessaly
