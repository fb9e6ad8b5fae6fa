#pragma once
// The number of threads of this process, to show that every thread a test
// started has ended.
#include <filesystem>
#include <iterator>

namespace tessaly::test {

inline int ThreadCount() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

}  // namespace tessaly::test
