#include "studio/console_dump.h"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "atoms/parser.h"
#include "atoms/processing.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/output_file.h"
#include "platform/version.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/export_text.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramName = "TessalyStudio";
constexpr std::size_t kBannerWidth = 54;

std::string BannerLine(std::string_view text) {
  const std::size_t inner = kBannerWidth - 4;
  const std::size_t left = text.size() < inner ? (inner - text.size()) / 2 : 0;
  std::string line = "//";
  line.append(left, ' ');
  line += text.substr(0, inner);
  line.append(kBannerWidth - 2 - line.size(), ' ');
  line += "//";
  return line;
}

// Hands the structure text's blocks to the stream or the output file.
class TExportWriter {
 public:
  explicit TExportWriter(std::FILE* file) : file_(file) {}
  explicit TExportWriter(TSafeOutputFile& output) : output_(&output) {}

  bool Write(std::string_view block) {
    if (failed_) return false;
    if (output_ != nullptr) {
      if (!output_->Write(block.data(), static_cast<std::int64_t>(block.size()))) failed_ = true;
    } else if (std::fwrite(block.data(), 1, block.size(), file_) != block.size()) {
      Fail(errno);
    }
    return !failed_;
  }

  // After the last block: the stream flushed.
  bool Finish() {
    if (!failed_ && file_ != nullptr && std::fflush(file_) != 0) Fail(errno);
    return !failed_;
  }

  std::string Error() const { return output_ != nullptr ? output_->Error() : std::strerror(error_); }

 private:
  void Fail(int error) {
    failed_ = true;
    error_ = error != 0 ? error : EIO;
  }

