#pragma once
// Runs a test body in a forked child: to lower the file size limit (a full
// disk), or to drop root's rights so permission checks mean something.
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tessaly::test {

// The body answers "" on success, else what went wrong; so does this.
inline std::string RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = body();
    } catch (...) {
      result = "exception";
    }
    if (!result.empty() && ::write(fds[1], result.data(), result.size()) < 0) result = "write failed";
    ::_exit(result.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string message;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child ended abnormally";
  if (WEXITSTATUS(status) != 0 && message.empty()) return "child failed";
  return message;
}

// Files may hold at most maxBytes; a write past it fails (EFBIG) instead of
// raising SIGXFSZ.
inline bool LimitFileSize(rlim_t maxBytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{maxBytes, maxBytes};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Root writes anything: the body runs as nobody when the tests run as root.
inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  return RunInChild([&]() -> std::string {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return "cannot drop root's rights";
    return body();
  });
}

}  // namespace tessaly::test
