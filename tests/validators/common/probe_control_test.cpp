// The plug-in template: the control object's calls, time-outs and settings,
// and the worker's handshake, over a scripted worker.
#include "validators/common/probe_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "env_scope.h"
#include "fake_host.h"
#include "platform/settings_store.h"
#include "temp_folder.h"
#include "thread_count.h"
#include "video_probe_test.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kModule = 4096;
constexpr const char* kKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\TemplateProbe\\";

constexpr TValidationSetting kRows[] = {
    {101, "Start", REPORT_INFO, true, "Start", 0, false, true},
    {102, "Loading", REPORT_INFO, true, "Loading", 0, false, true},
    {103, "Unloading", REPORT_INFO, true, "Unloading", 0, false, true},
    {104, "Loading timeout", REPORT_ERROR, true, "Loading timeout", 0, true, true},
    {105, "Unloading timeout", REPORT_ERROR, true, "Unloading timeout", 0, true, true},
    {106, "Play timeout", REPORT_ERROR, true, "Play timeout", 0, true, true},
    {107, "Stop timeout", REPORT_ERROR, true, "Stop timeout", 0, true, true},
    {108, "Finish", REPORT_INFO, true, "Finish", 0, false, true},
    {201, "Step", REPORT_INFO, true, "Step", 0, false, true},
    {202, "Played", REPORT_INFO, true, "Played", 0, false, true},
};

// What the scripted worker does, shared with the test.
struct Script {
  std::atomic<int> loadMs{0};
  std::atomic<bool> loadFails{false};
  std::atomic<int> steps{3};
  std::atomic<int> stepMs{1};
  std::atomic<bool> deaf{false};  // the play does not look at StopRequested
  std::atomic<int> live{0};       // workers alive
  std::atomic<int> liveAtFileCheck{-1};
  std::atomic<bool> endRunInCheck{false};
};

class ScriptedThread final : public TValidationThread {
 public:
  explicit ScriptedThread(Script& script) : TValidationThread("TScriptedThread", kModule, false), FScript(script) {
    ++FScript.live;
  }

 private:
  ~ScriptedThread() override { --FScript.live; }
  bool ThrdLoad(const std::string&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(FScript.loadMs.load()));
    return !FScript.loadFails;
  }
  void ThrdUnload() override { SetMediaValues(0, 0, 0); }
  void ThrdPlay() override {
    const int steps = FScript.steps;
    for (int i = 1; i <= steps; ++i) {
      Report(REPORT_INFO, "step " + std::to_string(i), 201, -1);
      std::this_thread::sleep_for(std::chrono::milliseconds(FScript.stepMs.load()));
      if (!FScript.deaf && StopRequested()) break;
      if (i < steps) SetProgress(100.0 * i / steps);
    }
    Report(REPORT_INFO, "played", 202, -1);
    SetProgress(150);  // the control object clamps it
  }
  Script& FScript;
};

class ScriptedProbe final : public TProbeControl {
 public:
  explicit ScriptedProbe(Script& script)
      : TProbeControl(TProbeDescription{"TScriptedProbe", kModule, kRows, kKey, TProbeTimeouts{}}), FScript(script) {}

 private:
  ~ScriptedProbe() override = default;
  bool AcceptFile(const std::string& FileName) override {
    if (FScript.endRunInCheck) EndRun();
    FScript.liveAtFileCheck = FScript.live.load();
    return FileName.find("refused") == std::string::npos;
  }
  TValidationThreadPtr CreateValidationThread() override { return TValidationThread::Create<ScriptedThread>(FScript); }
  Script& FScript;
};

void WriteTimeouts(int load, int unload, int play, int stop) {
  TSettingsStore store{kKey};
  store.WriteInt32("LOAD_FILE_TIMEOUT_MS", load);
  store.WriteInt32("UNLOAD_FILE_TIMEOUT_MS", unload);
  store.WriteInt32("PLAY_TIMEOUT_MS", play);
  store.WriteInt32("STOP_TIMEOUT_MS", stop);
  store.Flush();
}

