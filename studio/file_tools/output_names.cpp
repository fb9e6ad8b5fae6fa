/*
 * Builds the output names of the track commands, the remultiplex name being the demultiplex name
 * plus an extension.
 */
#include "studio/file_tools/output_names.h"

#include <fmt/format.h>

#include <filesystem>

#include "platform/file_names.h"

namespace tessaly {

std::string DemultiplexOutputName(const std::string& baseName, std::uint32_t trackID, std::uint32_t dataFormat) {
  std::filesystem::path base(baseName);
  // Only the last extension goes: take.1.mov becomes take.1, and a name without one stays.
  base.replace_extension();
  return fmt::format("{}.trak{}.{}", base.string(), trackID, SafeCodeFileNamePart(dataFormat));
}

std::string RemultiplexOutputName(const std::string& baseName, std::uint32_t trackID, std::uint32_t dataFormat,
                                  const std::string& loadedFileName) {
  return DemultiplexOutputName(baseName, trackID, dataFormat) +
         std::filesystem::path(loadedFileName).extension().string();
}

}  // namespace tessaly
