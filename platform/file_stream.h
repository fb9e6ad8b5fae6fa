#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// Bytes read by position: a file on disk or a buffer in memory.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual const std::string& FileName() const = 0;
  // Current size, -1 on failure.
  virtual std::int64_t Size() const = 0;
  // Reads up to count bytes at offset; answers the bytes read (0 at the end, -1 on error).
  virtual std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const = 0;
};

// A file opened for reading that others may still read and write. Reads are
// positioned (no shared cursor), so several readers may use one stream.
class TFileStream final : public TByteSource {
 public:
  TFileStream() = default;
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Opens the file; false when it cannot be opened or is not a regular file.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  const std::string& FileName() const override { return fileName_; }
  // Re-read from the file system, so a file that grows is seen.
  std::int64_t Size() const override;
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const override;

 private:
  int fd_ = -1;
  std::string fileName_;
};

// Bytes held in memory under a name (parsing from memory, tests, fuzzing).
class TMemoryStream final : public TByteSource {
 public:
  TMemoryStream(std::vector<std::uint8_t> bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  const std::string& FileName() const override { return name_; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::string name_;
};

bool FileExists(const std::string& fileName);

}  // namespace tessaly
