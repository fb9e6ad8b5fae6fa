// The file tools end to end: the runner over the committed fixtures, checked
// against ffprobe's packet readings, and a table of failures.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atoms/codec_configuration.h"
#include "atoms/fourcc.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "packets.h"
#include "tool_test_files.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Box;
using test::Bytes;

// Starts the runner as a separate process for each command and compares its exit code, its output
// streams and the files it leaves with values derived from the fixtures. PacketBytes cuts the
// expected media out of a fixture at the positions its packet list gives, so those bytes do not
// depend on the parser. ParameterSets, TimingTables and ExpectSamePackets do use the parser, to
// find the atoms and samples to compare. Outputs go to temporary folders, and a fixture is copied
// there first when a command edits its file in place.
std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and reopens: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// code stays negative when the process did not exit normally, such as after a signal, so it cannot
// be mistaken for an exit code of the runner.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the runner through bash, after prefix (ulimit, a user switch).
ToolRun RunTool(const std::vector<std::string>& args, const std::string& prefix = "") {
  // mkstemp overwrites the X characters in place, so each string holds the real file name
  // afterwards. The descriptors are closed at once because the shell opens the files by name.
  std::string out = (fs::temp_directory_path() / "tessaly-runner-out-XXXXXX").string();
  std::string err = (fs::temp_directory_path() / "tessaly-runner-err-XXXXXX").string();
  ::close(mkstemp(out.data()));
  ::close(mkstemp(err.data()));
  // prefix is inserted unquoted because it is shell code, while the runner's path and arguments
  // are quoted to arrive unchanged.
  std::string command = prefix + Quote(TESSALY_FILE_TOOL_RUNNER);
  for (const std::string& a : args) command += " " + Quote(a);
  // bash opens these files before it starts the command, so a user switch in prefix does not
  // affect the right to write them.
  command += " >" + Quote(out) + " 2>" + Quote(err);
  // The second quoting makes the whole command one argument of bash -c. The shell that system
  // starts removes that layer, and bash then sees the inner quotes.
  const int status = std::system(("bash -c " + Quote(command)).c_str());
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = test::ReadFileText(out);
  run.err = test::ReadFileText(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// The bytes of stream's packets as the readings place them.
std::vector<Bytes> PacketBytes(const std::string& fixture, int stream) {
  const Bytes file = test::ReadFileBytes(test::FixturePath(fixture));
  std::vector<Bytes> packets;
  for (const test::Packet& p : test::ReadPackets(test::FixturePath(fixture + ".packets.csv"))) {
    if (p.stream != stream) continue;
    // EXPECT is used because ASSERT returns without a value, which a function with a result does
    // not allow.
    EXPECT_LE(p.pos + p.size, static_cast<std::int64_t>(file.size()));
    packets.emplace_back(file.begin() + p.pos, file.begin() + p.pos + p.size);
  }
  // Without this, a stream number that matches no packet could let a comparison of nothing with
  // nothing pass.
  EXPECT_FALSE(packets.empty()) << fixture;
  return packets;
}

// 4-byte NAL lengths as start codes (the fixtures' samples are well formed).
Bytes StartCodes(Bytes sample) {
  // Length and start code are both four bytes, so the sample keeps its size and can be changed in
  // place. A unit of 5 bytes at p = 0 has its length 00 00 00 05 replaced by 00 00 00 01, and p
  // moves to 9, the next length.
  for (std::size_t p = 0; p + 4 <= sample.size();) {
    // The length has to be read before the next line overwrites it, since it also gives the step
    // to the next unit.
    const std::uint32_t n = ReadBE32(&sample[p]);
    WriteBE32(&sample[p], 1);
    p += 4 + n;
  }
  return sample;
}

// The parameter sets a demultiplexed H.264 or HEVC track starts with, from the file's avcC or hvcC.
Bytes ParameterSets(const std::string& fixture) {
  TQuickTimeParser parser;
  EXPECT_EQ(parser.LoadFile(test::FixturePath(fixture)), S_OK);
  // Only the first track is looked at, so callers use this for fixtures whose video is track 0.
  const TQTstblAtom* stbl =
      parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"))->GetTrack(0)->SampleTable();
  const TQTBaseAtom* stsd = stbl->QTstsdAtom();
  Bytes out;
  auto unit = [&](const std::vector<std::uint8_t>& nal) {
    test::PutBytes(out, {0, 0, 0, 1});
    test::PutBytes(out, nal);
  };
  if (const auto* avcC = stsd->FindChild<TMP4avcCBox>(fourcc("avcC"))) {
    // The sequence set goes before the picture set that refers to it. Only the first of each is
    // taken.
    unit(avcC->GetSequenceParameter(0)->sequenceParameterSetNALUnit);
    unit(avcC->GetPictureParameter(0)->pictureParameterSetNALUnit);
  } else if (const auto* hvcC = stsd->FindChild<TMP4hvcCBox>(fourcc("hvcC"))) {
    const THEVCDecoderConfigurationRecord& r = hvcC->MP4HEVCDecoderConfigurationRecord();
    // The order is VPS, SPS, PPS, whatever order the arrays have in the box, with one unit from
    // each.
    for (int index : {r.VPSArrayIndex(), r.SPSArrayIndex(), r.PPSArrayIndex()}) unit(r.GethevcArray(index)->GethevcNalu(0)->nalUnit);
  }
  // A file with neither box fails here instead of giving an expectation without parameter sets.
  EXPECT_FALSE(out.empty()) << fixture;
  return out;
}

struct DemuxCase {
  const char* fixture;
  // Counts from 0 and serves both as the runner's argument and as the stream number in the packet
  // list. The output name carries the track ID instead, so track 1 gives trak2 in these fixtures.
  int track;
  const char* name;  // the output file name the runner prints
  // True when the samples are NAL units behind lengths: the output then begins with parameter sets
  // and has start codes. Otherwise the packets are expected unchanged.
  bool nal;
};

TEST(FileToolRunner, DemultiplexedTracksAreThePackets) {
  const DemuxCase cases[] = {
      {"h264_aac_moov_last.mp4", 0, "h264_aac_moov_last.trak1.avc1", true},
      {"h264_aac_moov_last.mp4", 1, "h264_aac_moov_last.trak2.mp4a", false},
      {"hevc_hvc1.mp4", 0, "hevc_hvc1.trak1.hvc1", true},
      {"mpeg2video.mp4", 0, "mpeg2video.trak1.mp4v", false},
      {"mpeg4_aac.mp4", 0, "mpeg4_aac.trak1.mp4v", false},
      {"mpeg4_aac.mp4", 1, "mpeg4_aac.trak2.mp4a", false},
      {"pcm_twos_stereo.mov", 0, "pcm_twos_stereo.trak1.twos", false},
      {"pcm_sowt_stereo.mov", 0, "pcm_sowt_stereo.trak1.sowt", false},
      {"co64.mp4", 0, "co64.trak1.avc1", true},
      {"two_mdats.mp4", 1, "two_mdats.trak2.mp4a", false},
  };
  for (const DemuxCase& c : cases) {
    test::TempFolder out;
    const ToolRun run = RunTool({"demux", test::FixturePath(c.fixture), std::to_string(c.track), out.Path().string()});
    ASSERT_EQ(run.code, 0) << c.fixture << ": " << run.err;
    EXPECT_EQ(run.err, "");
    // The whole of stdout is compared, so an additional note would fail the test as well.
    EXPECT_EQ(run.out, (out / c.name) + "\n");
    // In these unfragmented files the parameter sets are expected once, ahead of the first sample,
    // and not before later ones.
    Bytes expected = c.nal ? ParameterSets(c.fixture) : Bytes{};
    for (const Bytes& p : PacketBytes(c.fixture, c.track)) test::PutBytes(expected, c.nal ? StartCodes(p) : p);
    EXPECT_EQ(test::ReadFileBytes(out / c.name), expected) << c.fixture << " track " << c.track;
  }
}

TEST(FileToolRunner, FragmentedTracksTakeOnlyTheirOwnSamples) {
  // Every moof holds a video and an audio traf: each track gets its own
  // samples only, the video its parameter sets before each fragment's samples.
  const std::string fixture = "frag_keyframe_empty_moov.mp4";
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(test::FixturePath(fixture)), S_OK);
  std::vector<std::int64_t> moofs;
  for (const auto& a : parser.MainAtom()->ChildAtoms())
    if (a->AtomType() == fourcc("moof")) moofs.push_back(a->AtomOffset());
  // With a single fragment, the repeated parameter sets would go untested.
  ASSERT_GE(moofs.size(), 2u);
  const Bytes file = test::ReadFileBytes(test::FixturePath(fixture));
  const Bytes sets = ParameterSets(fixture);
  for (int track : {0, 1}) {
    Bytes expected;
    // No packet can have this fragment number, so the first video packet counts as the start of a
    // fragment and gets the parameter sets.
    std::size_t fragment = SIZE_MAX;
    for (const test::Packet& p : test::ReadPackets(test::FixturePath(fixture + ".packets.csv"))) {
      if (p.stream != track) continue;
      // Counts the moofs that start at or before the packet. With moofs at 1000 and 5000, a packet
      // at 1200 gives 1 and one at 5300 gives 2. The search needs moofs in ascending order, which
      // is the file order they were collected in.
      const std::size_t in = static_cast<std::size_t>(std::upper_bound(moofs.begin(), moofs.end(), p.pos) - moofs.begin());
      Bytes bytes(file.begin() + p.pos, file.begin() + p.pos + p.size);
      // Packets of one fragment share the same number, so the sets are added once per fragment,
      // and for the video track alone.
      if (track == 0 && in != fragment) test::PutBytes(expected, sets);
      fragment = in;
      test::PutBytes(expected, track == 0 ? StartCodes(bytes) : bytes);
    }
    test::TempFolder out;
    const ToolRun run = RunTool({"demux", test::FixturePath(fixture), std::to_string(track), out.Path().string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string name = track == 0 ? "frag_keyframe_empty_moov.trak1.avc1" : "frag_keyframe_empty_moov.trak2.mp4a";
    EXPECT_EQ(test::ReadFileBytes(out / name), expected) << name;
  }
}

// The atoms of a track's sample tables that hold the samples' sizes and times.
std::vector<Bytes> TimingTables(const Bytes& file, const TQTtrakAtom& trak) {
  std::vector<Bytes> tables;
  for (const auto& child : trak.SampleTable()->ChildAtoms()) {
    const std::uint32_t t = child->AtomType();
    // The chunk offset tables, stco and co64, are left out because they rightly change when the
    // media data moves.
    if (t == fourcc("stts") || t == fourcc("ctts") || t == fourcc("stss") || t == fourcc("stsz") || t == fourcc("stsc"))
      tables.emplace_back(file.begin() + child->AtomOffset(), file.begin() + child->AtomOffset() + child->GetAtomSize());
  }
  return tables;
}

// Every track of copy holds the fixture's packets (bytes and sizes, in order;
// for PCM, whose packets group many samples, their bytes) and the same timing
// tables; tracks maps the copy's tracks to the fixture's.
void ExpectSamePackets(const std::string& fixture, const std::string& copyPath, const std::vector<int>& tracks) {
  TQuickTimeParser source;
  TQuickTimeParser copy;
  // A failed ASSERT leaves only this helper; the test that called it goes on with its next step.
  ASSERT_EQ(source.LoadFile(test::FixturePath(fixture)), S_OK);
  ASSERT_EQ(copy.LoadFile(copyPath), S_OK);
  const Bytes sourceBytes = test::ReadFileBytes(test::FixturePath(fixture));
  const Bytes copyBytes = test::ReadFileBytes(copyPath);
  const auto* moov = copy.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  ASSERT_EQ(moov->TracksCount(), static_cast<int>(tracks.size()));
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    TQTtrakAtom* trak = moov->GetTrack(static_cast<int>(t));
    // The sample list is built here from the copy's own tables, so the bytes compared below are
    // found through the rewritten chunk offsets.
    ASSERT_TRUE(trak->BuildTrackSampleInfoList());
    const std::vector<Bytes> packets = PacketBytes(fixture, tracks[t]);
    const auto& samples = trak->TrackSampleInfoList();
    Bytes all;
    Bytes allPackets;
    for (const Bytes& p : packets) test::PutBytes(allPackets, p);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Checked before the cut, since a wrong offset would otherwise make the iterators run past
      // the end of the copy.
      ASSERT_LE(samples[i].Offset + samples[i].Size, static_cast<std::int64_t>(copyBytes.size()));
      const Bytes sample(copyBytes.begin() + samples[i].Offset, copyBytes.begin() + samples[i].Offset + samples[i].Size);
      // With equal counts each sample is compared by itself, which finds wrong boundaries: sizes
      // 10 and 20 swapped to 20 and 10 would still join to the same bytes. Grouped PCM packets
      // have another count and are left to the joined comparison.
      if (samples.size() == packets.size()) {
        EXPECT_EQ(sample, packets[i]) << fixture << " track " << tracks[t] << " sample " << i;
      }
      test::PutBytes(all, sample);
    }
    // Also finds missing or surplus samples, which the comparison one by one skips when the counts
    // differ.
    EXPECT_EQ(all, allPackets) << fixture << " track " << tracks[t];
    const TQTtrakAtom& original = *source.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"))->GetTrack(tracks[t]);
    EXPECT_EQ(TimingTables(copyBytes, *trak), TimingTables(sourceBytes, original)) << fixture;
  }
}

TEST(FileToolRunner, RemultiplexedTracksKeepEveryPacket) {
  const std::pair<const char*, int> cases[] = {
      {"h264_aac_moov_last.mp4", 0}, {"h264_aac_moov_last.mp4", 1}, {"hevc_hvc1.mp4", 0}, {"co64.mp4", 1},
      {"two_mdats.mp4", 0},          {"pcm_twos_stereo.mov", 0},    {"cenc.mp4", 0},
  };
  for (const auto& [fixture, track] : cases) {
    test::TempFolder out;
    const ToolRun run = RunTool({"remux", test::FixturePath(fixture), std::to_string(track), out / "one.mp4"});
    ASSERT_EQ(run.code, 0) << fixture << ": " << run.err;
    // The output has one track, so its track 0 is matched with the chosen track of the fixture,
    // for example 1 for the AAC track.
    ExpectSamePackets(fixture, out / "one.mp4", {track});
  }
}

TEST(FileToolRunner, PlacementsKeepEveryPacketAndUndoEachOther) {
  const std::pair<const char*, const char*> cases[] = {
      {"h264_aac_moov_last.mp4", "moov-front"}, {"h264_aac_faststart.mp4", "moov-back"}, {"two_mdats.mp4", "moov-front"},
      {"co64.mp4", "moov-front"},               {"cenc.mp4", "moov-front"},              {"pcm_twos_stereo.mov", "moov-front"},
  };
  for (const auto& [fixture, command] : cases) {
    test::TempFolder out;
    ToolRun run = RunTool({command, test::FixturePath(fixture), out / "moved.mp4"});
    ASSERT_EQ(run.code, 0) << fixture << ": " << run.err;
    TQuickTimeParser probe;
    ASSERT_EQ(probe.LoadFile(out / "moved.mp4"), S_OK);
    const int tracks = probe.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"))->TracksCount();
    std::vector<int> all;
    for (int t = 0; t < tracks; ++t) all.push_back(t);
    // Nothing is dropped by a placement, so track t of the moved file is matched with track t of
    // the fixture.
    ExpectSamePackets(fixture, out / "moved.mp4", all);
    const std::string other = std::string(command) == "moov-front" ? "moov-back" : "moov-front";
    run = RunTool({other, out / "moved.mp4", out / "back.mp4"});
    ASSERT_EQ(run.code, 0) << fixture << ": " << run.err;
    // Moving the atom back has to give the fixture byte for byte, which also proves that the chunk
    // offsets were restored exactly.
    EXPECT_EQ(test::ReadFileBytes(out / "back.mp4"), test::ReadFileBytes(test::FixturePath(fixture))) << fixture;
    // Repeating the first command on its own result finds nothing to move: exit code 0, a message,
    // and no output file.
    run = RunTool({command, out / "moved.mp4", out / "again.mp4"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("already in front"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out / "again.mp4"));
  }
}

TEST(FileToolRunner, DisableThenEnableRestoresTheFile) {
  // chapters.mp4 has track references: its IDs stay, with a note.
  for (const char* fixture : {"h264_aac_moov_last.mp4", "chapters.mp4"}) {
    test::TempFolder folder;
    const std::string path = folder / "movie.mp4";
    // Both commands change the file in place, so they work on a copy and the fixture remains for
    // the comparison.
    fs::copy_file(test::FixturePath(fixture), path);
    TQuickTimeParser parser;
    ASSERT_EQ(parser.LoadFile(path), S_OK);
    // Taken before the track is disabled, because enable expects the place of the old trak atom
    // and not a track index.
    const std::int64_t offset = parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"))->GetTrack(0)->AtomOffset();
    parser.UnloadFile();
    ToolRun run = RunTool({"disable", path, "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Compares two truths, so the note has to appear for chapters.mp4 and has to be absent for the
    // other file.
    EXPECT_EQ(run.out.find("kept") != std::string::npos, std::string(fixture) == "chapters.mp4") << run.out;
    // Without this, a disable that changed nothing would let the restored file pass.
    EXPECT_NE(test::ReadFileBytes(path), test::ReadFileBytes(test::FixturePath(fixture)));
    // Written in hexadecimal, so the 0x form of the runner's numbers is exercised too.
    run = RunTool({"enable", path, fmt::format("0x{:x}", offset)});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(path), test::ReadFileBytes(test::FixturePath(fixture))) << fixture;
  }
}

TEST(FileToolRunner, ExtractAndAppendRoundTrip) {
  test::TempFolder folder;
  const std::string path = folder / "movie.mp4";
  fs::copy_file(test::FixturePath("h264_aac_moov_last.mp4"), path);
  const Bytes original = test::ReadFileBytes(path);
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(path), S_OK);
  const TQTBaseAtom* moov = parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  const std::int64_t offset = moov->AtomOffset();
  const std::int64_t size = moov->GetAtomSize();
  parser.UnloadFile();
  ASSERT_EQ(RunTool({"extract", path, std::to_string(offset), folder / "moov.atom"}).code, 0);
  ASSERT_EQ(RunTool({"extract", path, std::to_string(offset), folder / "moov.data", "--payload"}).code, 0);
  EXPECT_EQ(test::ReadFileBytes(folder / "moov.atom"), Bytes(original.begin() + offset, original.begin() + offset + size));
  // The payload starts 8 bytes into the atom, after the 4-byte size and the 4-byte type.
  EXPECT_EQ(test::ReadFileBytes(folder / "moov.data"), Bytes(original.begin() + offset + 8, original.begin() + offset + size));
  ASSERT_EQ(RunTool({"append", path, folder / "moov.atom"}).code, 0);
  ASSERT_EQ(RunTool({"append", path, folder / "moov.data", "--raw", "skip"}).code, 0);
  Bytes expected = original;
  test::PutBytes(expected, test::ReadFileBytes(folder / "moov.atom"));
  // The second append wraps the payload in a new 8-byte header, so it equals the whole moov atom
  // except for the type, which is patched next.
  test::PutBytes(expected, test::ReadFileBytes(folder / "moov.atom"));
  // The last atom starts size bytes before the end and its type follows 4 bytes later. With 1200
  // bytes in all and a size of 100, that is position 1104.
  std::memcpy(expected.data() + expected.size() - size + 4, "skip", 4);
  EXPECT_EQ(test::ReadFileBytes(path), expected);
  // The payload alone is not a single atom, so append without --raw refuses it, and the error
  // names the atom file instead of the target.
  const ToolRun invalid = RunTool({"append", path, folder / "moov.data"});
  EXPECT_EQ(invalid.code, 1);
  EXPECT_EQ(invalid.err, (folder / "moov.data") + ": Invalid file\n");
}

// Files the tools must refuse, built as bytes.
Bytes MalformedFile(const std::string& kind) {
  // Three samples of 10 bytes, each in its own chunk, match the 30 bytes of media below. A kind
  // that equals none of the strings here gives a well-formed file.
  test::TrackTables t = test::Chunks({10, 10, 10}, {1, 1, 1}, test::kMediaStart);
  if (kind == "chunk offset past the end") t.chunkOffsets[2] = 1 << 20;
  // The last entry starts at chunk 9, though the track has just three chunks.
  if (kind == "stsc past the chunk table") t.stsc = {{1, 1, 1}, {3, 2, 1}, {9, 5, 1}};
  Box trak = test::Trak(1, "vide", t);
  // The outer trak gets a header, an edts whose size field is 0, and then the complete trak as a
  // further child behind it.
  if (kind == "size 0 child") trak = Box("trak").child(test::Tkhd(0, 1)).child(Box("edts").sizeField(0)).child(trak);
  return test::MovieFile(test::Counting(30), {trak});
}

TEST(FileToolRunner, FailuresLeaveTheSourceAndNoOutput) {
  const bool root = geteuid() == 0;
  const bool canSwitchUser = fs::exists("/usr/bin/setpriv");
  struct Case {
    std::string name;
    std::vector<std::string> args;  // IN, OUT and DIR stand for the paths
    std::string prefix;
    std::string reason;  // part of the error line
  };
  std::vector<Case> cases;
  // Root writes anywhere: the read-only cases run as nobody.
  const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  for (const char* command : {"remux", "moov-front", "extract", "demux"}) {
    auto args = [&](const std::string& out) -> std::vector<std::string> {
      const std::string c = command;
      if (c == "remux") return {c, "IN", "0", out};
      if (c == "extract") return {c, "IN", "40", out};  // the mdat, past 2 KiB
      // demux chooses its own file name, so it takes the folder and ignores out.
      if (c == "demux") return {c, "IN", "0", "DIR"};
      return {c, "IN", out};
    };
    // The first letter is left out so that the text matches with either capitalization. As root
    // without setpriv the case is dropped, since the write would succeed.
    if (!root || canSwitchUser) cases.push_back({std::string(command) + ": read-only folder", args("OUT"), asUser, "ermission denied"});
    // Writes past 2 KiB fail (and their signal is ignored), as on a full disk.
    cases.push_back({std::string(command) + ": full disk", args("OUT"), "ulimit -f 2; trap '' XFSZ; ", "File too large"});
  }
  const std::string inUse = "loaded or being read";
  // The path differs as text but leads to the input, so comparing the strings would not be enough
  // to notice it. The hard link below is a second name for the same file.
  cases.push_back({"remux onto the input by another path", {"remux", "IN", "0", "DIR/../in/./in.mp4"}, "", inUse});
  cases.push_back({"remux onto a hard link of the input", {"remux", "IN", "0", "LINK"}, "", inUse});
  cases.push_back({"extract onto the input", {"extract", "IN", "0", "IN"}, "", inUse});
  // BIG has 9000 bytes and the limit is 8 blocks of 1024, or 8192, so the append has to fail
  // partway whatever the size of IN. The comparison of source with before then shows that the file
  // was cut back.
  cases.push_back({"append to a file that cannot hold it", {"append", "IN", "BIG", "--raw", "free"}, "ulimit -f 8; trap '' XFSZ; ",
                   "cut back to its old length"});
  for (const char* kind : {"size 0 child", "chunk offset past the end", "stsc past the chunk table"}) {
    for (const char* command : {"remux", "moov-front", "demux"}) {
      const std::string c = command;
      // Placement reads no stsc: it copies that fault as it stands.
      if (c == "moov-front" && std::string(kind) == "stsc past the chunk table") continue;
      // A prefix starting with # is no shell text: it tells the loop below which malformed file to
      // build. The empty reason matches any error line, so these cases leave the wording open.
      cases.push_back({c + ": " + kind,
                       c == "remux" ? std::vector<std::string>{c, "MALFORMED", "0", "OUT"}
                       : c == "demux" ? std::vector<std::string>{c, "MALFORMED", "0", "DIR"}
                                      : std::vector<std::string>{c, "MALFORMED", "OUT"},
                       std::string("#") + kind, ""});
    }
  }

  for (const Case& c : cases) {
    test::TempFolder folder;
    // The user switched to must be able to enter the folder and read the input, so that the
    // missing right to write is what fails.
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(folder.Path() / "in");
    fs::create_directories(folder.Path() / "out");
    const std::string in = folder / "in/in.mp4";
    fs::copy_file(test::FixturePath("h264_aac_moov_last.mp4"), in);
    fs::create_hard_link(in, folder / "in/link.mp4");
    test::WriteFileBytes(folder / "in/big", test::Counting(9000));
    // source is the file that must survive unchanged and that the error line must name: the copied
    // fixture, or the malformed file built below.
    std::string source = in;
    std::string prefix = c.prefix;
    if (prefix.rfind("#", 0) == 0) {
      source = folder / "in/malformed.mp4";
      test::WriteFileBytes(source, MalformedFile(prefix.substr(1)));
      // Cleared once it has been read, so the marker does not reach the shell.
      prefix.clear();
    }
    const Bytes before = test::ReadFileBytes(source);
    // Chosen by the words in the case's name, so renaming such a case would switch this off. Only
    // the output folder loses its write permission.
    if (c.name.find("read-only") != std::string::npos)
      fs::permissions(folder.Path() / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      // Whole words are matched first and the DIR prefix last, so DIR/../in/./in.mp4 becomes the
      // out folder's path followed by /../in/./in.mp4. Other arguments pass unchanged.
      args.push_back(a == "IN" || a == "MALFORMED" ? source
                     : a == "OUT"                  ? folder / "out/out.mp4"
                     : a == "DIR"                  ? (folder.Path() / "out").string()
                     : a == "LINK"                 ? folder / "in/link.mp4"
                     : a == "BIG"                  ? folder / "in/big"
                     : a.rfind("DIR", 0) == 0      ? (folder.Path() / "out").string() + a.substr(3)
                                                   : a);
    }
    const ToolRun run = RunTool(args, prefix);
    EXPECT_EQ(run.code, 1) << c.name << ": " << run.out << run.err;
    // One line exactly: the usage text has several, so a command line that was not understood
    // cannot pass as the expected failure.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    // rfind with position 0 tests only the start of the text, so the line has to begin with the
    // source path as it was given.
    EXPECT_EQ(run.err.rfind(source + ": ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(test::ReadFileBytes(source), before) << c.name;
    // Neither a finished nor a partial or temporary file may remain in the output folder.
    EXPECT_TRUE(fs::is_empty(folder.Path() / "out")) << c.name;
    std::vector<std::string> inputs;
    for (const auto& e : fs::directory_iterator(folder.Path() / "in")) inputs.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so the names are sorted before they are
    // compared.
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::string> expected = {"big", "in.mp4", "link.mp4"};
    // This name sorts after link.mp4, so adding it at the end keeps the expected list in order.
    // The check finds temporary files left beside the input.
    if (source != in) expected.push_back("malformed.mp4");
    EXPECT_EQ(inputs, expected) << c.name;
  }
}

}  // namespace
}  // namespace tessaly
