// The adapter's file outputs: DemuxStreamToFile over the fixtures, the file
// writer's numbered files, and the WAV writer's conversions fed directly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapters/common/kx_demux.h"
#include "adapters/common/mp4_demux.h"
#include "adapters/kx_demux_mp4/output_streams.h"
#include "child_process.h"
#include "demux_streams.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::Bytes;
using test::FixturePath;

// Goes from the last byte down to the first, so {0x34, 0x12} read with n = 2 gives 0x1234. The
// result holds at most four bytes, and at() throws on a position past the end.
std::uint32_t LE(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

struct TWav {
  std::uint32_t tag = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
  Bytes data;
};

// The fields of a 44-byte-header WAVE file; its sizes must agree with the file.
TWav ReadWav(const std::string& path) {
  const Bytes b = test::ReadFileBytes(path);
  TWav w;
  EXPECT_GE(b.size(), 44u) << path;
  // EXPECT_GE records a failure but goes on, so this return keeps the fixed offsets below from
  // reaching past a short file.
  if (b.size() < 44) return w;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  // The first size leaves out the 8 bytes before and including itself, the last one the whole
  // header: a 100-byte file must say 92 here and 56 at offset 40.
  EXPECT_EQ(LE(b, 4, 4), b.size() - 8);
  EXPECT_EQ(LE(b, 16, 4), 16u);
  EXPECT_EQ(LE(b, 40, 4), b.size() - 44);
  w.tag = LE(b, 20, 2);
  w.channels = LE(b, 22, 2);
  w.rate = LE(b, 24, 4);
  w.byteRate = LE(b, 28, 4);
  w.blockAlign = LE(b, 32, 2);
  w.bits = LE(b, 34, 2);
  // One 24-bit channel at 96000 has a blockAlign of 3 and so a byte rate of 288000.
  EXPECT_EQ(w.byteRate, w.blockAlign * w.rate);
  w.data.assign(b.begin() + 44, b.end());
  return w;
}

// Reverses each group of width bytes: {1, 2, 3, 4} with width 2 becomes {2, 1, 4, 3}. A tail
// shorter than width is dropped.
Bytes Swapped(const Bytes& in, std::size_t width) {
  Bytes out;
  for (std::size_t at = 0; at + width <= in.size(); at += width) {
    for (std::size_t k = width; k > 0; --k) out.push_back(in[at + k - 1]);
  }
  return out;
}

TEST(DemuxStreamToFile, WritesTheStreamBytesAsPushed) {
  test::TempFolder dir;
  for (const auto& [fixture, stream] : std::vector<std::pair<std::string, int>>{
           {"mpeg4_aac.mp4", 0}, {"mpeg4_aac.mp4", 1}, {"hevc_hvc1.mp4", 0}, {"subtitles_tx3g.mp4", 1}}) {
    SCOPED_TRACE(fixture + " stream " + std::to_string(stream));
    ASSERT_EQ(LoadFile(FixturePath(fixture).c_str()), 0);
    Bytes pushed;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the buffer
    // reaches it through owner.
    auto collect = [](void* owner, const void* data, int32_t size) -> int32_t {
      auto* out = static_cast<Bytes*>(owner);
      out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
      return 0;
    };
    ASSERT_EQ(DemuxStreamCallBack(stream, collect, &pushed), 0);
    const std::string out = dir / "stream.bin";
    // The name is the same on each pass, so from the second pass on this also replaces an existing
    // output.
    ASSERT_EQ(DemuxStreamToFile(stream, out.c_str()), 0);
    EXPECT_TRUE(test::ReadFileBytes(out) == pushed);
    // The output must be the folder's one entry, which shows that no temporary file stays behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"stream.bin"});
  }
  UnloadFile();
}

// PCM streams become WAVE files holding the stored samples as little-endian
// interleaved samples.
TEST(DemuxStreamToFile, PcmStreamsBecomeWaveFiles) {
  struct TCase {
    const char* fixture;
    int stream;
    std::uint32_t tag, channels, rate, bits;
    Bytes (*convert)(const Bytes&);
  };
  const std::vector<TCase> cases = {
      {"pcm_s24le_96k.mov", 0, 1, 1, 96000, 24, [](const Bytes& b) { return b; }},
      {"mpeg2_pcm_s16be.mov", 1, 1, 1, 8000, 16, [](const Bytes& b) { return Swapped(b, 2); }},
      {"mpeg4_pcm_f32le.mov", 1, 3, 1, 8000, 32, [](const Bytes& b) { return b; }},
      {"hevc_pcm_s8.mov", 1, 1, 1, 8000, 8,
       [](const Bytes& b) {
         Bytes out;
         // Signed 8-bit samples become unsigned by adding 128, and the cast drops the carry: 0xFF
         // (-1) becomes 0x7F and 0x80 (-128) becomes 0x00.
         for (std::uint8_t v : b) out.push_back(static_cast<std::uint8_t>(v + 128));
         return out;
       }},
  };
  test::TempFolder dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    ASSERT_EQ(LoadFile(FixturePath(c.fixture).c_str()), 0);
    const std::string out = dir / "audio.wav";
    ASSERT_EQ(DemuxStreamToFile(c.stream, out.c_str()), 0);
    const TWav w = ReadWav(out);
    EXPECT_EQ(w.tag, c.tag);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.bits, c.bits);
    // The bits are rounded up to whole bytes, so 24 bits take 3 bytes for each channel.
    EXPECT_EQ(w.blockAlign, c.channels * ((c.bits + 7) / 8));
    const Bytes expected = c.convert(test::PacketBytes(c.fixture, c.stream));
    // Without this, a fixture that yields no packets would match an empty data chunk and the
    // comparison would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(w.data == expected) << w.data.size() << " bytes, " << expected.size() << " expected";
  }
  UnloadFile();
}

