#pragma once
// A probe driven in this process as the host drives it, its settings in a
// folder of its own; for a video probe also the adapters of the build (or a
// scripted decoder adapter), and the reports of a run split into check
// number and text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "env_scope.h"
#include "fake_host.h"
#include "platform/text.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/validation_settings.h"
#include "run_program.h"
#include "temp_folder.h"
#include "thread_count.h"
#include "validators/common/probe_control.h"

namespace tessaly::test {

using Bytes = std::vector<std::uint8_t>;

// One report as the host got it, its check number split off.
struct ProbeLine {
  std::int32_t id;
  std::int32_t type;
  std::int32_t stream;
  std::string text;
};

inline std::vector<ProbeLine> ProbeLines(const std::vector<HostReport>& reports, std::int32_t module) {
  std::vector<ProbeLine> lines;
  for (const auto& r : reports) {
    EXPECT_EQ(r.module, module);
    EXPECT_TRUE(r.message.size() >= 6 && r.message[0] == '[' && r.message[4] == ']') << r.message;
    lines.push_back({std::stoi(r.message.substr(1, 3)), r.type, r.stream, r.message.substr(6)});
  }
  return lines;
}

inline std::vector<const ProbeLine*> WithId(const std::vector<ProbeLine>& lines, std::int32_t id) {
  std::vector<const ProbeLine*> found;
  for (const ProbeLine& l : lines)
    if (l.id == id) found.push_back(&l);
  return found;
}

// The first text of check id, or "(none)".
inline std::string Text(const std::vector<ProbeLine>& lines, std::int32_t id) {
  const auto found = WithId(lines, id);
  return found.empty() ? "(none)" : found.front()->text;
}

// The lines with ids in [From, To] in Shape: {0} the id, {1} the type, {2}
// the stream, {3} the text.
inline std::vector<std::string> Between(const std::vector<ProbeLine>& lines, std::int32_t From, std::int32_t To,
                                        std::string_view Shape = "{0} {1} {3}") {
  std::vector<std::string> found;
  for (const ProbeLine& l : lines)
    if (l.id >= From && l.id <= To) found.push_back(fmt::format(fmt::runtime(Shape), l.id, l.type, l.stream, l.text));
  return found;
}

// "ID TYPE STREAM TEXT" of every report that is not Info.
inline std::vector<std::string> NotInfo(const std::vector<ProbeLine>& lines) {
  std::vector<std::string> found;
  for (const ProbeLine& l : lines)
    if (l.type != REPORT_INFO)
      found.push_back(fmt::format("{} {} {} {}", l.id, GetReportTypeName(l.type), l.stream, l.text));
  return found;
}

// Video packets of stream 0 in the ffprobe reading: the stream's pictures.
inline int Pictures(const std::string& fixture) {
  std::ifstream in(FixturePath(fixture + ".packets.csv"));
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.starts_with("0,");
  return count;
}

// Bytes Times over, one copy after another.
inline Bytes Repeated(const Bytes& bytes, int Times) {
  Bytes out;
  for (int i = 0; i < Times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Six seeded bit flips in the Span bytes from From on; Seed goes on from
// call to call.
inline void FlipSixBits(Bytes& bytes, std::size_t From, std::size_t Span, std::uint32_t& Seed) {
  for (int k = 0; k < 6; ++k) {
    Seed = Seed * 1103515245u + 12345u;
    bytes[From + (Seed >> 16) % Span] ^= static_cast<std::uint8_t>(1u << ((Seed >> 8) % 8));
  }
}

// The opening and closing lines around a run, all with stream -1.
inline void ExpectRunFrame(const std::vector<ProbeLine>& lines, const std::string& path) {
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].id, 101);
  EXPECT_TRUE(lines[0].text.starts_with("Start validation at "));
  EXPECT_EQ(lines[1].id, 102);
  EXPECT_EQ(lines[1].text, "Loading File: " + path);
  EXPECT_EQ(lines[lines.size() - 2].id, 103);
  EXPECT_EQ(lines[lines.size() - 2].text, "Unloading File.");
  EXPECT_EQ(lines.back().id, 108);
  EXPECT_TRUE(lines.back().text.starts_with("Finish validation at "));
  for (const ProbeLine* l : {&lines[0], &lines[1], &lines[lines.size() - 2], &lines.back()}) EXPECT_EQ(l->stream, -1);
}

// The rows of a video probe's table: numbers unique and ascending, every row
// enabled and switchable, its type changeable unless Info, code 0, the
// description the name except in row Described. Answers the rows of each type.
inline std::map<std::int32_t, int> ExpectVideoCheckRows(std::span<const TValidationSetting> Rows,
                                                        std::int32_t Described) {
  std::map<std::int32_t, int> types;
  std::int32_t previous = 0;
  for (const TValidationSetting& row : Rows) {
    SCOPED_TRACE(row.ID);
    EXPECT_GT(row.ID, previous) << "table order";
    previous = row.ID;
    ++types[row._Type];
    EXPECT_TRUE(row.Enabled);
    EXPECT_TRUE(row.CanChangeEnable);
    EXPECT_EQ(row.CanChangeType, row._Type != REPORT_INFO);
    EXPECT_EQ(row.Code, 0);
    EXPECT_EQ(row.Description == row.Name, row.ID != Described);
  }
  return types;
}

// A run of a probe module in kxl_host over a fixture: its exit code and a
// line its output holds.
struct ModuleRun {
  const char* file;
  int exitCode;
  const char* line;
};

// Each run of Module (in the build's module folder) starts with the title
// line, sends no Warning or Error, and ends with the closing line when it
// finished.
inline void ExpectModuleRuns(const std::string& Module, const std::string& Title, std::span<const ModuleRun> Runs) {
  TempFolder folder;
  for (const ModuleRun& c : Runs) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = RunProgram(
        TESSALY_KXL_HOST, {std::string(TESSALY_MODULES_BUILD_DIR) + "/" + Module, FixturePath(c.file)},
        {{"TESSALY_CONFIG_DIR", folder.Path().string()}, {"TESSALY_MODULES_DIR", TESSALY_MODULES_BUILD_DIR}});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(run.out.starts_with("# " + Title + "\n")) << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Warning\t"), std::string::npos);
    EXPECT_EQ(run.out.find("Error\t"), std::string::npos);
    if (c.exitCode == 0) {
      EXPECT_NE(run.out.find("[108] Finish validation at "), std::string::npos);
    }
  }
}

