/*
 * Tests the functions that recognise a media format from its bytes. Small builders assemble
 * headers and packets, most cases go through a file in a temporary folder, and the answer is
 * compared with a table row. Many rows differ from a valid input in one byte, field or length, so
 * a failing row points at a single rule. The header checks take raw memory and IsMP2V takes a
 * stream, so those tests need no file. The last test runs the sniffers over real media files and
 * also catches one format being taken for another.
 */
#include "plugin_framework/media_sniffers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "atoms/file_sniffing.h"
#include "bit_writer.h"
#include "capture.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tables reuse one name for their cases, so each write has to replace the file of the case before.
std::string WriteBytes(const test::TempFolder& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder / name;
  test::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// The caller must keep n within the size; a larger value would run past the end of the vector.
Bytes Head(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }

// `count` packets of `packetSize` bytes after `lead` filler bytes; the sync
// byte stands `syncAt` bytes into each packet.
Bytes TransportStream(std::int32_t packetSize, int count, std::size_t lead, std::size_t syncAt = 0) {
  Bytes out(lead, 0x00);
  for (int i = 0; i < count; ++i) {
    // The filler is neither 0x47 nor equal to the lead bytes, so the only sync bytes are those
    // placed on purpose.
    Bytes packet(static_cast<std::size_t>(packetSize), 0xFF);
    packet[syncAt] = 0x47;
    out.insert(out.end(), packet.begin(), packet.end());
  }
  return out;
}

const Bytes kPackHeader = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};

// The defaults give a valid header. Tests set the fields by position as aspect, frame rate and
// marker, so the order matters.
struct SequenceFields {
  int aspect = 1;
  int frameRate = 3;
  int marker = 1;
};

Bytes SequenceHeader(SequenceFields f = {}) {
  test::BitWriter w;
  // The fields add up to 64 bits here and 32 on the next line, so the header is exactly 12 bytes
  // with no partial byte.
  w.u(32, 0x000001B3).u(12, 64).u(12, 48).u(4, f.aspect).u(4, f.frameRate);
  w.u(18, 0x3FFFF).u(1, f.marker).u(10, 112).u(1, 0).u(1, 0).u(1, 0);  // no matrices
  return w.bytes();
}

Bytes PictureHeader(int codingType) {
  test::BitWriter w;
  // 32 + 10 + 3 + 16 + 3 + 16 = 80 bits, which gives the 10 bytes that the picture test passes as
  // length.
  w.u(32, 0x00000100).u(10, 0).u(3, codingType).u(16, 0xFFFF).u(3, 0).u(16, 0);
  return w.bytes();
}

const Bytes kGroupStart = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
// Keeps bytes behind the last header, since a header at the very end of the data is refused.
const Bytes kPadding(16, 0x00);

struct TSCase {
  const char* name;
  Bytes data;
  std::optional<std::pair<std::int32_t, std::int32_t>> found;  // packet size, offset
};

