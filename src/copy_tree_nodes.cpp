/*
 * Copies a node list recursively while one KeyProvider, shared by the whole walk, settles the
 * keys.
 */
#include "src/copy_tree_nodes.h"

#include "src/primitives/key_provider.h"

namespace vopa_tree {

namespace {

// A node's key is settled before its children are visited, so numbers follow pre-order.
bool copyList(const QList<TreeNode>& nodes, KeyProvider& provider, QList<TreeNode>& out, QString* error) {
    out.reserve(nodes.size());
    for (const TreeNode& node : nodes) {
        bool duplicate = false;
        // With nodes [no key, "a" with one keyless child, no key] the keys become 0, "a", 1 and 2.
        const TreeNodeKey key = provider.key(node.key, &duplicate);
        if (duplicate) {
            if (error)
                *error = duplicateKeyMessage(key);
            return false;
        }
        std::optional<QList<TreeNode>> children;
        if (node.children) {
            QList<TreeNode> copied;
            // A duplicate at any depth ends the whole walk, and the message set there is passed up
            // unchanged.
            if (!copyList(*node.children, provider, copied, error))
                return false;
            children = std::move(copied);
        }
        out.append(TreeNode{key, std::move(children), node.content});
    }
    return true;
}

} // namespace

std::optional<QList<TreeNode>> copyTreeNodes(const QList<TreeNode>& nodes, QString* error) {
    KeyProvider provider;
    QList<TreeNode> out;
    // The partly filled list is dropped on failure, so callers get a full copy or nothing.
    if (!copyList(nodes, provider, out, error))
        return std::nullopt;
    return out;
}

} // namespace vopa_tree
