#include "studio/gui/tree_fill.h"

#include "presentation/atom_tree_builder.h"

namespace tessaly {

void FillAtomTree(TTreeStore& store, TTreeNode* root, const TQuickTimeParser& parser,
                  TProgressMessageFunction progress) {
  if (parser.MainAtom() == nullptr) return;
  // The store keeps its own records, so nothing is released on unload.
  VisualizeChildAtoms(&store, root, 0, progress, TExportLineProc{}, parser.MainAtom());
}

}  // namespace tessaly
