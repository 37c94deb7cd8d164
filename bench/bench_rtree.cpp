// The checkable tree view: "all" then "release" on the room share tree (60 rooms, 2,000 users) and on
// the friend tree (2,000 users), each with its selection report, the receiver record write and the
// repaint; one search keystroke; building and scrolling a list of 5,000 users. Floors: a QTreeView
// over a QStandardItemModel of the same rows, checked all then none, filtered, built and scrolled,
// with the same repaint.
#include "bench_goal.h"

#include "library_statusManager/provider/adminCentralProvider.h"
#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

namespace {

// 2,000 users over 60 rooms come to 33 each with 20 left over, so rooms 0 to 19 hold 34 users. The
// room titles show the whole quotient, 33, for all of them.
constexpr int kRooms = 60;
constexpr int kUsers = 2000;
const QSize kPanel(640, 720);

// Everything follows from i, so a tree and its floor get equal rows from separate calls. For i =
// 12 the code is 10012, the type 2, the name 박12, the grade 1, the class 4 and the number 13.
UserPtr user(int i) {
    auto u = std::make_shared<User>(User::placeholder());
    u->groupCode = QStringLiteral("1001");
    u->userCode = QString::number(10000 + i);
    u->userType = i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("2");
    u->userName = QStringLiteral("%1%2").arg(QStringList{"김", "이", "박", "최", "정"}.at(i % 5)).arg(i);
    u->usergrade = QString::number(1 + i % 3);
    u->userclass = QString::number(1 + i % 9);
    u->usernumber = QString::number(1 + i % 30);
    return u;
}

RTreeNodePtr memberNode(const UserPtr& u) {
    auto n = std::make_shared<RTreeNode>();
    n->payload = u;
    n->title = u->userName;
    n->subtitle = rtree_nodes::classSubtitle(*u);
    // The search text holds the name and the subtitle, so a search can hit either.
    n->searchKeywords = u->userName + QLatin1Char(' ') + n->subtitle;
    n->checkable = true;
    return n;
}

RTreeNodeList roomNodes() {
    RTreeNodeList rooms;
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QString::number(3000 + r);
        auto n = std::make_shared<RTreeNode>();
        n->payload = room;
        n->title = QStringLiteral("%1학년 %2반 (%3명)").arg(1 + r % 3).arg(1 + r).arg(kUsers / kRooms);
        n->searchKeywords = n->title;
        n->isParent = true;
        n->checkable = true;
        // Every other room starts open. Floor reads the same flag to expand its rows, so both
        // sides paint a mix of open and closed rooms.
        n->expanded = r % 2 == 0;
        rooms << n;
    }
    // Users are dealt out in turn, so user 61 goes to room 1. This relies on all rooms being in
    // the list already.
    for (int i = 0; i < kUsers; ++i)
        rooms[i % kRooms]->children << memberNode(user(i));
    return rooms;
}

RTreeNodeList friendNodes(int count) {
    RTreeNodeList out;
    for (int i = 0; i < count; ++i)
        out << memberNode(user(i));
    return out;
}

// The tree view with the writers of the share trees: each report becomes the receiver record.
struct Tree {
    // Declared before view so that it is destroyed after it: the view's callback writes into this
    // object.
    ADMIN_CENTRAL_PROVIDER adcp;
    std::unique_ptr<ZorvRTreeView> view;

    Tree(RTreeNodeList nodes, RTreeViewType type) {
        ZorvRTreeViewConfig c;
        c.nodes = std::move(nodes);
        c.viewType = type;
        c.showViewTypeSwitch = false;
        // The callback holds this, so a Tree must stay at its address once built. The room tree
        // turns a report into a list of records, the other type into a list with exactly one, and
        // each report replaces what was stored before.
        c.onSelectionChanged = [this, type](RTreeNodeList report) {
            if (type == RTreeViewType::chatroommembers)
                adcp.currentSelectionRTreeNodes = rtree_nodes::roomSelectionRecords(report, QStringLiteral("1001"));
            else
                adcp.currentSelectionRTreeNodes = {rtree_nodes::personSelectionRecord(report, QStringLiteral("1001"))};
        };
        view = std::make_unique<ZorvRTreeView>(std::move(c));
        view->resize(kPanel);
        view->show();
        // Handles the events that showing the widget has queued, so the first timed iteration does
        // not pay for them.
        QCoreApplication::processEvents();
    }
    // The same button selects all and then releases, so a pass ends in the state it began in and
    // the next can repeat it. It counts on nothing being checked at the start. grab() paints at
    // once into a pixmap, which puts the repaint inside the timing.
    void allThenRelease() {
        view->onAllButton();
        benchmark::DoNotOptimize(view->grab());
        view->onAllButton();
        benchmark::DoNotOptimize(view->grab());
    }
};

