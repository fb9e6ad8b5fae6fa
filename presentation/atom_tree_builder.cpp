/*
 * Walks a parsed atom tree and writes each atom's header line, its field lines and then its
 * children, to tree nodes, to an export or to both. VisualizeChildAtoms and EmitAtomBody call each
 * other, one level deeper each time. The formatter for an atom comes from an index over the tables
 * of all families, searched by the atom's four-character code. Display limits shorten the tree but
 * leave the export complete. FreeAtomTreeNodeData is the counterpart that releases the records
 * attached to the nodes.
 */
#include "presentation/atom_tree_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/fourcc.h"
#include "atoms/movie_structure.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "presentation/codec_configuration.h"
#include "presentation/field_lines.h"
#include "presentation/fragments.h"
#include "presentation/movie_headers.h"
#include "presentation/sample_tables.h"
#include "presentation/segments.h"
#include "presentation/hint.h"
#include "presentation/metadata.h"
#include "presentation/prores.h"
#include "presentation/protection.h"
#include "presentation/streaming_bootstrap.h"
#include "presentation/track_references.h"
#include "presentation/media_headers.h"
#include "presentation/sample_descriptions.h"
#include "presentation/sample_entry_extensions.h"

namespace tessaly {
namespace {

// A track names its handler's type; empty brackets for other handlers.
std::string TrakHeaderSuffix(const TQTBaseAtom& atom) {
  // The cast, not the code, decides: an atom with the code trak but another class gets no suffix.
  const auto* trak = dynamic_cast<const TQTtrakAtom*>(&atom);
  return trak != nullptr ? " [" + UpperCaseAscii(trak->GetTrackTypeName()) + "]" : std::string();
}

constexpr TFormatterRow kHeaderRows[] = {
    {fourcc("trak"), nullptr, TrakHeaderSuffix},
};

std::span<const TFormatterRow> HeaderSuffixRows() { return kHeaderRows; }

// Every family of formatters; adding a family is adding its line here.
constexpr TFormatterFamily kFamilies[] = {
    HeaderSuffixRows,
    MovieHeaderFormatters,
    SampleTableFormatters,
    FragmentFormatters,
    SegmentFormatters,
    StreamingBootstrapFormatters,
    TrackReferenceFormatters,
    MetadataFormatters,
    ProResFormatters,
    ProtectionFormatters,
    HintFormatters,
    CodecConfigurationFormatters,
    SampleDescriptionFormatters,
    SampleEntryExtensionFormatters,
    MediaHeaderFormatters,
};

// One index over all families, built once.
class TFormatterIndex {
 public:
  TFormatterIndex() {
    for (TFormatterFamily family : kFamilies)
      for (const TFormatterRow& row : family()) rows_.push_back(row);
    // A stable sort keeps rows with the same code in family order, and Find returns the first of
    // them, so the earlier family in kFamilies wins and a later row for that code is not reached.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const TFormatterRow& a, const TFormatterRow& b) { return a.Type < b.Type; });
  }
  const TFormatterRow* Find(std::uint32_t type) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), type,
                               [](const TFormatterRow& row, std::uint32_t t) { return row.Type < t; });
    // lower_bound stops at the first code not below type, which may be a larger one, hence the
    // equality test. The pointer stays valid because rows_ does not change after the constructor.
    return it != rows_.end() && it->Type == type ? &*it : nullptr;
  }

 private:
  std::vector<TFormatterRow> rows_;
};

const TFormatterIndex& Index() {
  // Built on the first call; the language makes this initialisation happen once even with several
  // threads.
  static const TFormatterIndex index;
  return index;
}

constexpr std::uint8_t kUserDataTextFirstByte = 0xA9;

// One formatter inside the guard: a formatter that fails costs its atom only
// the field lines not yet written; the debug line names the atom, and the
// walk goes on.
void FormatFields(TFormatter format, TTreeNodes* Nodes, TTreeNode* node, int Depth, const TExportLineProc& ExportLine,
                  TQTBaseAtom* atom) {
  try {
    format(Nodes, node, Depth, ExportLine, atom);
  } catch (const std::bad_alloc&) {
    // Kept apart from the branch below, which builds strings and so would need memory itself.
    detail::LogAllocationFailure("VisualizeChildAtoms");
  } catch (...) {
    detail::LogLine("rqv: Error in VisualizeChildAtoms - the fields of " + atom->GetAtomPathString() + " are not shown.");
  }
}

}  // namespace

