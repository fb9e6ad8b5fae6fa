/*
 * Writes an output so that the target path holds either the old file or the complete new one. Open
 * checks the protected files, follows symlinks and creates a temporary file beside the target;
 * only devices and pipes are opened directly. The first failure sticks: later writes are refused
 * and Commit answers false. Commit syncs, closes and renames, in that order. The names of open
 * temporary files also sit in static slots, where the signal handler finds them.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/write_all.h"

namespace tessaly {
namespace {

// Works on the text alone: "a.bin" gives ".", "/a.bin" gives "/" and "/x/a.bin" gives "/x".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path a chain of symlinks ends at, which need not exist (a dangling
// link names the file to create). False on a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& resolved, int& error) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    // A path that lstat cannot read also ends the walk as resolved; the stat in Open then tells a
    // missing file from other errors.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = current;
      return true;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) {
      error = errno;
      return false;
    }
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it: /x/a pointing to b.bin goes on to
    // /x/b.bin.
    current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
  }
  error = ELOOP;
  return false;
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
// 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The names of the temporary files open now, where a signal handler can
// reach them: fixed storage; a slot is taken by one file, and its name is
// shown to the handler only once it is whole.
constexpr int kSignalSlots = 16;
char gTemporaryNames[kSignalSlots][PATH_MAX];
std::atomic<bool> gSlotTaken[kSignalSlots];
std::atomic<bool> gSlotShown[kSignalSlots];

// Answers the slot taken, or -1 when the name does not fit or all slots are in use. The output
// still works then, only without removal on a signal.
int RememberTemporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSignalSlots; ++i) {
    bool expected = false;
    // The exchange claims the slot in one step, so two threads cannot take the same one.
    if (!gSlotTaken[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(gTemporaryNames[i], name.c_str(), name.size() + 1);
    gSlotShown[i].store(true);
    return i;
  }
  return -1;
}

void ForgetSlot(int slot) {
  if (slot < 0) return;
  // Hidden before it is freed, so the handler does not read the name while the next owner copies
  // its own in.
  gSlotShown[slot].store(false);
  gSlotTaken[slot].store(false);
}

// Uses only lock-free flags and async-signal-safe calls, since it may interrupt any code. The
// signal is blocked while its handler runs, so the raised one arrives, with the default action,
// when this returns.
void RemoveTemporariesAndReraise(int signal) {
  for (int i = 0; i < kSignalSlots; ++i)
    if (gSlotShown[i].load()) ::unlink(gTemporaryNames[i]);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void TProtectedFiles::Add(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  const bool known = std::any_of(files_.begin(), files_.end(), [&](const TIdentity& f) {
    return f.device == st.st_dev && f.inode == st.st_ino;
  });
  if (!known) files_.push_back({st.st_dev, st.st_ino});
}

void TProtectedFiles::Add(const TProtectedFiles& other) {
  for (const TIdentity& f : other.files_) {
    const bool known = std::any_of(files_.begin(), files_.end(), [&](const TIdentity& g) {
      return g.device == f.device && g.inode == f.inode;
    });
    if (!known) files_.push_back(f);
  }
}

void TProtectedFiles::Remove(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  // Matches by identity, so another path to the same file removes it too.
  std::erase_if(files_, [&](const TIdentity& f) { return f.device == st.st_dev && f.inode == st.st_ino; });
}

void TProtectedFiles::Clear() { files_.clear(); }

bool TProtectedFiles::Contains(const std::string& path) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  return std::any_of(files_.begin(), files_.end(),
                     [&](const TIdentity& f) { return f.device == st.st_dev && f.inode == st.st_ino; });
}

bool TProtectedFiles::ContainsDescriptor(int fd) const {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  return std::any_of(files_.begin(), files_.end(),
                     [&](const TIdentity& f) { return f.device == st.st_dev && f.inode == st.st_ino; });
}

TSafeOutputFile::~TSafeOutputFile() { Abort(); }

// Answers false so that callers can return its result directly.
bool TSafeOutputFile::Fail(const std::string& reason) {
  if (!failed_) {
    failed_ = true;
    error_ = reason;
  }
  return false;
}

bool TSafeOutputFile::Open(const std::string& target, const TProtectedFiles* protectedFiles) {
  // Comes before the reset, while temporary_ still names the file of an unfinished earlier output.
  Abort();
  target_ = target;
  temporary_.clear();
  error_.clear();
  written_ = 0;
  failed_ = false;
  inPlace_ = false;
  if (target.empty()) return Fail("no file name was given");
  if (protectedFiles != nullptr && protectedFiles->Contains(target)) {
    return Fail("it is a file that is loaded or being read");
  }
  int error = 0;
  if (!FollowLinks(target, path_, error)) return Fail(ErrorText(error));

  struct stat st {};
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  // Only a missing file may go on as a new one; any other stat error ends here.
  if (!exists && errno != ENOENT) return Fail(ErrorText(errno));
  if (exists && S_ISDIR(st.st_mode)) return Fail("it is a folder");
  if (exists && !S_ISREG(st.st_mode)) {
    // Devices and pipes cannot be replaced: write into them.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(ErrorText(errno));
    inPlace_ = true;
    return true;
  }
  mode_t mode = NewFileMode();
  if (exists) {
    // Renaming over a file the user may not write would replace it anyway.
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(ErrorText(errno));
    mode = st.st_mode & 0777;
  }
  const std::string folder = FolderOf(path_);
  const std::size_t slash = path_.rfind('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // The same folder keeps the rename within one file system. For /x/a.bin the pattern is
  // /x/.a.bin.XXXXXX, and mkostemp fills in the last six characters.
  std::string pattern = folder + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail("cannot create a file in " + folder + ": " + ErrorText(errno));
  temporary_ = buffer.data();
  signalSlot_ = RememberTemporary(temporary_);
  // mkostemp creates the file with mode 0600, so the wanted mode is set afterwards.
  if (::fchmod(fd_, mode) != 0) {
    // Saved first, because the calls in Abort can change errno.
    const int e = errno;
    Abort();
    return Fail(ErrorText(e));
  }
  return true;
}

bool TSafeOutputFile::Write(const void* data, std::int64_t count) {
  if (failed_) return false;
  if (fd_ < 0) return Fail("the file is not open");
  if (count < 0 || (count > 0 && data == nullptr)) return Fail("invalid write");
  std::int64_t done = 0;
  const int error = WriteAll(fd_, data, count, kAtFilePosition, done);
  // Adds what WriteAll reports as done, even on an error; WriteAt takes its limit from this total.
  written_ += done;
  return error == 0 || Fail(ErrorText(error));
}

bool TSafeOutputFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count) {
  if (failed_) return false;
  if (fd_ < 0) return Fail("the file is not open");
  if (inPlace_) return Fail("it cannot be rewritten in place");
  // Compares with written_ - offset so that no sum can overflow. With 100 bytes written, offset 96
  // allows at most 4 bytes.
  if (offset < 0 || count < 0 || (count > 0 && data == nullptr) || count > written_ - offset) {
    return Fail("invalid write");
  }
  std::int64_t done = 0;
  const int error = WriteAll(fd_, data, count, offset, done);
  return error == 0 || Fail(ErrorText(error));
}

bool TSafeOutputFile::Commit() {
  // A second Commit, or one after Abort, ends here because the descriptor is gone.
  if (fd_ < 0) {
    if (!failed_) Fail("the file is not open");
    return false;
  }
  if (failed_) {
    Abort();
    return false;
  }
  // A pipe or terminal cannot be synced; that is no failure.
  if (::fsync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
    Fail(ErrorText(errno));
    Abort();
    return false;
  }
  const int fd = fd_;
  // Cleared before the close, because Linux gives the descriptor up even when close fails, and
  // Abort must not close it again.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    Fail(ErrorText(errno));
    Abort();
    return false;
  }
  if (!inPlace_) {
    // rename replaces the target in one step. Errors from fsync and close have shown up by now,
    // while the old file was still in place.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      Fail(ErrorText(errno));
      Abort();
      return false;
    }
    // Forgotten after the rename: a signal in between finds no file to remove.
    ForgetTemporary();
    // The new file is already in place, so the result of this sync does not change the answer.
    SyncFolder(FolderOf(path_));
  }
  return true;
}

// Works in any state and leaves failed_ and error_ alone, so the reason can still be read. After a
// Commit, or for a device, temporary_ is empty and nothing is unlinked.
void TSafeOutputFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Unlinked before the slot is given up, so a signal in between still finds the name.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  ForgetTemporary();
}

void TSafeOutputFile::ForgetTemporary() {
  ForgetSlot(signalSlot_);
  signalSlot_ = -1;
  temporary_.clear();
}

// The handlers hold for the whole process and replace earlier ones for these signals. Outputs
// opened before or after this call are covered alike, through the slots.
void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndReraise;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the first has cleaned up.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
}

bool TSafeOutputFile::IsOpen() const { return fd_ >= 0; }

bool TSafeOutputFile::Failed() const { return failed_; }

}  // namespace tessaly
