// Every reader of the box families over cut and scrambled forms of a valid
// box: never a read past the bytes (the sanitizers watch), never a throw.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "atoms/hint.h"
#include "atoms/metadata.h"
#include "atoms/prores.h"
#include "atoms/protection.h"
#include "atoms/streaming_bootstrap.h"
#include "atoms/track_references.h"
#include "box_builder.h"
#include "capture.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// One box under test: its name for the failure trace, a complete valid form of it, and a factory
// for a fresh atom, so that no load sees state left by an earlier one.
struct Reader {
  const char* name;
  Bytes bytes;
  std::function<std::unique_ptr<TQTBaseAtom>()> make;
};

// The atom gets no owner, so a reader has to manage here without a parent box, a track or a movie
// to ask.
template <typename T>
std::function<std::unique_ptr<TQTBaseAtom>()> Make() {
  return [] { return std::unique_ptr<TQTBaseAtom>(new T(nullptr)); };
}

std::vector<Reader> Readers() {
  Bytes kid(16, 7);
  // Each form must load with S_OK as it stands, so nested sizes and counts have to agree. In the
  // keys row an entry's size includes its own 8 leading bytes: 12 for abcd, 9 for x. In the icpf
  // row the flags byte 0x84 has 1 in bits 3 and 2, an interlaced frame, so two pictures follow the
  // 20-byte header, each of 8 + 2 + 6 = 16 bytes.
  return {
      {"tref", Box("tref").child(Box("hint").u32(1).u32(2)).child(Box("chap").u32(3)).Build(), Make<TMP4trefBox>()},
      {"load", Box("load").u32(1).u32(2).u32(3).u32(4).Build(), Make<TQTloadAtom>()},
      {"tapt", Box("tapt").child(Box("clef").full(0, 0).u32(1).u32(2)).child(Box("enof").full(0, 0).u32(1).u32(2)).Build(), Make<TMP4taptBox>()},
      {"udta text", Box("\xA9nam").u16(5).u16(0).text("Hello").Build(), Make<TQTudtatextAtom>()},
      {"keys", Box("keys").full(0, 0).u32(2).u32(12).code("mdta").text("abcd").u32(9).code("mdta").text("x").Build(), Make<TQTkeysAtom>()},
      {"ilst", Box("ilst").child(Box("\xA9nam").u32(0)).Build(), Make<TQTilstAtom>()},
      {"titl", Box("titl").full(0, 0).u16(0x15C7).text("T").u8(0).Build(), Make<TMP4titlBox>()},
      {"pdin", Box("pdin").full(0, 0).u32(1).u32(2).Build(), Make<TMP4pdinBox>()},
      {"pnot", Box("pnot").u32(1).u16(0).code("PICT").u16(1).Build(), Make<TQTpnotAtom>()},
      {"ctab", Box("ctab").u32(0).u16(0).u16(1).u64(1).u64(2).Build(), Make<TQTctabAtom>()},
      {"abst", Box("abst").full(0, 0).u32(1).u8(0x9A).u32(1000).u64(5).u64(0).text("m").u8(0).u8(1).text("s").u8(0)
                   .u8(1).text("q").u8(0).u8(0).u8(0)
                   .u8(1).child(Box("asrt").full(0, 0).u8(1).text("a").u8(0).u32(1).u32(1).u32(2))
                   .u8(1).child(Box("afrt").full(0, 0).u32(1000).u8(0).u32(2).u32(1).u64(0).u32(0).u8(1).u32(2).u64(1).u32(5))
                   .Build(), Make<TMP4abstBox>()},
      {"afra", Box("afra").full(0, 0).u8(0xE0).u32(1).u32(1).u64(1).u64(2).u32(1).u64(3).u32(4).u32(5).u64(6).u64(7).Build(), Make<TMP4afraBox>()},
      {"rtp", Box("rtp ").zeros(6).u16(1).u16(1).u16(1).u32(1).child(Box("tims").u32(1)).child(Box("tsro").u32(2)).Build(), Make<TMP4rtp_Box>()},
      {"rtmp", Box("rtmp").zeros(6).u16(1).u16(2).u16(3).u16(4).child(Box("amhp").full(0, 0).u8(1).u8(1).u8(2).u8(3)).child(Box("amto").u32(1)).Build(), Make<TMP4rtmpBox>()},
      {"sinf", Box("sinf").child(Box("frma").code("avc1")).child(Box("schm").full(0, 1).code("cenc").u32(1).text("u"))
                   .child(Box("schi").child(Box("tenc").full(0, 0).u32(0x108).bytes(kid)))
                   .Build(), Make<TMP4sinfBox>()},
      {"adkm", Box("adkm").full(0, 0).child(Box("ahdr").full(0, 0).child(Box("aprm").full(0, 0)
                   .child(Box("aeib").full(0, 0).text("AES").u8(0).u8(128))
                   .child(Box("akey").full(0, 0).child(Box("flxs").text("m").u8(0)))))
                   .child(Box("adaf").full(0, 0).u8(0x80).u8(0).u8(16)).Build(), Make<TMP4adkmBox>()},
      {"encv", Box("encv").child(Box("sinf").child(Box("schm").full(0, 0).code("cenc").u32(1))).Build(), Make<TMP4encvBox>()},
      {"uuid", Box("uuid").u64(0x0707070707070707).u64(0x0707070707070707).Build(), Make<TMP4uuidBox>()},
      {"icpf", Box("icpf").u16(20).u16(0).code("apl0").u16(64).u16(48).u8(0x84).zeros(6).u8(0)
                   .bytes({0x40, 0, 0, 0, 16, 0, 1, 0x32, 0, 6, 0x18, 7, 0, 9, 0, 10})
                   .bytes({0x40, 0, 0, 0, 16, 0, 1, 0x32, 0, 6, 0x18, 7, 0, 9, 0, 10}).Build(), Make<TMP4icpfBox>()},
  };
}

