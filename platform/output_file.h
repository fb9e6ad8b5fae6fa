#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// Files no output may replace (the loaded files, a tool's input), known by
// device and inode, so another path, a symlink or a hard link is caught too.
class TProtectedFiles {
 public:
  // Adds the file the path names now (symlinks followed); a missing file is ignored.
  void Add(const std::string& path);
  // Adds every file of the other set.
  void Add(const TProtectedFiles& other);
  void Remove(const std::string& path);
  void Clear();
  // True when the path (symlinks followed) or the open descriptor is one of the files.
  bool Contains(const std::string& path) const;
  bool ContainsDescriptor(int fd) const;

 private:
  struct TIdentity {
    dev_t device;
    ino_t inode;
  };
  std::vector<TIdentity> files_;
};

// An output written to a temporary file in the target's folder and renamed
// into place only on Commit; removed on Abort, a failed write or destruction
// without Commit. Devices and pipes are written in place. Every write is
// checked; the first failure sticks and Error() says why.
class TSafeOutputFile {
 public:
  TSafeOutputFile() = default;
  ~TSafeOutputFile();
  TSafeOutputFile(const TSafeOutputFile&) = delete;
  TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

  // Refuses a target that is a protected file, or one the user may not write.
  // A symlink is written through to the file it names (created when missing).
  bool Open(const std::string& target, const TProtectedFiles* protectedFiles = nullptr);
  bool Write(const void* data, std::int64_t count);
  bool Write(const std::string& text) { return Write(text.data(), static_cast<std::int64_t>(text.size())); }
  // Overwrites bytes already written (a header completed at the end); the
  // range must lie within what was written. Pipes and devices refuse it.
  bool WriteAt(std::int64_t offset, const void* data, std::int64_t count);
  // Flushes, fsyncs and renames into place (keeping the replaced file's mode).
  bool Commit();
  void Abort();

  bool IsOpen() const;
  bool Failed() const;
  // The reason of the first failure, for messages ("Permission denied", ...).
  const std::string& Error() const { return error_; }
  std::int64_t Written() const { return written_; }
  const std::string& Target() const { return target_; }

 private:
  bool Fail(const std::string& reason);
  void ForgetTemporary();

  std::string target_;
  std::string path_;  // the target with its symlinks followed
  std::string temporary_;
  std::string error_;
  int fd_ = -1;
  std::int64_t written_ = 0;
  bool inPlace_ = false;
  bool failed_ = false;
  // Where the temporary file's name is kept for the signal handlers, or -1.
  int signalSlot_ = -1;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of every safe
// output file still open, then end the process as the signal would have.
void RemoveTemporaryFilesOnSignals();

}  // namespace tessaly
