/*
 * Runs the MPEG video checker over fixture files, damaged copies of them and small generated
 * streams, and compares the exact text and order of its findings. Nearly all tests go through
 * Check, which installs a report collector, adds the bytes in blocks, flushes, and then reads the
 * messages and counts. Stream generates sequences from picture descriptions, while the fixture
 * tests cut, repeat or overwrite parts of real streams. Because Check also compares each report
 * with its row in the settings table, a new finding needs a row of the same type before any test
 * here can pass with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "mpeg2_stream.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "validators/mpeg2_video/mpeg_demux_utils.h"
#include "validators/mpeg2_video/mpeg_video_es_validator.h"

namespace tessaly {
namespace {

using test::Fixture;
using test::Joined;
using test::Mpeg2Stream;
using Bytes = std::vector<std::uint8_t>;

// What one run leaves behind. The counts are the checker's own totals, read after the flush, and
// frames counts coded pictures, so two field pictures of one frame add 2.
struct Checked {
  std::vector<std::string> messages;  // "ID message"
  std::int64_t frames = 0;
  std::int64_t gops = 0;
};

// Runs a checker over the bytes in blocks and checks what every report carries.
Checked Check(const Bytes& bytes, std::size_t block = 1 << 20, std::int32_t stream = -1,
              TMPEGVideoESValidator* checker = nullptr) {
  TMPEGVideoESValidator local;
  // A checker passed in keeps its state after the run, so the caller can query its first headers
  // or continue with it after a reset.
  TMPEGVideoESValidator& v = checker != nullptr ? *checker : local;
  test::ReportCollector reports;
  v.SetReportFunction(reports.Function());
  v.SetStreamID(stream);
  for (std::size_t i = 0; i < bytes.size(); i += block)
    EXPECT_TRUE(v.AddData(bytes.data() + i, static_cast<std::int64_t>(std::min(block, bytes.size() - i))));
  // The last picture has no start code behind it to end it, so the totals are complete only after
  // the flush.
  EXPECT_TRUE(v.Flush());
  Checked c;
  for (const auto& r : reports.records) {
    c.messages.push_back(std::to_string(r.id) + " " + r.message);
    // The table is the reference for the type: a finding whose id has no row, or whose type
    // differs from its row, fails whichever test caused it.
    const TValidationSetting* row = FindMpeg2VProbeSetting(r.id);
    EXPECT_NE(row, nullptr) << r.id << " has a row";
    if (row != nullptr) {
      EXPECT_EQ(r.type, row->_Type) << r.id;
    }
    EXPECT_EQ(r.module, 1024);
    EXPECT_EQ(r.stream, stream);
  }
  c.frames = v.TotalFramesCount();
  c.gops = v.TotalGOPsCount();
  return c;
}

// The integer after "key": in one of the ffprobe readings.
std::int64_t Reading(const std::string& file, const std::string& key) {
  const std::string text = test::ReadFileText(test::FixturePath(file));
  const auto at = text.find("\"" + key + "\": ");
  EXPECT_NE(at, std::string::npos) << key;
  // The 4 covers the two quotes, the colon and the space around the key; stoll then stops at the
  // first character that is not a digit.
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size() + 4));
}

TEST(MpegVideoESValidator, CleanFixturesGiveNoFindings) {
  const char* files[] = {"mpeg2_576p25.m2v", "mpeg2_486p2997.m2v", "mpeg2_486i2997.m2v", "mpeg2_1080p25.m2v",
                         "mpeg1_cif25.m1v"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const Bytes bytes = Fixture(file);
    // MPEG-1 has no sequence or picture coding extension, and the checker's frame total stays 0
    // for it, so the expectations below turn on this flag.
    const bool mpeg1 = std::string(file).ends_with(".m1v");
    TMPEGVideoESValidator v;
    const Checked c = Check(bytes, 1 << 20, -1, &v);
    EXPECT_EQ(c.messages, std::vector<std::string>{});
    // The independent readings: ffprobe's frame count and picture size.
    EXPECT_EQ(c.frames, mpeg1 ? 0 : Reading(std::string(file) + ".counts.json", "nb_read_frames"));
    EXPECT_EQ(c.gops, static_cast<std::int64_t>(test::StartCodes(bytes, 0xB8).size()));
    ASSERT_TRUE(v.Init_sequence_header_found());
    // The header field holds the low 12 bits of the size, so this comparison works for pictures
    // below 4096 in each direction.
    EXPECT_EQ(v.Init_sequence_header().horizontal_size_value, Reading(std::string(file) + ".streams.json", "width"));
    EXPECT_EQ(v.Init_sequence_header().vertical_size_value, Reading(std::string(file) + ".streams.json", "height"));
    EXPECT_TRUE(v.Init_group_of_pictures_header_found());
    EXPECT_TRUE(v.Init_picture_header_found());
    EXPECT_EQ(v.Init_picture_header().picture_coding_type, 1);
    EXPECT_EQ(v.Init_sequence_extension_found(), !mpeg1);
    EXPECT_EQ(v.Init_picture_coding_extension_found(), !mpeg1);
    EXPECT_FALSE(v.SeqEndFound());
  }
}

// Picture N's unit inserted again right behind it.
Bytes WithPictureRepeated(Bytes b, std::size_t n) {
  const auto [begin, end] = test::PictureUnit(b, n);
  // The unit is copied first because a vector must not be given a range of itself to insert.
  const Bytes unit(b.begin() + static_cast<std::ptrdiff_t>(begin), b.begin() + static_cast<std::ptrdiff_t>(end));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(end), unit.begin(), unit.end());
  return b;
}

const Bytes kSequenceEnd = {0, 0, 1, 0xB7};

struct DamageCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> expected;
  std::int64_t frames;
};

// Both fixtures have 18 pictures, the base of the frame totals below. In the 25 fps one the GOPs
// start at pictures 0, 4, 10 and 16.
std::vector<DamageCase> DamagedFixtures() {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  const Bytes ntsc = Fixture("mpeg2_486p2997.m2v");
  std::vector<DamageCase> cases;
  {
    // A sequence header without quantiser matrices is 12 bytes long: the start code and 64 bits of
    // fields. The extension behind it stays in the stream.
    const auto seq = test::StartCodes(sd, 0xB3).at(0);
    cases.push_back({"first sequence header removed: no slice check without a picture size",
                     test::Without(sd, {seq, seq + 12}), {}, 18});
  }
  {
    // GOP #1 holds pictures 4 to 9 (temporal references 2 0 1 5 3 4); 3 and 4 go.
    Bytes b = test::Without(sd, test::PictureUnit(sd, 9));
    // Picture 9 went first, so picture 8 still has its number here; the other way round, 9 would
    // have moved down to 8.
    b = test::Without(b, test::PictureUnit(b, 8));
    cases.push_back({"GOP cut short", b, {"212 Invalid GOP #1 at frame # 4 [00:00:00.16]. GOP Structure : 0 1 2 5 "}, 16});
  }
  {
    Bytes b = sd;
    // Picture 8 carries temporal reference 3, which is therefore the number missing from the
    // expected structure, and the total drops by one to 17.
    b[test::PictureUnit(b, 8).first + 3] = 0xB0;
    cases.push_back({"picture start code turned into a reserved code: its picture joins the one before",
                     b, {"212 Invalid GOP #1 at frame # 4 [00:00:00.16]. GOP Structure : 0 1 2 4 5 "}, 17});
  }
  // In the second join the times show that each part keeps its own rate: 18 / 25 + 6 / 29.97 =
  // 0.92 s, where 25 fps throughout would give 0.96. Finding 211 counts GOPs from 1, so #6 is the
  // second GOP of the joined stream, and its GOP frame number is the temporal reference.
  cases.push_back({"joined with a size change", Joined({sd, ntsc}), {}, 36});
  cases.push_back({"joined with a frame-rate change behind a sequence end, a picture repeated after the join",
                   Joined({sd, kSequenceEnd, WithPictureRepeated(ntsc, 5)}),
                   {"221 Data found after sequence_end_code at frame 18 [00:00:00.72] .",
                    // 6 frames at 29.97 after 18 at 25.
                    "211 Duplicate frame in GOP. GOP #6, GOP Frame #0, Stream Frame #24 [00:00:00.92]"},
                   37});
  // An end code is reported only when data follows it, so this stream gives no 221.
  cases.push_back({"sequence end as the last 4 bytes", Joined({sd, kSequenceEnd}), {}, 18});
  return cases;
}

TEST(MpegVideoESValidator, DamagedFixtures) {
  for (const DamageCase& c : DamagedFixtures()) {
    SCOPED_TRACE(c.name);
    const Checked r = Check(c.bytes);
    EXPECT_EQ(r.messages, c.expected);
    EXPECT_EQ(r.frames, c.frames);
  }
}

TEST(MpegVideoESValidator, BlockSizesGiveTheSameFindingsInTheSameOrder) {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  // One stream that collects several kinds of finding: a gap in a GOP, data behind a sequence end
  // and a repeated picture.
  Bytes b = Joined({test::Without(sd, test::PictureUnit(sd, 8)), kSequenceEnd, WithPictureRepeated(sd, 2)});
  // The first sequence extension gets the reserved escape 0x81.
  const std::size_t extension = test::StartCodes(b, 0xB5).at(0);
  // The byte behind the start code holds the extension identifier 1 and the upper half of profile
  // and level, 8. The lower half, 1, is the upper half of the next byte, whose other four bits
  // must be kept.
  b[extension + 4] = 0x18;
  b[extension + 5] = static_cast<std::uint8_t>((b[extension + 5] & 0x0F) | 0x10);
  const Checked whole = Check(b);
  ASSERT_EQ(whole.messages.size(), 5u);  // 216, 217, 212, 221, 211
  // With 1 and 7 bytes a block, start codes and header fields are spread over several calls.
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4093}}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(Check(b, block).messages, whole.messages);
  }
}

// One 576-line sequence with one GOP of pictures (temporal reference, type, structure, slice rows).
struct Pic {
  // Types are 1 for I, 2 for P and 3 for B; structures are 1 for a top field, 2 for a bottom field
  // and 3 for a frame. The rows are written as given, right or wrong for the height.
  std::uint32_t tr, type, structure, rows;
};
Bytes Stream(Mpeg2Stream::Sequence s, Mpeg2Stream::Extension e, std::vector<Pic> pictures, int sequences = 1) {
  Mpeg2Stream m;
  // Each repetition has its own GOP header, so temporal references may start again at 0 without
  // counting as duplicates.
  for (int i = 0; i < sequences; ++i) {
    m.SequenceHeader(s).SequenceExtension(e).Gop();
    for (const Pic& p : pictures) m.Picture(p.tr, p.type, p.structure, p.rows);
  }
  return m.bytes;
}

TEST(MpegVideoESValidator, HeaderFieldChecks) {
  // 576 lines make 36 macroblock rows, so this picture adds no slice finding to the header
  // findings under test.
  const std::vector<Pic> frame = {{0, 1, 3, 36}};
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> expected;
  };
  Mpeg2Stream mpeg1;
  // Without a sequence extension the aspect field is read as an MPEG-1 pel aspect ratio, where 12
  // is valid although 5 is already refused for MPEG-2. 288 lines give 18 rows.
  mpeg1.SequenceHeader({.width = 352, .height = 288, .aspect = 12}).Gop().PictureHeader(0, 1).Slices(18);
  // Profile and level share one byte: 0x08 is profile 0 with a valid level 8 and gives one
  // finding, 0x63 is profile 6 with level 3 and gives two. In the last case frameRateN 1
  // multiplies the rate by 1 + 1, so frame 1 lies at 1 / 50 = 0.02 s.
  const Case cases[] = {
      {"valid", Stream({}, {}, frame), {}},
      {"4:2:2 Main passes", Stream({}, {.profileAndLevel = 0x85}, frame), {}},
      {"aspect 0, in every sequence header",
       Stream({.aspect = 0}, {}, frame, 2),
       {"213 Sequence Header : Invalid Aspect Ratio Information Field: 0 at frame # 0 [00:00:00.00]",
        "213 Sequence Header : Invalid Aspect Ratio Information Field: 0 at frame # 1 [00:00:00.04]"}},
      {"aspect 5", Stream({.aspect = 5}, {}, frame),
       {"213 Sequence Header : Invalid Aspect Ratio Information Field: 5 at frame # 0 [00:00:00.00]"}},
      {"MPEG-1 pel aspect ratio 12", mpeg1.bytes, {}},
      {"frame rate code 0: no time",
       Stream({.frameRateCode = 0}, {}, frame),
       {"214 Sequence Header : Invalid Frame Rate Code Field: 0 at frame # 0 [no frame rate]"}},
      {"reserved frame rate code: no time, also for a duplicate",
       Stream({.frameRateCode = 9}, {}, {{0, 1, 3, 36}, {0, 2, 3, 36}}),
       {"214 Sequence Header : Invalid Frame Rate Code Field: 9 at frame # 0 [no frame rate]",
        "211 Duplicate frame in GOP. GOP #1, GOP Frame #0, Stream Frame #1 [no frame rate]"}},
      {"marker bit 0", Stream({.marker = 0}, {}, frame),
       {"215 Sequence Header : Invalid Marker Bit Field: 0 at frame # 0 [00:00:00.00]"}},
      {"reserved escape profile and level", Stream({}, {.profileAndLevel = 0x81}, frame),
       {"216 Sequence Extension : Reserved Profile Field at frame # 0 [00:00:00.00]",
        "217 Sequence Extension : Reserved Level Field at frame # 0 [00:00:00.00]"}},
      {"profile 0", Stream({}, {.profileAndLevel = 0x08}, frame),
       {"216 Sequence Extension : Invalid Profile Field : 0 at frame # 0 [00:00:00.00]"}},
      {"profile 6 and level 3", Stream({}, {.profileAndLevel = 0x63}, frame),
       {"216 Sequence Extension : Invalid Profile Field : 6 at frame # 0 [00:00:00.00]",
        "217 Sequence Extension : Invalid Level Field : 3 at frame # 0 [00:00:00.00]"}},
      {"chroma format 0", Stream({}, {.chroma = 0}, frame),
       {"218 Sequence Extension : Invalid Chroma Format Field: 0 at frame # 0 [00:00:00.00]"}},
      {"picture coding types 0 and 5", Stream({}, {}, {{0, 0, 3, 36}, {1, 5, 3, 36}}),
       {"219 Picture Header : Invalid Picture Coding Type Field: 0 at frame # 0 [00:00:00.00]",
        "219 Picture Header : Invalid Picture Coding Type Field: 5 at frame # 1 [00:00:00.04]"}},
      {"picture structure 0 counts as a field", Stream({}, {}, {{0, 1, 0, 36}}),
       {"220 Picture Extension : Invalid Picture Structure Field: 0 at frame # 0 [00:00:00.00]",
        "210 Incorrect slice count : 36  at frame # 0 [00:00:00.00]. Expected slices count : 18 ."}},
      {"frame rate from the extension: 25 x 2", Stream({}, {.frameRateN = 1}, {{0, 1, 3, 36}, {1, 2, 3, 35}}),
       {"210 Incorrect slice count : 35  at frame # 1 [00:00:00.02]. Expected slices count : 36 ."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stream number 3 instead of the default lets Check see that it reaches every report.
    EXPECT_EQ(Check(c.bytes, 1 << 20, 3).messages, c.expected);
  }
}

TEST(MpegVideoESValidator, SliceCountFollowsTheMacroblockRows) {
  struct Case {
    std::uint32_t height, progressive;
    std::vector<Pic> pictures;
    std::vector<std::string> expected;
  };
  // A progressive frame has height / 16 rows, rounded up: 486 gives 31. An interlaced sequence
  // rounds each field up to height / 32, so 486 gives 16 a field and 32 a frame. Above 2800 lines
  // the row number is split between the start code and three extension bits: row 180 is 1 x 128 +
  // 52.
  const Case cases[] = {
      {486, 1, {{0, 1, 3, 31}}, {}},
      {486, 1, {{0, 1, 3, 30}}, {"210 Incorrect slice count : 30  at frame # 0 [00:00:00.00]. Expected slices count : 31 ."}},
      {486, 0, {{0, 1, 3, 32}}, {}},
      {486, 0, {{0, 1, 3, 31}}, {"210 Incorrect slice count : 31  at frame # 0 [00:00:00.00]. Expected slices count : 32 ."}},
      {486, 0, {{0, 1, 1, 16}, {0, 1, 2, 16}}, {}},
      {1080, 1, {{0, 1, 3, 68}}, {}},
      {1080, 0, {{0, 1, 3, 68}}, {}},
      {1080, 0, {{0, 1, 1, 34}, {0, 2, 2, 34}, {1, 3, 1, 34}, {1, 3, 2, 33}},
       {"210 Incorrect slice count : 33  at frame # 1 [00:00:00.04]. Expected slices count : 34 ."}},
      {1090, 1, {{0, 1, 3, 69}}, {}},
      {2800, 1, {{0, 1, 3, 175}}, {}},  // slice_vertical_position 0xAF is a row
      {2880, 1, {{0, 1, 3, 180}}, {}},  // rows past 175 through the extension bits
      {4320, 1, {{0, 1, 3, 270}}, {}},  // vertical_size_extension
      {4320, 1, {{0, 1, 3, 269}}, {"210 Incorrect slice count : 269  at frame # 0 [00:00:00.00]. Expected slices count : 270 ."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << (c.progressive ? "p " : "i ") << c.pictures.size());
    EXPECT_EQ(Check(Stream({.height = c.height}, {.progressive = c.progressive}, c.pictures)).messages, c.expected);
  }
}

TEST(MpegVideoESValidator, FieldPicturesAreNumberedInPairs) {
  // The fifth picture is a third field with temporal reference 1, hence the duplicate, and no
  // picture has reference 2, hence the gap.
  const Bytes b = Stream({.height = 1080}, {.progressive = 0},
                         {{0, 1, 1, 34}, {0, 2, 2, 34}, {1, 3, 1, 34}, {1, 3, 2, 34}, {1, 3, 1, 34}, {3, 2, 1, 34}, {3, 2, 2, 34}});
  // The duplicate is named by its picture index, 4, but timed by frames: two complete pairs at 25
  // fps are 0.08 s. The GOP findings differ in their base too: #1 in 211 and #0 in 212 are the
  // same GOP.
  const Checked c = Check(b);
  EXPECT_EQ(c.messages, (std::vector<std::string>{
                            "211 Duplicate frame in GOP. GOP #1, GOP Frame #1, Stream Frame #4 [00:00:00.08]",
                            "212 Invalid GOP #0 at frame # 0 [00:00:00.00]. GOP Structure : 0 1 3 "}));
  EXPECT_EQ(c.frames, 7);
}

TEST(MpegVideoESValidator, TruncatedLastSpanGivesOnlyTheTruncation) {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  const auto cut = [&](std::size_t size) { return Bytes(sd.begin(), sd.begin() + static_cast<std::ptrdiff_t>(size)); };
  const std::size_t picture12 = test::PictureUnit(sd, 12).first;
  // The search runs on a copy starting at picture 12, so its first hit is that picture's coding
  // extension; adding picture12 turns the result back into an offset in the whole stream.
  const std::size_t extension12 = test::StartCodes(Bytes(sd.begin() + picture12, sd.end()), 0xB5).at(0) + picture12;
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> expected;
    std::int64_t frames;
  };
  // A cut inside a header suppresses the GOP finding: GOP #2 holds just references 0 and 2 when
  // picture 12 is cut, yet 212 appears only in the last case, where the cut falls between
  // pictures. The cut picture is not counted, so the totals equal the frame number reported.
  const Case cases[] = {
      {"in a picture header", cut(picture12 + 6),
       {"210 Stream truncated in the picture_header at frame # 12 [00:00:00.48] ."}, 12},
      {"in a picture coding extension", cut(extension12 + 5),
       {"210 Stream truncated in the picture_coding_extension at frame # 12 [00:00:00.48] ."}, 12},
      {"in a sequence header", cut(test::StartCodes(sd, 0xB3).at(2) + 9),
       {"210 Stream truncated in the sequence_header at frame # 10 [00:00:00.40] ."}, 10},
      {"in a sequence extension", cut(test::StartCodes(sd, 0xB3).at(2) + 12 + 7),
       {"210 Stream truncated in the sequence_extension at frame # 10 [00:00:00.40] ."}, 10},
      {"in a GOP header", cut(test::StartCodes(sd, 0xB8).at(3) + 6),
       {"210 Stream truncated in the group_of_pictures_header at frame # 16 [00:00:00.64] ."}, 16},
      {"behind a start code", cut(picture12 + 4), {"210 Stream truncated in the picture_header at frame # 12 [00:00:00.48] ."}, 12},
      {"at a picture boundary: an incomplete GOP, no truncation seen", cut(picture12),
       {"212 Invalid GOP #2 at frame # 10 [00:00:00.40]. GOP Structure : 0 2 "}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked r = Check(c.bytes);
    EXPECT_EQ(r.messages, c.expected);
    EXPECT_EQ(r.frames, c.frames);
  }
}

TEST(MpegVideoESValidator, HeaderCutShortInsideTheStream) {
  // A picture header with nothing behind it before the next picture.
  Mpeg2Stream m;
  // The bare header and the full picture share temporal reference 1, and no duplicate is expected:
  // the incomplete picture does not take the number.
  m.SequenceHeader({}).SequenceExtension({}).Gop().Picture(0, 1, 3, 36).PictureHeader(1, 1).Picture(1, 2, 3, 36);
  EXPECT_EQ(Check(m.bytes).messages,
            (std::vector<std::string>{"210 Incomplete picture_header at frame # 1 [00:00:00.04] ."}));
}

TEST(MpegVideoESValidator, LongStretchWithoutStartCodesIsReportedAndCut) {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  Bytes b = sd;
  const auto end5 = static_cast<std::ptrdiff_t>(test::PictureUnit(b, 5).second);
  // The filler lies behind picture 5 and extends its span past the limit, so the finding names
  // frame 5 at 5 / 25 = 0.20 s. The piece left after the cut is not counted as another picture.
  b.insert(b.begin() + end5, TMPEGESVideoFrameSeparator::kMaxSpanSize + 1000, 0xFF);
  const Checked c = Check(b);
  EXPECT_EQ(c.messages, (std::vector<std::string>{"210 No picture, sequence or GOP start code for 16777216 bytes at "
                                                  "frame # 5 [00:00:00.20]; the stream is cut there."}));
  EXPECT_EQ(c.frames, 18);
}

TEST(MpegVideoESValidator, ResetStartsOverAndKeepsTheFirstHeaders) {
  TMPEGVideoESValidator v;
  Check(Fixture("mpeg2_576p25.m2v"), 1 << 20, 4, &v);
  ASSERT_EQ(v.TotalFramesCount(), 18);
  EXPECT_TRUE(v.Reset());
  EXPECT_EQ(v.TotalFramesCount(), 0);
  EXPECT_EQ(v.TotalGOPsCount(), 0);
  EXPECT_TRUE(v.Init_sequence_header_found());
  // The stream number survives a reset: the GOP findings keep it.
  const Checked c = Check(Stream({}, {}, {{0, 1, 3, 36}, {0, 1, 3, 36}}), 1 << 20, 4, &v);
  // The one finding is the repeated temporal reference 0; GOP or frame state left from the first
  // run would change the result.
  EXPECT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(v.Init_sequence_header().horizontal_size_value, 720u);
}

TEST(MpegVideoESValidator, WithoutReportFunctionReportFails) {
  TMPEGVideoESValidator v;
  EXPECT_EQ(v.Report(1024, 3, u"x", 210, -1), E_FAIL);
  // Aspect 0 causes a finding, so this shows that a failing report does not stop AddData or Flush.
  const Bytes b = Stream({.aspect = 0}, {}, {{0, 1, 3, 36}});
  EXPECT_TRUE(v.AddData(b.data(), static_cast<std::int64_t>(b.size())));
  EXPECT_TRUE(v.Flush());
}

TEST(MpegVideoESValidator, SliceCountAndFrameNumberOfASpan) {
  // A picture start code with two header bytes, followed by the codes 0xAF, 0xAF, 0xB0 and 0x01.
  // 0xB0 lies outside the slice range 0x01 to 0xAF.
  const std::uint8_t span[] = {0, 0, 1, 0, 0x01, 0x4A, 0, 0, 1, 0xAF, 0, 0, 1, 0xAF, 0, 0, 1, 0xB0, 0, 0, 1, 1};
  std::int32_t count = -1;
  EXPECT_EQ(GetMPEG2FrameSlicesCount(span, sizeof span, 576, count), S_OK);
  EXPECT_EQ(count, 2);
  // The temporal reference is 10 bits long: all of 0x01 and the top two bits of 0x4A, which are
  // 01, so the result is 5. With 5 bytes the second part is absent, and from offset 4 there is no
  // picture start code; both give -1.
  EXPECT_EQ(GetMPEG2VideoESFrameNumber(span, sizeof span), (0x01 << 2) | 1);
  EXPECT_EQ(GetMPEG2VideoESFrameNumber(span, 5), -1);
  EXPECT_EQ(GetMPEG2VideoESFrameNumber(span + 4, sizeof span - 4), -1);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Damaged and hostile bytes: every finding still has a row, nothing is read
// past a buffer (the sanitizers watch) and the counts stay within the bytes.
TEST(MpegVideoESValidator, HostileBytesAreCheckedSafely) {
  // A fixed seed makes each round repeatable, and the unsigned arithmetic wraps by definition.
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const Bytes m1v = Fixture("mpeg1_cif25.m1v");
  const Bytes ntsc = Fixture("mpeg2_486i2997.m2v");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Bytes b = round % 2 ? m1v : Bytes(ntsc.begin(), ntsc.begin() + 60000);
    // Flipped bytes, with start codes planted where they do the most harm.
    for (int i = 0; i < 200; ++i) {
      // Staying 8 bytes short of the end leaves room for the four bytes of a planted start code.
      const std::size_t at = next() % (b.size() - 8);
      if (i % 4 == 0) {
        const std::uint8_t codes[] = {0x00, 0xB3, 0xB5, 0xB7, 0xB8, 0x01, 0xAF};
        b[at] = 0, b[at + 1] = 0, b[at + 2] = 1, b[at + 3] = codes[next() % 7];
      } else {
        b[at] = static_cast<std::uint8_t>(next());
      }
    }
    // Cutting off 0 to 63 bytes lets the stream end anywhere inside a unit.
    b.resize(b.size() - next() % 64);
    const Checked c = Check(b, 1 + next() % 5000);
    // A picture needs at least its four-byte start code, which limits the count.
    EXPECT_LE(c.frames, static_cast<std::int64_t>(b.size() / 4));
  }
  // Nothing but start code prefixes, and nothing but one bits.
  Bytes prefixes;
  // Every third code is an extension, the others are pictures. Blocks of 333 bytes, one more than
  // a multiple of 4, shift the split point by a byte each time.
  for (int i = 0; i < 20000; ++i) prefixes.insert(prefixes.end(), {0, 0, 1, static_cast<std::uint8_t>(i % 3 ? 0 : 0xB5)});
  Check(prefixes, 333);
  Check(Bytes(100000, 0xFF));
  Check(Joined({{0, 0, 1, 0}, Bytes(200000, 0xFF)}));
}

}  // namespace
}  // namespace tessaly
