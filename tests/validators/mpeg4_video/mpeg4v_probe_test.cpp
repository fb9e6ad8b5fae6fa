// The MPEG-4 video probe as the host drives it, in this process with the
// built adapters (and a scripted decoder adapter), and as a module in kxl_host.
#include "validators/mpeg4_video/mpeg4v_probe_class.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "demux_streams.h"
#include "packets.h"
#include "platform/settings_store.h"
#include "video_probe_test.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using test::Between;
using test::Bytes;
using test::Fixture;
using test::NotInfo;
using test::Pictures;
using test::Text;
using test::WithId;
using Clock = std::chrono::steady_clock;
using Range = std::pair<std::size_t, std::size_t>;

using Mpeg4VProbe = test::VideoProbeTest<TMpeg4VProbe, MODULE_MPEG4_VIDEO>;
using Line = test::ProbeLine;

const std::string kChecksKey = std::string(kMpeg4VProbeKey) + "ValidationSettings\\";

// VOP n (0-based) of a raw stream: from its start code to the next start code.
Range Vop(const Bytes& bytes, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB6 || seen++ != n) continue;
    std::size_t end = i + 4;
    while (end + 3 <= bytes.size() && !(bytes[end] == 0 && bytes[end + 1] == 0 && bytes[end + 2] == 1)) ++end;
    return {i, std::min(end, bytes.size())};
  }
  ADD_FAILURE() << "no VOP " << n;
  return {0, 0};
}

// Sample n of the fixture's stream 0, as ffprobe lists it.
Range Sample(const std::string& fixture, std::size_t n) {
  std::vector<test::Packet> video;
  for (const test::Packet& p : test::ReadPackets(test::FixturePath(fixture + ".packets.csv")))
    if (p.stream == 0) video.push_back(p);
  EXPECT_LT(n, video.size());
  const test::Packet& p = video.at(n);
  return {static_cast<std::size_t>(p.pos), static_cast<std::size_t>(p.pos + p.size)};
}

// Six seeded bit flips in Range, behind its first 8 bytes (the start code and
// the header's first fields).
Bytes FlipBits(Bytes bytes, Range range) {
  std::uint32_t seed = 7;
  test::FlipSixBits(bytes, range.first + 8, range.second - range.first - 12, seed);
  return bytes;
}

