/*
 * Settles the key of each node during a copy, numbering keyless nodes and remembering the caller's
 * keys to detect repeats.
 */
#include "src/primitives/key_provider.h"

namespace vopa_tree {

TreeNodeKey KeyProvider::key(const std::optional<TreeNodeKey>& key, bool* duplicate) {
    // Issued numbers are not entered in m_seen; issued 0 and a caller's value key "0" stay
    // different keys.
    if (!key)
        return TreeNodeKey::issued(m_next++);
    if (m_seen.contains(*key)) {
        if (duplicate)
            *duplicate = true;
        return *key;
    }
    m_seen.insert(*key);
    return *key;
}

QString duplicateKeyMessage(const TreeNodeKey& key) {
    return QStringLiteral("There should not be nodes with the same kays. Duplicate value found: ") + key.text() +
           QLatin1Char('.');
}

} // namespace vopa_tree
