/*
 * Runs the refresh of rooms, notices, read marks, members and groups against fake endpoints, with
 * a fake state in place of the app's own. Each slot creates its fakes first, empties the tables
 * where it uses them, and then runs the coroutine to its end with QCoro::waitFor. The checks
 * compare three things: which date the server was asked from, what the lists in the state hold,
 * and which rows are in the tables.
 */
#include "support/vopa_test.h"

#include "fake_pool_endpoints.h"
#include "pool_fakes.h"

#include "models/model_group_sync.h"
#include "models/model_room_notices.h"
#include "models/model_room_sync.h"

#include <QCoroTask>

namespace {

using ojson = nlohmann::ordered_json;

// Only the code is set, so a refresh finds no modification date in such a group.
GroupMain group(const QString& code) {
    GroupMain g;
    g.groupCode = code;
    return g;
}

QStringList roomCodes(const QList<VopaChatDataPtr>& list) {
    QStringList out;
    for (const auto& c : list)
        out << c->getRoomInfo()->roomCode;
    return out;
}

QStringList articleCodes(const QList<ojson>& list) {
    QStringList out;
    for (const auto& n : list)
        out << QString::fromStdString(n["articlecode"].get<std::string>());
    return out;
}

// State Y is a notice to keep and D one that was removed; the merge slots depend on this
// difference.
ojson notice(const char* code, const char* modify, const char* state = "Y", const char* text = "") {
    return {{"articlecode", code}, {"roomcode", "5"}, {"override", text}, {"state", state}, {"modifydate", modify}};
}

} // namespace

class TestModelRoomSync : public QObject {
    Q_OBJECT

private slots:
    // This list lives outside the fakes and a launch fills it, so rooms from one slot would
    // otherwise show up in the next.
    void init() { STORED_ROOMINFO_LIST.clear(); }

    void launchReadsTableThenServer() {
        FakePoolState state;
        FakeUserDirectory users;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        // Room 1 is public (type 1) and room 2 personal (type 2). Room 1 has the later date, so
        // that date is the one to ask from.
        recordRoomInfo({room("1", "1", "9", "2026-12-03 00:00:00.000Z"), room("2", "2", "9", "2026-12-02 00:00:00.000Z")},
                       "seed", true, true, false);
        QSqlQuery q(VopaDatabaseHelper::instance().database());
        // This row's data is not valid JSON. It must not stop the launch from loading the other
        // two.
        QVERIFY(q.exec("INSERT INTO vopa_room (roomcode, type, lastread, data, state) VALUES (3, '1', '0', '{bad', 'N')"));
        auto changed = room("1", "1", "9", "2026-12-04 00:00:00.000Z");
        changed->roomName = "renamed";
        server.serverRooms << *changed << *room("4", "1", "9", "2026-12-05 00:00:00.000Z");
        const RoomMainStructure fetched =
            QCoro::waitFor(getRoomStructure("1", {.isLaunchTime = true}));
        // The newest stored room's date is asked from; the unreadable row is left out.
        QCOMPARE(server.roomCalls, QStringList{"2026-12-03T00:00:00.000Z"});
        QCOMPARE(STORED_ROOMINFO_LIST.size(), 2);
        // The returned structure has the server's public rooms 1 and 4, while the one in the state
        // also has the stored personal room 2.
        QCOMPARE(fetched.publicRooms.size(), 2);
        QCOMPARE(state.structure.publicRooms.size(), 2);
        QCOMPARE(state.structure.personalRooms.size(), 1);
        QCOMPARE(state.structure.publicRooms.first()->roomName, QString("renamed"));
        // Launch writes the server's rooms: room 1 updated, room 4 new.
        QCOMPARE(rowCount("vopa_room"), 4);
        QCOMPARE(rowCount("vopa_room", "roomcode = 1 AND data LIKE '%renamed%'"), 1);
    }

    void emptyTableAsksForAll() {
        FakePoolState state;
        FakeUserDirectory users;
        FakePoolEndpoints server;
        emptyTables();
        server.serverRooms << *room("4", "1", "9");
        QCoro::waitFor(getRoomStructure("1", {.isLaunchTime = true}));
        // With no stored room there is no date to ask from, so everything is requested.
        QCOMPARE(server.roomCalls, QStringList{"none"});
        QCOMPARE(rowCount("vopa_room"), 1);
    }

