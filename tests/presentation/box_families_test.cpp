/*
 * Checks the field lines of the smaller box families. Each case puts the bytes of a box together,
 * has the box's class parse them and runs its formatter into a tree and an export at once; Show
 * does these steps and Label builds the expected lines. Export depths count from 3, the depth Show
 * passes in. Tree nesting and export depth are checked separately because they do not agree for
 * every box. The user data text case goes through VisualizeChildAtoms instead, since it is about
 * which atoms get a formatter at all.
 */
#include <gtest/gtest.h>

#include "atoms/hint.h"
#include "atoms/metadata.h"
#include "atoms/prores.h"
#include "atoms/protection.h"
#include "atoms/streaming_bootstrap.h"
#include "atoms/track_references.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "load_atom.h"
#include "memory_tree.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/hint.h"
#include "presentation/metadata.h"
#include "presentation/prores.h"
#include "presentation/protection.h"
#include "presentation/streaming_bootstrap.h"
#include "presentation/track_references.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// Runs a formatter into a tree and an export at depth 3.
struct Shown {
  test::MemoryTree tree;
  test::ExportedLines exported;
  const test::MemoryNode& root() const { return tree.root; }
};

// T picks the class that parses the bytes, whatever the formatter expects. The parsed atom is
// released on return unless the caller takes it through keep.
template <typename T>
std::unique_ptr<Shown> Show(TFormatter format, const Bytes& bytes, std::unique_ptr<T>* keep = nullptr) {
  auto l = test::LoadAtom<T>(bytes);
  auto s = std::make_unique<Shown>();
  format(&s->tree, &s->tree.root, 3, s->exported.Proc(), l->atom.get());
  if (keep != nullptr) *keep = std::move(l->atom);
  return s;
}

// The width belongs to the expectation: formatters pad to 24 or 29, so "Live" at 29 is followed by
// 25 spaces before the colon part.
std::string Label(std::string_view label, std::size_t width, std::string_view value) {
  return PadRight(label, width) + " : " + std::string(value);
}

TEST(BootstrapLines, AbstFieldsAndTables) {
  // The zero after "m" ends the identifier, the next zero says there are no server entries, and
  // the 1 announces the single quality entry "hd".
  const Bytes bytes = Box("abst").full(0, 0).u32(1).u8(0x9A).u32(1000).u64(5).u64(0)
                          .text("m").u8(0).u8(0).u8(1).text("hd").u8(0).u8(0).u8(0).u8(0).u8(0).Build();
  auto s = Show<TMP4abstBox>(VisualizeMP4abstBox, bytes);
  const auto texts = s->exported.Texts();
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[1], Label("Flags", 29, "0x000000 [00000000 00000000 00000000]"));
  // The four values share the byte 0x9A, in bits 10 0 1 1010: profile 2, live 0, update 1 and
  // reserved 0xA.
  EXPECT_EQ(texts[3], Label("Profile", 29, "2"));
  EXPECT_EQ(texts[4], Label("Live", 29, "0"));
  EXPECT_EQ(texts[5], Label("Update", 29, "1"));
  EXPECT_EQ(texts[6], Label("Reserved", 29, "0xA"));
  EXPECT_EQ(texts[10], Label("MovieIdentifier", 29, "'m'"));
  // No server entries: the table line stands alone.
  EXPECT_EQ(texts[12], "ServerEntryTable");
  EXPECT_EQ(texts[13], Label("QualityEntryCount", 29, "1"));
  EXPECT_EQ(texts[15], "(           0) QualityEntry :      hd");
  // The row is exported one level below its table line.
  EXPECT_EQ(s->exported.lines[15].depth, 4);
  EXPECT_EQ(s->exported.lines[14].depth, 3);
  // Index 14 fits both the export and the tree because nothing before it is nested; the server
  // table is empty.
  EXPECT_EQ(s->root()[14].size(), 1u);  // the row sits under its table in the tree
  EXPECT_EQ(texts[19], Label("FragmentRunTableCount", 29, "0"));
}

