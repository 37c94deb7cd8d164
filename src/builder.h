#pragma once

#include "src/primitives/tree_node.h"

class QWidget;

namespace vopa_tree {

class TreeController;

// A start-aligned column of one node control per node, in list order.
QWidget* buildNodes(const QList<TreeNode>& nodes, TreeController* controller, QWidget* parent);

} // namespace vopa_tree
