#pragma once
#include "atoms/parser.h"
#include "platform/callbacks.h"
#include "studio/gui/tree_store.h"

namespace tessaly {

// Fills the tree below root with the nodes of the parser's atoms.
void FillAtomTree(TTreeStore& store, TTreeNode* root, const TQuickTimeParser& parser,
                  TProgressMessageFunction progress);

}  // namespace tessaly
