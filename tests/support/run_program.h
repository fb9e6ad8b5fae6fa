/*
 * Forks a child whose output goes to two temporary files, polls for its end, then reads the files
 * back. With files instead of pipes, a child that writes a lot cannot block on a full pipe while
 * the parent only waits. Exit code -1 also stands for a failed setup and for an end by signal.
 */
#pragma once
// Runs a program with arguments (no shell) and collects its exit code,
// standard output and standard error. The wait is bounded: a program still
// running after the limit is killed and answers exit code -1.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::test {

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             std::chrono::seconds limit = std::chrono::seconds(60)) {
  ProgramRun run;
  char outName[] = "/tmp/tessaly-run-out-XXXXXX";
  char errName[] = "/tmp/tessaly-run-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  if (outFd < 0 || errFd < 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // Set in the child only, replacing inherited values; the caller's environment stays as it was.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + limit;
  // With WNOHANG, waitpid answers 0 while the child runs. A failed fork skips the loop.
  while (pid > 0 && !(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The second waitpid reaps the killed child; output written until then is still collected.
  if (pid > 0 && !ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (ended && WIFEXITED(status)) {
    // 127 can also mean that execv failed.
    run.exitCode = WEXITSTATUS(status);
  }
  // The child shares the file offset, which its writes moved to the end, hence the rewind.
  auto slurp = [](int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
  };
  run.out = slurp(outFd);
  run.err = slurp(errFd);
  ::unlink(outName);
  ::unlink(errName);
  return run;
}

}  // namespace tessaly::test
