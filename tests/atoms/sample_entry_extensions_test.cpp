/*
 * Builds small boxes byte by byte, loads each into an atom of its own and checks what comes out:
 * the result code, the fields, the reports and the bytes written back. Box makes the input,
 * LoadStandalone or LoadFromMemory parses it, and ReportCollector and DebugCapture hold the
 * messages that a refused load or save leaves behind. The expectations fix sizes, ids and message
 * texts exactly, so a change to a loader or writer has to be matched here. Boxes with inner lists
 * are also checked for counts that exceed the bytes present or the number of entries kept.
 */
#include "atoms/sample_entry_extensions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "box_builder.h"
#include "capture.h"
#include "standalone_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadStandalone;
using test::WriteBackStandalone;

// Each row is loaded and saved again, and the output must equal the input byte for byte. Fields
// that a class parses but does not write back would show up here.
TEST(SampleEntryExtensions, WritersReproduceWhatTheyRead) {
  struct Case {
    const char* name;
    Bytes bytes;
    // An instance of WriteBackStandalone for one atom class. Its signature does not depend on the
    // class, which lets a single table hold rows for different atoms.
    Bytes (*writeBack)(const Bytes&);
  };
  const Case cases[] = {
      {"pasp", Box("pasp").u32(40).u32(33).Build(), WriteBackStandalone<TMP4paspBox>},
      {"fiel", Box("fiel").u8(2).u8(6).Build(), WriteBackStandalone<TMP4fielBox>},
      {"colr nclc", Box("colr").code("nclc").u16(1).u16(1).u16(1).Build(), WriteBackStandalone<TMP4colrBox>},
      {"colr nclx full range", Box("colr").code("nclx").u16(9).u16(16).u16(9).u8(0x80).Build(),
       WriteBackStandalone<TMP4colrBox>},
      {"colr prof with ICC bytes",
       Box("colr").code("prof").u32(0x00000230).text("appl").u32(0x02100000).text("mntrRGB XYZ ").Build(),
       WriteBackStandalone<TMP4colrBox>},
      {"btrt", Box("btrt").u32(1000).u32(250000).u32(200000).Build(), WriteBackStandalone<TMP4btrtBox>},
      {"clap", Box("clap").u32(1920).u32(1).u32(1080).u32(1).u32(0).u32(1).u32(0xFFFFFFFF).u32(2).Build(),
       WriteBackStandalone<TMP4clapBox>},
  };
  // The rows share this one check, so the name is streamed in to tell which of them failed.
  for (const auto& c : cases) EXPECT_EQ(c.writeBack(c.bytes), c.bytes) << c.name;
}

TEST(SampleEntryExtensions, FieldsReadFromTheirBytes) {
  // The second argument is the offset the box is taken to start at; the wave test below shows
  // children placed relative to it.
  auto pasp = LoadStandalone<TMP4paspBox>(Box("pasp").u32(40).u32(33).Build(), 0x40);
  EXPECT_EQ(pasp->result, S_OK);
  EXPECT_EQ(pasp->atom->MP4PixelAspectRatio().hSpacing, 40u);
  EXPECT_EQ(pasp->atom->MP4PixelAspectRatio().vSpacing, 33u);
  // The type in the record header compares equal to the FourCCBigEndian form, while codes read
  // from the payload, such as ColorParameterType and data_format below, compare equal to plain
  // fourcc values. The two forms must not be mixed.
  EXPECT_EQ(pasp->atom->MP4PixelAspectRatio().AtomType, FourCCBigEndian(fourcc("pasp")));

  // The three indexes differ (1, 13, 5), so two fields read in the wrong order cannot pass. The
  // last byte, 0x80, has just its top bit set, and that bit alone must make FullRangeFlag true.
  auto nclx = LoadStandalone<TMP4colrBox>(Box("colr").code("nclx").u16(1).u16(13).u16(5).u8(0x80).Build(), 0);
  const auto& c = nclx->atom->MP4ColorHeader();
  EXPECT_EQ(c.ColorParameterType, fourcc("nclx"));
  EXPECT_EQ(c.PrimariesIndex, 1u);
  EXPECT_EQ(c.TransferFunctionIndex, 13u);
  EXPECT_EQ(c.MatrixIndex, 5u);
  EXPECT_TRUE(nclx->atom->HasFullRangeFlag());
  EXPECT_TRUE(nclx->atom->FullRangeFlag());

  auto frma = LoadStandalone<TMP4frmaBox>(Box("frma").code("mp4a").Build(), 0);
  EXPECT_EQ(frma->atom->MP4OriginalFormatBox().data_format, fourcc("mp4a"));
}