TEST_F(Mpeg4VProbe, CleanStreamsGiveOnlyInfo) {
  struct Case {
    const char* file;
    int width, height;
    const char* rate;
    const char* fieldOrder;
    bool raw;
  };
  const Case cases[] = {
      {"mpeg4_qcif25.m4v", 176, 144, "25.00", "Bottom Field First", true},
      {"mpeg4_qcif2997_bframes.m4v", 176, 144, "29.97", "Bottom Field First", true},
      {"mpeg4_qcif2997_interlaced.m4v", 176, 144, "29.97", "Top Field First", true},
      {"mpeg4_aac.mp4", 64, 48, "10.00", "Bottom Field First", false},
      {"mpeg4_pcm_f32le.mov", 64, 48, "10.00", "Bottom Field First", false},
      // H.263 at 10 fps steps its 29.97 Hz picture clock by 3 periods.
      {"h263_aac.3gp", 128, 96, "9.99", "Bottom Field First", false},
      {"h263_qcif2997.3gp", 176, 144, "29.97", "Bottom Field First", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::FixturePath(c.file);
    const std::vector<Line> lines = Run(path);
    test::ExpectRunFrame(lines, path);
    EXPECT_EQ(NotInfo(lines), std::vector<std::string>{});
    const int pictures = Pictures(c.file);
    EXPECT_EQ(Text(lines, 401), fmt::format("Video Frame Width : {}", c.width));
    EXPECT_EQ(Text(lines, 402), fmt::format("Video Frame Height : {}", c.height));
    EXPECT_EQ(Text(lines, 403), fmt::format("Video Frames Per Second : {}", c.rate));
    EXPECT_EQ(Text(lines, 404), "Video Frame Picture Structure : Frame Picture");
    EXPECT_EQ(Text(lines, 405), std::string("Video Frame Field Order : ") + c.fieldOrder);
    EXPECT_EQ(Text(lines, 501), fmt::format("Video Decoded Frames Count : {}", pictures));
    EXPECT_EQ(Text(lines, 502), "Video Corrupted Frames Count : 0");
    EXPECT_EQ(Text(lines, 507), c.raw ? fmt::format("Video Processed Frames Count : {}", pictures) : "(none)");
    EXPECT_EQ(Text(lines, 503), c.raw ? "(none)" : "MPEG-4 Part 2/H.263 Stream Index to Validate : 0");
    EXPECT_EQ(Text(lines, 504), c.raw ? "(none)" : "MPEG-4 Part 2/H.263 Program ID to Validate : 0");
    EXPECT_EQ(Text(lines, 505), c.raw ? "(none)" : "MPEG-4 Part 2/H.263 Stream ID to Validate : 0");
    for (const Line& l : lines) EXPECT_EQ(l.stream, -1) << l.text;
  }
}

TEST_F(Mpeg4VProbe, DamagedStreamsGiveCorruptFrameFindings) {
  const Bytes qcif25 = Fixture("mpeg4_qcif25.m4v");
  const Bytes bframes = Fixture("mpeg4_qcif2997_bframes.m4v");
  const Bytes interlaced = Fixture("mpeg4_qcif2997_interlaced.m4v");
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
    std::vector<std::string> findings;  // "ID TYPE STREAM TEXT"
    int pictures;
  };
  const Case cases[] = {
      {"VOP 7 at 25 fps", "damaged.m4v", FlipBits(qcif25, Vop(qcif25, 7)),
       {"201 Error -1 Corrupted Frame # 7 [00:00:00.28]"}, 30},
      {"the first I-VOP", "damaged.m4v", FlipBits(qcif25, Vop(qcif25, 0)),
       {"201 Error -1 Corrupted Frame # 0 [00:00:00.00]"}, 30},
      {"a B-VOP at 29.97 fps", "damaged.m4v", FlipBits(bframes, Vop(bframes, 2)),
       {"201 Error -1 Corrupted Frame # 2 [00:00:00.07]"}, 30},
      {"VOP 7 of the interlaced stream", "damaged.m4v", FlipBits(interlaced, Vop(interlaced, 7)),
       {"201 Error -1 Corrupted Frame # 7 [00:00:00.23]"}, 30},
      {"sample 5 in MP4", "damaged.mp4", FlipBits(Fixture("mpeg4_aac.mp4"), Sample("mpeg4_aac.mp4", 5)),
       {"201 Error -1 Corrupted Frame # 5 [00:00:00.50]"}, 8},
      {"H.263 picture 8 in 3GP", "damaged.3gp",
       FlipBits(Fixture("h263_qcif2997.3gp"), Sample("h263_qcif2997.3gp", 8)),
       {"201 Error -1 Corrupted Frame # 8 [00:00:00.27]"}, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.name, c.bytes);
    const std::vector<Line> lines = Run(path);
    test::ExpectRunFrame(lines, path);
    EXPECT_EQ(NotInfo(lines), c.findings);
    // Every picture is decoded or counted as corrupted.
    const int corrupted = static_cast<int>(c.findings.size());
    EXPECT_EQ(Text(lines, 501), fmt::format("Video Decoded Frames Count : {}", c.pictures - corrupted));
    EXPECT_EQ(Text(lines, 502), fmt::format("Video Corrupted Frames Count : {}", corrupted));
    if (std::string_view(c.name).ends_with(".m4v")) {
      EXPECT_EQ(Text(lines, 507), fmt::format("Video Processed Frames Count : {}", c.pictures));
    }
  }
}

// A layer of 30000 ticks a second without a fixed VOP rate, whose VOPs all
// carry the same time: the adapter knows no frame rate (above 120 it answers
// 0), and the findings say so instead of dividing by it.
TEST_F(Mpeg4VProbe, AStreamWithoutAFrameRate) {
  const Bytes bframes = Fixture("mpeg4_qcif2997_bframes.m4v");
  const Range first = Vop(bframes, 0);
  const Bytes unit(bframes.begin(), bframes.begin() + static_cast<std::ptrdiff_t>(first.second));
  Bytes bytes;
  for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  const Range third{2 * unit.size() + first.first, 2 * unit.size() + first.second};
  const std::vector<Line> lines = Run(Write("no_rate.m4v", FlipBits(bytes, third)));
  EXPECT_EQ(Text(lines, 403), "Video Frames Per Second : 0.00");
  EXPECT_EQ(NotInfo(lines), std::vector<std::string>{"201 Error -1 Corrupted Frame # 2 [no frame rate]"});
  EXPECT_EQ(Text(lines, 507), "Video Processed Frames Count : 5");
}

