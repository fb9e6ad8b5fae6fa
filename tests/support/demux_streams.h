#pragma once
// Expected stream bytes of the fixtures (every stored sample of a stream, in
// the order of the committed packet listing) and a synthetic MP4 with large
// samples for the demultiplexer tests.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "box_builder.h"
#include "capture.h"
#include "packets.h"

namespace tessaly::test {

// The stored samples of one stream of a fixture, concatenated: from the
// stored-sample listing where an edit list leaves samples out of the packet
// listing.
inline Bytes PacketBytes(const std::string& fixture, int stream) {
  const Bytes file = ReadFileBytes(FixturePath(fixture));
  std::string listing = FixturePath(fixture) + ".stored_packets.csv";
  if (!std::ifstream(listing)) listing = FixturePath(fixture) + ".packets.csv";
  Bytes out;
  for (const Packet& p : ReadPackets(listing)) {
    if (p.stream != stream || p.pos < 0 || p.pos + p.size > static_cast<std::int64_t>(file.size())) continue;
    out.insert(out.end(), file.begin() + p.pos, file.begin() + p.pos + p.size);
  }
  return out;
}

inline int StreamCount(const std::string& fixture) {
  std::ifstream in(FixturePath(fixture) + ".streams.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int count = 0;
  for (std::size_t at = text.find("\"index\""); at != std::string::npos; at = text.find("\"index\"", at + 1)) ++count;
  return count;
}

#ifdef TESSALY_MODULES_BUILD_DIR
// The folder the modules are loaded from: the one CTest names, else the build's.
inline std::string BuiltModulesFolder() {
  if (const char* folder = std::getenv("TESSALY_MODULES_DIR"); folder == nullptr || *folder == '\0') {
    ::setenv("TESSALY_MODULES_DIR", TESSALY_MODULES_BUILD_DIR, 1);
  }
  return std::getenv("TESSALY_MODULES_DIR");
}
#endif

// Byte i of the synthetic stream.
inline std::uint8_t SyntheticByte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 7 + (i >> 13)) & 0xFF); }

// An MP4 with `tracks` video tracks ('mp4v' without configuration) sharing one
// mdat; track 1 holds the samples of the given sizes, the others hold one
// 16-byte sample each. The stream bytes of track 1 are SyntheticByte(0..).
inline Bytes SyntheticMp4(const std::vector<std::uint32_t>& sizes, int tracks = 1) {
  std::uint64_t total = 0;
  for (std::uint32_t s : sizes) total += s;
  const std::uint64_t others = 16ull * static_cast<std::uint64_t>(tracks - 1);
  Bytes ftyp = Box("ftyp").code("isom").u32(0x200).code("isom").code("mp41").Build();
  Bytes mdatHeader;
  const std::uint64_t mdatSize = 16 + total + others;
  Put32(mdatHeader, 1);
  PutCode(mdatHeader, "mdat");
  Put64(mdatHeader, mdatSize);
  const std::uint64_t dataStart = ftyp.size() + mdatHeader.size();

  Box moov("moov");
  Box mvhd("mvhd");
  mvhd.full(0, 0).u32(0).u32(0).u32(1000).u32(1000).u32(0x10000).u16(0x100).zeros(10);
  for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) mvhd.u32(v);
  mvhd.zeros(24).u32(static_cast<std::uint32_t>(tracks + 1));
  moov.child(mvhd);
  for (int t = 1; t <= tracks; ++t) {
    const bool main = t == 1;
    const std::uint32_t count = main ? static_cast<std::uint32_t>(sizes.size()) : 1;
    const std::uint64_t offset = main ? dataStart : dataStart + total + 16ull * static_cast<std::uint64_t>(t - 2);
    Box tkhd("tkhd");
    tkhd.full(0, 3).u32(0).u32(0).u32(static_cast<std::uint32_t>(t)).u32(0).u32(1000).zeros(8).u16(0).u16(0).u16(0).u16(0);
    for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) tkhd.u32(v);
    tkhd.u32(64u << 16).u32(48u << 16);
    Box mdhd("mdhd");
    mdhd.full(0, 0).u32(0).u32(0).u32(1000).u32(1000).u16(0x55C4).u16(0);
    Box hdlr("hdlr");
    hdlr.full(0, 0).u32(0).code("vide").zeros(12).text("Video").u8(0);
    Box entry("mp4v");
    entry.zeros(6).u16(1).zeros(16).u16(64).u16(48).u32(0x480000).u32(0x480000).u32(0).u16(1).zeros(32).u16(24).u16(0xFFFF);
    Box stsd("stsd");
    stsd.full(0, 0).u32(1).child(entry);
    Box stts("stts");
    stts.full(0, 0).u32(1).u32(count).u32(40);
    Box stsc("stsc");
    stsc.full(0, 0).u32(1).u32(1).u32(count).u32(1);
    Box stsz("stsz");
    stsz.full(0, 0).u32(0).u32(count);
    if (main) {
      for (std::uint32_t s : sizes) stsz.u32(s);
    } else {
      stsz.u32(16);
    }
    Box co64("co64");
    co64.full(0, 0).u32(1).u64(offset);
    Box stbl("stbl");
    stbl.child(stsd).child(stts).child(stsc).child(stsz).child(co64);
    Box minf("minf");
    minf.child(Box("vmhd").full(0, 1).zeros(8))
        .child(Box("dinf").child(Box("dref").full(0, 0).u32(1).child(Box("url ").full(0, 1))))
        .child(stbl);
    moov.child(Box("trak").child(tkhd).child(Box("mdia").child(mdhd).child(hdlr).child(minf)));
  }
  Bytes file = ftyp;
  PutBytes(file, mdatHeader);
  const std::size_t start = file.size();
  file.resize(start + total + others);
  for (std::uint64_t i = 0; i < total; ++i) file[start + i] = SyntheticByte(i);
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(start + total), file.end(), 0xEE);
  PutBytes(file, moov.Build());
  return file;
}

inline Bytes SyntheticStream(std::uint64_t size) {
  Bytes out(size);
  for (std::uint64_t i = 0; i < size; ++i) out[i] = SyntheticByte(i);
  return out;
}

}  // namespace tessaly::test
