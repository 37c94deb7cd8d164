#pragma once

#include "src/primitives/tree_node.h"

#include <QWidget>

class QVBoxLayout;

namespace vopa_tree {

class TreeController;

// The control of one node: the arrow (or a blank of the same size for a leaf), the content, and
// below an expanded inner node its children, 16 to the right.
class NodeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int indent = 16;
    static constexpr int iconSize = 24;

    NodeWidget(TreeNode node, TreeController* controller, QWidget* parent = nullptr);

    const TreeNode& node() const { return m_node; }
    bool isLeaf() const { return m_node.isLeaf(); }
    bool isExpanded() const;
    // What a tap on the arrow does; nothing for a leaf.
    void toggle();
    QWidget* arrow() const { return m_arrow; }
    QWidget* childrenColumn() const { return m_children; }

private:
    void rebuild();

    TreeNode m_node;
    TreeController* m_controller;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_arrow = nullptr;
    QWidget* m_children = nullptr;
};

} // namespace vopa_tree
