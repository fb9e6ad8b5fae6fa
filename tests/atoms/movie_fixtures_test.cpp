// The movie atoms of the committed fixtures against an independent reading
// of the same files (their ffprobe packet listings and stream lists).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "box_walker.h"
#include "capture.h"
#include "packets.h"

namespace tessaly {
namespace {

struct Packet {
  // Times are in units of the stream's time base; pos is the byte offset in the file.
  std::int64_t pts = 0, dts = 0, duration = 0, size = 0, pos = 0;
  bool key = false;
};

// stream index -> packets in file order. Lines: stream_index,pts,dts,duration,size,pos,flags.
std::map<int, std::vector<Packet>> ReadPacketsByStream(const std::string& path) {
  std::map<int, std::vector<Packet>> out;
  for (const auto& f : test::ReadCsvRows(path)) {
    // Rows with fewer than seven fields are skipped, since the code below reads up to f[6].
    if (f.size() < 7) continue;
    // Empty and N/A fields become 0, so a missing value looks the same as a real zero. A packet
    // counts as a key frame when its flags begin with K.
    auto num = [](const std::string& s) { return s.empty() || s == "N/A" ? 0 : std::stoll(s); };
    Packet p{num(f[1]), num(f[2]), num(f[3]), num(f[4]), num(f[5]), !f[6].empty() && f[6][0] == 'K'};
    out[std::stoi(f[0])].push_back(p);
  }
  return out;
}

// stream index -> time base denominator, from the reduced stream list.
std::map<int, std::int64_t> ReadTimeBases(const std::string& path) {
  std::map<int, std::int64_t> out;
  std::ifstream in(path);
  std::string line;
  int index = -1;
  // The list is scanned as text, not parsed as JSON. An index line has to come before the
  // time_base line of the same stream, because the last index seen is the one the denominator is
  // stored under. The offsets 8 and 16 are the lengths of the searched strings. A time base whose
  // numerator is not 1 leaves no entry.
  while (std::getline(in, line)) {
    if (auto p = line.find("\"index\":"); p != std::string::npos) index = std::stoi(line.substr(p + 8));
    if (auto p = line.find("\"time_base\": \"1/"); p != std::string::npos) out[index] = std::stoll(line.substr(p + 16));
  }
  return out;
}

// Picks the movie files that have a packet listing beside them; a fixture without one is left out
// of the suite without any message.
std::vector<std::string> ContainerFixtures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(TESSALY_FIXTURES_DIR)) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if ((ext == ".mp4" || ext == ".mov" || ext == ".3gp" || ext == ".f4v" || ext == ".ismv" || ext == ".m4s") &&
        std::filesystem::exists(e.path().string() + ".packets.csv"))
      names.push_back(name);
  }
  // Directory iteration has no defined order, so sorting keeps the order of the test instances
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

// One sample as the tables give it, walked chunk by chunk.
struct TableSample {
  std::int64_t offset, size;
  bool sync;
  std::int64_t duration;
  std::int64_t compositionOffset;
};