TEST_F(Mpeg4VProbe, StoredSettingsChangeWhatReachesTheHost) {
  {
    TSettingsStore store{kChecksKey};
    store.WriteInt32("201_Type", REPORT_WARNING);
    store.WriteInt32("405_Enabled", 0);
    store.WriteInt32("502_Type", REPORT_ERROR);  // an Info row keeps its type
    store.Flush();
  }
  Make();
  const Bytes qcif25 = Fixture("mpeg4_qcif25.m4v");
  const std::vector<Line> lines = Run(Write("damaged.m4v", FlipBits(qcif25, Vop(qcif25, 7))));
  EXPECT_EQ(NotInfo(lines), std::vector<std::string>{"201 Warning -1 Corrupted Frame # 7 [00:00:00.28]"});
  EXPECT_TRUE(WithId(lines, 405).empty());
  EXPECT_EQ(Text(lines, 502), "Video Corrupted Frames Count : 1");
}

// Each video stream of a container on its own: its own stream lines, facts
// and counts; the sound stream in front is passed over.
TEST_F(Mpeg4VProbe, EachStreamOfAContainerIsValidatedOnItsOwn) {
  const std::vector<Line> lines = Run(test::FixturePath("mpeg4_h263_tracks.3gp"));
  EXPECT_EQ(NotInfo(lines), std::vector<std::string>{});
  std::vector<std::string> summary;
  for (const Line& l : lines)
    if (l.id == 401 || l.id == 402 || l.id == 403 || (l.id >= 501 && l.id <= 507))
      summary.push_back(fmt::format("{} {} {}", l.id, l.stream, l.text));
  const auto stream = [](int index, int width, int height, const char* rate, int frames) {
    return std::vector<std::string>{
        fmt::format("503 -1 MPEG-4 Part 2/H.263 Stream Index to Validate : {}", index),
        "504 -1 MPEG-4 Part 2/H.263 Program ID to Validate : 0",
        fmt::format("505 -1 MPEG-4 Part 2/H.263 Stream ID to Validate : {}", index),
        fmt::format("401 -1 Video Frame Width : {}", width),
        fmt::format("402 -1 Video Frame Height : {}", height),
        fmt::format("403 -1 Video Frames Per Second : {}", rate),
        fmt::format("501 -1 Video Decoded Frames Count : {}", frames),
        "502 -1 Video Corrupted Frames Count : 0",
    };
  };
  std::vector<std::string> expected = stream(1, 64, 48, "10.00", 8);
  for (const auto& more : {stream(2, 128, 96, "9.99", 12), stream(3, 64, 48, "10.00", 8)})
    expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(summary, expected);
}

// A module folder whose MPEG-4 decoder adapter is the scripted one.
class Mpeg4VProbeScripted : public Mpeg4VProbe {
 protected:
  Mpeg4VProbeScripted() { UseScriptedAdapter("demo_kval_mp4v.so", "demo_dec_mp4v.so"); }
  std::vector<Line> RunScripted(const std::string& findings, const std::string& fixture = "mpeg4_qcif25.m4v") {
    return Mpeg4VProbe::RunScripted(findings, fixture);
  }
};

// Each kind of finding reaches its own check with its own parameter: a width
// is Param1, a rate Param2, and the time comes from the stream's first rate
// (25 here), never from a finding's.
TEST_F(Mpeg4VProbeScripted, AdapterFindingsBecomeReports) {
  const std::vector<Line> lines = RunScripted(
      "25 3  0 7 0 0  1 8 0 5.5  2 8 -4 0  3 10 1920 29.97  4 10 1080 0  5 11 0 0  6 12 7 29.97"
      "  7 13 1 0  7 14 0 0  8 15 3 0  9 16 0 0  10 17 0 0  11 18 0 0");
  const std::vector<std::string> expected = {
      "201 3 Corrupted Frame # 7 [00:00:00.28]",
      "202 3 Invalid Video Width : 0 at Frame #8 [00:00:00.32]",
      "203 3 Invalid Video Height : -4 at Frame #8 [00:00:00.32]",
      "204 2 Changed Video Width : 1920 at Frame #10 [00:00:00.40]",
      "205 2 Changed Video Height : 1080 at Frame #10 [00:00:00.40]",
      "206 3 Invalid Video Frames Per Second : 0.00 at Frame #11 [00:00:00.44]",
      "207 2 Changed Video Frames Per Second : 29.97 at Frame #12 [00:00:00.48]",
      "208 2 Changed Video Field Order : Top Field First at Frame #13 [00:00:00.52]",
      "208 2 Changed Video Field Order : Bottom Field First at Frame #14 [00:00:00.56]",
  };
  EXPECT_EQ(Between(lines, 201, 299), expected);
  // Decoded (one per block here) and corrupted (kind 0) frames.
  EXPECT_EQ(Between(lines, 501, 507), (std::vector<std::string>{"507 1 Video Processed Frames Count : 2",
                                                                "501 1 Video Decoded Frames Count : 1",
                                                                "502 1 Video Corrupted Frames Count : 1"}));
  for (const Line& l : lines) EXPECT_EQ(l.stream, -1) << l.text;
}

