/*
 * Composes byte images of movie boxes from chained Box calls, whose order is the field order in
 * the bytes. Trak assembles a whole track from a TrackSpec and calls the smaller builders, among
 * them Stbl, which turns TrackTables into sample table boxes. Values go out without cross-checks
 * and flags can leave boxes out, so inconsistent or incomplete tracks can be built too.
 */
#pragma once
// Builders for the boxes of a movie (headers, sample tables, tracks), on top
// of the generic box builder.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "box_builder.h"

namespace tessaly::test {

// The identity matrix: 0x10000 is 1.0 in 16.16, and the last entry, 0x40000000, is 1.0 in 2.30.
inline Box& Matrix(Box& b) {
  for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) b.u32(v);
  return b;
}

// Version 1 has 64-bit times and duration; other values get the 32-bit layout but still go into
// the version byte.
inline Box Mvhd(int version, std::uint32_t timeScale, std::uint64_t duration, std::uint32_t nextTrackID,
                std::uint64_t creation = 0, std::uint64_t modification = 0, std::uint32_t rate = 0x00010000,
                std::uint16_t volume = 0x0100) {
  Box b("mvhd");
  b.full(static_cast<std::uint8_t>(version), 0);
  if (version == 1) {
    b.u64(creation).u64(modification).u32(timeScale).u64(duration);
  } else {
    b.u32(creation).u32(modification).u32(timeScale).u32(duration);
  }
  b.u32(rate).u16(volume).zeros(10);
  Matrix(b);
  // Six different values, so a field read from the wrong place gives a wrong number.
  for (std::uint32_t v = 1; v <= 6; ++v) b.u32(v);  // preview .. current time
  b.u32(nextTrackID);
  return b;
}

// Width and height are 16.16, so 320 << 16 means 320 pixels. Flags 3 mark the track as enabled and
// used in the movie.
inline Box Tkhd(int version, std::uint32_t trackID, std::uint64_t duration = 1000, std::uint32_t width = 320 << 16,
                std::uint32_t height = 240 << 16) {
  Box b("tkhd");
  b.full(static_cast<std::uint8_t>(version), 3);
  if (version == 1) {
    b.u64(11).u64(22).u32(trackID).u32(0).u64(duration);
  } else {
    b.u32(11).u32(22).u32(trackID).u32(0).u32(duration);
  }
  b.zeros(8).u16(0).u16(0).u16(0x0100).u16(0);
  Matrix(b);
  b.u32(width).u32(height);
  return b;
}

// The default language is "und" packed as three 5-bit letters counted from a = 1: 21 << 10 | 14 <<
// 5 | 4 = 0x55C4.
inline Box Mdhd(int version, std::uint32_t timeScale, std::uint64_t duration, std::uint16_t language = 0x55C4) {
  Box b("mdhd");
  b.full(static_cast<std::uint8_t>(version), 0);
  if (version == 1) {
    b.u64(5).u64(6).u32(timeScale).u64(duration);
  } else {
    b.u32(5).u32(6).u32(timeScale).u32(duration);
  }
  b.u16(language).u16(0);
  return b;
}

inline Box Hdlr(std::string_view subType, std::string_view name = "Handler", std::string_view manufacturer = "") {
  Box b("hdlr");
  b.full(0, 0).code("mhlr").code(subType).code(manufacturer).u32(0).u32(0).text(name).u8(0);
  return b;
}

// Sample entries: the 86-byte fixed part of a video entry, a version 0 or 1
// sound entry (16.16 rate, its integer half given), and a stsd holding them.
inline Box VideoSampleEntry(std::string_view format, std::uint16_t width = 64, std::uint16_t height = 48) {
  Box b(format);
  // Data reference index 1 picks the single dref entry that Trak writes.
  b.zeros(6).u16(1).u16(0).u16(0).code("    ").u32(0).u32(512);
  // 0x00480000 is 72 dpi in 16.16, and 0xFFFF says there is no color table. With the 8-byte box
  // header the fields add up to 86 bytes.
  b.u16(width).u16(height).u32(0x00480000).u32(0x00480000).u32(0).u16(1).zeros(32).u16(24).u16(0xFFFF);
  return b;
}
inline Box SoundEntry(std::string_view format, std::uint16_t version, std::uint16_t channels, std::uint16_t sampleSize,
                      std::uint16_t rate) {
  Box b(format);
  // The rate fills the upper half of a 16.16 value: 48000 goes out as 0xBB800000.
  b.zeros(6).u16(1).u16(version).u16(0).code("    ").u16(channels).u16(sampleSize).u16(0).u16(0).u16(rate).u16(0);
  // Version 1 adds four 32-bit fields, which takes the entry from 36 to 52 bytes.
  if (version == 1) b.u32(1024).u32(1536).u32(4).u32(2);
  return b;
}
// The entry count is fixed at 1, so stsc rows that are to be valid use description 1.
inline Box SampleDescriptions(const Box& entry) { return Box("stsd").full(0, 0).u32(1).child(entry); }
// The sample tables of one track.
struct TrackTables {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;  // count, duration
  std::vector<std::pair<std::uint32_t, std::int32_t>> ctts;   // count, offset
  std::vector<std::array<std::uint32_t, 3>> stsc;             // first chunk, samples per chunk, description
  std::uint32_t constantSize = 0;
  std::uint32_t sampleCount = 0;      // with a constant size
  std::vector<std::uint32_t> sizes;   // without one
  std::vector<std::uint64_t> chunkOffsets;
  bool wideOffsets = false;           // co64 instead of stco
  std::optional<std::vector<std::uint32_t>> sync;  // 1-based; none: no stss
  bool withStsz = true;
  std::optional<Box> stsd;  // first in the stbl when set
  std::vector<Box> extras;  // last in the stbl
};

