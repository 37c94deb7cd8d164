/*
 * Shows one tree node as a row with its arrow and content, and builds the child column below it
 * only while the node is open. The open state is kept in the shared TreeController, not here:
 * toggle() changes it there and rebuild() reads it back. As the controller sends no notice, a
 * change made on it directly shows up at the next rebuild().
 */
#include "src/node_widget.h"

#include "src/builder.h"
#include "library_widgets/lib_vopa_icons.h"
#include "src/primitives/tree_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vopa_tree {

NodeWidget::NodeWidget(TreeNode node, TreeController* controller, QWidget* parent)
    : QWidget(parent), m_node(std::move(node)), m_controller(controller) {
    // The name uses the key's text form, so an issued key 3 and a caller key "3" both give
    // "treeNode_3".
    setObjectName(QStringLiteral("treeNode_") + (m_node.key ? m_node.key->text() : QString()));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (isLeaf()) {
        // A blank of the arrow's size, so leaves and inner nodes line up.
        auto* blank = new QWidget(rowWidget);
        blank->setObjectName(QStringLiteral("treeNodeBlank"));
        // 24 + 6 makes a square of 30, the same as the arrow button below.
        blank->setFixedSize(iconSize + 6, iconSize + 6);
        m_arrow = blank;
    } else {
        auto* button = new QToolButton(rowWidget);
        button->setObjectName(QStringLiteral("treeNodeArrow"));
        button->setFixedSize(iconSize + 6, iconSize + 6);
        button->setIconSize(QSize(iconSize, iconSize));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, &NodeWidget::toggle);
        m_arrow = button;
    }
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    if (m_node.content) {
        // The content function may return null; the row then holds the arrow alone.
        if (QWidget* content = m_node.content(rowWidget))
            row->addWidget(content, 1);
    } else {
        row->addStretch(1);
    }
    m_layout->addWidget(rowWidget);
    rebuild();
}

bool NodeWidget::isExpanded() const { return m_controller && m_node.key && m_controller->isNodeExpanded(*m_node.key); }

void NodeWidget::toggle() {
    // Without a controller or a key there is nowhere to record the state, so the click changes
    // nothing.
    if (isLeaf() || !m_controller || !m_node.key)
        return;
    m_controller->toggleNodeExpanded(*m_node.key);
    rebuild();
}

void NodeWidget::rebuild() {
    // The leaf test also guarantees that m_node.children holds a list when it is dereferenced
    // below.
    const bool open = isExpanded() && !isLeaf();
    // For a leaf m_arrow is a plain QWidget, the cast gives null and no icon is set.
    if (auto* button = qobject_cast<QToolButton*>(m_arrow))
        button->setIcon(QIcon(vopaTintedSvg(open ? QStringLiteral(":/icons/arrow_drop_down.svg")
                                                 : QStringLiteral(":/icons/arrow_right.svg"),
                                            QColor(0x55, 0x55, 0x55), QSize(iconSize, iconSize), 2.0)));
    if (m_children) {
        m_layout->removeWidget(m_children);
        // The clicked arrow sits in the row, outside m_children, so the branch can be deleted
        // during the click. Nested open states survive in the controller and return when the
        // branch is opened again.
        delete m_children;
        m_children = nullptr;
    }
    // Collapsed branches are not built at all.
    if (!open)
        return;
    m_children = new QWidget(this);
    m_children->setObjectName(QStringLiteral("treeNodeChildren"));
    auto* lay = new QHBoxLayout(m_children);
    lay->setContentsMargins(indent, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildNodes(*m_node.children, m_controller, m_children));
    m_layout->addWidget(m_children);
}

} // namespace vopa_tree
