#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// Names of MPEG-2 video header codes, as the header dumps show them.
std::string GetAspectRatioName(std::uint32_t aspect_ratio_information);
std::string GetFrameRateName(std::uint32_t frame_rate_code);
std::string GetMPEG2ChromaFormatName(std::uint32_t chroma_format);
// profile: bits 6..4 of profile_and_level_indication; level: bits 3..0.
std::string GetProfileName(std::uint32_t profile);
std::string GetLevelName(std::uint32_t level);
// profile_and_level_indication values with bit 7 set.
std::string GetEscapeProfileLevelName(std::uint32_t profile_and_level_indication);
std::string GetProfileAndLevelText(std::uint32_t profile_and_level_indication);
// "hh:mm:ss:pp" of a GOP header's 25-bit time_code.
std::string GetTimeCodeText(std::uint32_t time_code);

// Frames per second of frame_rate_code times (n + 1) / (d + 1) of the
// sequence extension; 0 for code 0 and the reserved codes 9 to 15.
double MPEG2FrameRate(std::uint32_t frame_rate_code, std::uint32_t frame_rate_extension_n = 0,
                      std::uint32_t frame_rate_extension_d = 0);

// Time of a stream's frames across frame-rate changes. Until a valid rate is
// known, times read "no frame rate"; a header with an invalid rate keeps the
// rate in force.
class TFrameClock {
 public:
  // The rate from frame Frame on (ignored when not above 0).
  void SetFrameRate(std::int64_t Frame, double FramesPerSecond);
  double FrameRate() const { return FFramesPerSecond; }
  // "hh:mm:ss.hh" of the frame's start, or "no frame rate".
  std::string TimeText(std::int64_t Frame) const;
  // "frame # N [time]"
  std::string FrameText(std::int64_t Frame) const;
  void Reset() { *this = TFrameClock(); }

 private:
  double FFramesPerSecond = 0;
  std::int64_t FBaseFrame = 0;
  double FBaseSeconds = 0;
};

}  // namespace tessaly
