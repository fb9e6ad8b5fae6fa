#include "studio/console_dump.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "atoms/parser.h"
#include "atoms/processing.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "presentation/atom_tree_builder.h"

#ifndef TESSALY_VERSION
#define TESSALY_VERSION "0.0.0"
#endif

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramName = "TessalyStudio";
constexpr std::size_t kBannerWidth = 54;
constexpr int kIndentPerDepth = 6;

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

// Collects lines and hands them to the file in large blocks.
class TExportWriter {
 public:
  explicit TExportWriter(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 64 * 1024); }

  void Line(std::string_view line, int depth) {
    if (failed_) return;
    if (depth > 0) buffer_.append(static_cast<std::size_t>(depth) * kIndentPerDepth, ' ');
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kBlock) Flush();
  }

  bool Flush() {
    if (!failed_ && !buffer_.empty()) {
      if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail(errno);
    }
    buffer_.clear();
    if (!failed_ && std::fflush(file_) != 0) Fail(errno);
    return !failed_;
  }

  bool Failed() const { return failed_; }
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  void Fail(int error) {
    failed_ = true;
    error_ = error != 0 ? error : EIO;
  }

  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// The export being written; one at a time, on the thread that exports.
TExportWriter* gExportWriter = nullptr;

class TCurrentExport {
 public:
  explicit TCurrentExport(TExportWriter& writer) { gExportWriter = &writer; }
  ~TCurrentExport() { gExportWriter = nullptr; }
  TCurrentExport(const TCurrentExport&) = delete;
  TCurrentExport& operator=(const TCurrentExport&) = delete;
};

// Banner, file lines and atom lines into file; false when writing failed.
bool WriteStructureText(std::FILE* file, const std::string& fileName, TQuickTimeParser& parser,
                        std::string& reason) {
  const TByteSource* source = parser.FileStream();
  if (source == nullptr || parser.MainAtom() == nullptr) {
    reason = "no media file is loaded";
    return false;
  }
  // An earlier cancelled job must not cut this export short.
  if (IProcessingForm* form = ProcessingForm()) form->SetCanceled(false);

  TExportWriter writer(file);
  TCurrentExport current(writer);
  for (const std::string& line : ExportBannerLines()) WriteExportLine(line, 0);
  WriteExportLine("", 0);
  WriteExportLine("FileName: " + fileName, 0);
  WriteExportLine(fmt::format("FileSize: 0x{:016X}", static_cast<std::uint64_t>(source->Size())), 0);
  WriteExportLine("", 0);
  WriteExportLine("Atom/Box structure", 0);
  WriteExportLine("", 0);
  const TExportLineProc exportLine = [](const std::string& line, int depth) { WriteExportLine(line, depth); };
  VisualizeChildAtoms(nullptr, nullptr, 0, TProgressMessageFunction(), exportLine, parser.MainAtom());
  if (!writer.Flush()) {
    reason = std::strerror(writer.Error());
    return false;
  }
  return true;
}

bool SameFile(const fs::path& a, const std::string& b) {
  std::error_code ec;
  if (b.empty() || !fs::exists(a, ec) || !fs::exists(b, ec)) return false;
  return fs::equivalent(a, b, ec) && !ec;
}

mode_t NewFileMode(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool ExportToStream(const std::string& fileName, TQuickTimeParser& parser, std::string& reason) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  bool ok = WriteStructureText(file, fileName, parser, reason);
  if (std::fclose(file) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Writes into a temporary file beside target and renames it over target.
bool ExportToFile(const std::string& fileName, TQuickTimeParser& parser, std::string& reason) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(fs::path(fileName), ec);
  if (ec || target.empty()) target = fs::path(fileName);
  const TByteSource* source = parser.FileStream();
  if (source != nullptr && SameFile(target, source->FileName())) {
    reason = "it is the media file being dumped";
    return false;
  }
  const fs::file_status status = fs::status(fileName, ec);
  if (fs::is_directory(status)) {
    reason = "it is a folder";
    return false;
  }
  // A device or pipe (/dev/stdout, a named pipe) cannot be replaced: write into it.
  if (fs::exists(status) && !fs::is_regular_file(status)) return ExportToStream(fileName, parser, reason);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    reason = fmt::format("cannot create a file in {}: {}", folder.string(), std::strerror(errno));
    return false;
  }
  const std::string temporary(name.data());
  ::fchmod(fd, NewFileMode(target));
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  bool ok = WriteStructureText(file, fileName, parser, reason);
  if (ok && ::fsync(::fileno(file)) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// FileName empty: the structure text goes to out. A named failure gets its
// debug line here; an exception gets the guard's.
bool ExportTo(const std::string& fileName, TQuickTimeParser& parser, std::FILE* out, std::string& reason) {
  reason.clear();
  const bool ok = GuardedLine("Error in ExportTXT call...", false, [&] {
    if (fileName.empty()) return WriteStructureText(out, fileName, parser, reason);
    return ExportToFile(fileName, parser, reason);
  });
  if (!ok && reason.empty()) reason = "an unexpected error";
  else if (!ok) DebugLog("Error in ExportTXT - " + reason);
  return ok;
}

std::string LoadFailure(const std::string& fileName) {
  std::error_code ec;
  const fs::file_status status = fs::status(fileName, ec);
  if (!fs::exists(status)) return "no such file";
  if (fs::is_directory(status)) return "it is a folder";
  if (::access(fileName.c_str(), R_OK) != 0) return std::strerror(errno);
  return "it could not be read as a media file";
}

void ErrorLine(std::FILE* err, std::string_view text) {
  fmt::print(err, "{}: {}\n", kProgramName, text);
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
      BannerLine("Tessaly Studio " TESSALY_VERSION),
      BannerLine("Atom/Box structure text of a media file"),
      BannerLine("https://www.tessaly.studio"),
      BannerLine("Contact: support@tessaly.studio"),
      BannerLine(""),
      std::string(kBannerWidth, '/'),
  };
  return lines;
}

void WriteExportLine(const std::string& Line, int Depth) {
  if (gExportWriter != nullptr) gExportWriter->Line(Line, Depth);
}

bool ExportTXT(const std::string& FileName, TQuickTimeParser& Parser, std::string* reason) {
  std::string why;
  const bool ok = ExportTo(FileName, Parser, stdout, why);
  if (reason != nullptr) *reason = why;
  return ok;
}

int RunConsoleDump(std::span<const std::string> args, std::FILE* out, std::FILE* err) {
  return GuardedLine("Error in ProcessCommandLine call...", 1, [&] {
    std::fputs("\r\n", out);
    std::fflush(out);
    const TConsoleArguments options = ScanConsoleArguments(args);
    int exitCode = 1;
    if (!options.DumpAsked) {
      ErrorLine(err, "nothing written: -dump_txt was not given");
    } else if (options.InputName.empty()) {
      ErrorLine(err, "nothing written: no input file was given with -i");
    } else {
      TQuickTimeParser parser;
      // A walk stopped at a structure error answers S_OK and is dumped as read.
      if (parser.LoadFile(options.InputName) != S_OK) {
        ErrorLine(err, fmt::format("cannot load {}: {}", options.InputName, LoadFailure(options.InputName)));
      } else {
        std::string reason;
        if (ExportTo(options.OutputName, parser, out, reason)) {
          exitCode = 0;
        } else {
          const std::string target = options.OutputName.empty() ? "standard output" : options.OutputName;
          ErrorLine(err, fmt::format("cannot write {}: {}", target, reason));
        }
      }
    }
    std::fputs("\r\n", out);
    std::fflush(out);
    return exitCode;
  });
}

}  // namespace tessaly
