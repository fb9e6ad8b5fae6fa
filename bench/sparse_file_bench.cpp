// Loads a sparse file with a 4 GiB mdat behind a moov of 200,000-sample
// tables. The parse should cost what the moov costs: run it under
// /usr/bin/time -v to see the peak memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atoms/parser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void PutCode(Bytes& b, const char* c) { b.insert(b.end(), c, c + 4); }

Bytes Box(const char* type, const Bytes& body) {
  Bytes b;
  b.reserve(body.size() + 8);
  Put32(b, static_cast<std::uint32_t>(body.size() + 8));
  PutCode(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes FullBox(const char* type, const Bytes& body) {
  Bytes b(4, 0);
  b.insert(b.end(), body.begin(), body.end());
  return Box(type, b);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes MakeMoov(std::uint32_t samples, std::uint64_t mdatData) {
  Bytes mvhd(96, 0);
  mvhd[11] = 0;  // time scale etc. stay 0 except below
  mvhd[8] = 0; mvhd[9] = 0; mvhd[10] = 0x02; mvhd[11] = 0x58;  // time scale 600
  Bytes tkhd(80, 0);
  tkhd[11] = 1;  // track ID 1
  Bytes mdhd(20, 0);
  mdhd[11] = 0x1E;  // time scale 30
  Bytes hdlr(20, 0);
  std::copy_n("vide", 4, hdlr.begin() + 4);
  Bytes stts, stsz, stsc, stco, stss, ctts;
  Put32(stts, 1); Put32(stts, samples); Put32(stts, 1);
  Put32(stsz, 0); Put32(stsz, samples);
  Put32(stsc, 1); Put32(stsc, 1); Put32(stsc, 1); Put32(stsc, 1);
  Put32(stco, samples);
  Put32(stss, samples / 10);
  Put32(ctts, samples);
  const std::uint32_t sampleSize = static_cast<std::uint32_t>(mdatData / samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    Put32(stsz, sampleSize);
    // 32-bit offsets cover the first 4 GiB; the rest wraps, which is fine for timing.
    Put32(stco, static_cast<std::uint32_t>(4096 + static_cast<std::uint64_t>(i) * sampleSize));
    Put32(ctts, 1); Put32(ctts, 2);
    if (i % 10 == 0) Put32(stss, i + 1);
  }
  const Bytes stbl = Box("stbl", Cat({FullBox("stts", stts), FullBox("stsz", stsz), FullBox("stsc", stsc),
                                      FullBox("stco", stco), FullBox("stss", stss), FullBox("ctts", ctts)}));
  const Bytes minf = Box("minf", Cat({FullBox("vmhd", Bytes(8, 0)), stbl}));
  const Bytes mdia = Box("mdia", Cat({FullBox("mdhd", mdhd), FullBox("hdlr", hdlr), minf}));
  const Bytes trak = Box("trak", Cat({FullBox("tkhd", tkhd), mdia}));
  return Box("moov", Cat({FullBox("mvhd", mvhd), trak}));
}

}  // namespace

int MakeFile(const std::string& path) {
  const std::uint32_t samples = 200000;
  const std::uint64_t mdatData = 4ull << 30;
  Bytes head = Box("ftyp", Cat({Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0}, Bytes{'i', 's', 'o', 'm'}}));
  const Bytes moov = MakeMoov(samples, mdatData);
  head.insert(head.end(), moov.begin(), moov.end());
  // mdat with a 64-bit size; its payload is a hole in the file.
  Put32(head, 1);
  PutCode(head, "mdat");
  const std::uint64_t mdatSize = mdatData + 16;
  for (int s = 56; s >= 0; s -= 8) head.push_back(static_cast<std::uint8_t>(mdatSize >> s));
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      ::ftruncate(fd, static_cast<off_t>(head.size() + mdatData)) != 0) {
    std::perror("write");
    return 1;
  }
  ::close(fd);
  std::printf("moov %zu bytes, file %.2f GiB\n", moov.size(), static_cast<double>(head.size() + mdatData) / (1 << 30));
  return 0;
}

int LoadFile(const std::string& path) {
  tessaly::TQuickTimeParser parser;
  const auto start = std::chrono::steady_clock::now();
  const tessaly::HRESULT hr = parser.LoadFile(path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const tessaly::TQTBaseAtom* moov = parser.MovieAtom();
  const double moovBytes = moov ? static_cast<double>(moov->GetAtomSize()) : 0;
  std::printf("result 0x%08X, top-level atoms %d\n", static_cast<unsigned>(hr), parser.MainAtom()->ChildCount());
  std::printf("load %.4f s, %.1f MB/s of moov\n", seconds, moovBytes / 1e6 / seconds);
  return hr == 0 ? 0 : 1;
}

// Usage: sparse_file_bench make|load PATH. Make the file first, then time
// the load alone (so the peak memory is the parser's).
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s make|load PATH\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "make") return MakeFile(argv[2]);
  if (mode == "load") return LoadFile(argv[2]);
  std::fprintf(stderr, "usage: %s make|load PATH\n", argv[0]);
  return 2;
}