// The number in a row's name is the whole box size with its 8-byte header: "pasp 15" is 8 + 4 + 3,
// one byte less than the 16 that two 32-bit fields need.
TEST(SampleEntryExtensions, ShortBoxesReportAndKeepWhatWasRead) {
  struct Case {
    const char* name;
    // Hides the atom class behind one signature, so that the loop below can run rows of different
    // classes.
    std::function<HRESULT(const Bytes&, test::ReportCollector&)> load;
    Bytes bytes;
    std::int32_t id;
    const char* message;
  };
  // The null pointer passed as tag is never dereferenced; its static type alone picks T. The atom
  // is created inside the returned lambda, so each load starts from a fresh one.
  auto loader = [](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return [](const Bytes& b, test::ReportCollector& reports) {
      T atom(nullptr);
      atom.SetReportFunction(reports.Function());
      return atom.LoadFromMemory(b.data(), static_cast<std::int64_t>(b.size()));
    };
  };
  const Case cases[] = {
      {"pasp 15", loader((TMP4paspBox*)nullptr), Box("pasp").u32(1).zeros(3).Build(), 838,
       "Incomplete pasp box. Box path: pasp"},
      {"fiel 9", loader((TMP4fielBox*)nullptr), Box("fiel").u8(1).Build(), 830, "Incomplete fiel box. Box path: fiel"},
      {"colr 16", loader((TMP4colrBox*)nullptr), Box("colr").code("nclc").u16(1).u16(1).Build(), 825,
       "Incomplete colr box. Box path: colr"},
      {"colr 17", loader((TMP4colrBox*)nullptr), Box("colr").code("nclc").u16(1).u16(1).u8(1).Build(), 825,
       "Incomplete colr box. Box path: colr"},
      {"frma 11", loader((TMP4frmaBox*)nullptr), Box("frma").zeros(3).Build(), 832, "Incomplete frma box. Box path: frma"},
      {"btrt 19", loader((TMP4btrtBox*)nullptr), Box("btrt").zeros(11).Build(), 822, "Incomplete btrt box. Box path: btrt"},
      {"clap 39", loader((TMP4clapBox*)nullptr), Box("clap").zeros(31).Build(), 823, "Incomplete clap box. Box path: clap"},
      {"chan 23", loader((TQTchanAtom*)nullptr), Box("chan").zeros(15).Build(), 854,
       "Incomplete chap atom/box. Atom/Box path: chan"},
      {"vwid 14", loader((TMP4vwidBox*)nullptr), Box("vwid").zeros(6).Build(), 0, "Incomplete vwid box. Box path: vwid"},
  };
  for (const auto& c : cases) {
    // A new collector for each row keeps the count of one report independent of the rows before
    // it.
    test::ReportCollector reports;
    EXPECT_EQ(c.load(c.bytes, reports), E_FAIL) << c.name;
    // Has to be an ASSERT, because the lines below index records[0]. It also demands a single
    // report for a short box, not one for each missing field.
    ASSERT_EQ(reports.records.size(), 1u) << c.name;
    EXPECT_EQ(reports.records[0].id, c.id) << c.name;
    EXPECT_EQ(reports.records[0].message, c.message) << c.name;
    EXPECT_EQ(reports.records[0].module, 32) << c.name;
    EXPECT_EQ(reports.records[0].type, 3) << c.name;
  }

  // A 16-byte colr keeps the two indexes that fit and leaves the matrix 0.
  auto colr = LoadStandalone<TMP4colrBox>(Box("colr").code("nclc").u16(6).u16(1).Build(), 0);
  EXPECT_EQ(colr->atom->MP4ColorHeader().PrimariesIndex, 6u);
  EXPECT_EQ(colr->atom->MP4ColorHeader().TransferFunctionIndex, 1u);
  EXPECT_EQ(colr->atom->MP4ColorHeader().MatrixIndex, 0u);
}