// Rebuilds the sample list in two passes. The first walks the chunks and sets offset, size and
// sync flag; the second spreads the run-length coded durations and composition offsets over the
// samples found. The result is empty when stsz or stsc is missing.
std::vector<TableSample> SamplesFromTables(const TQTstblAtom& stbl) {
  std::vector<TableSample> out;
  const TQTstszAtom* stsz = stbl.QTstszAtom();
  const TQTstscAtom* stsc = stbl.QTstscAtom();
  if (stsz == nullptr || stsc == nullptr) return out;
  // The 32-bit chunk table is used when present, otherwise the 64-bit one, so a track that has
  // stsz and stsc must also have one of these two.
  const int chunks = stbl.QTstcoAtom() ? stbl.QTstcoAtom()->EntriesCount() : stbl.QTco64Atom()->EntriesCount();
  for (int c = 0; c < chunks && static_cast<std::int64_t>(out.size()) < stsz->SamplesCount(); ++c) {
    std::int64_t offset = stbl.QTstcoAtom() ? std::int64_t{stbl.QTstcoAtom()->GetChunkOffset32Entry(c)->ChunkOffset}
                                            : stbl.QTco64Atom()->GetChunkOffset64Entry(c)->ChunkOffset;
    // Chunk and sample numbers are zero-based here. With two samples per chunk, chunk 0 gives
    // first 0 and count 2, chunk 1 gives first 2. The first sample must equal the number collected
    // so far, which shows that chunks follow each other without gaps or overlap.
    std::int64_t first = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(stsc->GetChunkSampleInfo(c, first, count), S_OK);
    EXPECT_EQ(first, static_cast<std::int64_t>(out.size())) << "chunk " << c;
    for (std::uint32_t k = 0; k < count && static_cast<std::int64_t>(out.size()) < stsz->SamplesCount(); ++k) {
      const std::int64_t i = static_cast<std::int64_t>(out.size());
      const std::int64_t size = stsz->GetSampleSizeEntry(i)->SampleSize;
      // A track without a sync table has sync samples throughout.
      const bool sync = stbl.QTstssAtom() == nullptr || stbl.QTstssAtom()->IsSampleSync(i);
      out.push_back({offset, size, sync, 0, 0});
      // Samples lie back to back within a chunk: a chunk at 100 with sizes 10 and 20 puts its
      // samples at 100 and 110. The next chunk starts again from its own table offset.
      offset += size;
    }
  }
  // Durations and composition offsets run-length coded.
  auto expand = [&](int entries, auto entryAt, auto set) {
    // The sample index runs on across entries, so {2, 100} followed by {1, 50} gives 100, 100, 50.
    // The bound on out.size() keeps a table that counts too many samples from writing past the
    // list; samples beyond the last entry keep their 0.
    std::size_t i = 0;
    for (int e = 0; e < entries; ++e) {
      const auto [count, value] = entryAt(e);
      for (std::int64_t k = 0; k < count && i < out.size(); ++k) set(out[i++], value);
    }
  };
  if (const TQTsttsAtom* stts = stbl.QTsttsAtom()) {
    expand(stts->EntriesCount(),
           [&](int e) { return std::pair<std::int64_t, std::int64_t>{stts->GetTimeToSampleEntry(e)->SampleCount,
                                                                     stts->GetTimeToSampleEntry(e)->SampleDuration}; },
           [](TableSample& s, std::int64_t v) { s.duration = v; });
  }
  if (const TQTcttsAtom* ctts = stbl.QTcttsAtom()) {
    expand(ctts->EntriesCount(),
           [&](int e) {
             return std::pair<std::int64_t, std::int64_t>{ctts->GetCompositionTimeToSampleEntry(e)->SampleCount,
                                                          ctts->GetCompositionTimeToSampleEntry(e)->SampleOffset};
           },
           [](TableSample& s, std::int64_t v) { s.compositionOffset = v; });
  }
  return out;
}

// Each instance gets the name of one fixture file as its parameter.
class MovieFixtures : public ::testing::TestWithParam<std::string> {};

