// The file writer: stages the stream's bytes in 5 MiB and writes them to the
// output file; a split closes the file and goes on in the next numbered one.
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <new>

#include "adapters/kx_demux_mp4/output_state.h"
#include "adapters/kx_demux_mp4/output_streams.h"
#include "platform/output_file.h"

namespace tessaly::demux {
namespace {

constexpr std::uint32_t kStagingSize = 5242880;

class TFileOutput final : public TOutputState {
 public:
  using TOutputState::TOutputState;

  // A failed last write overrides keep: the file is aborted and the answer is false. With keep
  // false, true means the discard followed no file failure.
  bool Close(bool keep) override {
    const bool written = WriteStaged();
    if (!keep || !written) {
      file.Abort();
      return !keep && !file.Failed();
    }
    return file.Commit();
  }

  bool WriteStaged() {
    if (staged == 0) return !file.Failed();
    const bool ok = file.Write(staging.get(), staged);
    // Reset even after a failed write, so the same bytes are not written a second time. With
    // nothing staged, the answer comes from file.Failed().
    staged = 0;
    return ok;
  }

  // The next file: base + number + extension, the number zero-padded to at
  // least three digits. The name is cut at the last "." of its file part only,
  // so a dotted folder name stays whole.
  bool Split() {
    // The current file must be complete before the next one opens; on failure the name and the
    // split number stay as they were.
    if (!WriteStaged() || !file.Commit()) return false;
    perFile = 0;
    // Base and extension are taken from the original name once, since later names already hold a
    // number. "/a.b/movie.mp4" gives "/a.b/movie001.mp4", then "/a.b/movie002.mp4"; "/a.b/movie"
    // has no extension and gives "/a.b/movie001".
    if (splits == 0) {
      const std::size_t slash = name.rfind('/');
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
      } else {
        base = name;
        extension.clear();
      }
    }
    ++splits;
    name = fmt::format("{}{:03}{}", base, splits, extension);
    return file.Open(name, protectedFiles);
  }

  TSafeOutputFile file;
  const TProtectedFiles* protectedFiles = nullptr;
  std::unique_ptr<std::uint8_t[]> staging;
  std::uint32_t staged = 0;
  // Bytes accepted for the current file, staged ones included; a split sets it back to 0.
  std::uint64_t perFile = 0;
  std::string name;
  std::string base;
  std::string extension;
  std::int64_t splits = 0;
};

TFileOutput* Of(bufstream* bs) { return StateOf<TFileOutput>(bs); }

std::uint32_t SpaceLeft(bufstream* bs) { return bs->state != nullptr ? kStagingSize - Of(bs)->staged : 0; }

// Writes the staged bytes out only when the request does not fit behind them. With 5000000 staged,
// 242880 bytes are free, so a request for 300000 empties the buffer and gets its start.
std::uint8_t* Reserve(bufstream* bs, std::uint32_t count) {
  TFileOutput* s = Of(bs);
  if (s == nullptr || count > kStagingSize) return nullptr;
  if (count > kStagingSize - s->staged && !s->WriteStaged()) return nullptr;
  return s->staging.get() + s->staged;
}

std::uint32_t Commit(bufstream* bs, std::uint32_t count) {
  TFileOutput* s = Of(bs);
  // Holding staged at or below kStagingSize is also what keeps the subtractions here and in
  // SpaceLeft from wrapping.
  if (s == nullptr || count > kStagingSize - s->staged) return 0;  // more than was reserved
  s->staged += count;
  s->perFile += count;
  return count;
}

std::uint32_t WriteBytes(bufstream* bs, const std::uint8_t* data, std::uint32_t count) {
  TFileOutput* s = Of(bs);
  // Staged bytes go out first, because the new data bypasses the buffer and would otherwise land
  // ahead of them in the file.
  if (s == nullptr || !s->WriteStaged()) return 0;
  if (count > 0 && (data == nullptr || !s->file.Write(data, count))) return 0;
  s->perFile += count;
  return count;
}

std::uint32_t ChunkSize(bufstream* bs) { return bs->state != nullptr ? kStagingSize : 0; }

std::uint32_t SplitSlot(bufstream* bs) {
  TFileOutput* s = Of(bs);
  // Here 0 means success, unlike Commit and WriteBytes, where 0 for a nonempty request means
  // failure.
  return s != nullptr && s->Split() ? 0 : kFailed;
}

std::uint32_t Control(bufstream* bs, std::uint32_t, std::uint32_t id, void* info, std::uint32_t infoSize) {
  TFileOutput* s = Of(bs);
  if (s == nullptr) return kFailed;
  switch (id) {
    case MP4_CONTROL_BYTE_COUNT:
      if (info != nullptr && infoSize == 8) std::memcpy(info, &s->perFile, 8);
      return 0;
    case MP4_CONTROL_FLUSH:
      return s->WriteStaged() ? 0 : kFailed;
    case MP4_CONTROL_SPLIT:
      return SplitSlot(bs);
    case MP4_CONTROL_FILE_NAME:
      // The buffer must also hold the terminating zero: a name of 10 characters needs an infoSize
      // of at least 11.
      if (info == nullptr || s->name.size() >= infoSize) return kFailed;
      std::memcpy(info, s->name.c_str(), s->name.size() + 1);
      return 0;
    case MP4_CONTROL_ABORT_QUERY:
      return s->AbortRequested();
    default:
      return 0;
  }
}

}  // namespace

bufstream* open_file_bufstream(const std::string& FileName, const std::atomic<std::int32_t>* abortFlag,
                               const TProtectedFiles* protectedFiles) {
  auto* state = new (std::nothrow) TFileOutput(abortFlag);
  if (state == nullptr) return nullptr;
  state->staging.reset(new (std::nothrow) std::uint8_t[kStagingSize]);
  state->name = FileName;
  // Kept as a pointer and used again by Split for each next file, so the list must outlive the
  // output.
  state->protectedFiles = protectedFiles;
  if (!state->staging || !state->file.Open(FileName, protectedFiles)) {
    delete state;
    return nullptr;
  }
  return NewRecord(state, {SpaceLeft, Reserve, Commit, WriteBytes, ChunkSize, Control, SplitSlot});
}

}  // namespace tessaly::demux
