#pragma once
// The number of threads of this process, to show that every thread a test
// started has ended.
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace tessaly::test {

inline int ListedThreads() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

// A thread that has just ended can stay listed for a moment on a busy
// machine: the count once two readings 20 ms apart agree (within 2 s).
inline int ThreadCount() {
  int last = ListedThreads();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = ListedThreads();
    if (now == last) return now;
    last = now;
  }
  return last;
}

// The count before a test starts its threads. A sanitizer's runtime starts
// a helper thread of its own with the first thread of the process; one
// thread started and joined here lets it do so first.
inline int ThreadBaseline() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace tessaly::test
