/*
 * Builds fragmented movies in memory and checks which findings the fragment rules give, in which
 * order and at which box. A rule case holds a name, a change to the FragmentedMovie base and a
 * function that returns the expected findings. That function runs on the parsed result and takes
 * its paths from the box tree through PathOf, so no file offsets are written here. An empty list
 * is an expectation too: it marks a form that must pass without a finding. Findings of inner boxes
 * come before those of the box around them.
 */
#include <gtest/gtest.h>

#include "rules_cases.h"

namespace tessaly {
namespace {

using test::Box;
using test::Child;
using test::PathOf;
using test::RuleCase;
using test::Strings;
using test::TestMovie;

// The n-th top-level box of a type.
const TQTBaseAtom* Top(const test::RulesRun& r, std::string_view type, int n = 0) { return Child(r.Root(), type, n); }

TEST(FragmentRules, MovieExtendsAndRandomAccess) {
  // A plain mfro for the tfra case, so that 875 stays silent there.
  const Box mfro = Box("mfro").full(0, 0).u32(16);
  const auto tfra = [](std::uint32_t track, std::uint32_t reserved) {
    // The second word of tfra has 26 reserved bits above three 2-bit length fields. The shift by 6
    // leaves those fields at 0, so reserved = 1 writes 0x40. The last word is an entry count of 0.
    return Box("tfra").full(0, 0).u32(track).u32(reserved << 6).u32(0);
  };
  const auto moof = test::Moof(1, {test::Traf({test::Tfhd(1), test::Trun({{10, 8}})})});
  test::RunRuleCases(
      {
          {"mvex without mehd and trex, a trex of track 0",
           [](TestMovie& m) {
             // Two mvex boxes separate the checks: the first has a trex with an invalid track, the
             // second has no boxes at all.
             m.moovExtras = {test::Mvex({test::Trex(0)}), test::Mvex({})};
           },
           [](const auto& r) {
             const TQTBaseAtom* first = Child(r.Moov(), "mvex");
             const TQTBaseAtom* second = Child(r.Moov(), "mvex", 1);
             // The trex finding comes before the mehd finding of its parent. The first mvex gets
             // no 872, because a trex with track 0 still counts as present.
             return Strings{"873 trex atom/box has invalid Track ID. " + PathOf(Child(first, "trex")),
                            "871 mehd atom/box not present. " + PathOf(first),
                            "871 mehd atom/box not present. " + PathOf(second),
                            "872 trex atom/box not found. " + PathOf(second)};
           }},
          {"mfra without tfra and mfro",
           [&](TestMovie& m) {
             m.after = {moof, Box("mdat").zeros(8), Box("mfra")};
           },
           [](const auto& r) {
             return Strings{"874 tfra atom/box not found. " + PathOf(Top(r, "mfra")),
                            "875 mfro atom/box not found. " + PathOf(Top(r, "mfra"))};
           }},
          {"tfra of track 0 with reserved bits",
           [&](TestMovie& m) {
             // Both wrong values sit in one tfra, which shows that the bad track ID does not stop
             // the check of the reserved bits. With tfra and mfro present, 874 and 875 must not
             // appear.
             m.after = {moof, Box("mdat").zeros(8), Box("mfra").child(tfra(0, 1)).child(mfro)};
           },
           [](const auto& r) {
             const std::string path = PathOf(Child(Top(r, "mfra"), "tfra"));
             return Strings{"876 tfra atom/box has invalid Track ID. " + path,
                            "877 tfra atom/box has invalid reserved field. " + path};
           }},
      },
      test::FragmentedMovie());
}

TEST(FragmentRules, FragmentsAndRuns) {
  const Box mdat = Box("mdat").zeros(8);
  const auto fragment = [](Box traf) { return test::Moof(1, {traf}); };
  // Without a box name this gives the path of the traf itself, otherwise that of its first child
  // of the type. It looks at the first moof and its first traf, which is enough as the cases build
  // one of each.
  const auto trafPath = [](const test::RulesRun& r, std::string_view box = {}) {
    const TQTBaseAtom* traf = Child(Top(r, "moof"), "traf");
    return PathOf(box.empty() ? traf : Child(traf, box));
  };
  test::RunRuleCases(
      {
          {"moof without mfhd and traf",
           [&](TestMovie& m) {
             // A bare moof lacks both required children, and both findings carry the path of the
             // moof, mfhd first.
             m.after = {Box("moof"), mdat};
           },
           [](const auto& r) {
             return Strings{"878 mfhd atom/box not found. " + PathOf(Top(r, "moof")),
                            "879 traf atom/box not found. " + PathOf(Top(r, "moof"))};
           }},
          {"traf without tfhd: its boxes are checked first",
           [&](TestMovie& m) {
             // An empty run and a missing tfhd together show the order: 881 for the inner trun,
             // then 880 for the traf that holds it.
             m.after = {fragment(test::Traf({test::Trun({})})), mdat};
           },
           [&](const auto& r) {
             return Strings{"881 trun atom/box has zero samples. " + trafPath(r, "trun"),
                            "880 tfhd atom/box not found. " + trafPath(r)};
           }},
          {"zero durations and sizes of samples",
           [&](TestMovie& m) {
             // The pairs are duration and size. Sample 0 is valid, sample 1 lacks a duration,
             // sample 2 a size and sample 3 both, so the last gives two findings, duration first.
             // The numbers in the messages count from 0.
             m.after = {fragment(test::Traf({test::Tfhd(1), test::Trun({{10, 8}, {0, 8}, {10, 0}, {0, 0}})})), mdat};
           },
           [&](const auto& r) {
             const std::string path = trafPath(r, "trun");
             return Strings{"882 trun atom/box sample # 1 has zero duration. " + path,
                            "883 trun atom/box sample # 2 has zero size. " + path,
                            "882 trun atom/box sample # 3 has zero duration. " + path,
                            "883 trun atom/box sample # 3 has zero size. " + path};
           }},
          {"a run with sizes but no durations of its own",
           [&](TestMovie& m) {
             // Flag 0x200 says that sizes are stored per sample; 0x100, for durations, is not set.
             // The run therefore holds a count of 2 and the sizes 8 and 8, and the absent
             // durations must not be taken for zero ones.
             m.after = {fragment(test::Traf({test::Tfhd(1), Box("trun").full(0, 0x200).u32(2).u32(8).u32(8)})), mdat};
           },
           [](const auto&) { return Strings{}; }},
          {"sdtp without samples; leading bits of an ISO file are no reserved bits",
           [&](TestMovie& m) {
             // The first sdtp ends after version and flags, so it describes no samples. The second
             // has one entry with its top three bits set, which must pass. trafPath finds the
             // first sdtp, so the single finding belongs to the empty one.
             m.after = {fragment(test::Traf({test::Tfhd(1), test::Trun({{10, 8}}), Box("sdtp").full(0, 0),
                                             Box("sdtp").full(0, 0).u8(0xE0)})),
                        mdat};
           },
           [&](const auto& r) { return Strings{"884 sdtp atom/box has zero samples. " + trafPath(r, "sdtp")}; }},
      },
      test::FragmentedMovie());
}

// Auxiliary information sizes: a default size without a table is the usual
// form; only a table that is needed and short is a finding.
TEST(FragmentRules, SampleAuxiliaryInformationSizes) {
  const auto withSaiz = [](Box saiz) {
    // Captures saiz by value, because the parameter is gone when the test runs the returned
    // function.
    return [saiz](TestMovie& m) {
      m.after = {test::Moof(1, {test::Traf({test::Tfhd(1), test::Trun({{10, 8}}), saiz})}),
                 Box("mdat").zeros(8)};
    };
  };
  const auto saizPath = [](const test::RulesRun& r) { return PathOf(Child(Child(Top(r, "moof"), "traf"), "saiz")); };
  // The fields after version and flags are the default size, the sample count and, with a default
  // of 0, one size byte per sample. With flag 1 a type and its parameter come first, as in the
  // cenc case. A zero inside a complete table (16, 0, 22) is accepted. The short table claims
  // 4,000,000,000 samples but holds one byte, and its finding names sample # 0 although that byte
  // is 16.
  test::RunRuleCases(
      {
          {"default size 8 for 10 samples", withSaiz(Box("saiz").full(0, 0).u8(8).u32(10)),
           [](const auto&) { return Strings{}; }},
          {"a table of sizes", withSaiz(Box("saiz").full(0, 0).u8(0).u32(3).u8(16).u8(0).u8(22)),
           [](const auto&) { return Strings{}; }},
          {"no default and no samples", withSaiz(Box("saiz").full(0, 1).code("cenc").u32(0).u8(0).u32(0)),
           [&](const auto& r) {
             return Strings{"892 saiz atom/box has no default sample info size and no info samples. " + saizPath(r)};
           }},
          {"a default size and a table", withSaiz(Box("saiz").full(0, 0).u8(8).u32(3).u8(8).u8(8).u8(8)),
           [&](const auto& r) {
             // The default of 8 already covers the 3 samples, so the three bytes behind the count
             // are a second statement of the sizes.
             return Strings{"893 saiz atom/box has both default sample info size and info samples. " + saizPath(r)};
           }},
          {"a table shorter than its samples", withSaiz(Box("saiz").full(0, 0).u8(0).u32(4000000000u).u8(16)),
           [&](const auto& r) { return Strings{"894 saiz atom/box sample # 0 has zero value. " + saizPath(r)}; }},
      },
      test::FragmentedMovie());
}

TEST(FragmentRules, SegmentIndex) {
  // A valid fragment follows the index in these cases, so that the findings come from the sidx
  // alone.
  const Box mdat = Box("mdat").zeros(8);
  const Box moof = test::Moof(1, {test::Traf({test::Tfhd(1), test::Trun({{10, 8}})})});
  test::RunRuleCases(
      {
          {"every field wrong",
           [&](TestMovie& m) {
             // The arguments are reference ID, timescale, the references as size and duration, and
             // the reserved value.
             m.after = {test::Sidx(0, 0, {{0, 0}, {100, 0}}, 1), moof, mdat};
           },
           [](const auto& r) {
             const std::string path = PathOf(Top(r, "sidx"));
             // Fields of the box come first, then the references in order with size before
             // duration. Reference 0 fails both checks; reference 1 has size 100 and fails for its
             // duration only.
             return Strings{"886 sidx atom/box has invalid reference_ID. " + path,
                            "887 sidx atom/box has invalid timescale. " + path,
                            "888 sidx atom/box has invalid reserved value. " + path,
                            "890 sidx atom/box entrie # 0 has zero referenced size. " + path,
                            "891 sidx atom/box entrie # 0 has zero subsegment duration. " + path,
                            "891 sidx atom/box entrie # 1 has zero subsegment duration. " + path};
           }},
          {"no references",
           [&](TestMovie& m) {
             // ID and timescale are valid here, which leaves the empty reference list as the one
             // finding.
             m.after = {test::Sidx(1, 1000, {}), moof, mdat};
           },
           [](const auto& r) {
             return Strings{"889 sidx atom/box has no reference entries. " + PathOf(Top(r, "sidx"))};
           }},
          {"inside another box it is not checked",
           [&](TestMovie& m) {
             // The same zero ID, zero timescale and empty list would give findings at the top
             // level; inside skip the expected list is empty.
             m.after = {Box("skip").child(test::Sidx(0, 0, {})), moof, mdat};
           },
           [](const auto&) { return Strings{}; }},
      },
      test::FragmentedMovie());
}

}  // namespace
}  // namespace tessaly