TEST(BootstrapLines, RunTablesAndRandomAccessRows) {
  auto asrt = Show<TMP4asrtBox>(VisualizeMP4asrtBox, Box("asrt").full(0, 0).u8(0).u32(1).u32(1).u32(5).Build());
  EXPECT_EQ(asrt->exported.Texts().back(), "(           0) First Segment :       1, Fragments Per Segment :       5");
  EXPECT_EQ(asrt->exported.lines.back().depth, asrt->exported.lines[3].depth + 1);

  // The bytes end after the duration, with no discontinuity indicator, and the row shows it as 0.
  auto afrt = Show<TMP4afrtBox>(VisualizeMP4afrtBox, Box("afrt").full(0, 0).u32(1000).u8(0).u32(1)
                                                         .u32(1).u64(0).u32(1000).Build());
  EXPECT_EQ(afrt->exported.Texts().back(),
            "(      0) First Fragment :       1, First Fragment Timestamp :       0, Fragment Duration :    1000, "
            "Discontinuity Indicator :       0");

  // Without global entries the box ends with its local rows.
  auto afra = Show<TMP4afraBox>(VisualizeMP4afraBox, Box("afra").full(0, 0).u8(0).u32(1000).u32(1).u64(7).u32(99).Build());
  EXPECT_EQ(afra->exported.Texts().back(), "(      0) Time   :       7, Offset :      99");
  // Bit 0x20 says that global entries follow. The box has no local rows and one global row, whose
  // segment and fragment take 16 bits and whose two offsets take 32.
  auto global = Show<TMP4afraBox>(VisualizeMP4afraBox, Box("afra").full(0, 0).u8(0x20).u32(1).u32(0).u32(1)
                                                          .u64(1).u16(2).u16(3).u32(4).u32(5).Build());
  EXPECT_EQ(global->exported.Texts().back(),
            "(      0) Time :       1, Segment :       2, Framgent :       3, AfraOffset :       4, OffsetFromAfra :       5");
}

TEST(TrackReferenceLines, IDsSitUnderTheirTypeAtTheSameDepth) {
  auto s = Show<TMP4trefBox>(VisualizeMP4trefBox, Box("tref").child(Box("hint").u32(1).u32(2)).Build());
  ASSERT_EQ(s->root().size(), 1u);
  EXPECT_EQ(s->root()[0].text, Label("reference_type", 24, "'hint'"));
  // The tree nests the IDs below their type, but the export keeps all three lines at depth 3.
  EXPECT_EQ(s->root()[0].Texts(), (std::vector<std::string>{"(       0) track_ID:           1", "(       1) track_ID:           2"}));
  ASSERT_EQ(s->exported.lines.size(), 3u);
  for (const auto& line : s->exported.lines) EXPECT_EQ(line.depth, 3);
  // The inner box is a bare 8-byte header without IDs, so not even its type is shown.
  auto none = Show<TMP4trefBox>(VisualizeMP4trefBox, Box("tref").u32(8).code("sync").Build());
  EXPECT_TRUE(none->exported.lines.empty());
}

TEST(TrackReferenceLines, LoadAndApertureBoxes) {
  auto load = Show<TQTloadAtom>(VisualizeQTloadAtom, Box("load").u32(1).u32(2).u32(0x100).u32(4).Build());
  // 0x100 sets the lowest bit of the third byte from the left in the binary form.
  EXPECT_EQ(load->exported.Texts()[2], Label("Preload Flags", 24, "0x00000100 [00000000 00000000 00000001 00000000]"));
  // Width and height are 16.16 fixed point. The width is 1920.5, and the line shows only the whole
  // part.
  auto clef = Show<TMP4clefBox>(VisualizeMP4clefBox, Box("clef").full(0, 0).u32(1920u << 16 | 0x8000).u32(1080u << 16).Build());
  EXPECT_EQ(clef->exported.Texts(), (std::vector<std::string>{Label("Flags", 24, "0x00000000 [00000000 00000000 00000000 00000000]"),
                                                             Label("Width", 24, "1920"), Label("Height", 24, "1080")}));
  // Each formatter keeps to its own class.
  auto wrong = Show<TMP4clefBox>(VisualizeMP4profBox, Box("clef").full(0, 0).u32(0).u32(0).Build());
  EXPECT_TRUE(wrong->exported.lines.empty());
}

