#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// A regular file opened for reading and writing in place (edits, appends).
// Every result is checked; the first failure's reason is kept in Error().
class TReadWriteFile {
 public:
  TReadWriteFile() = default;
  ~TReadWriteFile();
  TReadWriteFile(const TReadWriteFile&) = delete;
  TReadWriteFile& operator=(const TReadWriteFile&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  std::int64_t Size() const;  // -1 on failure
  // Exactly count bytes or false.
  bool ReadAt(std::int64_t offset, void* data, std::int64_t count);
  bool WriteAt(std::int64_t offset, const void* data, std::int64_t count);
  // Writes at the end; on failure truncates the file back to its old length.
  bool Append(const void* data, std::int64_t count);
  bool Truncate(std::int64_t size);
  bool Sync();

  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  bool Fail(const std::string& reason);
  bool FailErrno();

  std::string path_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace tessaly