TEST(TransportStreamSniffer, PacketSizesOffsetsAndNearMisses) {
  Bytes strayLead = TransportStream(188, 16, 100);
  strayLead[10] = 0x47;  // a lone sync byte before the run
  // Packet 5 loses its sync byte, so the run from 0 is only five long. From packet 6, at byte
  // 1128, eleven packets remain, enough for the required ten.
  Bytes broken = TransportStream(188, 17, 0);
  broken[5 * 188] = 0x48;
  // The offset is that of the first sync byte, hence 4 for 192-byte packets with a time stamp in
  // front. Ten packets of 188 bytes are 1880, which is refused, while 1881 is accepted. In 2000
  // bytes ten packets of 204 do not fit, as they need 2040, but ten of 188 do.
  const TSCase cases[] = {
      {"188 at 100", TransportStream(188, 16, 100), std::make_pair(188, 100)},
      {"192 with time stamps", TransportStream(192, 15, 0, 4), std::make_pair(192, 4)},
      {"204", TransportStream(204, 15, 0), std::make_pair(204, 0)},
      {"212", TransportStream(212, 14, 0), std::make_pair(212, 0)},
      {"lone sync byte before the run", strayLead, std::make_pair(188, 100)},
      {"one broken sync byte", broken, std::make_pair(188, 6 * 188)},
      // 10 packets must fit with a byte to spare.
      {"10 packets exactly", TransportStream(188, 10, 0), std::nullopt},
      {"10 packets and a byte", Cat({TransportStream(188, 10, 0), {0x00}}), std::make_pair(188, 0)},
      {"2000 bytes of 204-byte packets", Head(TransportStream(204, 10, 0), 2000), std::nullopt},
      {"2000 bytes of 188-byte packets", Head(TransportStream(188, 11, 0), 2000), std::make_pair(188, 0)},
      {"no sync bytes", Bytes(3072, 0x00), std::nullopt},
  };
  test::TempFolder folder;
  for (const TSCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both start at -1 to tell the outputs apart on failure: the packet size is left alone and the
    // offset is set to 0.
    std::int32_t packetSize = -1;
    std::int32_t offset = -1;
    const bool found = IsTS(WriteBytes(folder, "case.ts", c.data), packetSize, offset);
    ASSERT_EQ(found, c.found.has_value());
    if (found) {
      EXPECT_EQ(packetSize, c.found->first);
      EXPECT_EQ(offset, c.found->second);
    } else {
      EXPECT_EQ(packetSize, -1);  // written only on success
      EXPECT_EQ(offset, 0);
    }
  }
}

TEST(TransportStreamSniffer, UnreadableFiles) {
  test::TempFolder folder;
  test::DebugCapture capture;
  std::int32_t packetSize = 0, offset = 5;
  // An empty file opens but yields no data, so it has a message of its own, different from that of
  // a missing file.
  EXPECT_FALSE(IsTS(WriteBytes(folder, "empty.ts", {}), packetSize, offset));
  EXPECT_TRUE(capture.Has("rqv: Error in IsTS call - cannot read file."));
  EXPECT_FALSE(IsTS(folder / "missing.ts", packetSize, offset));
  EXPECT_TRUE(capture.Has("rqv: Error in IsTS call..."));
  EXPECT_FALSE(IsTS(folder.Path().string(), packetSize, offset));  // a folder
  EXPECT_FALSE(IsTSPacketRun(nullptr, 10, 1, 1));
  // Two packets need 376 bytes and the length given is 375, so the run is refused although both
  // sync bytes are there.
  EXPECT_FALSE(IsTSPacketRun(TransportStream(188, 2, 0).data(), 375, 188, 2));
}

TEST(ProgramStreamSniffer, PackHeaderFieldsAndPosition) {
  // Copies the valid header and changes one byte, so a row fails because of that byte alone.
  auto with = [](std::size_t byte, std::uint8_t value) {
    Bytes h = kPackHeader;
    h[byte] = value;
    return h;
  };
  struct Case {
    const char* name;
    Bytes data;
    bool ps;
  };
  // The header is 14 bytes long: after 2034 bytes of filler it ends at 2048 and is found, after
  // 2035 it would end at 2049 and is not. The short rows check that a file smaller than a header
  // is refused.
  const Case cases[] = {
      {"MPEG-2 pack at 0", kPackHeader, true},
      {"after 2034 bytes of filler", Cat({Bytes(2034, 0xFF), kPackHeader}), true},
      {"one byte too far", Cat({Bytes(2035, 0xFF), kPackHeader}), false},
      {"MPEG-1 pack", with(4, 0x21), false},
      {"byte 4 marker", with(4, 0x40), false},
      {"byte 6 marker", with(6, 0x00), false},
      {"byte 8 marker", with(8, 0x00), false},
      {"byte 9 marker", with(9, 0x00), false},
      {"byte 12 markers", with(12, 0xC2), false},
      {"byte 13 reserved bits", with(13, 0x78), false},
      {"other start code", with(3, 0xBB), false},
      {"13 bytes", Head(kPackHeader, 13), false},
      {"3 bytes", {0x00, 0x00, 0x01}, false},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPS(WriteBytes(folder, "case.mpg", c.data)), c.ps);
  }
}

