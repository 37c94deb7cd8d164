/*
 * Exercises the tree on small lists built in memory, without a server. leaf() and room() make the
 * nodes, and Shown puts them into a config, builds the view from it and collects each selection
 * report. Tests ask the canvas for the rectangle of a node, click there, and read the result from
 * the nodes, which are shared pointers that test and view both hold. Config fields are set before
 * show(); later changes go through the nodes, the search field or setConfig().
 */
#include "support/vopa_test.h"

#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

// The checkable tree view: check propagation and the parents' partial flags, the selection reports,
// the search, all/release, the grid and the empty panel, driven through its painted rows.
namespace {

// A user node whose code lets a test recognise it in forwarded payloads. It sets no
// searchKeywords, yet the search still finds it by its name.
RTreeNodePtr leaf(const QString& title, const QString& code, bool checkable = true) {
    auto user = std::make_shared<User>(User::placeholder());
    user->userCode = code;
    user->userName = title;
    auto n = std::make_shared<RTreeNode>();
    n->payload = user;
    n->title = title;
    n->checkable = checkable;
    // Points at the local machine, so drawing a row asks no outside server for a picture.
    n->thumbImage = QStringLiteral("https://127.0.0.1:1/none.png");
    n->subtitle = QStringLiteral("3-2-") + code;
    return n;
}

// A parent node that uses its title as room code and as search keywords too, which is why a tap on
// it can be compared with the title.
RTreeNodePtr room(const QString& title, RTreeNodeList children, bool checkable = true) {
    auto r = std::make_shared<RoomMain>();
    r->roomCode = title;
    auto n = std::make_shared<RTreeNode>();
    n->payload = r;
    n->title = title;
    n->searchKeywords = title;
    n->isParent = true;
    n->checkable = checkable;
    n->children = std::move(children);
    return n;
}

// Two rooms: A(kim, Lee, park) and B(Kim Min, choi).
RTreeNodeList rooms() {
    // Builds new nodes on each call, so flags set in one test or data row cannot leak into the
    // next.
    return {room(QStringLiteral("3학년 A반"), {leaf(QStringLiteral("kim"), "1"), leaf(QStringLiteral("Lee"), "2"),
                                              leaf(QStringLiteral("park"), "3")}),
            room(QStringLiteral("B (모둠)"), {leaf(QStringLiteral("Kim Min"), "4"), leaf(QStringLiteral("choi"), "5")})};
}

// Writes a tree as text by calling itself for the children: a leaf gives its title, a parent its
// title plus the children in square brackets.
QStringList titles(const RTreeNodeList& nodes) {
    QStringList out;
    for (const RTreeNodePtr& n : nodes)
        out << n->title + (n->isParent ? QLatin1Char('[') + titles(n->children).join(QLatin1Char(',')) + QLatin1Char(']') : QString());
    return out;
}

// Holds one view together with its config and the reports it sent. show() has to run before the
// other helpers, which all use view.
struct Shown {
    ZorvRTreeViewConfig config;
    QList<RTreeNodeList> reports;
    // Declared last and so destroyed first: the view goes while the config and the reports its
    // callback writes to still exist.
    std::unique_ptr<ZorvRTreeView> view;

