// Throughput of the MPEG-2 elementary-stream checker: the file is read into
// memory once and fed to a fresh checker in 1 MiB blocks, as the validation
// worker does, several times.
//
//   mpeg2_checker_bench FILE [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "validators/mpeg2_video/mpeg_video_es_validator.h"

namespace {

// Stands in for a report window: it ignores what a report says and only counts it, so formatting
// or storing reports adds nothing to the measured time.
struct Counter {
  tessaly::HRESULT OnReport(std::int32_t, std::int32_t, const char16_t*, std::int32_t, std::int32_t) {
    ++reports;
    return tessaly::S_OK;
  }
  long reports = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [runs]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. A file that cannot be opened yields an empty vector, which the next test catches.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  constexpr std::size_t kBlock = 1 << 20;
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    // Declared before the checker, so it is destroyed after it and the bound callback never
    // outlives its target.
    Counter counter;
    tessaly::TMPEGVideoESValidator checker;
    checker.SetReportFunction(tessaly::TReportFunction::Bind<&Counter::OnReport>(&counter));
    const auto start = std::chrono::steady_clock::now();
    // The last block is whatever remains: 2,500,000 bytes go in as 1,048,576, 1,048,576 and
    // 402,848.
    for (std::size_t i = 0; i < bytes.size(); i += kBlock)
      checker.AddData(bytes.data() + i, static_cast<std::int64_t>(std::min(kBlock, bytes.size() - i)));
    // Inside the timed span, and before the totals are read.
    checker.Flush();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The fastest run is the one least disturbed by other load on the machine.
    best = std::min(best, seconds);
    // Once is enough, as each run feeds the same bytes to a new checker.
    if (run == 0)
      std::printf("frames %lld, GOPs %lld, reports %ld\n", static_cast<long long>(checker.TotalFramesCount()),
                  static_cast<long long>(checker.TotalGOPsCount()), counter.reports);
  }
  const double mb = static_cast<double>(bytes.size()) / 1e6;
  std::printf("checker: %.1f MB in %.4f s (best of %d): %.1f MB/s\n", mb, best, runs, mb / best);
  return 0;
}
