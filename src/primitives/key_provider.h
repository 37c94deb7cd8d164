#pragma once

#include "src/primitives/tree_node.h"

#include <QSet>

namespace vopa_tree {

// Hands out keys during one copy of a tree.
class KeyProvider {
public:
    // The key to use for a node whose own key is `key`: a new issued key when it has none; its own
    // otherwise. A caller key met twice sets `duplicate` and returns it unchanged.
    TreeNodeKey key(const std::optional<TreeNodeKey>& key, bool* duplicate);

private:
    int m_next = 0;
    QSet<TreeNodeKey> m_seen;
};

// "There should not be nodes with the same kays. Duplicate value found: <key>."
QString duplicateKeyMessage(const TreeNodeKey& key);

} // namespace vopa_tree
