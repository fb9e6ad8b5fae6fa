#pragma once
#include <cstdint>
#include <string>

#include "platform/file_stream.h"

namespace tessaly {

// File-type sniffers of the plug-ins: containers (MPEG-2 transport and program
// streams, AVI, WAVE, MXF; QuickTime/MP4 is IsQT of the atoms) and raw MPEG-2
// video. Each answers false on any error; files are opened shared for reading
// and closed before the answer.

// Transport stream: the first 3072 bytes hold 10 packets of one size. Offset
// is set to 0 first; both outs get the found values on success only.
bool IsTS(const std::string& AFileName, std::int32_t& PacketSize, std::int32_t& Offset);
// Looks for n packets of 188, 192, 196, 204 or 212 bytes (in this order) from
// the first sync byte that starts such a run.
bool GetTSStreamTypeEx(const std::uint8_t* Data, std::int64_t Size, std::int32_t PacketCount,
                       std::int32_t& Offset, std::int32_t& PacketSize);
// True when Size >= Stride x n and the n bytes at 0, Stride, 2 x Stride, ... are 0x47.
bool IsTSPacketRun(const std::uint8_t* Data, std::int64_t Size, std::int32_t Stride, std::int32_t PacketCount);

// MPEG-2 program stream: an MPEG-2 pack header within the first 2048 bytes.
bool IsPS(const std::string& AFileName);
bool IsAVIFile(const std::string& AFileName);
bool IsWAVEFile(const std::string& AFileName);
bool IsMXF(const std::string& AFileName);

// Data starting at a sequence_header_code (picture_start_code) whose fields
// look valid.
bool IsMPEG2SequenceHeader(const std::uint8_t* Data, std::int64_t Size);
bool IsMPEG2PictureHeader(const std::uint8_t* Data, std::int64_t Size);
// Raw MPEG-2 video: a valid sequence header, a group_start_code and a valid
// picture header within the first 2 MiB.
bool IsMP2V(const TByteSource& Stream);

}  // namespace tessaly
