/*
 * Tests how tree nodes get their keys and how the open or closed state in a TreeController decides
 * which content a TreeView builds. Nodes without a key are numbered in pre-order by copyTreeNodes,
 * and a key given twice by the caller makes both the copy and the view report an error. The view
 * tests set up the controller first, build a view over it and then look widgets up by object name.
 * The numbers used in the tests follow from the shape of sampleTree(), so the two must change
 * together.
 */
#include "support/vopa_test.h"

#include "src/copy_tree_nodes.h"
#include "src/node_widget.h"
#include "src/primitives/key_provider.h"
#include "src/tree_view.h"

#include <QLabel>
#include <QToolButton>

using namespace vopa_tree;

namespace {

// The text is captured by value, so the builder stays valid after the caller's string is gone.
// Each call makes a new label owned by the parent, named after its text; texts must be unique
// within a tree for contentShown() to tell nodes apart.
TreeNodeContent label(const QString& text) {
    return [text](QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QStringLiteral("content_") + text);
        return l;
    };
}

// Passing {} for children gives an empty optional, the same as leaving the argument out, and not
// an empty list. A node without a key argument is numbered later by copyTreeNodes.
TreeNode node(const QString& text, std::optional<QList<TreeNode>> children = std::nullopt,
              std::optional<TreeNodeKey> key = std::nullopt) {
    return TreeNode{key, std::move(children), label(text)};
}

// tree_main > [room A > [kim, lee], room B > [park]], plus a keyless leaf.
QList<TreeNode> sampleTree() {
    return {node(QStringLiteral("조직"),
                 QList<TreeNode>{node(QStringLiteral("1반"), QList<TreeNode>{node(QStringLiteral("김"), {}),
                                                                              node(QStringLiteral("이"))}),
                                 node(QStringLiteral("2반"), QList<TreeNode>{node(QStringLiteral("박"))})},
                 TreeNodeKey::value(QStringLiteral("tree_main"))),
            node(QStringLiteral("기타"))};
}

// Lists a node before its children. It dereferences the key of each node, so pass it the result of
// copyTreeNodes, not a raw tree. The # prefix keeps issued number 0 apart from a caller key "0".
QStringList keysInOrder(const QList<TreeNode>& nodes) {
    QStringList out;
    for (const TreeNode& n : nodes) {
        out << (n.key->isIssued() ? QStringLiteral("#") : QString()) + n.key->text();
        if (n.children)
            out += keysInOrder(*n.children);
    }
    return out;
}

// Checks that the label exists, not that it is visible, since the tests never show the view. A
// closed node passes as hidden only because its children were not built.
bool contentShown(QWidget* root, const QString& text) {
    return root->findChild<QLabel*>(QStringLiteral("content_") + text) != nullptr;
}

} // namespace

class TestTreeView : public QObject {
    Q_OBJECT
private slots:
    void keylessNodesAreNumberedInPreOrder() {
        const auto copy = copyTreeNodes(sampleTree());
        QVERIFY(copy);
        // The caller key tree_main uses up no number: the first room is #0, its two members #1 and
        // #2, the second room #3, its member #4 and the last top-level leaf #5.
        QCOMPARE(keysInOrder(*copy), (QStringList{"tree_main", "#0", "#1", "#2", "#3", "#4", "#5"}));
        // The same shape numbers the same on every copy.
        QCOMPARE(keysInOrder(*copyTreeNodes(sampleTree())), keysInOrder(*copy));
    }

    void issuedKeysNeverEqualCallerKeys() {
        QVERIFY(!(TreeNodeKey::issued(0) == TreeNodeKey::value(QStringLiteral("0"))));
        QVERIFY(TreeNodeKey::issued(3) == TreeNodeKey::issued(3));
        KeyProvider p;
        bool dup = false;
        QCOMPARE(p.key(TreeNodeKey::value(QStringLiteral("0")), &dup), TreeNodeKey::value(QStringLiteral("0")));
        // The caller already holds "0", yet the first issued number is still 0 and no duplicate is
        // flagged, because the two kinds of key differ even when their text is the same.
        QCOMPARE(p.key(std::nullopt, &dup), TreeNodeKey::issued(0));
        QVERIFY(!dup);
    }

    void duplicateCallerKeysFail_data() {
        QTest::addColumn<bool>("nested");
        QTest::newRow("siblings") << false;
        QTest::newRow("parent and grandchild") << true;
    }
    void duplicateCallerKeysFail() {
        QFETCH(bool, nested);
        const TreeNodeKey k = TreeNodeKey::value(QStringLiteral("room_7"));
        QList<TreeNode> nodes;
        // In the nested case the two equal keys sit two levels apart with a keyless node between
        // them, so a check among siblings alone would miss them.
        if (nested)
            nodes = {node(QStringLiteral("a"), QList<TreeNode>{node(QStringLiteral("b"),
                                                                     QList<TreeNode>{node(QStringLiteral("c"), {}, k)})},
                          k)};
        else
            nodes = {node(QStringLiteral("a"), {}, k), node(QStringLiteral("b"), {}, k)};
        QString error;
        QVERIFY(!copyTreeNodes(nodes, &error));
        QCOMPARE(error, QStringLiteral("There should not be nodes with the same kays. Duplicate value found: room_7."));
        TreeController controller;
        // The view takes the same bad list without throwing: it keeps the error text and holds no
        // nodes, not even those before the duplicate.
        TreeView view(nodes, &controller);
        QCOMPARE(view.error(), error);
        QVERIFY(view.nodes().isEmpty());
    }