std::span<const TFormatterFamily> FormatterFamilies() { return kFamilies; }

const TFormatterRow* FindFormatterRow(std::uint32_t type) { return Index().Find(type); }

TFormatter UserDataTextFormatter() { return VisualizeQTudtatextAtom; }

namespace {

// Puts the fixed part together in one buffer with known positions, then adds the optional name and
// suffix. Type moov at offset 32 with size 256 starts as "0x0000000000000020 moov <Size :
// 0x0000000000000100>".
void AppendAtomHeaderText(TLineText& out, const TQTBaseAtom& atom, const TFormatterRow* row) {
  // "0x" + 16 digits + " " + code + " <Size : 0x" + 16 digits + ">": 51 characters.
  char text[51];
  std::memcpy(text, "0x", 2);
  WriteHexDigits(text + 2, static_cast<std::uint64_t>(atom.AtomOffset()), 16);
  text[18] = ' ';
  // Any byte other than printable ASCII is shown by FourCCToString.
  const bool plain = WriteCodeBytes(text + 19, atom.AtomType());
  std::memcpy(text + 23, " <Size : 0x", 11);
  WriteHexDigits(text + 34, static_cast<std::uint64_t>(atom.GetAtomSize()), 16);
  if (plain) {
    text[50] = '>';
    AppendText(out, std::string_view(text, 51));
  } else {
    // The text of such a code is not assumed to be four characters long, so the line is joined
    // from pieces: 19 characters up to the code, the code's text, and the 27 from position 23 to
    // the last size digit.
    AppendText(out, std::string_view(text, 19));
    AppendText(out, FourCCToString(atom.AtomType()));
    AppendText(out, std::string_view(text + 23, 27));
    out.push_back('>');
  }
  if (const std::string_view name = AtomShortName(atom.AtomType()); !name.empty()) {
    // 10 is one space in front plus the 9 characters of " Atom/Box".
    char* to = ExtendText(out, name.size() + 10);
    to[0] = ' ';
    std::memcpy(to + 1, name.data(), name.size());
    std::memcpy(to + 1 + name.size(), " Atom/Box", 9);
  }
  if (row != nullptr && row->Suffix != nullptr) AppendText(out, row->Suffix(atom));
}

// The header line of atom, export only.
void ExportHeaderLine(const TExportLineProc& ExportLine, int Depth, const TQTBaseAtom& atom, const TFormatterRow* row) {
  // With a text buffer at hand the line is written straight into it; otherwise it is built here
  // and passed to the callback.
  if (TExportText* text = ExportLine.Text()) {
    AppendAtomHeaderText(text->BeginLine(Depth), atom, row);
    text->EndLine();
  } else if (ExportLine) {
    TLineText header;
    AppendAtomHeaderText(header, atom, row);
    ExportLine(std::string_view(header.data(), header.size()), Depth);
  }
}

// The lines below an atom's header line (at Depth): its fields, then its children.
void EmitAtomBody(TTreeNodes* Nodes, TTreeNode* node, int Depth, TProgressMessageFunction Progress,
                  const TExportLineProc& ExportLine, TQTBaseAtom& atom, const TFormatterRow* row) {
  if (row != nullptr && row->Format != nullptr) FormatFields(row->Format, Nodes, node, Depth + 1, ExportLine, &atom);
  // Runs in addition to the row's own formatter, so an atom with such a code can get both sets of
  // lines.
  if (const TFormatter userDataText = UserDataTextFormatter();
      userDataText != nullptr && FourCCFirstByte(atom.AtomType()) == kUserDataTextFirstByte)
    FormatFields(userDataText, Nodes, node, Depth + 1, ExportLine, &atom);
  if (atom.ChildCount() > 0) VisualizeChildAtoms(Nodes, node, Depth + 1, Progress, ExportLine, &atom);
}

}  // namespace

void ExportAtomLines(const TExportLineProc& ExportLine, int Depth, TQTBaseAtom* Atom) {
  if (Atom == nullptr || !ExportLine) return;
  const TFormatterRow* row = FindFormatterRow(Atom->AtomType());
  ExportHeaderLine(ExportLine, Depth, *Atom, row);
  // Null nodes make the whole walk below export only.
  EmitAtomBody(nullptr, nullptr, Depth, TProgressMessageFunction(), ExportLine, *Atom, row);
}

