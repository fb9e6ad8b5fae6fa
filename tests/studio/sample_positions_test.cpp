// The exported sample tables reproduce every sample's position and size as
// the independent packet listings of the fixtures (tests/fixtures/*.packets.csv)
// give them, and the time-to-sample rows their decoding time steps. This also
// shows that the export is never cut by the tree's row limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "packets.h"
#include "presentation/field_lines.h"
#include "structure_text.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

struct Sample {
  std::int64_t pos;
  std::int64_t size;
  bool operator==(const Sample&) const = default;
};

// Adjacent pieces joined into one.
std::vector<Sample> Joined(const std::vector<Sample>& pieces) {
  std::vector<Sample> out;
  for (const Sample& s : pieces) {
    if (!out.empty() && out.back().pos + out.back().size == s.pos) {
      out.back().size += s.size;
    } else {
      out.push_back(s);
    }
  }
  return out;
}

struct Track {
  std::string type;  // from the header line: VIDEO, AUDIO, ...
  std::vector<std::int64_t> sizes;
  std::int64_t constantSize = 0;
  std::int64_t constantCount = 0;
  std::vector<std::array<std::int64_t, 3>> sampleToChunk;
  std::vector<std::int64_t> chunkOffsets;
  std::vector<std::int64_t> durations;

  std::vector<Sample> Samples() const {
    std::vector<Sample> out;
    std::size_t next = 0;
    const std::int64_t count = constantSize != 0 ? constantCount : static_cast<std::int64_t>(sizes.size());
    for (std::size_t chunk = 0; chunk < chunkOffsets.size(); ++chunk) {
      std::int64_t perChunk = 0;
      for (const auto& e : sampleToChunk)
        if (e[0] <= static_cast<std::int64_t>(chunk) + 1) perChunk = e[1];
      std::int64_t pos = chunkOffsets[chunk];
      for (std::int64_t k = 0; k < perChunk && static_cast<std::int64_t>(next) < count; ++k, ++next) {
        const std::int64_t size = constantSize != 0 ? constantSize : sizes[next];
        out.push_back({pos, size});
        pos += size;
      }
    }
    return out;
  }
};

std::vector<Track> TracksOf(const std::string& text) {
  static const std::regex kTrak(R"(^ *0x[0-9A-F]{16} trak <Size.*\[(.*)\]$)");
  static const std::regex kStsz(R"(^ *0x[0-9A-F]{16} stsz <Size)");
  static const std::regex kField(R"(^ *(Sample Size|Number Of Entries) +: (\d+)$)");
  static const std::regex kSize(R"(^ *\( *\d+\) Sample Size : +(\d+)$)");
  static const std::regex kChunkRun(
      R"(^ *\( *\d+\) First Chunk : +(\d+), Samples Per Chunk : +(\d+), Sample Description ID : +(\d+)$)");
  static const std::regex kOffset(R"(^ *\( *\d+\) Chunk Offset : +0x([0-9A-F]+)$)");
  static const std::regex kTime(R"(^ *\( *\d+\) Sample Count : +(-?\d+), Sample Duration : +(-?\d+)$)");
  std::vector<Track> tracks;
  bool inStsz = false;
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, m, kTrak)) {
      tracks.emplace_back();
      tracks.back().type = m[1];
      inStsz = false;
      continue;
    }
    if (tracks.empty()) continue;
    Track& t = tracks.back();
    if (line.find(" <Size : ") != std::string::npos) {
      inStsz = std::regex_search(line, kStsz);
    } else if (inStsz && std::regex_match(line, m, kField)) {
      (m[1] == "Sample Size" ? t.constantSize : t.constantCount) = std::stoll(m[2]);
    } else if (std::regex_match(line, m, kSize)) {
      t.sizes.push_back(std::stoll(m[1]));
    } else if (std::regex_match(line, m, kChunkRun)) {
      t.sampleToChunk.push_back({std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])});
    } else if (std::regex_match(line, m, kOffset)) {
      t.chunkOffsets.push_back(static_cast<std::int64_t>(std::stoull(m[1], nullptr, 16)));
    } else if (std::regex_match(line, m, kTime)) {
      for (std::int64_t k = 0; k < std::stoll(m[1]); ++k) t.durations.push_back(std::stoll(m[2]));
    }
  }
  return tracks;
}

