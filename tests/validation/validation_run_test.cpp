// The Validation window's work without the window: loading the test plug-ins
// by module kind, running them with Stop, and the report list fed from
// several threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "env_scope.h"
#include "platform/modules.h"
#include "studio/validation/report_list.h"
#include "studio/validation/validation_modules.h"
#include "studio/validation/validation_run.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using testing::ElementsAre;

std::string TestModule(const std::string& name) { return std::string(TESSALY_TEST_MODULES) + "/" + name; }

// A module folder: the three test probes under their own names and the
// broken ones under the file names of other kinds.
class ModuleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<const char*, const char*> links[] = {
        {"QuickTimeProbe.kxl", "QuickTimeProbe.kxl"}, {"Mpeg2VideoProbe.kxl", "Mpeg2VideoProbe.kxl"},
        {"Mpeg4VideoProbe.kxl", "Mpeg4VideoProbe.kxl"}, {"AVIProbe.kxl", "NotALibrary.kxl"},
        {"Mpeg2TSProbe.kxl", "NoExport.kxl"},           {"Mpeg2PSProbe.kxl", "FailingExport.kxl"},
    };
    std::filesystem::create_directories(dir / "modules");
    for (const auto& [name, target] : links) std::filesystem::create_symlink(TestModule(target), dir / (std::string("modules/") + name));
  }
  std::string Script(const std::string& text) {
    const std::string path = dir / "media.txt";
    test::WriteFileText(path, text);
    return path;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < modules.Count(); ++i) names.push_back(modules.Module(i).ModuleName());
    return names;
  }
  std::vector<TValidationModule*> All() const {
    std::vector<TValidationModule*> all;
    for (std::size_t i = 0; i < modules.Count(); ++i) all.push_back(&modules.Module(i));
    return all;
  }

  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  // Declared before the modules: it outlives them.
  TReportList reports;
  TValidationModules modules;
};

// Records the polls; stops the run at the first poll of one module or after
// a number of polls.
class TScriptedObserver final : public TValidationRunObserver {
 public:
  TScriptedObserver(TValidationRun& run, std::size_t stopInModule, int stopAfterPolls = -1)
      : FRun(run), FStopInModule(stopInModule), FStopAfterPolls(stopAfterPolls) {}
  void Poll(std::size_t moduleIndex, double progress) override {
    polled.push_back(moduleIndex);
    last = progress;
  }
  void Pump() override {
    const bool stopHere = !polled.empty() && polled.back() == FStopInModule;
    if (stopHere || static_cast<int>(polled.size()) == FStopAfterPolls) FRun.Stop();
  }
  std::vector<std::size_t> polled;
  double last = -1;

 private:
  TValidationRun& FRun;
  std::size_t FStopInModule;
  int FStopAfterPolls;
};

TEST_F(ModuleFolder, LoadsTheKindsOfTheSetInTheFixedOrderAndSkipsBrokenOnes) {
  test::DebugCapture debug;
  modules.LoadValidationModules((dir / "modules"), 0xFFFFFFFF, &reports);
  EXPECT_THAT(Names(), ElementsAre("MP4/QuickTime Probe", "MPEG-2 Video Probe", "MPEG-4 Video Probe"));
  // Kinds 2, 8 and 16 in the order tried; missing files say nothing.
  EXPECT_THAT(debug.lines,
              ElementsAre("Error in TValidationModule.LoadValidationModule - error loading validation module library.",
                          "Error in TValidationModule.LoadValidationModule - error retrieving GetKestrixControl function.",
                          "Error in TValidationModule.LoadValidationModule - error retrieving KestrixControl interface."));
  EXPECT_NE(modules.Module(0).ResetInterface(), nullptr);
  EXPECT_EQ(modules.Module(1).ResetInterface(), nullptr);

  // Only the kinds of the set, whatever lies in the folder.
  modules.UnloadValidationModules();
  modules.LoadValidationModules((dir / "modules") + "/", MODULE_MPEG4_VIDEO | MODULE_QUICKTIME | 0x80000, &reports);
  EXPECT_THAT(Names(), ElementsAre("MP4/QuickTime Probe", "MPEG-4 Video Probe"));
  EXPECT_TRUE(LibraryLoaded("QuickTimeProbe.kxl"));
  modules.UnloadValidationModules();
  EXPECT_EQ(modules.Count(), 0u);
  // Every interface went before its library.
  EXPECT_FALSE(LibraryLoaded("QuickTimeProbe.kxl"));
  EXPECT_FALSE(LibraryLoaded("Mpeg4VideoProbe.kxl"));

  modules.LoadValidationModules((dir / "empty"), 0xFFFFFFFF, &reports);
  EXPECT_EQ(modules.Count(), 0u);
}

