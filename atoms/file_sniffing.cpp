/*
 * Walks the top-level atom headers of a file by their size fields until a moov or mdat type turns
 * up, without reading any atom's content.
 */
#include "atoms/file_sniffing.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "atoms/fourcc.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"

namespace tessaly {

bool IsQT(const std::string& fileName) {
  return Guarded("IsQT", false, [&] {
    TFileStream file;
    if (!file.Open(fileName)) throw std::runtime_error("cannot open");
    const std::int64_t fileSize = file.Size();
    std::int64_t position = 0;
    for (int header = 0; header <= 30; ++header) {
      std::uint8_t head[16];
      if (file.ReadAt(position, head, 8) < 8) return false;
      const std::uint32_t sizeField = ReadBE32(head);
      std::uint32_t type;
      std::memcpy(&type, head + 4, 4);
      std::int64_t atomSize = sizeField;
      if (sizeField == 1) {
        if (file.ReadAt(position + 8, head + 8, 8) < 8) return false;
        const std::uint64_t big = ReadBE64(head + 8);
        // A larger value would turn negative in the signed atomSize and move the walk backwards.
        if (big > static_cast<std::uint64_t>(INT64_MAX)) return false;
        atomSize = static_cast<std::int64_t>(big);
      }
      // Tested before the size is held against the file, so an mdat that is cut short by the end
      // of the file still counts.
      if (type == fourcc("moov") || type == fourcc("mdat")) return true;
      if (atomSize > fileSize - position) return false;
      position += atomSize;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  });
}

}  // namespace tessaly