// The first picture's parameters (401 to 405) as the adapter gives them, and
// the time of a finding while no rate is known.
TEST_F(Mpeg4VProbeScripted, InitialParametersAndTimes) {
  const std::vector<std::string> size = {"Video Frame Width : 720", "Video Frame Height : 576"};
  struct Case {
    const char* script;
    const char* topFieldFirst;
    std::vector<std::string> facts;  // 403 to 405
    const char* finding;
  };
  const Case cases[] = {
      {"25 1  0 5 0 0", "1",
       {"Video Frames Per Second : 25.00", "Video Frame Picture Structure : Top Field",
        "Video Frame Field Order : Top Field First"},
       "Corrupted Frame # 5 [00:00:00.20]"},
      {"25 2  0 5 0 0", "0",
       {"Video Frames Per Second : 25.00", "Video Frame Picture Structure : Bottom Field",
        "Video Frame Field Order : Bottom Field First"},
       "Corrupted Frame # 5 [00:00:00.20]"},
      // A 32-bit flag whose low byte is 0 is still set.
      {"29.97 3", "256",
       {"Video Frames Per Second : 29.97", "Video Frame Picture Structure : Frame Picture",
        "Video Frame Field Order : Top Field First"},
       "(none)"},
      {"25 0", "0", {"Video Frames Per Second : 25.00", "Video Frame Field Order : Bottom Field First"}, "(none)"},
      {"0 3  0 5 0 0", "1",
       {"Video Frames Per Second : 0.00", "Video Frame Picture Structure : Frame Picture",
        "Video Frame Field Order : Top Field First"},
       "Corrupted Frame # 5 [no frame rate]"},
      {"-1 3  0 5 0 0", "1", {}, "Corrupted Frame # 5 [no frame rate]"},  // never known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    test::EnvScope topFieldFirst("TESSALY_TEST_TOP_FIELD_FIRST", c.topFieldFirst);
    const std::vector<Line> lines = RunScripted(c.script);
    std::vector<std::string> expected;
    if (!c.facts.empty()) expected = size;
    expected.insert(expected.end(), c.facts.begin(), c.facts.end());
    EXPECT_EQ(Between(lines, 401, 405, "{3}"), expected);
    EXPECT_EQ(Text(lines, 201), c.finding);
  }
}

// The findings, the corrupted count and the other checks' numbers of a run;
// the decoded count (blocks, as the demultiplexer hands them over) left out.
std::vector<std::string> FindingsAndCounts(const std::vector<Line>& lines) {
  std::vector<std::string> found;
  for (const Line& l : lines) {
    if (l.id == 501) found.push_back("501");
    else if ((l.id >= 201 && l.id <= 299) || l.id == 502 || l.id == 503 || l.id == 103)
      found.push_back(fmt::format("{} {}", l.id, l.text));
  }
  return found;
}

// In a container each stream's findings are fetched from the first again
// after the adapter's reset between streams.
TEST_F(Mpeg4VProbeScripted, EachStreamGetsItsOwnFindings) {
  const std::vector<Line> lines = RunScripted("25 3  0 4 0 0  8 6 2 0", "mpeg4_h263_tracks.3gp");
  std::vector<std::string> expected;
  for (int i = 1; i <= 3; ++i) {
    const std::vector<std::string> stream = {
        fmt::format("503 MPEG-4 Part 2/H.263 Stream Index to Validate : {}", i),
        "201 Corrupted Frame # 4 [00:00:00.16]", "501", "502 Video Corrupted Frames Count : 1"};
    expected.insert(expected.end(), stream.begin(), stream.end());
  }
  expected.push_back("103 Unloading File.");
  EXPECT_EQ(FindingsAndCounts(lines), expected);
}

