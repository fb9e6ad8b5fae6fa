// The MPEG-2 video probe as the host drives it, in this process with the
// built adapters (and a scripted decoder adapter), and as a module in kxl_host.
#include "validators/mpeg2_video/mpeg2v_probe_class.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mpeg2_stream.h"
#include "platform/settings_store.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "video_probe_test.h"

namespace tessaly {
namespace {

using test::Bytes;
using test::Fixture;
using test::NotInfo;
using test::Pictures;
using test::Text;
using test::WithId;

// The stored rows of this probe live under this key as "ID_Field" values, such as "212_Enabled".
const std::string kChecksKey = std::string(kMpeg2VProbeKey) + "ValidationSettings\\";

using Mpeg2VProbe = test::VideoProbeTest<TMpeg2VProbe, MODULE_MPEG2_VIDEO>;
using Line = test::ProbeLine;

TEST_F(Mpeg2VProbe, CleanStreamsGiveOnlyInfo) {
  // One row states what a clean file must report. The table pairs raw streams with containers,
  // progressive with interlaced material, and MPEG-2 with MPEG-1.
  struct Case {
    const char* file;
    int width, height;
    const char* rate;
    int gops;
    bool extensions;  // MPEG-2 (MPEG-1 has no sequence and picture coding extensions)
  };
  const Case cases[] = {
      {"mpeg2_576p25.m2v", 720, 576, "25.00", 4, true},    {"mpeg2_486p2997.m2v", 720, 486, "29.97", 4, true},
      {"mpeg2_486i2997.m2v", 720, 486, "29.97", 4, true},  {"mpeg2_1080p25.m2v", 1920, 1080, "25.00", 3, true},
      {"mpeg1_cif25.m1v", 352, 288, "25.00", 4, false},    {"mpeg2_576p25.mp4", 720, 576, "25.00", 4, true},
      {"mpeg2_1080p25.mov", 1920, 1080, "25.00", 3, true}, {"mpeg2_486i2997.mp4", 720, 486, "29.97", 4, true},
      {"mpeg2_486p2997.mov", 720, 486, "29.97", 4, true},  {"mpeg1_cif25.mov", 352, 288, "25.00", 4, false},
      {"mpeg2video.mp4", 64, 48, "10.00", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::FixturePath(c.file);
    const std::vector<Line> lines = Run(path);
    test::ExpectRunFrame(lines, path);
    EXPECT_EQ(NotInfo(lines), std::vector<std::string>{});
    // The names .m1v and .m2v mark raw streams, and several expectations depend on this. A raw
    // stream is reported as stream -1 with a processed count (508) and no stream index (504); a
    // container has it the other way round.
    const bool raw = std::string_view(c.file).ends_with("1v") || std::string_view(c.file).ends_with("2v");
    const int pictures = Pictures(c.file);
    EXPECT_EQ(Text(lines, 401), fmt::format("Video Frame Width : {}", c.width));
    EXPECT_EQ(Text(lines, 402), fmt::format("Video Frame Height : {}", c.height));
    EXPECT_EQ(Text(lines, 403), fmt::format("Video Frames Per Second : {}", c.rate));
    EXPECT_EQ(Text(lines, 404), "Video Frame Picture Structure : Frame Picture");
    EXPECT_EQ(Text(lines, 501), fmt::format("GOPs Count : {}", c.gops));
    EXPECT_EQ(Text(lines, 502), fmt::format("Video Decoded Frames Count : {}", pictures));
    EXPECT_EQ(Text(lines, 503), "Video Decoding Corrupted Frames Count : 0");
    EXPECT_EQ(Text(lines, 508), raw ? fmt::format("Video Processed Frames Count : {}", pictures) : "(none)");
    EXPECT_EQ(Text(lines, 504), raw ? "(none)" : "Stream Index to Validate : 0");
    EXPECT_EQ(Text(lines, 509), "SEQ : Sequence");
    // Index 3 follows the dump's order: two titles, the start code, then the width.
    EXPECT_EQ(WithId(lines, 509)[3]->text, fmt::format("SEQ : horizontal_size_value : {} (12 bits)", c.width));
    // Six lines are one GOP header, two titles and four fields. Every file has at least two GOPs,
    // so this also shows that the header is dumped just once.
    EXPECT_EQ(WithId(lines, 511).size(), 6u);
    EXPECT_EQ(Text(lines, 512), "PIC : Picture");
    // These are the dumps of the sequence extension and the picture coding extension, which an
    // MPEG-1 stream does not have.
    EXPECT_EQ(WithId(lines, 510).empty(), !c.extensions);
    EXPECT_EQ(WithId(lines, 513).empty(), !c.extensions);
    // The two lines at either end belong to the run as a whole and are left out of the stream
    // number check.
    for (std::size_t i = 2; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].stream, raw ? -1 : 0) << lines[i].text;
  }
}

// The stream's pictures with the slices of picture Picture damaged: a few
// bits flipped behind ten of its slice headers.
Bytes FlipSliceBits(Bytes bytes, std::size_t picture) {
  const auto [begin, end] = test::PictureUnit(bytes, picture);
  // A fixed seed, so that the expected findings can be written down.
  std::uint32_t seed = 7;
  int slices = 0;
  // Starts behind the picture's own start code and stops 64 bytes early, which keeps the bytes to
  // be damaged inside this picture.
  for (std::size_t i = begin + 4; i + 64 < end; ++i) {
    // Passes only slice start codes, 0x01 to 0xAF.
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] == 0 || bytes[i + 3] > 0xAF) continue;
    // The first four slices stay whole, and slices 5 to 14 are damaged.
    if (++slices < 5 || slices > 14) continue;
    // Beginning eight bytes in leaves the start code and the bytes right behind it alone, so the
    // slice is still found and only its data is broken.
    test::FlipSixBits(bytes, i + 8, 40, seed);
  }
  return bytes;
}

