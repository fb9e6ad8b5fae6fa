#pragma once
// Small movies for the structure rules' tests: a two-track movie that passes
// every rule, whose parts a test changes before building it, and builders of
// fragment and segment boxes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "box_builder.h"
#include "movie_boxes.h"

namespace tessaly::test {

// [ftyp][mdat media][moov mvhd traks extras]; the media start at byte 28.
struct TestMovie {
  static constexpr std::int64_t kMediaStart = 28;

  TestMovie() {
    // Video: four samples of 100 bytes in two chunks, key frames 1 and 3.
    TrackSpec video;
    video.tables.stsd = SampleDescriptions(VideoSampleEntry("avc1"));
    video.tables.stts = {{4, 250}};
    video.tables.stsc = {{1, 2, 1}};
    video.tables.sizes = {100, 100, 100, 100};
    video.tables.chunkOffsets = {28, 228};
    video.tables.sync = std::vector<std::uint32_t>{1, 3};
    // Sound: four samples of 50 bytes in two chunks after the video.
    TrackSpec sound;
    sound.id = 2;
    sound.handler = "soun";
    sound.timeScale = 8000;
    sound.mediaDuration = 8000;
    sound.tables.stsd = SampleDescriptions(SoundEntry("mp4a", 0, 2, 16, 8000));
    sound.tables.stts = {{4, 2000}};
    sound.tables.stsc = {{1, 2, 1}};
    sound.tables.sizes = {50, 50, 50, 50};
    sound.tables.chunkOffsets = {428, 528};
    tracks = {video, sound};
    media = Bytes(600, 0xAB);
  }

  Box MoovBox() const {
    Box moov("moov");
    if (withMvhd) moov.child(Mvhd(0, 1000, movieDuration, nextTrackID != 0 ? nextTrackID : tracks.size() + 1));
    for (const TrackSpec& t : tracks) moov.child(Trak(t));
    for (const Box& b : moovExtras) moov.child(b);
    return moov;
  }

  Bytes Build() const {
    Bytes out = Box("ftyp").code(brand).u32(512).code(brand).Build();
    if (withMdat) PutBytes(out, Box("mdat").bytes(media).Build());
    PutBytes(out, MoovBox().Build());
    for (const Box& b : after) PutBytes(out, b.Build());
    return out;
  }

  std::string brand = "isom";
  std::vector<TrackSpec> tracks;
  Bytes media;
  bool withMdat = true;
  bool withMvhd = true;
  std::uint64_t movieDuration = 1000;
  std::uint32_t nextTrackID = 0;  // 0: the track count + 1
  std::vector<Box> moovExtras;    // after the traks (mvex, udta, ...)
  std::vector<Box> after;         // top-level boxes after the moov
};

// A version 2 sound sample entry (floating-point rate, bits per channel).
inline Box SoundEntryV2(std::string_view format, double rate, std::uint32_t channels, std::uint32_t bitsPerChannel) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &rate, 8);
  Box b(format);
  b.zeros(6).u16(1).u16(2).u16(0).code("    ").u16(3).u16(16).u16(0xFFFE).u16(0).u32(65536).u32(72);
  b.u64(bits).u32(channels).u32(0x7F000000).u32(bitsPerChannel).u32(0x0C).u32(bitsPerChannel / 8 * channels).u32(1);
  return b;
}
inline Box TimecodeEntry(std::string_view format, std::uint32_t timeScale, std::uint32_t frameDuration,
                         std::uint8_t frames) {
  Box b(format);
  b.zeros(6).u16(1).u32(0).u32(0).u32(timeScale).u32(frameDuration).u8(frames).u8(0);
  return b;
}

// Fragment and segment boxes.
inline Box Trex(std::uint32_t trackID) { return Box("trex").full(0, 0).u32(trackID).u32(1).u32(0).u32(0).u32(0); }
inline Box Mvex(std::initializer_list<Box> children) { return Box("mvex").children(children); }
inline Box Mfhd(std::uint32_t sequence) { return Box("mfhd").full(0, 0).u32(sequence); }
// tfhd with default-base-is-moof and nothing else.
inline Box Tfhd(std::uint32_t trackID) { return Box("tfhd").full(0, 0x020000).u32(trackID); }
// trun with per-sample durations and sizes.
inline Box Trun(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& durationsAndSizes) {
  Box b("trun");
  b.full(0, 0x000300).u32(durationsAndSizes.size());
  for (auto [d, s] : durationsAndSizes) b.u32(d).u32(s);
  return b;
}
inline Box Traf(std::initializer_list<Box> children) { return Box("traf").children(children); }
inline Box Moof(std::uint32_t sequence, std::initializer_list<Box> trafs) {
  Box b("moof");
  b.child(Mfhd(sequence));
  for (const Box& t : trafs) b.child(t);
  return b;
}
struct SidxReference {
  std::uint32_t size;
  std::uint32_t duration;
};
inline Box Sidx(std::uint32_t referenceID, std::uint32_t timescale, const std::vector<SidxReference>& refs,
                std::uint16_t reserved = 0) {
  Box b("sidx");
  b.full(0, 0).u32(referenceID).u32(timescale).u32(0).u32(0).u16(reserved).u16(refs.size());
  for (const SidxReference& r : refs) b.u32(r.size).u32(r.duration).u32(0x90000000);
  return b;
}

// A fragmented movie: its tables empty, mvex with a trex per track, and the
// fragments after the moov (set after).
inline TestMovie FragmentedMovie() {
  TestMovie m;
  for (TrackSpec& t : m.tracks) {
    t.tables.stts.clear();
    t.tables.stsc.clear();
    t.tables.sizes.clear();
    t.tables.chunkOffsets.clear();
    t.tables.sync.reset();
    t.mediaDuration = 0;
    t.trackDuration = 0;
  }
  m.movieDuration = 0;
  m.withMdat = false;
  m.moovExtras = {Mvex({Box("mehd").full(0, 0).u32(1000), Trex(1), Trex(2)})};
  return m;
}

}  // namespace tessaly::test
