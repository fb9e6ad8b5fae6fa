#pragma once
// The files of the main window's two views as the commands, the file tools'
// callers and the tests see them, without any window: each view's parsed
// file with its open stream and its byte search, and whether the file
// changed on disk since.
#include <array>
#include <memory>
#include <string>

#include "atoms/parser.h"
#include "platform/callbacks.h"
#include "platform/output_file.h"
#include "studio/hex_search.h"

namespace tessaly {

class TViewFile {
 public:
  TViewFile() = default;
  TViewFile(const TViewFile&) = delete;
  TViewFile& operator=(const TViewFile&) = delete;

  // Parses the file, with progress as the parser's progress function. A
  // failed or cancelled parse leaves the view empty; canceled tells which.
  bool Load(const std::string& fileName, TProgressMessageFunction progress = {}, bool* canceled = nullptr);
  // Stops and joins the byte search first.
  void Unload();

  bool IsLoaded() const { return FParser != nullptr; }
  TQuickTimeParser* Parser() const { return FParser.get(); }
  // The open file; nullptr when nothing is loaded.
  const TByteSource* Stream() const { return FParser != nullptr ? FParser->FileStream() : nullptr; }
  // Empty when nothing is loaded.
  const std::string& FileName() const { return FFileName; }
  // The search of the file's bytes; nullptr when nothing is loaded.
  THexSearch* HexSearch() const { return FHexSearch.get(); }
  // The file loaded, by identity (so a rename or another path still names it).
  const TProtectedFiles& Identity() const { return FIdentity; }

  // Set after an in-place change the view was not reloaded for: its atoms no
  // longer describe the bytes on disk. Cleared by Load and Unload.
  bool ChangedOnDisk() const { return FChangedOnDisk; }
  void SetChangedOnDisk(bool changed) { FChangedOnDisk = changed; }

 private:
  std::unique_ptr<THexSearch> FHexSearch;
  std::unique_ptr<TQuickTimeParser> FParser;
  std::string FFileName;
  TProtectedFiles FIdentity;
  bool FChangedOnDisk = false;
};

// View 0 and view 1.
class TViewFiles {
 public:
  // Any other number means view 0, as the window's views do.
  TViewFile& View(int view) { return FViews[view == 1 ? 1 : 0]; }
  const TViewFile& View(int view) const { return FViews[view == 1 ? 1 : 0]; }
  // Both views' loaded files: no output may replace either.
  TProtectedFiles ProtectedFiles() const;

 private:
  std::array<TViewFile, 2> FViews;
};

}  // namespace tessaly
