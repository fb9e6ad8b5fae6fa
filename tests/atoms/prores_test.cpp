/*
 * Builds icpf frames byte by byte, loads them through the atom class and checks the parsed frame
 * header, pictures and slices. Picture makes the bytes of one picture, Frame puts a frame header
 * in front of one or more of them, and LoadAtom hands the built bytes to the parser. Several tests
 * cut or overwrite those bytes at fixed positions, so a change in either builder's layout must be
 * carried into them. The last test reads frames of real movies instead.
 */
#include "atoms/prores.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"
#include "packets.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadAtom;

// A picture of two slices of the given sizes (each at least 6 bytes).
Bytes Picture(std::vector<std::uint16_t> sliceSizes) {
  Bytes p;
  test::Put8(p, 0x40);  // 8-byte header
  // The size counts the picture's own header, two table bytes for each slice and the slice data:
  // sizes 10 and 6 give 8 + 4 + 16 = 28.
  std::uint32_t dataSize = 8 + 2 * static_cast<std::uint32_t>(sliceSizes.size());
  for (auto s : sliceSizes) dataSize += s;
  test::Put32(p, dataSize);
  test::Put16(p, sliceSizes.size());
  test::Put8(p, 0x32);
  for (auto s : sliceSizes) test::Put16(p, s);
  std::uint8_t n = 0;
  for (auto s : sliceSizes) {
    test::Put8(p, 0x18);
    test::Put8(p, ++n);
    test::Put16(p, 100 + n);
    test::Put16(p, 200 + n);
    // Six bytes of the slice are already written, so the padding is the rest. A size under 6 would
    // turn into a huge fill count.
    p.insert(p.end(), s - 6, 0);
  }
  return p;
}

Box Frame(std::uint8_t flags, std::uint8_t qmat, const std::vector<Bytes>& pictures) {
  // 20 bytes of fixed fields plus 64 for each matrix whose bit is set: qmat 3 gives 148, qmat 0
  // gives 20. The matrices below must follow the same two bits.
  const std::uint16_t hdrSize = static_cast<std::uint16_t>(20 + ((qmat & 2) ? 64 : 0) + ((qmat & 1) ? 64 : 0));
  Box b("icpf");
  b.u16(hdrSize).u16(0).code("apl0").u16(1920).u16(1080).u8(flags).u8(0).u8(1).u8(1).u8(1).u8(0x20).u8(0).u8(qmat);
  if (qmat & 2) for (int i = 0; i < 64; ++i) b.u8(4);
  if (qmat & 1) for (int i = 0; i < 64; ++i) b.u8(i);
  for (const Bytes& p : pictures) b.bytes(p);
  return b;
}

TEST(IcpfBox, ProgressiveFrameReadsOnePicture) {
  auto l = LoadAtom<TMP4icpfBox>(Frame(0x80, 3, {Picture({10, 6})}).Build());
  EXPECT_EQ(l->result, S_OK);
  const TProResFrame& f = l->atom->MP4ProResFrameContainerBox().ProResFrame();
  const auto& h = f.ProResFrameHeader();
  EXPECT_EQ(h.hdrSize, 148u);
  EXPECT_EQ(h.creatorID, fourcc("apl0"));
  EXPECT_EQ(h.frameWidth, 1920u);
  EXPECT_EQ(h.src_pix_fmt, 2u);
  EXPECT_EQ(h.QMatLuma[63], 4);
  EXPECT_EQ(h.QMatChroma[63], 63);
  const TProResPicture& p = f.ProResPicture1();
  // The header size is kept as the raw byte 0x40, while 0x32 is split into its two halves, 3 and
  // 2.
  EXPECT_EQ(p.ProResPictureHeader().pic_hdr_size, 0x40u);
  EXPECT_EQ(p.ProResPictureHeader().total_slices, 2u);
  EXPECT_EQ(p.ProResPictureHeader().slice_width_factor, 3u);
  EXPECT_EQ(p.ProResPictureHeader().slice_height_factor, 2u);
  EXPECT_EQ(p.GetSliceSize(0), 10u);
  // An index outside the table answers 0 here, and GetSlice answers null for index 2.
  EXPECT_EQ(p.GetSliceSize(-1), 0u);
  EXPECT_EQ(p.GetSliceSize(2), 0u);
  ASSERT_NE(p.GetSlice(1), nullptr);
  EXPECT_EQ(p.GetSlice(1)->ProResSliceHeader().luma_data_size, 102u);
  EXPECT_EQ(p.GetSlice(2), nullptr);
  EXPECT_EQ(f.ProResPicture2().ProResPictureHeader().pic_hdr_size, 0u);
  EXPECT_EQ(f.ProResPicture2().SliceListCount(), 0);
}

TEST(IcpfBox, InterlacedFrameReadsTwoPictures) {
  // 0x84 sets bit 2, so a second picture is read where the 18 bytes of the first one end.
  auto l = LoadAtom<TMP4icpfBox>(Frame(0x84, 0, {Picture({8}), Picture({6, 6, 6})}).Build());
  const TProResFrame& f = l->atom->MP4ProResFrameContainerBox().ProResFrame();
  EXPECT_EQ(f.ProResPicture1().SlicesCount(), 1u);
  EXPECT_EQ(f.ProResPicture2().SlicesCount(), 3u);
  EXPECT_EQ(f.ProResPicture2().SliceListCount(), 3);

  // Data ending after the first picture leaves the second empty.
  auto only = LoadAtom<TMP4icpfBox>(Frame(0x84, 0, {Picture({8})}).Build());
  EXPECT_EQ(only->atom->MP4ProResFrameContainerBox().ProResFrame().ProResPicture2().SlicesCount(), 0u);
}

