#include <cstdint>

#include "platform/modules.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/prompts.h"
#include "studio/gui/validation_form.h"
#include "studio/view_files.h"

namespace tessaly {
namespace {

// The modules ticked in the Validation window last time.
std::uint32_t& LastUsedModules(TCommandHost&) {
  static std::uint32_t lastUsed = 0xFFFFFFFF;
  return lastUsed;
}

}  // namespace

void RegisterValidationCommands(TCommandHost& host) {
  host.ImplementItem("Validation1", "Validation1Click", [&host] {
    const int view = host.TreeCommandView();
    if (view < 0) {
      host.Prompts().Error("There is no file selected.");
      return;
    }
    const TViewFile& file = host.Files().View(view);
    if (!file.IsLoaded()) {
      host.Prompts().Error("There is no file loaded.");
      return;
    }
    // The views stay as they are while the window is open.
    TBusyScope busy(host);
    ShowKestrixValidation(ModulesFolder(), file.FileName(), kProgramValidationModules, LastUsedModules(host),
                          host.Prompts(), host.Files().ProtectedFiles(), host.Window());
  });
}

}  // namespace tessaly
