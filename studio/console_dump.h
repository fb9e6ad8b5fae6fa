#pragma once
// The console mode of the program and the structure text file, which the
// console mode and the Export Structure command both write. No GUI here.
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tessaly {

class TQuickTimeParser;
class TProtectedFiles;

// Console mode is decided before any window exists: any argument that,
// upper-cased and trimmed, reads -DUMP_TXT, -I or -O.
bool IsConsoleMode(std::span<const std::string> args);

struct TConsoleArguments {
  bool DumpAsked = false;
  std::string InputName;
  std::string OutputName;
};
// One pass over the arguments (without the program name); the value taken
// for -i is itself tested against -o, and the last of a repeated option wins.
TConsoleArguments ScanConsoleArguments(std::span<const std::string> args);

// The eight banner lines of the structure text, each 54 characters.
const std::array<std::string, 8>& ExportBannerLines();

// Writes the structure text of the parser's file to FileName (standard
// output when empty) and answers whether it was written completely. A file
// is written to a temporary file beside it and renamed into place, so a
// failed or cancelled export leaves any older file as it was. FileName
// naming the media file itself, or one of protectedFiles, is refused.
// reason, when given, receives why it failed.
bool ExportTXT(const std::string& FileName, TQuickTimeParser& Parser, std::string* reason = nullptr,
               const TProtectedFiles* protectedFiles = nullptr);

// The export line procedure: Depth x six blanks, Line, CR LF into the export
// being written (nothing when none is).
void WriteExportLine(const std::string& Line, int Depth);

// For a process in console mode: a closed pipe fails the write (exit 1
// and the error line) instead of ending the process silently, and an
// interrupted dump to a file leaves no temporary file behind.
void PrepareConsoleSignals();

// The whole console mode: the empty line, the scan, the dump, the closing
// empty line. Answers the exit code: 0 when a dump was written completely,
// 1 otherwise, with one line on err naming the file and the reason.
int RunConsoleDump(std::span<const std::string> args, std::FILE* out, std::FILE* err);

}  // namespace tessaly
