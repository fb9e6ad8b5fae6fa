/*
 * Covers the list through which findings pass on their way to the host. Report looks up the row
 * for an ID, drops the finding if that row is disabled, and otherwise sends it on with the row's
 * type and the ID in front of the message. SetKestrixReport must come first, and the list holds
 * one reference to the host it is given. Rows are copied in and can be replaced as a whole, even
 * while other threads report, which the last test exercises.
 */
#include "plugin_framework/validation_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "capture.h"
#include "fake_host.h"

namespace tessaly {
namespace {

using test::FakeHost;
using test::HostReport;

// The last row repeats ID 10 but is disabled and of type 3, so a lookup that picked it would drop
// the finding instead of sending type 1.
constexpr TValidationSetting kRows[] = {
    {10, "Info check", 1, true, "An info.", 0, false, true},
    {20, "Disabled warning", 2, false, "Off.", 0, true, true},
    {30, "Re-graded error", 2, true, "Was an error.", 0, true, true},
    {40, "Type seven", 7, true, "Taken unchecked.", 0, true, true},
    {10, "Second row with ID 10", 3, false, "Never looked at.", 0, true, true},
};

void AddRows(TValidationSettingList& list) {
  for (const TValidationSetting& row : kRows) list.AddItem(&row);
}

TEST(ValidationSettingList, FilterGradeAndPrefix) {
  struct Case {
    std::int32_t id;
    std::int32_t callerType;
    std::optional<HostReport> sent;
  };
  // IDs are padded with zeros to at least three digits, not counting the sign: 10 gives [010],
  // 1234 stays whole and -5 gives [-005].
  const Case cases[] = {
      {10, 3, HostReport{1024, 1, "[010] message", -1}},  // the row's type, not the caller's
      {20, 3, std::nullopt},                              // disabled: nothing
      {30, 3, HostReport{1024, 2, "[030] message", -1}},
      {40, 1, HostReport{1024, 7, "[040] message", -1}},
      {7, 2, HostReport{1024, 2, "[007] message", -1}},  // not in the table: the caller's type
      {213, 0, HostReport{1024, 0, "[213] message", -1}},
      {1234, 3, HostReport{1024, 3, "[1234] message", -1}},
      {0, 9, HostReport{1024, 9, "[000] message", -1}},
      {-5, 1, HostReport{1024, 1, "[-005] message", -1}},
  };
  FakeHost host;  // hosts outlive the lists that hold them
  TValidationSettingList list;
  AddRows(list);
  ASSERT_EQ(list.SetKestrixReport(&host), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto before = host.Reports().size();
    // A dropped finding also answers S_OK, so only the number of reports at the host tells the two
    // outcomes apart.
    EXPECT_EQ(list.Report(1024, c.callerType, u"message", c.id, -1), S_OK);
    const auto reports = host.Reports();
    if (!c.sent) {
      EXPECT_EQ(reports.size(), before);
    } else {
      ASSERT_EQ(reports.size(), before + 1);
      EXPECT_EQ(reports.back(), *c.sent);
    }
  }
}

TEST(ValidationSettingList, HostInterfaceAndItsAnswers) {
  FakeHost host, other;
  TValidationSettingList list;
  AddRows(list);
  // Without a host the call fails, and the finding is not kept for later.
  EXPECT_EQ(list.Report(32, 2, u"early", 99, 3), E_FAIL);
  {
    test::DebugCapture capture;
    EXPECT_EQ(list.SetKestrixReport(nullptr), E_INVALIDARG);
    EXPECT_TRUE(capture.Has("rqv: Error in TValidationSettingList.SetKestrixReport call..."));
  }
  EXPECT_EQ(list.Report(32, 2, u"still no host", 99, 3), E_FAIL);
  ASSERT_EQ(list.SetKestrixReport(&host), S_OK);
  EXPECT_EQ(host.references, 1u);
  EXPECT_EQ(list.SetKestrixReport(nullptr), E_INVALIDARG);  // keeps the host
  host.answer = S_FALSE;
  EXPECT_EQ(list.Report(32, 2, u"kept", 99, 3), S_FALSE);
  // Row 20 is disabled, so the host is not asked and its S_FALSE does not show.
  EXPECT_EQ(list.Report(32, 2, u"dropped", 20, 3), S_OK);
  EXPECT_EQ(host.Reports(), (std::vector<HostReport>{{32, 2, "[099] kept", 3}}));

  ASSERT_EQ(list.SetKestrixReport(&other), S_OK);
  // Changing hosts releases the reference to the old one.
  EXPECT_EQ(host.references, 0u);
  EXPECT_EQ(other.references, 1u);
}

TEST(ValidationSettingList, RowsLookupsAndAssignment) {
  TValidationSettingList list;
  AddRows(list);
  ASSERT_EQ(list.ValidationSettingsCount(), 5);
  EXPECT_EQ(list.GetValidationSetting(-1), nullptr);
  EXPECT_EQ(list.GetValidationSetting(5), nullptr);
  ASSERT_NE(list.GetValidationSetting(4), nullptr);
  EXPECT_EQ(list.GetValidationSetting(4)->Name, "Second row with ID 10");
  ASSERT_NE(list.GetValidationSettingFromID(10), nullptr);
  EXPECT_EQ(list.GetValidationSettingFromID(10)->Name, "Info check");  // the first match
  EXPECT_EQ(list.GetValidationSettingFromID(11), nullptr);
  // A null row is ignored and the count stays at 5.
  list.AddItem(nullptr);
  EXPECT_EQ(list.ValidationSettingsCount(), 5);

  // Rows are copies: changing the list's row leaves the table alone, and an
  // assigned copy is independent of its source.
  list.GetValidationSetting(1)->Enabled = true;
  EXPECT_FALSE(kRows[1].Enabled);
  TValidationSettingList copy;
  // One row is put in first to show that assignment replaces rows: the count below is 5, not 6.
  copy.AddItem(&kRows[0]);
  EXPECT_TRUE(copy.AssignValidationSettingList(list));
  ASSERT_EQ(copy.ValidationSettingsCount(), 5);
  EXPECT_TRUE(copy.GetValidationSetting(1)->Enabled);
  copy.GetValidationSetting(1)->_Type = 3;
  EXPECT_EQ(list.GetValidationSetting(1)->_Type, 2);
  // Assigning a list to itself must keep its rows; clearing the target before copying would lose
  // them.
  EXPECT_TRUE(copy.AssignValidationSettingList(copy));
  EXPECT_EQ(copy.ValidationSettingsCount(), 5);
  copy.ClearValidationSettingList();
  EXPECT_EQ(copy.ValidationSettingsCount(), 0);
  EXPECT_EQ(copy.GetValidationSetting(0), nullptr);
}

// Reports from two threads while the rows are replaced and the host changes:
// every report arrives whole, with a type of either version of its row.
TEST(ValidationSettingList, ConcurrentReportsWhileRowsChange) {
  FakeHost first, second;
  TValidationSettingList list;
  AddRows(list);
  TValidationSettingList original, regraded;
  AddRows(original);
  AddRows(regraded);
  // Index 2 is the row with ID 30, so the two lists differ only in whether that ID has type 2 or
  // 3.
  regraded.GetValidationSetting(2)->_Type = 3;
  ASSERT_EQ(list.SetKestrixReport(&first), S_OK);

  constexpr int kReports = 2000;
  auto reporter = [&](std::int32_t stream) {
    // The caller's type is 1, which would reach the host if a lookup ever ran while the rows were
    // missing; the check for 2 or 3 catches that.
    for (int i = 0; i < kReports; ++i) list.Report(32, 1, u"finding", 30, stream);
  };
  std::thread worker(reporter, 0);
  std::thread caller(reporter, 1);
  for (int i = 0; i < 200; ++i) {
    list.AssignValidationSettingList(i % 2 ? regraded : original);
    // How many reports each host gets depends on timing, so only their sum is checked.
    if (i == 100) list.SetKestrixReport(&second);
  }
  // Both threads must end before the hosts are read and before the locals they use go away.
  worker.join();
  caller.join();

  std::vector<HostReport> all = first.Reports();
  const auto more = second.Reports();
  all.insert(all.end(), more.begin(), more.end());
  // Two threads with 2000 reports each make 4000: none lost and none sent to both hosts.
  ASSERT_EQ(all.size(), 2u * kReports);
  for (const HostReport& r : all) {
    EXPECT_EQ(r.message, "[030] finding");
    EXPECT_TRUE(r.type == 2 || r.type == 3);
  }
  EXPECT_EQ(first.references, 0u);
  EXPECT_EQ(second.references, 1u);
}

}  // namespace
}  // namespace tessaly
