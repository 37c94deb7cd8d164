/*
 * Signs in and starts the main window state against a loopback server, then builds receiver and
 * share trees over the pools that this start filled. Trees are mostly checked through their node
 * lists, reduced to codes and status letters, and a few through real mouse clicks on the canvas.
 * Receiver trees report a double tap through a callback, while share trees write their selection
 * into the administration provider that the tests pass to them. The pools live through the whole
 * run and init() clears only the selection, the recorded callbacks and the request log, so a test
 * that adds pool entries has to remove them.
 */
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversChatroomTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversPersonTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"
#include "vopa_startup.h"

#include <QCoroTask>
#include <QLineEdit>

using Json = nlohmann::ordered_json;

// The receiver trees of the demo teacher's box 9720 and the share trees, over the pools of a real
// launch against the loopback server; the node builders; the selection record against its reader.
namespace {

// Reduces nodes to room or user codes. A node whose payload is neither is skipped, so the result
// can be shorter than the input.
QStringList codes(const RTreeNodeList& nodes) {
    QStringList out;
    for (const RTreeNodePtr& n : nodes) {
        if (const RoomMainPtr* r = rtree::roomOf(n->payload))
            out << (*r)->roomCode;
        else if (const UserPtr* u = rtree::userOf(n->payload))
            out << (*u)->userCode;
    }
    return out;
}

// 'x' no marker (finished), 'r' red (unread), 'b' blue (any other status).
QString rings(const RTreeNodeList& nodes) {
    QString out;
    for (const RTreeNodePtr& n : nodes)
        out += !n->statusMark ? u'x' : *n->statusMark ? u'r' : u'b';
    return out;
}

// Searches only the given level and not the children; to find a member, callers pass the children
// of its room. Returns the first match, or null when there is none.
RTreeNodePtr findNode(const RTreeNodeList& nodes, const QString& code) {
    for (const RTreeNodePtr& n : nodes)
        if (codes({n}) == QStringList{code})
            return n;
    return nullptr;
}

// A user directory over a small hand-made pool, which memberTitles() installs so that related
// users can be looked up without the server's data.
class Directory : public VopaUserDirectory {
public:
    User me = User::placeholder();
    UserList pool;
    const User& signedInUser() const override { return me; }
    // Group and user code must both match. A miss returns a new placeholder user and not null, so
    // callers can read its fields.
    UserPtr pickUserFromPool(const QString& g, const QString& c, bool) const override {
        for (const UserPtr& u : pool)
            if (u->groupCode == g && u->userCode == c)
                return u;
        return std::make_shared<User>(User::placeholder());
    }
    const GroupMain* userGroup(const QString&) const override { return nullptr; }
};

// The users made here share one group code, which lets a relation code such as "4501" be found
// again by pickUserFromPool(). Codes and types are read as Latin-1 and names as UTF-8, because the
// names are Korean.
UserPtr person(const char* code, const char* type, const char* name, QStringList relations = {}) {
    auto u = std::make_shared<User>(User::placeholder());
    u->groupCode = QStringLiteral("4590");
    u->userCode = QLatin1String(code);
    u->userType = QLatin1String(type);
    u->userName = QString::fromUtf8(name);
    u->relationUserCodes = std::move(relations);
    return u;
}

} // namespace

