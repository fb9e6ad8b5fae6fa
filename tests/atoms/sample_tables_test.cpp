/*
 * Checks the sample table atoms by loading tables built in memory and comparing their lookups with
 * hand-computed values or with simple reference walks. Stsc, Stsz and Stss build the common
 * tables, LoadAtomAtZero parses them, and the tests then query, shift, save or copy the resulting
 * atom. Truncated and ill-formed tables are covered as well, with what must survive of them and
 * how long a lookup may take. Sample and chunk arguments count from 0, while the numbers stored in
 * stsc and stss count from 1, and many expected values rest on that difference.
 */
#include "atoms/sample_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

using test::LoadAtomAtZero;

// An entry is first chunk, samples per chunk and a third word that these tests keep at 1. The
// count is taken from the list, so tables with a false count are built by hand instead.
Bytes Stsc(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  Box b("stsc");
  b.full(0, 0).u32(entries.size());
  for (const auto& e : entries) b.u32(e[0]).u32(e[1]).u32(e[2]);
  return b.Build();
}

// With a nonzero constant the count comes from the last argument; otherwise that argument is
// ignored and the list length is written. Stsz(1000, {}, 5) thus describes five samples of 1000
// bytes without any list.
Bytes Stsz(std::uint32_t constant, const std::vector<std::uint32_t>& sizes, std::uint32_t count = 0) {
  Box b("stsz");
  b.full(0, 0).u32(constant).u32(constant ? count : sizes.size());
  for (std::uint32_t s : sizes) b.u32(s);
  return b.Build();
}

// The numbers are written as given and count from 1, so the sample with index 0 is number 1.
Bytes Stss(const std::vector<std::uint32_t>& numbers) {
  Box b("stss");
  b.full(0, 0).u32(numbers.size());
  for (std::uint32_t n : numbers) b.u32(n);
  return b.Build();
}

TEST(SampleTables, SizesChunksAndDurationsFromTheEdgeList) {
  auto stsz = LoadAtomAtZero<TQTstszAtom>(Stsz(1000, {}, 5));
  EXPECT_EQ(stsz->result, S_OK);
  ASSERT_NE(stsz->atom->GetSampleSizeEntry(4), nullptr);
  EXPECT_EQ(stsz->atom->GetSampleSizeEntry(4)->SampleSize, 1000u);
  // The same pointer comes back for both indexes, since a constant size needs just one entry
  // however many samples there are. Changing it through one index would change it for the others
  // too.
  EXPECT_EQ(stsz->atom->GetSampleSizeEntry(0), stsz->atom->GetSampleSizeEntry(4));
  EXPECT_EQ(stsz->atom->GetSampleSizeEntry(5), nullptr);
  EXPECT_EQ(stsz->atom->SamplesCount(), 5);
  // Output values start at -1 here and below, a value the lookup should not deliver, so that one
  // left unset is noticed.
  std::int64_t size = -1;
  EXPECT_EQ(stsz->atom->GetSamplesGroupSize(0, 3, size), S_OK);
  EXPECT_EQ(size, 3000);

  // Chunks 1 and 2 hold 10 samples each and chunks from 3 on hold 5. Counted from 0, samples 0 to
  // 19 lie in chunks 0 and 1, and sample 27 lies in chunk 3, which starts at 25, hence the delta
  // of 2.
  auto stsc = LoadAtomAtZero<TQTstscAtom>(Stsc({{1, 10, 1}, {3, 5, 1}}));
  EXPECT_EQ(stsc->result, S_OK);
  const struct {
    std::int64_t sample, chunk, delta;
  } lookups[] = {{19, 1, 9}, {20, 2, 0}, {27, 3, 2}, {0, 0, 0}};
  for (const auto& c : lookups) {
    std::int64_t chunk = -1, delta = -1;
    EXPECT_EQ(stsc->atom->GetSampleChunkNumber(c.sample, chunk, delta), S_OK);
    EXPECT_EQ(chunk, c.chunk) << c.sample;
    EXPECT_EQ(delta, c.delta) << c.sample;
  }
  // Derived from the next entry: 3 - 1 gives 2 chunks, and 2 * 10 gives 20 samples.
  EXPECT_EQ(stsc->atom->GetSampleToChunkEntry(0)->ChunksCount, 2u);
  EXPECT_EQ(stsc->atom->GetSampleToChunkEntry(0)->SamplesCount, 20u);
  // The last entry has no successor to end it, so its chunk count is the open-ended 0x7FFFFFFF.
  EXPECT_EQ(stsc->atom->GetSampleToChunkEntry(1)->ChunksCount, 0x7FFFFFFFu);
  std::vector<std::uint32_t> perChunk;
  for (int c = 0; c < 4; ++c) {
    std::uint32_t n = 0;
    EXPECT_EQ(stsc->atom->GetSamplesPerChunk(c, n), S_OK);
    perChunk.push_back(n);
  }
  EXPECT_EQ(perChunk, (std::vector<std::uint32_t>{10, 10, 5, 5}));
  std::int64_t first = -1;
  std::uint32_t spc = 0;
  // Three chunks come before chunk 3, with 10 + 10 + 5 = 25 samples.
  EXPECT_EQ(stsc->atom->GetChunkSampleInfo(3, first, spc), S_OK);
  EXPECT_EQ(first, 25);
  EXPECT_EQ(spc, 5u);

  auto stts = LoadAtomAtZero<TQTsttsAtom>(Box("stts").full(0, 0).u32(1).u32(3000000).u32(1024).Build());
  // 3000000 * 1024 is above the largest signed 32-bit value, 2147483647, so the product has to be
  // formed in 64 bits.
  EXPECT_EQ(stts->atom->GetDuration(), 3072000000ll);
  EXPECT_EQ(stts->atom->GetTimeToSampleEntry(0)->SampleCount, 3000000);
  EXPECT_EQ(stts->atom->GetTimeToSampleEntry(1), nullptr);

  auto ctts = LoadAtomAtZero<TQTcttsAtom>(Box("ctts").full(0, 0).u32(2).u32(1).u32(0xFFFFFC00).u32(2).u32(512).Build());
  EXPECT_EQ(ctts->atom->EntriesCount(), 2);
  // The offset is read as a signed number: 0xFFFFFC00 is -1024.
  EXPECT_EQ(ctts->atom->GetCompositionTimeToSampleEntry(0)->SampleOffset, -1024);
  EXPECT_EQ(ctts->atom->GetCompositionTimeToSampleEntry(1)->SampleCount, 2u);
}

