#pragma once
// The adapter's output stream records: the callback output, the file writer
// (numbered files) and the WAV writer. Each answers the abort query from the
// flag it is given.
#include <atomic>
#include <cstdint>
#include <string>

#include "adapters/common/bufstream.h"
#include "adapters/common/kx_demux.h"
#include "platform/output_file.h"

namespace tessaly::demux {

// Counts what it is given and stores nothing; the adapter replaces its
// write_bytes slot to forward the bytes.
bufstream* open_callback_bufstream(const std::atomic<std::int32_t>* abortFlag);

// Hands data to the stored send function in pieces of at most
// KX_DEMUX_MAX_CHUNK bytes, loading the function once, then calls the
// write_bytes slot it replaced.
struct TForwarding {
  std::atomic<TSendDataFunc>* sendData = nullptr;
  void* const* owner = nullptr;
};
void forward_callback_bufstream(bufstream* bs, TForwarding forwarding);

// Writes the stream's bytes into FileName (and FileName's numbered followers
// after splits). Null when the file cannot be created or is a protected one
// (the input); a later numbered file that is protected fails the split.
bufstream* open_file_bufstream(const std::string& FileName, const std::atomic<std::int32_t>* abortFlag,
                               const TProtectedFiles* protectedFiles = nullptr);

// Converts PCM packets into a RIFF WAVE file.
bufstream* open_wav_bufstream(const std::string& FileName, const std::atomic<std::int32_t>* abortFlag,
                              const TProtectedFiles* protectedFiles = nullptr);

// Ends a file or WAV output: keep = true commits the file(s) written so far,
// false removes the unfinished one. False when a write, the header or the
// commit failed (nothing half-written is left then). The record stays for
// release.
bool close_output_bufstream(bufstream* bs, bool keep);

}  // namespace tessaly::demux
