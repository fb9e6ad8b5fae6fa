#pragma once
// Tables of cases for the rules: one change of the test movie and the rule
// reports it gives, with paths taken from the parsed tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rules_movies.h"
#include "rules_run.h"

namespace tessaly::test {

using Strings = std::vector<std::string>;

inline const TQTBaseAtom* TrakAt(const RulesRun& run, int index) { return Child(run.Moov(), "trak", index); }
// The first child of each type in turn.
inline const TQTBaseAtom* Under(const TQTBaseAtom* atom, std::initializer_list<std::string_view> types) {
  for (std::string_view t : types) atom = Child(atom, t);
  return atom;
}
// Path of a box of a track's sample table, "Atom/Box path:..." included.
inline std::string TablePath(const RulesRun& run, int track, std::string_view box = {}) {
  const TQTBaseAtom* stbl = Under(TrakAt(run, track), {"mdia", "minf", "stbl"});
  return PathOf(box.empty() ? stbl : Child(stbl, box));
}

struct RuleCase {
  const char* what;
  std::function<void(TestMovie&)> change;
  std::function<Strings(const RulesRun&)> expected;
};

inline void RunRuleCases(const std::vector<RuleCase>& cases, const TestMovie& start = TestMovie()) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestMovie movie = start;
    c.change(movie);
    const auto run = ValidateBytes(movie.Build());
    EXPECT_EQ(run->RuleReports(), c.expected(*run));
  }
}

}  // namespace tessaly::test
