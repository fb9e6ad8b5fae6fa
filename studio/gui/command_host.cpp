/*
 * Sets a loaded view's changed-on-disk flag and turns commands away, with an error box, while it
 * is set.
 */
#include "studio/gui/command_host.h"

#include "studio/gui/hex_view.h"
#include "studio/gui/prompts.h"
#include "studio/view_files.h"

namespace tessaly {

bool UnchangedOnDiskGuard(TCommandHost& host, int view) {
  if (!host.Files().View(view).ChangedOnDisk()) return true;
  host.Prompts().Error(kChangedOnDiskMessage);
  return false;
}

void MarkChangedOnDisk(TCommandHost& host, int view) {
  TViewFile& file = host.Files().View(view);
  if (!file.IsLoaded()) return;
  file.SetChangedOnDisk(true);
  // Otherwise the hex view could keep showing old bytes.
  if (THexView* hex = host.HexView(view)) hex->Reread();
}

}  // namespace tessaly