// A probe bound to a fake host, with its store in a folder of its own.
class ProbeTemplate : public test::ProbeHarness {
 protected:
  ProbeTemplate() : ProbeHarness("") {
    media_ = folder_ / "media.bin";
    test::WriteFileText(media_, "anything");
  }
  ~ProbeTemplate() override { Release(); }  // before script_, which the worker uses, goes

  IKestrixControl* Make() {
    Release();
    probe_ = new ScriptedProbe(script_);
    probe_->AddRef();
    Attach();
    return probe_;
  }
  // The check numbers of the reports from index From on.
  std::vector<std::int32_t> Ids(std::size_t From = 0) const {
    std::vector<std::int32_t> ids;
    const auto reports = host_.Reports();
    for (std::size_t i = From; i < reports.size(); ++i) ids.push_back(std::stoi(reports[i].message.substr(1, 3)));
    return ids;
  }
  void WaitForProgress(double value) { ASSERT_GE(ProgressAfterWait(value, 10s), value); }

  std::string media_;
  Script script_;
};

TEST_F(ProbeTemplate, RunsOneFileInTheHostsOrder) {
  Make();
  ASSERT_EQ(Load(media_), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  WaitForProgress(100);
  double progress = 0;
  EXPECT_EQ(probe_->GetProgress(&progress), S_OK);
  EXPECT_EQ(progress, 100.0);
  EXPECT_EQ(probe_->Stop(), S_OK);
  EXPECT_EQ(probe_->UnloadFile(), S_OK);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{101, 102, 201, 201, 201, 202, 103, 108}));
  const auto reports = host_.Reports();
  EXPECT_EQ(reports[1].message, "[102] Loading File: " + media_);
  EXPECT_TRUE(reports[0].message.starts_with("[101] Start validation at "));
  EXPECT_TRUE(reports.back().message.starts_with("[108] Finish validation at "));
  for (const auto& r : reports) {
    EXPECT_EQ(r.module, kModule);
    EXPECT_EQ(r.stream, -1);
  }
  // A second run on the same object gives the same lines.
  ASSERT_EQ(Load(media_), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  WaitForProgress(100);
  EXPECT_EQ(probe_->Stop(), S_OK);
  EXPECT_EQ(probe_->UnloadFile(), S_OK);
  EXPECT_EQ(host_.Reports().size(), 2 * reports.size());
}