    explicit Shown(RTreeNodeList nodes, RTreeViewType type = RTreeViewType::chatroommembers) {
        config.nodes = std::move(nodes);
        config.viewType = type;
        // The callback keeps the address of this object, so a Shown has to stay where it was
        // constructed and must not be moved.
        config.onSelectionChanged = [this](RTreeNodeList r) { reports.append(r); };
    }
    ZorvRTreeView& show(int width = 331, int height = 640) {
        view = std::make_unique<ZorvRTreeView>(config);
        view->resize(width, height);
        view->show();
        // Lets pending show and resize events run, so that the row rectangles asked for next
        // belong to the final size.
        QCoreApplication::processEvents();
        return *view;
    }
    ZorvRTreeCanvas* canvas() { return view->canvas(); }
    // An empty rectangle means the node has no place in the layout, for example a member of a
    // collapsed room. The QVERIFY then records the failure and returns from this helper, not from
    // the calling test.
    void click(const QRect& r) {
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(canvas()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Taking 60 pixels off both ends leaves the centre where it was: a 300-pixel row keeps 180. A
    // 75-pixel card would come out empty and fail in click(), so the card tests pass rowRect() to
    // click() directly.
    void clickRow(const RTreeNodePtr& n) { click(canvas()->rowRect(n.get()).adjusted(60, 0, -60, 0)); }
    void clickCheck(const RTreeNodePtr& n) { click(canvas()->checkBoxRect(n.get())); }
    // Replaces the whole text in one step, so the view sees a single change instead of one per
    // letter. setText emits textChanged but not textEdited.
    void type(const QString& text) { view->findChild<QLineEdit*>(QStringLiteral("rtreeSearchField"))->setText(text); }
    QPushButton* allButton() { return view->findChild<QPushButton*>(QStringLiteral("rtreeAllButton")); }
};

} // namespace

class TestRtree : public QObject {
    Q_OBJECT

private slots:
    // Checks through the painted check boxes and rows; the parents' own flags stay as they were.
    void checksAndPartial_data() {
        // In the checkable rows below, partial tells whether some member is checked, while the
        // room's own flag changes through its box alone. So r012 leaves the room checked with no
        // member, and 012 leaves it unchecked with all three.
        QTest::addColumn<QString>("steps"); // r: the room's box, 0-2: a member's row, in order
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("roomChecked");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<int>("checkedMembers");
        QTest::newRow("room checks its members") << "r" << true << true << true << 3;
        QTest::newRow("one member unchecked: still blue") << "r0" << true << true << true << 2;
        QTest::newRow("all unchecked one by one: pink") << "r012" << true << true << false << 0;
        QTest::newRow("all checked one by one: thick pink outline") << "012" << true << false << true << 3;
        QTest::newRow("unchecked room clears members") << "rr" << true << false << false << 0;
        QTest::newRow("not a checkable view: partial untouched") << "01" << false << false << false << 2;
    }
    void checksAndPartial() {
        QFETCH(QString, steps);
        QFETCH(bool, checkable);
        QFETCH(bool, roomChecked);
        QFETCH(bool, partial);
        QFETCH(int, checkedMembers);
        Shown s(rooms());
        s.config.isCheckableView = checkable;
        // Opened before the view is shown, because the members need rows that can be clicked.
        // Setting the flag directly also avoids a tap on the room.
        s.config.nodes[0]->expanded = true;
        s.show();
        // The same node the view works on, so its flags can be read after the clicks without
        // asking the view.
        const RTreeNodePtr a = s.config.nodes[0];
        for (QChar step : steps) {
            if (step == u'r')
                s.clickCheck(a);
            else
                s.clickRow(a->children[step.digitValue()]);
        }
        QCOMPARE(a->checked, roomChecked);
        QCOMPARE(a->partial, partial);
        QCOMPARE(int(std::count_if(a->children.cbegin(), a->children.cend(), [](auto& c) { return c->checked; })),
                 checkedMembers);
        // One report per check, never one for the expansion.
        QCOMPARE(s.reports.size(), steps.size());
        // The room is reported while it is checked or partly checked, with its children.
        const bool reported = roomChecked || partial;
        // After rr the last report is empty. It is empty after 01 in the view that is not
        // checkable as well: two members are checked there, but the room is neither checked nor
        // partial.
        QCOMPARE(s.reports.last().size(), reported ? 1 : 0);
        if (reported)
            QCOMPARE(s.reports.last().first().get(), a.get());
    }