struct Packet {
  Sample sample;
  std::int64_t dts;
};

// stream index -> packets in listing order (decoding order per stream).
std::map<int, std::vector<Packet>> PacketsOf(const fs::path& csv) {
  std::map<int, std::vector<Packet>> out;
  for (const auto& f : test::ReadCsvRows(csv.string())) {
    // stream_index,pts,dts,duration,size,pos,flags
    if (f.size() < 6 || f[5] == "N/A" || f[4] == "N/A") continue;
    out[std::stoi(f[0])].push_back(
        {{std::stoll(f[5]), std::stoll(f[4])}, f[2] == "N/A" ? 0 : std::stoll(f[2])});
  }
  return out;
}

TEST(SamplePositions, ExportedTablesMatchThePacketListings) {
  // Limits of the tree must not touch the export.
  const std::int32_t saved = MAX_STSZ_ATOM_ITEMS_COUNT;
  MAX_STSZ_ATOM_ITEMS_COUNT = 0;
  MAX_STCO_ATOM_ITEMS_COUNT = 0;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(TESSALY_FIXTURES_DIR)) {
    const fs::path csv = entry.path();
    if (csv.filename().string().size() < 12 || !csv.filename().string().ends_with(".packets.csv")) continue;
    const std::string media = csv.filename().string().substr(0, csv.filename().string().size() - 12);
    // Media segments and raw video elementary streams have no sample tables.
    if (!fs::exists(fs::path(TESSALY_FIXTURES_DIR) / media) || media.ends_with(".m4s") ||
        media.ends_with(".m4v") || media.ends_with(".m2v") || media.ends_with(".m1v"))
      continue;
    const std::string text = test::ExportFixture(media);
    const std::vector<Track> tracks = TracksOf(text);
    // A fragmented file may keep its first fragment in the movie's tables.
    const bool movieExtends = text.find(" mvex ") != std::string::npos;
    const auto streams = PacketsOf(csv);
    for (const auto& [index, packets] : streams) {
      std::vector<Sample> expected;
      for (const Packet& p : packets) expected.push_back(p.sample);
      // Fragmented files keep their samples in the fragments, not the tables.
      bool found = false;
      for (const Track& t : tracks) {
        const std::vector<Sample> samples = t.Samples();
        if (samples.empty() || samples.front().pos != expected.front().pos) continue;
        found = true;
        const std::string where = media + " stream " + std::to_string(index);
        ASSERT_EQ(t.durations.size(), samples.size()) << where;
        if (movieExtends && samples.size() < expected.size()) {
          EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin())) << where;
        } else if (t.constantSize != 0 && samples.size() != expected.size()) {
          // Listings read constant-size audio in pieces of their own: compare the bytes covered.
          EXPECT_EQ(Joined(samples), Joined(expected)) << where;
        } else if (t.type == "VIDEO" || t.type == "AUDIO") {
          EXPECT_EQ(samples, expected) << where;
          for (std::size_t i = 0; i + 1 < packets.size(); ++i)
            EXPECT_EQ(t.durations[i], packets[i + 1].dts - packets[i].dts) << where << " #" << i;
        } else {
          // The listings leave out trailing empty text samples and some hint samples.
          ASSERT_LE(expected.size(), samples.size()) << where;
          EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin())) << where;
        }
        ++checked;
      }
      const bool fragmented = std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.Samples().empty(); });
      EXPECT_TRUE(found || fragmented) << media << ": no track holds the samples of stream " << index;
    }
  }
  MAX_STSZ_ATOM_ITEMS_COUNT = saved;
  MAX_STCO_ATOM_ITEMS_COUNT = saved;
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace tessaly
