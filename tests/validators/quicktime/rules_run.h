#pragma once
// Parses a file and runs the structure rules over it, as the probe's worker
// does, with every report of the parser and the rules collected. Every
// number sent must have a row in the probe's table (0 marks a report without
// a check of its own).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "box_builder.h"
#include "capture.h"
#include "atoms/utility.h"
#include "platform/text.h"
#include "validators/quicktime/quicktime_rules.h"
#include "validators/quicktime/quicktime_settings_table.h"

namespace tessaly::test {

// The index-th child of this type (the root's when atom is null), or null.
inline const TQTBaseAtom* Child(const TQTBaseAtom* atom, std::string_view type, int index = 0) {
  if (atom == nullptr) return nullptr;
  for (const auto& c : atom->ChildAtoms())
    if (FourCCToString(c->AtomType()) == type && index-- == 0) return c.get();
  return nullptr;
}
// "Atom/Box path:" and the atom's path, as the messages end.
inline std::string PathOf(const TQTBaseAtom* atom) {
  EXPECT_NE(atom, nullptr);
  return atom != nullptr ? AtomBoxPath(*atom) : std::string();
}

struct RulesRun {
  HRESULT OnReport(std::int32_t module, std::int32_t type, const char16_t* message, std::int32_t id,
                   std::int32_t stream) {
    if (id != QT_UNNUMBERED_REPORT && !HasQuickTimeProbeRow(id))
      ADD_FAILURE() << "check " << id << " has no row: " << Utf16ToUtf8(message);
    records.push_back({module, type, Utf16ToUtf8(message), id, stream});
    return S_OK;
  }

  // "NNN message" of every report that its row grades Warning or Error.
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (QuickTimeProbeCheckType(r.id) >= REPORT_WARNING && r.id != QT_UNNUMBERED_REPORT)
        out.push_back(std::to_string(r.id) + " " + r.message);
    return out;
  }
  // Messages of one check.
  std::vector<std::string> Messages(std::int32_t id) const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (r.id == id) out.push_back(r.message);
    return out;
  }
  bool Has(std::int32_t id) const { return !Messages(id).empty(); }
  // The rules' own reports (numbers from 600 on), "NNN message".
  std::vector<std::string> RuleReports() const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (r.id >= QT_CO64_ENTRIES_ABSENCE && r.id != QT_ATOM_WITH_ZERO_LENGTH_CHECK &&
          !(r.id >= QT_MEHD_COMPLETENESS && r.id <= QT_MEHD_VERSION_CHECK))
        out.push_back(std::to_string(r.id) + " " + r.message);
    return out;
  }
  const TQTBaseAtom* Root() const { return parser.MainAtom(); }
  const TQTBaseAtom* Moov() const { return Child(Root(), "moov"); }

  void Validate() {
    rules.SetReportFunction(TReportFunction::Bind<&RulesRun::OnReport>(this));
    validated = rules.ValidateMainQTAtom(parser.MainAtom(), parser.IsFragmented(), parser.IsQuickTime());
  }

  std::vector<ReportRecord> records;
  TQuickTimeParser parser;
  TQuickTimeRules rules;
  HRESULT loaded = E_FAIL;
  HRESULT validated = E_FAIL;
};

inline std::unique_ptr<RulesRun> ValidateBytes(Bytes bytes) {
  auto run = std::make_unique<RulesRun>();
  run->parser.SetReportFunction(TReportFunction::Bind<&RulesRun::OnReport>(run.get()));
  run->loaded = run->parser.LoadFromMemory(std::move(bytes));
  run->Validate();
  return run;
}

inline std::unique_ptr<RulesRun> ValidateFile(const std::string& path) {
  auto run = std::make_unique<RulesRun>();
  run->parser.SetReportFunction(TReportFunction::Bind<&RulesRun::OnReport>(run.get()));
  run->loaded = run->parser.LoadFile(path);
  EXPECT_EQ(run->loaded, S_OK) << path;
  run->Validate();
  return run;
}

}  // namespace tessaly::test