TEST(SampleTables, TruncatedTablesKeepTheirHeadAndNoEntries) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::int32_t id;
    const char* text;
  };
  // Each row claims more entries than its bytes hold. Two counts also aim at 32-bit arithmetic:
  // 0x40000000 entries of 12 bytes wrap to 0, and 0xFFFFFFFF entries of 4 bytes wrap to
  // 0xFFFFFFFC.
  const Case cases[] = {
      {"stts", Box("stts").full(0, 0).u32(3).u32(1).u32(1).Build(), 215, "Incomplete stts atom/box. Atom/Box path: stts"},
      {"stss", Box("stss").full(0, 0).u32(3).u32(1).u32(5).Build(), 215, "Incomplete stts atom/box. Atom/Box path: stss"},
      {"stsc", Box("stsc").full(0, 0).u32(0x40000000).u32(1).u32(1).u32(1).Build(), 213, "Incomplete stsc atom/box. Atom/Box path: stsc"},
      {"stsz", Box("stsz").full(0, 0).u32(0).u32(0xFFFFFFFF).u32(7).Build(), 216, "Incomplete stsz atom/box. Atom/Box path: stsz"},
      {"stco", Box("stco").full(0, 0).u32(2).u32(7).Build(), 212, "Incomplete stco atom/box. Atom/Box path: stco"},
      {"co64", Box("co64").full(0, 0).u32(2).u64(7).u32(0).Build(), 202, "Incomplete co64 atom/box. Atom/Box path: co64"},
      {"ctts", Box("ctts").full(0, 0).u32(2).u32(1).u32(1).Build(), 224, "Incomplete ctts atom/box. Atom/Box path: ctts"},
  };
  for (const auto& c : cases) {
    test::ReportCollector reports;
    std::unique_ptr<TQTBaseAtom> atom;
    // A std::string makes the comparisons below compare text and not pointers. A new row in the
    // table also needs a line here, or atom stays null and the call after the list dereferences
    // it.
    const std::string name = c.name;
    if (name == "stts") atom = std::make_unique<TQTsttsAtom>(nullptr);
    if (name == "stss") atom = std::make_unique<TQTstssAtom>(nullptr);
    if (name == "stsc") atom = std::make_unique<TQTstscAtom>(nullptr);
    if (name == "stsz") atom = std::make_unique<TQTstszAtom>(nullptr);
    if (name == "stco") atom = std::make_unique<TQTstcoAtom>(nullptr);
    if (name == "co64") atom = std::make_unique<TQTco64Atom>(nullptr);
    if (name == "ctts") atom = std::make_unique<TQTcttsAtom>(nullptr);
    atom->SetReportFunction(reports.Function());
    EXPECT_EQ(atom->LoadFromMemory(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())), E_FAIL) << c.name;
    // Comparing the whole id list ensures that there is exactly one record before records[0] is
    // read.
    ASSERT_EQ(reports.Ids(), std::vector<std::int32_t>{c.id}) << c.name;
    EXPECT_EQ(reports.records[0].message, c.text) << c.name;
    EXPECT_EQ(reports.records[0].type, 3) << c.name;
  }
  // The atoms from here on pick their bytes by position in the table, 1 for stss, 3 for stsz and 2
  // for stsc, so the rows cannot be reordered freely.
  auto stss = LoadAtomAtZero<TQTstssAtom>(cases[1].bytes);
  // The count read from the head stays visible in the record, while EntriesCount tells what is
  // really held.
  EXPECT_EQ(stss->atom->QTSyncSampleAtom().NumberOfEntries, 3u);
  EXPECT_EQ(stss->atom->EntriesCount(), 0);
  // The cut table does contain the numbers 1 and 5. Had those been kept, indexes 0 and 4 would
  // answer true.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(stss->atom->IsSampleSync(i));
  auto stsz = LoadAtomAtZero<TQTstszAtom>(cases[3].bytes);
  EXPECT_EQ(stsz->atom->QTSampleSizeAtom().NumberOfEntries, 0xFFFFFFFFu);
  EXPECT_EQ(stsz->atom->GetSampleSizeEntry(0), nullptr);
  EXPECT_EQ(stsz->atom->SamplesCount(), 0);
  auto stsc = LoadAtomAtZero<TQTstscAtom>(cases[2].bytes);
  std::int64_t chunk, delta;
  // Without entries there is no chunk to name, so the lookup fails instead of returning chunk 0.
  EXPECT_EQ(stsc->atom->GetSampleChunkNumber(0, chunk, delta), E_FAIL);
  // A head shorter than its fields: incomplete too.
  auto tiny = LoadAtomAtZero<TQTstszAtom>(Box("stsz").full(0, 0).u32(0).Build());
  EXPECT_EQ(tiny->result, E_FAIL);
  EXPECT_EQ(tiny->reports.Ids(), std::vector<std::int32_t>{216});
}