    void tapsExpandAndForwardPayloads() {
        Shown s(rooms());
        QList<QString> taps, doubles;
        // userOf gives null for a room, so the payload is then read as a room. The double-tap
        // callback below skips that test, since this test double-clicks a member card and no room.
        s.config.onInputTab = [&](const RTreePayload& p) {
            taps << (rtree::userOf(p) ? (*rtree::userOf(p))->userCode : (*rtree::roomOf(p))->roomCode);
        };
        s.config.onInputDoubleTap = [&](const RTreePayload& p) { doubles << (*rtree::userOf(p))->userCode; };
        s.config.isGridType = true; // a room list keeps its rows; members become cards
        s.show();
        const RTreeNodePtr b = s.config.nodes[1];
        // A tap on a room row opens it and forwards its payload, but changes no check and
        // therefore sends no report.
        s.clickRow(b);
        QVERIFY(b->expanded);
        QVERIFY(s.reports.isEmpty());
        QCOMPARE(taps, QList<QString>{b->title});
        QCOMPARE(s.canvas()->entries().size(), 3); // two room rows and one row of cards
        const QRect card = s.canvas()->rowRect(b->children[1].get());
        QVERIFY(!card.isEmpty());
        // As the window system sends it: a click, then the second press as a double click.
        QTest::mouseClick(s.canvas()->viewport(), Qt::LeftButton, {}, card.center());
        QTest::mouseDClick(s.canvas()->viewport(), Qt::LeftButton, {}, card.center());
        QVERIFY(!b->children[1]->checked);
        QCOMPARE(doubles, QList<QString>{QStringLiteral("5")});
        // A single tap on a card waits out the double-tap time, then checks it.
        s.click(card);
        // The check arrives after the double-tap time has run out, so this polls with the event
        // loop running instead of testing once.
        QTRY_VERIFY(b->children[1]->checked);
        QCOMPARE(s.reports.size(), 1);
        // The report names the room, not the card: one checked member makes the room partial, and
        // that is enough to list it.
        QCOMPARE(s.reports.last().first().get(), b.get());
        vopa_test::saveGrab(s.view.get(), QStringLiteral("rooms_with_cards_331"));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("case folds") << "KIM" << QStringList{"3학년 A반[kim]", "B (모둠)[Kim Min]"};
        // A match in the room's own keywords keeps its members unfiltered, though park does not
        // contain the text.
        QTest::newRow("room by name keeps all members") << "a반" << QStringList{"3학년 A반[kim,Lee,park]"};
        QTest::newRow("no match shows all") << "zzz" << QStringList{"3학년 A반[kim,Lee,park]", "B (모둠)[Kim Min,choi]"};
        QTest::newRow("bracket is plain text") << "(" << QStringList{"B (모둠)[Kim Min,choi]"};
        // The square brackets in the expected texts are added by titles() and occur in no node, so
        // this search has no match and falls back to the full list.
        QTest::newRow("square bracket finds nothing") << "[" << QStringList{"3학년 A반[kim,Lee,park]", "B (모둠)[Kim Min,choi]"};
        QTest::newRow("backslash finds nothing") << "\\" << QStringList{"3학년 A반[kim,Lee,park]", "B (모둠)[Kim Min,choi]"};
        // The name 모둠 starts with this consonant, but inside a composed syllable, so the single
        // letter does not match it.
        QTest::newRow("initial consonants only where written") << "ㅁ" << QStringList{"3학년 A반[kim,Lee,park]", "B (모둠)[Kim Min,choi]"};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        Shown s(rooms());
        s.show();
        s.type(text);
        // Read directly after typing, so the list has to be rebuilt before setText returns.
        QCOMPARE(titles(s.view->listOnShow()), shown);
    }

    // Parents kept for a matching member are new expanded nodes; checking one checks only the
    // matches, and the owner's room keeps its own flag.
    void searchRebuildsParents() {
        Shown s(rooms());
        s.show();
        const RTreeNodePtr a = s.config.nodes[0];
        s.type(QStringLiteral("lee"));
        // Lee belongs to the first room and nothing in the second room matches, so the first shown
        // node is the rebuilt parent of that room.
        const RTreeNodePtr shownRoom = s.view->listOnShow().first();
        QVERIFY(shownRoom.get() != a.get());
        QVERIFY(shownRoom->expanded && !a->expanded);
        // The rebuilt room holds the owner's own member nodes. Checking it therefore shows up in
        // a->children, while the flag of a itself stays off.
        s.clickCheck(shownRoom);
        QVERIFY(shownRoom->checked && !a->checked);
        QVERIFY(a->children[1]->checked && !a->children[0]->checked);
        QCOMPARE(s.reports.last().first().get(), shownRoom.get());
        // A list handed in while shown gets the current search.
        ZorvRTreeViewConfig again = s.config;
        // Fresh nodes with the search text still in the field: the view has to filter them on
        // arrival, without another change of the text.
        again.nodes = rooms();
        s.view->setConfig(again);
        QCOMPARE(titles(s.view->listOnShow()), QStringList{"3학년 A반[Lee]"});
        vopa_test::saveGrab(s.view.get(), QStringLiteral("search_lee_331"));
    }

    void allThenRelease() {
        Shown s(rooms());
        s.show();
        const RTreeNodePtr b = s.config.nodes[1];
        // Set on the nodes directly, not by clicks, so no report is sent and the count at the end
        // covers the two button presses alone.
        b->children[0]->checked = true;
        b->partial = true;
        QCOMPARE(s.allButton()->text(), QStringLiteral("All"));
        QTest::mouseClick(s.allButton(), Qt::LeftButton);
        QCOMPARE(s.allButton()->text(), QStringLiteral("Release"));
        for (const RTreeNodePtr& r : s.config.nodes) {
            QVERIFY(r->checked);
            for (const RTreeNodePtr& c : r->children)
                QVERIFY(c->checked);
        }
        // Both rooms are checked now, so both are reported. After the release one is left, because
        // B still carries the partial flag set above.
        QCOMPARE(s.reports.last().size(), 2);
        QTest::mouseClick(s.allButton(), Qt::LeftButton);
        QCOMPARE(s.allButton()->text(), QStringLiteral("All"));
        QVERIFY(!s.config.nodes[0]->checked && !b->children[0]->checked);
        // The partial flags keep what they had: B is still reported.
        QVERIFY(b->partial && !s.config.nodes[0]->partial);
        QCOMPARE(s.reports.size(), 2);
        QCOMPARE(s.reports.last().size(), 1);
    }