TEST_F(ModuleFolder, TicksFollowTheModulesUsedLast) {
  modules.LoadValidationModules(dir / "modules", kProgramValidationModules, &reports);
  ASSERT_EQ(modules.Count(), 3u);
  const std::uint32_t lastUsed = MODULE_QUICKTIME | MODULE_MPEG4_VIDEO;
  EXPECT_TRUE(modules.TickedBy(0, lastUsed));
  EXPECT_FALSE(modules.TickedBy(1, lastUsed));
  EXPECT_TRUE(modules.TickedBy(2, lastUsed));
  EXPECT_EQ(modules.KindsOf({true, false, true}), lastUsed);
  EXPECT_EQ(modules.KindsOf({false, false, false}), 0u);
  EXPECT_EQ(modules.KindsOf({true, true, true}), static_cast<std::uint32_t>(MODULE_QUICKTIME | MODULE_MPEG2_VIDEO | MODULE_MPEG4_VIDEO));
}

constexpr const char* kScript =
    "worker 201 1 0 worker info\n"
    "worker 202 2 1 worker warning\n"
    "worker 203 3 -1 worker error\n"
    "caller 203 1 -1 caller error\n"
    "steps 50\n";

// Stop during the second of three modules: it still gets Stop and
// UnloadFile, the third never runs; every report of both threads is listed.
TEST_F(ModuleFolder, StopInTheSecondOfThreeModules) {
  modules.LoadValidationModules(dir / "modules", kProgramValidationModules, &reports);
  ASSERT_EQ(modules.Count(), 3u);
  const std::string media = Script(kScript);
  TValidationRun run;
  TScriptedObserver observer(run, 1);
  EXPECT_EQ(run.Run(All(), media, observer), TRunResult::Stopped);
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(std::count(observer.polled.begin(), observer.polled.end(), 1u), 1);
  EXPECT_EQ(std::count(observer.polled.begin(), observer.polled.end(), 2u), 0);
  EXPECT_LT(observer.last, 100.0);

  const std::vector<TCustomReport> all = reports.Reports();
  const auto messagesOf = [&](std::int32_t module) {
    std::vector<std::string> messages;
    for (const TCustomReport& r : all)
      if (r.Module == module) messages.push_back(r.ReportMessage);
    return messages;
  };
  // Each module's reports come in one block; the worker's and the caller's interleave.
  const auto firstOf = [&](std::int32_t module) {
    return std::find_if(all.begin(), all.end(), [&](const TCustomReport& r) { return r.Module == module; });
  };
  EXPECT_TRUE(std::all_of(firstOf(MODULE_MPEG2_VIDEO), all.end(),
                          [](const TCustomReport& r) { return r.Module == MODULE_MPEG2_VIDEO; }));
  const std::vector<std::string> findings = {"[201] worker info", "[202] worker warning", "[203] worker error",
                                             "[203] caller error"};
  for (const std::int32_t module : {MODULE_QUICKTIME, MODULE_MPEG2_VIDEO}) {
    std::vector<std::string> messages = messagesOf(module);
    SCOPED_TRACE(module);
    const bool reset = module == MODULE_QUICKTIME;
    ASSERT_EQ(messages.size(), (reset ? 9u : 8u));
    if (reset) {
      EXPECT_EQ(messages.front(), "[100] Reset.");
      messages.erase(messages.begin());
    }
    EXPECT_THAT(std::vector(messages.begin(), messages.begin() + 2),
                ElementsAre("[101] Start validation.", "[102] Loading File: " + media));
    EXPECT_THAT(std::vector(messages.begin() + 2, messages.end() - 2), testing::UnorderedElementsAreArray(findings));
    EXPECT_THAT(std::vector(messages.end() - 2, messages.end()),
                ElementsAre("[103] Unloading File.", "[108] Finish validation."));
  }
  EXPECT_TRUE(messagesOf(MODULE_MPEG4_VIDEO).empty());

  // The counts of what was shown: the fixed lines and the worker info are
  // infos, and check 203 is an error whatever type was sent.
  TReportTally tally;
  EXPECT_EQ(tally.TakeNew(reports).size(), all.size());
  EXPECT_EQ(tally.Counts(), (TReportCounts{2 * 5 + 1, 2, 4}));
  EXPECT_TRUE(tally.TakeNew(reports).empty());
}

TEST_F(ModuleFolder, ModuleThatNeverFinishesRunsUntilStopped) {
  modules.LoadValidationModules(dir / "modules", MODULE_MPEG4_VIDEO, &reports);
  ASSERT_EQ(modules.Count(), 1u);
  TValidationRun run;
  TScriptedObserver observer(run, 99, 20);
  EXPECT_EQ(run.Run(All(), Script("steps 2\n"), observer), TRunResult::Stopped);
  EXPECT_EQ(observer.polled.size(), 20u);
  EXPECT_EQ(observer.last, 50.0);
  EXPECT_EQ(reports.Reports().back().ReportMessage, "[108] Finish validation.");
}

