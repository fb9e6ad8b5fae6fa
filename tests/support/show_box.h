#pragma once
// Runs one box formatter over a box loaded from a byte fixture.
#include <memory>

#include "load_box.h"
#include "memory_tree.h"
#include "presentation/atom_tree_builder.h"

namespace tessaly::test {

// Adds the box's lines below tree.root at depth and exports them to out.
template <typename T, typename F>
void ShowBox(F formatter, const Bytes& bytes, MemoryTree& tree, ExportedLines& out, int depth = 2) {
  auto l = LoadBox<T>(bytes);
  formatter(&tree, &tree.root, depth, out.Proc(), l.box.get());
}

// One formatter's tree and export.
struct FormattedLines {
  MemoryTree tree;
  ExportedLines out;
};

// Runs formatter over atom into a tree and an export at once.
inline std::unique_ptr<FormattedLines> RunFormatter(TFormatter formatter, TQTBaseAtom* atom, int depth) {
  auto l = std::make_unique<FormattedLines>();
  formatter(&l->tree, &l->tree.root, depth, l->out.Proc(), atom);
  return l;
}

}  // namespace tessaly::test
