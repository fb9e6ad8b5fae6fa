// The test plug-ins under kxl_host, and through the contract in this process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "env_scope.h"
#include "fake_host.h"
#include "platform/modules.h"
#include "platform/settings_store.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/kestrix_control_interface.h"
#include "run_program.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::UnorderedElementsAre;

std::string Module(const std::string& name) { return std::string(TESSALY_TEST_MODULES) + "/" + name; }

// The line ends are dropped, a last line without one still counts, and empty text gives an empty
// list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word picks the sending thread; then come check number, type, stream and text. Checks
// 202 and 203 both carry type 1 here but arrive as Warning and Error, so a known check's
// configured type wins over the script's. Check 999 is unknown, so its 7 goes through and is named
// Unknown. Check 204 gives no line until the settings enable it.
constexpr const char* kScript =
    "worker 201 3 0 first finding\n"
    "worker 202 1 1 second finding\n"
    "worker 999 7 -1 an unknown check of type 7\n"
    "caller 203 1 -1 from the caller\n"
    "caller 204 2 -1 off by default\n"
    "steps 5\n";

// Runs kxl_host as a child process. Its settings folder lies in the test's own temporary folder,
// so settings on the machine or from another test cannot change which reports appear or their
// types.
class KxlHost : public ::testing::Test {
 protected:
  test::ProgramRun Host(const std::string& module, const std::string& media, std::vector<std::string> more = {}) {
    std::vector<std::string> args{Module(module), media};
    args.insert(args.end(), more.begin(), more.end());
    return test::RunProgram(TESSALY_KXL_HOST, args, {{"TESSALY_CONFIG_DIR", dir / "config"}});
  }
  // Each call writes the same script.txt, so a test that needs several scripts at once has to name
  // the other files itself.
  std::string Script(const std::string& text) {
    const std::string path = dir / "script.txt";
    test::WriteFileText(path, text);
    return path;
  }
  test::TempFolder dir;
};

TEST_F(KxlHost, RunsAScriptedPlugInWithReportsFromTwoThreads) {
  const std::string media = Script(kScript);
  const test::ProgramRun run = Host("QuickTimeProbe.kxl", media);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  // One title, three reports before the run, four findings and two at the end make ten; check 204
  // is off. This has to be an ASSERT, because the ranges below reach up to the tenth line.
  ASSERT_EQ(lines.size(), 10u) << run.out;
  EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 4),
              ElementsAre("# MP4/QuickTime Probe", "Info\t-1\t[100] Reset.", "Info\t-1\t[101] Start validation.",
                          "Info\t-1\t[102] Loading File: " + media));
  // The worker's and the caller's lines interleave; each thread keeps its order.
  const std::vector<std::string> findings(lines.begin() + 4, lines.begin() + 8);
  EXPECT_THAT(findings, UnorderedElementsAre("Info\t0\t[201] first finding", "Warning\t1\t[202] second finding",
                                             "Unknown\t-1\t[999] an unknown check of type 7",
                                             "Error\t-1\t[203] from the caller"));
  // A line that is not found gives end(), which would compare as later than the rest. The content
  // check above rules that out before the order is tested.
  const auto at = [&](const std::string& line) { return std::find(findings.begin(), findings.end(), line); };
  EXPECT_LT(at("Info\t0\t[201] first finding"), at("Warning\t1\t[202] second finding"));
  EXPECT_LT(at("Warning\t1\t[202] second finding"), at("Unknown\t-1\t[999] an unknown check of type 7"));
  EXPECT_THAT(std::vector(lines.begin() + 8, lines.end()),
              ElementsAre("Info\t-1\t[103] Unloading File.", "Info\t-1\t[108] Finish validation."));
}