TEST_F(Mpeg2VProbe, DamagedStreamsGiveNumberedFindings) {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::string> findings;  // "ID TYPE STREAM TEXT"
    // All pictures in the stream, corrupted ones included.
    int pictures;
  };
  // Times are the frame number over 25 fps: 7 / 25 = 0.28 s and 18 / 25 = 0.72 s. The cut GOP
  // lacks temporal reference 3, so its structure reads 0 1 2 4 5. In the joined streams a change
  // is reported at the first frame of the second part, #18, still timed at the first part's rate.
  // Only values that differ are reported: both parts of the 486-line case are 720 wide, so it has
  // no 204.
  const Case cases[] = {
      {"slice bits flipped in picture 7", FlipSliceBits(sd, 7),
       {"201 Error -1 Decoding Corrupted Video Frame # 7 [00:00:00.28]"}, 18},
      {"the first sequence header removed", Bytes(sd.begin() + static_cast<std::ptrdiff_t>(test::StartCodes(sd, 0xB8)[0]), sd.end()),
       {"201 Error -1 Decoding Corrupted Video Frame # 0 [00:00:00.00]",
        "201 Error -1 Decoding Corrupted Video Frame # 1 [00:00:00.04]",
        "201 Error -1 Decoding Corrupted Video Frame # 2 [00:00:00.08]",
        "201 Error -1 Decoding Corrupted Video Frame # 3 [00:00:00.12]",
        "201 Error -1 Decoding Corrupted Video Frame # 5 [00:00:00.20]",
        "201 Error -1 Decoding Corrupted Video Frame # 6 [00:00:00.24]"},
       18},
      {"a picture cut out of the second GOP", test::Without(sd, test::PictureUnit(sd, 8)),
       {"212 Error -1 Invalid GOP #1 at frame # 4 [00:00:00.16]. GOP Structure : 0 1 2 4 5 "}, 17},
      {"a 486-line 29.97 fps stream behind", test::Joined({sd, Fixture("mpeg2_486p2997.m2v")}),
       {"205 Warning -1 Changed Video Height : 486 at Frame #18 [00:00:00.72]",
        "207 Warning -1 Changed Video Frames Per Second : 29.97 at Frame #18 [00:00:00.72]"},
       36},
      {"a 1080-line stream behind", test::Joined({sd, Fixture("mpeg2_1080p25.m2v")}),
       {"204 Warning -1 Changed Video Width : 1920 at Frame #18 [00:00:00.72]",
        "205 Warning -1 Changed Video Height : 1080 at Frame #18 [00:00:00.72]"},
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("damaged.m2v", c.bytes);
    const std::vector<Line> lines = Run(path);
    test::ExpectRunFrame(lines, path);
    // The complete list is compared, so a surplus finding fails the case just as a missing one
    // does.
    EXPECT_EQ(NotInfo(lines), c.findings);
    // Every picture is decoded or counted as corrupted.
    const int corrupted = static_cast<int>(std::count_if(c.findings.begin(), c.findings.end(),
                                                         [](const std::string& f) { return f.starts_with("201 "); }));
    EXPECT_EQ(Text(lines, 508), fmt::format("Video Processed Frames Count : {}", c.pictures));
    // With the first sequence header gone, for example, six of the 18 pictures are corrupted,
    // which leaves 12 decoded.
    EXPECT_EQ(Text(lines, 502), fmt::format("Video Decoded Frames Count : {}", c.pictures - corrupted));
    EXPECT_EQ(Text(lines, 503), fmt::format("Video Decoding Corrupted Frames Count : {}", corrupted));
  }
}

