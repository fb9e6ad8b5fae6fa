#pragma once
#include <cstdint>
#include <string>

#include "presentation/export_text.h"

namespace tessaly {

// The record behind each atom node of the tree: the atom's 64-bit size, its
// four-character code as stored and its absolute file offset.
struct TAtomNodeData {
  std::int64_t Size = 0;
  std::uint32_t Atom = 0;
  std::int64_t Offset = 0;
};

// One node of a tree that the builder fills. Implementations derive from it
// (the program's Qt model, the tests' in-memory tree).
class TTreeNode {
 public:
  virtual ~TTreeNode() = default;
  // Walked by FreeAtomTreeNodeData; a tree that owns its records may keep
  // the defaults.
  virtual int ChildNodeCount() const { return 0; }
  virtual TTreeNode* ChildNode(int index) const {
    (void)index;
    return nullptr;
  }
  virtual bool HasAtomNodeData() const { return false; }
  virtual void ReleaseAtomNodeData() {}
};

// The tree-node collection: adds child nodes with a text and, for atom nodes,
// a record. Display limits apply only to what goes through this interface.
class TTreeNodes {
 public:
  virtual ~TTreeNodes() = default;
  // Adds a node under parent (never null) and answers it. data is null for
  // field lines; the collection keeps its own copy of the record.
  virtual TTreeNode* AddChild(TTreeNode* parent, const std::string& text, const TAtomNodeData* data) = 0;
};


}  // namespace tessaly