TEST(SampleEntryExtensions, WritersRefuseSmallBlocks) {
  TMP4colrBox colr(nullptr);
  const Bytes bytes = Box("colr").code("nclx").u16(1).u16(1).u16(1).u8(0).Build();
  // 19 bytes is the complete nclx box: 8 for the header, 4 for the code, 6 for the three indexes
  // and 1 for the flag byte. The save below offers one byte less.
  ASSERT_EQ(colr.LoadFromMemory(bytes.data(), 19), S_OK);
  test::DebugCapture debug;
  Bytes out(18);
  EXPECT_EQ(colr.SaveToMemory(out.data(), 18), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4colrBox.SaveToMemory - invalid memory block size."));

  TMP4paspBox pasp(nullptr);
  // This atom was never loaded, yet the size check must still refuse 15 bytes, one under the 16 of
  // a pasp box. The buffer itself is 18 bytes long; 15 is merely the size passed in.
  EXPECT_EQ(pasp.SaveToMemory(out.data(), 15), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4paspBox.SaveToMemory - invalid memory block size."));
}

template <class T>
bool AssignsAndCopies(const Bytes& bytes) {
  // Loads a source, assigns it to a second atom and compares the two through the bytes they write,
  // so no list of fields is needed for each class. Whether those bytes match the input is checked
  // by the first test, not here.
  T source(nullptr);
  if (source.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())) != S_OK) return false;
  TQTBaseAtom owner(nullptr);
  T copy(nullptr);
  if (copy.AssignAtom(&source, &owner) != S_OK) return false;
  Bytes a(bytes.size()), b(bytes.size());
  source.SaveToMemory(a.data(), static_cast<std::int64_t>(a.size()));
  copy.SaveToMemory(b.data(), static_cast<std::int64_t>(b.size()));
  TQTBaseAtom other(nullptr);
  T refused(nullptr);
  // The refusal is tried last, with a plain base atom as source: an atom that is not a T must give
  // E_FAIL.
  return a == b && refused.AssignAtom(&other, &owner) == E_FAIL;
}

TEST(SampleEntryExtensions, EveryWriterAlsoCopies) {
  // Neighbouring fields get different values in these boxes, so that a copy which swaps two of
  // them writes different bytes.
  EXPECT_TRUE(AssignsAndCopies<TMP4paspBox>(Box("pasp").u32(4).u32(3).Build()));
  EXPECT_TRUE(AssignsAndCopies<TMP4fielBox>(Box("fiel").u8(2).u8(9).Build()));
  EXPECT_TRUE(AssignsAndCopies<TMP4colrBox>(Box("colr").code("nclx").u16(1).u16(2).u16(3).u8(0x80).Build()));
  EXPECT_TRUE(AssignsAndCopies<TMP4btrtBox>(Box("btrt").u32(1).u32(2).u32(3).Build()));
  EXPECT_TRUE(AssignsAndCopies<TMP4clapBox>(Box("clap").u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8).Build()));
}

