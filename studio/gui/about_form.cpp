/*
 * Builds a fixed-size dialog with three empty labels and an OK button, and fills it just before it
 * is shown. The constructor only lays out the widgets; ShowAbout then sets the title and texts and
 * hands the form to the prompt layer. The form lives on ShowAbout's stack, so it is gone when the
 * call returns.
 */
#include "studio/gui/about_form.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/debug_log.h"
#include "studio/gui/prompts.h"
#include "studio/version_info.h"

namespace tessaly {

std::string RightsNotice(const std::string& year) {
  return "Copyright \u00A9 " + year + " The Tessaly Studio developers. All rights reserved.";
}

TOVAboutForm::TOVAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("OVAboutForm");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  lbProduct = new QLabel(this);
  lbProduct->setObjectName("lbProduct");
  QFont big = lbProduct->font();
  // Scales the inherited font rather than fixing a size: a 10 point default gives 16 points.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  lbProduct->setFont(big);
  lbVersion = new QLabel(this);
  lbVersion->setObjectName("lbVersion");
  lbCopyright = new QLabel(this);
  lbCopyright->setObjectName("lbCopyright");
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 12);
  layout->setSpacing(8);
  layout->addWidget(lbProduct);
  layout->addWidget(lbVersion);
  layout->addSpacing(12);
  layout->addWidget(lbCopyright);
  layout->addWidget(buttons);
  // Ties the dialog to the layout's size hint, so it grows to fit texts set after construction and
  // the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ShowAbout(TPrompts& prompts, QWidget* parent, const std::string& ProductName, const std::string& VersionSuffix,
               const std::string& Year, const std::string& FileVersion) {
  try {
    const std::string version = !FileVersion.empty() ? FileVersion : TVersionInfo().FileVersion();
    TOVAboutForm form(parent);
    form.setWindowTitle(QString::fromStdString(ProductName));
    form.lbProduct->setText(QString::fromStdString(ProductName));
    form.lbVersion->setText(QString::fromStdString(version + " " + VersionSuffix));
    form.lbCopyright->setText(QString::fromStdString(RightsNotice(Year)));
    prompts.ExecDialog(form);
    // True means the box was run, however the user closed it.
    return true;
  } catch (...) {
    DebugLog("rqv: Error in ShowAbout call...");
    return false;
  }
}

}  // namespace tessaly