TEST_F(ProbeTemplate, CallsWithoutAFileFailQuietly) {
  Make();
  double progress = 7;
  std::int64_t value = 7;
  EXPECT_EQ(probe_->GetProgress(&progress), E_FAIL);
  EXPECT_EQ(progress, 0.0);
  EXPECT_EQ(probe_->GetMediaDuration(&value), E_FAIL);
  EXPECT_EQ(probe_->GetMediaPosition(&value), E_FAIL);
  EXPECT_EQ(probe_->UnloadFile(), E_FAIL);
  EXPECT_EQ(probe_->Play(), E_FAIL);
  EXPECT_EQ(probe_->Stop(), E_FAIL);
  // Refused and unreadable files fail before the opening lines.
  EXPECT_EQ(Load(folder_ / "refused.bin"), E_FAIL);
  test::WriteFileText(folder_ / "refused.bin", "x");
  EXPECT_EQ(Load(folder_ / "refused.bin"), E_FAIL);
  EXPECT_TRUE(host_.Reports().empty());

  auto* video = static_cast<IKestrixVideoControl*>(static_cast<ScriptedProbe*>(probe_));
  std::uint32_t count = 5;
  EXPECT_EQ(video->GetVideoWindowsCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(video->GetVideoWindow(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(static_cast<IKestrixReset*>(static_cast<ScriptedProbe*>(probe_))->Reset(), E_NOTIMPL);
  test::DebugCapture debug;
  EXPECT_EQ(static_cast<IKestrixReportSet*>(static_cast<ScriptedProbe*>(probe_))->SetKestrixReport(nullptr),
            E_INVALIDARG);
  EXPECT_TRUE(debug.Has("rqv: Error in TScriptedProbe.SetKestrixReport call..."));
}

TEST_F(ProbeTemplate, WithoutAHostTheLoadFails) {
  probe_ = new ScriptedProbe(script_);
  probe_->AddRef();
  test::DebugCapture debug;
  EXPECT_EQ(Load(media_), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TScriptedProbe.LoadFile - cannot set validation report."));
}

TEST_F(ProbeTemplate, TimeoutsLiveInTheSettingsStore) {
  Make();
  Release();
  {
    TSettingsStore store{kKey};
    EXPECT_EQ(store.ReadInt32("LOAD_FILE_TIMEOUT_MS"), 15000);
    EXPECT_EQ(store.ReadInt32("UNLOAD_FILE_TIMEOUT_MS"), 15000);
    EXPECT_EQ(store.ReadInt32("PLAY_TIMEOUT_MS"), 5000);
    EXPECT_EQ(store.ReadInt32("STOP_TIMEOUT_MS"), 5000);
    TSettingsStore checks{std::string(kKey) + "ValidationSettings\\"};
    EXPECT_EQ(checks.ReadInt32("104_Type"), REPORT_ERROR);
    EXPECT_EQ(checks.ReadInt32("201_Enabled"), 1);
  }
  WriteTimeouts(1234, -5, 0, 7);
  Make();
  const TProbeTimeouts t = static_cast<ScriptedProbe*>(probe_)->Timeouts();
  EXPECT_EQ(t.LOAD_FILE_TIMEOUT_MS, 1234);
  EXPECT_EQ(t.UNLOAD_FILE_TIMEOUT_MS, -5);
  EXPECT_EQ(t.PLAY_TIMEOUT_MS, 0);
  EXPECT_EQ(t.STOP_TIMEOUT_MS, 7);
}

// Each wait ends at its time-out with its line; the worker stays and its
// command may still complete.
TEST_F(ProbeTemplate, TimeoutsReportAndNeverHang) {
  WriteTimeouts(50, 50, 0, 50);
  Make();
  script_.loadMs = 300;
  test::DebugCapture debug;
  EXPECT_EQ(Load(media_), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TScriptedProbe.LoadFile - timeout."));
  script_.loadMs = 0;
  ASSERT_EQ(Load(media_), S_OK);
  // A time-out of 0 ends at the first pass, though the worker has answered.
  EXPECT_EQ(probe_->Play(), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TScriptedProbe.Play - timeout."));

  // A play that never looks at the stop request holds the stop, and then the
  // unload behind it, past their time-outs. (Every end of a probe writes its
  // time-outs back: the new ones go in once the old probe is gone.)
  Release();
  WriteTimeouts(50, 50, 1000, 50);
  Make();
  script_.deaf = true;
  script_.steps = 1;
  script_.stepMs = 2000;
  ASSERT_EQ(Load(media_), S_OK);
  ASSERT_EQ(probe_->Play(), S_OK);
  const auto start = Clock::now();
  EXPECT_EQ(probe_->Stop(), E_FAIL);
  EXPECT_EQ(probe_->UnloadFile(), E_FAIL);
  // Two 50 ms time-outs, not the deaf worker's 2 s step.
  EXPECT_LT(Clock::now() - start, 1s);
  const std::vector<std::int32_t> ids = Ids();
  EXPECT_EQ(std::vector<std::int32_t>(ids.end() - 3, ids.end()), (std::vector<std::int32_t>{107, 103, 105}));
  for (std::int32_t id : {104, 106}) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 108), 0);
  Release();  // ends the play and joins the worker
  EXPECT_EQ(script_.live, 0);
}

// Stop, unload or release during a play: each ends it at its next step, all
// of its lines come first, and no thread stays.
TEST_F(ProbeTemplate, APlayEndsOnStopUnloadOrRelease) {
  enum class End { StopThenUnload, Unload, Release };
  const int baseline = test::ThreadBaseline();
  for (End end : {End::StopThenUnload, End::Unload, End::Release}) {
    SCOPED_TRACE(static_cast<int>(end));
    script_.steps = 100000;
    script_.stepMs = 2;
    Make();
    const std::size_t first = host_.Reports().size();
    ASSERT_EQ(Load(media_), S_OK);
    ASSERT_EQ(probe_->Play(), S_OK);
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    if (end == End::StopThenUnload) {
      EXPECT_EQ(probe_->Stop(), S_OK);
    }
    if (end != End::Release) {
      EXPECT_EQ(probe_->UnloadFile(), S_OK);
    }
    Release();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(script_.live, 0);
    EXPECT_EQ(test::ThreadCount(), baseline);
    std::vector<std::int32_t> ids = Ids(first);
    const auto played = std::find(ids.begin(), ids.end(), 202);
    ASSERT_NE(played, ids.end());
    if (end != End::Release) {
      EXPECT_EQ(std::vector<std::int32_t>(played, ids.end()), (std::vector<std::int32_t>{202, 103, 108}));
    } else {
      EXPECT_EQ(played + 1, ids.end());
    }
    const std::size_t before = host_.Reports().size();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host_.Reports().size(), before);
  }
}

// A second load ends the previous run before it makes its worker; a check
// that needs the adapters ends it first, a refused file leaves it alone.
TEST_F(ProbeTemplate, ASecondLoadEndsThePreviousRunFirst) {
  script_.steps = 100000;
  for (bool endRunInCheck : {false, true}) {
    SCOPED_TRACE(endRunInCheck);
    script_.endRunInCheck = endRunInCheck;
    Make();
    const std::size_t first = host_.Reports().size();
    ASSERT_EQ(Load(media_), S_OK);
    ASSERT_EQ(probe_->Play(), S_OK);
    ASSERT_EQ(Load(media_), S_OK);
    EXPECT_EQ(script_.liveAtFileCheck, endRunInCheck ? 0 : 1);
    EXPECT_EQ(script_.live, 1);
    std::vector<std::int32_t> ids = Ids(first);
    EXPECT_EQ(std::vector<std::int32_t>(std::find(ids.begin(), ids.end(), 202), ids.end()),
              (std::vector<std::int32_t>{202, 101, 102}));
    const std::string refused = folder_ / "refused.bin";
    test::WriteFileText(refused, "x");
    EXPECT_EQ(Load(refused), E_FAIL);
    EXPECT_EQ(script_.live, endRunInCheck ? 0 : 1);
  }
}

TEST_F(ProbeTemplate, ConfigureRefusesWhileARunIsActive) {
  Make();
  script_.steps = 100000;
  ASSERT_EQ(Load(media_), S_OK);
  test::DebugCapture debug;
  EXPECT_EQ(probe_->Configure(0), E_FAIL);
  ASSERT_EQ(probe_->Play(), S_OK);
  EXPECT_EQ(probe_->Configure(0), E_FAIL);
  EXPECT_EQ(std::count(debug.lines.begin(), debug.lines.end(),
                       "rqv: Error in TScriptedProbe.Configure - a validation is running."),
            2);
  ASSERT_EQ(probe_->Stop(), S_OK);
  ASSERT_EQ(probe_->UnloadFile(), S_OK);
  debug.lines.clear();
  // Idle again: the dialog's own answer (no application runs here).
  EXPECT_EQ(probe_->Configure(0), E_FAIL);
  EXPECT_TRUE(debug.lines.empty());
}

}  // namespace
}  // namespace tessaly