TEST(SampleEntryExtensions, AssignCopiesRecordOfTheSameClassOnly) {
  const Bytes bytes = Box("btrt").u32(1).u32(2).u32(3).Build();
  TMP4btrtBox source(nullptr);
  source.SetAtomOffset(0x99);
  ASSERT_EQ(source.LoadFromMemory(bytes.data(), 20), S_OK);
  TQTBaseAtom owner(nullptr);
  TMP4btrtBox copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(&source, &owner), S_OK);
  // The three words are 1, 2 and 3, and avgBitrate is the last of them. The copied atom size of 20
  // is the 8-byte header plus three 4-byte words.
  EXPECT_EQ(copy.MP4BitRateBox().avgBitrate, 3u);
  EXPECT_EQ(copy.AtomSize(), 20u);

  TMP4paspBox other(nullptr);
  // Here the source is a properly loaded atom of a sibling class, so having content is not enough;
  // the class itself must match.
  EXPECT_EQ(other.AssignAtom(&source, &owner), E_FAIL);
}

TEST(SampleEntryExtensions, ChannelLayoutKeepsFirst128AndChecksCountAgainstBytes) {
  Box many("chan");
  // The head is 24 bytes: 8 of header, 4 of version and flags, and three words, of which the last
  // is the number of descriptions.
  many.full(0, 0).u32(0).u32(0).u32(200);
  // A description is five words, 20 bytes. The label is the index, so a kept entry shows which one
  // it was; 0x3F000000 and 0xBF800000 are the floats 0.5 and -1.0.
  for (int i = 0; i < 200; ++i) many.u32(i).u32(0).u32(0x3F000000).u32(0xBF800000).u32(0);
  auto chan = LoadStandalone<TQTchanAtom>(many.Build(), 0);
  EXPECT_EQ(chan->result, S_OK);
  const auto& layout = chan->atom->QTchanAtom().AudioChannelLayout;
  // The declared count stays 200 although the list stops at 128, so code that walks the
  // descriptions must take its bound from the list and not from this field.
  EXPECT_EQ(layout.mNumberChannelDescriptions, 200u);
  ASSERT_EQ(layout.mChannelDescriptions.size(), 128u);
  EXPECT_EQ(layout.mChannelDescriptions[127].mChannelLabel, 127u);
  EXPECT_FLOAT_EQ(layout.mChannelDescriptions[0].Coordinate(0), 0.5f);
  EXPECT_FLOAT_EQ(layout.mChannelDescriptions[0].Coordinate(1), -1.0f);

  // 24 + 20 * 0x0CCCCCCD wraps to 28 in 32 bits; counted in 64 it does not fit.
  auto huge = LoadStandalone<TQTchanAtom>(Box("chan").full(0, 0).u32(0).u32(0).u32(0x0CCCCCCD).u32(7).Build(), 0);
  // The single word after the count makes this box 28 bytes long, exactly the wrapped total, so a
  // 32-bit check would accept it: 20 * 214748365 is 4294967300, which is 2^32 + 4, and 24 more
  // gives 28.
  EXPECT_EQ(huge->result, E_FAIL);
  EXPECT_EQ(huge->reports.Ids(), std::vector<std::int32_t>{854});
  EXPECT_TRUE(huge->atom->QTchanAtom().AudioChannelLayout.mChannelDescriptions.empty());
}

