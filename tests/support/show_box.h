#pragma once
// Runs one box formatter over a box loaded from a byte fixture.
#include "load_box.h"
#include "memory_tree.h"

namespace tessaly::test {

// Adds the box's lines below tree.root at depth and exports them to out.
template <typename T, typename F>
void ShowBox(F formatter, const Bytes& bytes, MemoryTree& tree, ExportedLines& out, int depth = 2) {
  auto l = LoadBox<T>(bytes);
  formatter(&tree, &tree.root, depth, out.Proc(), l.box.get());
}

}  // namespace tessaly::test
