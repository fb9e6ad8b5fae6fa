#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// Output names of the track commands, from a base name chosen by the user.
// The data format (code bytes in file order, 0 for none) goes through the
// safe file-name part, so no code can add a folder or a strange byte.

// base without its extension + ".trak" + track ID + "." + format
// (out.bin, track 2 of avc1: out.trak2.avc1).
std::string DemultiplexOutputName(const std::string& baseName, std::uint32_t trackID, std::uint32_t dataFormat);
// The same + the loaded file's extension, dot included (out, movie.mov,
// track 1 of mp4a: out.trak1.mp4a.mov).
std::string RemultiplexOutputName(const std::string& baseName, std::uint32_t trackID, std::uint32_t dataFormat,
                                  const std::string& loadedFileName);

}  // namespace tessaly