TEST(MetadataLines, PreviewColourTableKeysAndDownloadRows) {
  auto pnot = Show<TQTpnotAtom>(VisualizeQTpnotAtom, Box("pnot").u32(5).u16(0).code("PICT").u16(1).Build());
  EXPECT_EQ(pnot->exported.Texts()[2], Label("Atom/Box Type", 24, "'PICT'"));
  // The number before the colour is the index of the last entry, not a count, so 0 still means one
  // colour.
  auto ctab = Show<TQTctabAtom>(VisualizeQTctabAtom, Box("ctab").u32(0).u16(0x8000).u16(0).u16(0).u16(65535).u16(0).u16(0).Build());
  EXPECT_EQ(ctab->exported.Texts()[1], Label("Color Table Flags", 24, "0x8000 [10000000 00000000]"));
  EXPECT_EQ(ctab->exported.Texts()[3],
            "(       0) Alpha:           0, Red:       65535, Green:           0, Blue:           0");
  // The key size of 12 counts its own 4 bytes, the 4 of the namespace and the 4 of "abcd".
  auto keys = Show<TQTkeysAtom>(VisualizeQTkeysAtom, Box("keys").full(0, 0).u32(1).u32(12).code("mdta").text("abcd").Build());
  EXPECT_EQ(keys->exported.Texts().back(), "(       0) Key Size:          12, Key Namespace:       'mdta', Key Value: 'abcd'");
  auto pdin = Show<TMP4pdinBox>(VisualizeMP4pdinBox, Box("pdin").full(0, 0).u32(1000).u32(5).Build());
  EXPECT_EQ(pdin->exported.Texts().back(), "(       0) rate:        1000, initial_delay:        5");
}

TEST(MetadataLines, TagBoxLanguageLine) {
  // 0x15C7 holds one pad bit and three letters of 5 bits each: 5, 14 and 7. Adding 0x60 to each
  // gives "eng".
  const Bytes bytes = Box("titl").full(0, 0).u8(0x15).u8(0xC7).text("Title").u8(0).Build();
  auto s = Show<TMP4titlBox>(VisualizeMP4titlBox, bytes);
  EXPECT_EQ(s->exported.Texts(), (std::vector<std::string>{
                                     Label("Version", 29, "0"), Label("Flags", 29, "0x000000 [00000000 00000000 00000000]"),
                                     Label("Pad", 29, "0"), "Language : 0x05, 0x0E, 0x07[eng]", Label("TagString", 29, "'Title'")}));
  const Bytes cprt = Box("cprt").full(0, 0).u8(0x15).u8(0xC7).text("(c)").u8(0).Build();
  // The same five lines as for titl: version, flags, pad, language and text.
  EXPECT_EQ(Show<TMP4cprtBox>(VisualizeMP4cprtBox, cprt)->exported.lines.size(), 5u);
}

