/*
 * Stacks one NodeWidget per node in a column owned by the given parent; an open NodeWidget calls
 * buildNodes() again for its children, so the recursion ends at leaves and collapsed branches.
 */
#include "src/builder.h"

#include "src/node_widget.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vopa_tree {

QWidget* buildNodes(const QList<TreeNode>& nodes, TreeController* controller, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("treeNodes"));
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (const TreeNode& node : nodes)
        lay->addWidget(new NodeWidget(node, controller, column));
    return column;
}

} // namespace vopa_tree