  std::FILE* file_ = nullptr;
  TSafeOutputFile* output_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

// The export being written; one at a time, on the thread that exports.
TExportText* gExportText = nullptr;

class TCurrentExport {
 public:
  explicit TCurrentExport(TExportText& text) { gExportText = &text; }
  ~TCurrentExport() { gExportText = nullptr; }
  TCurrentExport(const TCurrentExport&) = delete;
  TCurrentExport& operator=(const TCurrentExport&) = delete;
};

// Writes a structure text through writer: the banner, the text file's
// name, the media file's size and the heading, then the atom lines that
// body(exportLine, reason) emits. False with reason when the body failed,
// writing failed or the progress window's Cancel stopped a table part-way.
template <typename Body>
bool WriteStructureText(TExportWriter& writer, const std::string& fileName, std::int64_t mediaSize, Body&& body,
                        std::string& reason) {
  // An earlier cancelled job must not cut this export short.
  if (IProcessingForm* form = ProcessingForm()) form->SetCanceled(false);

  TExportText text([&writer](std::string_view block) { return writer.Write(block); });
  TCurrentExport current(text);
  for (const std::string& line : ExportBannerLines()) WriteExportLine(line, 0);
  WriteExportLine("", 0);
  WriteExportLine("FileName: " + fileName, 0);
  WriteExportLine(fmt::format("FileSize: 0x{:016X}", static_cast<std::uint64_t>(mediaSize)), 0);
  WriteExportLine("", 0);
  WriteExportLine("Atom/Box structure", 0);
  WriteExportLine("", 0);
  // The formatters write straight into the text's buffer.
  const TExportLineProc exportLine(text);
  if (!body(exportLine, reason)) return false;
  // A line given up for want of memory leaves the text incomplete.
  if (TAllocationWatch::CurrentFailed()) {
    reason = "out of memory";
    return false;
  }
  if (IsProcessingCanceled()) {
    reason = "the export was cancelled";
    return false;
  }
  if (!text.Flush() || !writer.Finish()) {
    reason = writer.Error();
    return false;
  }
  return true;
}

// The structure text to fileName, or to out when it is empty. A file is
// written through the safe output file: a temporary file renamed into place
// only when the whole text is there; never over the media file or a
// protected file.
template <typename Body>
bool WriteStructureTextTo(const std::string& fileName, const std::string& mediaName, std::int64_t mediaSize,
                          const TProtectedFiles* protectedFiles, std::FILE* out, Body&& body, std::string& reason) {
  if (fileName.empty()) {
    TExportWriter writer(out);
    return WriteStructureText(writer, fileName, mediaSize, body, reason);
  }
  TProtectedFiles input;
  if (!mediaName.empty()) input.Add(mediaName);
  if (input.Contains(fileName)) {
    reason = "it is the media file being dumped";
    return false;
  }
  TSafeOutputFile output;
  if (!output.Open(fileName, protectedFiles)) {
    reason = output.Error();
    return false;
  }
  TExportWriter writer(output);
  if (!WriteStructureText(writer, fileName, mediaSize, body, reason)) return false;
  if (!output.Commit()) {
    reason = output.Error();
    return false;
  }
  return true;
}

// Runs an export inside the guard: a named failure gets its debug line
// here, an exception the guard's.
template <typename Export>
bool GuardedExport(std::string& reason, Export&& run) {
  reason.clear();
  TAllocationWatch watch;
  const bool ok = GuardedLine("Error in ExportTXT call...", false, run);
  if (!ok && reason.empty()) reason = watch.Failed() ? "out of memory" : "an unexpected error";
  else if (!ok) DebugLog("Error in ExportTXT - " + reason);
  return ok;
}

// Why a file did not load: the parser's own reason, else what the file is.
std::string LoadFailure(const std::string& fileName, const TQuickTimeParser& parser) {
  if (!parser.LoadFailure().empty()) return parser.LoadFailure();
  std::error_code ec;
  const fs::file_status status = fs::status(fileName, ec);
  if (!fs::exists(status)) return "no such file";
  if (fs::is_directory(status)) return "it is a folder";
  if (!fs::is_regular_file(status)) return "it is not a regular file";
  if (::access(fileName.c_str(), R_OK) != 0) return std::strerror(errno);
  return "it could not be read as a media file";
}

// The structure text of a loaded file (FileName empty: to out).
bool ExportTo(const std::string& fileName, TQuickTimeParser& parser, const TProtectedFiles* protectedFiles,
              std::FILE* out, std::string& reason) {
  return GuardedExport(reason, [&] {
    const TByteSource* source = parser.FileStream();
    if (source == nullptr || parser.MainAtom() == nullptr) {
      reason = "no media file is loaded";
      return false;
    }
    return WriteStructureTextTo(fileName, source->FileName(), source->Size(), protectedFiles, out,
                                [&](const TExportLineProc& exportLine, std::string&) {
                                  VisualizeChildAtoms(nullptr, nullptr, 0, TProgressMessageFunction(), exportLine,
                                                      parser.MainAtom());
                                  return true;
                                },
                                reason);
  });
}

// The console's dump: each top-level atom is written as soon as the walk
// has read it, and freed then, so that a file of a million fragments needs
// the memory of one. loadFailure gets why a file could not be read.
bool DumpWhileLoading(const std::string& inputName, const std::string& outputName, std::FILE* out,
                      std::string& reason, std::string& loadFailure) {
  loadFailure.clear();
  TQuickTimeParser parser;
  TFileStream input;
  if (!FileExists(inputName) || !input.Open(inputName)) {
    loadFailure = LoadFailure(inputName, parser);
    return false;
  }
  const std::int64_t mediaSize = input.Size();
  input.Close();
  return GuardedExport(reason, [&] {
    return WriteStructureTextTo(outputName, inputName, mediaSize, nullptr, out,
                                [&](const TExportLineProc& exportLine, std::string& why) {
                                  const auto visit = [&](TQTBaseAtom& atom) { ExportAtomLines(exportLine, 0, &atom); };
                                  if (parser.LoadFileVisiting(inputName, visit) == S_OK) return true;
                                  why = loadFailure = LoadFailure(inputName, parser);
                                  return false;
                                },
                                reason);
  });
}

// One line on err; control characters (a line feed in a file name) are
// written as escapes, so the line stays one.
void ErrorLine(std::FILE* err, std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else if (c == '\t') line += "\\t";
    else if (b < 0x20 || b == 0x7F) line += fmt::format("\\x{:02X}", b);
    else line += c;
  }
  fmt::print(err, "{}: {}\n", kProgramName, line);
  std::fflush(err);
}

}  // namespace