TEST(MetadataLines, UserDataTextThroughTheBuilderHook) {
  // The text is preceded by its length, 5, and a language code, 0 for English.
  Bytes text = Box("\xA9nam").u16(5).u16(0).text("Hello").Build();
  auto atom = test::LoadAtom<TQTudtatextAtom>(text);
  TQTBaseAtom udta(nullptr);
  // The udta takes the atom over, because the builder only shows the children of the atom it is
  // given.
  udta.AddChildAtom(std::move(atom->atom));
  test::ExportedLines out;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), &udta);
  // One header line and three field lines, the latter one level deeper.
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[1].text, Label("StringSize", 24, "5"));
  EXPECT_EQ(out.lines[2].text, Label("Language Code", 24, "0 [English]"));
  EXPECT_EQ(out.lines[3].text, Label("String", 24, "Hello"));
  EXPECT_EQ(out.lines[3].depth, 1);

  // A header-only 0xA9 item (as inside ilst) gets no field lines.
  TQTBaseAtom ilst(nullptr);
  auto item = std::make_unique<TQTBaseAtom>(nullptr);
  item->SetAtomType(fourcc("\xA9nam"));
  item->SetAtomSize(8);
  ilst.AddChildAtom(std::move(item));
  test::ExportedLines none;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, none.Proc(), &ilst);
  // The item has the same code as above but is a plain TQTBaseAtom, so the code alone must not
  // pick the text formatter.
  EXPECT_EQ(none.lines.size(), 1u);
}

TEST(ProtectionLines, SchemeUuidAndTrackEncryption) {
  auto schm = Show<TMP4schmBox>(VisualizeMP4schmBox, Box("schm").full(0, 0).code("cenc").u32(0x10000).Build());
  // The version 0x10000 is shown in decimal, as 65536.
  EXPECT_EQ(schm->exported.Texts(), (std::vector<std::string>{Label("Version", 24, "0"),
                                                             Label("Flags", 24, "0x000000 [00000000 00000000 00000000]"),
                                                             Label("Scheme Type", 24, "'cenc'"), Label("Scheme Version", 24, "65536")}));
  Bytes ut(16);
  for (int i = 0; i < 16; ++i) ut[i] = static_cast<std::uint8_t>(i);
  auto uuid = Show<TMP4uuidBox>(VisualizeMP4uuidBox, Box("uuid").bytes(ut).Build());
  // The 16 bytes are grouped 4-2-2-2-6 in the order in which they are stored.
  EXPECT_EQ(uuid->exported.Texts(), (std::vector<std::string>{Label("User Type ", 24, "0x00010203-0405-0607-0809-0A0B0C0D0E0F")}));

  auto tenc = Show<TMP4tencBox>(VisualizeMP4tencBox, Box("tenc").full(0, 0).bytes({0, 0, 1, 8}).bytes(ut).Build());
  // The export ends with this caption; the bytes of the key ID appear only in the tree, as a node
  // below it.
  EXPECT_EQ(tenc->exported.Texts().back(), "Default KID");
  EXPECT_EQ(tenc->exported.Texts()[3], Label("Default IV Size", 24, "8"));
  ASSERT_EQ(tenc->root().size(), 5u);
  // 16 bytes at three characters each take 48, padded with spaces to 60.
  EXPECT_EQ(tenc->root()[4].Texts(), (std::vector<std::string>{PadRight("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", 60)}));
}

TEST(ProtectionLines, AccessBoxes) {
  auto aeib = Show<TMP4aeibBox>(VisualizeMP4aeibBox, Box("aeib").full(0, 0).text("AES-CBC").u8(0).u8(128).Build());
  EXPECT_EQ(aeib->exported.Texts()[2], Label("EncryptionAlgorithm", 24, "AES-CBC"));
  // Widths differ within this box: the algorithm is padded to 24, the key length to 29.
  EXPECT_EQ(aeib->exported.Texts()[3], Label("KeyLength", 29, "128"));
  auto adaf = Show<TMP4adafBox>(VisualizeMP4adafBox, Box("adaf").full(0, 0).u8(0x80).u8(0).u8(16).Build());
  // The flag is the top bit of its byte, so 0x80 shows as 1.
  EXPECT_EQ(adaf->exported.Texts()[2], Label("SelectiveEncryption", 29, "1"));
  EXPECT_EQ(adaf->exported.Texts()[5], Label("IVLength", 29, "16"));
  auto akey = Show<TMP4akeyBox>(VisualizeMP4akeyBox, Box("akey").full(1, 2).Build());
  EXPECT_EQ(akey->exported.Texts(), (std::vector<std::string>{Label("Version", 29, "1"), Label("Flags", 29, "0x000002 [00000000 00000000 00000010]")}));
}

