// Runs the studio tests inside one QApplication (offscreen unless told otherwise).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The offscreen platform says so each time a window asks what it cannot do.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  if (text.startsWith("QStandardPaths:")) return;
  (void)context;
  fprintf(stderr, "%s\n", qPrintable(text));
  if (type == QtFatalMsg) abort();
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietHandler);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Windows read and write their settings: never the user's own.
  std::string config;
  if (std::getenv("TESSALY_CONFIG_DIR") == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly_config_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) config = pattern;
    setenv("TESSALY_CONFIG_DIR", config.c_str(), 1);
  }
  int result = 0;
  {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!config.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }
  return result;
}