// In these tables chunk ranges are empty, run backwards or start at 0. Lookups must still end
// quickly and agree on where the samples stop.
TEST(SampleTables, IllFormedSampleToChunkNeverWalksForever) {
  struct Case {
    const char* name;
    std::vector<std::array<std::uint32_t, 3>> entries;
    std::int64_t lastSample;  // last sample that still has a chunk, -1: none
  };
  // In the first row, two chunks of 4 samples give indexes 0 to 7, and the entry without samples
  // adds nothing. In the third, four chunks of 2 give 8 samples and three more follow, so the last
  // index is 8 + 2.
  const Case cases[] = {
      {"last entry without samples", {{1, 4, 1}, {3, 0, 1}}, 7},
      {"only entry without samples", {{1, 0, 1}}, -1},
      {"decreasing first chunk", {{1, 2, 1}, {5, 3, 1}, {2, 1, 1}}, 8 + 2},
      {"repeated first chunk", {{1, 2, 1}, {1, 3, 1}}, 1},
      {"zero first chunk", {{0, 2, 1}}, -1},
  };
  for (const auto& c : cases) {
    auto l = LoadAtomAtZero<TQTstscAtom>(Stsc(c.entries));
    EXPECT_FALSE(l->atom->WellFormed()) << c.name;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t chunk = 0, delta = 0;
    // Probes the last sample, the one after it and two far beyond. Where lastSample is -1 the
    // first probe is itself negative and must fail as well.
    for (std::int64_t s : {c.lastSample, c.lastSample + 1, std::int64_t{1} << 40, std::int64_t{0x7FFFFFFF}}) {
      const HRESULT hr = l->atom->GetSampleChunkNumber(s, chunk, delta);
      // The conditional applies to the whole range test, since && binds tighter than ?:. S_OK is
      // expected from 0 up to lastSample and E_FAIL elsewhere.
      EXPECT_EQ(hr, s >= 0 && s <= c.lastSample ? S_OK : E_FAIL) << c.name << " " << s;
    }
    std::uint32_t n = 0;
    // Asking for a far chunk is not an error even in a broken table; the call succeeds, in
    // contrast to the sample lookup above.
    EXPECT_EQ(l->atom->GetSamplesPerChunk(0x7FFFFFFF, n), S_OK);
    std::int64_t first = 0;
    EXPECT_EQ(l->atom->GetChunkFirstSampleIndex(0x7FFFFFFF, first), S_OK);
    // No chunk can start later than one past the last sample, so a far chunk must not count
    // samples that the table does not have.
    EXPECT_LE(first, c.lastSample + 1) << c.name;
    // A walk that steps through up to 2^31 chunks one by one would overrun this limit, which turns
    // a slow lookup into a failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
  }
}

// The plain walks that the indexes replace, as the lookups are defined.
struct LiteralStsc {
  std::vector<TSampleToChunkEntry> entries;
  // The chunk asked for last and the entry that covered it. A request for the chunk right after it
  // resumes at that entry, which is correct because first chunks increase in the tables used here.
  std::int32_t lastChunk = 0;
  std::int32_t lastEntry = 0;