// Each track is checked in three steps: the samples rebuilt from the tables against the packet
// listing, then the track's own sample list against those samples, then the chunk list. Fragmented
// files and tracks without listed packets leave the loop early, so the last two steps do not run
// for them.
TEST_P(MovieFixtures, SampleTablesAgreeWithTheIndependentReading) {
  const std::string path = test::FixturePath(GetParam());
  TQuickTimeParser parser;
  test::ReportCollector reports;
  // The collector has to be attached before LoadFile, because the reports arrive during loading.
  parser.SetReportFunction(reports.Function());
  ASSERT_EQ(parser.LoadFile(path), S_OK);
  // Type 1 is the sole report type accepted for these files; an error, type 3, would fail here
  // with its message.
  for (const auto& r : reports.records) EXPECT_EQ(r.type, 1) << r.id << " " << r.message;
  const std::vector<std::uint8_t> fileBytes = test::ReadFileBytes(path);
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  if (moov == nullptr) GTEST_SKIP() << "no movie atom";
  const auto packets = ReadPacketsByStream(path + ".packets.csv");
  const auto timeBases = ReadTimeBases(path + ".streams.json");

  if (moov->TracksCount() > 0) {
    ASSERT_NE(moov->QTmvhdAtom(), nullptr);
  }
  // The track position is also used as the stream index in both listings, and the track ID must be
  // one more than it. A fixture whose IDs do not run 1, 2, 3 in order fails here.
  for (int t = 0; t < moov->TracksCount(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    TQTtrakAtom* track = moov->GetTrack(t);
    ASSERT_NE(track->QTtkhdAtom(), nullptr);
    EXPECT_EQ(track->TrackID(), static_cast<std::uint32_t>(t + 1));
    ASSERT_NE(track->QTmdiaAtom(), nullptr);
    ASSERT_NE(track->QTmdiaAtom()->QTmdhdAtom(), nullptr);
    if (timeBases.count(t)) {
      EXPECT_EQ(track->QTmdiaAtom()->QTmdhdAtom()->QTMediaHeader().TimeScale, timeBases.at(t));
    }
    const TQTstblAtom* stbl = track->SampleTable();
    ASSERT_NE(stbl, nullptr);

    const std::vector<TableSample> samples = SamplesFromTables(*stbl);
    // A named empty vector lets the conditional below bind a reference to either choice without
    // copying the packets.
    const std::vector<Packet> none;
    const std::vector<Packet>& listed = packets.count(t) ? packets.at(t) : none;
    if (listed.empty() && !samples.empty()) {
      // The independent reader turns chapter text tracks into chapters, not packets.
      EXPECT_EQ(track->GetTrackType(), fourcc("text"));
      continue;
    }
    const std::uint32_t type = track->GetTrackType();
    // It marks every sample of tracks other than video and sound as a key frame.
    const bool keysFromTable = type == fourcc("vide") || type == fourcc("soun");
    // It drops a composition offset table holding offsets beyond 2^28 as invalid.
    bool offsetsUsable = true;
    // One offset of 268435456 or more in magnitude condemns the whole table, so the comparison
    // further down then expects 0 for every sample, not just for that one.
    for (const auto& s : samples) offsetsUsable = offsetsUsable && std::llabs(s.compositionOffset) < (1 << 28);
    if (parser.IsFragmented()) {
      // Fragment samples are checked with the fragment boxes. Samples the
      // movie's own tables hold (a first fragment written into the moov) come
      // first in the listing.
      ASSERT_LE(samples.size(), listed.size());
      for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].offset, listed[i].pos) << "sample " << i;
        EXPECT_EQ(samples[i].size, listed[i].size) << "sample " << i;
      }
      continue;
    }
    // The reader also counts QuickTime's partial sync samples (stps, open-GOP
    // I pictures) as key frames; the atom model keeps stps header-only.
    std::set<std::int64_t> partialSyncSamples;
    // Since the model does not hold the stps entries, they are read from the raw file bytes.
    if (const TQTBaseAtom* stps = stbl->FindChild<TQTBaseAtom>(fourcc("stps")); stps != nullptr) {
      const std::int64_t at = stps->AtomOffset();
      // Reads a big-endian value, and gives 0 instead of running past the end of the file.
      const auto u32 = [&](std::int64_t pos) {
        return pos + 4 <= static_cast<std::int64_t>(fileBytes.size()) ? (std::uint32_t{fileBytes[pos]} << 24 | std::uint32_t{fileBytes[pos + 1]} << 16 |
                       std::uint32_t{fileBytes[pos + 2]} << 8 | fileBytes[pos + 3]) : 0u;
      };
      // The entry count follows 8 bytes of header and 4 of version and flags, and the entries
      // begin at byte 16. The second loop condition stops at the end of the atom even if the count
      // claims more: an atom of 24 bytes yields two entries at most.
      const std::int64_t count = u32(at + 12);
      for (std::int64_t k = 0; k < count && at + 16 + 4 * k + 4 <= at + stps->GetAtomSize(); ++k)
        partialSyncSamples.insert(u32(at + 16 + 4 * k));
    }
    const TQTstszAtom* stsz = stbl->QTstszAtom();
    ASSERT_NE(stsz, nullptr);
    // A nonzero common sample size in stsz means that all samples of the track have that size.
    const bool constantSound = track->GetTrackType() == fourcc("soun") && stsz->QTSampleSizeAtom().SampleSize != 0;
    std::int64_t tableBytes = 0, listedBytes = 0;
    for (const auto& s : samples) tableBytes += s.size;
    for (const auto& p : listed) listedBytes += p.size;
    // With samples regrouped into packets there is no one-to-one match, so just the byte totals
    // and the starting position can be compared.
    if (constantSound) {
      // The independent reader gathers such samples into larger packets.
      EXPECT_EQ(tableBytes, listedBytes);
      ASSERT_FALSE(listed.empty());
      EXPECT_EQ(listed.front().pos, samples.front().offset);
    } else {
      // The independent reader leaves out samples that start at or after the
      // end of the track's edit; all others it lists in order.
      ASSERT_LE(listed.size(), samples.size());
      if (listed.size() < samples.size()) {
        const TQTelstAtom* elst = nullptr;
        TQTBaseAtom* edts = nullptr;
        if (track->FindAtom(fourcc("edts"), edts)) elst = edts->FindChild<TQTelstAtom>(fourcc("elst"));
        ASSERT_NE(elst, nullptr);
        // The end computed below is right for a single edit only, so other edit lists must fail
        // here first.
        ASSERT_EQ(elst->EditListCount(), 1);
        const TEditListEntry& edit = *elst->GetEditListEntry(0);
        // The edit's duration is in movie units and its media time in media units. Multiplying
        // before dividing keeps the precision of the integer arithmetic. For a media time of 1024,
        // a duration of 1200, a movie scale of 600 and a media scale of 48000 the end is 1024 +
        // 1200 * 48000 / 600 = 97024.
        const std::int64_t editEnd =
            edit.MediaTime + static_cast<std::int64_t>(edit.TrackDuration) *
                                 track->QTmdiaAtom()->QTmdhdAtom()->QTMediaHeader().TimeScale /
                                 moov->QTmvhdAtom()->QTMovieHeader().TimeScale;
        // Decode time is the running sum of the durations. It is added up over the listed samples
        // too, so that it is correct once the first unlisted one is reached.
        std::int64_t dts = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
          if (i >= listed.size()) {
            EXPECT_GE(dts, editEnd) << "unlisted sample " << i;
          }
          dts += samples[i].duration;
        }
      }
      for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(samples[i].offset, listed[i].pos);
        EXPECT_EQ(samples[i].size, listed[i].size);
        // The stps entries number samples from 1, while i counts from 0.
        const bool partialSync = partialSyncSamples.count(static_cast<std::int64_t>(i + 1)) > 0;
        EXPECT_EQ(keysFromTable ? samples[i].sync || partialSync : true, listed[i].key);
        // The last listed duration follows the reader's own rules for the track end.
        if (i + 1 < listed.size()) {
          EXPECT_EQ(samples[i].duration, listed[i].duration);
        }
        // The difference between presentation and decode time is the composition offset; samples
        // of a track without a ctts table carry 0.
        EXPECT_EQ(offsetsUsable ? samples[i].compositionOffset : 0, listed[i].pts - listed[i].dts);
      }
    }

    // The track's own sample list agrees with the tables.
    const auto& list = track->TrackSampleInfoList();
    // Sound with a common sample size of 1 byte gets one single list entry. Other tracks list
    // their samples up to a cap of 10001, so for longer tracks the loop below compares just the
    // beginning.
    if (constantSound && stsz->QTSampleSizeAtom().SampleSize == 1) {
      EXPECT_EQ(list.size(), 1u);
    } else {
      EXPECT_EQ(list.size(), std::min<std::size_t>(samples.size(), 10001));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].Offset, samples[i].offset) << i;
      EXPECT_EQ(list[i].Size, samples[i].size) << i;
      // Type 5 stands for a sync sample and 6 for a non-sync one; 7 is used when the track has no
      // sync table to tell them apart.
      EXPECT_EQ(list[i].SampleType, stbl->QTstssAtom() ? (samples[i].sync ? 5 : 6) : 7) << i;
    }
    // Chunks: each starts at its first sample, and their bytes add up.
    ASSERT_TRUE(track->BuildTrackChunkInfoList());
    std::int64_t chunkBytes = 0;
    for (int c = 0; c < track->TrackChunkInfoCount(); ++c) chunkBytes += track->GetTrackChunkInfo(c)->Size;
    EXPECT_EQ(chunkBytes, tableBytes);
    if (!samples.empty()) {
      EXPECT_EQ(track->GetTrackChunkInfo(0)->Offset, samples.front().offset);
    }
  }
}

