// Parses arbitrary bytes as a media file, as the program does with a file,
// and writes the structure text of what was read to a text that drops its
// blocks and the tree to a tree that keeps nothing, so every formatter meets
// the hostile records too (some lines exist in the tree only). The structure
// probe's rules then run over the tree, and every check number that the
// parser or the rules send must have a row in the probe's table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/parser.h"
#include "presentation/atom_tree_builder.h"
#include "validators/quicktime/quicktime_rules.h"
#include "validators/quicktime/quicktime_settings_table.h"

namespace {
tessaly::HRESULT Drop(std::int32_t, std::int32_t, const char16_t*, std::int32_t, std::int32_t) { return 0; }
struct Sink {
  tessaly::HRESULT Report(std::int32_t m, std::int32_t t, const char16_t* s, std::int32_t i, std::int32_t st) {
    if (i != tessaly::QT_UNNUMBERED_REPORT && !tessaly::HasQuickTimeProbeRow(i)) std::abort();
    return Drop(m, t, s, i, st);
  }
};
// Counts the nodes; every node it answers is the same placeholder.
class NullTree : public tessaly::TTreeNodes {
 public:
  tessaly::TTreeNode root;
  std::size_t added = 0;
  tessaly::TTreeNode* AddChild(tessaly::TTreeNode*, const std::string& text, const tessaly::TAtomNodeData*) override {
    added += text.size() + 1;
    return &root;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sink sink;
  tessaly::TQuickTimeParser parser;
  parser.SetReportFunction(tessaly::TReportFunction::Bind<&Sink::Report>(&sink));
  parser.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
  // The text as the console writes it, formatted into its buffer and dropped.
  std::size_t bytes = 0;
  tessaly::TExportText text([&bytes](std::string_view block) {
    bytes += block.size();
    return true;
  });
  tessaly::VisualizeChildAtoms(nullptr, nullptr, 0, {}, tessaly::TExportLineProc(text), parser.MainAtom());
  text.Flush();
  NullTree tree;
  tessaly::VisualizeChildAtoms(&tree, &tree.root, 0, {}, {}, parser.MainAtom());
  tessaly::TQuickTimeRules rules;
  rules.SetReportFunction(tessaly::TReportFunction::Bind<&Sink::Report>(&sink));
  rules.ValidateMainQTAtom(parser.MainAtom(), parser.IsFragmented(), parser.IsQuickTime());
  return 0;
}