// A probe object bound to a fake host, its settings in a folder of its own:
// Config under the test's folder, or the folder itself when empty.
class ProbeHarness : public ::testing::Test {
 protected:
  explicit ProbeHarness(const std::string& Config)
      : config_("TESSALY_CONFIG_DIR", Config.empty() ? folder_.Path().string() : folder_ / Config) {}
  ~ProbeHarness() override { Release(); }

  // Sends the reports of probe_ to the host.
  void Attach() {
    TInterfacePtr<IKestrixReportSet> set =
        TInterfacePtr<IKestrixControl>::Share(probe_).Query<IKestrixReportSet>(IID_IKestrixReportSet);
    EXPECT_EQ(set->SetKestrixReport(&host_), S_OK);
  }
  void Release() {
    if (probe_ != nullptr) probe_->Release();
    probe_ = nullptr;
  }
  HRESULT Load(const std::string& path) { return probe_->LoadFile(Utf8ToUtf16(path).c_str()); }
  // Polls the progress until it reaches Value or Limit has passed: the last progress read.
  double ProgressAfterWait(double Value, std::chrono::seconds Limit) {
    const auto until = std::chrono::steady_clock::now() + Limit;
    double progress = 0;
    while (std::chrono::steady_clock::now() < until && (probe_->GetProgress(&progress), progress < Value))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return progress;
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  TempFolder folder_;
  EnvScope config_;
  FakeHost host_;
  IKestrixControl* probe_ = nullptr;
};

template <typename Probe, std::int32_t Module>
class VideoProbeTest : public ProbeHarness {
 protected:
  using Clock = std::chrono::steady_clock;
  using Line = ProbeLine;

  VideoProbeTest() : ProbeHarness("config"), modules_("TESSALY_MODULES_DIR", std::string(TESSALY_MODULES_BUILD_DIR)) {}
  ~VideoProbeTest() override { Release(); }