TEST(HintLines, RtpEntryWalksItsChildren) {
  // The six zero bytes are reserved and get no line, so the first line is the data reference
  // index.
  const Bytes bytes = Box("rtp ").zeros(6).u16(1).u16(1).u16(1).u32(1450).child(Box("tims").u32(90000)).Build();
  auto s = Show<TMP4rtp_Box>(VisualizeMP4rtp_Box, bytes);
  const auto& lines = s->exported.lines;
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text, Label("Data Reference Index", 29, "1"));
  EXPECT_EQ(lines[3].text, Label("Max Packet Size", 29, "1450"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].depth, 3);
  // The child box goes through the tree builder one level deeper: its header is at depth 4 and its
  // field at 5.
  EXPECT_EQ(lines[4].text.substr(19, 4), "tims");
  EXPECT_EQ(lines[4].depth, 4);
  EXPECT_EQ(lines[5].text, Label("Timescale", 24, "90000"));
  EXPECT_EQ(lines[5].depth, 5);
}

TEST(HintLines, RtmpAndMuxHintEntries) {
  auto rtmp = Show<TMP4rtmpBox>(VisualizeMP4rtmpBox, Box("rtmp").bytes({0, 1, 2, 3, 4, 255}).u16(1).u16(2).u16(3).u16(4).Build());
  // Here, unlike in the rtp entry, the reserved bytes are shown.
  EXPECT_EQ(rtmp->exported.Texts()[0], Label("Reserved", 29, "0x00, 0x01, 0x02, 0x03, 0x04, 0xFF"));
  auto none = Show<TMP4amhpBox>(VisualizeMP4amhpBox, Box("amhp").full(0, 0).u8(0).Build());
  // Without entries the caption still stands, as the last line.
  EXPECT_EQ(none->exported.Texts().back(), "Mux Hint Process Entries");
  // 0xA8 is 10101000: its top five bits are the trailer, length, mode, constructor count and
  // packet count flags, giving 1, 0, 1, 0, 1. The last byte, 0x10, is the trailer size 16.
  auto one = Show<TMP4amhpBox>(VisualizeMP4amhpBox, Box("amhp").full(0, 0).u8(1).bytes({0x01, 0xA8, 0x10}).Build());
  EXPECT_EQ(one->exported.Texts().back(),
            "(      0) HintTrackMode:       1, TrailerLengthField:       1, LengthField:       0, ModeField:       1, "
            "ConstructorCountField:       0, PacketCountField:       1, TrailerDefaultSize:      16");
  EXPECT_EQ(one->exported.lines.back().depth, 4);
  EXPECT_EQ(one->root()[3].size(), 1u);
}

// Builds one icpf box. In qmat, 2 adds a luma matrix and 1 a chroma matrix; secondPicture appends
// the same picture once more and is independent of flags, so an interlaced frame can be left
// without its second picture.
Bytes ProResFrame(std::uint8_t flags, std::uint8_t qmat, bool secondPicture) {
  Box b("icpf");
  // The header takes 20 bytes and each matrix 64, so qmat 3 gives 148.
  const std::uint16_t hdr = static_cast<std::uint16_t>(20 + ((qmat & 2) ? 64 : 0) + ((qmat & 1) ? 64 : 0));
  b.u16(hdr).u16(0).code("apl0").u16(64).u16(48).u8(flags).u8(0).u8(1).u8(1).u8(1).u8(0x20).u8(0).u8(qmat);
  // Luma comes before chroma. The values differ, all 4 against 0 to 63, so a swap would show.
  if (qmat & 2) for (int i = 0; i < 64; ++i) b.u8(4);
  if (qmat & 1) for (int i = 0; i < 64; ++i) b.u8(i);
  // One picture: 8-byte header, one slice of 6 bytes.
  const Bytes picture = {0x40, 0, 0, 0, 16, 0, 1, 0x32, 0, 6, 0x18, 7, 0, 9, 0, 10};
  b.bytes(picture);
  if (secondPicture) b.bytes(picture);
  return b.Build();
}

