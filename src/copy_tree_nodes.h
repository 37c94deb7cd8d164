#pragma once

#include "src/primitives/tree_node.h"

#include <optional>

namespace vopa_tree {

// A deep copy in which every node has a key; keyless nodes are numbered from 0 in depth-first
// pre-order. Two equal caller keys give no copy and the message in `error`.
std::optional<QList<TreeNode>> copyTreeNodes(const QList<TreeNode>& nodes, QString* error = nullptr);

} // namespace vopa_tree