TEST_F(KxlHost, ExitCodesAndLinesOfEachModule) {
  const std::string script = Script(kScript);
  const std::string failing = dir / "fail.txt";
  test::WriteFileText(failing, "load fail\n");
  const std::string twoSteps = dir / "two_steps.txt";
  test::WriteFileText(twoSteps, "steps 2\n");
  struct Case {
    const char* module;
    std::string media;
    std::vector<std::string> more;
    int exitCode;
    std::vector<std::string> lines;  // empty: not compared
    const char* err;
  };
  // Exit code 2 means that LoadFile failed; the host then returns before Play, Stop and
  // UnloadFile, so those lists have no 103 or 108 line. The other rows end in 1, whether from a
  // time-out, a failed binding, a sink still held after the release or bad arguments. Reset is
  // called only where a module offers that interface, so a list may start without the 100 line.
  const Case cases[] = {
      {"Mpeg2VideoProbe.kxl", failing, {}, 2,
       {"# MPEG-2 Video Probe", "Info\t-1\t[101] Start validation.", "Info\t-1\t[102] Loading File: " + failing}, ""},
      {"QuickTimeProbe.kxl", dir / "missing.mp4", {}, 2, {"# MP4/QuickTime Probe", "Info\t-1\t[100] Reset."}, ""},
      // Progress stops at 50: the time-out is a failure, and the run still ends.
      {"Mpeg4VideoProbe.kxl", twoSteps, {"--timeout", "0.2"}, 1,
       {"# MPEG-4 Video Probe", "Info\t-1\t[100] Reset.", "Info\t-1\t[101] Start validation.",
        "Info\t-1\t[102] Loading File: " + twoSteps, "Info\t-1\t[103] Unloading File.",
        "Info\t-1\t[108] Finish validation."},
       "kxl_host: no progress to 100 within 0.2 s\n"},
      {"FailingExport.kxl", script, {}, 1, {}, "kxl_host: GetKestrixControl gave no control interface\n"},
      {"KeepsHost.kxl", twoSteps, {}, 1,
       {"# MXF Probe", "Info\t-1\t[101] Start validation.", "Info\t-1\t[102] Loading File: " + twoSteps,
        "Info\t-1\t[103] Unloading File.", "Info\t-1\t[108] Finish validation."},
       "kxl_host: the plug-in still holds the host's report interface after its release\n"},
      {"NoExport.kxl", script, {}, 1, {}, "kxl_host: the module does not export GetKestrixControl\n"},
      {"NotALibrary.kxl", script, {}, 1, {}, nullptr},
      {"Missing.kxl", script, {}, 1, {}, nullptr},
      {"QuickTimeProbe.kxl", script, {"--timeout", "0"}, 1, {}, "usage: kxl_host MODULE.kxl MEDIAFILE [--timeout SECONDS]\n"},
      {"QuickTimeProbe.kxl", script, {"extra"}, 1, {}, "usage: kxl_host MODULE.kxl MEDIAFILE [--timeout SECONDS]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.media);
    const test::ProgramRun run = Host(c.module, c.media, c.more);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // An empty list matches only empty output: in those rows the host stops before it prints the
    // module title.
    EXPECT_THAT(Lines(run.out), ElementsAreArray(c.lines));
    // A null text marks rows whose message holds the path and may hold the system loader's words,
    // so only its start is compared.
    if (c.err != nullptr) EXPECT_EQ(run.err, c.err);
    else EXPECT_THAT(run.err, testing::StartsWith("kxl_host: cannot load "));
  }
}

TEST_F(KxlHost, SettingsComeFromTheStore) {
  {
    // Points this process at the folder that Host passes to the child, so both use the same store.
    // The old environment is needed again only after the block.
    test::EnvScope config("TESSALY_CONFIG_DIR", dir / "config");
    TSettingsStore store("SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\TestProbe1024\\ValidationSettings\\");
    // Each value changes one line of the run: 201 disappears, 202 turns from Warning into Error,
    // and 204, off by default, appears as a Warning.
    store.WriteInt32("201_Enabled", 0);
    store.WriteInt32("202_Type", 3);
    store.WriteInt32("204_Enabled", 1);
    store.WriteInt32("101_Enabled", 0);  // fixed: ignored
    // The child reads the settings from disk, so they must be written before it starts.
    ASSERT_TRUE(store.Flush());
  }
  const std::string media = Script(kScript);
  const test::ProgramRun run = Host("Mpeg2VideoProbe.kxl", media);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The order is left open because two threads send the findings. The matcher still fails on an
  // extra line, which is how it proves that 201 is gone.
  EXPECT_THAT(Lines(run.out),
              UnorderedElementsAre("# MPEG-2 Video Probe", "Info\t-1\t[101] Start validation.",
                                   "Info\t-1\t[102] Loading File: " + media, "Error\t1\t[202] second finding",
                                   "Unknown\t-1\t[999] an unknown check of type 7", "Error\t-1\t[203] from the caller",
                                   "Warning\t-1\t[204] off by default", "Info\t-1\t[103] Unloading File.",
                                   "Info\t-1\t[108] Finish validation."));
}

TEST(TestModules, ExportOnlyTheirEntryPoint) {
  for (const char* name : {"QuickTimeProbe.kxl", "Mpeg2VideoProbe.kxl", "Mpeg4VideoProbe.kxl", "FailingExport.kxl"}) {
    SCOPED_TRACE(name);
    // Lists the dynamic symbols that the library itself defines; T marks a global function in its
    // code section. One line means that the entry point is the sole export, so no other name can
    // clash with a symbol of another plug-in in the same process.
    const test::ProgramRun run = test::RunProgram("/usr/bin/nm", {"-D", "--defined-only", Module(name)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_THAT(lines[0], testing::EndsWith(" T GetKestrixControl"));
  }
}

// The contract through a loaded plug-in, in this process.
class Contract : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(library.Open(Module("QuickTimeProbe.kxl"), &error)) << error;
    // The symbol is a bare address. The cast relies on the type from the shared header, and the
    // compiler cannot check that the library agrees.
    create = reinterpret_cast<TGetKestrixControl>(library.Symbol(kGetKestrixControlName));
    ASSERT_NE(create, nullptr);
  }
  // The returned pointer owns the reference that the plug-in hands out. A failed creation is
  // recorded here, and the caller gets whatever the pointer then holds.
  TInterfacePtr<IKestrixControl> NewControl() {
    TInterfacePtr<IKestrixControl> control;
    EXPECT_EQ(create(control.Receive()), 0);
    return control;
  }

  test::TempFolder dir;
  // As a member it is set before SetUp opens the plug-in and stays set while the test body runs.
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  test::FakeHost host, otherHost;  // outlive the plug-in's objects
  // The tests keep their interface pointers as locals, so these are released before the fixture
  // and its library go. Releasing one after the library is unmapped would call into code that is
  // no longer there.
  TDynamicLibrary library;
  TGetKestrixControl create = nullptr;
};

TEST_F(Contract, InterfacesAnswersAndOwnership) {
  EXPECT_EQ(create(nullptr), -1);
  TInterfacePtr<IKestrixControl> control = NewControl();
  ASSERT_TRUE(control);

  // Its own address serves as a non-null start value, so the null check below proves that a
  // refused query clears the output.
  void* object = &object;
  EXPECT_EQ(control->QueryInterface(IID_IKestrixReport, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(control->QueryInterface(IID_IKestrixReset, nullptr), E_INVALIDARG);
  auto video = control.Query<IKestrixVideoControl>(IID_IKestrixVideoControl);
  ASSERT_TRUE(video);
  // Starts at 7 to show that the count is set to 0 even though the call is not implemented.
  std::uint32_t count = 7;
  EXPECT_EQ(video->GetVideoWindowsCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(video->GetVideoWindow(0, nullptr), E_NOTIMPL);

  const char16_t* title = nullptr;
  ASSERT_EQ(control->GetModuleName(&title), S_OK);
  EXPECT_EQ(control->GetModuleName(nullptr), E_INVALIDARG);

  // Without a host nothing is reported and nothing fails loudly.
  const std::string media = dir / "script.txt";
  test::WriteFileText(media, kScript);
  EXPECT_EQ(control->LoadFile(Utf8ToUtf16(media).c_str()), S_OK);
  auto reportSet = control.Query<IKestrixReportSet>(IID_IKestrixReportSet);
  ASSERT_TRUE(reportSet);
  EXPECT_EQ(reportSet->SetKestrixReport(nullptr), E_INVALIDARG);
  ASSERT_EQ(reportSet->SetKestrixReport(&host), S_OK);
  // The file was loaded before the host was set. Reports from that time are dropped and not sent
  // later.
  EXPECT_EQ(host.Reports().size(), 0u);

  // Configure refuses during a run, and without an application at all.
  ASSERT_EQ(control->Play(), S_OK);
  EXPECT_EQ(control->Configure(0), E_FAIL);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->Configure(0), E_FAIL);
  EXPECT_EQ(control->UnloadFile(), S_OK);
  // The first call released the file, so there is nothing left to unload.
  EXPECT_EQ(control->UnloadFile(), E_FAIL);

  // The title stays readable until the last reference goes.
  EXPECT_EQ(Utf16ToUtf8(title), "MP4/QuickTime Probe");
  // The plug-in holds exactly one reference to its host, however many interfaces of the control
  // object are in use.
  EXPECT_EQ(host.references, 1u);
  control.reset();
  video.reset();
  EXPECT_EQ(host.references, 1u);  // the report set still holds the object
  reportSet.reset();
  EXPECT_EQ(host.references, 0u);
}

TEST_F(Contract, TwoControlObjectsRunSideBySideWithTheirOwnLists) {
  const std::string media = dir / "script.txt";
  test::WriteFileText(media, kScript);
  TInterfacePtr<IKestrixControl> controls[2] = {NewControl(), NewControl()};
  test::FakeHost* hosts[2] = {&host, &otherHost};
  for (int i = 0; i < 2; ++i) {
    // The queried interface is a temporary and is released at the end of the statement, so it
    // cannot keep the object alive until the reference checks. The host is set before LoadFile so
    // that the loading report reaches it.
    ASSERT_EQ(controls[i].Query<IKestrixReportSet>(IID_IKestrixReportSet)->SetKestrixReport(hosts[i]), S_OK);
    ASSERT_EQ(controls[i]->LoadFile(Utf8ToUtf16(media).c_str()), S_OK);
  }
  ASSERT_EQ(controls[0]->Play(), S_OK);
  ASSERT_EQ(controls[1]->Play(), S_OK);
  for (auto& control : controls) {
    double progress = 0;
    // At most 1000 polls with 1 ms pauses: a run that hangs fails the check below and does not
    // block the test.
    for (int polls = 0; polls < 1000 && progress < 100; ++polls) {
      control->GetProgress(&progress);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->UnloadFile(), S_OK);
  }
  for (test::FakeHost* h : hosts) {
    const auto reports = h->Reports();
    // Reports 101 and 102, four findings, then 103 and 108 make eight. Reset is not called here,
    // so there is no 100.
    EXPECT_EQ(reports.size(), 8u);
    // Finding the line once in each host shows that the two objects neither share a report list
    // nor send to each other's host.
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const test::HostReport& r) { return r.message == "[201] first finding"; }), 1);
  }
  for (auto& control : controls) control.reset();
  EXPECT_EQ(host.references, 0u);
  EXPECT_EQ(otherHost.references, 0u);
}

}  // namespace
}  // namespace tessaly
