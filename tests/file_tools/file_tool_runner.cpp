// Runs the file tools from the command line, calling exactly what the menu
// commands call, for end-to-end checks by tests and by hand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "atoms/fourcc.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "platform/output_file.h"
#include "studio/file_tools/atom_files.h"
#include "studio/file_tools/demultiplexer.h"
#include "studio/file_tools/output_names.h"
#include "studio/file_tools/track_edit.h"

namespace {

using namespace tessaly;

// Turns one command line into one file tool call and reports the outcome as text and an exit code.
// main matches the command word, the argument count and any number, then hands over to one
// function per command. Demux, remux, disable and enable parse the movie first, while the
// placements, extract and append work from paths. Commands that write a separate output pass on a
// TProtectedFiles holding the input. Notes and results go to stdout, a failed tool's reason goes
// to stderr behind a file name, and the exit code is then 1.
constexpr const char* kUsage =
    "usage: file_tool_runner demux IN TRACK OUTDIR\n"
    "       file_tool_runner remux IN TRACK OUT\n"
    "       file_tool_runner moov-front IN OUT\n"
    "       file_tool_runner moov-back IN OUT\n"
    "       file_tool_runner disable FILE TRACK\n"
    "       file_tool_runner enable FILE OFFSET\n"
    "       file_tool_runner extract IN OFFSET OUT [--payload]\n"
    "       file_tool_runner append FILE ATOMFILE [--raw TYPE]\n";

// Returns the exit code, so a caller can report and leave in one statement.
int Failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

// Notes are printed before ok is looked at, so they also appear when the tool failed.
int Finish(const std::string& file, bool ok, const TFileToolResult& result) {
  for (const std::string& note : result.Notes) std::printf("%s\n", note.c_str());
  if (ok) return 0;
  return Failure(file, result.Reason.empty() ? "the operation failed" : result.Reason);
}

// Decimal, or hexadecimal after 0x.
bool ParseNumber(const std::string& text, std::int64_t& value) {
  // A bare "0x" is too short to count as hexadecimal; read as decimal, it stops at the x and is
  // refused below.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  // strtoll would accept a sign by itself. Testing after the prefix refuses "0x-5" as well as
  // "-5", and empty text too.
  if (*begin == '\0' || *begin == '-' || *begin == '+') return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
  // "12a" leaves end at the a, and " -5" passes the sign test above because of its space but gives
  // v < 0. value is untouched on failure.
  if (errno != 0 || *end != '\0' || v < 0) return false;
  value = v;
  return true;
}

struct TLoaded {
  TQuickTimeParser parser;
  TProtectedFiles protectedFiles;
};

bool Load(const std::string& file, TLoaded& loaded) {
  if (loaded.parser.LoadFile(file) != S_OK) return false;
  loaded.protectedFiles.Add(file);
  return true;
}

// The ID of the index-th trak of the first moov, as the tree's trak node gives it.
bool TrackIDOf(const TQuickTimeParser& parser, std::int64_t index, std::uint32_t& id) {
  const auto* moov = parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  // Only the upper bound is tested: callers pass numbers from ParseNumber, which are not negative.
  if (moov == nullptr || index >= moov->TracksCount()) return false;
  id = moov->GetTrack(static_cast<int>(index))->TrackID();
  return true;
}

int Demux(const std::string& in, std::int64_t track, const std::string& folder) {
  TLoaded loaded;
  if (!Load(in, loaded)) return Failure(in, "the file cannot be loaded");
  TQTDemultiplexer demultiplexer;
  // loaded is declared first and so outlives the demultiplexer, which is given the address of its
  // parser.
  demultiplexer.SetQuickTimeParser(&loaded.parser);
  std::uint32_t count = 0;
  demultiplexer.GetTracksCount(count);
  // The index is compared as 64 bits before it is narrowed; otherwise 4294967296 would become
  // track 0.
  if (track >= count || demultiplexer.SetTrackIndexToDemultiplex(static_cast<std::uint32_t>(track)) != S_OK)
    return Failure(in, demultiplexer.LastError().empty() ? "no such track" : demultiplexer.LastError());
  std::uint32_t format = 0;
  std::uint32_t id = 0;
  demultiplexer.GetSelectedTrackDataFormatCode(format);
  demultiplexer.GetSelectedTrackID(id);
  // For h264_aac_moov_last.mp4 and track index 0 this gives h264_aac_moov_last.trak1.avc1 in
  // folder: the number is the track's ID, not its index.
  const std::string name =
      DemultiplexOutputName((std::filesystem::path(folder) / std::filesystem::path(in).filename()).string(), id, format);
  TSafeOutputFile output;
  if (!output.Open(name, &loaded.protectedFiles)) return Failure(in, "cannot write " + name + ": " + output.Error());
  // A failed write is returned as E_FAIL, to tell the demultiplexer that its data was not taken.
  auto receive = [&](void*, const void* data, std::uint32_t size, std::uint32_t) -> HRESULT {
    return output.Write(data, size) ? S_OK : E_FAIL;
  };
  demultiplexer.SetReceiveDataFunctionObj(TQTReceiveDataFunctionObj::Of(receive));
  const HRESULT hr = demultiplexer.Demultiplex(nullptr);
  // The order matters: Commit is reached only after a complete, uncanceled run, so partial output
  // is not committed.
  if (Failed(hr) || demultiplexer.WasCanceled() || !output.Commit()) {
    // A write error is looked for first, since it can be the cause of the failed run, and its text
    // is read before Abort.
    const std::string reason = output.Failed()           ? "writing " + name + " failed: " + output.Error()
                               : demultiplexer.WasCanceled() ? std::string("canceled")
                                                             : demultiplexer.LastError();
    output.Abort();
    return Failure(in, reason);
  }
  std::printf("%s\n", name.c_str());
  return 0;
}

int Remux(const std::string& in, std::int64_t track, const std::string& out) {
  TLoaded loaded;
  if (!Load(in, loaded)) return Failure(in, "the file cannot be loaded");
  // The command line counts tracks from 0, but the remultiplexer takes a track ID, so the index is
  // translated first.
  std::uint32_t id = 0;
  if (!TrackIDOf(loaded.parser, track, id)) return Failure(in, "no such track");
  TFileToolResult result;
  const bool ok = QTRemuxSingleTrack(&loaded.parser, id, out, &loaded.protectedFiles, &result);
  return Finish(in, ok, result);
}

int Place(const std::string& in, const std::string& out, bool moovFirst) {
  TProtectedFiles protectedFiles;
  protectedFiles.Add(in);
  TFileToolResult result;
  const int answer = moovFirst ? place_moov_atom_infront_of_mdat_atom(in, out, &protectedFiles, &result)
                               : place_mdat_atom_infront_of_moov_atom(in, out, &protectedFiles, &result);
  // An answer of 1 means the atoms already have the wanted order. That counts as success, though
  // no output is written.
  if (answer == 1) {
    std::printf("%s\n", moovFirst ? "moov atom/box is already in front of mdat atom/box."
                                  : "mdat atom/box is already in front of moov atom/box.");
    return 0;
  }
  return Finish(in, answer == 0, result);
}

int Disable(const std::string& file, std::int64_t track) {
  TLoaded loaded;
  if (!Load(file, loaded)) return Failure(file, "the file cannot be loaded");
  std::uint32_t id = 0;
  if (!TrackIDOf(loaded.parser, track, id)) return Failure(file, "no such track");
  TFileToolResult result;
  // Finish takes result by reference, so it sees the notes and reason this call fills in, whatever
  // order the arguments are evaluated in.
  return Finish(file, DisableQTTrack(&loaded.parser, id, &result), result);
}

// The track is given by the byte offset its trak atom had before it was disabled, not by an index.
int Enable(const std::string& file, std::int64_t offset) {
  TLoaded loaded;
  if (!Load(file, loaded)) return Failure(file, "the file cannot be loaded");
  TFileToolResult result;
  return Finish(file, EnableQTTrack(&loaded.parser, fourcc("free"), offset, &result), result);
}

int Extract(const std::string& in, std::int64_t offset, const std::string& out, bool payload) {
  TProtectedFiles protectedFiles;
  protectedFiles.Add(in);
  TFileToolResult result;
  std::int64_t size = 0;
  // The size is read from the atom at offset first; if that fails, && skips the extraction and
  // result holds the reason.
  const bool ok = GetAtomSizeAt(in, offset, size, &result) &&
                  ExtractAtomBytes(in, offset, size, payload, out, &protectedFiles, &result);
  return Finish(in, ok, result);
}

int Append(const std::string& file, const std::string& atomFile, const std::string* rawType) {
  TFileToolResult result;
  if (rawType == nullptr) {
    // Without a type the file must already be one atom. This is checked before the target is
    // touched, and the error names atomFile.
    if (!ValidSingleAtomFile(atomFile)) return Failure(atomFile, "Invalid file");
    return Finish(file, file_append_bytes(atomFile, file, -1, 0, GetFileSize(atomFile), &result), result);
  }
  std::uint32_t type = 0;
  if (!AtomTypeFromText(*rawType, type)) return Failure(file, "Atom/Box name must have four letters.");
  // With a type the bytes become the payload of a new atom of that type, so they need no header of
  // their own.
  return Finish(file, file_append_bytes(atomFile, file, type, 0, GetFileSize(atomFile), &result), result);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  std::int64_t n = 0;
  auto usage = [] {
    std::fputs(kUsage, stderr);
    return 1;
  };
  if (a.empty()) return usage();
  const std::string& command = a[0];
  // ParseNumber comes last, once the size test has shown that a[2] exists. A bad number matches no
  // later command and ends at usage.
  if (command == "demux" && a.size() == 4 && ParseNumber(a[2], n)) return Demux(a[1], n, a[3]);
  if (command == "remux" && a.size() == 4 && ParseNumber(a[2], n)) return Remux(a[1], n, a[3]);
  if (command == "moov-front" && a.size() == 3) return Place(a[1], a[2], true);
  if (command == "moov-back" && a.size() == 3) return Place(a[1], a[2], false);
  if (command == "disable" && a.size() == 3 && ParseNumber(a[2], n)) return Disable(a[1], n);
  if (command == "enable" && a.size() == 3 && ParseNumber(a[2], n)) return Enable(a[1], n);
  // A fifth argument other than --payload fails here, so the size alone tells Extract whether to
  // leave out the header.
  if (command == "extract" && (a.size() == 4 || (a.size() == 5 && a[4] == "--payload")) && ParseNumber(a[2], n))
    return Extract(a[1], n, a[3], a.size() == 5);
  if (command == "append" && a.size() == 3) return Append(a[1], a[2], nullptr);
  if (command == "append" && a.size() == 5 && a[3] == "--raw") return Append(a[1], a[2], &a[4]);
  return usage();
}