TEST(SampleEntryExtensions, ViewIdentifiersWithinTheRecordAndTheBytes) {
  // Two views; the second has 40 reference views, of which 32 are kept.
  Box vwid("vwid");
  // The byte splits from the top into 2 reserved bits, 3 for the minimum and 3 for the maximum
  // temporal id, here 1, 2 and 3. The number of views follows in 16 bits.
  vwid.full(0, 0).u8(0b01'010'011).u16(2);
  // In a 16-bit id field the low 10 bits are the value and the top 6 are reserved: 0xFC00 | 5
  // reads as reserved 0x3F and id 5.
  vwid.u16(0xFC00 | 5).u16(0xFC00 | 1).u16(0);
  vwid.u16(6).u16(2).u16(40);
  for (int i = 0; i < 40; ++i) vwid.u16(0xFC00 | i);
  auto ok = LoadStandalone<TMP4vwidBox>(vwid.Build(), 0);
  EXPECT_EQ(ok->result, S_OK);
  const auto& r = ok->atom->MP4ViewIdentifierBox();
  EXPECT_EQ(r.reserved1, 1u);
  EXPECT_EQ(r.min_temporal_id, 2u);
  EXPECT_EQ(r.max_temporal_id, 3u);
  ASSERT_EQ(r.views.size(), 2u);
  EXPECT_EQ(r.views[0].reserved1, 0x3Fu);
  EXPECT_EQ(r.views[0].view_id, 5u);
  EXPECT_EQ(r.views[0].view_order_index, 1u);
  // As with the channel list, the declared number is kept at 40 while the list holds 32.
  EXPECT_EQ(r.views[1].num_ref_views, 40u);
  ASSERT_EQ(r.views[1].ref_views.size(), 32u);
  EXPECT_EQ(r.views[1].ref_views[31].view_id, 31u);
  EXPECT_EQ(r.views[1].ref_views[31].reserved5, 0x3Fu);

  // Claims 3 views but holds one and a half.
  auto cut = LoadStandalone<TMP4vwidBox>(Box("vwid").full(0, 0).u8(0).u16(3).u16(1).u16(0).u16(0).u16(2).Build(), 0);
  // A view takes at least 6 bytes. After the first one 2 bytes are left, so the load fails but the
  // complete view stays in the record.
  EXPECT_EQ(cut->result, E_FAIL);
  // The id of this report is 0, so the list holds one entry and is not empty.
  EXPECT_EQ(cut->reports.Ids(), std::vector<std::int32_t>{0});
  EXPECT_EQ(cut->atom->MP4ViewIdentifierBox().views.size(), 1u);
}

TEST(SampleEntryExtensions, WaveHoldsFormatConfigurationAndTerminator) {
  // The terminator's type is four zero bytes, which needs the explicit length 4; a view made from
  // the literal alone would end at the first zero.
  const Bytes wave = Box("wave")
                         .child(Box("frma").code("mp4a"))
                         .child(Box("mp4a").zeros(4))
                         .child(Box("esds").full(0, 0).zeros(20))
                         .child(Box(std::string_view("\0\0\0\0", 4)))
                         .Build();
  auto w = LoadStandalone<TMP4waveBox>(wave, 0x300);
  EXPECT_EQ(w->result, S_OK);
  ASSERT_EQ(w->atom->ChildCount(), 4);
  auto* frma = dynamic_cast<TMP4frmaBox*>(w->atom->ChildAtom(0));
  ASSERT_NE(frma, nullptr);
  EXPECT_EQ(frma->MP4OriginalFormatBox().data_format, fourcc("mp4a"));
  EXPECT_EQ(frma->AtomOffset(), 0x308);
  EXPECT_EQ(w->atom->ChildAtom(3)->AtomType(), 0u);
  // The fourth child starts after the 8-byte wave header and the three children before it: 12
  // bytes for frma, 12 for mp4a and 32 for esds (8 + 4 + 20).
  EXPECT_EQ(w->atom->ChildAtom(3)->AtomOffset(), 0x308 + 12 + 12 + 32);
  EXPECT_TRUE(w->reports.records.empty());

  auto zero = LoadStandalone<TMP4waveBox>(Box("wave").child(Box("frma").code("mp4a")).zeros(8).Build(), 0x300);
  // Eight zero bytes form a whole child header with length 0, which has a report of its own,
  // unlike the proper terminator above, whose length is 8.
  EXPECT_EQ(zero->reports.Ids(), std::vector<std::int32_t>{730});
  EXPECT_EQ(zero->reports.records[0].message, "Atom/Box with zero length found at 0x00000300 .");

  auto cut = LoadStandalone<TMP4waveBox>(Box("wave").child(Box("frma").code("mp4a")).zeros(5).Build(), 0);
  // Five bytes cannot hold an 8-byte child header, so this counts as an incomplete wave and not as
  // a child of zero length.
  EXPECT_EQ(cut->reports.Ids(), std::vector<std::int32_t>{853});
  EXPECT_EQ(cut->reports.records[0].message, "Incomplete wave atom/box. Atom/Box path: wave");
}

}  // namespace
}  // namespace tessaly
