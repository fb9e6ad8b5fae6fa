// The file tools over a 1,000,000-sample track: moov placement and
// demultiplexing of a file whose mdat is sparse. Both should cost what the
// moov and one pass over the media cost, with memory bounded by the moov:
// run each step under /usr/bin/time -v (bench/run_file_tools_bench.sh does).
//
//   file_tools_bench make FILE [SAMPLES [SAMPLE_SIZE]]
//   file_tools_bench place FILE OUT
//   file_tools_bench demux FILE OUT
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "platform/output_file.h"
#include "studio/file_tools/atom_files.h"
#include "studio/file_tools/demultiplexer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}
void PutCode(Bytes& b, const char* c) { b.insert(b.end(), c, c + 4); }
void Zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }
Bytes Box(const char* type, const Bytes& body) {
  Bytes b;
  Put32(b, static_cast<std::uint32_t>(body.size() + 8));
  PutCode(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An avc1 track of samples of sampleSize bytes, 10 to a chunk, from offset first.
Bytes Moov(std::uint32_t samples, std::uint32_t sampleSize, std::uint64_t first) {
  Bytes mvhd(100, 0);
  mvhd[11] = 0x1E;  // time scale 30
  mvhd[99] = 2;     // next track ID
  // In tkhd, 4 bytes of version and flags and two 4-byte times come first, so the big-endian track
  // ID fills bytes 12 to 15 and byte 15 is its low one. The time scale in mdhd sits at the same
  // place.
  Bytes tkhd(84, 0);
  tkhd[15] = 1;  // track ID 1
  Bytes mdhd(24, 0);
  mdhd[15] = 0x1E;
  Bytes hdlr(25, 0);
  std::copy_n("vide", 4, hdlr.begin() + 8);
  // The fields up to 0xFFFF have fixed widths and add up to 78 bytes. Child boxes such as avcC are
  // looked for right after them, so adding or dropping a byte here would hide avcC from a reader.
  Bytes avc1;
  Zeros(avc1, 6);
  Put16(avc1, 1);
  Zeros(avc1, 16);
  Put16(avc1, 64);
  Put16(avc1, 48);
  Put32(avc1, 0x00480000);
  Put32(avc1, 0x00480000);
  Zeros(avc1, 4);
  Put16(avc1, 1);
  Zeros(avc1, 32);
  Put16(avc1, 24);
  Put16(avc1, 0xFFFF);
  const Bytes avcC = {1, 66, 0, 10, 0xFF, 0xE1, 0, 4, 0x67, 0x42, 0, 10, 1, 0, 2, 0x68, 0xCE};
  avc1 = Cat({avc1, Box("avcC", avcC)});
  Bytes stsd(4, 0);
  Put32(stsd, 1);
  stsd = Cat({stsd, Box("avc1", avc1)});
  // All four tables begin with zero version and flags. The single stts run gives every sample 1
  // unit, which is 1/30 s at the mdhd time scale.
  Bytes stts(4, 0), stsc(4, 0), stsz(4, 0), stco(4, 0);
  Put32(stts, 1);
  Put32(stts, samples);
  Put32(stts, 1);
  // One run of 10 samples a chunk, starting at chunk 1. It covers a shorter last chunk too: 25
  // samples take 3 chunks, and the sample count in stsz ends the last one after 5.
  Put32(stsc, 1);
  Put32(stsc, 1);
  Put32(stsc, 10);
  Put32(stsc, 1);
  Put32(stsz, 0);
  Put32(stsz, samples);
  for (std::uint32_t i = 0; i < samples; ++i) Put32(stsz, sampleSize);
  const std::uint32_t chunks = (samples + 9) / 10;
  Put32(stco, chunks);
  // The product is taken in 64 bits, and narrowing it loses nothing because Make has limited the
  // media size. With first at 28 and samples of 1000 bytes, chunk index 2 starts at 20028.
  for (std::uint32_t c = 0; c < chunks; ++c) Put32(stco, static_cast<std::uint32_t>(first + std::uint64_t{c} * 10 * sampleSize));
  const Bytes stbl = Box("stbl", Cat({Box("stsd", stsd), Box("stts", stts), Box("stsc", stsc), Box("stsz", stsz),
                                      Box("stco", stco)}));
  const Bytes minf = Box("minf", Cat({Box("vmhd", Bytes(12, 0)), stbl}));
  const Bytes trak = Box("trak", Cat({Box("tkhd", tkhd), Box("mdia", Cat({Box("mdhd", mdhd), Box("hdlr", hdlr), minf}))}));
  return Box("moov", Cat({Box("mvhd", mvhd), trak}));
}

int Make(const std::string& file, std::uint32_t samples, std::uint32_t sampleSize) {
  const Bytes ftyp = Box("ftyp", Cat({Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'}}));
  const std::uint64_t media = std::uint64_t{samples} * sampleSize;
  // The mdat size and the chunk offsets are 32-bit fields. For 1,000,000 samples, a size of 4294
  // bytes passes and 4295 is refused, since 4,295,000,000 exceeds 4,294,967,295. The product above
  // is widened first so that it cannot wrap before this test.
  if (media + 8 > 0xFFFFFFFF || ftyp.size() + 16 + media > 0xFFFFFFFF) {
    std::fprintf(stderr, "the media must stay below 4 GiB (stco)\n");
    return 1;
  }
  // The samples start right after ftyp and the 8-byte mdat header. The offsets hold only while the
  // writes below keep that order.
  const Bytes moov = Moov(samples, sampleSize, ftyp.size() + 8);
  Bytes mdatHeader;
  Put32(mdatHeader, static_cast<std::uint32_t>(media + 8));
  PutCode(mdatHeader, "mdat");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  // A failed step skips the rest. Seeking past the media leaves a hole that reads as zeros, and
  // writing the moov after it gives the file its full length.
  bool ok = ::write(fd, ftyp.data(), ftyp.size()) == static_cast<ssize_t>(ftyp.size()) &&
            ::write(fd, mdatHeader.data(), 8) == 8 &&
            ::lseek(fd, static_cast<off_t>(ftyp.size() + 8 + media), SEEK_SET) >= 0 &&
            ::write(fd, moov.data(), moov.size()) == static_cast<ssize_t>(moov.size());
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  std::printf("%s: %u samples of %u bytes, mdat %llu bytes (sparse), moov %zu bytes\n", file.c_str(), samples,
              sampleSize, static_cast<unsigned long long>(media + 8), moov.size());
  return ok ? 0 : 1;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Place(const std::string& file, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  tessaly::TFileToolResult result;
  const int answer = tessaly::place_moov_atom_infront_of_mdat_atom(file, out, nullptr, &result);
  std::printf("place: answer %d in %.3f s %s\n", answer, Seconds(start), result.Reason.c_str());
  return answer == 0 ? 0 : 1;
}

int Demux(const std::string& file, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  tessaly::TQuickTimeParser parser;
  if (parser.LoadFile(file) != tessaly::S_OK) return 1;
  const double loaded = Seconds(start);
  tessaly::TQTDemultiplexer demultiplexer;
  // The demultiplexer is given a pointer, so the parser is declared before it and destroyed after
  // it.
  demultiplexer.SetQuickTimeParser(&parser);
  if (demultiplexer.SetTrackIndexToDemultiplex(0) != tessaly::S_OK) return 1;
  tessaly::TSafeOutputFile output;
  if (!output.Open(out)) return 1;
  // Turns a failed write into E_FAIL for the demultiplexer. The lambda refers to output, so both
  // must stay alive until Demultiplex returns.
  auto receive = [&](void*, const void* data, std::uint32_t size, std::uint32_t) {
    return output.Write(data, size) ? tessaly::S_OK : tessaly::E_FAIL;
  };
  demultiplexer.SetReceiveDataFunctionObj(tessaly::TQTReceiveDataFunctionObj::Of(receive));
  const tessaly::HRESULT hr = demultiplexer.Demultiplex(nullptr);
  // Commit runs only after a successful demultiplexing, and before the total time is taken, so
  // that time includes it.
  const bool ok = tessaly::Succeeded(hr) && output.Commit();
  std::printf("demux: %s, %lld bytes out, parse %.3f s, total %.3f s %s\n", ok ? "done" : "failed",
              static_cast<long long>(output.Written()), loaded, Seconds(start), demultiplexer.LastError().c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 2 && a[0] == "make")
    return Make(a[1], a.size() > 2 ? static_cast<std::uint32_t>(std::stoul(a[2])) : 1000000,
                a.size() > 3 ? static_cast<std::uint32_t>(std::stoul(a[3])) : 1000);
  if (a.size() == 3 && a[0] == "place") return Place(a[1], a[2]);
  if (a.size() == 3 && a[0] == "demux") return Demux(a[1], a[2]);
  std::fprintf(stderr, "usage: file_tools_bench make FILE [SAMPLES [SAMPLE_SIZE]] | place FILE OUT | demux FILE OUT\n");
  return 1;
}