TEST(IcpfBox, SmallSliceIsListedWithZeroHeader) {
  Bytes pic = Picture({6, 6});
  // Byte 9 is the low half of the first table entry, right after the 8-byte header. A size of 5 is
  // too small for the 6 bytes of slice header that Picture writes.
  pic[9] = 5;  // first slice size 5: listed with a zero header
  auto l = LoadAtom<TMP4icpfBox>(Frame(0, 0, {pic}).Build());
  const TProResPicture& p = l->atom->MP4ProResFrameContainerBox().ProResFrame().ProResPicture1();
  ASSERT_EQ(p.SliceListCount(), 2);
  EXPECT_EQ(p.GetSlice(0)->ProResSliceHeader().slice_hdr_size, 0u);
}

TEST(IcpfBox, SizesInTheDataNeverReadOutsideTheBox) {
  const Bytes whole = Frame(0x84, 3, {Picture({10, 6}), Picture({6})}).Build();
  // The whole frame is 8 + 148 + 28 + 16 = 200 bytes. The cuts start at 41, one more than the
  // length FortyBytesIsIncomplete expects to fail, and end at 199.
  for (std::size_t cut = 41; cut < whole.size(); ++cut) {
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    auto l = LoadAtom<TMP4icpfBox>(bytes);
    EXPECT_EQ(l->result, S_OK);
  }
  // A slice count past the table size and a header size past the frame.
  Bytes huge = Picture({6});
  // Bytes 5 and 6 hold the slice count, so a picture of 16 bytes claims 65535 slices. The claimed
  // count is still reported as read.
  huge[5] = 0xFF;
  huge[6] = 0xFF;
  auto h = LoadAtom<TMP4icpfBox>(Frame(0, 0, {huge}).Build());
  EXPECT_EQ(h->atom->MP4ProResFrameContainerBox().ProResFrame().ProResPicture1().SlicesCount(), 65535u);
  Bytes bad = Frame(0, 0, {Picture({6})}).Build();
  // Byte 8 is the high half of the header size, which turns 20 into 0xFF14, or 65300, in a 44-byte
  // box.
  bad[8] = 0xFF;
  EXPECT_EQ(LoadAtom<TMP4icpfBox>(bad)->result, S_OK);
}

TEST(IcpfBox, FortyBytesIsIncomplete) {
  const Bytes bytes = Frame(0, 0, {Picture({6})}).Build();
  auto l = LoadAtom<TMP4icpfBox>(bytes, 40);
  EXPECT_EQ(l->result, E_FAIL);
  ASSERT_TRUE(l->reports.Has(0));
  EXPECT_EQ(l->reports.Find(0)->message, "Incomplete icpf atom/box. Atom/Box path: icpf (Offset: 0x0000000000000100)");
}

// The frames of the ProRes movies, at the positions and sizes ffprobe lists.
TEST(IcpfBox, FramesOfTheProResMovies) {
  struct Case {
    const char* name;
    bool interlaced;
  };
  for (const Case c : {Case{"prores_standard.mov", false}, Case{"prores_hq_interlaced.mov", true}}) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::ReadFileBytes(test::FixturePath(c.name));
    const auto packets = test::ReadPackets(test::FixturePath(std::string(c.name) + ".packets.csv"));
    ASSERT_EQ(packets.size(), 4u);
    for (const test::Packet& packet : packets) {
      ASSERT_LE(packet.pos + packet.size, static_cast<std::int64_t>(file.size()));
      Bytes frame(file.begin() + packet.pos, file.begin() + packet.pos + packet.size);
      auto l = LoadAtom<TMP4icpfBox>(frame);
      ASSERT_EQ(l->result, S_OK);
      EXPECT_EQ(l->atom->AtomType(), fourcc("icpf"));
      EXPECT_EQ(l->atom->GetAtomSize(), packet.size);
      const TProResFrame& f = l->atom->MP4ProResFrameContainerBox().ProResFrame();
      const TProResFrameHeader& h = f.ProResFrameHeader();
      EXPECT_EQ(h.frameWidth, 64u);
      EXPECT_EQ(h.frameHeight, 48u);
      // Interlaced frames name a field order (which one is the encoder's choice).
      EXPECT_EQ(((h.frameFlags >> 2) & 3) != 0, c.interlaced);
      std::int64_t pictures = f.ProResPicture1().ProResPictureHeader().pic_data_size;
      EXPECT_EQ(f.ProResPicture1().SliceListCount(), static_cast<int>(f.ProResPicture1().SlicesCount()));
      if (c.interlaced) {
        EXPECT_GT(f.ProResPicture2().SliceListCount(), 0);
        pictures += f.ProResPicture2().ProResPictureHeader().pic_data_size;
      } else {
        EXPECT_EQ(f.ProResPicture2().SliceListCount(), 0);
      }
      // The 8 bytes of box header, the frame header and the picture sizes add up to the packet, so
      // no bytes are left over.
      EXPECT_EQ(8 + h.hdrSize + pictures, packet.size);
    }
  }
}

}  // namespace
}  // namespace tessaly