TEST(RiffAndMxfSniffers, MagicBytesAndShortFiles) {
  // The size field says 36 while the files built here have 12 bytes, and they are still accepted:
  // the sniffers do not compare it with the file length.
  const Bytes riffSize = {0x24, 0x00, 0x00, 0x00};
  auto riff = [&](const char* form) {
    // Copies exactly four characters, so the form name must have at least that many.
    return Cat({{'R', 'I', 'F', 'F'}, riffSize, Bytes(form, form + 4)});
  };
  const Bytes mxfKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01};
  Bytes mxfNearMiss = mxfKey;
  mxfNearMiss[7] = 0x02;
  struct Case {
    const char* name;
    Bytes data;
    bool avi, wave, mxf;
  };
  // All three sniffers run on each row, so a row also shows that the other two do not claim the
  // file. The RIFF forms need 12 bytes and the key needs 8; one byte less is refused.
  const Case cases[] = {
      {"AVI", riff("AVI "), true, false, false},
      {"WAVE", riff("WAVE"), false, true, false},
      {"AVI extension list", riff("AVIX"), false, false, false},
      {"big-endian RIFX", Cat({{'R', 'I', 'F', 'X'}, riffSize, {'W', 'A', 'V', 'E'}}), false, false, false},
      {"11 bytes", Head(riff("WAVE"), 11), false, false, false},
      {"MXF key", mxfKey, false, false, true},
      {"MXF key, other version byte", mxfNearMiss, false, false, false},
      {"7 bytes of the key", Head(mxfKey, 7), false, false, false},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteBytes(folder, "case.bin", c.data);
    EXPECT_EQ(IsAVIFile(file), c.avi);
    EXPECT_EQ(IsWAVEFile(file), c.wave);
    EXPECT_EQ(IsMXF(file), c.mxf);
  }
  test::DebugCapture capture;
  EXPECT_FALSE(IsMXF(folder / "missing"));
  EXPECT_TRUE(capture.Has("rqv: Error in IsMXF call..."));
}

TEST(MPEG2VideoSniffer, HeaderFieldChecks) {
  struct Case {
    const char* name;
    Bytes data;
    bool valid;
  };
  // The reader's end rule wants a byte beyond each field: headers inside a
  // stream always have one.
  auto inStream = [](Bytes header) { return Cat({header, {0x00}}); };
  // Aspect 1 to 4 and frame rate 1 to 8 are accepted, so the rows test the upper limits and the
  // first values outside. The last row is a complete 12-byte header that fails only because no
  // byte follows it.
  const Case sequences[] = {
      {"valid", inStream(SequenceHeader()), true},
      {"aspect 4, 60 fps", inStream(SequenceHeader({4, 8, 1})), true},
      {"aspect 0", inStream(SequenceHeader({0, 3, 1})), false},
      {"aspect 5", inStream(SequenceHeader({5, 3, 1})), false},
      {"frame rate 0", inStream(SequenceHeader({1, 0, 1})), false},
      {"frame rate 9", inStream(SequenceHeader({1, 9, 1})), false},
      {"marker bit clear", inStream(SequenceHeader({1, 3, 0})), false},
      {"header alone at the end of the data", SequenceHeader(), false},
  };
  for (const Case& c : sequences) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsMPEG2SequenceHeader(c.data.data(), static_cast<std::int64_t>(c.data.size())), c.valid);
  }
  // Covers all values of the 3-bit coding type. Eight bytes are refused even for a valid type,
  // although the type itself already lies in byte 5.
  for (int type = 0; type <= 7; ++type) {
    SCOPED_TRACE(type);
    const Bytes picture = PictureHeader(type);
    EXPECT_EQ(IsMPEG2PictureHeader(picture.data(), 10), type >= 1 && type <= 4);
    EXPECT_FALSE(IsMPEG2PictureHeader(picture.data(), 8));
  }
  EXPECT_FALSE(IsMPEG2PictureHeader(nullptr, 10));
}

