// The structure probe as the host drives it: in this process, and as the
// module QuickTimeProbe.kxl in kxl_host.
#include "validators/quicktime/quicktime_probe_class.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "capture.h"
#include "conformant_files.h"
#include "env_scope.h"
#include "fake_host.h"
#include "mutations.h"
#include "platform/settings_store.h"
#include "platform/text.h"
#include "rules_movies.h"
#include "run_program.h"
#include "temp_folder.h"
#include "validators/quicktime/quicktime_settings_table.h"
#include "video_probe_test.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Strings = std::vector<std::string>;

// A probe in this process, with its settings in a folder of its own.
class QuickTimeProbe : public test::ProbeHarness {
 protected:
  // CreateKestrixControl fills probe_, so it has to run before Attach. A failed creation is
  // recorded here but does not stop the constructor.
  QuickTimeProbe() : ProbeHarness("config") {
    EXPECT_EQ(CreateKestrixControl<TQuickTimeProbe>(&probe_, "no probe"), 0);
    Attach();
  }

  // Load, play until the progress is 100, stop and unload: the messages of the run.
  Strings Run(const std::string& path) {
    // The host keeps the reports of earlier loads in the same test, so the run remembers where its
    // own begin and returns only those.
    const std::size_t first = host_.Reports().size();
    EXPECT_EQ(Load(path), S_OK) << path;
    EXPECT_EQ(probe_->Play(), S_OK);
    // Stop comes only after the wait for 100, so the comparison of messages covers a whole run and
    // not one cut off halfway.
    EXPECT_EQ(ProgressAfterWait(100, 60s), 100.0);
    EXPECT_EQ(probe_->Stop(), S_OK);
    EXPECT_EQ(probe_->UnloadFile(), S_OK);
    Strings lines;
    const auto reports = host_.Reports();
    for (std::size_t i = first; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].module, MODULE_QUICKTIME);
      EXPECT_EQ(reports[i].stream, -1);
      lines.push_back(GetReportTypeName(reports[i].type) + " " + reports[i].message);
    }
    return lines;
  }
};

TEST_F(QuickTimeProbe, RunsTheParserAndTheRulesBetweenTheRunLines) {
  const char16_t* name = nullptr;
  ASSERT_EQ(probe_->GetModuleName(&name), S_OK);
  EXPECT_EQ(Utf16ToUtf8(name), "MP4/QuickTime Probe");

  // The second track's chunk at 228 falls inside a chunk of the first and gives 898. The mvex
  // without a mehd gives 871, whose row is disabled, so that number must be missing from the
  // findings below.
  test::TestMovie movie;
  movie.movieDuration = 10000;  // 10 s in the movie's 1000
  movie.tracks[1].tables.chunkOffsets = {428, 228};
  movie.moovExtras = {test::Mvex({test::Trex(1), test::Trex(2)})};
  const std::string path = Write("movie.mp4", movie.Build());
  ASSERT_EQ(Load(path), S_OK);
  std::int64_t duration = 0;
  EXPECT_EQ(probe_->GetMediaDuration(&duration), S_OK);
  // Durations are in units of 100 ns: 10000 / 1000 is 10 s, and 10 times 10,000,000 is
  // 100,000,000.
  EXPECT_EQ(duration, 100000000);
  ASSERT_EQ(probe_->UnloadFile(), S_OK);

  const Strings lines = Run(path);
  // An assertion, because the indexing below needs four opening lines and two closing ones; with
  // fewer, the test must end here.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(lines[0].starts_with("Info [101] Start validation at "));
  EXPECT_EQ(lines[1], "Info [102] Loading File: " + path);
  // The built file has its mdat before its moov, and the indices follow that file order.
  EXPECT_EQ(lines[2], "Info [502] QT/MP4 mdat atom/box order index = 1");
  EXPECT_EQ(lines[3], "Info [501] QT/MP4 moov atom/box order index = 2");
  EXPECT_EQ(lines[lines.size() - 2], "Info [103] Unloading File.");
  EXPECT_TRUE(lines.back().starts_with("Info [108] Finish validation at "));
  // The rows grade the findings: the overlap is an Error, 871 stays out.
  Strings findings;
  // Info lines are dropped and the path is cut off, leaving type, number and text. A line without
  // a path stays whole, because find then gives npos and substr takes everything.
  for (const std::string& l : lines)
    if (!l.starts_with("Info ")) findings.push_back(l.substr(0, l.find(". Atom/Box path:")));
  EXPECT_EQ(findings, (Strings{"Error [898] trak chunk overlap. TrackID: 1, Chunk: 1 overlaps TrackID: 2, Chunk: 1",
                               "Error [898] trak chunk overlap. TrackID: 2, Chunk: 1 overlaps TrackID: 1, Chunk: 1"}));
}