// A write that fails (the file size limit stands for a full disk) ends the
// run with -1 and leaves neither the output nor a temporary file.
TEST(DemuxStreamToFile, AFailedWriteLeavesNoFile) {
  test::TempFolder dir;
  // The eight values add up to 8 MiB, against the 3 MiB limit set below for out.bin.
  test::WriteFileBytes(dir / "big.mp4", test::SyntheticMp4(std::vector<std::uint32_t>(8, 1u << 20)));
  for (const char* name : {"out.bin", "out.wav"}) {
    const std::string fixture = std::string(name) == "out.wav" ? FixturePath("pcm_s24le_96k.mov") : dir / "big.mp4";
    // The size limit holds for a whole process, so it is set in a child and this process can go on
    // writing files. The lambda answers with text because an assertion that failed in the child
    // would not be recorded here.
    const std::string result = test::RunInChild([&]() -> std::string {
      if (LoadFile(fixture.c_str()) != 0) return "not loaded";
      // 4000 bytes leave room for the 44-byte WAVE header but not for all the samples, so the
      // failure comes while data is being written.
      if (!test::LimitFileSize(std::string(name) == "out.wav" ? 4000 : 3u << 20)) return "no limit";
      if (DemuxStreamToFile(0, (dir / name).c_str()) != -1) return "the run did not fail";
      return "";
    });
    EXPECT_EQ(result, "") << name;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.mp4"}) << name;
  }
  // An output that cannot be created fails at once; the input is never replaced.
  ASSERT_EQ(LoadFile((dir / "big.mp4").c_str()), 0);
  EXPECT_EQ(DemuxStreamToFile(0, (dir / "missing/out.bin").c_str()), -1);
  EXPECT_EQ(DemuxStreamToFile(0, ""), -1);
  const auto size = std::filesystem::file_size(dir / "big.mp4");
  // The link gives the input a second path, so comparing path strings would not be enough to
  // notice that output and input are one file.
  std::filesystem::create_symlink(dir / "big.mp4", dir / "link.mp4");
  EXPECT_EQ(DemuxStreamToFile(0, (dir / "big.mp4").c_str()), -1);
  EXPECT_EQ(DemuxStreamToFile(0, (dir / "link.mp4").c_str()), -1);
  // An unchanged size shows that neither attempt truncated the input before it was refused.
  EXPECT_EQ(std::filesystem::file_size(dir / "big.mp4"), size);
  UnloadFile();
}