// Row counts come from the list lengths. stts, stsc and the chunk offset box are written even with
// no rows, ctts only when it has some.
inline Box Stbl(const TrackTables& t) {
  Box stbl("stbl");
  if (t.stsd) stbl.child(*t.stsd);
  Box stts("stts");
  stts.full(0, 0).u32(t.stts.size());
  for (auto [c, d] : t.stts) stts.u32(c).u32(d);
  stbl.child(stts);
  if (!t.ctts.empty()) {
    Box ctts("ctts");
    ctts.full(0, 0).u32(t.ctts.size());
    // The cast keeps the bits of a negative offset: -512 goes out as 0xFFFFFE00.
    for (auto [c, o] : t.ctts) ctts.u32(c).u32(static_cast<std::uint32_t>(o));
    stbl.child(ctts);
  }
  // An empty list still writes an stss, which says that no sample is a sync sample; without the
  // box all samples count as sync.
  if (t.sync) {
    Box stss("stss");
    stss.full(0, 0).u32(t.sync->size());
    for (std::uint32_t s : *t.sync) stss.u32(s);
    stbl.child(stss);
  }
  Box stsc("stsc");
  stsc.full(0, 0).u32(t.stsc.size());
  for (const auto& e : t.stsc) stsc.u32(e[0]).u32(e[1]).u32(e[2]);
  stbl.child(stsc);
  if (t.withStsz) {
    Box stsz("stsz");
    stsz.full(0, 0).u32(t.constantSize);
    // Size 4 with count 100 writes 4, 100 and no rows, and sizes is ignored. Size 0 with three
    // sizes writes 0, 3 and the three rows.
    if (t.constantSize != 0) {
      stsz.u32(t.sampleCount);
    } else {
      stsz.u32(t.sizes.size());
      for (std::uint32_t s : t.sizes) stsz.u32(s);
    }
    stbl.child(stsz);
  }
  Box stco(t.wideOffsets ? "co64" : "stco");
  stco.full(0, 0).u32(t.chunkOffsets.size());
  for (std::uint64_t o : t.chunkOffsets) t.wideOffsets ? stco.u64(o) : stco.u32(o);
  stbl.child(stco);
  for (const Box& b : t.extras) stbl.child(b);
  return stbl;
}

// A track: its headers, handler, data reference and sample tables.
struct TrackSpec {
  std::uint32_t id = 1;
  std::string handler = "vide";
  TrackTables tables;
  std::uint32_t timeScale = 1000;
  // In timeScale units, while trackDuration counts in the movie's time scale.
  std::uint64_t mediaDuration = 1000;
  std::uint64_t trackDuration = 1000;
  // vmhd or smhd by the handler when unset.
  std::optional<Box> mediaHeader;
  bool withMdhd = true;
  bool withMinf = true;
  bool withTkhd = true;
  bool selfContained = true;    // the data reference's flag
  std::vector<Box> trakExtras;  // after the mdia (edts, tref, ...)
};

inline Box Trak(const TrackSpec& t) {
  Box minf("minf");
  if (t.mediaHeader)
    minf.child(*t.mediaHeader);
  else
    minf.child(t.handler == "soun" ? Box("smhd").full(0, 0).u16(0).u16(0) : Box("vmhd").full(0, 1).zeros(8));
  // Flag 1 on the url entry says that the media data is in the same file.
  minf.child(Box("dinf").child(Box("dref").full(0, 0).u32(1).child(Box("url ").full(0, t.selfContained ? 1 : 0))));
  minf.child(Stbl(t.tables));
  Box mdia("mdia");
  // Both this header and the tkhd are written as version 0, so durations must fit in 32 bits.
  if (t.withMdhd) mdia.child(Mdhd(0, t.timeScale, t.mediaDuration));
  mdia.child(Hdlr(t.handler));
  if (t.withMinf) mdia.child(minf);
  Box trak("trak");
  if (t.withTkhd) trak.child(Tkhd(0, t.id, t.trackDuration));
  trak.child(mdia);
  for (const Box& b : t.trakExtras) trak.child(b);
  return trak;
}

// Short form: the durations stay at 1000 units whatever timeScale is, so 48000 gives a media
// length of about 21 ms.
inline Box Trak(std::uint32_t trackID, std::string_view handler, const TrackTables& tables,
                std::uint32_t timeScale = 1000) {
  TrackSpec t;
  t.id = trackID;
  t.handler = handler;
  t.tables = tables;
  t.timeScale = timeScale;
  return Trak(t);
}

}  // namespace tessaly::test