TEST_F(QuickTimeProbe, RefusesWhatIsNoQuickTimeOrIsoFileWithoutALine) {
  // One path holds a file of another format, the other no file at all. Both fail in the same way,
  // without a start line and without a duration to ask for.
  EXPECT_EQ(Load(test::FixturePath("container.ts")), E_FAIL);
  EXPECT_EQ(Load(folder_ / "missing.mp4"), E_FAIL);
  EXPECT_TRUE(host_.Reports().empty());
  std::int64_t duration = 0;
  EXPECT_EQ(probe_->GetMediaDuration(&duration), E_FAIL);

  // A refused file leaves the loaded one's run alone.
  ASSERT_EQ(Load(test::FixturePath("h264_aac_faststart.mp4")), S_OK);
  // The count is taken after the good load, so an equal count later shows that the refused load
  // neither ended this run nor opened another.
  const std::size_t lines = host_.Reports().size();
  EXPECT_EQ(Load(test::FixturePath("container.ts")), E_FAIL);
  EXPECT_EQ(host_.Reports().size(), lines);
  EXPECT_EQ(probe_->GetMediaDuration(&duration), S_OK);
  // This is still the duration of the file loaded first: 8,000,000 units of 100 ns are 0.8 s.
  EXPECT_EQ(duration, 8000000);
  EXPECT_EQ(probe_->Play(), S_OK);
  EXPECT_EQ(probe_->Stop(), S_OK);
  EXPECT_EQ(probe_->UnloadFile(), S_OK);
  EXPECT_TRUE(host_.Reports().back().message.starts_with("[108] Finish validation at "));
}

TEST_F(QuickTimeProbe, StoresItsChecksUnderItsKey) {
  // With the probe gone, the reads below see what it left in the store and not the state of a live
  // object.
  probe_->Release();
  probe_ = nullptr;
  // The checks have a subkey of their own, with the number of the check in each value's name,
  // while the timeouts sit directly under the probe's key.
  const TSettingsStore checks{std::string(kQuickTimeProbeKey) + "ValidationSettings\\"};
  EXPECT_EQ(checks.ReadInt32("871_Enabled"), 0);
  EXPECT_EQ(checks.ReadInt32("898_Enabled"), 1);
  EXPECT_EQ(checks.ReadInt32("898_Type"), REPORT_ERROR);
  const TSettingsStore timeouts{kQuickTimeProbeKey};
  EXPECT_EQ(timeouts.ReadInt32("LOAD_FILE_TIMEOUT_MS"), 15000);
  EXPECT_EQ(timeouts.ReadInt32("UNLOAD_FILE_TIMEOUT_MS"), 15000);
  EXPECT_EQ(timeouts.ReadInt32("PLAY_TIMEOUT_MS"), 5000);
  EXPECT_EQ(timeouts.ReadInt32("STOP_TIMEOUT_MS"), 5000);
  // The test gave up the fixture's probe above, so it makes a new one and the fixture holds a
  // probe again when the test ends.
  EXPECT_EQ(CreateKestrixControl<TQuickTimeProbe>(&probe_, "no probe"), 0);
}