TEST_F(Mpeg2VProbe, StoredSettingsChangeWhatReachesTheHost) {
  const Bytes sd = Fixture("mpeg2_576p25.m2v");
  {
    // Written and flushed before Make, so that the probe made there finds the values. The block
    // also closes the store before the probe runs.
    TSettingsStore store{kChecksKey};
    store.WriteInt32("212_Enabled", 0);  // silent
    store.WriteInt32("201_Type", REPORT_WARNING);
    store.WriteInt32("502_Type", REPORT_ERROR);  // an Info row keeps its type
    store.WriteInt32("509_Enabled", 0);
    store.Flush();
  }
  Make();
  const std::vector<Line> cut = Run(Write("cut.m2v", test::Without(sd, test::PictureUnit(sd, 8))));
  // The same cut gives an Error 212 with default settings. An empty list also shows that 502 is
  // still Info, although Error was stored for it.
  EXPECT_EQ(NotInfo(cut), std::vector<std::string>{});
  EXPECT_TRUE(WithId(cut, 509).empty());
  EXPECT_EQ(Text(cut, 502), "Video Decoded Frames Count : 17");
  const std::vector<Line> flipped = Run(Write("flipped.m2v", FlipSliceBits(sd, 7)));
  // Frame, time and text are those of the default run; only the type has changed from Error to
  // Warning.
  EXPECT_EQ(NotInfo(flipped), std::vector<std::string>{"201 Warning -1 Decoding Corrupted Video Frame # 7 [00:00:00.28]"});
}

