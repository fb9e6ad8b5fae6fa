/*
 * Reads a file or a memory buffer by absolute position, and answers a read that meets the end with
 * a smaller count instead of an error.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaly {

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Open(const std::string& fileName) {
  Close();
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Set only after both checks, so a failed Open leaves the stream closed and without a name.
  fd_ = fd;
  fileName_ = fileName;
  return true;
}

void TFileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileName_.clear();
}

std::int64_t TFileStream::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TFileStream::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const {
  if (fd_ < 0 || offset < 0 || count < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(count - done),
                          static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still answered; -1 means that nothing was read.
      return done > 0 ? done : -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t TMemoryStream::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  if (offset < 0 || count < 0) return -1;
  if (offset >= size) return 0;
  // Compares with size - offset because offset + count could overflow. With size 10, offset 8 and
  // count 5, 2 bytes are copied.
  const std::int64_t n = count < size - offset ? count : size - offset;
  std::memcpy(buffer, bytes_.data() + offset, static_cast<std::size_t>(n));
  return n;
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tessaly
