#pragma once
// The benchmarks' readings of their own memory.
#include <cstdlib>
#include <fstream>
#include <string>

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

inline double MiB(long kib) { return kib / 1024.0; }
