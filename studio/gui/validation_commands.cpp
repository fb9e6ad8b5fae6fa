/*
 * Registers the command that opens the validation window for the selected tree view's file, after
 * a view is found and FileGuard agrees.
 */
#include "platform/modules.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/validation_form.h"
#include "studio/main_settings.h"
#include "studio/view_files.h"

namespace tessaly {

void RegisterValidationCommands(TCommandHost& host) {
  host.ImplementItem("Validation1", "Validation1Click", [&host] {
    const int view = TreeViewOrError(host, "There is no file selected.");
    if (view < 0 || !FileGuard(host, view)) return;
    // The views stay as they are while the window is open.
    TBusyScope busy(host);
    // The mask is passed by reference, so the modules ticked at the close land directly in the
    // settings.
    ShowKestrixValidation(ModulesFolder(), host.Files().View(view).FileName(), kProgramValidationModules,
                          host.Settings().FLastUsedModules, host.Prompts(), host.Files().ProtectedFiles(),
                          host.Window());
  });
}

}  // namespace tessaly
