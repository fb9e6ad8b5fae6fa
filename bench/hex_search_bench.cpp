// The hex search over a sparse file with the pattern in its last bytes.
//   hex_search_bench FILE [size in MiB, default 1024] [runs, default 3]
// Makes FILE (sparse), searches it runs times for a text and for bytes, and
// prints the time of each search and the throughput.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "studio/hex_search.h"

namespace {

using Clock = std::chrono::steady_clock;

double Search(tessaly::THexSearch& search, bool text) {
  const std::uint8_t bytes[] = {'T', 'E', 'S', 'S', 'A', 'L', 'Y', '!'};
  const auto start = Clock::now();
  const bool started = text ? search.SearchTextFromPos("tessaly!", 0) : search.SearchDataFromPos(bytes, 8, 0);
  if (!started) return -1;
  std::int32_t state = tessaly::THexSearch::kStateSearching;
  while (state == tessaly::THexSearch::kStateSearching) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    search.GetState(state);
  }
  if (state != tessaly::THexSearch::kStateFound) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hex_search_bench FILE [MiB] [runs]\n");
    return 2;
  }
  const std::int64_t mib = argc > 2 ? std::atoll(argv[2]) : 1024;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::int64_t size = mib << 20;
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, size) != 0 || ::pwrite(fd, "TESSALY!", 8, size - 8) != 8) {
    std::perror(argv[1]);
    return 1;
  }
  ::close(fd);
  tessaly::THexSearch search;
  if (!search.LoadFile(argv[1])) return 1;
  for (int run = 0; run < runs; ++run) {
    for (const bool text : {true, false}) {
      const double seconds = Search(search, text);
      std::printf("%s search of %lld MiB: %.3f s (%.0f MiB/s)\n", text ? "text" : "byte", static_cast<long long>(mib),
                  seconds, seconds > 0 ? static_cast<double>(mib) / seconds : 0.0);
    }
  }
  return 0;
}