  IKestrixControl* Make() {
    Release();
    EXPECT_EQ(CreateKestrixControl<Probe>(&probe_, "no probe"), 0);
    Attach();
    return probe_;
  }
  void WaitForProgress() { ASSERT_EQ(ProgressAfterWait(100, std::chrono::seconds(60)), 100.0); }
  std::vector<Line> Lines(const std::vector<HostReport>& reports) const { return ProbeLines(reports, Module); }
  // The lines that reached the host from report First on.
  std::vector<Line> LinesFrom(std::size_t First) const {
    const auto reports = host_.Reports();
    return Lines({reports.begin() + static_cast<std::ptrdiff_t>(First), reports.end()});
  }
  // One whole run as the Validation window makes it; the lines of this run.
  std::vector<Line> Run(const std::string& path) {
    if (probe_ == nullptr) Make();
    const std::size_t first = host_.Reports().size();
    EXPECT_EQ(Load(path), S_OK) << path;
    EXPECT_EQ(probe_->Play(), S_OK);
    WaitForProgress();
    EXPECT_EQ(probe_->Stop(), S_OK);
    EXPECT_EQ(probe_->UnloadFile(), S_OK);
    return LinesFrom(first);
  }
  // Files the probe refuses: each load fails before any line reaches the
  // host, and the refusal writes Line.
  void ExpectLoadsRefused(std::initializer_list<std::string> paths, const std::string& line) {
    Make();
    DebugCapture debug;
    for (const std::string& path : paths) EXPECT_EQ(Load(path), E_FAIL) << path;
    EXPECT_TRUE(host_.Reports().empty());
    EXPECT_TRUE(debug.Has(line));
  }
  // A file the probe takes, loaded with no decoder adapter beside the
  // program: the load fails after the two opening lines, writing Line.
  void ExpectLoadFailsWithoutAdapter(const std::string& path, const std::string& line) {
    Make();
    DebugCapture debug;
    std::filesystem::create_directories(folder_ / "empty");
    EnvScope modules("TESSALY_MODULES_DIR", folder_ / "empty");
    EXPECT_EQ(Load(path), E_FAIL);
    EXPECT_TRUE(debug.Has(line));
    EXPECT_EQ(Lines(host_.Reports()).size(), 2u);  // 101 and 102
  }
  enum class EarlyEnd { StopThenUnload, Unload, Release };
  // A play of path ended right after it started; the lines of the run. The
  // end neither hangs nor leaves a thread, and nothing follows the last line.
  std::vector<Line> EndPlayEarly(const std::string& path, EarlyEnd end) {
    const int baseline = ThreadBaseline();
    Make();
    const std::size_t first = host_.Reports().size();
    EXPECT_EQ(Load(path), S_OK);
    EXPECT_EQ(probe_->Play(), S_OK);
    const auto start = Clock::now();
    if (end == EarlyEnd::StopThenUnload) {
      EXPECT_EQ(probe_->Stop(), S_OK);
    }
    if (end != EarlyEnd::Release) {
      EXPECT_EQ(probe_->UnloadFile(), S_OK);
    }
    Release();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ThreadCount(), baseline);
    const std::vector<Line> lines = LinesFrom(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host_.Reports().size(), first + lines.size());
    return lines;
  }
  // The ids of the count lines (From to To) and of the closing lines of a
  // play ended early: Counts, then 103 and 108 unless the probe was released.
  static void ExpectEarlyEndTail(const std::vector<Line>& lines, EarlyEnd end, std::int32_t From, std::int32_t To,
                                 std::vector<std::int32_t> Counts) {
    std::vector<std::int32_t> tail;
    for (const Line& l : lines)
      if ((l.id >= From && l.id <= To) || l.id == 103 || l.id == 108) tail.push_back(l.id);
    if (end != EarlyEnd::Release) Counts.insert(Counts.end(), {103, 108});
    EXPECT_EQ(tail, Counts);
  }
  // Only the part read was counted: check Id gives fewer than Most processed frames.
  static void ExpectProcessedFewerThan(const std::vector<Line>& lines, std::int32_t Id, int Most) {
    const std::string processed = Text(lines, Id);
    ASSERT_TRUE(processed.starts_with("Video Processed Frames Count : "));
    EXPECT_LT(std::stoi(processed.substr(31)), Most);
  }
  // From now on the module folder holds the scripted decoder adapter under
  // the name Adapter, with a stand-in for its decoder Decoder beside it, and
  // the build's MP4 demultiplexer adapter.
  void UseScriptedAdapter(const std::string& Adapter, const std::string& Decoder) {
    const std::filesystem::path modules = folder_.Path() / "modules";
    std::filesystem::create_directories(modules);
    std::filesystem::copy_file(std::string(TESSALY_TEST_MODULES_DIR) + "/test_findings_adapter.so", modules / Adapter);
    WriteFileText((modules / Decoder).string(), "beside the adapter");
    for (const char* demux : {"demo_kx_demux_mp4.so", "demo_demux_mp4.so"})
      std::filesystem::copy_file(std::filesystem::path(TESSALY_MODULES_BUILD_DIR) / demux, modules / demux);
    scriptedModules_.emplace("TESSALY_MODULES_DIR", modules.string());
  }
  // A run of the fixture with the scripted adapter given these findings.
  std::vector<Line> RunScripted(const std::string& findings, const std::string& fixture) {
    EnvScope script("TESSALY_TEST_FINDINGS", findings);
    Make();
    return Run(FixturePath(fixture));
  }

  EnvScope modules_;
  std::optional<EnvScope> scriptedModules_;
};

}  // namespace tessaly::test