bool IsConsoleMode(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    const std::string a = UpperCaseAsciiTrimmed(arg);
    if (a == "-DUMP_TXT" || a == "-I" || a == "-O") return true;
  }
  return false;
}

TConsoleArguments ScanConsoleArguments(std::span<const std::string> args) {
  TConsoleArguments result;
  // Positions count from 1 as the argument list does; the last one is count.
  const std::size_t count = args.size();
  auto at = [&](std::size_t i) -> const std::string& { return args[i - 1]; };
  for (std::size_t i = 1; i <= count;) {
    if (UpperCaseAsciiTrimmed(at(i)) == "-DUMP_TXT") result.DumpAsked = true;
    if (UpperCaseAsciiTrimmed(at(i)) == "-I" && i < count) {
      ++i;
      result.InputName = at(i);
    }
    if (UpperCaseAsciiTrimmed(at(i)) == "-O" && i < count) {
      ++i;
      result.OutputName = at(i);
    }
    ++i;
  }
  return result;
}

const std::array<std::string, 8>& ExportBannerLines() {
  static const std::array<std::string, 8> lines = {
      std::string(kBannerWidth, '/'),
      BannerLine(""),
      BannerLine(std::string("Tessaly Studio ") + kVersionText),
      BannerLine("Atom/Box structure text of a media file"),
      BannerLine("https://www.tessaly.studio"),
      BannerLine("Contact: support@tessaly.studio"),
      BannerLine(""),
      std::string(kBannerWidth, '/'),
  };
  return lines;
}

void WriteExportLine(const std::string& Line, int Depth) {
  if (gExportText != nullptr) gExportText->Line(Line, Depth);
}

bool ExportTXT(const std::string& FileName, TQuickTimeParser& Parser, std::string* reason,
               const TProtectedFiles* protectedFiles) {
  std::string why;
  const bool ok = ExportTo(FileName, Parser, protectedFiles, stdout, why);
  if (reason != nullptr) *reason = why;
  return ok;
}

void PrepareConsoleSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignals();
}

int RunConsoleDump(std::span<const std::string> args, std::FILE* out, std::FILE* err) {
  return GuardedLine("Error in ProcessCommandLine call...", 1, [&] {
    const TConsoleArguments options = ScanConsoleArguments(args);
    // Standard output appended to the media file ("-i movie.mp4 >> movie.mp4")
    // gets not even the empty lines.
    TProtectedFiles input;
    input.Add(options.InputName);
    if (input.ContainsDescriptor(::fileno(out))) {
      ErrorLine(err, "cannot write standard output: it is the media file being dumped");
      return 1;
    }
    std::fputs("\r\n", out);
    std::fflush(out);
    int exitCode = 1;
    if (!options.DumpAsked) {
      ErrorLine(err, "nothing written: -dump_txt was not given");
    } else if (options.InputName.empty()) {
      ErrorLine(err, "nothing written: no input file was given with -i");
    } else {
      // A walk stopped at a structure error answers S_OK and is dumped as read.
      std::string reason;
      std::string loadFailure;
      if (DumpWhileLoading(options.InputName, options.OutputName, out, reason, loadFailure)) {
        exitCode = 0;
      } else if (!loadFailure.empty()) {
        ErrorLine(err, fmt::format("cannot load {}: {}", options.InputName, loadFailure));
      } else {
        const std::string target = options.OutputName.empty() ? "standard output" : options.OutputName;
        ErrorLine(err, fmt::format("cannot write {}: {}", target, reason));
      }
    }
    std::fputs("\r\n", out);
    std::fflush(out);
    return exitCode;
  });
}

}  // namespace tessaly
