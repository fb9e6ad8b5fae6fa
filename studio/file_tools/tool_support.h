#pragma once
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/processing.h"
#include "platform/file_stream.h"
#include "platform/output_file.h"
#include "studio/file_tools/tool_result.h"

namespace tessaly {

// The caller's protected files and the tool's own input.
inline TProtectedFiles ProtectedWithInput(const TProtectedFiles* protectedFiles, const std::string& input) {
  TProtectedFiles files = protectedFiles != nullptr ? *protectedFiles : TProtectedFiles{};
  files.Add(input);
  return files;
}

// The header of a new atom of type around size bytes: 8 bytes, or 16 with a
// 64-bit size when the atom would reach 4 GiB.
std::vector<std::uint8_t> NewAtomHeader(std::uint32_t type, std::int64_t size);

// The most bytes one piece of a copy moves.
constexpr std::int64_t kCopyBufferSize = 10485760;

// The buffer for copying size bytes: as large as the copy, at least 1 byte
// and at most kCopyBufferSize.
inline std::vector<std::uint8_t> CopyBuffer(std::int64_t size) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, kCopyBufferSize)));
}

enum class TCopyOutcome { Done, ReadFailed, WriteFailed, Canceled };

// Copies size bytes of source from offset through buffer to write (a callable
// taking data and count, answering false on failure), piece by piece; with
// pollCancel the progress window's cancel flag is tested after each piece.
template <typename Write>
TCopyOutcome CopyBytes(const TByteSource& source, std::int64_t offset, std::int64_t size, std::vector<std::uint8_t>& buffer,
                       Write&& write, bool pollCancel) {
  while (size > 0) {
    const std::int64_t piece = std::min<std::int64_t>(size, static_cast<std::int64_t>(buffer.size()));
    if (source.ReadAt(offset, buffer.data(), piece) != piece) return TCopyOutcome::ReadFailed;
    if (!write(buffer.data(), piece)) return TCopyOutcome::WriteFailed;
    offset += piece;
    size -= piece;
    if (pollCancel && IsProcessingCanceled()) return TCopyOutcome::Canceled;
  }
  return TCopyOutcome::Done;
}

// Ends a copy from sourceName into output: commits it when the copy is done.
// Otherwise, or when the commit fails, the output is removed and result gets
// the cancel, or failureLine and "writing destinationName failed: " the
// reason (the source cannot be read, or the output's error).
inline bool FinishCopyOutput(TSafeOutputFile& output, TCopyOutcome outcome, const std::string& sourceName,
                             const std::string& destinationName, std::string_view failureLine,
                             TFileToolResult* result) {
  if (outcome == TCopyOutcome::Canceled) {
    output.Abort();
    SetToolCanceled(result);
    return false;
  }
  if (outcome == TCopyOutcome::Done && output.Commit()) return true;
  const std::string error =
      outcome == TCopyOutcome::ReadFailed ? fmt::format("{} cannot be read", sourceName) : output.Error();
  output.Abort();
  SetToolFailure(result, failureLine, fmt::format("writing {} failed: {}", destinationName, error));
  return false;
}

}  // namespace tessaly
