/*
 * Translates module kind numbers into display names and file names, and display names back into
 * kinds, with one constant table as the only source. The lookups by kind go through FindModule,
 * which scans that table for an exact match. The reverse lookup tries kind 0 and then each single
 * bit. Report type names and the number formatter stand apart from the table.
 */
#include "atoms/module_kinds.h"

#include "atoms/utility.h"


#include <fmt/format.h>

namespace tessaly {
namespace {

struct TModuleRow {
  std::uint32_t kind;
  const char* name;
  const char* fileName;
};

constexpr TModuleRow kModules[] = {
    {0, "Kestrix", ""},
    {1, "DirectShow Probe", "DirectShowProbe.kxl"},
    {2, "AVI Probe", "AVIProbe.kxl"},
    {4, "WAV Probe", "WAVProbe.kxl"},
    {8, "MPEG-2 TS Probe", "Mpeg2TSProbe.kxl"},
    {16, "MPEG-2 PS Probe", "Mpeg2PSProbe.kxl"},
    {32, "MP4/QuickTime Probe", "QuickTimeProbe.kxl"},
    {64, "MXF Probe", "MXFProbe.kxl"},
    {128, "ASF Probe", "ASFProbe.kxl"},
    {256, "STL Probe", "STLProbe.kxl"},
    {512, "AVC/H.264 Video Probe", "AVCH264VideoProbe.kxl"},
    {1024, "MPEG-2 Video Probe", "Mpeg2VideoProbe.kxl"},
    {2048, "MPEG-4 Video Probe", "Mpeg4VideoProbe.kxl"},
    {4096, "DV 25/50/100 Video Probe", "DVVideoProbe.kxl"},
    {8192, "VC-1 Video Probe", "VC1VideoProbe.kxl"},
    {16384, "VC-3 Video Probe", "VC3VideoProbe.kxl"},
    {32768, "MJPEG Video Probe", "MJPEGVideoProbe.kxl"},
    {65536, "JPEG 2000 Video Probe", "J2KVideoProbe.kxl"},
    {131072, "PCM Audio Probe", "PCMAudioProbe.kxl"},
    {262144, "MPEG Audio Probe", "MpegAudioProbe.kxl"},
    {524288, "AAC Audio Probe", "AACAudioProbe.kxl"},
    {1048576, "AC-3 Audio Probe", "AC3AudioProbe.kxl"},
    {2097152, "AMR Audio Probe", "AMRAudioProbe.kxl"},
    {4194304, "HEVC/H.265 Video Probe", "HEVCVideoProbe.kxl"},
    {8388608, "Image Probe", "ImageProbe.kxl"},
    {16777216, "XML Probe", "XMLProbe.kxl"},
    {1073741824, "FAST Probe", "FASTProbe.kxl"},
};

// Matches the whole value, not single bits: 3 finds nothing although 1 and 2 have rows. The row
// belongs to the static table, so callers must not free it.
const TModuleRow* FindModule(std::int32_t kind) {
  for (const auto& row : kModules)
    if (row.kind == static_cast<std::uint32_t>(kind)) return &row;
  return nullptr;
}


}  // namespace

std::string GetModuleTypeName(std::int32_t kind) {
  const TModuleRow* row = FindModule(kind);
  return row ? row->name : "Unknown";
}

// Kind 0 has a row with an empty file name, so it gives an empty string, while a kind without a
// row gives "Unknown".
std::string GetModuleFileNameByType(std::int32_t kind) {
  const TModuleRow* row = FindModule(kind);
  return row ? row->fileName : "Unknown";
}

// Returns 0 both for the name of row 0 and for a name that matches no row, so 0 alone does not
// prove a match.
std::int32_t GetModuleTypeByName(std::string_view name) {
  const std::string wanted = UpperCaseAsciiTrimmed(name);
  // Kind 0 first, then the 31 single bits up to 2^30. "Unknown" matches none.
  for (int bit = -1; bit <= 30; ++bit) {
    const std::int32_t kind = bit < 0 ? 0 : static_cast<std::int32_t>(1u << bit);
    const TModuleRow* row = FindModule(kind);
    // Bits 25 to 29 have no row, as the table jumps from 16777216 to 1073741824.
    if (row == nullptr) continue;
    if (UpperCaseAsciiTrimmed(row->name) == wanted) return kind;
  }
  return 0;
}

std::string GetReportTypeName(std::int32_t reportType) {
  switch (reportType) {
    case 0: return "None";
    case 1: return "Info";
    case 2: return "Warning";
    case 3: return "Error";
    default: return "Unknown";
  }
}

// Zero is printed as "0"; negative values alone become the empty string.
std::string IntToStrOrEmpty(std::int64_t value) { return value < 0 ? std::string() : fmt::format("{}", value); }

}  // namespace tessaly
