/*
 * Builds a short text summary of a parsed movie: the movie header's times and duration, then a
 * numbered block for each track with the main facts of its first sample description.
 * QuickViewLines walks the direct children of the moov atom and adds to one TQuickViewLines, in
 * the order the atoms stand in the file's tree. MovieHeaderLines and SampleEntryLines fill in the
 * blocks, and the finished lines are moved out at the end.
 */
#include "studio/quick_view.h"

#include <fmt/format.h>

#include "atoms/hint.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Wide enough for the longest label, "ModificationTime" with its 16 characters, so the colons line
// up.
constexpr std::size_t kLabelWidth = 16;
constexpr const char* kRule = "------------";

class TQuickViewLines {
 public:
  void Add(std::string line) { FLines.push_back(std::move(line)); }
  template <typename T>
  void Field(std::string_view label, const T& value) {
    Add(fmt::format("{} : {}", PadRight(label, kLabelWidth), value));
  }
  // A four-character code or a stored text between single quotes.
  void Quoted(std::string_view label, const std::string& text) { Field(label, "'" + text + "'"); }
  // Moves the lines out, so it is meant as the last call on the object.
  std::vector<std::string> Take() { return std::move(FLines); }

 private:
  std::vector<std::string> FLines;
};

void MovieHeaderLines(TQuickViewLines& out, const TQTmvhdAtom& mvhd) {
  const TQTMovieHeader& h = mvhd.QTMovieHeader();
  out.Add("Movie Header");
  out.Add(kRule);
  // The whole stored time, as the tree shows it (version 1 holds 64 bits).
  out.Field("CreationTime", MacSecondsToText(static_cast<std::uint64_t>(h.CreationTime)) + " [UTC]");
  out.Field("ModificationTime", MacSecondsToText(static_cast<std::uint64_t>(h.ModificationTime)) + " [UTC]");
  out.Field("TimeScale", h.TimeScale);
  // Duration counts units of TimeScale: 90000 at 600 per second is 150 seconds. A scale of 0 gives
  // dashes instead of a division by zero.
  const std::string timecode =
      h.TimeScale == 0 ? "--:--:--.--"
                       : SecondsToTimecodeText(static_cast<double>(h.Duration) / static_cast<double>(h.TimeScale));
  out.Field("Duration", fmt::format("{} [{}]", h.Duration, timecode));
}

// The first non-empty kind of entry, in the order of the table.
void SampleEntryLines(TQuickViewLines& out, std::string& title, const TQTstsdAtom& stsd) {
  // The branches exclude each other, so a table holding both video and sound entries is shown as
  // video, and only its first entry is read. If every list is empty, the title keeps just its
  // number and no lines are added.
  if (!stsd.VideoDescriptors().empty()) {
    const TQTVideoSampleDescription& e = *stsd.VideoDescriptors().front();
    title += " [Video Track]";
    out.Quoted("Data Format", FourCCToString(e.DataFormat));
    out.Field("Width", e.Width);
    out.Field("Height", e.Height);
    out.Quoted("CompressorName", e.CompressorName);
  } else if (!stsd.SoundDescriptors().empty()) {
    const TQTSoundSampleDescription& e = *stsd.SoundDescriptors().front();
    title += " [Sound Track]";
    out.Quoted("Data Format", FourCCToString(e.DataFormat));
    out.Field("Channels", e.NumberOfChannels());
    out.Field("Sample Size", e.SampleSize());
    out.Field("Sample Rate", e.SampleRate());
  } else if (!stsd.TimecodeDescriptors().empty()) {
    const TQTTimecodeDescriptorAtom& e = stsd.TimecodeDescriptors().front()->QTTimecodeDescriptorAtom();
    title += " [Timecode Track]";
    out.Field("Time Scale", e.TimeScale);
    out.Field("Frame Duration", e.FrameDuration);
    out.Field("Num. Frames", e.NumberOfFrames);
  } else if (!stsd.HintDescriptors().empty()) {
    title += " [Hint Track]";
    out.Field("Hint Track Ver.", stsd.HintDescriptors().front()->MP4RtpHintSampleDescriptor().hinttrackversion);
  } else if (!stsd.ClosedCaptionDescriptors().empty()) {
    title += " [Closed Captioning Track]";
    out.Quoted("Track Format", FourCCToString(stsd.ClosedCaptionDescriptors().front()->QTCommonDescriptorAtom().AtomType));
  } else if (!stsd.TextDescriptors().empty()) {
    title += " [Text Track]";
    out.Quoted("Track Format", FourCCToString(stsd.TextDescriptors().front()->DataFormat));
  } else if (!stsd.SubtitleDescriptors().empty()) {
    title += " [Subtitle Track]";
    out.Quoted("Track Format", FourCCToString(stsd.SubtitleDescriptors().front()->DataFormat));
  } else if (!stsd.CommonDescriptors().empty()) {
    title += " [Track]";
    out.Quoted("Track Format", FourCCToString(stsd.CommonDescriptors().front()->QTCommonDescriptorAtom().AtomType));
  }
}

}  // namespace

// Nothing is returned only when there is no moov atom; a moov without header or tracks gives an
// empty list, which callers can tell apart.
std::optional<std::vector<std::string>> QuickViewLines(const TQuickTimeParser& Parser) {
  TQTBaseAtom* moov = nullptr;
  if (Parser.MainAtom() == nullptr || !Parser.MainAtom()->FindAtom(fourcc("moov"), moov) || moov == nullptr) {
    DebugLog("rqv: Error in UpdateQuickView - moov atom not found.");
    return std::nullopt;
  }
  TQuickViewLines out;
  // A fault keeps the lines made before it.
  try {
    int trackNumber = 0;
    for (const auto& child : moov->ChildAtoms()) {
      if (const auto* mvhd = dynamic_cast<const TQTmvhdAtom*>(child.get())) {
        MovieHeaderLines(out, *mvhd);
      } else if (const auto* trak = dynamic_cast<const TQTtrakAtom*>(child.get())) {
        // Every trak counts, also one without a sample description.
        out.Add("");
        std::string title = fmt::format("Track #{}", ++trackNumber);
        // The entry's lines are collected apart because SampleEntryLines also completes the title,
        // which has to stand above them.
        TQuickViewLines entry;
        const TQTstblAtom* stbl = trak->SampleTable();
        if (stbl != nullptr && stbl->QTstsdAtom() != nullptr) SampleEntryLines(entry, title, *stbl->QTstsdAtom());
        out.Add(title);
        out.Add(kRule);
        for (std::string& line : entry.Take()) out.Add(std::move(line));
      }
    }
  } catch (...) {
    // A fault ends the walk, so later tracks are left out as well. If it came from
    // SampleEntryLines, the current track leaves only its blank line, since its title and entry
    // had not yet been added.
    DebugLog("rqv: Error in UpdateQuickView call...");
  }
  return out.Take();
}

}  // namespace tessaly
