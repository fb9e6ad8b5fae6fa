// Properties, About, Check For Updates and Exit.
#include <QAction>
#include <QWidget>

#include "studio/gui/about_form.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/properties_form.h"
#include "studio/gui/view_rules.h"
#include "studio/main_settings.h"

namespace tessaly {

void RegisterProgramCommands(TCommandHost& host) {
  // A changed row limit applies to files loaded afterwards.
  host.ImplementItem("Properties1", "Properties1Click", [&host] { ShowQTProperties(host.Prompts(), host.Window()); });
  host.ImplementItem("About1", "About1Click", [&host] { ShowAbout(host.Prompts(), host.Window(), kProductName, "", "2017"); });
  // Only the stored switch and the tick: the background check runs either way.
  host.ImplementItem("CheckForUpdates1", "CheckForUpdates1Click", [&host] {
    TMainSettings& settings = host.Settings();
    settings.FCheckForUpdates = !settings.FCheckForUpdates;
    host.Item("CheckForUpdates1")->setChecked(settings.FCheckForUpdates);
  });
  host.ImplementItem("Exit1", "Exit1Click", [&host] { host.Window()->close(); });
}

}  // namespace tessaly
