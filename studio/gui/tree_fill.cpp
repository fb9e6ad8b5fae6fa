#include "studio/gui/tree_fill.h"

#include <fmt/format.h>

namespace tessaly {
namespace {

// Atom names only, until the builder lands.
void AddAtoms(TTreeStore& store, TTreeNode* parent, const TQTBaseAtom& atom) {
  for (const auto& child : atom.ChildAtoms()) {
    const TAtomNodeData data{child->GetAtomSize(), child->AtomType(), child->AtomOffset()};
    TTreeNode* node = store.AddChild(parent, child->GetAtomName(), &data);
    AddAtoms(store, node, *child);
  }
}

}  // namespace

void FillAtomTree(TTreeStore& store, TTreeNode* root, const TQuickTimeParser& parser,
                  TProgressMessageFunction progress) {
  (void)progress;
  if (parser.MainAtom() != nullptr) AddAtoms(store, root, *parser.MainAtom());
}

}  // namespace tessaly
