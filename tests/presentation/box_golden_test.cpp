// Golden structure text of the box families over real files. Regenerate on
// purpose with TESSALY_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "atoms/fourcc.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "capture.h"
#include "memory_tree.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/hint.h"

namespace tessaly {
namespace {

std::string GoldenPath(const std::string& name) {
  std::string dir = __FILE__;
  dir.resize(dir.find_last_of('/'));
  return dir + "/golden/" + name + ".txt";
}

// The structure text lines: six blanks per depth, as the export indents them.
void AppendLines(const test::ExportedLines& out, std::string& text) {
  for (const auto& line : out.lines) text += std::string(static_cast<std::size_t>(line.depth) * 6, ' ') + line.text + "\n";
}

// Renders the whole file, or only the subtrees of the given codes.
std::string Render(const std::string& fixture, const std::set<std::uint32_t>& only = {}) {
  TQuickTimeParser parser;
  EXPECT_EQ(parser.LoadFile(test::FixturePath(fixture)), S_OK);
  std::string text;
  if (only.empty()) {
    test::ExportedLines out;
    VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), parser.MainAtom());
    AppendLines(out, text);
    return text;
  }
  // Each wanted atom in file order as the walk shows it: header line, fields, children.
  std::function<void(TQTBaseAtom*)> visit = [&](TQTBaseAtom* atom) {
    for (int i = 0; i < atom->ChildCount(); ++i) {
      TQTBaseAtom* child = atom->ChildAtom(i);
      if (only.count(child->AtomType()) == 0) {
        visit(child);
        continue;
      }
      test::ExportedLines out;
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

void CheckGolden(const std::string& name, const std::string& text) {
  const std::string path = GoldenPath(name);
  if (std::getenv("TESSALY_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  ASSERT_TRUE(std::ifstream(path, std::ios::binary).good()) << "missing " << path;
  EXPECT_EQ(text, test::ReadFileText(path)) << name;
}

TEST(BoxGolden, RawProResFrames) { CheckGolden("prores_frames.icpf", Render("prores_frames.icpf")); }

TEST(BoxGolden, HdsBootstrap) { CheckGolden("hds_stream0.abst", Render("hds/stream0.abst")); }

TEST(BoxGolden, CencProtectionSchemes) { CheckGolden("cenc.mp4", Render("cenc.mp4", {fourcc("sinf")})); }

TEST(BoxGolden, ChapterReferences) {
  CheckGolden("chapters.mp4", Render("chapters.mp4", {fourcc("tref")}));
  CheckGolden("chapters.mov", Render("chapters.mov", {fourcc("tref")}));
}

TEST(BoxGolden, UserDataTextsAndTags) {
  CheckGolden("quicktime_tags.mov", Render("quicktime_tags.mov", {fourcc("\xA9nam"), fourcc("\xA9" "ART")}));
  CheckGolden("h264_aac_tags.3gp",
              Render("h264_aac_tags.3gp", {fourcc("titl"), fourcc("auth"), fourcc("dscp"), fourcc("cprt")}));
  CheckGolden("itunes_tags.mp4", Render("itunes_tags.mp4", {fourcc("ilst")}));
}

TEST(BoxGolden, RtpHintEntries) {
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFile(test::FixturePath("h264_aac_rtphint.mp4")), S_OK);
  std::string text = Render("h264_aac_rtphint.mp4", {fourcc("tref"), fourcc("hmhd")});
  // The entries are no children of their stsd: shown through its hint table.
  std::function<void(TQTBaseAtom*)> visit = [&](TQTBaseAtom* atom) {
    for (int i = 0; i < atom->ChildCount(); ++i) {
      TQTBaseAtom* child = atom->ChildAtom(i);
      if (auto* stsd = dynamic_cast<TQTstsdAtom*>(child)) {
        for (const auto& entry : stsd->HintDescriptors()) {
          test::ExportedLines out;
          VisualizeMP4rtp_Box(nullptr, nullptr, 1, out.Proc(), entry.get());
          text += "rtp entry\n";
          AppendLines(out, text);
        }
      }
      visit(child);
    }
  };
  visit(parser.MainAtom());
  CheckGolden("h264_aac_rtphint.mp4", text);
}

}  // namespace
}  // namespace tessaly