    // A flat list reports exactly its checked users; the grid fits whole 75-pixel cards, at least one.
    void gridColumns_data() {
        // Whole cards are counted by dividing by 75 and rounding down: 331 gives 4 and 640 gives
        // 8. A width of 40 would give 0 and is raised to 1.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("331 px") << 331 << 4;
        QTest::newRow("640 px") << 640 << 8;
        QTest::newRow("75 px") << 75 << 1;
        QTest::newRow("below one card") << 40 << 1;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(rtree::cardsPerRow(width), columns);
        RTreeNodeList users;
        for (int i = 0; i < 10; ++i)
            users << leaf(QStringLiteral("학생%1").arg(i), QString::number(i));
        Shown s(users, RTreeViewType::members);
        s.config.isGridType = true;
        s.show(width + 2, 400);
        // Canvas and viewport get the exact width by hand, as the view may keep some pixels for
        // itself. relayout() must come after this, or the columns would still follow the earlier
        // width.
        s.canvas()->resize(width, 300);
        s.canvas()->viewport()->resize(width, 300);
        QCoreApplication::processEvents();
        s.canvas()->relayout();
        QCOMPARE(s.canvas()->columns(), columns);
        // Rounds up, so a last row that is not full counts too: 10 users make 3 rows at 4 columns,
        // 2 at 8 and 10 at 1.
        QCOMPARE(s.canvas()->entries().size(), (10 + columns - 1) / columns);
        // Takes the last card of the first row, where a wrong column count or card position would
        // show. With one column this is the first user.
        s.click(s.canvas()->rowRect(users[columns - 1].get()));
        QTRY_VERIFY(users[columns - 1]->checked);
        QCOMPARE(s.reports.last(), RTreeNodeList{users[columns - 1]});
        if (width == 331)
            vopa_test::saveGrab(s.view.get(), QStringLiteral("members_grid_331"));
    }

    void emptyPanel_data() {
        // The view type travels through the data table as an int and is cast back in emptyPanel().
        QTest::addColumn<int>("type");
        QTest::newRow("members") << int(RTreeViewType::members);
        QTest::newRow("rooms") << int(RTreeViewType::chatroommembers);
        QTest::newRow("responses") << int(RTreeViewType::boxresponse);
    }
    void emptyPanel() {
        QFETCH(int, type);
        Shown s({}, RTreeViewType(type));
        s.show(640, 480);
        auto* stack = s.view->findChild<QStackedWidget*>();
        // The same panel is expected for all three types; the picture below is saved for one of
        // them.
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("rtreeEmptyPanel"));
        if (type == int(RTreeViewType::members))
            vopa_test::saveGrab(s.view.get(), QStringLiteral("empty_640"));
    }

    // Thousands of rows: the layout holds one entry per row, the paint touches only those in sight.
    void largeListScrolls() {
        RTreeNodeList users;
        for (int i = 0; i < 5000; ++i)
            users << leaf(QStringLiteral("사용자%1").arg(i), QString::number(i));
        Shown s(users, RTreeViewType::members);
        s.show(640, 480);
        QCOMPARE(s.canvas()->entries().size(), 5000);
        // More than 200000 pixels in total, which means the rows average over 40 pixels each.
        QVERIFY(s.canvas()->contentHeight() > 5000 * 40);
        // Brings the last row into the viewport, where a click can reach it. The events are
        // handled before its check box is looked up, so that the position is the scrolled one.
        s.canvas()->verticalScrollBar()->setValue(s.canvas()->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        s.clickCheck(users.last());
        QVERIFY(users.last()->checked);
        // In a flat list the report holds the checked user itself. The lists compare by shared
        // pointer, so it has to be the very same node and not an equal one.
        QCOMPARE(s.reports.last(), RTreeNodeList{users.last()});
        vopa_test::saveGrab(s.view.get(), QStringLiteral("members_list_end_640"));
    }
};

VOPA_TEST_MAIN(TestRtree)
#include "tst_rtree.moc"
