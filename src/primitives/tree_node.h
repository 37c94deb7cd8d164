#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vopa_tree {

// A node key: either one a caller gave (a value key holding a text) or one issued by the copy to a
// node without a key. The two kinds never compare equal, whatever they hold.
class TreeNodeKey {
public:
    static TreeNodeKey value(const QString& v) { return TreeNodeKey(false, v, 0); }
    static TreeNodeKey issued(int n) { return TreeNodeKey(true, QString(), n); }

    bool isIssued() const { return m_issued; }
    int number() const { return m_number; }
    QString valueText() const { return m_value; }
    // The key's text form: the value, or the issued number.
    QString text() const { return m_issued ? QString::number(m_number) : m_value; }

    friend bool operator==(const TreeNodeKey& a, const TreeNodeKey& b) {
        return a.m_issued == b.m_issued && (a.m_issued ? a.m_number == b.m_number : a.m_value == b.m_value);
    }
    friend size_t qHash(const TreeNodeKey& k, size_t seed = 0) {
        return k.m_issued ? qHash(k.m_number, seed ^ 0x9e3779b9u) : qHash(k.m_value, seed);
    }

private:
    TreeNodeKey(bool issued, QString v, int n) : m_issued(issued), m_value(std::move(v)), m_number(n) {}
    bool m_issued;
    QString m_value;
    int m_number;
};

// Makes the display element of a node; called each time the node is built.
using TreeNodeContent = std::function<QWidget*(QWidget* parent)>;

// One node of the tree: optional key, optional children (absent or empty: a leaf), content.
struct TreeNode {
    std::optional<TreeNodeKey> key;
    std::optional<QList<TreeNode>> children;
    TreeNodeContent content;

    bool isLeaf() const { return !children || children->isEmpty(); }
};

} // namespace vopa_tree