// LoadFile failing skips the module without Stop and UnloadFile; the run
// goes on with the next one and finishes.
TEST_F(ModuleFolder, ModulesThatRefuseTheFileAreSkipped) {
  modules.LoadValidationModules(dir / "modules", kProgramValidationModules, &reports);
  ASSERT_EQ(modules.Count(), 3u);
  const std::string media = Script("load fail\n");
  TValidationRun run;
  TScriptedObserver observer(run, 99);
  EXPECT_EQ(run.Run(All(), media, observer), TRunResult::Finished);
  EXPECT_TRUE(observer.polled.empty());
  std::vector<std::string> messages;
  for (const TCustomReport& r : reports.Reports()) messages.push_back(GetModuleTypeName(r.Module) + " " + r.ReportMessage);
  EXPECT_THAT(messages, ElementsAre("MP4/QuickTime Probe [100] Reset.", "MP4/QuickTime Probe [101] Start validation.",
                                    "MP4/QuickTime Probe [102] Loading File: " + media,
                                    "MPEG-2 Video Probe [101] Start validation.",
                                    "MPEG-2 Video Probe [102] Loading File: " + media,
                                    "MPEG-4 Video Probe [100] Reset.", "MPEG-4 Video Probe [101] Start validation.",
                                    "MPEG-4 Video Probe [102] Loading File: " + media));
}

// A plug-in that still holds its report sink after its control object went
// may report from its threads at any time: its library stays mapped and the
// sink reaches the host no more.
TEST(ValidationModule, APlugInThatKeepsItsSinkKeepsItsLibrary) {
  test::TempFolder dir;
  test::EnvScope config("TESSALY_CONFIG_DIR", dir / "config");
  TReportList reports;
  {
    TValidationModule module(&reports);
    ASSERT_TRUE(module.LoadValidationModule(TestModule("KeepsHost.kxl")));
    EXPECT_EQ(module.ModuleName(), "MXF Probe");
    test::DebugCapture debug;
    EXPECT_TRUE(module.UnloadValidationModule());
    EXPECT_TRUE(module.SinkStillHeld());
    EXPECT_THAT(debug.lines, ElementsAre("Error in TValidationModule.UnloadValidationModule - the module still holds "
                                         "the report interface."));
  }
  EXPECT_TRUE(LibraryLoaded("KeepsHost.kxl"));
  TValidationModule good(&reports);
  ASSERT_TRUE(good.LoadValidationModule(TestModule("Mpeg2VideoProbe.kxl")));
  EXPECT_TRUE(good.UnloadValidationModule());
  EXPECT_FALSE(good.SinkStillHeld());
  EXPECT_FALSE(LibraryLoaded("Mpeg2VideoProbe.kxl"));
}

// Reports from several threads while the reader takes the new ones: all are
// shown once, each thread's in its order, with correct counts.
TEST(ReportList, ManyWritersOneReader) {
  TReportList list;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&list, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::u16string message = u"m" + Utf8ToUtf16(std::to_string(i));
        list.Report(t, 1 + i % 3, message.c_str(), t);
      }
    });
  }
  TReportTally tally;
  std::vector<TCustomReport> shown;
  while (shown.size() < static_cast<std::size_t>(kThreads * kEach)) {
    for (TCustomReport& r : tally.TakeNew(list)) shown.push_back(std::move(r));
    std::this_thread::yield();
  }
  for (std::thread& w : writers) w.join();
  EXPECT_TRUE(tally.TakeNew(list).empty());
  EXPECT_EQ(tally.Shown(), shown.size());
  TReportCounts expected;
  for (int i = 0; i < kEach; ++i) (i % 3 == 0 ? expected.Infos : i % 3 == 1 ? expected.Warnings : expected.Errors) += kThreads;
  EXPECT_EQ(tally.Counts(), expected);
  std::vector<int> next(kThreads, 0);
  for (const TCustomReport& r : shown) {
    ASSERT_EQ(r.ReportMessage, "m" + std::to_string(next[r.Module]));
    ++next[r.Module];
  }

  list.Clear();
  tally.Reset();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(tally.TakeNew(list).empty());
  EXPECT_EQ(tally.Counts(), TReportCounts{});
  EXPECT_EQ(list.Report(0, 3, nullptr, -1), S_OK);
  EXPECT_EQ(list.At(0)->ReportMessage, "");
  EXPECT_FALSE(list.At(1).has_value());
}

}  // namespace
}  // namespace tessaly