// A stop while the second video stream plays: that stream still ends with its
// counts, and the third never starts.
TEST_F(Mpeg4VProbeScripted, AStopDuringTheSecondStream) {
  test::EnvScope script("TESSALY_TEST_FINDINGS", "25 3");
  test::EnvScope delay("TESSALY_TEST_ADAPTER_DELAY_MS", "300");
  Make();
  ASSERT_EQ(Load(test::FixturePath("mpeg4_h263_tracks.3gp")), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  const auto secondStarted = [&] {
    for (const Line& l : Lines(host_.Reports()))
      if (l.text == "MPEG-4 Part 2/H.263 Stream Index to Validate : 2") return true;
    return false;
  };
  const auto until = Clock::now() + 10s;
  while (!secondStarted() && Clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(secondStarted());
  EXPECT_EQ(probe_->Stop(), S_OK);
  EXPECT_EQ(probe_->UnloadFile(), S_OK);
  EXPECT_EQ(FindingsAndCounts(Lines(host_.Reports())), (std::vector<std::string>{
                                                        "503 MPEG-4 Part 2/H.263 Stream Index to Validate : 1",
                                                        "501",
                                                        "502 Video Corrupted Frames Count : 0",
                                                        "503 MPEG-4 Part 2/H.263 Stream Index to Validate : 2",
                                                        "501",
                                                        "502 Video Corrupted Frames Count : 0",
                                                        "103 Unloading File.",
                                                    }));
}

// Stop, unload or the probe's release during a play: no hang, the counts of
// what was read still come, no thread stays.
TEST_F(Mpeg4VProbe, APlayEndsOnStopUnloadOrRelease) {
  // A stream of several blocks: the 25 fps stream many times over.
  const std::string path = Write("long.m4v", test::Repeated(Fixture("mpeg4_qcif25.m4v"), 60));
  for (EarlyEnd end : {EarlyEnd::StopThenUnload, EarlyEnd::Unload, EarlyEnd::Release}) {
    SCOPED_TRACE(static_cast<int>(end));
    const std::vector<Line> lines = EndPlayEarly(path, end);
    ExpectEarlyEndTail(lines, end, 501, 507, {507, 501, 502});
    ExpectProcessedFewerThan(lines, 507, 60 * 30);
  }
}

TEST_F(Mpeg4VProbe, FilesItCannotValidate) {
  // No MPEG-4 video in the container; too few start code pairs for a raw
  // stream; raw H.263 (no MPEG-4 start codes); no file.
  ExpectLoadsRefused({test::FixturePath("h264_main.mp4"), test::FixturePath("mpeg4.m4v"),
                      Write("pictures.h263", test::PacketBytes("h263_qcif2997.3gp", 0)), folder_ / "missing.m4v"},
                     "rqv: Error in TMpeg4VProbe.LoadFile call...");
}

TEST_F(Mpeg4VProbe, NoDecoderAdapterBesideTheProgram) {
  ExpectLoadFailsWithoutAdapter(test::FixturePath("mpeg4_qcif25.m4v"),
                                "rqv: Error in TMPEG4VValidationThread.ThrdLoad - cannot initialize mp4v validation class.");
}

// The module as the host loads it.
TEST(Mpeg4VideoProbeModule, RunsInTheHostWithoutAWindow) {
  const test::ModuleRun runs[] = {
      {"mpeg4_qcif2997_interlaced.m4v", 0, "Info\t-1\t[405] Video Frame Field Order : Top Field First\n"},
      {"mpeg4_aac.mp4", 0, "Info\t-1\t[501] Video Decoded Frames Count : 8\n"},
      {"h263_qcif2997.3gp", 0, "Info\t-1\t[501] Video Decoded Frames Count : 18\n"},
      {"h264_main.mp4", 2, "# MPEG-4 Video Probe\n"},
  };
  test::ExpectModuleRuns("Mpeg4VideoProbe.kxl", "MPEG-4 Video Probe", runs);
}

}  // namespace
}  // namespace tessaly