// The file writer fed directly: staging through reserve/commit, splits into
// numbered files, the file name and byte count controls.
TEST(FileWriter, SplitsIntoNumberedFiles) {
  test::TempFolder dir;
  // The folder's name has a dot and the file's has none, so a number placed at the last dot of the
  // whole path would land in the folder name.
  std::filesystem::create_directories(dir / "v1.0");
  const std::string first = dir / "v1.0/stream";
  bufstream* bs = demux::open_file_bufstream(first, nullptr);
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->chunk_size(bs), 5242880u);
  // One byte more than the chunk size of 5 MiB is refused with a null pointer, not cut down.
  EXPECT_EQ(bs->reserve(bs, 5242881), nullptr);
  std::uint8_t* p = bs->reserve(bs, 3);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 3);
  // Reserve hands out the memory and commit says how much of it was used; the 3 bytes are what
  // bring the space left from 5242880 to 5242877.
  EXPECT_EQ(bs->commit(bs, 3), 3u);
  EXPECT_EQ(bs->space_left(bs), 5242877u);
  EXPECT_EQ(bs->write_bytes(bs, reinterpret_cast<const std::uint8_t*>("de"), 2), 2u);
  std::uint64_t count = 0;
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_BYTE_COUNT, &count, 8), 0u);
  // The 3 committed bytes and the 2 written ones count alike.
  EXPECT_EQ(count, 5u);
  char name[512] = {};
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_FILE_NAME, name, sizeof name), 0u);
  EXPECT_EQ(std::string(name), first);
  // The length given equals the name's length and leaves no room for the closing zero, so the call
  // fails instead of returning a cut name.
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_FILE_NAME, name, static_cast<std::uint32_t>(first.size())), 0xFFFFFFFFu);
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_FILE_NAME, nullptr, 0), 0xFFFFFFFFu);

  // The first file keeps the plain name, and numbering starts with the file after the first split.
  // The byte count starts again too, so it is 2 after "fg" and not 7.
  EXPECT_EQ(bs->split(bs), 0u);
  bs->write_bytes(bs, reinterpret_cast<const std::uint8_t*>("fg"), 2);
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_BYTE_COUNT, &count, 8), 0u);
  EXPECT_EQ(count, 2u);
  // The control does the same as calling split directly and leads on to file 002.
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_SPLIT, nullptr, 0), 0u);
  bs->write_bytes(bs, reinterpret_cast<const std::uint8_t*>("h"), 1);
  EXPECT_EQ(bs->control(bs, 0, MP4_CONTROL_FILE_NAME, name, sizeof name), 0u);
  EXPECT_EQ(std::string(name), first + "002");
  bs->release(bs);  // finishes and keeps the last file
  EXPECT_EQ(test::ReadFileText(first), "abcde");
  EXPECT_EQ(test::ReadFileText(first + "001"), "fg");
  EXPECT_EQ(test::ReadFileText(first + "002"), "h");

  bufstream* named = demux::open_file_bufstream(dir / "clip.m2v", nullptr);
  ASSERT_NE(named, nullptr);
  // With an extension in the name the number goes before it, giving clip001.m2v and not
  // clip.m2v001.
  named->split(named);
  named->finish(named, 0);
  named->release(named);
  EXPECT_TRUE(std::filesystem::exists(dir / "clip001.m2v"));
}

TEST(FileWriter, AnAbandonedOutputLeavesNoFile) {
  test::TempFolder dir;
  bufstream* bs = demux::open_file_bufstream(dir / "part.bin", nullptr);
  ASSERT_NE(bs, nullptr);
  bs->write_bytes(bs, reinterpret_cast<const std::uint8_t*>("x"), 1);
  // False gives the output up although a byte was written to it. Closing does not free the stream,
  // so release still follows.
  EXPECT_TRUE(demux::close_output_bufstream(bs, false));
  bs->release(bs);
  EXPECT_TRUE(dir.Names().empty());
}

