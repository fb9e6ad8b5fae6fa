/*
 * Keeps a parsed file, its identity and its byte search together, so a view holds all of them
 * after a successful Load and none after a failed one. Load begins by unloading, which means a
 * failure also loses the file that was there before.
 */
#include "studio/view_files.h"

#include "atoms/processing.h"
#include "platform/memory.h"

namespace tessaly {

bool TViewFile::Load(const std::string& fileName, TProgressMessageFunction progress, bool* canceled) {
  Unload();
  if (canceled != nullptr) *canceled = false;
  FParser = std::make_unique<TQuickTimeParser>();
  FParser->SetProgressMessageFunction(progress);
  const bool parsed = FParser->LoadFile(fileName) == S_OK && FParser->FileStream() != nullptr;
  // Asked before the parser is dropped below; a cancel makes the load fail even when the parse
  // itself succeeded.
  const bool stopped = FParser->LoadingCaceled() || IsProcessingCanceled();
  if (!parsed || stopped) {
    if (canceled != nullptr) *canceled = stopped;
    FParser.reset();
    return false;
  }
  FFileName = fileName;
  FIdentity.Add(fileName);
  FHexSearch = std::make_unique<THexSearch>();
  FHexSearch->LoadFile(fileName);
  return true;
}

void TViewFile::Unload() {
  FHexSearch.reset();
  // Noted before the reset, so unloading an empty view skips the memory release.
  const bool hadFile = FParser != nullptr;
  FParser.reset();
  FFileName.clear();
  FIdentity.Clear();
  FChangedOnDisk = false;
  // A file of a million atoms leaves its pages behind unless they are given back.
  if (hadFile) ReleaseFreeMemory();
}

TProtectedFiles TViewFiles::ProtectedFiles() const {
  TProtectedFiles files;
  for (const TViewFile& view : FViews) files.Add(view.Identity());
  return files;
}

}  // namespace tessaly
