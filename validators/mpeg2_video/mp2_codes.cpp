/*
 * Turns MPEG-2 header codes into display texts and frame rates, and frame numbers into times. The
 * name functions are plain lookups with a fallback, in some of them an empty one, for other codes.
 * TFrameClock keeps the start frame and start time of the current rate, so times stay continuous
 * when the rate changes, provided the changes arrive in frame order.
 */
#include "validators/mpeg2_video/mp2_codes.h"

#include <fmt/format.h>

#include "atoms/utility.h"

namespace tessaly {

std::string GetAspectRatioName(std::uint32_t aspect_ratio_information) {
  switch (aspect_ratio_information) {
    case 1: return "Square";
    case 2: return "4:3";
    case 3: return "16:9";
    case 4: return "2,21:1";
    default: return "Reserved";
  }
}

std::string GetFrameRateName(std::uint32_t frame_rate_code) {
  static const char* const kNames[] = {"23.97", "24", "25", "29.97", "30", "50", "59.94", "60"};
  if (frame_rate_code >= 1 && frame_rate_code <= 8) return kNames[frame_rate_code - 1];
  return "Reserved";
}

std::string GetMPEG2ChromaFormatName(std::uint32_t chroma_format) {
  switch (chroma_format) {
    case 0: return "reserved";
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "Unknown";
  }
}

std::string GetProfileName(std::uint32_t profile) {
  switch (profile) {
    case 1: return "High";
    case 2: return "Spatially Scalable";
    case 3: return "SNR Scalable";
    case 4: return "Main";
    case 5: return "Simple";
    default: return "";
  }
}

std::string GetLevelName(std::uint32_t level) {
  switch (level) {
    case 4: return "High";
    case 6: return "High 1440";
    case 8: return "Main";
    case 10: return "Low";
    default: return "";
  }
}

std::string GetEscapeProfileLevelName(std::uint32_t profile_and_level_indication) {
  switch (profile_and_level_indication) {
    case 128: return "4:2:2@Unspecified";
    case 130: return "4:2:2@High";
    case 133: return "4:2:2@Main";
    case 138: return "Multi-view@High";
    case 139: return "Multi-view@High1440";
    case 141: return "Multi-view@Main";
    case 142: return "Multi-view@Low";
    default: return "reserved";
  }
}

std::string GetProfileAndLevelText(std::uint32_t profile_and_level_indication) {
  // Bit 7 sends the whole byte to the escape table: 133 gives "4:2:2@Main". Otherwise the byte is
  // split, so 0x48 gives profile 4 and level 8, "Main@Main".
  if (profile_and_level_indication & 0x80) return GetEscapeProfileLevelName(profile_and_level_indication);
  return GetProfileName((profile_and_level_indication >> 4) & 7) + "@" +
         GetLevelName(profile_and_level_indication & 15);
}

std::string GetTimeCodeText(std::uint32_t time_code) {
  // Bits 24 and 12, the drop-frame flag and the marker bit, are left out. 544964 reads as
  // 01:02:03:04.
  return fmt::format("{:02d}:{:02d}:{:02d}:{:02d}", (time_code >> 19) & 31, (time_code >> 13) & 63,
                     (time_code >> 6) & 63, time_code & 63);
}

double MPEG2FrameRate(std::uint32_t frame_rate_code, std::uint32_t frame_rate_extension_n,
                      std::uint32_t frame_rate_extension_d) {
  static const double kRates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  if (frame_rate_code < 1 || frame_rate_code > 8) return 0;
  // Code 3 with n = 1 and d = 4 gives 25 * 2 / 5 = 10 frames per second.
  return kRates[frame_rate_code - 1] * ((frame_rate_extension_n & 3) + 1) / ((frame_rate_extension_d & 31) + 1);
}

void TFrameClock::SetFrameRate(std::int64_t Frame, double FramesPerSecond) {
  if (!(FramesPerSecond > 0) || FramesPerSecond == FFramesPerSecond) return;
  // Frames before the first known rate are taken at that rate.
  if (FFramesPerSecond > 0) {
    // The time spent at the old rate is banked before the new one applies. With 25 up to frame 100
    // and 50 from there, the base is 4 seconds at frame 100, and frame 150 starts at 4 + 50 / 50 =
    // 5 seconds.
    FBaseSeconds += static_cast<double>(Frame - FBaseFrame) / FFramesPerSecond;
    FBaseFrame = Frame;
  }
  FFramesPerSecond = FramesPerSecond;
}

std::string TFrameClock::TimeText(std::int64_t Frame) const {
  if (!(FFramesPerSecond > 0)) return "no frame rate";
  return SecondsToTimecodeText(FBaseSeconds + static_cast<double>(Frame - FBaseFrame) / FFramesPerSecond);
}

std::string TFrameClock::FrameText(std::int64_t Frame) const {
  return fmt::format("frame # {} [{}]", Frame, TimeText(Frame));
}

}  // namespace tessaly
