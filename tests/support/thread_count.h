#pragma once
// The number of threads of this process, to show that every thread a test
// started has ended.
#include <filesystem>
#include <iterator>
#include <thread>

namespace tessaly::test {

inline int ThreadCount() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

// The count before a test starts its threads. A sanitizer's runtime starts
// a helper thread of its own with the first thread of the process; one
// thread started and joined here lets it do so first.
inline int ThreadBaseline() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace tessaly::test