// Every atom that writes its body, whatever its class: written twice over
// different fill bytes, a byte that comes out the same both times was
// written, and every byte of such an atom must be, as the file has it.
TEST_P(MovieFixtures, WritersReproduceTheFileBytes) {
  const std::string path = test::FixturePath(GetParam());
  const auto bytes = test::ReadFileBytes(path);
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(path), S_OK);
  int written = 0;
  // A std::function is needed because the lambda calls itself. Children are visited before any of
  // the early returns, so a container that is skipped still has its contents checked.
  std::function<void(const TQTBaseAtom&)> visit = [&](const TQTBaseAtom& atom) {
    for (const auto& c : atom.ChildAtoms()) visit(*c);
    const std::int64_t size = atom.GetAtomSize();
    // Left out are the root, which has no owner, atoms that are nothing but a header, and atoms
    // whose size reaches past the end of the file, since there would be no complete bytes to
    // compare with.
    if (atom.OwnerAtom() == nullptr || size <= atom.HeaderSize() ||
        atom.AtomOffset() + size > static_cast<std::int64_t>(bytes.size()))
      return;
    std::vector<std::uint8_t> low(static_cast<std::size_t>(size), 0x00), high(static_cast<std::size_t>(size), 0xFF);
    // An atom that refuses to save is skipped and not counted as a failure.
    if (atom.SaveToMemory(low.data(), size) != S_OK || atom.SaveToMemory(high.data(), size) != S_OK) return;
    const auto header = static_cast<std::size_t>(atom.HeaderSize());
    // An untouched byte stays 00 in one buffer and FF in the other. A body that really consists of
    // zeros shows 00 in both, so it is not mistaken for an unwritten one.
    if (std::equal(low.begin() + header, low.end(), std::vector<std::uint8_t>(low.size() - header, 0x00).begin()) &&
        std::equal(high.begin() + header, high.end(), std::vector<std::uint8_t>(high.size() - header, 0xFF).begin()))
      return;  // the header only
    const std::vector<std::uint8_t> in(bytes.begin() + atom.AtomOffset(), bytes.begin() + atom.AtomOffset() + size);
    // Both copies must match the file: a byte the writer missed could agree with one fill value by
    // chance, but not with both.
    EXPECT_EQ(low, in) << atom.GetAtomPathString();
    EXPECT_EQ(high, in) << atom.GetAtomPathString();
    ++written;
  };
  visit(*parser.MainAtom());
  // Keeps the test from passing on a movie file in which no atom was compared at all.
  if (parser.MovieAtom() != nullptr) {
    EXPECT_GT(written, 0);
  }
}