class TestBoxReceiverTrees : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Belongs to the test object and is handed to each tree, so the tests see exactly what the
    // share trees write into it.
    ADMIN_CENTRAL_PROVIDER adcp;
    // One entry for each call of the recorder, including calls with an empty list.
    QList<QList<BoxUserResponsePtr>> opened;

    VOPA_INTERFACE_PROVIDER& central() { return VOPA_INTERFACE_INSTANCE; }
    BOX_INTERFACE_PROVIDER& store() { return BOX_INTERFACE_INSTANCE; }
    int requestsTo(const char* path) { return int(server.api().requestsTo(QLatin1String(path)).size()); }
    // Looks the box up in the pool on each call, so a test gets the object that is pooled at that
    // moment.
    BoxMainPtr box() { return store().findPooledBox(QStringLiteral("9720")); }
    // The returned callback refers to this test object and appends each list it receives to
    // opened.
    OpenBoxResponses recorder() {
        return [this](QList<BoxUserResponsePtr> list) { opened.append(list); };
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // The certificate authority file and the loopback ports have to be in place before the
        // login below, which is the first request to the server.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        const QList<User> users = QCoro::waitFor(
            HttpHelper().loginUser(QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1")));
        QVERIFY(!users.isEmpty());
        // The signed-in user is stored as a row in the local database before the main window state
        // starts, as it would be on a device where someone has already logged in.
        VopaDbRow row = VopaDbRow::object();
        row["usercode"] = "2001";
        row["data"] = users.first().toJson().dump(-1, ' ', false);
        QVERIFY(VopaDatabaseHelper::instance().insert(QStringLiteral("vopa_user"), QStringLiteral("2001"), row) >= 0);
        QCoro::waitFor(vopaStartMainWindowState());
        // The group the home screen opens.
        central().setCurrentGroupInfo(central().getUserGroup(QStringLiteral("1001")).first());
        QVERIFY(vopa_test::waitUntil([&] { return !central().currentGroup.groupMembers.isEmpty(); }));
        QVERIFY(box());
        // The trees take their status marks from these four responses; building one earlier would
        // show receivers as unread who are not.
        QVERIFY(vopa_test::waitUntil([&] { return box()->responsesFromPool().size() == 4; }));
    }
    void cleanupTestCase() {
        // The heartbeat is stopped before the socket is closed, and the short wait lets events
        // still queued run while the server exists.
        VOPA_SOCKETSERVICE_INSTANCE().stopHeartbeat(QStringLiteral("test end"));
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        QTest::qWait(300);
    }
    // The pools are left alone here; only what a single test records is reset.
    void init() {
        opened.clear();
        adcp.currentSelectionRTreeNodes.clear();
        server.api().clearRequests();
    }

    // Receivers listed under their rooms; 2001 is a member but no receiver. 2003 answered, 2004 read,
    // 2002 is writing, 2005 has no response.
    void receiverRoomTrees_data() {
        // The room type is stored as an int and cast back in the test. The letters in ringsPerRoom
        // stand in the same order as the codes in members.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("counts"); // the count after the display name, "" for none
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("ringsPerRoom");
        // Room 3001 lists three receivers and shows " (3People)", while 3002 has one receiver and
        // shows no count.
        QTest::newRow("public") << int(VOPAROOMTYPE::public_) << QStringList{"3001", "3002"}
                                << QStringList{" (3People)", ""}
                                << QStringList{"2003,2004,2005", "2002"} << QStringList{"xbr", "b"};
        QTest::newRow("personal") << int(VOPAROOMTYPE::personal) << QStringList{"3005", "3006"}
                                  << QStringList{" (3People)", " (4People)"}
                                  << QStringList{"2003,2004,2002", "2003,2004,2002,2005"} << QStringList{"xbb", "xbbr"};
    }
    void receiverRoomTrees() {
        QFETCH(int, type);
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, members);
        QFETCH(QStringList, ringsPerRoom);
        BoxReceiversChatroomTreeView tree(VOPAROOMTYPE(type), box(), recorder(), adcp, store());
        tree.resize(331, 640);
        tree.show();
        // Read without waiting: the receiver tree has its nodes as soon as it is built, unlike the
        // share trees further down, which need a wait.
        const RTreeNodeList nodes = tree.treeView()->config().nodes;
        QCOMPARE(codes(nodes), rooms);
        QStringList shownTitles, shownMembers, shownRings;
        for (const RTreeNodePtr& n : nodes) {
            // The title is the display name followed by the count, so cutting off the length of
            // the search keywords leaves only the count. The two checks below make sure that the
            // cut-off part really was the name.
            shownTitles << n->title.mid(n->searchKeywords->size());
            QVERIFY(n->title.startsWith(*n->searchKeywords));
            QCOMPARE(*n->searchKeywords, (*rtree::roomOf(n->payload))->displayRoomName);
            shownMembers << codes(n->children).join(QLatin1Char(','));
            shownRings << rings(n->children);
            QVERIFY(n->expanded && !n->checkable);
        }
        QCOMPARE(shownTitles, counts);
        QCOMPARE(shownMembers, members);
        QCOMPARE(shownRings, ringsPerRoom);
        // A double tap opens the user's responses; one without any clears the shown one.
        RTreeNodeList everyone;
        for (const RTreeNodePtr& n : nodes)
            everyone << n->children;
        // The handler is called directly, without a mouse event. In the personal tree 2003 stands
        // in both rooms and the first one is taken.
        tree.onDoubleTabItem(findNode(everyone, QStringLiteral("2003"))->payload);
        tree.onDoubleTabItem(findNode(everyone, QStringLiteral("2005"))->payload);
        tree.onDoubleTabItem(nodes.first()->payload); // a room: nothing beyond the view's own handling
        // Two entries for three taps, since the tap on the room reports nothing. The second entry
        // is the empty list for 2005.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].size(), 1);
        QCOMPARE(opened[0][0]->rescode, QStringLiteral("9740"));
        QVERIFY(opened[1].isEmpty());
        vopa_test::saveGrab(&tree, QStringLiteral("receivers_") + QLatin1String(QTest::currentDataTag()) + QStringLiteral("_331"));
    }

    // Without a box the two trees differ: the room tree still has a view, only with no nodes,
    // while the person tree creates no view, so treeView() is null and must be checked before use.
    void receiverTreeOfNullBoxIsEmpty() {
        BoxReceiversChatroomTreeView rooms(VOPAROOMTYPE::public_, nullptr, recorder(), adcp, store());
        QVERIFY(rooms.treeView()->config().nodes.isEmpty());
        BoxReceiversPersonTreeView persons(nullptr, recorder(), adcp);
        QVERIFY(!persons.treeView());
    }

    // The room tree asks the server when it opens and when the pools change, one fetch at a time
    // with at most one waiting; other notices of the store ask nothing.
    void receiverTreeFetchesOncePerPoolChange() {
        // The fetches of the trees of the tests before are over once none has come for a while.
        for (int seen = -1; seen != requestsTo("/getboxresponsesGzip");) {
            seen = requestsTo("/getboxresponsesGzip");
            QTest::qWait(300);
        }
        const int before = requestsTo("/getboxresponsesGzip");
        BoxReceiversChatroomTreeView tree(VOPAROOMTYPE::public_, box(), recorder(), adcp, store());
        QVERIFY(vopa_test::waitUntil([&] { return requestsTo("/getboxresponsesGzip") > before; }));
        // The opening's second fetch may come late on a loaded machine; it is the opening's, not the burst's.
        for (int seen = -1; seen != requestsTo("/getboxresponsesGzip");) {
            seen = requestsTo("/getboxresponsesGzip");
            QTest::qWait(1000);
        }
        // Counts only the fetches of this tree's opening, and inside this function hides the
        // member of the same name. The tree's own counter must agree with what the server saw.
        const int opened = requestsTo("/getboxresponsesGzip") - before;
        QCOMPARE(opened, tree.responseFetches());
        QVERIFY2(opened >= 1 && opened <= 2, qPrintable(QString::number(opened)));
        // Thirty plain redraw notices without a pool change must leave the request count where it
        // was.
        for (int i = 0; i < 30; ++i)
            store().boxRedraw();
        QTest::qWait(300);
        QCOMPARE(requestsTo("/getboxresponsesGzip") - before, opened);
        // A burst of pool changes, as a resynchronisation brings them.
        for (int i = 0; i < 30; ++i) {
            // Works on a copy so that the pooled response stays unchanged. Each copy gets its own
            // code, 9790 to 9819, and a time 1 to 30 seconds later than the original, and belongs
            // to box 9799 rather than the box on show.
            auto r = std::make_shared<BoxUserResponse>(*box()->responseList.first());
            r->rescode = QString::number(9790 + i);
            r->boxcode = QStringLiteral("9799");
            r->moditydate = RecordTime::fromUsecs(r->moditydate.usecsSinceEpoch() + (i + 1) * 1000000LL);
            store().addUserRCVBoxPool(r);
        }
        QVERIFY(vopa_test::waitUntil([&] { return requestsTo("/getboxresponsesGzip") - before > opened; }));
        QTest::qWait(500);
        const int burst = requestsTo("/getboxresponsesGzip") - before - opened;
        QVERIFY2(burst >= 1 && burst <= 2, qPrintable(QString::number(burst)));
        QCOMPARE(tree.responseFetches(), opened + burst);
        // The pool is shared with the tests that follow, so the thirty added records are taken out
        // again.
        store().userRCVBoxPool.removeIf([](const BoxUserResponsePtr& r) { return r->boxcode == QLatin1String("9799"); });
    }

    void receiverPersonTree() {
        BoxReceiversPersonTreeView tree(box(), recorder(), adcp);
        tree.resize(331, 640);
        tree.show();
        QVERIFY(tree.treeView());
        const RTreeNodeList nodes = tree.treeView()->config().nodes;
        // Roster order: students, staff, then the rest.
        QCOMPARE(codes(nodes), (QStringList{"2003", "2004", "2007", "2002", "2006", "2005"}));
        // Read against the codes above: 2003 is finished, 2004, 2002 and 2006 have some other
        // status, and 2007 and 2005 are unread.
        QCOMPARE(rings(nodes), QStringLiteral("xbrbbr"));
        QCOMPARE(nodes.last()->title, QStringLiteral("박보호자 (기타))"));
        // A staff member shows an office below the name, a student the grade, class and number,
        // here 3-2-7.
        QCOMPARE(nodes[3]->subtitle, QStringLiteral("교무실"));
        QCOMPARE(nodes[0]->subtitle, QStringLiteral("3-2-7"));
        // The grid of cards, as the check view's person tab shows it.
        QVERIFY(tree.treeView()->isGridLayoutShown());
        // The four columns belong to the width of 331 set above; another width may give another
        // number.
        QCOMPARE(tree.treeView()->canvas()->columns(), 4);
        tree.onDoubleTabItem(nodes[0]->payload);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].size(), 1);
        QCOMPARE(opened[0][0]->rescode, QStringLiteral("9740"));
        vopa_test::saveGrab(&tree, QStringLiteral("receivers_persons_331"));
    }

    // The records the writers leave, as a send reads them.
    void selectionRecordAgainstReader_data() {
        QTest::addColumn<bool>("roomChecked");
        QTest::addColumn<QStringList>("checkedMembers");
        QTest::addColumn<QStringList>("readerRooms");
        QTest::addColumn<QStringList>("readerUsers");
        QTest::newRow("checked room R with u1, u2") << true << QStringList{"2003", "2004"} << QStringList{"3001"}
                                                    << QStringList{"2003", "2004"};
        QTest::newRow("unchecked room: users only") << false << QStringList{"2003"} << QStringList{} << QStringList{"2003"};
        QTest::newRow("checked room, every member unchecked") << true << QStringList{} << QStringList{"3001"} << QStringList{};
    }
    void selectionRecordAgainstReader() {
        QFETCH(bool, roomChecked);
        QFETCH(QStringList, checkedMembers);
        QFETCH(QStringList, readerRooms);
        QFETCH(QStringList, readerUsers);
        BoxShareToRoomMemberTreeView tree(VOPAROOMTYPE::public_, adcp);
        // The share tree builds its view after the constructor has returned, and treeView() is
        // null until then.
        QVERIFY(vopa_test::waitUntil([&] { return tree.treeView(); }));
        const RTreeNodePtr room = findNode(tree.treeView()->config().nodes, QStringLiteral("3001"));
        QVERIFY(room);
        // The flags are set on the nodes directly, without a click, so no checking of parents or
        // children follows. That allows the last row, a checked room in which no member is
        // checked.
        room->checked = roomChecked;
        for (const RTreeNodePtr& c : room->children)
            c->checked = checkedMembers.contains(codes({c}).first());
        tree.outputSelectedNodes({room});
        QCOMPARE(adcp.currentSelectionRTreeNodes.size(), 1);
        // Refers into the provider's list, so it must be read before the friend tab below replaces
        // that list.
        const Json& record = adcp.currentSelectionRTreeNodes.first();
        QStringList keys;
        for (auto it = record.begin(); it != record.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The JSON type keeps the order of insertion, so this also fixes the order in which the
        // keys are written.
        QCOMPARE(keys, (QStringList{"groupcode", "roomcode", "checked", "userlist"}));
        QVERIFY(record["groupcode"] == "1001" && record["roomcode"] == "3001" && record["checked"] == roomChecked);
        // Starts as an empty array, because a room without checked members must be recorded with
        // [] and not with null.
        Json expected = Json::array();
        // Members are recorded as group code, underscore and user code, such as "1001_2003"; the
        // reader gives back only "2003".
        for (const QString& u : checkedMembers)
            expected.push_back(("1001_" + u).toStdString());
        QVERIFY(record["userlist"] == expected);
        const BoxReciversObject read = adcp.getCurrentBoxReciversObject(QStringLiteral("1001"));
        QCOMPARE(read.roomlist, readerRooms);
        QCOMPARE(read.userlist, readerUsers);

        // The friend tab reporting afterwards replaces the whole list: the last tab wins.
        BoxShareToFriendTreeView friends(adcp);
        QVERIFY(vopa_test::waitUntil([&] { return friends.treeView(); }));
        // Reporting an empty selection still leaves one record, with a null room code and an empty
        // user list. The reader must cope with that and return no rooms.
        friends.outputSelectedNodes({});
        QCOMPARE(adcp.currentSelectionRTreeNodes.size(), 1);
        QVERIFY(adcp.currentSelectionRTreeNodes.first()["roomcode"].is_null());
        QVERIFY(adcp.currentSelectionRTreeNodes.first()["userlist"].empty());
        QVERIFY(adcp.getCurrentBoxReciversObject(QStringLiteral("1001")).roomlist.isEmpty());
    }

    // The teacher's public tab without box-screen rooms asks the server for them; rooms by title.
    void teacherPublicTabFetchesPublicRooms() {
        // The pool may already be filled by the start or by an earlier test, and the tree asks the
        // server only when it is empty.
        central().publicRoomChatDataForBox.clear();
        BoxShareToRoomMemberTreeView tree(VOPAROOMTYPE::public_, adcp);
        QVERIFY(vopa_test::waitUntil([&] { return tree.treeView(); }));
        const QList<vts::HttpRequest> asked = server.api().requestsTo(QStringLiteral("/getupdatedpublicrooms"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().field(QStringLiteral("groupcode")), QStringLiteral("1001"));
        QVERIFY(!central().publicRoomChatDataForBox.isEmpty());
        QStringList titles;
        for (const RTreeNodePtr& n : tree.treeView()->config().nodes)
            titles << n->title;
        // The order is that of the titles. The list also holds rooms without a count in the title.
        QCOMPARE(titles, (QStringList{"3학년 2반 공지방 (4People)", "교직원방", "박스 알림방 (4People)", "학부모회"}));
        // Staff members are titled with their subject.
        const RTreeNodePtr room = findNode(tree.treeView()->config().nodes, QStringLiteral("3001"));
        QCOMPARE(codes(room->children).size(), 4);
        QVERIFY(findNode(room->children, QStringLiteral("2001"))->title.startsWith(QStringLiteral("김선생 ")));
        // With box-screen rooms held, the next build asks nothing.
        adcp.notifyListeners();
        QTest::qWait(100);
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getupdatedpublicrooms")).size(), 1);
    }

    // After a notice of the central administration store, rooms and members that were expanded or
    // checked stay so; of overlapping builds the newest sets what the next one carries over.
    void carryOverAfterRefresh() {
        BoxShareToRoomMemberTreeView tree(VOPAROOMTYPE::personal, adcp);
        tree.resize(640, 720);
        tree.show();
        QVERIFY(vopa_test::waitUntil([&] { return tree.treeView(); }));
        RTreeNodePtr room = findNode(tree.treeView()->config().nodes, QStringLiteral("3005"));
        QVERIFY(room && !room->expanded);
        auto* canvas = tree.treeView()->canvas();
        // A click in the middle of the row expands the room. This comes first, because the
        // member's check box is clicked next and needs its row on the canvas.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->rowRect(room.get()).center());
        QVERIFY(room->expanded);
        const RTreeNodePtr member = findNode(room->children, QStringLiteral("2003"));
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->checkBoxRect(member.get()).center());
        // With one of several members checked, the room is marked as partial and not as checked.
        QVERIFY(member->checked && room->partial && !room->checked);
        QCOMPARE(adcp.currentSelectionRTreeNodes.size(), 1);
        vopa_test::saveGrab(&tree, QStringLiteral("share_personal_checked_640"));

        const int builds = tree.finishedBuilds();
        // Two notices without a wait between them make two builds overlap. Waiting for exactly two
        // more finished builds makes sure that neither is still under way when the nodes are read.
        adcp.notifyListeners();
        adcp.notifyListeners();
        QVERIFY(vopa_test::waitUntil([&] { return tree.finishedBuilds() == builds + 2; }));
        const RTreeNodePtr again = findNode(tree.treeView()->config().nodes, QStringLiteral("3005"));
        // The old node is still held by room, so its address cannot be reused and different
        // pointers really mean a new node. Its flags were therefore carried over and not simply
        // kept.
        QVERIFY(again.get() != room.get());
        QVERIFY(again->expanded && !again->checked);
        QVERIFY(findNode(again->children, QStringLiteral("2003"))->checked);
        QVERIFY(!findNode(again->children, QStringLiteral("2002"))->checked);
        // A room that was never touched must not pick up flags from the one that was.
        const RTreeNodePtr other = findNode(tree.treeView()->config().nodes, QStringLiteral("3006"));
        QVERIFY(!other->expanded && !other->checked);
        // Searching a member name finds the rooms holding them.
        tree.treeView()->findChild<QLineEdit*>()->setText(QStringLiteral("최학생"));
        QVERIFY(codes(tree.treeView()->listOnShow()).contains(QStringLiteral("3005")));
        vopa_test::saveGrab(&tree, QStringLiteral("share_personal_search_640"));
    }

    // The friend tab: the whole group in roster order, the signed-in user among them; the group is
    // made current once, not at every notice.
    void friendTree() {
        BoxShareToFriendTreeView tree(adcp);
        tree.resize(640, 720);
        tree.show();
        QVERIFY(vopa_test::waitUntil([&] { return tree.treeView(); }));
        QTest::qWait(600); // its member load, and those of the friend tabs of the tests before
        // The baseline for the later comparison; it is taken after the wait so that late loads are
        // not blamed on the notices below.
        const int loads = requestsTo("/getgroupuserGzip");
        const RTreeNodeList nodes = tree.treeView()->config().nodes;
        // The support account is a member of the group too.
        QCOMPARE(codes(nodes), (QStringList{"2003", "2004", "1", "2001", "2007", "2002", "2006", "2005"}));
        QCOMPARE(findNode(nodes, QStringLiteral("2001"))->subtitle, QStringLiteral("3학년 / 담임"));
        for (int i = 0; i < 5; ++i)
            central().notifyListeners();
        QTest::qWait(200);
        QCOMPARE(requestsTo("/getgroupuserGzip"), loads);
        // The first node is still the same object, so the notices of the central provider did not
        // rebuild the list.
        QCOMPARE(tree.treeView()->config().nodes.first().get(), nodes.first().get());
        auto* canvas = tree.treeView()->canvas();
        // nodes[1] is 2004 in the order checked above, which gives the recorded entry "1001_2004".
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->checkBoxRect(nodes[1].get()).center());
        QCOMPARE(adcp.currentSelectionRTreeNodes.size(), 1);
        QVERIFY(adcp.currentSelectionRTreeNodes.first()["userlist"] == Json::array({"1001_2004"}));
        vopa_test::saveGrab(&tree, QStringLiteral("share_friends_640"));
    }

    // Each row holds the fields of one user and the titles that the two node builders should make
    // from them. Types 1, 2 and 3 are staff, student and general here, and "relation" stands for
    // any other type.
    void memberTitles_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QString>("duty");
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QString>("receiverTitle");
        QTest::addColumn<QString>("receiverSubtitle");
        QTest::addColumn<QString>("shareTitle");
        QTest::addColumn<QString>("shareSubtitle");
        // For staff the share title adds the subject and the share subtitle joins department and
        // duty with " / ", leaving out an empty one. The receiver node shows neither subject nor
        // duty, so with only a duty its subtitle is empty.
        QTest::newRow("staff dept only") << "1" << "교무부" << "" << QStringList{} << "한교사" << "교무부"
                                         << "한교사 국어" << "교무부";
        QTest::newRow("staff dept and duty") << "1" << "교무부" << "부장" << QStringList{} << "한교사" << "교무부"
                                             << "한교사 국어" << "교무부 / 부장";
        QTest::newRow("staff duty only") << "1" << "" << "부장" << QStringList{} << "한교사" << "" << "한교사 국어" << "부장";
        QTest::newRow("student") << "2" << "" << "" << QStringList{} << "한교사" << "3-2-9" << "한교사" << "3-2-9";
        // When one of the related users is staff, only that person is named, as C선생 with the
        // subject, and the two students are left out. Without staff, as in the next row, each
        // student is listed with grade, class and number.
        QTest::newRow("general with students and staff") << "3" << "" << "" << QStringList{"4501", "4502", "4503"}
                                                         << "한교사" << "C선생 과학 의 가족" << "한교사 (일반)" << "C선생 과학 의 가족";
        QTest::newRow("general with students") << "3" << "" << "" << QStringList{"4501", "4502"} << "한교사"
                                               << "A학생 3-2-1,B학생 3-2-2 의 보호자" << "한교사 (일반)"
                                               << "A학생 3-2-1,B학생 3-2-2 의 보호자";
        QTest::newRow("general alone") << "3" << "" << "" << QStringList{} << "한교사" << "" << "한교사 (일반)" << "";
        QTest::newRow("other") << "relation" << "" << "" << QStringList{} << "한교사 (기타))" << "3-2-9"
                               << "한교사 (기타))" << "3-2-9";
    }
    void memberTitles() {
        QFETCH(QString, type);
        QFETCH(QString, dept);
        QFETCH(QString, duty);
        QFETCH(QStringList, relations);
        Directory directory;
        directory.pool = {person("4501", "2", "A학생"), person("4502", "2", "B학생"), person("4503", "1", "C선생")};
        // Gives the two students grade 3, class 2 and the numbers 1 and 2, from which "A학생 3-2-1"
        // and "B학생 3-2-2" arise.
        for (int i = 0; i < 2; ++i) {
            directory.pool[i]->usergrade = QStringLiteral("3");
            directory.pool[i]->userclass = QStringLiteral("2");
            directory.pool[i]->usernumber = QString::number(i + 1);
        }
        directory.pool[2]->subject = QStringLiteral("과학");
        // Must be installed before the nodes are built, since the builders look up the related
        // users at that moment.
        VopaUserDirectory::install(&directory);
        UserPtr user = person("4500", type.toUtf8().constData(), "한교사", relations);
        user->userdept = dept;
        user->userduty = duty;
        user->subject = QStringLiteral("국어");
        // Grade, class and number are set for every type, so the rows also show that staff and
        // general users do not display "3-2-9".
        user->usergrade = QStringLiteral("3");
        user->userclass = QStringLiteral("2");
        user->usernumber = QStringLiteral("9");
        const GroupMain group;
        const RTreeNodePtr receiver = rtree_nodes::receiverMemberNode(group, user, QStringLiteral("READ"));
        const RTreeNodePtr share = rtree_nodes::shareMemberNode(group, user);
        // The central directory is put back before the first comparison: a failing QTEST leaves
        // the function at once, and the global pointer would then refer to a destroyed local
        // object.
        VopaUserDirectory::install(&central());
        QTEST(receiver->title, "receiverTitle");
        QTEST(receiver->subtitle, "receiverSubtitle");
        QTEST(share->title, "shareTitle");
        QTEST(share->subtitle, "shareSubtitle");
        // Only share nodes can be checked, because receiver trees are for viewing and not for
        // choosing.
        QVERIFY(share->checkable && !receiver->checkable);
    }
};

VOPA_TEST_MAIN(TestBoxReceiverTrees)
#include "tst_box_receiver_trees.moc"
