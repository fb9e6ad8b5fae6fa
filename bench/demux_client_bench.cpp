// Pushes every stream of a file through the demultiplexer client (the MP4
// adapter on the client's thread, read in 1 MiB blocks as the validation
// worker reads) and prints each stream's bytes and time.
//   demux_client_bench FILE [STREAM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugin_framework/kx_demux.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demux_client_bench FILE [STREAM]\n");
    return 1;
  }
  tessaly::TKXDemuxEx demux;
  if (!demux.LoadFile(argv[1])) {
    std::fprintf(stderr, "no adapter opens %s\n", argv[1]);
    return 1;
  }
  std::int32_t count = 0;
  demux.GetStreamsCount(count);
  const std::int32_t only = argc > 2 ? std::atoi(argv[2]) : -1;
  std::vector<std::uint8_t> block(1 << 20);
  double total = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (only >= 0 && i != only) continue;
    const auto start = std::chrono::steady_clock::now();
    if (!demux.StartDemultiplexingStream(i)) return 1;
    std::int64_t bytes = 0;
    for (std::int32_t n; (n = demux.ReadData(block.data(), static_cast<std::int32_t>(block.size()))) > 0;) bytes += n;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    std::printf("stream %d: %lld bytes in %.3f s (%.0f MB/s)\n", i, static_cast<long long>(bytes), seconds,
                seconds > 0 ? bytes / seconds / 1e6 : 0.0);
  }
  demux.StopDemultiplexing();
  std::printf("all streams: %.3f s\n", total);
  return 0;
}
