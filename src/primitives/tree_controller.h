#pragma once

#include "src/primitives/tree_node.h"

#include <QHash>

namespace vopa_tree {

// The expansion state of one tree. A plain object: it tells nobody when it changes.
class TreeController {
public:
    explicit TreeController(bool defaultExpanded = false) : m_default(defaultExpanded) {}

    bool isNodeExpanded(const TreeNodeKey& key) const { return m_states.value(key, m_default); }
    void toggleNodeExpanded(const TreeNodeKey& key) { m_states.insert(key, !isNodeExpanded(key)); }
    void expandNode(const TreeNodeKey& key) { m_states.insert(key, true); }
    void expandAll() {
        m_default = true;
        m_states.clear();
    }
    void collapseAll() {
        m_default = false;
        m_states.clear();
    }
    bool defaultState() const { return m_default; }

private:
    bool m_default;
    QHash<TreeNodeKey, bool> m_states;
};

} // namespace vopa_tree