TEST(MPEG2VideoSniffer, NeedsAllThreeHeadersWithinTwoMebibytes) {
  const Bytes stream = Cat({SequenceHeader(), kGroupStart, PictureHeader(1), kPadding});
  struct Case {
    const char* name;
    Bytes data;
    bool mp2v;
  };
  // The filler alone is 2 MiB, so the group start lies 12 bytes beyond the searched range.
  Bytes late = Cat({SequenceHeader(), Bytes(2 * 1024 * 1024, 0xFF), kGroupStart, PictureHeader(1), kPadding});
  Bytes lastWord = Cat({SequenceHeader(), PictureHeader(1), kPadding, Bytes(2 * 1024 * 1024 - 120, 0xFF)});
  // The headers, padding and filler come to 82 bytes less than 2 MiB, so this adds 78 zero bytes.
  // The four-byte start code appended next then ends exactly at 2 MiB.
  lastWord.resize(2 * 1024 * 1024 - 4);
  lastWord.insert(lastWord.end(), {0x00, 0x00, 0x01, 0xB8});
  // The order of the three headers does not matter, and a bad one does not end the search for a
  // good one. Each kind has to be found, though, and a picture counts only with a valid coding
  // type.
  const Case cases[] = {
      {"sequence, GOP, picture", stream, true},
      {"picture before the others", Cat({PictureHeader(2), kGroupStart, SequenceHeader(), kPadding}), true},
      {"a bad sequence header, then a good one", Cat({SequenceHeader({0, 3, 1}), stream}), true},
      {"no GOP", Cat({SequenceHeader(), PictureHeader(1), kPadding}), false},
      {"no sequence header", Cat({kGroupStart, PictureHeader(1), kPadding}), false},
      {"only bad pictures", Cat({SequenceHeader(), kGroupStart, PictureHeader(0), PictureHeader(5), kPadding}), false},
      {"GOP behind the first 2 MiB", late, false},
      {"GOP in the last word of the 2 MiB", lastWord, true},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsMP2V(TMemoryStream(c.data, "case.m2v")), c.mp2v);
  }
}

TEST(MediaSniffers, Fixtures) {
  struct Case {
    const char* file;
    std::int32_t tsPacketSize;  // 0: not a transport stream
    std::int32_t tsOffset;
    bool ps, avi, wave, mxf, qt, mp2v;
  };
  // Several containers also count as MPEG-2 video, because IsMP2V searches the raw bytes for
  // headers and does not look at the container. A true value in the last column therefore does not
  // exclude another format.
  const Case cases[] = {
      {"container.ts", 188, 0, false, false, false, false, false, true},
      {"container.m2ts", 192, 4, false, false, false, false, false, true},
      {"container_mpeg2.vob", 0, 0, true, false, false, false, false, true},
      {"container_mpeg1.mpg", 0, 0, false, false, false, false, false, true},
      {"container.avi", 0, 0, false, true, false, false, false, true},
      {"container.wav", 0, 0, false, false, true, false, false, false},
      {"container.mxf", 0, 0, false, false, false, true, false, true},
      {"elementary_mpeg2.m2v", 0, 0, false, false, false, false, false, true},
      {"mpeg2video.mp4", 0, 0, false, false, false, false, true, true},
      {"sample.mp4", 0, 0, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::FixturePath(c.file);
    // The start values fit the rows that are no transport stream: the packet size keeps its 0,
    // while the offset has to change from -1 to 0.
    std::int32_t packetSize = 0, offset = -1;
    EXPECT_EQ(IsTS(path, packetSize, offset), c.tsPacketSize != 0);
    EXPECT_EQ(packetSize, c.tsPacketSize);
    EXPECT_EQ(offset, c.tsOffset);
    EXPECT_EQ(IsPS(path), c.ps);
    EXPECT_EQ(IsAVIFile(path), c.avi);
    EXPECT_EQ(IsWAVEFile(path), c.wave);
    EXPECT_EQ(IsMXF(path), c.mxf);
    EXPECT_EQ(IsQT(path), c.qt);
    TFileStream stream;
    // Stops the whole test when a fixture cannot be opened, so the files after it are not checked
    // either.
    ASSERT_TRUE(stream.Open(path));
    EXPECT_EQ(IsMP2V(stream), c.mp2v);
  }
}

}  // namespace
}  // namespace tessaly