// The WAV writer fed as the kit feeds it: one staged packet, then the
// control that names its format.
class WavWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    bs_ = demux::open_wav_bufstream(path_, nullptr);
    ASSERT_NE(bs_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and bs_ is then null.
    if (bs_ != nullptr) bs_->release(bs_);
  }

  // The bytes go first and the control second, since the control applies to the packet already
  // staged. Its result is returned: 0 for success, 0xFFFFFFFF for failure. The const_cast is
  // needed because control takes a pointer to non-const data.
  std::uint32_t Packet(const Bytes& bytes, std::uint32_t id, const void* info, std::uint32_t infoSize) {
    EXPECT_EQ(bs_->write_bytes(bs_, bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    return bs_->control(bs_, 0, id, const_cast<void*>(info), infoSize);
  }
  std::uint32_t WithHeader(const std::string& code, std::uint8_t b4, std::uint8_t b5, const Bytes& samples,
                           std::uint32_t packetSize = 0) {
    // Puts eight bytes before the samples: the four letters of the code, b4, b5 and two zeros. The
    // tests send this with the first packet and pass later ones to HeaderPacket without it.
    Bytes packet(code.begin(), code.end());
    packet.insert(packet.end(), {b4, b5, 0, 0});
    packet.insert(packet.end(), samples.begin(), samples.end());
    return HeaderPacket(packet, packetSize);
  }
  std::uint32_t HeaderPacket(const Bytes& packet, std::uint32_t packetSize) {
    mp4_packet_header h{};
    h.packet_size = packetSize;
    return Packet(packet, MP4_CONTROL_PACKET_HEADER, &h, sizeof h);
  }
  static mp4_audio_format Record(std::uint32_t flag, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                                 std::uint32_t options = 0) {
    mp4_audio_format f;
    // Clears every field, channel_index and the option word among them, so a test sets just what
    // it is about.
    std::memset(&f, 0, sizeof f);
    f.record_size = sizeof f;
    f.flags = 1;
    f.format_flag = flag;
    f.channels = channels;
    f.bits_per_sample = bits;
    f.sample_rate = rate;
    f.options = options;
    return f;
  }
  // The size passed to the control can be smaller than the record_size inside the record, which
  // lets a test present a record that has been cut short.
  std::uint32_t WithRecord(const Bytes& samples, const mp4_audio_format& f, std::uint32_t size = sizeof(mp4_audio_format)) {
    return Packet(samples, MP4_CONTROL_AUDIO_FORMAT, &f, size);
  }
  TWav Finish() {
    // The file is closed before it is read back, but bs_ stays allocated; TearDown or the test
    // itself releases it.
    EXPECT_TRUE(demux::close_output_bufstream(bs_, true));
    return ReadWav(path_);
  }

  // Must stay declared before path_, whose initializer uses it.
  test::TempFolder dir_;
  std::string path_ = dir_ / "out.wav";
  bufstream* bs_ = nullptr;
};

TEST_F(WavWriter, PrivateHeaderSources) {
  // DVD-Video LPCM, two channels at 96 kHz: 16-bit big-endian samples.
  ASSERT_EQ(WithHeader("LPCM", 0x05, 0, {0x01, 0x02, 0x03, 0x04}), 0u);
  // This packet has no private header and is converted in the format the first one set, so its
  // samples simply follow.
  EXPECT_EQ(HeaderPacket({0x05, 0x06, 0x07, 0x08}, 0), 0u);
  const TWav w = Finish();
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.rate, 96000u);
  EXPECT_EQ(w.bits, 16u);
  EXPECT_EQ(w.data, (Bytes{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}));
}

TEST_F(WavWriter, BlurayLpcmSkipsEachPacketsHeader) {
  // One channel, 24 bits (code 2), 96 kHz (code 0x20).
  ASSERT_EQ(WithHeader("HDMV", 13, 0x30, {0xAA, 0xAA, 0xAA, 0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}), 0u);
  ASSERT_EQ(HeaderPacket({0xBB, 0xBB, 0xBB, 0xBB, 0x77, 0x88, 0x99}, 0), 0u);
  const TWav w = Finish();
  EXPECT_EQ(w.rate, 96000u);
  EXPECT_EQ(w.bits, 24u);
  EXPECT_EQ(w.blockAlign, 3u);
  // The four AA and the four BB bytes are gone, and each three-byte sample is reversed: 11 22 33
  // becomes 33 22 11.
  EXPECT_EQ(w.data, (Bytes{0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77}));
}