std::string AtomHeaderText(const TQTBaseAtom& atom) {
  TLineText text;
  AppendAtomHeaderText(text, atom, FindFormatterRow(atom.AtomType()));
  return fmt::to_string(text);
}

void VisualizeChildAtoms(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, TProgressMessageFunction Progress,
                         const TExportLineProc& ExportLine, TQTBaseAtom* Atom) {
  if (Atom == nullptr) return;
  const bool tree = Nodes != nullptr && Parent != nullptr;
  const bool exporting = static_cast<bool>(ExportLine);
  int moofCount = 0;
  int icpfCount = 0;
  bool moofsCut = false;
  bool icpfsCut = false;
  bool childrenCut = false;
  const int count = Atom->ChildCount();
  for (int k = 0; k < count; ++k) {
    TQTBaseAtom* child = Atom->ChildAtom(k);
    if (child == nullptr) continue;
    const std::uint32_t type = child->AtomType();
    const TFormatterRow* row = FindFormatterRow(type);

    bool shown = tree && !childrenCut;
    if (type == fourcc("moof")) {
      // The 51st moof puts the message into the tree once and sets moofsCut. From then on moof and
      // mdat children stay out of the tree, but an mdat between the 50th and 51st moof is still
      // shown.
      if (tree && moofCount >= MAX_MOOF_ATOMS_COUNT) {
        if (!moofsCut) Nodes->AddChild(Parent, std::string(kFullListMessage), nullptr);
        moofsCut = true;
      }
      ++moofCount;
    } else if (type == fourcc("icpf")) {
      if (tree && icpfCount >= MAX_ICPF_ATOMS_COUNT) {
        if (!icpfsCut) Nodes->AddChild(Parent, std::string(kFullListMessage), nullptr);
        icpfsCut = true;
      }
      ++icpfCount;
    }
    if ((moofsCut && (type == fourcc("moof") || type == fourcc("mdat"))) || (icpfsCut && type == fourcc("icpf")))
      shown = false;

    TTreeNode* node = nullptr;
    // Export into a buffer without a tree node: the header needs no string of its own. In the
    // other case one string serves both the node and the export.
    if (ExportLine.Text() != nullptr && !shown) {
      ExportHeaderLine(ExportLine, Depth, *child, row);
    } else if (shown || exporting) {
      TLineText header;
      AppendAtomHeaderText(header, *child, row);
      const std::string_view line(header.data(), header.size());
      if (shown) {
        const TAtomNodeData data{child->GetAtomSize(), type, child->AtomOffset()};
        node = Nodes->AddChild(Parent, std::string(line), &data);
      }
      if (exporting) ExportLine(line, Depth);
    }
    if (Progress) {
      std::string line = "Visualising ";
      line += FourCCToString(type);
      line += " atom/box : ";
      line += child->GetAtomPathString();
      Progress(line);
    }

    // A child that is neither shown nor exported has nothing to emit below it.
    if (node != nullptr || exporting) EmitAtomBody(Nodes, node, Depth, Progress, ExportLine, *child, row);

    // Below the top level the tree stops after kMaxChildNodes children.
    if (tree && !childrenCut && Depth > 0 && k + 1 >= kMaxChildNodes && k + 1 < count) {
      // With 1003 children the message follows the one at k = 1001; with exactly 1002 there is
      // none, as nothing is left out.
      Nodes->AddChild(Parent, std::string(kFullListMessage), nullptr);
      childrenCut = true;
      // An export still needs the remaining children, so the loop goes on without nodes.
      if (!exporting) break;
    }
  }
}

void FreeAtomTreeNodeData(TTreeNode* Node, int Depth) {
  if (Node == nullptr) return;
  const int count = Node->ChildNodeCount();
  for (int i = 0; i < count; ++i) {
    try {
      TTreeNode* child = Node->ChildNode(i);
      // A node without a record, such as the full-list message, is skipped with all below it. No
      // atom node is missed, since the walk above hangs atom nodes directly under their parent
      // atom's node.
      if (child == nullptr || !child->HasAtomNodeData()) continue;
      child->ReleaseAtomNodeData();
      FreeAtomTreeNodeData(child, Depth + 1);
    } catch (...) {
      // One broken child must not keep the others' records alive.
    }
  }
}

}  // namespace tessaly
