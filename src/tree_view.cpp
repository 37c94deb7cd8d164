/*
 * Builds the visible tree from a private copy of the caller's nodes, so that each NodeWidget has a
 * key under which the controller can store its state.
 */
#include "src/tree_view.h"

#include "src/builder.h"
#include "src/copy_tree_nodes.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QVBoxLayout>

namespace vopa_tree {

TreeView::TreeView(const QList<TreeNode>& nodes, TreeController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("TreeView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setAlignment(Qt::AlignTop);
    if (auto copy = copyTreeNodes(nodes, &m_error)) {
        // On a duplicate key this branch is skipped, m_nodes stays empty and the message remains
        // in m_error.
        m_nodes = std::move(*copy);
        lay->addWidget(buildNodes(m_nodes, m_controller, this));
    } else {
        zorvDebugPrint(m_error, QStringLiteral("TreeView"));
    }
}

} // namespace vopa_tree