  explicit LiteralStsc(std::vector<TSampleToChunkEntry> e) : entries(std::move(e)) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An entry lasts until the first chunk of the next one; the last entry is open-ended, as in
      // the atom under test.
      entries[i].ChunksCount = i + 1 < entries.size() ? entries[i + 1].FirstChunk - entries[i].FirstChunk : 0x7FFFFFFF;
    }
  }
  // Walks chunk by chunk and counts them from 0. On failure delta is left as the caller set it.
  HRESULT GetSampleChunkNumber(std::int64_t sample, std::int64_t& chunk, std::int64_t& delta) const {
    chunk = 0;
    if (entries.empty()) return E_FAIL;
    // Index of the last sample in the chunks passed so far, -1 before the first. With 10 samples
    // per chunk, sample 12 is not within 0 to 9; then last becomes 9, the range is 10 to 19 and
    // delta is 2.
    std::int64_t last = -1;
    for (const auto& e : entries) {
      for (std::uint32_t c = 0; c < e.ChunksCount; ++c) {
        if (sample >= last + 1 && sample <= last + e.SamplesPerChunk) {
          delta = sample - (last + 1);
          return S_OK;
        }
        ++chunk;
        last += e.SamplesPerChunk;
      }
    }
    return E_FAIL;
  }
  std::uint32_t GetSamplesPerChunk(std::int32_t chunk) {
    std::uint32_t count = 0;
    // Any request that does not directly follow the previous chunk starts again at the first
    // entry.
    const std::size_t start = chunk == lastChunk + 1 && lastChunk + 1 >= 0 ? static_cast<std::size_t>(lastEntry) : 0;
    for (std::size_t j = start; j < entries.size(); ++j) {
      // FirstChunk counts from 1 and chunk from 0, hence the - 1, done in signed 64 bits so that
      // it cannot wrap. The last entry that does not start after the chunk supplies the count.
      if (chunk < static_cast<std::int64_t>(entries[j].FirstChunk) - 1) break;
      count = entries[j].SamplesPerChunk;
      lastEntry = static_cast<std::int32_t>(j);
    }
    lastChunk = chunk;
    return count;
  }
  std::int64_t GetChunkFirstSampleIndex(std::int32_t chunk) {
    std::int64_t sum = 0;
    // Adds up the chunks before the given one, so chunk 0 gives 0. The calls run in ascending
    // order and move the cached position along, which changes where the next lookup starts but not
    // its answer.
    for (std::int32_t c = 0; c < chunk; ++c) sum += GetSamplesPerChunk(c);
    return sum;
  }
};

TEST(SampleTables, IndexesAnswerLikeThePlainWalks) {
  // A fixed seed repeats the same engine sequence on each run, so a failing round can be
  // reproduced with the same standard library.
  std::mt19937 rng(20261227);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    // A valid sample-to-chunk table.
    std::vector<std::array<std::uint32_t, 3>> raw;
    std::vector<TSampleToChunkEntry> entries;
    std::uint32_t firstChunk = 1;
    const int n = uniform(1, 12);
    for (int i = 0; i < n; ++i) {
      const auto spc = static_cast<std::uint32_t>(uniform(1, 30));
      raw.push_back({firstChunk, spc, 1});
      // The two trailing zeros are placeholders for derived fields; the LiteralStsc constructor
      // fills in ChunksCount.
      entries.push_back({firstChunk, spc, 1, 0, 0});
      // The step is at least 1, so first chunks strictly increase, and samples per chunk are never
      // 0. Both are needed for the WellFormed check below.
      firstChunk += static_cast<std::uint32_t>(uniform(1, 40));
    }
    auto stsc = LoadAtomAtZero<TQTstscAtom>(Stsc(raw));
    ASSERT_TRUE(stsc->atom->WellFormed());
    LiteralStsc literal(entries);
    const std::int64_t samples = 2000;
    // The open-ended last entry gives any sample a chunk, so 2000 needs no relation to the table's
    // size. Random steps vary the position within a chunk.
    for (std::int64_t s = 0; s < samples; s += uniform(1, 7)) {
      std::int64_t c1 = -1, d1 = -1, c2 = -1, d2 = -1;
      ASSERT_EQ(stsc->atom->GetSampleChunkNumber(s, c1, d1), literal.GetSampleChunkNumber(s, c2, d2)) << s;
      ASSERT_EQ(c1, c2) << round << " sample " << s;
      ASSERT_EQ(d1, d2) << round << " sample " << s;
    }
    // Chunks in order (the cached path) and at random.
    for (std::int32_t c = 0; c < static_cast<std::int32_t>(firstChunk) + 20; ++c) {
      std::uint32_t count = 0;
      stsc->atom->GetSamplesPerChunk(c, count);
      ASSERT_EQ(count, literal.GetSamplesPerChunk(c)) << round << " chunk " << c;
    }
    for (int k = 0; k < 50; ++k) {
      // Jumps back and forth test that a remembered position is not used for a chunk it does not
      // fit.
      const std::int32_t c = uniform(0, static_cast<int>(firstChunk) + 20);
      std::uint32_t count = 0;
      stsc->atom->GetSamplesPerChunk(c, count);
      ASSERT_EQ(count, literal.GetSamplesPerChunk(c)) << round << " chunk " << c;
      std::int64_t first = -1;
      stsc->atom->GetChunkFirstSampleIndex(c, first);
      ASSERT_EQ(first, literal.GetChunkFirstSampleIndex(c)) << round << " chunk " << c;
    }

    // Sizes: group sums against the plain sum.
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(uniform(0, 300)));
    for (auto& s : sizes) s = static_cast<std::uint32_t>(uniform(0, 1 << 20));
    auto stsz = LoadAtomAtZero<TQTstszAtom>(Stsz(0, sizes));
    for (int k = 0; k < 100; ++k) {
      // Start and count deliberately reach outside the list. Samples that do not exist add nothing
      // and the call still succeeds: start -3 with count 5 sums samples 0 and 1, and a negative
      // count gives 0.
      const std::int64_t start = uniform(-5, static_cast<int>(sizes.size()) + 5);
      const std::int64_t count = uniform(-2, 40);
      std::int64_t expected = 0;
      for (std::int64_t i = start; i < start + count; ++i)
        if (i >= 0 && i < static_cast<std::int64_t>(sizes.size())) expected += sizes[static_cast<std::size_t>(i)];
      std::int64_t got = -1;
      ASSERT_EQ(stsz->atom->GetSamplesGroupSize(start, count, got), S_OK);
      ASSERT_EQ(got, expected) << start << "+" << count;
    }

    // Sync samples, sorted or not, against the linear search.
    std::vector<std::uint32_t> sync;
    for (std::uint32_t s = 1; s < 400; s += static_cast<std::uint32_t>(uniform(1, 30))) sync.push_back(s);
    // Odd rounds shuffle the list, so the lookup may not assume that the numbers are sorted.
    if (round % 2) std::shuffle(sync.begin(), sync.end(), rng);
    auto stss = LoadAtomAtZero<TQTstssAtom>(Stss(sync));
    // Index -1 corresponds to number 0, which is never in the list because it starts at 1; the
    // upper end runs past the largest possible number, 399.
    for (std::int64_t i = -1; i < 420; ++i) {
      const bool linear = std::find(sync.begin(), sync.end(), static_cast<std::uint32_t>(i + 1)) != sync.end();
      ASSERT_EQ(stss->atom->IsSampleSync(i), linear) << i;
    }
  }
}

