#pragma once
// The families of menu commands, each in its own file, each registering its
// items through the window's command host (command_host.h).
namespace tessaly {

class TCommandHost;

// Export Structure, Copy Text, the searches, Go To Hex Offset, Full Expand
// and Full Collapse (structure_commands.cpp).
void RegisterStructureCommands(TCommandHost& host);
// Hex Edit, Extract, Extract Data, Append, Append Data, Rename (atom_commands.cpp).
void RegisterAtomCommands(TCommandHost& host);
// Disable and enable tracks, demultiplex, remultiplex, moov placement, the
// frame graph (track_commands.cpp).
void RegisterTrackCommands(TCommandHost& host);
// Properties, About, Check For Updates, Exit (program_commands.cpp).
void RegisterProgramCommands(TCommandHost& host);
// The Validation window (validation_commands.cpp).
void RegisterValidationCommands(TCommandHost& host);

// All of them, once, when the window has made its menus.
void RegisterCommandFamilies(TCommandHost& host);

}  // namespace tessaly