    void outsideLaunchWritesNothing() {
        FakePoolState state;
        FakeUserDirectory users;
        FakePoolEndpoints server;
        emptyTables();
        server.serverRooms << *room("4", "1", "9");
        // Without isLaunchTime the fetched room reaches the state but not the table.
        QCoro::waitFor(getRoomStructure("1"));
        QCOMPARE(state.structure.publicRooms.size(), 1);
        QCOMPARE(rowCount("vopa_room"), 0);
    }

    void reconciliation() {
        FakePoolState state;
        FakeUserDirectory users;
        emptyTables();
        state.groups << group("9");
        // Held: rooms 1 (still there), 2 (vanished, held group), 3 (vanished, group the user left).
        auto r1 = room("1", "1", "9");
        auto r2 = room("2", "1", "9");
        auto r3 = room("3", "1", "8");
        auto p1 = room("11", "2", "9");
        recordRoomInfo({r1, r2, r3}, "seed", true, true, false);
        ChatMessageList rows{msg("1", "2"), msg("2", "2"), msg("3", "1")};
        recordMessege(rows, "seed", true);
        // Room 2 has two entries here, so a removal that stops at the first match would leave one
        // behind.
        state.publicList << std::make_shared<VopaChatData>("9", ChatMessageList{msg("1", "2")}, r1, "1")
                         << std::make_shared<VopaChatData>("9", ChatMessageList{msg("1", "2")}, r2, "1")
                         << std::make_shared<VopaChatData>("9", ChatMessageList{msg("1", "2")}, r2, "1")
                         << std::make_shared<VopaChatData>("8", ChatMessageList{}, r3, "1");
        // The structure still has room 1, lacks 2 and 3, and brings 5 and 6. Only group 9 is held,
        // so room 6 of group 7 must get no holder.
        state.structure.publicRooms << r1 << room("5", "1", "9") << room("6", "1", "7");
        state.structure.personalRooms << p1;
        state.messages << msg("20", "5") << msg("21", "11") << msg("22", "5");
        postProcessRoomStructure();
        // Each entry of the vanished room is collected and removed with the rows; the left group's room stays.
        QCOMPARE(roomCodes(state.publicList), (QStringList{"1", "3", "5"}));
        QCOMPARE(rowCount("vopa_room", "roomcode = 2"), 0);
        QCOMPARE(rowCount("vopa_messagepool", "roomcode = '2'"), 0);
        // Rooms 1 and 3 remain. Room 3 vanished as well, but its group 8 is not held, so neither
        // its entry nor its row is removed.
        QCOMPARE(rowCount("vopa_room"), 2);
        QCOMPARE(rowCount("vopa_messagepool"), 1);
        // New rooms of held groups get holders with their messages; room 6 of group 7 is passed over.
        QCOMPARE(roomCodes(state.personalList), QStringList{"11"});
        // Messages are matched by room: 20 and 22 go to room 5, and 21 goes to room 11.
        QCOMPARE(state.publicList.last()->messages.size(), 2);
        QCOMPARE(state.personalList.first()->messages.size(), 1);
        QCOMPARE(state.notifies, 2);
    }

    void noticeMerge() {
        FakePoolState state;
        FakePoolEndpoints server;
        auto r = room("5", "1", "9");
        // First fetch takes the reply as it is.
        server.allArticles = {notice("1", "2026-12-01 00:00:00.000Z"), notice("2", "2026-12-02 00:00:00.000Z")};
        // A braced list of nlohmann values can also be read as one array value, so this makes sure
        // that two separate notices were set.
        QCOMPARE(server.allArticles.size(), 2);
        const auto first = QCoro::waitFor(updateArticles(r));
        // The part after the bar is the date asked from; it is empty because the room holds no
        // notices yet.
        QCOMPARE(server.articleCalls, QStringList{"5|"});
        QCOMPARE(first.size(), 2);
        QCOMPARE(articleCodes(r->notifications), (QStringList{"1", "2"}));
        // Then only the changes since the newest held notice: an edit, a removal and a new notice.
        server.changedArticles = {notice("3", "2026-12-04 00:00:00.000Z"), notice("2", "2026-12-03 00:00:00.000Z", "Y", "edited"),
                                  notice("1", "2026-12-03 00:00:00.000Z", "D")};
        QCoro::waitFor(updateArticles(r));
        QCOMPARE(server.articleCalls.last(), QString("5|2026-12-02 00:00:00.000Z"));
        // Notice 3 is added, 2 is replaced by its edited copy, and 1 goes because its state is D.
        QCOMPARE(articleCodes(r->notifications), (QStringList{"3", "2"}));
        QCOMPARE(QString::fromStdString(r->notifications.at(1)["override"].get<std::string>()), QString("edited"));
    }

