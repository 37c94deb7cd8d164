/*
 * Runs the message, room and notice synchronisation end to end: the real client functions send
 * requests to a test server inside the process, and the results are read back from memory and from
 * SQLite. A test fills the server's JSON tables, sometimes also the central state or the local
 * tables, runs a client coroutine to its end, and then compares the request sent, the lists held
 * and the rows stored. The central state, the database and the server outlive a single test, so
 * init() puts them back to a known start before the next one. Room tests call getRoomStructure
 * first and postProcessRoomStructure after it, because the holders they check are looked up only
 * after both.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_chat_message_pool.h"
#include "models/model_group_school.h"
#include "models/model_room_calls.h"
#include "models/model_room_notices.h"
#include "models/model_room_sync.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QSqlQuery>

#include <QCoroTask>

// The pools over the real API clients against the loopback server, with the real central state and
// the local database.
namespace {

using Json = nlohmann::ordered_json;

// The user and group that init() signs in. Rooms from serverRoom() belong to this group unless a
// test passes another, and list this user as a member next to 2003, the default sender of the
// messages.
const char* const kMe = "2001";
const char* const kGroup = "1001";

// The code is a number here but goes into the row as text, and the message text follows from it:
// code 7 gives "m7". The default sender is not the signed-in user. The utctime is the same in all
// these rows, so only the code sets their order.
Json serverMessage(int code, const QString& room, const QString& user = QStringLiteral("2003"), bool blocked = false) {
    return Json{{"parent", ""},
                {"code", std::to_string(code)},
                {"boxcode", nullptr},
                {"isblocked", blocked},
                {"roomcode", room.toStdString()},
                {"usercode", user.toStdString()},
                {"message", (QStringLiteral("m") + QString::number(code)).toStdString()},
                {"utctime", "2026-12-01 00:10:00.000Z"},
                {"username", "u"},
                {"userimage", "default"},
                {"linkdatas", Json::array()},
                {"attachedimages", Json::array()},
                {"cachedfile", nullptr},
                {"attachedfiles", Json::array()},
                {"isnoti", false},
                {"unreads", Json::array()},
                {"type", "0"},
                {"schedule", Json::array()}};
}

// The defaults give a public room (type "1") of the user's group, last changed on 2026-12-01 at
// 09:20 UTC. A test that wants a room to count as changed since then passes a later modify date. A
// lastread of "0" leaves the room's messages unread.
Json serverRoom(const QString& code, const QString& type = QStringLiteral("1"), const QString& group = QString::fromLatin1(kGroup),
                const QString& modify = QStringLiteral("2026-12-01 09:20:00.000Z"), const QString& lastread = QStringLiteral("0")) {
    return Json{{"groupcode", group.toStdString()},
                {"roomcode", code.toStdString()},
                {"roomname", (QStringLiteral("room ") + code).toStdString()},
                {"roomtype", type.toStdString()},
                {"private", "0"},
                {"private_information", Json::object()},
                {"roomimage", "default"},
                {"lastread", lastread.toStdString()},
                {"notification", ""},
                {"notifications", Json::array()},
                {"favorite", false},
                {"pined", false},
                {"mute", false},
                {"membercodes", Json::array({kMe, "2003"})},
                {"usercnt", 2},
                {"insertdate", "2026-11-01 09:00:00.000Z"},
                {"joiningdate", "2026-11-01 09:00:00.000Z"},
                {"modifydate", modify.toStdString()},
                {"del_yn", "N"}};
}

// Both ends are included, and a range that ends before it starts gives an empty list, which
// launchGap relies on for its empty table (1 to 0). A row that fromJson rejects is left out
// without a word, so the list can be shorter than the range.
ChatMessageList localMessages(int from, int to, const QString& room) {
    ChatMessageList out;
    for (int i = from; i <= to; ++i)
        if (auto m = ChatMessage::fromJson(serverMessage(i, room)))
            out << std::make_shared<ChatMessage>(*m);
    return out;
}

// Gives null when fromJson rejects the row, so a caller that dereferences the result at once needs
// a well-formed room.
RoomMainPtr roomRecord(const Json& json) {
    auto r = RoomMain::fromJson(json);
    return r ? std::make_shared<RoomMain>(*r) : nullptr;
}

// A query that fails gives -1, not 0, so a missing table cannot pass for an empty one. The
// condition is put into the SQL as it is, so text values need their own quotes, as in roomcode =
// '3002'.
int rowCount(const QString& table, const QString& where = {}) {
    QSqlQuery q(VopaDatabaseHelper::instance().database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    return q.next() ? q.value(0).toInt() : -1;
}

// Keeps the order of the list, so comparing the result checks the order of the messages as well as
// which ones are there.
QStringList codes(const ChatMessageList& list) {
    QStringList out;
    for (const auto& m : list)
        out << m->code;
    return out;
}

// waitFor runs an event loop until the coroutine ends, so sockets and timers go on working while
// the test function waits for its result.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

} // namespace

// Qt Test calls initTestCase() once and init() before each test function, and again for each row
// of a data-driven one. The server member therefore lives through the whole run, and what a test
// leaves in it is cleared by the next init().
class TestPoolSyncServer : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Refers to the application's own central state, not to a copy: the synchronisation functions
    // change the same lists that the tests fill and read through c.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // Returns a reference into the server's store, so a test edits the rows in place and the next
    // request is answered from the edited rows.
    Json& table(const char* name) { return server.store().table(name); }

    // Stores rows as a launch would have written them, then forgets the launch.
    void storeLocally(const ChatMessageList& messages) {
        // The in-memory pool is emptied before the write, so that nothing left from earlier takes
        // part in it, and again after it, so that the rows are in the table while memory knows
        // nothing of them.
        ChatMessageList copy = messages;
        RECOREDED_MSG_POOL.clear();
        recordMessege(copy, QStringLiteral("seed"), true);
        RECOREDED_MSG_POOL.clear();
    }

    // Appends to what the table holds already, so calls add up: 6 to 14 and then 15 to 16 leaves
    // eleven rows.
    void serveMessages(int from, int to, const QString& room) {
        for (int i = from; i <= to; ++i)
            table("messages").push_back(serverMessage(i, room));
    }

    // Searches from the newest request back, since other endpoints may have been called after the
    // message request. If there was none it gives "none", which cannot be mistaken for "0", the
    // code that is asked for with an empty table.
    QString askedChatcode() {
        for (qsizetype i = server.api().requests().size() - 1; i >= 0; --i)
            if (server.api().requests().at(i).path == QLatin1String("/getchat2Gzip"))
                return server.api().requests().at(i).field(QStringLiteral("chatcode"));
        return QStringLiteral("none");
    }

    // Looks through the public and the personal rooms together, so a test need not know which list
    // a room went into. Null means that no holder exists, which some tests expect.
    VopaChatDataPtr holderOf(const QString& roomcode) {
        for (const VopaChatDataPtr& h : c.publicChatData + c.personalChatData)
            if (h->getRoomInfo()->roomCode == roomcode)
                return h;
        return nullptr;
    }

private slots:
    // The server has to be started before its port is copied into the settings, and both the
    // certificate authority and the settings have to be in place before the first request goes
    // out.
    void initTestCase() {
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        VopaSettings::setInstance(s);
    }

    // The reset comes first because the user and the group are set on the state it leaves behind;
    // the other way round it would wipe them. With 1001 as the only held group, a room of another
    // group counts as foreign.
    void init() {
        c.resetToInitialState();
        User me = User::placeholder();
        me.userCode = QString::fromLatin1(kMe);
        me.groupCode = QString::fromLatin1(kGroup);
        c.currentUser = std::make_shared<User>(me);
        GroupMain g;
        g.groupCode = QString::fromLatin1(kGroup);
        c.userGroups = {g};
        // The badge provider is a separate singleton, so it gets an empty badge of its own here.
        // Otherwise a count from one row of unreadTable could still stand when the next row
        // compares publicCount.
        BADGE_INTERFACE_INSTANCE.updateBadgeCountFunction(GroupBadgeInfo{}, false);
        auto& db = VopaDatabaseHelper::instance();
        // The tables are set up before their rows are deleted. The tests compare exact row counts,
        // so rows left by an earlier test would make them fail.
        db.initNewTables(QStringLiteral("CHECK_ALL"));
        db.deleteAllTableRecords(QStringLiteral("vopa_messagepool"));
        db.deleteAllTableRecords(QStringLiteral("vopa_room"));
        RECOREDED_MSG_POOL.clear();
        STORED_ROOMINFO_LIST.clear();
        // The common start on the server is no messages, one public room 3001 and no notices.
        // Tests add to this or replace a whole table.
        table("messages") = Json::array();
        table("rooms") = Json::array({serverRoom(QStringLiteral("3001"))});
        table("articles") = Json::array();
        // The old requests have to go, or askedChatcode() could find one from an earlier test. The
        // faults are cleared here too, because a failed check leaves a test function at once and
        // skips its own clearFaults().
        server.api().clearRequests();
        server.api().clearFaults();
    }

    // The launch synchronisation asks from 50 messages back, from the newest after a sign-in, and
    // from "0" with an empty table; the messages that come again are neither doubled in memory nor
    // in the table.
    void launchGap_data() {
        // The column "asked" is the code that has to go out. With 100 stored and a gap of 50 it is
        // 50; with 30 stored the gap reaches past the start, and the newest code, 30, is asked for
        // instead of a negative one.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("asked");
        QTest::newRow("empty table") << 0 << 50 << false << "0";
        QTest::newRow("100 stored, gap 50") << 100 << 50 << false << "50";
        QTest::newRow("30 stored, gap 50") << 30 << 50 << false << "30";
        QTest::newRow("sign-in, from the newest") << 100 << 0 << true << "100";
    }
    void launchGap() {
        QFETCH(int, stored);
        QFETCH(int, gap);
        QFETCH(bool, login);
        QFETCH(QString, asked);
        // The stored codes 1 to n are also among the 120 that the server lists, so a start before
        // the newest stored code brings some of them a second time.
        storeLocally(localMessages(1, stored, QStringLiteral("3001")));
        serveMessages(1, 120, QStringLiteral("3001"));

        ChatPoolSyncOptions o;
        o.gap = gap;
        o.storeflag = true;
        o.isLaunchTime = true;
        o.isLoginTime = login;
        o.enable_update = !login;
        o.description = login ? QStringLiteral("LoginTime") : QStringLiteral("app launch");
        const ChatMessageList fetched = run(updateChatMessagePool(QString::fromLatin1(kMe), o));

        QCOMPARE(askedChatcode(), asked);
        // The server answers with the codes after the one asked for: "50" brings 51 to 120, which
        // is 70 messages, and "0" brings all 120.
        QCOMPARE(fetched.size(), qsizetype(120 - asked.toInt()));
        QCOMPARE(c.chatMessages.size(), qsizetype(120));
        const QStringList held = codes(c.chatMessages);
        // The size alone would also be right if one message were doubled and another lost; 120
        // different codes rule that out.
        QCOMPARE(QSet<QString>(held.begin(), held.end()).size(), qsizetype(120));
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 120);
    }

    // One message of the wrong shape costs only itself: the other 999 are held and stored, and the
    // next sync asks from the newest good one rather than from the same code again.
    void malformedMessageSkipped_data() {
        // The three rows break a message in different ways: a number where text belongs, a list
        // where a flag belongs, and a plain string in place of the whole object.
        QTest::addColumn<QString>("fault");
        QTest::newRow("number as text") << "message";
        QTest::newRow("list as flag") << "isblocked";
        QTest::newRow("not a map") << "item";
    }
    void malformedMessageSkipped() {
        QFETCH(QString, fault);
        serveMessages(1, 1000, QStringLiteral("3001"));
        // Codes start at 1, so index 499 holds code 500. The reference is used up before
        // serveMessages() appends more rows, which may move the array's elements and leave it
        // dangling.
        Json& bad = table("messages")[499];
        if (fault == "message")
            bad["message"] = 12345;
        else if (fault == "isblocked")
            bad["isblocked"] = Json::array({1});
        else
            bad = "500";
        ChatPoolSyncOptions o;
        o.gap = 50;
        o.storeflag = true;
        o.isLaunchTime = true;
        const ChatMessageList fetched = run(updateChatMessagePool(QString::fromLatin1(kMe), o));
        QCOMPARE(fetched.size(), qsizetype(999));
        QCOMPARE(c.chatMessages.size(), qsizetype(999));
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 999);
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode = 500")), 0);

        serveMessages(1001, 1002, QStringLiteral("3001"));
        run(updateChatMessagePool(QString::fromLatin1(kMe), o));
        // The newest good code is 1000, and 1000 less the gap of 50 is 950. The reply holds 951 to
        // 1002, of which only 1001 and 1002 are new, so the table grows from 999 to 1001 rows.
        // Code 500 lies before the mark and does not come again.
        QCOMPARE(askedChatcode(), QStringLiteral("950"));
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 1001);
    }

    // Outside launch the known codes decide: a message already held is added neither to the
    // central list nor to its room; a room without holder gets nothing.
    void dedupeByKnownCodes() {
        // The central list holds 1 to 10, but the holder below gets only the first eight. Codes 9
        // and 10 thus show which of the two lists decides whether a message is known.
        const ChatMessageList held = localMessages(1, 10, QStringLiteral("3001"));
        c.chatMessages = held;
        auto holder = std::make_shared<VopaChatData>(QString::fromLatin1(kGroup), held.mid(0, 8),
                                                     roomRecord(serverRoom(QStringLiteral("3001"))), QStringLiteral("1"));
        c.publicChatData = {holder};
        serveMessages(6, 14, QStringLiteral("3001"));
        serveMessages(15, 16, QStringLiteral("3001"));
        table("rooms").push_back(serverRoom(QStringLiteral("3002")));
        // The server knows room 3002, but no holder is set up for it, so message 17 can reach the
        // central list and the table only.
        table("messages").push_back(serverMessage(17, QStringLiteral("3002")));

        ChatPoolSyncOptions o;
        o.gap = 5;
        const ChatMessageList fetched = run(updateChatMessagePool(QString::fromLatin1(kMe), o));
        // The newest held code is 10 and the gap is 5, so 5 is asked for and 6 to 17 come back,
        // twelve messages. Five of them, 6 to 10, are held already.
        QCOMPARE(askedChatcode(), QStringLiteral("5"));
        QCOMPARE(fetched.size(), qsizetype(12));
        QStringList expected;
        for (int i = 1; i <= 17; ++i)
            expected << QString::number(i);
        QCOMPARE(codes(c.chatMessages), expected);
        // The holder had 1..8; 9 and 10 were known centrally, so they are not appended to it either.
        expected.clear();
        for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16})
            expected << QString::number(i);
        QCOMPARE(codes(holder->messages), expected);
        // What the server sent is stored, the ones that came again included, each once.
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 12);
        // Codes 1 to 5 were put into memory only and lie before the mark asked from, so they have
        // no rows.
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode BETWEEN 6 AND 17")), 12);
    }

    // At launch a blocked message of another sender is neither stored nor merged; the user's own
    // blocked message is both.
    void blockedMessagesDropped() {
        // The three messages cover the cases in turn: not blocked, blocked from another sender,
        // and blocked from the signed-in user.
        table("messages").push_back(serverMessage(1, QStringLiteral("3001")));
        table("messages").push_back(serverMessage(2, QStringLiteral("3001"), QStringLiteral("2003"), true));
        table("messages").push_back(serverMessage(3, QStringLiteral("3001"), QString::fromLatin1(kMe), true));
        ChatPoolSyncOptions o;
        o.gap = 50;
        o.storeflag = true;
        o.isLaunchTime = true;
        const ChatMessageList fetched = run(updateChatMessagePool(QString::fromLatin1(kMe), o));
        // The returned list is filtered as well, so a caller that works on the result does not see
        // message 2 either.
        QCOMPARE(codes(fetched), (QStringList{"1", "3"}));
        QCOMPARE(codes(c.chatMessages), (QStringList{"1", "3"}));
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 2);
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode = 2")), 0);
    }

    // A room of a held group that is gone from the structure loses its holder and its rows; a new
    // room gets a holder with the messages the central list holds; rooms of other groups stay.
    void reconciliationRemovesVanishedRoom() {
        // The table knows 3001 only; 3002 was held in memory but the server no longer lists it.
        recordRoomInfo({roomRecord(serverRoom(QStringLiteral("3001")))}, QStringLiteral("seed"), true, true, false);
        // Rows for both rooms are needed: those of 3002 have to go later, and those of 3001 show
        // that the removal does not reach further than the vanished room.
        storeLocally(localMessages(1, 3, QStringLiteral("3001")) + localMessages(4, 6, QStringLiteral("3002")));
        auto gone = std::make_shared<VopaChatData>(QString::fromLatin1(kGroup), localMessages(4, 6, QStringLiteral("3002")),
                                                   roomRecord(serverRoom(QStringLiteral("3002"))), QStringLiteral("1"));
        // Group 9999 is not among the user's groups, so the absence of 3090 from the structure
        // says nothing about whether the room still exists.
        auto foreign = std::make_shared<VopaChatData>(QStringLiteral("9999"), ChatMessageList{},
                                                      roomRecord(serverRoom(QStringLiteral("3090"), "1", "9999")),
                                                      QStringLiteral("1"));
        c.publicChatData = {gone, foreign};
        // Message 7 belongs to 3003, which has no holder yet. It has to turn up in the holder that
        // is built for that room. Room 3001 has no holder at this point either.
        c.chatMessages = localMessages(1, 3, QStringLiteral("3001")) + localMessages(7, 7, QStringLiteral("3003"));
        // The date is a day later than that of the stored room 3001, so this room is the only one
        // that counts as changed. Type "2" puts it among the personal rooms.
        table("rooms").push_back(serverRoom(QStringLiteral("3003"), QStringLiteral("2"), QString::fromLatin1(kGroup),
                                            QStringLiteral("2026-12-02 09:20:00.000Z")));

        RoomStructureOptions o;
        o.isLaunchTime = true;
        const RoomMainStructure fetched = run(getRoomStructure(QString::fromLatin1(kMe), o));
        // Only what changed since the newest stored room comes.
        QCOMPARE(fetched.publicRooms.size(), qsizetype(0));
        QCOMPARE(fetched.personalRooms.size(), qsizetype(1));
        postProcessRoomStructure();

        QVERIFY(!holderOf(QStringLiteral("3002")));
        QVERIFY(holderOf(QStringLiteral("3090")));
        QVERIFY(holderOf(QStringLiteral("3001")));
        QCOMPARE(codes(holderOf(QStringLiteral("3001"))->messages), (QStringList{"1", "2", "3"}));
        QCOMPARE(codes(holderOf(QStringLiteral("3003"))->messages), (QStringList{"7"}));
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool"), QStringLiteral("roomcode = '3002'")), 0);
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool"), QStringLiteral("roomcode = '3001'")), 3);
        // The two rows are 3001, stored at the start, and 3003, which came with the launch fetch.
        QCOMPARE(rowCount(QStringLiteral("vopa_room")), 2);
    }

    // Room fetches outside launch and sign-in change the pools in memory and write no row; the
    // messages fetched then are stored.
    void runningFetchesStoreMessagesOnly() {
        // The launch fetch comes first to give the table its one row, 3001. The later checks
        // compare against that row to show that a running fetch adds none.
        RoomStructureOptions launch;
        launch.isLaunchTime = true;
        run(getRoomStructure(QString::fromLatin1(kMe), launch));
        postProcessRoomStructure();
        QCOMPARE(rowCount(QStringLiteral("vopa_room")), 1);

        serveMessages(1, 4, QStringLiteral("3001"));
        table("rooms").push_back(serverRoom(QStringLiteral("3004"), "1", QString::fromLatin1(kGroup),
                                            QStringLiteral("2026-12-02 09:20:00.000Z")));
        // Called without options, this is a running fetch: 3004 has to show up in the structure
        // and get a holder, while vopa_room stays at one row.
        run(getRoomStructure(QString::fromLatin1(kMe)));
        postProcessRoomStructure();
        ChatPoolSyncOptions signal;
        signal.description = QStringLiteral("CIF.update_recent_chatmessages()");
        signal.storeflag = true; // counts only at launch
        run(updateChatMessagePool(QString::fromLatin1(kMe), signal));

        QVERIFY(c.roomStructure.findPublic(QStringLiteral("3004")));
        QVERIFY(holderOf(QStringLiteral("3004")));
        QCOMPARE(codes(holderOf(QStringLiteral("3001"))->messages), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(rowCount(QStringLiteral("vopa_room")), 1);
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 4);
    }

    // A message the server relays while the client runs is a row of its own with the record's 18
    // keys in their order, and the next launch finds it with the server unreachable.
    void runningFetchIsTheNextLaunchsCache() {
        serveMessages(1, 3, QStringLiteral("3001"));
        ChatPoolSyncOptions launch;
        launch.gap = 50;
        launch.storeflag = true;
        launch.isLaunchTime = true;
        run(updateChatMessagePool(QString::fromLatin1(kMe), launch));
        table("messages").push_back(serverMessage(4, QStringLiteral("3001"), QStringLiteral("2003")));
        // Text outside ASCII shows that the message survives the way through the reply, the stored
        // JSON and the later load unchanged.
        table("messages").back()["message"] = "새 소식";
        ChatPoolSyncOptions signal;
        signal.description = QStringLiteral("CIF.update_recent_chatmessages()");
        // The gap is left at its default here, and only the new message comes back, none of the
        // three already held.
        QCOMPARE(codes(run(updateChatMessagePool(QString::fromLatin1(kMe), signal))), QStringList{"4"});

        QSqlQuery q(VopaDatabaseHelper::instance().database());
        QVERIFY(q.exec(QStringLiteral("SELECT roomcode, type, data FROM vopa_messagepool WHERE msgcode = 4")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("3001"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("instant"));
        const Json data = Json::parse(q.value(2).toString().toStdString());
        QStringList keys;
        // Json is an ordered type, so the loop gives the keys in the order in which they stand in
        // the stored text. With the plain nlohmann::json they would come out sorted, and the
        // comparison could not check the order.
        for (auto it = data.begin(); it != data.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The record's own key names are stored, not the server's: the picture arrives as
        // "userimage" and is kept as "image".
        QCOMPARE(keys, (QStringList{"parent", "code", "boxcode", "isblocked", "roomcode", "usercode", "message",
                                    "utctime", "username", "image", "linkdatas", "attachedimages", "cachedfile",
                                    "attachedfiles", "isnoti", "unreads", "type", "schedule"}));
        QVERIFY(data["code"] == "4");
        QVERIFY(data["message"] == "새 소식");
        QVERIFY(data["usercode"] == "2003");
        QCOMPARE(rowCount(QStringLiteral("vopa_messagepool")), 4);

        // The next start, with every request failing as an unreachable host would.
        c.chatMessages.clear();
        // Emptying the central list and this pool stands for a restart: what was in memory is gone
        // and only the table is left to load from.
        RECOREDED_MSG_POOL.clear();
        // The count is far higher than the single call should need, so that repeated attempts
        // would fail as well. What is left of it is cleared right after the call.
        server.api().injectFault(QStringLiteral("*"), vts::HttpFault{.abortConnection = true}, 100);
        // The returned list holds only what the server sent, so it is empty here even though the
        // four stored messages are loaded into c.chatMessages.
        QVERIFY(run(updateChatMessagePool(QString::fromLatin1(kMe), launch)).isEmpty());
        server.api().clearFaults();
        QCOMPARE(codes(c.chatMessages), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(c.chatMessages.last()->message, QStringLiteral("새 소식"));
    }

    // The unread count of a room that the synchronisations built, from the server's last-read
    // mark, and the badge that follows it.
    void unreadTable_data() {
        // The room holds 10, 11 and 12, and a message is unread when its code is above the mark:
        // 11 leaves only 12, and 5 leaves all three, the user's own message 10 included. The codes
        // are compared as numbers, since as text "5" would come after "12" and give 0. A mark that
        // is not a number counts nothing, unlike "0", which counts everything.
        QTest::addColumn<QString>("lastread");
        QTest::addColumn<int>("count");
        QTest::newRow("11") << "11" << 1;
        QTest::newRow("12") << "12" << 0;
        QTest::newRow("5") << "5" << 3;
        QTest::newRow("20") << "20" << 0;
        QTest::newRow("0") << "0" << 3;
        QTest::newRow("not a number") << "abc" << 0;
    }
    void unreadTable() {
        QFETCH(QString, lastread);
        QFETCH(int, count);
        // The mark reaches the client as part of the room row, so the default room is replaced by
        // one that carries the value under test.
        table("rooms") = Json::array({serverRoom(QStringLiteral("3001"), "1", QString::fromLatin1(kGroup),
                                                 QStringLiteral("2026-12-01 09:20:00.000Z"), lastread)});
        table("messages").push_back(serverMessage(10, QStringLiteral("3001"), QString::fromLatin1(kMe)));
        table("messages").push_back(serverMessage(11, QStringLiteral("3001")));
        table("messages").push_back(serverMessage(12, QStringLiteral("3001")));
        RoomStructureOptions launch;
        launch.isLaunchTime = true;
        // The rooms are fetched before the messages, so the holder starts out empty and the
        // message synchronisation has to fill it and bring the count up to date. In the other
        // order the holder would be built from the central list, which
        // reconciliationRemovesVanishedRoom covers.
        run(getRoomStructure(QString::fromLatin1(kMe), launch));
        postProcessRoomStructure();
        ChatPoolSyncOptions o;
        o.gap = 50;
        o.storeflag = true;
        o.isLaunchTime = true;
        run(updateChatMessagePool(QString::fromLatin1(kMe), o));

        const VopaChatDataPtr holder = holderOf(QStringLiteral("3001"));
        QVERIFY(holder);
        QCOMPARE(codes(holder->messages), (QStringList{"10", "11", "12"}));
        QCOMPARE(holder->getUnReadCount(), count);
        // The room is of type "1" and is the only one, so its unread count is also the whole
        // public badge.
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, count);
    }

    // Notices: a held notice with a date asks for what changed since; a new notice goes to the
    // front, a changed one is taken over, one that comes back deleted disappears.
    void noticeMergeSinceNewest() {
        auto room = roomRecord(serverRoom(QStringLiteral("3001")));
        // The newest held date is that of a1, 2026-12-01 01:00 UTC, and it sets the mark for the
        // request. The date of a2 is older and plays no part in it.
        room->notifications = {Json{{"articlecode", "a1"}, {"roomcode", "3001"}, {"usercode", kMe}, {"msgcode", "1"},
                                    {"override", ""}, {"state", "Y"}, {"modifydate", "2026-12-01 01:00:00.000Z"}},
                               Json{{"articlecode", "a2"}, {"roomcode", "3001"}, {"usercode", kMe}, {"msgcode", "2"},
                                    {"override", ""}, {"state", "Y"}, {"modifydate", "2026-11-30 01:00:00.000Z"}}};
        // One date serves as both insert and modify date. The states in use are "Y" and "N", which
        // stay in the list, and "D", which marks a deleted notice.
        auto article = [](const char* code, const char* state, const char* modify) {
            return Json{{"articlecode", code},  {"roomcode", "3001"},    {"usercode", kMe},     {"msgcode", "9"},
                        {"override", "new"},   {"override_images", ""}, {"override_files", ""}, {"override_links", ""},
                        {"state", state},      {"insertdate", modify},  {"modifydate", modify}};
        };
        table("articles") = Json::array({article("a0", "Y", "2026-11-01 00:00:00.000Z"),
                                         article("a1", "N", "2026-12-01 01:30:00.000Z"),
                                         article("a2", "D", "2026-12-01 01:40:00.000Z"),
                                         article("a3", "Y", "2026-12-01 02:00:00.000Z")});
        run(updateArticles(room));

        const vts::HttpRequest& r = server.api().requests().last();
        QCOMPARE(r.path, QStringLiteral("/getarticles"));
        QVERIFY(!r.formValue(QStringLiteral("modifydate")).isEmpty());
        QStringList got;
        // Code and state are joined so that one comparison covers the order, the new state of a1
        // and the absence of a2.
        for (const Json& n : room->notifications)
            got << QString::fromStdString(n["articlecode"].get<std::string>()) + QLatin1Char(':') +
                       QString::fromStdString(n["state"].get<std::string>());
        // a0 did not change since the newest held notice and is not asked for.
        QCOMPARE(got, (QStringList{"a3:Y", "a1:N"}));
    }

    // The since-date goes out with "Z" only when the held date was read with a zone; a date held
    // without one goes out as local time, without "Z" (the client adds its nine hours to either).
    void noticeSinceMarkKeepsTheZone_data() {
        // The first two rows are the same moment: 10:00 at +09:00 is 01:00 UTC, and with nine
        // hours added both go out as 10:00 with "Z". The local 10:00 becomes 19:00 without it. The
        // last row shows that digits beyond the milliseconds are kept.
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("sent");
        QTest::newRow("UTC") << "2026-12-01 01:00:00.000Z" << "2026-12-01 10:00:00.000Z";
        QTest::newRow("offset") << "2026-12-01T10:00:00+09:00" << "2026-12-01 10:00:00.000Z";
        QTest::newRow("local") << "2026-12-01 10:00:00.000" << "2026-12-01 19:00:00.000";
        QTest::newRow("local with microseconds") << "2026-12-01 10:00:00.000123" << "2026-12-01 19:00:00.000123";
    }
    void noticeSinceMarkKeepsTheZone() {
        QFETCH(QString, held);
        QFETCH(QString, sent);
        auto room = roomRecord(serverRoom(QStringLiteral("3001")));
        room->notifications = {Json{{"articlecode", "a1"}, {"state", "Y"}, {"modifydate", held.toStdString()}}};
        run(updateArticles(room));
        QCOMPARE(server.api().requests().last().formValue(QStringLiteral("modifydate")), sent);
    }

    // The box screens' public rooms: an empty list asks for all of the group's public rooms; later
    // only what changed since the newest held one, which updates, adds and removes holders.
    void publicRoomsForBoxScreens() {
        QList<VopaChatDataPtr>& box = c.publicRoomChatDataForBox;
        box.clear();
        // Only 3001 and 3002 fit the request: 3003 is a personal room and 3004 belongs to another
        // group.
        table("rooms") = Json::array({serverRoom(QStringLiteral("3001"), "1", kGroup, "2026-12-01 09:20:00.000Z"),
                                      serverRoom(QStringLiteral("3002"), "1", kGroup, "2026-12-01 09:30:00.000Z"),
                                      serverRoom(QStringLiteral("3003"), "2", kGroup, "2026-12-01 09:40:00.000Z"),
                                      serverRoom(QStringLiteral("3004"), "1", "1999", "2026-12-01 09:50:00.000Z")});
        QVERIFY(run(getUpdatedPublicRooms(QString::fromLatin1(kGroup))));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/getupdatedpublicrooms"));
        QCOMPARE(server.api().requests().last().formValue(QStringLiteral("modifydate")), QString());
        QStringList held;
        for (const VopaChatDataPtr& h : box)
            held << h->roomInfo->roomCode;
        QCOMPARE(held, (QStringList{"3001", "3002"}));
        // Room 3002 was changed at 09:30, ten minutes after 3001, so it is the newest held room
        // from which the next request takes its date.
        QCOMPARE(getMostRecentlyUpdatedPublicRoomInfo(QString::fromLatin1(kGroup))->roomCode, QStringLiteral("3002"));
        // These messages are put in only to see what an update does to them: the check further
        // down expects the holder of the renamed room to have none.
        box.first()->messages = localMessages(1, 2, QStringLiteral("3001"));

        // 3001 renamed, 3002 deleted, 3005 new.
        table("rooms")[0]["roomname"] = "renamed";
        table("rooms")[0]["modifydate"] = "2026-12-02 09:00:00.000Z";
        table("rooms")[1]["del_yn"] = "Y";
        table("rooms")[1]["modifydate"] = "2026-12-02 09:10:00.000Z";
        table("rooms").push_back(serverRoom(QStringLiteral("3005"), "1", kGroup, "2026-12-02 09:20:00.000Z"));
        QVERIFY(run(getUpdatedPublicRooms(QString::fromLatin1(kGroup))));
        QVERIFY(!server.api().requests().last().formValue(QStringLiteral("modifydate")).isEmpty());
        held.clear();
        for (const VopaChatDataPtr& h : box)
            held << h->roomInfo->roomCode + QLatin1Char(':') + h->roomInfo->roomName;
        QCOMPARE(held, (QStringList{"3001:renamed", "3005:room 3005"}));
        QVERIFY(box.first()->messages.isEmpty());
        // Nothing has changed on the server since the second call, so the result is false; the two
        // calls before it brought changes and gave true.
        QVERIFY(!run(getUpdatedPublicRooms(QString::fromLatin1(kGroup))));
        box.clear();
    }

    // The administration lists: the rooms everybody sees, and the public rooms once each.
    void administrationRoomLists() {
        Json hidden = serverRoom(QStringLiteral("3002"));
        hidden["private"] = "1";
        table("rooms") = Json::array({serverRoom(QStringLiteral("3001")), hidden, serverRoom(QStringLiteral("3003"), "2"),
                                      serverRoom(QStringLiteral("3004"), "1", "1999")});
        // The list is filled with a room that the server does not have, so the check also shows
        // that the fetch replaces the old content and does not append to it.
        roomListOurGroup() = {*roomRecord(serverRoom(QStringLiteral("9999")))};
        QVERIFY(run(getroomListOurGroup(QString::fromLatin1(kGroup))));
        QStringList codesSeen;
        for (const RoomMain& r : roomListOurGroup())
            codesSeen << r.roomCode;
        // The private 3002, the personal 3003 and 3004 of another group all drop out.
        QCOMPARE(codesSeen, QStringList{"3001"});

        // A second row for 3001 makes the server list that room twice. The administration list has
        // to show it once, and it includes the private 3002, which the list above leaves out.
        table("rooms").push_back(serverRoom(QStringLiteral("3001")));
        const QList<RoomMain> admin = run(admin_getRoomInfomationForGroup(QString::fromLatin1(kGroup)));
        codesSeen.clear();
        for (const RoomMain& r : admin)
            codesSeen << r.roomCode;
        QCOMPARE(codesSeen, (QStringList{"3001", "3002"}));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/getroomgroup"));
    }

    // Room creation and the information update, against the server's own rooms.
    void createAndUpdateRooms() {
        const Json members = Json::array({Json{{"usercode", kMe}, {"username", "me"}}, Json{{"usercode", "2003"}, {"username", "u"}}});
        // Only the group and the members are given, so the form values checked below are the
        // defaults: a personal room without a name, not private, with an empty object as its
        // private information.
        const QString code = run(makeChatRoom(QString::fromLatin1(kGroup), members));
        QVERIFY(!code.isEmpty());
        // Refers to an entry of the server's request list, so its values are read before the next
        // call adds another entry.
        const vts::HttpRequest& made = server.api().requests().last();
        QCOMPARE(made.path, QStringLiteral("/makechatroom"));
        QCOMPARE(made.formValue(QStringLiteral("roomtype")), QStringLiteral("2"));
        QCOMPARE(made.formValue(QStringLiteral("roomname")), QString());
        QCOMPARE(made.formValue(QStringLiteral("private")), QStringLiteral("0"));
        QCOMPARE(made.formValue(QStringLiteral("private_information")), QStringLiteral("{}"));

        // This variant takes a name and returns the created room rows, not just the code.
        const QList<Json> made2 = run(makeChatRoom2(QString::fromLatin1(kGroup), QStringLiteral("새 방"), members));
        QCOMPARE(made2.size(), qsizetype(1));
        QCOMPARE(QString::fromStdString(made2.first()["roomname"].get<std::string>()), QStringLiteral("새 방"));

        // The record is built here from the new code and passed in along with the request. The
        // change itself travels as JSON text in the field "roominfo".
        auto room = roomRecord(serverRoom(code));
        const Json info = {{"roomcode", code.toStdString()}, {"roomname", "바뀐 이름"}};
        const std::optional<Json> reply =
            run(updateRoomInformation({{QStringLiteral("roominfo"), QString::fromStdString(info.dump())}}, room));
        QVERIFY(reply);
        QCOMPARE(QString::fromStdString((*reply)["result"].get<std::string>()), QStringLiteral("ok"));
        bool renamed = false;
        // Looks into the server's table and not only at the reply, so an "ok" without a real
        // change would not be enough.
        for (const Json& r : table("rooms"))
            renamed = renamed || (r["roomcode"] == code.toStdString() && r["roomname"] == "바뀐 이름");
        QVERIFY(renamed);
        // A room code that the server does not know gives an empty optional, not a reply with some
        // other result.
        QVERIFY(!run(updateRoomInformation({{QStringLiteral("roominfo"), QStringLiteral("{\"roomcode\":\"nope\"}")}})));

        const std::optional<QString> text = run(updateUserRoomInformation(
            QStringLiteral("[{\"roomcode\":\"%1\",\"usercode\":\"2005\",\"del_yn\":\"N\"}]").arg(code)));
        QVERIFY(text);
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/updateuserroominformation"));
    }

    // The school-life requests pass through to their endpoints with the page's values.
    void schoolLifePassThrough() {
        // The timetable in "context" is itself JSON text inside the row, so the client has to
        // parse it a second time.
        table("teacher_timetables") =
            Json::array({Json{{"groupcode", kGroup}, {"schoolyear", "2026"}, {"context", R"({"김선생":{"mon":["국어"]}})"}}});
        run(getMealArticles(QString::fromLatin1(kMe), QString::fromLatin1(kGroup), QStringLiteral("2026-12-01")));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/get_meal_articles_v2"));
        // The page passes the date with dashes, and the meal request sends it without them:
        // 2026-12-01 becomes 20261201.
        QCOMPARE(server.api().requests().last().formValue(QStringLiteral("datetime")), QStringLiteral("20261201"));
        run(setMealArticle(QString::fromLatin1(kGroup), QString::fromLatin1(kMe), QStringLiteral("m.1"), QStringLiteral("a1"),
                           QStringLiteral("[]")));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/set_meal_article"));
        run(getTimetables(QString::fromLatin1(kMe), QString::fromLatin1(kGroup), QStringLiteral("2026"), QStringLiteral("20261201")));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/get_timetables"));
        QCOMPARE(server.api().requests().last().formValue(QStringLiteral("schoolyear")), QStringLiteral("2026"));
        // The list holds the decoded content of "context", not the table row, which is why the
        // teacher's name is looked up directly as a key.
        const QList<Json> teacher =
            run(getTeacherTimetables(QString::fromLatin1(kMe), QString::fromLatin1(kGroup), QStringLiteral("2026")));
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/get_teachertimetables"));
        QCOMPARE(teacher.size(), qsizetype(1));
        QVERIFY(teacher.first().contains("김선생"));
    }

    // Without a usable held date every notice is asked for, and a held notice the server no
    // longer lists is dropped.
    void noticeMergeWithoutDate() {
        auto room = roomRecord(serverRoom(QStringLiteral("3001")));
        // One date cannot be read and the other is empty, so neither gives a mark to ask from.
        room->notifications = {Json{{"articlecode", "a1"}, {"state", "Y"}, {"modifydate", "not a date"}},
                               Json{{"articlecode", "gone"}, {"state", "Y"}, {"modifydate", ""}}};
        table("articles") = Json::array({Json{{"articlecode", "a1"},
                                              {"roomcode", "3001"},
                                              {"usercode", kMe},
                                              {"msgcode", "9"},
                                              {"override", ""},
                                              {"override_images", ""},
                                              {"override_files", ""},
                                              {"override_links", ""},
                                              {"state", "Y"},
                                              {"insertdate", "2026-12-01 01:00:00.000Z"},
                                              {"modifydate", "2026-12-01 01:00:00.000Z"}}});
        run(updateArticles(room));
        // An empty modifydate asks for the whole list. That is what makes it right to drop "gone":
        // a reply to a dated request holds changes only, so a notice missing there need not be
        // deleted.
        QCOMPARE(server.api().requests().last().formValue(QStringLiteral("modifydate")), QString());
        QCOMPARE(room->notifications.size(), qsizetype(1));
        QCOMPARE(QString::fromStdString(room->notifications.first()["articlecode"].get<std::string>()), QStringLiteral("a1"));
        // The server's date has taken the place of the unreadable one, so the notice now has a
        // date that a later request can start from.
        QCOMPARE(QString::fromStdString(room->notifications.first()["modifydate"].get<std::string>()),
                 QStringLiteral("2026-12-01 01:00:00.000Z"));
    }
};

// The moc file is included after the class because the class has Q_OBJECT and is declared in this
// .cpp, so its generated code has to be compiled where the full definition is visible.
VOPA_TEST_MAIN(TestPoolSyncServer)
#include "tst_pool_sync_server.moc"
