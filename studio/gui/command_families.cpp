/*
 * Calls each command family's registration function in turn, all on the same host.
 */
#include "studio/gui/command_families.h"

namespace tessaly {

void RegisterCommandFamilies(TCommandHost& host) {
  RegisterStructureCommands(host);
  RegisterAtomCommands(host);
  RegisterTrackCommands(host);
  RegisterProgramCommands(host);
  RegisterValidationCommands(host);
}

}  // namespace tessaly
