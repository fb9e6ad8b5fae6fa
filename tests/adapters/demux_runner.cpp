// Takes one stream out of a file through the built MP4 demultiplexer adapter,
// for tools/check_demux_fixtures.sh:
//   demux_runner callback|file FILE INDEX OUT
// "callback" writes the bytes the adapter pushes, "file" lets the adapter
// write OUT itself (a WAVE file for PCM). Exit code 2: the stream has no type.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapters/common/kx_demux.h"
#include "platform/modules.h"

namespace {

int32_t WriteChunk(void* owner, const void* data, int32_t size) {
  return std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<FILE*>(owner)) ==
                 static_cast<std::size_t>(size)
             ? 0
             : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: demux_runner callback|file FILE INDEX OUT\n");
    return 1;
  }
  const std::string mode = argv[1];
  const int32_t index = std::atoi(argv[3]);
  tessaly::TDynamicLibrary adapter;
  std::string error;
  if (!adapter.Open(tessaly::ModulesFolder() + "/demo_kx_demux_mp4.so", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto load = reinterpret_cast<TLoadFileFunc>(adapter.Symbol("LoadFile"));
  auto type = reinterpret_cast<TGetStreamMediaTypeFunc>(adapter.Symbol("GetStreamMediaType"));
  auto toFile = reinterpret_cast<TDemuxStreamToFileFunc>(adapter.Symbol("DemuxStreamToFile"));
  auto callBack = reinterpret_cast<TDemuxStreamCallBackFunc>(adapter.Symbol("DemuxStreamCallBack"));
  if (load == nullptr || type == nullptr || toFile == nullptr || callBack == nullptr || load(argv[2]) != 0) return 1;
  int32_t program = 0, stream = 0, media = 0;
  if (type(index, &program, &stream, &media) != 0) return 2;
  if (mode == "file") return toFile(index, argv[4]) == 0 ? 0 : 1;
  FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) return 1;
  const bool ok = callBack(index, WriteChunk, out) == 0;
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
