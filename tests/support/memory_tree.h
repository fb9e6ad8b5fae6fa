/*
 * Keeps what a tree builder produces so that it can be looked at afterwards. Each node owns its
 * children through unique_ptr, down from the root held by the tree, so the raw pointers handed out
 * by AddChild stay good while a children list grows. The text export is recorded apart from the
 * tree, through a callback that appends to its own object.
 */
#pragma once
// A plain in-memory tree behind the builder's tree-node interface.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/tree_nodes.h"

namespace tessaly::test {

class MemoryNode : public TTreeNode {
 public:
  std::string text;
  std::optional<TAtomNodeData> data;
  std::vector<std::unique_ptr<MemoryNode>> children;

  int ChildNodeCount() const override { return static_cast<int>(children.size()); }
  TTreeNode* ChildNode(int index) const override { return children[static_cast<std::size_t>(index)].get(); }
  bool HasAtomNodeData() const override { return data.has_value(); }
  void ReleaseAtomNodeData() override { data.reset(); }

  // A bad index throws here, through at(), while ChildNode indexes unchecked.
  const MemoryNode& operator[](std::size_t i) const { return *children.at(i); }
  std::size_t size() const { return children.size(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : children) out.push_back(c->text);
    return out;
  }
  // Every node below, depth first.
  std::size_t CountAll() const {
    // The node itself is not counted: a leaf gives 0, and a root with two children, one of which
    // has a child, gives 2 + 1 = 3.
    std::size_t n = children.size();
    for (const auto& c : children) n += c->CountAll();
    return n;
  }
};

class MemoryTree : public TTreeNodes {
 public:
  MemoryNode root;

  TTreeNode* AddChild(TTreeNode* parent, const std::string& text, const TAtomNodeData* data) override {
    // The cast is unchecked: parent must be a MemoryNode, such as root or an earlier result.
    auto* p = static_cast<MemoryNode*>(parent);
    auto node = std::make_unique<MemoryNode>();
    node->text = text;
    if (data != nullptr) node->data = *data;
    p->children.push_back(std::move(node));
    ++added;
    return p->children.back().get();
  }
  std::size_t added = 0;
};

// Collects exported lines with their depths.
struct ExportedLines {
  struct Line {
    std::string text;
    int depth;
  };
  ExportedLines() = default;
  // proc captures this, so a copied callback would append to the first object's lines.
  ExportedLines(const ExportedLines&) = delete;
  ExportedLines& operator=(const ExportedLines&) = delete;

  std::vector<Line> lines;
  const TExportLineProc& Proc() const { return proc; }
  TExportLineProc proc = [this](const std::string& text, int depth) { lines.push_back({text, depth}); };
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  }
};

}  // namespace tessaly::test
