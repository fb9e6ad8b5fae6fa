// Decodes one elementary-stream file through a video decoder adapter library,
// reading it in 1 MiB blocks as the probes' workers do, and prints the frame
// counts and the time taken.
//   video_adapter_bench ADAPTER.so FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/common/decoder_records.h"
#include "platform/modules.h"

// Resolves the adapter's entry points, feeds it the file and asks for its counts. Opening,
// initializing and uninitializing stay outside the measured time; reading the file is inside it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: video_adapter_bench ADAPTER.so FILE\n");
    return 2;
  }
  // The function pointers below lead into this library, so it has to stay loaded until
  // uninitialize has returned.
  tessaly::TDynamicLibrary library;
  std::string error;
  if (!library.Open(argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto symbol = [&](const char* name) { return library.Symbol(name); };
  const auto initialize = reinterpret_cast<InitializeValidatorFunction>(symbol("InitializeValidator"));
  const auto uninitialize = reinterpret_cast<UninitializeValidatorFunction>(symbol("UninitializeValidator"));
  const auto addData = reinterpret_cast<AddDataFunction>(symbol("AddData"));
  const auto decoded = reinterpret_cast<GetDecodedFramesCountFunction>(symbol("GetDecodedFramesCount"));
  const auto findings = reinterpret_cast<GetCorruptedFramesCountFunction>(symbol("GetCorruptedFramesCount"));
  // initialize stands last so that it is called only once all five entry points are known to
  // exist; a result other than 0 counts as failure.
  if (!initialize || !uninitialize || !addData || !decoded || !findings || initialize() != 0) {
    std::fprintf(stderr, "the adapter cannot be used\n");
    return 1;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  std::vector<char> block(1 << 20);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    file.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = static_cast<std::int32_t>(file.gcount());
    // peek finds the end already with the last full block. A file of exactly 2 MiB therefore takes
    // two calls, the second flagged as the end, and no empty third one.
    const bool end = n == 0 || file.peek() == std::char_traits<char>::eof();
    // An empty file still gets one call, with a null pointer, length 0 and the end flag.
    addData(n > 0 ? block.data() : nullptr, n, end ? 1 : 0);
    if (end) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::int32_t frames = 0, found = 0;
  // The counts are fetched before uninitialize, while the adapter is still set up.
  decoded(&frames);
  findings(&found);
  uninitialize();
  std::printf("decoded %d findings %d seconds %.3f\n", frames, found, seconds);
  return 0;
}