TEST_P(MovieFixtures, ContainerChildrenMatchAnIndependentWalk) {
  const std::string path = test::FixturePath(GetParam());
  const auto bytes = test::ReadFileBytes(path);
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(path), S_OK);
  // Both walks descend into these types and no others. Whatever the parser builds below another
  // type is left out of its list in the same way, so the two lists stay comparable.
  const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "mvex", "mfra"};
  std::vector<test::WalkedBox> walked;
  test::WalkBoxes(bytes, 0, static_cast<std::int64_t>(bytes.size()), 0,
                  [&](const std::string& type, std::int64_t) -> std::int64_t { return containers.count(type) ? 0 : -1; },
                  walked);
  std::vector<test::WalkedBox> ours;
  // Records an atom before its children, in file order, which is the order the comparison by
  // position relies on. The depth catches a child attached at the wrong level.
  std::function<void(const TQTBaseAtom&, int)> visit = [&](const TQTBaseAtom& a, int depth) {
    ours.push_back({a.AtomOffset(), a.GetAtomSize(), FourCCToString(a.AtomType()), depth});
    if (containers.count(FourCCToString(a.AtomType())))
      for (const auto& c : a.ChildAtoms()) visit(*c, depth + 1);
  };
  for (const auto& top : parser.MainAtom()->ChildAtoms()) visit(*top, 0);
  // Has to stop the test on a mismatch, because the loop indexes both lists by the same counter.
  ASSERT_EQ(ours.size(), walked.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].offset, walked[i].offset) << walked[i].type;
    EXPECT_EQ(ours[i].size, walked[i].size) << walked[i].type;
    EXPECT_EQ(ours[i].type, walked[i].type);
    EXPECT_EQ(ours[i].depth, walked[i].depth) << walked[i].type;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MovieFixtures, ::testing::ValuesIn(ContainerFixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // clip.mp4 becomes clip_mp4. Two files differing just in punctuation
                           // would end up with the same name, which GoogleTest rejects.
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tessaly
