/*
 * Loops over write or pwrite until a whole buffer is out, and hands failures back as errno values
 * for ErrorText.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaly {

std::string ErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

int WriteAll(int fd, const void* data, std::int64_t count, std::int64_t offset, std::int64_t& done) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  done = 0;
  while (done < count) {
    const auto rest = static_cast<std::size_t>(count - done);
    const ssize_t n = offset == kAtFilePosition ? ::write(fd, bytes + done, rest)
                                                : ::pwrite(fd, bytes + done, rest, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    // After a short write, source and target move on together: with 60 of 100 bytes taken, the
    // next round starts at byte 60.
    done += n;
  }
  return 0;
}

}  // namespace tessaly