    void emptyListIsAnEmptyColumn() {
        TreeController controller;
        TreeView view({}, &controller);
        QVERIFY(view.error().isEmpty());
        QVERIFY(view.findChildren<NodeWidget*>().isEmpty());
    }

    void controllerOperations() {
        TreeController c;
        const TreeNodeKey main = TreeNodeKey::value(QStringLiteral("tree_main"));
        const TreeNodeKey a = TreeNodeKey::issued(0);
        QVERIFY(!c.isNodeExpanded(a));
        c.expandAll();
        QVERIFY(c.isNodeExpanded(a));
        c.toggleNodeExpanded(a); // no entry while the default is open: it alone closes
        QVERIFY(!c.isNodeExpanded(a));
        QVERIFY(c.isNodeExpanded(main));
        // A second expandAll also has to drop the single exception made by the toggle above, or
        // node a would stay closed.
        c.expandAll();
        QVERIFY(c.isNodeExpanded(a));
        c.collapseAll();
        c.expandNode(main);
        QVERIFY(c.isNodeExpanded(main));
        QVERIFY(!c.isNodeExpanded(a));
    }

    void expansionFollowsTheController() {
        TreeController controller;
        controller.collapseAll();
        controller.expandNode(TreeNodeKey::value(QStringLiteral("tree_main")));
        auto view = std::make_unique<TreeView>(sampleTree(), &controller);
        // Only the top level is open: rooms shown, members not built.
        QVERIFY(contentShown(view.get(), QStringLiteral("1반")));
        QVERIFY(!contentShown(view.get(), QStringLiteral("김")));
        // Tapping the arrow of room 1 opens it at once.
        NodeWidget* room1 = view->findChild<NodeWidget*>(QStringLiteral("treeNode_0"));
        QVERIFY(room1);
        // The arrow is a QToolButton only on a node with children, so this cast relies on room 1
        // having members.
        QTest::mouseClick(qobject_cast<QToolButton*>(room1->arrow()), Qt::LeftButton);
        QVERIFY(contentShown(view.get(), QStringLiteral("김")));
        QVERIFY(!contentShown(view.get(), QStringLiteral("박")));
        // After expandAll a rebuilt view shows everything, also nodes closed before.
        controller.toggleNodeExpanded(TreeNodeKey::issued(0));
        // The toggle before this closes room 1 again after the click opened it, so expandAll must
        // override a node that was closed on its own. The new view is built before the old one is
        // destroyed, and both use the same controller.
        controller.expandAll();
        view = std::make_unique<TreeView>(sampleTree(), &controller);
        QVERIFY(contentShown(view.get(), QStringLiteral("김")));
        QVERIFY(contentShown(view.get(), QStringLiteral("박")));
        controller.collapseAll();
        view = std::make_unique<TreeView>(sampleTree(), &controller);
        QVERIFY(!contentShown(view.get(), QStringLiteral("1반")));
    }

    void leavesHaveNoArrowEvenWhenMarkedOpen() {
        TreeController controller(true);
        TreeView view(sampleTree(), &controller);
        // "김" has an empty children list and "기타" none: both leaves.
        NodeWidget* kim = view.findChild<NodeWidget*>(QStringLiteral("treeNode_2"));
        NodeWidget* other = view.findChild<NodeWidget*>(QStringLiteral("treeNode_5"));
        QVERIFY(kim && other);
        QVERIFY(kim->isLeaf());
        QVERIFY(other->isLeaf());
        QVERIFY(!qobject_cast<QToolButton*>(kim->arrow()));
        QCOMPARE(kim->arrow()->size(), QSize(30, 30));
        // Toggling a leaf must change nothing: its key still counts as open under the controller's
        // open default, and no column for children appears.
        kim->toggle();
        QVERIFY(controller.isNodeExpanded(TreeNodeKey::issued(2)));
        QVERIFY(!kim->childrenColumn());
    }

    // A keyless node put in early takes over the numbers, so entries apply to other nodes then.
    void insertingAKeylessNodeShiftsNumbers() {
        TreeController controller;
        controller.expandNode(TreeNodeKey::value(QStringLiteral("tree_main")));
        controller.expandNode(TreeNodeKey::issued(0)); // room 1
        QList<TreeNode> tree = sampleTree();
        (*tree[0].children).prepend(node(QStringLiteral("새 방"), QList<TreeNode>{node(QStringLiteral("최"))}));
        TreeView view(tree, &controller);
        // The new room now holds number 0 and its member number 1, which moves room 1 to number 2.
        // The entry for issued 0 therefore opens the new room, while room 1 falls back to the
        // closed default.
        QVERIFY(contentShown(&view, QStringLiteral("최")));
        QVERIFY(!contentShown(&view, QStringLiteral("김")));
    }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a source file and
// not in a header.
VOPA_TEST_MAIN(TestTreeView)
#include "tst_tree_view.moc"
