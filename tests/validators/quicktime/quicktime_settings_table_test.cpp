/*
 * Pins the rows of the probe's settings table and shows that they decide what a host receives. The
 * first test walks the table and compares its order, flags, types and some names with fixed
 * values. The second builds a settings list from the same rows and places it between a real parser
 * and rules on one side and a fake host on the other. It then compares the numbers sent into the
 * list with the messages that came out.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_host.h"
#include "plugin_framework/validation_settings.h"
#include "rules_cases.h"

namespace tessaly {
namespace {

using test::Box;
using test::Strings;
using test::TestMovie;

TEST(QuickTimeSettingsTable, TwoHundredFourteenRowsWithTheirFlags) {
  std::map<std::int32_t, int> types;
  std::set<std::int32_t> warnings, typeFixed;
  std::int32_t previous = 0;
  for (const TValidationSetting& row : kQuickTimeProbeSettings) {
    SCOPED_TRACE(row.ID);
    // Starting from 0 and demanding a strictly greater number also rules out zero and negative
    // numbers.
    EXPECT_GT(row.ID, previous) << "table order, each number once";
    previous = row.ID;
    ++types[row._Type];
    if (row._Type == REPORT_WARNING) warnings.insert(row.ID);
    if (!row.CanChangeType) typeFixed.insert(row.ID);
    // A single row starts disabled, 871, and a single row cannot be switched off by the user, the
    // zero length check.
    EXPECT_EQ(row.Enabled, row.ID != QT_MEHD_ABSENCE);
    EXPECT_EQ(row.CanChangeEnable, row.ID != QT_ATOM_WITH_ZERO_LENGTH_CHECK);
    EXPECT_EQ(row.Description, row.Name);
    EXPECT_EQ(row.Code, 0);
  }
  // The three counts add up to the table's size: 35 + 11 + 168 = 214. A new row needs its count
  // raised here.
  EXPECT_EQ(types, (std::map<std::int32_t, int>{{REPORT_INFO, 35}, {REPORT_WARNING, 11}, {REPORT_ERROR, 168}}));
  EXPECT_EQ(warnings, (std::set<std::int32_t>{607, 610, 615, 715, 716, 717, 724, 728, 874, 879, 897}));
  std::set<std::int32_t> fixed = {101, 102, 103, 108, 730};
  // The 29 numbers from 501 to 529 join the five above, so 34 rows keep their type whatever the
  // user chooses.
  for (std::int32_t id = 501; id <= 529; ++id) fixed.insert(id);
  EXPECT_EQ(typeFixed, fixed);
  for (std::int32_t unused : {217, 705, 868, 869}) EXPECT_FALSE(HasQuickTimeProbeRow(unused));

  struct Telling {
    std::int32_t id;
    std::string_view name;
    std::int32_t type;
  };
  for (const Telling& t :
       {Telling{101, "Start validation information", REPORT_INFO}, Telling{104, "Loading timeout", REPORT_ERROR},
        Telling{602, "moov or cmov atom/box absence", REPORT_ERROR},
        Telling{610, "mdat atom/box absence", REPORT_WARNING},
        Telling{702, "mvhd atom/box NextTrackID check", REPORT_INFO},
        Telling{709, "stsc atom/box Sample Descriptoion ID check", REPORT_ERROR},
        Telling{730, "Atom/Box with zero length check", REPORT_ERROR},
        Telling{871, "mehd atom/box absence", REPORT_INFO},
        Telling{898, "trak atom/box chunk overlap check", REPORT_ERROR}}) {
    // The row is dereferenced just below, so a number that is not found must end the test here.
    const TValidationSetting* row = FindQuickTimeProbeSetting(t.id);
    ASSERT_NE(row, nullptr) << t.id;
    EXPECT_EQ(row->Name, t.name);
    EXPECT_EQ(row->_Type, t.type);
  }
}

// The rules and the parser through a settings list made from the table, as
// the plug-in sends them: the row decides the type and whether a check
// reaches the host at all.
struct ListedRun {
  ListedRun() {
    for (const TValidationSetting& row : kQuickTimeProbeSettings) list.AddItem(&row);
    EXPECT_EQ(list.SetKestrixReport(&host), S_OK);
  }
  // The number is noted before the list can drop the report, which lets a test tell a check that
  // was never sent from one that was filtered out. The stream argument is ignored and -1 passed
  // on.
  HRESULT Forward(std::int32_t module, std::int32_t type, const char16_t* message, std::int32_t id, std::int32_t) {
    sent[id].insert(type);
    return list.Report(module, type, message, id, -1);
  }
  // The parser goes first because the rules walk its tree, and both report through the same
  // function. That function is bound to this object, so the object must stay in place while they
  // can still report.
  std::vector<test::HostReport> Run(const test::Bytes& bytes) {
    const TReportFunction report = TReportFunction::Bind<&ListedRun::Forward>(this);
    parser.SetReportFunction(report);
    parser.LoadFromMemory(bytes);
    rules.SetReportFunction(report);
    rules.ValidateMainQTAtom(parser.MainAtom(), parser.IsFragmented(), parser.IsQuickTime());
    return host.Reports();
  }
  // "type [NNN] message" of every host report that starts with the prefix.
  Strings Lines(std::string_view prefix) const {
    Strings out;
    for (const auto& r : host.Reports())
      if (r.message.starts_with(prefix)) out.push_back(std::to_string(r.type) + " " + r.message);
    return out;
  }
  test::FakeHost host;
  TValidationSettingList list;
  TQuickTimeParser parser;
  TQuickTimeRules rules;
  std::map<std::int32_t, std::set<std::int32_t>> sent;
};

TEST(QuickTimeSettingsTable, TheRowsDecideWhatReachesTheHost) {
  TestMovie movie;
  movie.tracks[1].tables.chunkOffsets = {428, 228};  // overlap
  movie.tracks[1].tables.stsd = test::SampleDescriptions(test::SoundEntry("mp4a", 0, 0, 0, 0));
  movie.moovExtras = {test::Mvex({test::Trex(1), test::Trex(2)})};  // no mehd
  ListedRun run;
  run.Run(movie.Build());
  // The overlap reaches the host as an Error, the zero values of the sound
  // entry as Warnings, and 871 not at all.
  EXPECT_EQ(run.Lines("[898] ").size(), 2u);
  // The leading digit is the type as a number: 3 is an Error and 2 a Warning.
  for (const std::string& line : run.Lines("[898] ")) EXPECT_TRUE(line.starts_with("3 ")) << line;
  const Strings channels = run.Lines("[715] ");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_TRUE(channels[0].starts_with(
      "2 [715] Sound descriptor #0 of stsd atom/box has zero number of channels. Atom/Box path:moov-trak[2]"));
  EXPECT_EQ(run.Lines("[716] ").size(), 2u);
  // The prefix has no closing bracket on purpose: it takes in every number from 710 to 719, so 715
  // and 716 are checked together.
  for (const std::string& line : run.Lines("[71")) EXPECT_TRUE(line.starts_with("2 ")) << line;
  EXPECT_TRUE(run.Lines("[871] ").empty());
  // The rules did send 871, so its absence at the host is the work of the disabled row.
  EXPECT_EQ(run.sent.count(QT_MEHD_ABSENCE), 1u);

  // Enabled by the user, 871 reaches the host.
  ListedRun enabled;
  // The row is switched on in a second, fresh list before anything runs, so the one report counted
  // below comes from this run alone.
  for (std::int32_t i = 0; i < enabled.list.ValidationSettingsCount(); ++i)
    if (enabled.list.GetValidationSetting(i)->ID == QT_MEHD_ABSENCE)
      enabled.list.GetValidationSetting(i)->Enabled = true;
  enabled.Run(movie.Build());
  EXPECT_EQ(enabled.Lines("[871] ").size(), 1u);
}

}  // namespace
}  // namespace tessaly
