#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"

namespace tessaly {

void RegisterStructureCommands(TCommandHost& host) { static_cast<void>(host); }

}  // namespace tessaly