TEST(ProResLines, FrameHeaderMatricesAndPictures) {
  auto s = Show<TMP4icpfBox>(VisualizeMP4icpfBox, ProResFrame(0x80, 3, false));
  const auto texts = s->exported.Texts();
  EXPECT_EQ(texts[0], "Frame Header");
  EXPECT_EQ(texts[6], Label("frameFlags", 29, "0x80[ 4:2:2, Progressive ]"));
  EXPECT_EQ(texts[10], Label("colorMatrix", 29, "1 [ ITU-R BT.709-2 / SMPTE 274M-1995 / SMPTE 296M-1997 ]"));
  EXPECT_EQ(texts[14], Label("QMatFlags", 29, "0x03 [ Custom Luma and Chroma matrix present ]"));
  EXPECT_EQ(texts[15], "Luma Quantization Matrix");
  // The luma caption at 15 is followed by 8 rows of 8 values, which puts the chroma caption at 24.
  EXPECT_EQ(texts[24], "Chroma Quantization Matrix");
  EXPECT_EQ(texts[25], "[0, 1, 2, 3, 4, 5, 6, 7]");
  const test::MemoryNode& header = s->root()[0];
  // Below the header node the 14 fields are 0 to 13, the luma matrix is 14 and the chroma matrix
  // 15.
  EXPECT_EQ(header[15].size(), 8u);  // chroma matrix rows under their node
  ASSERT_EQ(s->root().size(), 2u);  // progressive: no "Picture 2"
  const test::MemoryNode& picture = s->root()[1];
  EXPECT_EQ(picture.text, "Picture 1");
  EXPECT_EQ(picture.Texts(), (std::vector<std::string>{"Picture Header", "Slice Index Table", "Slices"}));
  // The index row pairs the slice number 0 with the slice's size of 6 bytes.
  EXPECT_EQ(picture[1].Texts(), (std::vector<std::string>{Label("0", 29, "6")}));
  EXPECT_EQ(picture[2][0].text, "Slice # 0");
  // The path goes from Slices to the first slice, then its first child, then the third field
  // there.
  EXPECT_EQ(picture[2][0][0][2].text, Label("luma_data_size", 29, "9"));
  // Picture lines export one level deeper than the frame's.
  EXPECT_EQ(s->exported.lines[33].text, "Picture 1");
  EXPECT_EQ(s->exported.lines[33].depth, 3);
  EXPECT_EQ(s->exported.lines[34].depth, 4);
}

TEST(ProResLines, InterlacedFrameShowsPictureTwoEvenWhenEmpty) {
  // 0x84 marks the frame as interlaced, but only one picture is in the bytes.
  auto s = Show<TMP4icpfBox>(VisualizeMP4icpfBox, ProResFrame(0x84, 0, false));
  ASSERT_EQ(s->root().size(), 3u);
  EXPECT_EQ(s->root()[2].text, "Picture 2");
  // The picture that is not there is shown with zero values and an empty slice table.
  EXPECT_EQ(s->root()[2][0][0].text, Label("pic_hdr_size", 29, "0"));
  EXPECT_EQ(s->root()[2][1].size(), 0u);
  // 0x88 is interlaced too; with the second picture present, its one slice is listed.
  auto two = Show<TMP4icpfBox>(VisualizeMP4icpfBox, ProResFrame(0x88, 0, true));
  EXPECT_EQ(two->root()[2][2].size(), 1u);
}

}  // namespace
}  // namespace tessaly