// The same rows in a QTreeView: parents with their children, or a flat list.
struct Floor {
    // The order matters on destruction: the view goes first, then the proxy, then the model they
    // read from.
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QTreeView view;

    explicit Floor(const RTreeNodeList& nodes) {
        fill(nodes);
        proxy.setSourceModel(&model);
        // With recursive filtering a room stays visible when only one of its members matches.
        proxy.setRecursiveFilteringEnabled(true);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        view.setModel(&proxy);
        view.setHeaderHidden(true);
        // Lets the view measure one row and reuse its height for the rest, which keeps the floor
        // low.
        view.setUniformRowHeights(true);
        // No filter or sorting is set yet, so proxy row r is still nodes[r]. The view must already
        // have the proxy as its model, or there would be nothing to expand.
        for (int r = 0; r < nodes.size(); ++r)
            if (nodes[r]->expanded)
                view.expand(proxy.index(r, 0));
        view.resize(kPanel);
        view.show();
        QCoreApplication::processEvents();
    }
    static QStandardItem* item(const RTreeNode& n) {
        // Title and subtitle share one item as two lines, so no delegate is needed to show both.
        auto* it = new QStandardItem(n.title + QLatin1Char('\n') + n.subtitle);
        it->setCheckable(true);
        it->setEditable(false);
        return it;
    }
    // clear() deletes the old items and the model takes over the new ones. The children are hung
    // on their row before the row enters the model, so the proxy and view hear of one insertion
    // per top-level row and not one per child.
    void fill(const RTreeNodeList& nodes) {
        model.clear();
        for (const RTreeNodePtr& n : nodes) {
            QStandardItem* row = item(*n);
            for (const RTreeNodePtr& c : n->children)
                row->appendRow(item(*c));
            model.appendRow(row);
        }
    }
    // A QStandardItem does not pass its check state on to its children, so parents and children
    // are each set. In the flat lists the inner loop has nothing to do.
    void checkAll(Qt::CheckState state) {
        for (int r = 0; r < model.rowCount(); ++r) {
            QStandardItem* row = model.item(r);
            row->setCheckState(state);
            for (int c = 0; c < row->rowCount(); ++c)
                row->child(c)->setCheckState(state);
        }
    }
    void allThenNone() {
        checkAll(Qt::Checked);
        benchmark::DoNotOptimize(view.grab());
        checkAll(Qt::Unchecked);
        benchmark::DoNotOptimize(view.grab());
    }
};

// Set in main before the benchmarks run. They point at locals of main, because widgets can only
// exist while its QApplication does.
Tree* g_rooms = nullptr;
Tree* g_friends = nullptr;
Tree* g_large = nullptr;
Floor* g_floorRooms = nullptr;
Floor* g_floorFriends = nullptr;
Floor* g_floorLarge = nullptr;

void BM_RoomTree_AllRelease(benchmark::State& state) {
    for (auto _ : state)
        g_rooms->allThenRelease();
}
void BM_Floor_RoomTree_AllNone(benchmark::State& state) {
    for (auto _ : state)
        g_floorRooms->allThenNone();
}
void BM_FriendTree_AllRelease(benchmark::State& state) {
    for (auto _ : state)
        g_friends->allThenRelease();
}
void BM_Floor_FriendTree_AllNone(benchmark::State& state) {
    for (auto _ : state)
        g_floorFriends->allThenNone();
}

// One keystroke narrowing the friend list, and back.
const QStringList& keystrokes() {
    // The empty second entry lifts the filter again, so every iteration changes the list. The
    // reported time is thus a mean of narrowing and restoring. The first entry matches names such
    // as 김10 and 김100.
    static const QStringList k{QStringLiteral("김1"), QString()};
    return k;
}
void BM_FriendTree_SearchKeystroke(benchmark::State& state) {
    // Found by object name, which has to be the one the view gives its search field; the loop uses
    // the pointer without checking it.
    auto* field = g_friends->view->findChild<QLineEdit*>(QStringLiteral("rtreeSearchField"));
    qsizetype k = 0;
    for (auto _ : state) {
        field->setText(keystrokes().at(k++ % keystrokes().size()));
        benchmark::DoNotOptimize(g_friends->view->grab());
    }
    // After an odd number of iterations the filter is still set. Clearing it gives the full list
    // back to whatever uses this tree next.
    field->clear();
}
void BM_Floor_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        g_floorFriends->proxy.setFilterFixedString(keystrokes().at(k++ % keystrokes().size()));
        benchmark::DoNotOptimize(g_floorFriends->view.grab());
    }
    g_floorFriends->proxy.setFilterFixedString(QString());
}