TEST_F(Mpeg2VProbe, EachStreamOfAContainerIsValidatedOnItsOwn) {
  const std::vector<Line> lines = Run(test::FixturePath("mpeg2_two_tracks.mp4"));
  EXPECT_EQ(NotInfo(lines), std::vector<std::string>{});
  std::vector<std::string> summary;
  // Keeps the stream facts and the counts and leaves out the header dumps, which start at 509.
  for (const Line& l : lines)
    if ((l.id >= 401 && l.id <= 404) || (l.id >= 501 && l.id <= 508))
      summary.push_back(fmt::format("{} {} {}", l.id, l.stream, l.text));
  // The order matters as well: the second track's lines start only after the first track's counts
  // are complete. Sizes and counts differ between the tracks, so values carried over from the
  // first one would show.
  EXPECT_EQ(summary, (std::vector<std::string>{
                         "504 0 Stream Index to Validate : 0",
                         "505 0 Program ID to Validate : 0",
                         "506 0 Stream ID to Validate : 0",
                         "401 0 Video Frame Width : 64",
                         "402 0 Video Frame Height : 48",
                         "403 0 Video Frames Per Second : 10.00",
                         "404 0 Video Frame Picture Structure : Frame Picture",
                         "501 0 GOPs Count : 2",
                         "502 0 Video Decoded Frames Count : 8",
                         "503 0 Video Decoding Corrupted Frames Count : 0",
                         "504 1 Stream Index to Validate : 1",
                         "505 1 Program ID to Validate : 0",
                         "506 1 Stream ID to Validate : 1",
                         "401 1 Video Frame Width : 128",
                         "402 1 Video Frame Height : 96",
                         "403 1 Video Frames Per Second : 10.00",
                         "404 1 Video Frame Picture Structure : Frame Picture",
                         "501 1 GOPs Count : 3",
                         "502 1 Video Decoded Frames Count : 12",
                         "503 1 Video Decoding Corrupted Frames Count : 0",
                     }));
}

// A module folder whose MPEG-2 decoder adapter is the scripted one.
class Mpeg2VProbeScripted : public Mpeg2VProbe {
 protected:
  // Replaces the decoder adapter before a probe is made; the file itself then supplies only the
  // data, and the findings come from the script.
  Mpeg2VProbeScripted() { UseScriptedAdapter("demo_kval_mp2v.so", "demo_dec_mp2v.so"); }
  // Fixes the input file, so a test states nothing but its script.
  std::vector<Line> RunScripted(const std::string& findings) {
    return Mpeg2VProbe::RunScripted(findings, "mpeg2_576p25.m2v");
  }
};

TEST_F(Mpeg2VProbeScripted, AdapterFindingsBecomeReports) {
  // The script opens with the frame rate and the picture structure. Groups of four follow: kind,
  // frame number, integer value and decimal value. For example, "3 10 1920 0" is kind 3 at frame
  // 10 with the value 1920 and becomes report 204.
  const std::vector<Line> lines = RunScripted(
      "25 3  0 7 0 0  1 8 0 0  2 8 -4 0  3 10 1920 0  4 10 1080 0  5 11 0 0  6 12 0 29.97  7 13 1 0"
      "  8 14 1 0  8 15 2 0  8 16 3 0  8 17 0 0  9 18 0 0  10 19 0 0  11 20 0 0");
  // Kind 7 at frame 13 leaves no line in this range. The rate change at frame 12 does not alter
  // the clock in this run: frame 14 is still timed as 14 / 25 = 0.56 s.
  EXPECT_EQ(test::Between(lines, 201, 209, "{0} {1} {2} {3}"), (std::vector<std::string>{
                          "201 3 -1 Decoding Corrupted Video Frame # 7 [00:00:00.28]",
                          "202 3 -1 Invalid Video Width : 0 at Frame #8 [00:00:00.32]",
                          "203 3 -1 Invalid Video Height : -4 at Frame #8 [00:00:00.32]",
                          "204 2 -1 Changed Video Width : 1920 at Frame #10 [00:00:00.40]",
                          "205 2 -1 Changed Video Height : 1080 at Frame #10 [00:00:00.40]",
                          "206 3 -1 Invalid Video Frames Per Second : 0.00 at Frame #11 [00:00:00.44]",
                          "207 2 -1 Changed Video Frames Per Second : 29.97 at Frame #12 [00:00:00.48]",
                          "209 2 -1 Changed Video Picture Structure : Top Field at Frame #14 [00:00:00.56]",
                          "209 2 -1 Changed Video Picture Structure : Bottom Field at Frame #15 [00:00:00.60]",
                          "209 2 -1 Changed Video Picture Structure : Frame Picture at Frame #16 [00:00:00.64]",
                          "209 2 -1 ",
                      }));
  // Decoded (one per block here) and corrupted (kind 0) frames.
  EXPECT_EQ(Text(lines, 508), "Video Processed Frames Count : 2");
  EXPECT_EQ(Text(lines, 503), "Video Decoding Corrupted Frames Count : 1");
}

