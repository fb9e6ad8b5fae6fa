/*
 * Feeds picture numbers to the GOP checker and compares the reports it sends back. GopRun joins a
 * checker to a report collector and a 25 fps frame clock, so each stream frame number in a message
 * turns into a time that can be worked out by hand. Repeats are reported as the number is added,
 * whereas holes show up only when the next GOP starts or StartNewGOP(true) ends the stream. A test
 * for holes therefore has to close its last GOP.
 */
#include <gtest/gtest.h>

#include "capture.h"
#include "validators/mpeg2_video/gop_frames_number.h"
#include "validators/mpeg2_video/mp2_codes.h"

namespace tessaly {
namespace {

// The checker holds the address of the clock, so the clock is declared before it and outlives it.
struct GopRun {
  GopRun() {
    gop.SetReportFunction(reports.Function());
    gop.SetStreamID(7);
    clock.SetFrameRate(0, 25);
    gop.SetFrameClock(&clock);
  }
  // A GOP start code, then the values.
  void Gop(std::initializer_list<std::uint32_t> values) {
    gop.StartNewGOP(false);
    for (auto v : values) gop.AddNumber(v);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& r : reports.records) m.push_back(std::to_string(r.id) + " " + r.message);
    return m;
  }
  test::ReportCollector reports;
  TFrameClock clock;
  TGOPFramesNumber gop;
};

// Three pictures come first, so the second GOP covers stream frames 3 to 7. Its repeated zeros are
// frames 5 and 7, at 5 / 25 = 0.20 s and 7 / 25 = 0.28 s. The value 2 opens both GOPs' overlap
// without a report, because repeats count within one GOP only.
TEST(GopFramesNumber, RepeatedFrameValueReportsEachRepeat) {
  GopRun run;
  run.Gop({0, 1, 2});
  run.Gop({2, 0, 0, 1, 0});
  ASSERT_EQ(run.Messages(),
            (std::vector<std::string>{"211 Duplicate frame in GOP. GOP #2, GOP Frame #0, Stream Frame #5 [00:00:00.20]",
                                      "211 Duplicate frame in GOP. GOP #2, GOP Frame #0, Stream Frame #7 [00:00:00.28]"}));
  const auto& r = run.reports.records[0];
  EXPECT_EQ(r.module, 1024);
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.stream, 7);
  EXPECT_EQ(run.gop.TotalFramesCount(), 8);
}

// Each value may come twice, so only the third 1 is a repeat. It is picture 4, and 4 / 2 = frame 2
// lies at 2 / 25 = 0.08 s.
TEST(GopFramesNumber, FieldPicturesTakeTwoPerValue) {
  GopRun run;
  run.gop.SetFieldMPEGStream(true);
  run.Gop({0, 0, 1, 1, 1});
  ASSERT_EQ(run.reports.records.size(), 1u);
  // Stream picture 4 is field 4, frame 2.
  EXPECT_EQ(run.reports.records[0].message,
            "Duplicate frame in GOP. GOP #1, GOP Frame #1, Stream Frame #4 [00:00:00.08]");
  run.gop.StartNewGOP(true);
  EXPECT_EQ(run.reports.records.size(), 1u) << "a lone field is neither complete nor a hole";
}

// Values may arrive in any order, but none below the highest may be missing: 0 1 3 lacks 2. These
// messages number GOPs from 0, the duplicate messages from 1.
TEST(GopFramesNumber, GopChecks) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint32_t>> gops;  // the first list comes before any GOP start code
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"hole below the highest value, found at the next GOP",
       {{}, {0, 1, 3}, {0}},
       {"212 Invalid GOP #0 at frame # 0 [00:00:00.00]. GOP Structure : 0 1 3 "}},
      {"hole found at the end of the stream", {{}, {1, 2, 0}, {2, 0, 5, 4}}, {"212 Invalid GOP #1 at frame # 3 [00:00:00.12]. GOP Structure : 0 2 4 5 "}},
      {"reordered values are valid", {{}, {2, 0, 1, 5, 3, 4}}, {}},
      {"pictures before the first GOP header", {{0, 2}, {0}}, {"212 Possibly invalid GOP at the beginning. GOP Structure : 0 2 "}},
      {"empty GOPs are valid", {{}, {}, {}, {0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GopRun run;
    for (std::size_t i = 0; i < c.gops.size(); ++i) {
      // The first list gets no start code, so three lists make two GOPs.
      if (i > 0) run.gop.StartNewGOP(false);
      for (auto v : c.gops[i]) run.gop.AddNumber(v);
    }
    run.gop.StartNewGOP(true);
    EXPECT_EQ(run.Messages(), c.expected);
    // The end of the stream closes the last GOP without counting one more.
    EXPECT_EQ(run.gop.TotalGOPsCount(), static_cast<std::int64_t>(c.gops.size()) - 1);
  }
}

TEST(GopFramesNumber, OutOfRangeValuesAreRefusedAndNotCounted) {
  GopRun run;
  test::DebugCapture debug;
  EXPECT_EQ(run.gop.AddNumber(1024), E_FAIL);
  // As an unsigned value -1 is 4294967295, far above the highest accepted number, 1023.
  EXPECT_EQ(run.gop.AddNumber(static_cast<std::uint32_t>(-1)), E_FAIL);
  EXPECT_EQ(run.gop.AddNumber(1023), S_OK);
  EXPECT_EQ(run.gop.TotalFramesCount(), 1);
  EXPECT_TRUE(debug.Has("rqv: Error in TGOPFramesNumber.AddNumber - frame number out of range."));
  run.gop.Reset();
  EXPECT_EQ(run.gop.TotalFramesCount(), 0);
}

TEST(GopFramesNumber, WithoutReportFunctionReportFails) {
  TGOPFramesNumber gop;
  EXPECT_EQ(gop.Report(1024, 3, u"x", 211, -1), E_FAIL);
  gop.AddNumber(0);
  EXPECT_EQ(gop.AddNumber(0), S_OK) << "a finding without a report function is dropped";
}

}  // namespace
}  // namespace tessaly