TEST(SampleTables, ChunkOffsetWritersAndShifts) {
  // The three offsets serve the shifts below: 4 is the first to fall below 0, and 0xF0000000 is
  // the first to exceed 32 bits.
  const Bytes stcoBytes = Box("stco").full(0, 0).u32(3).u32(48).u32(4).u32(0xF0000000).Build();
  auto stco = LoadAtomAtZero<TQTstcoAtom>(stcoBytes);
  ASSERT_EQ(stco->result, S_OK);
  Bytes out(stcoBytes.size());
  EXPECT_EQ(stco->atom->SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), S_OK);
  EXPECT_EQ(out, stcoBytes);
  {
    test::DebugCapture debug;
    // One 4-byte entry too small, and filled with 0xEE so that any write shows.
    Bytes small(stcoBytes.size() - 4, 0xEE);
    EXPECT_EQ(stco->atom->SaveToMemory(small.data(), static_cast<std::int64_t>(small.size())), E_FAIL);
    EXPECT_TRUE(debug.Has("rqv: Error in TQTstcoAtom.SaveToMemory - insufficient memory."));
    // The check starts after the 8-byte box header, so it demands that nothing is written from
    // there on and leaves open what happens to the header itself.
    EXPECT_TRUE(std::all_of(small.begin() + 8, small.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
  // A shift that would wrap an offset is refused whole.
  {
    test::DebugCapture debug;
    // The first offset could take the shift, 48 - 8 = 40, but the second would become -4. Entry 0
    // must still read 48 afterwards, so the values have to be checked before one is changed.
    EXPECT_EQ(stco->atom->ApplyOffset(-8), E_FAIL);
    EXPECT_EQ(debug.lines.size(), 1u);
    EXPECT_EQ(stco->atom->GetChunkOffset32Entry(0)->ChunkOffset, 48u);
    EXPECT_EQ(stco->atom->GetChunkOffset32Entry(1)->ChunkOffset, 4u);
    // 0xF0000000 + 0x10000000 is 2^32, one more than 32 bits can hold.
    EXPECT_EQ(stco->atom->ApplyOffset(0x10000000), E_FAIL);
    EXPECT_EQ(stco->atom->GetChunkOffset32Entry(2)->ChunkOffset, 0xF0000000u);
  }
  // Reaching exactly 0 is allowed: the second offset goes from 4 to 0, and the third becomes
  // 0xEFFFFFFC.
  EXPECT_EQ(stco->atom->ApplyOffset(-4), S_OK);
  EXPECT_EQ(stco->atom->GetChunkOffset32Entry(0)->ChunkOffset, 44u);
  EXPECT_EQ(stco->atom->GetChunkOffset32Entry(1)->ChunkOffset, 0u);
  // 0xEFFFFFFC + 0x0FFFFFFF is 0xFFFFFFFB, still within 32 bits, so this shift goes through.
  EXPECT_EQ(stco->atom->ApplyOffset(0x0FFFFFFF), S_OK);
  EXPECT_EQ(stco->atom->GetChunkOffset32Entry(2)->ChunkOffset, 0xFFFFFFFBu);
  stco->atom->SetChunkOffset32Entry(1, {77});
  // Index 3 is one past the three entries. The call is ignored and does not make the list grow.
  stco->atom->SetChunkOffset32Entry(3, {88});
  EXPECT_EQ(stco->atom->GetChunkOffset32Entry(1)->ChunkOffset, 77u);
  EXPECT_EQ(stco->atom->GetChunkOffset32Entry(3), nullptr);

  const Bytes co64Bytes = Box("co64").full(0, 0).u32(2).u64(0x123456789ull).u64(16).Build();
  auto co64 = LoadAtomAtZero<TQTco64Atom>(co64Bytes);
  ASSERT_EQ(co64->result, S_OK);
  Bytes out64(co64Bytes.size());
  EXPECT_EQ(co64->atom->SaveToMemory(out64.data(), static_cast<std::int64_t>(out64.size())), S_OK);
  EXPECT_EQ(out64, co64Bytes);
  EXPECT_EQ(co64->atom->ApplyOffset(-17), E_FAIL);
  // Adding the largest signed 64-bit value to a positive offset would overflow, so the room left
  // has to be tested without forming that sum.
  EXPECT_EQ(co64->atom->ApplyOffset(std::numeric_limits<std::int64_t>::max()), E_FAIL);
  EXPECT_EQ(co64->atom->GetChunkOffset64Entry(1)->ChunkOffset, 16);
  EXPECT_EQ(co64->atom->ApplyOffset(-16), S_OK);
  EXPECT_EQ(co64->atom->GetChunkOffset64Entry(0)->ChunkOffset, 0x123456779ll);
  {
    test::DebugCapture debug;
    Bytes small(co64Bytes.size() - 1);
    EXPECT_EQ(co64->atom->SaveToMemory(small.data(), static_cast<std::int64_t>(small.size())), E_FAIL);
    EXPECT_TRUE(debug.Has("rqv: Error in TQTco64Atom.SaveToMemory - insufficient memory."));
  }

  TQTstcoAtom copy(nullptr);
  // The copy takes the current entries, including the 77 set above, and not the bytes first
  // loaded.
  EXPECT_EQ(copy.AssignAtom(stco->atom.get(), nullptr), S_OK);
  EXPECT_EQ(copy.EntriesCount(), 3);
  EXPECT_EQ(copy.GetChunkOffset32Entry(1)->ChunkOffset, 77u);
  EXPECT_EQ(copy.AssignAtom(co64->atom.get(), nullptr), E_FAIL);
}

// A table cut short (a count of 5 over the bytes of 2 entries) keeps no
// entries; what the writer makes of it must read back whole.
template <class T>
void CheckWrittenCount(const Bytes& stored) {
  test::DebugCapture debug;
  auto loaded = LoadAtomAtZero<T>(stored);
  // The buffer has room for the original table, so the save cannot fail for lack of space and the
  // check is about the count alone.
  Bytes out(stored.size());
  EXPECT_EQ(loaded->atom->SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), S_OK);
  // The count follows 8 bytes of header and 4 of version and flags.
  EXPECT_EQ(ReadBE32(out.data() + 12), static_cast<std::uint32_t>(loaded->atom->EntriesCount()));
  // If the claimed count of 5 were written, this load would find the table cut short again and
  // fail.
  EXPECT_EQ(LoadAtomAtZero<T>(out)->result, S_OK);
}

TEST(SampleTables, ChunkOffsetWritersCountTheEntriesTheyHold) {
  CheckWrittenCount<TQTstcoAtom>(Box("stco").full(0, 0).u32(5).u32(48).u32(64).Build());
  CheckWrittenCount<TQTco64Atom>(Box("co64").full(0, 0).u32(5).u64(48).u64(64).Build());
}

TEST(SampleTables, CompositionShiftAndDependencyRoundTrips) {
  // Five signed words make the box 8 + 4 + 20 = 32 bytes long. The second and fifth are 0xFFFFFFFE
  // and 0xFFFFFFFB, that is -2 and -5.
  const Bytes cslg = Box("cslg").full(0, 0).u32(1).u32(0xFFFFFFFE).u32(3).u32(4).u32(0xFFFFFFFB).Build();
  auto c = LoadAtomAtZero<TQTcslgAtom>(cslg);
  ASSERT_EQ(c->result, S_OK);
  EXPECT_EQ(c->atom->QTCompositionShiftLeastGreatestAtom().leastDecodeToDisplayDelta, -2);
  EXPECT_EQ(c->atom->QTCompositionShiftLeastGreatestAtom().displayEndTime, -5);
  Bytes out(32);
  EXPECT_EQ(c->atom->SaveToMemory(out.data(), 32), S_OK);
  EXPECT_EQ(out, cslg);
  {
    test::DebugCapture debug;
    EXPECT_EQ(c->atom->SaveToMemory(out.data(), 31), E_FAIL);
    EXPECT_TRUE(debug.Has("rqv: Error in TQTcslgAtom.SaveToMemory - invalid memory block size."));
  }
  EXPECT_EQ(LoadAtomAtZero<TQTcslgAtom>(Box("cslg").full(0, 0).u32(1).Build())->reports.Ids(), std::vector<std::int32_t>{855});

  // A byte holds four 2-bit fields: reserved, depends_on, is_depended_on and has_redundancy, from
  // the top down. 0x24 is 00 10 01 00, 0x1B is 00 01 10 11 and 0xC0 has just the reserved bits
  // set.
  const Bytes sdtp = Box("sdtp").full(0, 0).u8(0x24).u8(0x1B).u8(0xC0).Build();
  auto s = LoadAtomAtZero<TMP4sdtpBox>(sdtp);
  ASSERT_EQ(s->result, S_OK);
  // The box stores no count; it follows from the size, 15 bytes less the 12 of header, version and
  // flags.
  ASSERT_EQ(s->atom->SamplesCount(), 3);
  EXPECT_EQ(s->atom->GetSampleEntry(0)->sample_depends_on, 2u);
  EXPECT_EQ(s->atom->GetSampleEntry(0)->sample_is_depended_on, 1u);
  EXPECT_EQ(s->atom->GetSampleEntry(1)->sample_has_redundancy, 3u);
  EXPECT_EQ(s->atom->GetSampleEntry(2)->reserved, 3u);
  EXPECT_EQ(s->atom->GetSampleEntry(3), nullptr);
  Bytes sdtpOut(sdtp.size());
  EXPECT_EQ(s->atom->SaveToMemory(sdtpOut.data(), static_cast<std::int64_t>(sdtpOut.size())), S_OK);
  EXPECT_EQ(sdtpOut, sdtp);
  TsdtpSampleEntry e{0, 1, 2, 3};
  s->atom->SetSampleEntry(1, e);
  // There is no entry 9, so this call must leave the list as it is.
  s->atom->SetSampleEntry(9, e);
  EXPECT_EQ(s->atom->GetSampleEntry(1)->sample_is_depended_on, 2u);
  TMP4sdtpBox copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(s->atom.get(), nullptr), S_OK);
  EXPECT_EQ(copy.SamplesCount(), 3);
  // A size field past the bytes handed in: only the bytes present are read.
  Bytes cut = Box("sdtp").full(0, 0).u8(1).u8(2).sizeField(100).Build();
  EXPECT_EQ(LoadAtomAtZero<TMP4sdtpBox>(cut)->atom->SamplesCount(), 2);
  // Two payload bytes are fewer than the 4 of version and flags, which makes the box incomplete.
  EXPECT_EQ(LoadAtomAtZero<TMP4sdtpBox>(Box("sdtp").u16(0).Build())->reports.Ids(), std::vector<std::int32_t>{808});
}