// The module as the Validation window binds it, in kxl_host: one host process
// per file, as a user runs it, so these tables take a few seconds.
test::ProgramRun Host(const std::string& file, const std::string& config) {
  // Callers pass their temporary folder as config, so the host processes of one test share one
  // settings folder.
  return test::RunProgram(TESSALY_KXL_HOST,
                          {std::string(TESSALY_MODULES_BUILD_DIR) + "/QuickTimeProbe.kxl", file, "--timeout", "30"},
                          {{"TESSALY_CONFIG_DIR", config}}, std::chrono::seconds(60));
}

// The lines kxl_host printed that are Warnings or Errors.
Strings HostFindings(const std::string& out) {
  Strings found;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The tab belongs to the prefix: it ends the type column, so a longer word that merely starts
    // like a type is not taken.
    if (line.starts_with("Warning\t") || line.starts_with("Error\t")) found.push_back(line);
    // A last line without a newline is still examined; setting the position to the size then ends
    // the loop.
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return found;
}

TEST(QuickTimeProbeModule, ConformantFilesGiveNoWarningAndNoError) {
  test::TempFolder folder;
  for (std::size_t i = 0; i < test::kHostTableFiles; ++i) {
    const test::Conformant& c = test::kConformantFiles[i];
    SCOPED_TRACE(c.file);
    const test::ProgramRun run = Host(test::FixturePath(c.file), folder.Path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("# MP4/QuickTime Probe\nInfo\t-1\t[101] Start validation at ")) << run.out;
    EXPECT_NE(run.out.find("Info\t-1\t[108] Finish validation at "), std::string::npos) << run.out;
    Strings allowed;
    // An allowed entry starts with its three digits, so "898 text" becomes "[898] text", the form
    // the host prints.
    for (const std::string& a : c.allowed) allowed.push_back("[" + a.substr(0, 3) + "]" + a.substr(3));
    Strings found;
    // The type and stream columns before the bracket are cut off; number, text and order must then
    // match the allowed list exactly.
    for (const std::string& line : HostFindings(run.out)) found.push_back(line.substr(line.find('[')));
    EXPECT_EQ(found, allowed);
  }
}

TEST(QuickTimeProbeModule, BrokenAndDamagedFilesGiveReports) {
  test::TempFolder folder;
  test::TestMovie movie;
  movie.tracks[1].id = 1;
  const std::string broken = folder / "duplicate_ids.mp4";
  test::WriteFileBytes(broken, movie.Build());
  const test::ProgramRun run = Host(broken, folder.Path().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Both paths say trak[1] because the bracket holds the track ID, which the two tracks share
  // here; only the offsets tell the boxes apart. Errors in the file leave the exit code at 0.
  EXPECT_EQ(HostFindings(run.out),
            (Strings{"Error\t-1\t[729] tkhd atom/box has overlapped TrackID = 1. Atom/Box path:moov-trak[1]-tkhd "
                     "(Offset: 0x00000000000002F0)",
                     "Error\t-1\t[729] tkhd atom/box has overlapped TrackID = 1. Atom/Box path:moov-trak[1]-tkhd "
                     "(Offset: 0x00000000000004DA)"}));

  // Fixtures damaged as the fuzz target damages them: the module ends its
  // run (exit 0) or refuses the file (exit 2), never faults or hangs.
  std::mt19937 random(103);
  // The generator has a fixed seed and runs on from file to file, so a failure repeats, but a file
  // or round added early changes the damage all later ones get. Four files of five rounds make 20
  // host processes.
  const char* files[] = {"h264_aac_faststart.mp4", "frag_keyframe_empty_moov.mp4", "dash_video_seg1.m4s",
                         "timecode.mov"};
  for (const char* name : files) {
    const Bytes original = test::ReadFileBytes(test::FixturePath(name));
    for (int round = 0; round < 5; ++round) {
      const std::string path = folder / "damaged.mp4";
      // Mutate works on a copy, so each round starts from the intact fixture and damage does not
      // add up.
      test::WriteFileBytes(path, test::Mutate(original, random));
      const test::ProgramRun damaged = Host(path, folder.Path().string());
      EXPECT_TRUE(damaged.exitCode == 0 || damaged.exitCode == 2) << name << " " << round << ": " << damaged.err;
    }
  }
}

}  // namespace
}  // namespace tessaly
