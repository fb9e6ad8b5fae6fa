#pragma once
// The About box: the product's name, its version and the rights notice.
#include <QDialog>
#include <string>

class QLabel;

namespace tessaly {

class TPrompts;

// The maker's rights notice for the year.
std::string RightsNotice(const std::string& year);

class TOVAboutForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TOVAboutForm(QWidget* parent = nullptr);

  QLabel* lbProduct = nullptr;
  QLabel* lbVersion = nullptr;
  QLabel* lbCopyright = nullptr;
};

// The version text is FileVersion when given, else the running program's
// from its version information; shown modally through the prompt layer.
// False (with its debug line) when the box could not be made.
bool ShowAbout(TPrompts& prompts, QWidget* parent, const std::string& ProductName, const std::string& VersionSuffix,
               const std::string& Year, const std::string& FileVersion = "");

}  // namespace tessaly