// Without a frame rate no time is computed: the findings say so.
TEST_F(Mpeg2VProbeScripted, FindingsWithoutAFrameRate) {
  struct Case {
    const char* script;
    std::vector<std::string> facts;  // 401 to 404
  };
  // A rate of 0 is still reported as a fact, 0.00, but gives no times. A rate of -1 stands for
  // unknown parameters and suppresses all four facts. A structure of 0 suppresses just the 404
  // line.
  const Case cases[] = {
      {"0 1  0 5 0 0",
       {"Video Frame Width : 720", "Video Frame Height : 576", "Video Frames Per Second : 0.00",
        "Video Frame Picture Structure : Field Picture"}},
      {"-1 3  0 5 0 0", {}},  // the parameters never known
      {"25 0  0 5 0 0", {"Video Frame Width : 720", "Video Frame Height : 576", "Video Frames Per Second : 25.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::vector<Line> lines = RunScripted(c.script);
    EXPECT_EQ(test::Between(lines, 401, 405, "{3}"), c.facts);
    // With 25 fps, frame 5 lies at 5 / 25 = 0.20 s. Both other scripts must give the text without
    // a time.
    EXPECT_EQ(Text(lines, 201),
              std::string("Decoding Corrupted Video Frame # 5 [") +
                  (std::string_view(c.script).starts_with("25") ? "00:00:00.20]" : "no frame rate]"));
  }
}

// Stop, unload or the probe's release during a play: no hang, the counts of
// what was read still come, nothing follows the closing line, no thread stays,
// and the cut GOP is not reported.
TEST_F(Mpeg2VProbe, APlayEndsOnStopUnloadOrRelease) {
  // A stream of several blocks: the sample stream many times over.
  const std::string path = Write("long.m2v", test::Repeated(Fixture("mpeg2_576p25.m2v"), 24));
  // All three ways of ending share the same expectations, as each has to finish the running play
  // by itself.
  for (EarlyEnd end : {EarlyEnd::StopThenUnload, EarlyEnd::Unload, EarlyEnd::Release}) {
    SCOPED_TRACE(static_cast<int>(end));
    const std::vector<Line> lines = EndPlayEarly(path, end);
    // The counts are expected in this order, with the processed pictures ahead of the decoded and
    // corrupted ones.
    ExpectEarlyEndTail(lines, end, 501, 508, {501, 508, 502, 503});
    // The GOP the stop left unread is no finding.
    EXPECT_TRUE(WithId(lines, MP2V_INVALID_GOP).empty());
    // The whole file has 432 pictures. A lower count shows that the play was really cut short and
    // did not simply finish first.
    ExpectProcessedFewerThan(lines, 508, 24 * 18);
  }
}

// Every report of the play is there when the progress first reads 100.
TEST_F(Mpeg2VProbe, ProgressReaches100AfterThePlaysLastReport) {
  Make();
  // The damaged stream makes sure that the play has a finding that could arrive late.
  ASSERT_EQ(Load(Write("flipped.m2v", FlipSliceBits(Fixture("mpeg2_576p25.m2v"), 7))), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  WaitForProgress();
  // Taken as soon as the wait ends and before Stop, since any report added later counts as late.
  const std::size_t seen = host_.Reports().size();
  ASSERT_EQ(probe_->Stop(), S_OK);
  ASSERT_EQ(probe_->UnloadFile(), S_OK);
  const std::vector<Line> lines = Lines(host_.Reports());
  // Stop and UnloadFile may add exactly two lines, the first of them 103, so the play itself has
  // added nothing after the snapshot.
  ASSERT_EQ(lines.size(), seen + 2);
  EXPECT_EQ(lines[seen].id, 103);
  EXPECT_FALSE(WithId({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen)}, 201).empty());
}

TEST_F(Mpeg2VProbe, TwoRunsOneAfterAnotherGiveTheSameReports) {
  Make();
  const std::string path = test::FixturePath("mpeg2_486i2997.m2v");
  // Both runs use the one probe made above, so counters or frame numbers left over from the first
  // would change the second's texts.
  const std::vector<Line> once = Run(path);
  const std::vector<Line> twice = Run(path);
  ASSERT_EQ(once.size(), twice.size());
  // The first and last lines of a run are not compared.
  for (std::size_t i = 1; i + 1 < once.size(); ++i) EXPECT_EQ(once[i].text, twice[i].text);
}

// A load during a container's play ends that play before the next file's
// check opens the demultiplexer adapter again.
TEST_F(Mpeg2VProbe, ALoadDuringAPlayEndsItFirst) {
  Make();
  ASSERT_EQ(Load(test::FixturePath("mpeg2_1080p25.mov")), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  // Starts without waiting for the first play, so the load inside has to end that play first.
  Run(test::FixturePath("mpeg2_576p25.mp4"));
  const std::vector<Line> both = Lines(host_.Reports());
  EXPECT_EQ(NotInfo(both), std::vector<std::string>{});
  // The first play's last line comes before the second run's opening line.
  const auto opening = std::find_if(both.begin() + 1, both.end(), [](const Line& l) { return l.id == 101; });
  ASSERT_NE(opening, both.end());
  // Comparing the line directly before it shows that the first play delivered its final count and
  // that the two plays' reports do not mix.
  EXPECT_EQ((opening - 1)->text, "Video Decoding Corrupted Frames Count : 0");
  const std::vector<Line> second(opening, both.end());
  // The first file is 1920 wide, so 720 proves that these facts come from the second one.
  EXPECT_EQ(Text(second, 401), "Video Frame Width : 720");
  EXPECT_EQ(Text(second, 502), "Video Decoded Frames Count : 18");
}

TEST_F(Mpeg2VProbe, FilesItCannotValidate) {
  // Creating the control without anywhere to put it has to give an error code.
  EXPECT_EQ(CreateKestrixControl<TMpeg2VProbe>(nullptr, "no probe"), -1);
  // No MPEG-2 video in the container, no file.
  ExpectLoadsRefused({test::FixturePath("h264_main.mp4"), folder_ / "missing.m2v"},
                     "rqv: Error in TMpeg2VProbe.LoadFile call...");
}

TEST_F(Mpeg2VProbe, NoDecoderAdapterBesideTheProgram) {
  // The load itself fails, and its message names the decoder class that could not be set up.
  ExpectLoadFailsWithoutAdapter(test::FixturePath("mpeg2_576p25.m2v"),
                                "rqv: Error in TMPEG2VValidationThread.ThrdLoad - cannot initialize mp2v validation class.");
}

// The module as the host loads it.
TEST(Mpeg2VideoProbeModule, RunsInTheHostWithoutAWindow) {
  // The number is 0 for the two files that can be validated and 2 for the one without MPEG-2
  // video. The expected output also shows the stream column: -1 for the raw file and 0 for the
  // container.
  const test::ModuleRun runs[] = {
      {"mpeg2_576p25.m2v", 0, "Info\t-1\t[502] Video Decoded Frames Count : 18\n"},
      {"mpeg2_486i2997.mp4", 0, "Info\t0\t[502] Video Decoded Frames Count : 18\n"},
      {"h264_main.mp4", 2, "# MPEG-2 Video Probe\n"},
  };
  test::ExpectModuleRuns("Mpeg2VideoProbe.kxl", "MPEG-2 Video Probe", runs);
}

}  // namespace
}  // namespace tessaly
