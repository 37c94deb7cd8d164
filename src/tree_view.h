#pragma once

#include "src/primitives/tree_controller.h"
#include "src/primitives/tree_node.h"

#include <QWidget>

namespace vopa_tree {

// The tree control: a plain column as tall as its content (scrolling is the caller's). It works on
// a copy of the caller's nodes; the expansion state lives in the caller's controller.
class TreeView : public QWidget {
    Q_OBJECT
public:
    TreeView(const QList<TreeNode>& nodes, TreeController* controller, QWidget* parent = nullptr);

    // Empty when the nodes were sound; else the duplicate-key message (and nothing is shown).
    QString error() const { return m_error; }
    const QList<TreeNode>& nodes() const { return m_nodes; }
    TreeController* controller() const { return m_controller; }

private:
    QList<TreeNode> m_nodes;
    TreeController* m_controller;
    QString m_error;
};

} // namespace vopa_tree