TEST_F(WavWriter, Aes3SampleWordsAreUnpackedAndShortPacketsDropped) {
  // Two 16-bit samples 0x1234 and 0xABCD: each least significant bit first,
  // followed by four flag bits.
  const Bytes pair{0x2C, 0x48, 0x0B, 0x3D, 0x50};
  // Each sample takes 20 bits, so two fill five bytes. 0x1234 with its bits reversed is 2C 48; the
  // four zero flag bits then push the reversed second sample, B3 D5, half a byte along, which
  // gives 0B 3D 50. The last argument states these five bytes as the packet size, without the
  // private header.
  ASSERT_EQ(WithHeader("AES3", 10, 0x01, pair, 5), 0u);
  ASSERT_EQ(HeaderPacket({0x2C, 0x48, 0x0B}, 0), 0u);  // shorter than the first packet
  ASSERT_EQ(HeaderPacket(pair, 0), 0u);
  const TWav w = Finish();
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.rate, 48000u);
  // The pair appears twice, not three times: nothing of the short packet in the middle is written,
  // and the packet after it still decodes.
  EXPECT_EQ(w.data, (Bytes{0x34, 0x12, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB}));
}

TEST_F(WavWriter, PlanarPacketsAreInterleaved) {
  // A private-header packet holds both channels one after another.
  ASSERT_EQ(WithHeader("AES3", 12, 0x01, {0x01, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x0B, 0x00}), 0u);
  const TWav w = Finish();
  // The first channel holds samples 1 and 2, the second 0x0A and 0x0B; the output takes one from
  // each in turn.
  EXPECT_EQ(w.data, (Bytes{0x01, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x0B, 0x00}));
}

TEST_F(WavWriter, PlanarRecordPacketsWaitForTheLastChannel) {
  mp4_audio_format f = Record(MP4_AUDIO_PLANAR, 2, 16, 48000);
  f.channel_index = 0;
  ASSERT_EQ(WithRecord({0x01, 0x00, 0x02, 0x00}, f), 0u);
  f.channel_index = 1;
  // Index 1 is the last of two channels, so this packet completes the set. The samples are those
  // of the single-packet test above and must come out in the same order.
  ASSERT_EQ(WithRecord({0x0A, 0x00, 0x0B, 0x00}, f), 0u);
  const TWav w = Finish();
  EXPECT_EQ(w.data, (Bytes{0x01, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x0B, 0x00}));
}

TEST_F(WavWriter, DvdLpcmGroupsOf20And24Bits) {
  // One channel, two samples per group: the high 16 bits of both, then their low bits.
  ASSERT_EQ(WithRecord({0x11, 0x22, 0x44, 0x55, 0x33, 0x66}, Record(MP4_AUDIO_DVD_LPCM, 1, 24, 48000)), 0u);
  // The first sample joins 11 22 with the low byte 33, the second 44 55 with 66; each is then
  // written lowest byte first.
  EXPECT_EQ(Finish().data, (Bytes{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}));
  // The closed writer is released before bs_ is overwritten, and a new one takes the second format
  // at the same path.
  bs_->release(bs_);
  bs_ = demux::open_wav_bufstream(path_, nullptr);
  ASSERT_EQ(WithRecord({0x12, 0x34, 0x67, 0x89, 0x5A}, Record(MP4_AUDIO_DVD_LPCM, 1, 20, 48000)), 0u);
  const TWav w = Finish();
  EXPECT_EQ(w.bits, 20u);
  EXPECT_EQ(w.blockAlign, 3u);
  // The last input byte holds both low nibbles. 0x1234 with 5 makes 0x12345, which sits at the top
  // of three bytes as 0x123450 and is written 50 34 12; 0x6789 with A gives A0 89 67 likewise.
  EXPECT_EQ(w.data, (Bytes{0x50, 0x34, 0x12, 0xA0, 0x89, 0x67}));
}

