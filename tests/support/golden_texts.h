#pragma once
// The golden structure texts: which fixtures have one and how each text is
// made. The golden tests compare against the files; only the golden_writer
// program (tools/update_golden.sh) writes them.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "atoms/fourcc.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "capture.h"
#include "memory_tree.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/hint.h"

namespace tessaly::test {

// The whole structure text, as the program writes it: tests/golden/NAME.txt.
inline const std::vector<std::string>& StructureTextGoldens() {
  static const std::vector<std::string> names = {
      "sample.mp4", "h264_aac.mov", "frag_default_base_moof.mp4", "timecode.mov", "dash_video_seg1.m4s",
      "frag_keyframe_empty_moov.mp4", "h264_aac.ismv", "frag_prft.mp4", "frag_global_sidx.mp4",
      // The protection, hint, metadata, ProRes and bootstrap boxes.
      "cenc.mp4", "h264_aac_rtphint.mp4", "itunes_tags.mp4", "quicktime_tags.mov", "chapters.mov",
      "h264_aac_tags.3gp", "prores_frames.icpf", "hds/stream0.abst", "pcm_s24le_96k.mov", "subtitles_tx3g.mp4"};
  return names;
}

inline std::string StructureTextGoldenPath(const std::string& fixture) {
  return std::string(TESSALY_GOLDEN_DIR) + "/" + std::filesystem::path(fixture).filename().string() + ".txt";
}

// Runs in a fresh folder, so an export names its own file without a path.
class InTemporaryFolder {
 public:
  InTemporaryFolder() {
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / ("tessaly-golden-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  ~InTemporaryFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  InTemporaryFolder(const InTemporaryFolder&) = delete;
  InTemporaryFolder& operator=(const InTemporaryFolder&) = delete;

 private:
  std::filesystem::path previous_, folder_;
};

// The lines of a box family's golden text: six blanks per depth, as the
// export indents them, each ended by LF.
inline void AppendLines(const ExportedLines& out, std::string& text) {
  for (const auto& line : out.lines) text += std::string(static_cast<std::size_t>(line.depth) * 6, ' ') + line.text + "\n";
}

// The whole file, or only the subtrees of the given codes, each as the walk
// shows it: header line, fields, children. Empty when the file does not load.
inline std::string RenderBoxes(const std::string& fixture, const std::set<std::uint32_t>& only = {}) {
  TQuickTimeParser parser;
  if (parser.LoadFile(FixturePath(fixture)) != S_OK) return {};
  std::string text;
  if (only.empty()) {
    ExportedLines out;
    VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), parser.MainAtom());
    AppendLines(out, text);
    return text;
  }
  std::function<void(TQTBaseAtom*)> visit = [&](TQTBaseAtom* atom) {
    for (int i = 0; i < atom->ChildCount(); ++i) {
      TQTBaseAtom* child = atom->ChildAtom(i);
      if (only.count(child->AtomType()) == 0) {
        visit(child);
        continue;
      }
      ExportedLines out;
      out.Proc()(AtomHeaderText(*child), 0);
      if (const TFormatterRow* row = FindFormatterRow(child->AtomType()); row != nullptr && row->Format != nullptr)
        row->Format(nullptr, nullptr, 1, out.Proc(), child);
      if (FourCCFirstByte(child->AtomType()) == 0xA9) UserDataTextFormatter()(nullptr, nullptr, 1, out.Proc(), child);
      VisualizeChildAtoms(nullptr, nullptr, 1, {}, out.Proc(), child);
      AppendLines(out, text);
    }
  };
  visit(parser.MainAtom());
  return text;
}

// The hint boxes' text, with the rtp entries (no children of their stsd)
// shown through its hint table.
inline std::string RenderRtpHints() {
  std::string text = RenderBoxes("h264_aac_rtphint.mp4", {fourcc("tref"), fourcc("hmhd")});
  TQuickTimeParser parser;
  if (text.empty() || parser.LoadFile(FixturePath("h264_aac_rtphint.mp4")) != S_OK) return {};
  std::function<void(TQTBaseAtom*)> visit = [&](TQTBaseAtom* atom) {
    for (int i = 0; i < atom->ChildCount(); ++i) {
      TQTBaseAtom* child = atom->ChildAtom(i);
      if (auto* stsd = dynamic_cast<TQTstsdAtom*>(child)) {
        for (const auto& entry : stsd->HintDescriptors()) {
          ExportedLines out;
          VisualizeMP4rtp_Box(nullptr, nullptr, 1, out.Proc(), entry.get());
          text += "rtp entry\n";
          AppendLines(out, text);
        }
      }
      visit(child);
    }
  };
  visit(parser.MainAtom());
  return text;
}

// The box families' golden texts: tests/presentation/golden/NAME.txt.
struct BoxGolden {
  std::string name;
  std::function<std::string()> render;
};

inline std::vector<BoxGolden> BoxGoldens() {
  return {
      {"prores_frames.icpf", [] { return RenderBoxes("prores_frames.icpf"); }},
      {"hds_stream0.abst", [] { return RenderBoxes("hds/stream0.abst"); }},
      {"cenc.mp4", [] { return RenderBoxes("cenc.mp4", {fourcc("sinf")}); }},
      {"chapters.mp4", [] { return RenderBoxes("chapters.mp4", {fourcc("tref")}); }},
      {"chapters.mov", [] { return RenderBoxes("chapters.mov", {fourcc("tref")}); }},
      {"quicktime_tags.mov", [] { return RenderBoxes("quicktime_tags.mov", {fourcc("\xA9nam"), fourcc("\xA9" "ART")}); }},
      {"h264_aac_tags.3gp",
       [] { return RenderBoxes("h264_aac_tags.3gp", {fourcc("titl"), fourcc("auth"), fourcc("dscp"), fourcc("cprt")}); }},
      {"itunes_tags.mp4", [] { return RenderBoxes("itunes_tags.mp4", {fourcc("ilst")}); }},
      {"h264_aac_rtphint.mp4", RenderRtpHints},
  };
}

inline std::string BoxGoldenPath(const std::string& name) { return std::string(TESSALY_BOX_GOLDEN_DIR) + "/" + name + ".txt"; }

}  // namespace tessaly::test