TEST(SampleTables, AuxiliaryInformationSizesAndOffsets) {
  // saiz of 17 bytes with a default size: no list.
  auto a = LoadAtomAtZero<TMP4saizBox>(Box("saiz").full(0, 0).u8(8).u32(100).Build());
  EXPECT_EQ(a->result, S_OK);
  EXPECT_TRUE(a->reports.records.empty());
  // The sample count of 100 remains in the record while the list is empty, because the default
  // size of 8 covers the samples. The list length therefore cannot serve as the number of samples.
  EXPECT_EQ(a->atom->sample_info_size_Count(), 0);
  EXPECT_EQ(a->atom->SampleAuxiliaryInformationSizesBox().sample_count, 100u);
  // Flags bit 0: aux_info_type and its parameter come first.
  auto b = LoadAtomAtZero<TMP4saizBox>(Box("saiz").full(0, 1).code("cenc").u32(7).u8(0).u32(3).u8(16).u8(0).u8(200).Build());
  EXPECT_EQ(b->result, S_OK);
  EXPECT_EQ(b->atom->SampleAuxiliaryInformationSizesBox().aux_info_type, fourcc("cenc"));
  EXPECT_EQ(b->atom->SampleAuxiliaryInformationSizesBox().aux_info_type_parameter, 7u);
  ASSERT_EQ(b->atom->sample_info_size_Count(), 3);
  // 200 does not fit a signed byte, so this also shows that sizes are read as unsigned.
  EXPECT_EQ(b->atom->Getsample_info_sizeEntry(2), 200);
  // Past the end the result is 0, which is also the real size of entry 1, so callers must compare
  // the index with the count to tell the two apart.
  EXPECT_EQ(b->atom->Getsample_info_sizeEntry(3), 0);
  auto c = LoadAtomAtZero<TMP4saizBox>(Box("saiz").full(0, 0).u8(0).u32(3).u8(16).Build());
  EXPECT_EQ(c->result, E_FAIL);
  EXPECT_EQ(c->reports.Ids(), std::vector<std::int32_t>{813});
  EXPECT_EQ(c->reports.records[0].message, "Incomplete saiz box. Box path: saiz");
  // Flag bit 0 promises 8 bytes of type and parameter, but just 5 bytes follow.
  EXPECT_EQ(LoadAtomAtZero<TMP4saizBox>(Box("saiz").full(0, 1).u8(0).u32(3).Build())->reports.Ids(), std::vector<std::int32_t>{813});
  Bytes buffer(64);
  // The buffer is large enough, so E_NOTIMPL is about the missing writer and not about the size.
  EXPECT_EQ(b->atom->SaveToMemory(buffer.data(), 64), E_NOTIMPL);
  TMP4saizBox copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(b->atom.get(), nullptr), S_OK);
  EXPECT_EQ(copy.sample_info_size_Count(), 3);

  // Version 1 stores 64-bit offsets, and 0x100000000 would be lost in 32 bits. The version 0 box
  // below stores 32-bit ones.
  auto v1 = LoadAtomAtZero<TMP4saioBox>(Box("saio").full(1, 0).u32(2).u64(0x100000000ull).u64(5).Build());
  EXPECT_EQ(v1->result, S_OK);
  ASSERT_EQ(v1->atom->offset_Count(), 2);
  EXPECT_EQ(v1->atom->GetOffsetEntry(0), 0x100000000ll);
  EXPECT_EQ(v1->atom->GetOffsetEntry(1), 5);
  EXPECT_EQ(v1->atom->GetOffsetEntry(2), 0);
  auto v0 = LoadAtomAtZero<TMP4saioBox>(Box("saio").full(0, 1).code("cbcs").u32(0).u32(2).u32(0xFFFFFFF0).u32(9).Build());
  EXPECT_EQ(v0->result, S_OK);
  EXPECT_EQ(v0->atom->SampleAuxiliaryInformationOffsetsBox().aux_info_type, fourcc("cbcs"));
  ASSERT_EQ(v0->atom->offset_Count(), 2);
  // The 32-bit value is widened without a sign; read as signed it would be -16.
  EXPECT_EQ(v0->atom->GetOffsetEntry(0), 0xFFFFFFF0ll);
  auto cut = LoadAtomAtZero<TMP4saioBox>(Box("saio").full(1, 0).u32(2).u64(1).Build());
  EXPECT_EQ(cut->result, E_FAIL);
  EXPECT_EQ(cut->reports.Ids(), std::vector<std::int32_t>{812});
  // Unlike the stss and stsz records above, which keep the declared count, this one shows 0 after
  // a cut table.
  EXPECT_EQ(cut->atom->SampleAuxiliaryInformationOffsetsBox().entry_count, 0u);
  EXPECT_EQ(cut->atom->offset_Count(), 0);
  EXPECT_EQ(v1->atom->SaveToMemory(buffer.data(), 64), E_NOTIMPL);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