    void noticeMergeWithoutDate() {
        FakePoolState state;
        FakePoolEndpoints server;
        auto r = room("5", "1", "9");
        // None of the held dates can be read, so there is no date to ask from and the full list is
        // fetched.
        r->notifications = {notice("1", "not a date"), notice("2", ""), notice("4", "")};
        server.allArticles = {notice("2", "2026-12-02 00:00:00.000Z"), notice("4", "2026-12-02 00:00:00.000Z", "D")};
        QCoro::waitFor(updateArticles(r));
        QCOMPARE(server.articleCalls, QStringList{"5|"});
        // The full reply decides what stays: notice 1 is gone because the reply lacks it, and 4
        // because its state is D.
        QCOMPARE(articleCodes(r->notifications), QStringList{"2"});
    }

    void lastRead() {
        FakePoolState state;
        state.me.userCode = "1";
        auto r = room("5", "1", "9");
        // The reply mixes text and numbers. Usercode 1 matches the own code "1" only once it is
        // converted, and the room's mark must end up as the text "12".
        state.lastReadReply = {ojson{{"roomcode", "5"},
                                     {"members", ojson::array({ojson{{"usercode", "7"}, {"lastread", 3}},
                                                               ojson{{"usercode", 1}, {"lastread", 12}}})}}};
        const auto info = QCoro::waitFor(getAndSetChatLastRead(r, "12"));
        QCOMPARE(state.lastReadCalls, QStringList{"5/12"});
        QCOMPARE(info.size(), 1);
        QCOMPARE(r->lastRead, QString("12"));
        QCOMPARE(r->lastReadInfo.size(), 1);
    }

    void memberRefresh() {
        FakePoolState state;
        FakePoolEndpoints server;
        state.groups << group("9");
        auto held = std::make_shared<User>(User::placeholder());
        held->groupCode = "9";
        held->userCode = "5";
        held->userName = "old";
        held->usermodifytime = "2026-12-01 00:00:00.000Z";
        // A copy with an earlier date. The request has to use the latest date in the group,
        // 2026-12-01, and not this one.
        auto older = std::make_shared<User>(*held);
        older->userCode = "6";
        older->usermodifytime = "2026-11-01 00:00:00.000Z";
        state.pool << older << held;
        User changed = *held;
        changed.userName = "new";
        User retired = *held;
        retired.userCode = "8";
        retired.del_yn = "y";
        // Code 0 is the placeholder's, so this user must reach neither the pool nor the recorded
        // list.
        User nobody = *held;
        nobody.userCode = "0";
        server.serverUsers = {changed, retired, nobody};
        const UserList members = QCoro::waitFor(getGroupMemberList("9"));
        QCOMPARE(server.userCalls, QStringList{"9|2026-12-01 00:00:00.000Z"});
        QCOMPARE(held->userName, QString("new")); // changed in place
        // Users 5, 6 and 8. The retired user is pooled and recorded, so the change is kept, but is
        // left out of the member lists, which hold 5 and 6.
        QCOMPARE(state.pool.size(), 3);
        QCOMPARE(state.recordedUsers, (QStringList{"5", "8"}));
        QCOMPARE(members.size(), 2);
        QCOMPARE(state.groups.first().groupMembers.size(), 2);
    }

    void groupRefreshSince() {
        FakePoolState state;
        FakePoolEndpoints server;
        state.groups << group("9");
        // Group 9 has no date, so the first request asks for everything.
        QCoro::waitFor(getGroup("1"));
        GroupMain dated = group("8");
        dated.modifyDate = *RecordTime::parse(QStringLiteral("2026-12-01 00:00:00.000Z"));
        state.groups << dated;
        QCoro::waitFor(getGroup("1"));
        // One dated group is enough for the second request to carry a date, although group 9 still
        // has none.
        QCOMPARE(server.groupCalls, (QStringList{"none", "2026-12-01T00:00:00.000Z"}));
    }
};

VOPA_TEST_MAIN(TestModelRoomSync)
#include "tst_model_room_sync.moc"
