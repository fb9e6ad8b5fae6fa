#include "studio/view_files.h"

#include "atoms/processing.h"

namespace tessaly {

bool TViewFile::Load(const std::string& fileName, TProgressMessageFunction progress, bool* canceled) {
  Unload();
  if (canceled != nullptr) *canceled = false;
  FParser = std::make_unique<TQuickTimeParser>();
  FParser->SetProgressMessageFunction(progress);
  const bool parsed = FParser->LoadFile(fileName) == S_OK && FParser->FileStream() != nullptr;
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
  FParser.reset();
  FFileName.clear();
  FIdentity.Clear();
  FChangedOnDisk = false;
}

TProtectedFiles TViewFiles::ProtectedFiles() const {
  TProtectedFiles files;
  for (const TViewFile& view : FViews) files.Add(view.Identity());
  return files;
}

}  // namespace tessaly
