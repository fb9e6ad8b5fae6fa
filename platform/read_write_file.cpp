/*
 * Changes a regular file directly, reading and writing at given offsets without a temporary copy.
 * Open must succeed first. Operations that fail answer false and keep the first reason in error_
 * until the next Open, but an earlier failure does not block later calls.
 */
#include "platform/read_write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/write_all.h"

namespace tessaly {
namespace {

// The end, offset + count, must fit in 64 bits. Subtracting tests this without overflow, given
// that count was found non-negative first.
bool ValidRange(std::int64_t offset, std::int64_t count) {
  return offset >= 0 && count >= 0 && offset <= std::numeric_limits<std::int64_t>::max() - count;
}

}  // namespace

TReadWriteFile::~TReadWriteFile() { Close(); }

bool TReadWriteFile::Fail(const std::string& reason) {
  if (error_.empty()) error_ = reason;
  return false;
}

bool TReadWriteFile::FailErrno() { return Fail(ErrorText(errno)); }

bool TReadWriteFile::Open(const std::string& path) {
  Close();
  error_.clear();
  path_ = path;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Recorded before the close, which can change errno.
    FailErrno();
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("it is not a regular file");
  }
  fd_ = fd;
  return true;
}

void TReadWriteFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int64_t TReadWriteFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool TReadWriteFile::ReadAt(std::int64_t offset, void* data, std::int64_t count) {
  if (fd_ < 0) return Fail("the file is not open");
  if (!ValidRange(offset, count) || (count > 0 && data == nullptr)) return Fail("invalid range");
  auto* out = static_cast<unsigned char*>(data);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    // Unlike in TFileStream, a short read fails: 10 bytes asked for at offset 95 of a 100-byte
    // file fail after 5 have been stored.
    if (n == 0) return Fail("the file ends before the bytes asked for");
    done += n;
  }
  return true;
}

bool TReadWriteFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count) {
  if (fd_ < 0) return Fail("the file is not open");
  if (!ValidRange(offset, count) || (count > 0 && data == nullptr)) return Fail("invalid range");
  std::int64_t done = 0;
  const int error = WriteAll(fd_, data, count, offset, done);
  return error == 0 || Fail(ErrorText(error));
}

bool TReadWriteFile::Append(const void* data, std::int64_t count) {
  // Serves both as the write offset and as the length to return to when the write fails.
  const std::int64_t size = Size();
  if (size < 0) return fd_ < 0 ? Fail("the file is not open") : FailErrno();
  if (WriteAt(size, data, count)) return true;
  // Leave no partial atom behind.
  while (::ftruncate(fd_, size) != 0 && errno == EINTR) {
  }
  return false;
}

bool TReadWriteFile::Truncate(std::int64_t size) {
  if (fd_ < 0) return Fail("the file is not open");
  if (size < 0) return Fail("invalid range");
  // A size beyond the current end lengthens the file with zero bytes.
  while (::ftruncate(fd_, size) != 0) {
    if (errno != EINTR) return FailErrno();
  }
  return true;
}

bool TReadWriteFile::Sync() {
  if (fd_ < 0) return Fail("the file is not open");
  if (::fsync(fd_) != 0) return FailErrno();
  return true;
}

}  // namespace tessaly