TEST(SampleSizes, GroupSizesAtBlockEdgesOfTheStoredSums) {
  // Lists ending just before, on and after a 64-sample edge of the stored sums.
  for (std::size_t n : {0, 1, 63, 64, 65, 127, 128, 129}) {
    std::vector<std::uint32_t> sizes(n);
    // The sizes are nonzero and differ from each other, so a sample skipped or counted twice at an
    // edge changes the sum.
    for (std::size_t i = 0; i < n; ++i) sizes[i] = static_cast<std::uint32_t>(i * 7 + 3);
    auto stsz = LoadAtomAtZero<TQTstszAtom>(Stsz(0, sizes));
    for (std::size_t start = 0; start <= n; ++start) {
      // Nothing, one sample, exactly up to the end, and beyond it. With 64 samples, start 63 and
      // count 6, only the last size, 63 * 7 + 3 = 444, may be counted.
      for (std::size_t count : {std::size_t{0}, std::size_t{1}, n - start, n + 5}) {
        std::int64_t expected = 0;
        for (std::size_t k = start; k < std::min(n, start + count); ++k) expected += sizes[k];
        std::int64_t size = -1;
        ASSERT_EQ(stsz->atom->GetSamplesGroupSize(static_cast<std::int64_t>(start), static_cast<std::int64_t>(count), size), S_OK);
        EXPECT_EQ(size, expected) << n << " " << start << " " << count;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
