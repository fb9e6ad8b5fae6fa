#pragma once
// Files on disk for the window tests.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "box_builder.h"
#include "capture.h"
#include "studio/gui/prompts.h"
#include "studio/gui/tree_store.h"

namespace tessaly::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly_gui_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string file = path_ + "/" + name;
    WriteFileBytes(file, bytes);
    return file;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A small media file: ftyp, moov, free, moof, mfra, mdat.
inline Bytes SmallMovie() {
  return File({Box("ftyp").code("isom").u32(512).code("isom").code("mp41"),
               Box("moov").child(Box("mvhd").full(0, 0).zeros(96)),
               Box("free").zeros(20),
               Box("moof").child(Box("mfhd").full(0, 0).u32(1)),
               Box("mfra").child(Box("mfro").full(0, 0).u32(16)),
               Box("mdat").text("0123456789abcdef0123456789ABCDEF\x7F\xA0\xAD\xFF")});
}

// The first node that match accepts, node itself included, depth first in tree order.
inline const TTreeStoreNode* FindNode(const TTreeStoreNode* node,
                                      const std::function<bool(const TTreeStoreNode&)>& match) {
  if (match(*node)) return node;
  for (const TTreeStoreNode* child : node->Children) {
    if (const TTreeStoreNode* found = FindNode(child, match)) return found;
  }
  return nullptr;
}

// The first node whose text holds part.
inline const TTreeStoreNode* FindNode(const TTreeStoreNode* node, const std::string& part) {
  return FindNode(node, [&part](const TTreeStoreNode& n) { return n.Text.find(part) != std::string::npos; });
}

// The texts of the message boxes shown, in order.
inline std::vector<std::string> ShownTexts(const TScriptedPrompts& prompts) {
  std::vector<std::string> texts;
  for (const TPromptMessage& m : prompts.Shown) texts.push_back(m.Text);
  return texts;
}

// Lets queued events and zero timers run.
inline void Pump(int ms = 20) {
  QElapsedTimer timer;
  timer.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (timer.elapsed() < ms);
}

// Gives widget the focus in window. The splash and the progress window may
// have taken the activation and their last events can arrive late, so it
// tries a few times.
inline void TryFocus(QWidget& window, QWidget* widget) {
  for (int attempt = 0; attempt < 50 && QApplication::focusWidget() != widget; ++attempt) {
    QApplication::setActiveWindow(&window);
    widget->setFocus();
    Pump(5);
  }
}

}  // namespace tessaly::test
