// Builds a movie with one track of N samples (1,000,000 by default) and
// times its parse and full structure-text dump.
//   dump_bench <media file to write> <text file to write> [samples]
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "studio/console_dump.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The number writers append at the end and keep only the low bits that fit, so a wider value can
// be passed without a cast. The high half goes first: Put32 of 600 appends 00 00 02 58.
void Put8(Bytes& b, std::uint64_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
void Put16(Bytes& b, std::uint64_t v) { Put8(b, v >> 8); Put8(b, v); }
void Put32(Bytes& b, std::uint64_t v) { Put16(b, v >> 16); Put16(b, v); }
void PutCode(Bytes& b, const char* c) { b.insert(b.end(), c, c + 4); }
void PutZeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// The size counts the 8 header bytes too, so an empty body gives 8. The body must be complete
// before the call, because nothing patches the size later.
Bytes Boxed(const char* type, const Bytes& body) {
  Bytes b;
  Put32(b, body.size() + 8);
  PutCode(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

Bytes FullHeader(std::uint8_t version = 0, std::uint32_t flags = 0) {
  Bytes b;
  Put8(b, version);
  Put8(b, flags >> 16);
  Put16(b, flags);
  return b;
}

// The identity matrix as nine words, 36 bytes. The last word is 2.30 fixed point and the other
// diagonal words are 16.16, so 1.0 is 0x40000000 there but 0x10000 before it.
Bytes Matrix() {
  Bytes b;
  for (std::uint32_t w : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) Put32(b, w);
  return b;
}

// Fills the leaf bodies first and boxes them from the inside out, since Boxed needs finished
// bodies. Movie time runs at 600 units a second and media time at 12000, so 20 and 400 units a
// sample both mean 1/30 s.
Bytes Movie(std::uint32_t samples) {
  Bytes mvhd = FullHeader();
  Put32(mvhd, 0); Put32(mvhd, 0); Put32(mvhd, 600); Put32(mvhd, samples * 20ull);
  Put32(mvhd, 0x10000); Put16(mvhd, 0x100); PutZeros(mvhd, 10);
  Bytes m = Matrix(); mvhd.insert(mvhd.end(), m.begin(), m.end());
  PutZeros(mvhd, 24); Put32(mvhd, 2);

  Bytes tkhd = FullHeader(0, 3);
  Put32(tkhd, 0); Put32(tkhd, 0); Put32(tkhd, 1); Put32(tkhd, 0); Put32(tkhd, samples * 20ull);
  PutZeros(tkhd, 8); Put16(tkhd, 0); Put16(tkhd, 0); Put16(tkhd, 0); Put16(tkhd, 0);
  tkhd.insert(tkhd.end(), m.begin(), m.end());
  Put32(tkhd, 1920u << 16); Put32(tkhd, 1080u << 16);

  Bytes mdhd = FullHeader();
  Put32(mdhd, 0); Put32(mdhd, 0); Put32(mdhd, 12000); Put32(mdhd, samples * 400ull); Put16(mdhd, 0x55C4); Put16(mdhd, 0);

  Bytes hdlr = FullHeader();
  Put32(hdlr, 0); PutCode(hdlr, "vide"); PutZeros(hdlr, 12); PutCode(hdlr, "Vide"); Put8(hdlr, 0);

  Bytes vmhd = FullHeader(0, 1);
  PutZeros(vmhd, 8);

  // Flag 1 says that the media is in this same file, so no location string follows.
  Bytes url = FullHeader(0, 1);
  Bytes dref = FullHeader();
  Put32(dref, 1);
  Bytes urlBox = Boxed("url ", url);
  dref.insert(dref.end(), urlBox.begin(), urlBox.end());

  Bytes stsd = FullHeader();
  Put32(stsd, 0);

  Bytes stts = FullHeader();
  Put32(stts, samples);
  // The durations cycle through 400, 401 and 402, so neighbours differ and the table has one entry
  // per sample instead of a single run.
  for (std::uint32_t i = 0; i < samples; ++i) { Put32(stts, 1); Put32(stts, 400 + i % 3); }

  Bytes ctts = FullHeader();
  Put32(ctts, samples);
  for (std::uint32_t i = 0; i < samples; ++i) { Put32(ctts, 1); Put32(ctts, (i % 4) * 400); }

  // Rounds up so that a last partial group of 30 still gets its sync sample: 31 samples give 2
  // entries, numbers 1 and 31.
  const std::uint32_t syncs = (samples + 29) / 30;
  Bytes stss = FullHeader();
  Put32(stss, syncs);
  for (std::uint32_t i = 0; i < syncs; ++i) Put32(stss, i * 30 + 1);

  Bytes stsc = FullHeader();
  // One run from chunk 1 with one sample a chunk, which is why stco needs an entry for every
  // sample.
  Put32(stsc, 1); Put32(stsc, 1); Put32(stsc, 1); Put32(stsc, 1);

  Bytes stsz = FullHeader();
  Put32(stsz, 0); Put32(stsz, samples);
  for (std::uint32_t i = 0; i < samples; ++i) Put32(stsz, 1000 + i % 5000);

  Bytes stco = FullHeader();
  Put32(stco, samples);
  std::uint64_t offset = 0x1000;
  // The step must repeat the stsz formula so that a chunk starts where the sample before it ends:
  // 4096, 5096, 6097. These positions are only counted, as main writes an mdat of 16 bytes and no
  // samples.
  for (std::uint32_t i = 0; i < samples; ++i) { Put32(stco, static_cast<std::uint32_t>(offset)); offset += 1000 + i % 5000; }

  const Bytes stbl = Boxed("stbl", Join({Boxed("stsd", stsd), Boxed("stts", stts), Boxed("ctts", ctts),
                                         Boxed("stss", stss), Boxed("stsc", stsc), Boxed("stsz", stsz),
                                         Boxed("stco", stco)}));
  const Bytes minf = Boxed("minf", Join({Boxed("vmhd", vmhd), Boxed("dinf", Boxed("dref", dref)), stbl}));
  const Bytes mdia = Boxed("mdia", Join({Boxed("mdhd", mdhd), Boxed("hdlr", hdlr), minf}));
  const Bytes trak = Boxed("trak", Join({Boxed("tkhd", tkhd), mdia}));
  return Boxed("moov", Join({Boxed("mvhd", mvhd), trak}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: dump_bench <media file> <text file> [samples]\n");
    return 2;
  }
  const std::uint32_t samples = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1000000u;
  Bytes ftypBody;
  PutCode(ftypBody, "isom"); Put32(ftypBody, 0x200); PutCode(ftypBody, "isom"); PutCode(ftypBody, "avc1");
  const Bytes moov = Movie(samples);
  const Bytes file = Join({Boxed("ftyp", ftypBody), moov, Boxed("mdat", Bytes(16, 0))});
  {
    // The stream's scope ends before the parser opens the file, so the buffered bytes have been
    // flushed by then.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  tessaly::TQuickTimeParser parser;
  if (parser.LoadFile(argv[1]) != tessaly::S_OK) {
    fmt::print(stderr, "cannot load {}\n", argv[1]);
    return 1;
  }
  const auto t1 = Clock::now();
  std::string reason;
  if (!tessaly::ExportTXT(argv[2], parser, &reason)) {
    fmt::print(stderr, "cannot write {}: {}\n", argv[2], reason);
    return 1;
  }
  const auto t2 = Clock::now();
  const double parse = std::chrono::duration<double>(t1 - t0).count();
  const double dump = std::chrono::duration<double>(t2 - t1).count();
  const double text = static_cast<double>(std::filesystem::file_size(argv[2]));
  fmt::print("samples {}  moov {} bytes ({:.1f} MiB)  text {:.1f} MB\n", samples, moov.size(),
             moov.size() / 1048576.0, text / 1e6);
  // Worked out from the moov size, not measured: a moov of 100 MiB gives 215040 KiB.
  fmt::print("peak memory target (2 x moov + 10 MiB): {} KiB\n", (2 * moov.size() + (10u << 20)) / 1024);
  fmt::print("parse {:.3f} s  dump {:.3f} s  ({:.0f} MB/s of text)\n", parse, dump, text / 1e6 / dump);
  return 0;
}