// 5,000 users handed in and painted.
void BM_LargeList_Build(benchmark::State& state) {
    // The nodes are made once, outside the timing. Each iteration hands the view a list of shared
    // pointers to the same nodes, so what is timed is the view taking them in and painting.
    const RTreeNodeList nodes = friendNodes(5000);
    for (auto _ : state) {
        // Starting from the present configuration keeps the view type and the selection callback;
        // only the nodes are replaced.
        ZorvRTreeViewConfig c = g_large->view->config();
        c.nodes = nodes;
        g_large->view->setConfig(std::move(c));
        benchmark::DoNotOptimize(g_large->view->grab());
    }
}
void BM_Floor_LargeList_Build(benchmark::State& state) {
    const RTreeNodeList nodes = friendNodes(5000);
    for (auto _ : state) {
        // The proxy and view stay attached during the fill, so their handling of the 5,000
        // insertions is part of the floor.
        g_floorLarge->fill(nodes);
        benchmark::DoNotOptimize(g_floorLarge->view.grab());
    }
}

// Twenty page steps down the 5,000 users, each painted.
void BM_LargeList_Scroll(benchmark::State& state) {
    QScrollBar* bar = g_large->view->canvas()->verticalScrollBar();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // Each step moves ten pages on and wraps at the end of the range. With a page step of
            // 700 and a maximum of 100,000, i = 0 goes to 7,000 and i = 14 to 105,000 % 100,000 =
            // 5,000. The lower bound of 1 avoids a division by zero when everything fits on one
            // page.
            bar->setValue((i + 1) * bar->pageStep() * 10 % std::max(1, bar->maximum()));
            benchmark::DoNotOptimize(g_large->view->canvas()->viewport()->grab());
        }
    }
}
void BM_Floor_LargeList_Scroll(benchmark::State& state) {
    QScrollBar* bar = g_floorLarge->view.verticalScrollBar();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // The same formula, but with this bar's own page step and maximum, which need not be
            // in the units of the other view's bar.
            bar->setValue((i + 1) * bar->pageStep() * 10 % std::max(1, bar->maximum()));
            benchmark::DoNotOptimize(g_floorLarge->view.viewport()->grab());
        }
    }
}

BENCHMARK(BM_RoomTree_AllRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_RoomTree_AllNone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FriendTree_AllRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_FriendTree_AllNone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FriendTree_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LargeList_Build)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_LargeList_Build)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LargeList_Scroll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_LargeList_Scroll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    // Settings, data and cache go into the temporary folder, so a run neither reads nor changes
    // the user's own. The variables are set before the application object exists.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    // Built after the application and destroyed before it, as widgets require. The trees and
    // floors each get freshly made nodes, so checking rows on one side leaves the other side's
    // nodes alone.
    Tree rooms(roomNodes(), RTreeViewType::chatroommembers);
    Tree friends(friendNodes(kUsers), RTreeViewType::members);
    Tree large(friendNodes(5000), RTreeViewType::members);
    Floor floorRooms(roomNodes());
    Floor floorFriends(friendNodes(kUsers));
    Floor floorLarge(friendNodes(5000));
    g_rooms = &rooms;
    g_friends = &friends;
    g_large = &large;
    g_floorRooms = &floorRooms;
    g_floorFriends = &floorFriends;
    g_floorLarge = &floorLarge;
    // Goals: each case within 3 times its floor.
    return vopa_bench::runWithGoals(
        argc, argv,
        {{"rtree: room share tree all then release (60 rooms, 2,000 users) vs QTreeView", "BM_RoomTree_AllRelease",
          "BM_Floor_RoomTree_AllNone", 3.0},
         {"rtree: friend tree all then release (2,000 users) vs QTreeView", "BM_FriendTree_AllRelease",
          "BM_Floor_FriendTree_AllNone", 3.0},
         {"rtree: search keystroke (2,000 users) vs QSortFilterProxyModel", "BM_FriendTree_SearchKeystroke",
          "BM_Floor_SearchKeystroke", 3.0},
         {"rtree: build 5,000 users vs QStandardItemModel fill", "BM_LargeList_Build", "BM_Floor_LargeList_Build", 3.0},
         {"rtree: scroll 5,000 users vs QTreeView", "BM_LargeList_Scroll", "BM_Floor_LargeList_Scroll", 3.0}});
}