// Loads exactly the first n bytes, copied so the sanitizer sees the end.
HRESULT LoadCopy(const Reader& reader, const Bytes& bytes, std::size_t n) {
  // Declared before the atom, so it is destroyed after it and the report function stays valid for
  // the atom's whole life.
  test::ReportCollector reports;
  auto atom = reader.make();
  atom->SetReportFunction(reports.Function());
  // In a block of exactly n bytes a read of byte n lands outside the allocation; inside the full
  // vector it would go unnoticed. Length 0 still allocates one byte, but the atom is told 0.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n == 0 ? 1 : n]);
  std::copy_n(bytes.begin(), n, copy.get());
  return atom->LoadFromMemory(copy.get(), static_cast<std::int64_t>(n));
}

TEST(BoxRobustness, EveryCutOfEveryBox) {
  test::DebugCapture quiet;
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    EXPECT_EQ(LoadCopy(reader, reader.bytes, reader.bytes.size()), S_OK);
    // The result is ignored, since a cut may leave a shorter box that still loads. Lengths below 8
    // cut into the header itself.
    for (std::size_t n = 0; n < reader.bytes.size(); ++n) LoadCopy(reader, reader.bytes, n);
  }
  // Checked once after the loads of all rows, so a failure prints the debug line but not the row
  // it came from.
  for (const std::string& line : quiet.lines) EXPECT_EQ(line.find(" call..."), std::string::npos) << line;
}

TEST(BoxRobustness, ScrambledBytes) {
  test::DebugCapture quiet;
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated. A row
  // added to Readers changes the bytes tried on the rows after it.
  std::mt19937 random(20261227);
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    for (int round = 0; round < 300; ++round) {
      Bytes bytes = reader.bytes;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f) {
        // Offsets start at 8, so size and code stay intact and the damage lands in the fields: a
        // 24-byte box gives 8 to 23. Each form must be longer than 8 bytes, or the remainder would
        // divide by zero.
        const std::size_t at = 8 + random() % (bytes.size() - 8);
        // About one change in three writes 0xFF, which makes counts and lengths large more often
        // than random bytes would.
        bytes[at] = (random() % 3 == 0) ? 0xFF : static_cast<std::uint8_t>(random());
      }
      LoadCopy(reader, bytes, bytes.size());
    }
  }
  for (const std::string& line : quiet.lines) EXPECT_EQ(line.find(" call..."), std::string::npos) << line;
}

}  // namespace
}  // namespace tessaly