TEST_F(WavWriter, RecordSourcesOfPlainPcm) {
  struct TCase {
    mp4_audio_format format;
    std::uint32_t recordSize;
    Bytes in, out;
    std::uint32_t tag;
  };
  const std::vector<TCase> cases = {
      {Record(MP4_AUDIO_PCM, 1, 8, 8000), 78, {0x00, 0x80, 0xFF}, {0x00, 0x80, 0xFF}, 1},
      {Record(MP4_AUDIO_PCM, 2, 16, 8000, MP4_AUDIO_OPTION_BIG_ENDIAN), 78, {1, 2, 3, 4}, {2, 1, 4, 3}, 1},
      {Record(MP4_AUDIO_PCM_ANY, 1, 64, 8000, MP4_AUDIO_OPTION_FLOAT | MP4_AUDIO_OPTION_BIG_ENDIAN), 78,
       {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, 3},
      // Float samples of the integer kind keep the integer tag.
      {Record(MP4_AUDIO_PCM, 1, 32, 8000, MP4_AUDIO_OPTION_FLOAT), 78, {1, 2, 3, 4}, {1, 2, 3, 4}, 1},
      // A record too short for its option word reads as big-endian, signed 8-bit.
      {Record(MP4_AUDIO_PCM, 1, 16, 8000), 30, {1, 2}, {2, 1}, 1},
      {Record(MP4_AUDIO_PCM, 1, 8, 8000), 30, {0x00, 0xFF}, {0x80, 0x7F}, 1},
  };
  for (const TCase& c : cases) {
    // On the first pass this releases the writer made by SetUp, on later ones that of the case
    // before.
    bs_->release(bs_);
    bs_ = demux::open_wav_bufstream(path_, nullptr);
    ASSERT_EQ(WithRecord(c.in, c.format, c.recordSize), 0u);
    const TWav w = Finish();
    EXPECT_EQ(w.data, c.out);
    EXPECT_EQ(w.tag, c.tag);
  }
}

TEST_F(WavWriter, UnknownFormatsFail) {
  const std::vector<std::pair<std::string, std::uint8_t>> headers = {
      {"XXXX", 0}, {"HDMV", 0x18}, {"HDMV", 0x60}};  // unknown, bits code 3, rate code 0x60
  for (const auto& [code, b5] : headers) {
    bs_->release(bs_);
    bs_ = demux::open_wav_bufstream(path_, nullptr);
    EXPECT_EQ(WithHeader(code, 13, b5, {1, 2}), 0xFFFFFFFFu) << code << " " << int(b5);
    // Asking to keep the output does not help after a refused format: the close reports failure
    // and no file remains.
    EXPECT_FALSE(demux::close_output_bufstream(bs_, true));
    EXPECT_TRUE(dir_.Names().empty());
  }
  bs_->release(bs_);
  bs_ = demux::open_wav_bufstream(path_, nullptr);
  EXPECT_EQ(WithRecord({1, 2}, Record(0x1234, 1, 16, 8000)), 0xFFFFFFFFu);
  // A record size of 20 fails, where the test above has 30 accepted.
  EXPECT_EQ(WithRecord({1, 2}, Record(MP4_AUDIO_PCM, 1, 16, 8000), 20), 0xFFFFFFFFu);
  EXPECT_FALSE(demux::close_output_bufstream(bs_, true));
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(WavWriter, PacketsBeforeAKnownFormatAreDropped) {
  mp4_audio_format unknown = Record(MP4_AUDIO_PCM, 1, 16, 8000);
  // With flags at 0 the control still returns 0, so the packet is dropped without failing the
  // writer, and the next packet can set the format. The bytes 9, 9 must not appear in the output.
  unknown.flags = 0;
  ASSERT_EQ(WithRecord({9, 9}, unknown), 0u);
  ASSERT_EQ(WithRecord({1, 2}, Record(MP4_AUDIO_PCM, 1, 16, 8000)), 0u);
  EXPECT_EQ(Finish().data, (Bytes{1, 2}));
  // Staging holds at most 1 MiB; a larger write is refused.
  bs_->release(bs_);
  // Finish kept this file, and the check for an empty folder at the end would otherwise find it.
  std::filesystem::remove(path_);
  bs_ = demux::open_wav_bufstream(path_, nullptr);
  const Bytes big(1048577, 0);
  // The buffer is one byte over the limit, and the answer is 0 bytes taken, not a partial write.
  EXPECT_EQ(bs_->write_bytes(bs_, big.data(), static_cast<std::uint32_t>(big.size())), 0u);
  // Unlike the plain file writer, the WAV writer refuses to split.
  EXPECT_EQ(bs_->split(bs_), 0xFFFFFFFFu);
  // Nothing came with a format: there is no file to keep.
  EXPECT_FALSE(demux::close_output_bufstream(bs_, true));
  EXPECT_TRUE(dir_.Names().empty());
}

}  // namespace
}  // namespace tessaly
