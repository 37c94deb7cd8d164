/*
 * Drives updateChatMessagePool and its helpers against a fake server, an in-memory app state and
 * real database tables. A typical test sets the user in the fake state, seeds the table or the
 * list, queues server messages and awaits one update. It then compares what came back with the
 * merged list, the stored rows and the code the server was asked from. Later tests follow the same
 * update into its side steps, box loading and badge counts. The tables and RECOREDED_MSG_POOL
 * outlive a single test, so a test that counts or loads rows empties the tables first.
 */
#include "support/vopa_test.h"

#include "fake_pool_endpoints.h"
#include "pool_fakes.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QSqlError>

#include <QCoroTask>

namespace {

// Both ends are included: seq(1, 3) gives the codes "1", "2", "3". A range whose end lies below
// its start gives an empty list.
ChatMessageList seq(int from, int to, const QString& room = QStringLiteral("100")) {
    ChatMessageList out;
    for (int i = from; i <= to; ++i)
        out << msg(QString::number(i), room);
    return out;
}

// Puts rows in the table through the production writer, so the launch load reads them in the form
// the app stores. The snapshot is emptied first, so that entries left there by an earlier step
// have no part in the recording.
void storeRows(const ChatMessageList& messages) {
    ChatMessageList copy = messages;
    RECOREDED_MSG_POOL.clear();
    recordMessege(copy, "seed", true);
}

QStringList codes(const ChatMessageList& list) {
    QStringList out;
    for (const auto& m : list)
        out << m->code;
    return out;
}

// Stands in for the box calls of an update and records them. The constructor installs the object
// and the destructor installs nullptr, so one instance at a time should exist, and it has to live
// until the update's box work has ended.
class FakeBoxSteps : public VopaBoxPoolSteps {
public:
    FakeBoxSteps() { install(this); }
    ~FakeBoxSteps() override { install(nullptr); }
    QCoro::Task<QStringList> updateBoxPool(QString, QString) override {
        ++updates;
        co_return QStringList{"b1"};
    }
    // The codes in pooled count as known and give 1. A 0 sends the update on to getBoxByCode and
    // then to refreshAndAddUserBox, which is the path boxStep checks.
    int refreshUserBoxesFromPool(const QString& boxcode) override { return pooled.contains(boxcode) ? 1 : 0; }
    QCoro::Task<QList<nlohmann::ordered_json>> getBoxByCode(QString boxcode, QString, QString) override {
        asked << boxcode;
        // Answers with one record that echoes the requested code, so the code that later lands in
        // added shows which request it came from.
        co_return QList<nlohmann::ordered_json>{{{"boxcode", boxcode.toStdString()}, {"del_yn", "N"}}};
    }
    QCoro::Task<void> refreshAndAddUserBox(nlohmann::ordered_json box) override {
        added << QString::fromStdString(box["boxcode"].get<std::string>());
        co_return;
    }
    QStringList pooled, asked, added;
    int updates = 0;
};

} // namespace

class TestModelChatMessagePool : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the global snapshot of the one before.
    void init() {
        RECOREDED_MSG_POOL.clear();
    }

    // The code asked from at launch over the stored rows.
    void launchGap_data() {
        // The gap steps back from the newest stored row only where more rows are stored than the
        // gap. With 100 rows and gap 50 the server is asked from "50"; with 30 or 50 rows it is
        // asked from the newest code. An empty table asks from "0", which brings everything.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("asked");
        QTest::newRow("empty table") << 0 << 50 << false << "0";
        QTest::newRow("100 stored, gap 50") << 100 << 50 << false << "50";
        QTest::newRow("30 stored, gap 50") << 30 << 50 << false << "30";
        QTest::newRow("50 stored, gap 50") << 50 << 50 << false << "50";
        QTest::newRow("sign-in, newest") << 100 << 0 << true << "100";
    }
    void launchGap() {
        QFETCH(int, stored);
        QFETCH(int, gap);
        QFETCH(bool, login);
        QFETCH(QString, asked);
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        if (stored > 0)
            storeRows(seq(1, stored));
        // The server knows the stored messages and three newer ones, so a step back by the gap
        // returns some that are already in the table.
        for (const auto& m : seq(1, stored + 3))
            server.serverMessages << *m;
        // The wait keeps the event loop running until the coroutine is done, so the checks below
        // see the finished merge.
        const ChatMessageList got = QCoro::waitFor(updateChatMessagePool(
            "1", {.description = "app launch", .enable_update = !login, .gap = gap, .isLaunchTime = true,
                  .isLoginTime = login, .storeflag = true}));
        QCOMPARE(server.chatCalls, QStringList{asked});
        // The server answers with the codes above the one asked from. For 100 stored and "50"
        // asked that is 103 - 50 = 53 messages, 50 of them known already.
        QCOMPARE(got.size(), stored + 3 - asked.toInt());
        // The stored rows and the new ones, each once, in code order.
        QCOMPARE(state.messages.size(), stored + 3);
        QCOMPARE(codes(state.messages), codes(seq(1, stored + 3)));
        QCOMPARE(rowCount("vopa_messagepool"), stored + 3);
        // The snapshot holds just the rows loaded at launch. The three new messages reach the
        // table and the central list but not the snapshot.
        QCOMPARE(RECOREDED_MSG_POOL.size(), stored);
        if (login && stored > 0)
            QVERIFY(state.labels.contains(QString("채팅 메시지 %1개 설정 중").arg(stored)));
    }

    void listGap_data() {
        // The gap counts back from the newest confirmed entry and stops at the first: in "1", "2",
        // "3" a gap of 1 gives "2" and a gap of 5 gives "1". This differs from the launch path,
        // where a gap beyond the rows gives the newest code. Temporary codes are passed over, and
        // a list with nothing else gives "0", as an empty one does.
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("asked");
        QTest::newRow("empty") << QStringList{} << 5 << "0";
        QTest::newRow("gap 0 newest") << QStringList{"1", "2", "3"} << 0 << "3";
        QTest::newRow("gap beyond list") << QStringList{"1", "2", "3"} << 5 << "1";
        QTest::newRow("gap 1") << QStringList{"1", "2", "3"} << 1 << "2";
        QTest::newRow("temporary skipped") << QStringList{"1", "2", "3", "temporary_code_9"} << 0 << "3";
        QTest::newRow("only temporary") << QStringList{"temporary_code_1"} << 0 << "0";
    }
    void listGap() {
        QFETCH(QStringList, list);
        QFETCH(int, gap);
        QFETCH(QString, asked);
        ChatMessageList messages;
        for (const QString& c : list)
            messages << msg(c, "100");
        QCOMPARE(chatcodeFromList(messages, gap), asked);
    }

    // One fetch has to reach the central list, the matching room and the table without doubling
    // anything. Message "2" is already in the room, "3" comes twice, "4" belongs to a room with no
    // holder, and "5" to a deleted room, whose holder must stay empty although the central list
    // takes the message.
    void mergeWithoutDuplicates() {
        FakePoolState state;
        emptyTables();
        state.me.userCode = "1";
        FakePoolEndpoints server;
        auto live = room("100", "1", "9");
        auto gone = room("300", "1", "9");
        gone->isDeleted = true;
        auto holder = std::make_shared<VopaChatData>("9", ChatMessageList{msg("2", "100")}, live, "1");
        auto deletedHolder = std::make_shared<VopaChatData>("9", ChatMessageList{}, gone, "1");
        state.publicList << holder << deletedHolder;
        state.messages << msg("1", "100") << msg("temporary_code_x", "100");
        for (const auto& m : ChatMessageList{msg("1", "100"), msg("2", "100"), msg("3", "100"), msg("3", "100"),
                                             msg("4", "200"), msg("5", "300")})
            server.serverMessages << *m;
        const ChatMessageList got = QCoro::waitFor(updateChatMessagePool("1", {.description = "CIF.pre Navigator.push()"}));
        QCOMPARE(server.chatCalls, QStringList{"1"}); // the newest confirmed code
        // Asked from "1", the server sends "2", "3", "3", "4" and "5". The returned list keeps the
        // repeated "3"; duplicates are dropped only in the lists and the table.
        QCOMPARE(got.size(), 5);
        QCOMPARE(codes(state.messages), (QStringList{"1", "temporary_code_x", "2", "3", "4", "5"}));
        // The holder had "2" before the fetch, so it gains only "3". Messages of other rooms are
        // not added to it.
        QCOMPARE(codes(holder->messages), (QStringList{"2", "3"}));
        QVERIFY(deletedHolder->messages.isEmpty());
        // Outside launch the fetched messages are stored too, each once.
        QCOMPARE(rowCount("vopa_messagepool"), 4);
        // The shared objects: the holder's message is the central list's.
        QCOMPARE(holder->messages.last().get(), state.messages.at(3).get());
    }

    // Which fetches write rows: every fetch of the main window, at launch only with the store flag,
    // never a sub-window's; what the fetch merges is the same either way.
    void tableWrites_data() {
        QTest::addColumn<bool>("launch");
        QTest::addColumn<bool>("storeflag");
        QTest::addColumn<bool>("subwindow");
        QTest::addColumn<int>("rows");
        QTest::newRow("running") << false << false << false << 1;
        QTest::newRow("running, store flag") << false << true << false << 1;
        QTest::newRow("launch") << true << true << false << 1;
        QTest::newRow("launch without store flag") << true << false << false << 0;
        QTest::newRow("sub-window, running") << false << false << true << 0;
        QTest::newRow("sub-window, launch") << true << true << true << 0;
    }
    void tableWrites() {
        QFETCH(bool, launch);
        QFETCH(bool, storeflag);
        QFETCH(bool, subwindow);
        QFETCH(int, rows);
        FakePoolState state;
        state.me.userCode = "1";
        state.subwindow = subwindow;
        FakePoolEndpoints server;
        emptyTables();
        server.serverMessages << *msg("1", "100");
        // The tables and the list are empty, so the gap has nothing to step back over and the
        // single server message is fetched in each data row.
        QCoro::waitFor(updateChatMessagePool("1", {.gap = 50, .isLaunchTime = launch, .storeflag = storeflag}));
        QCOMPARE(rowCount("vopa_messagepool"), rows);
        QCOMPARE(codes(state.messages), QStringList{"1"});
    }

    // A message that comes again (a gap, a second fetch, another window's launch load before) keeps
    // one row, with what came last; RECOREDED_MSG_POOL, the launch's snapshot, does not grow.
    void fetchedAgainIsStoredOnce_data() {
        QTest::addColumn<bool>("enableUpdate");
        QTest::newRow("update flag on") << true;
        QTest::newRow("update flag off") << false;
    }
    // The first fetch asks from "0" and stores "1" and "2". The second, with a gap of 1 over those
    // two, asks from "1" and so brings "2" again together with the new "3".
    void fetchedAgainIsStoredOnce() {
        QFETCH(bool, enableUpdate);
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        server.serverMessages << *msg("1", "100") << *msg("2", "100");
        QCoro::waitFor(updateChatMessagePool("1", {.enable_update = enableUpdate}));
        QCOMPARE(rowCount("vopa_messagepool"), 2);
        // Index 1 is the message with code "2". The stored row is a separate text, so the edit can
        // reach it only through the second fetch.
        server.serverMessages[1].message = QStringLiteral("edited");
        server.serverMessages << *msg("3", "100");
        QCoro::waitFor(updateChatMessagePool("1", {.enable_update = enableUpdate, .gap = 1}));
        QCOMPARE(server.chatCalls, (QStringList{"0", "1"}));
        QCOMPARE(rowCount("vopa_messagepool"), 3);
        // A row count of 3 alone would also pass if the old text had been kept, so the new text is
        // looked up in the data column.
        QCOMPARE(rowCount("vopa_messagepool", "msgcode = 2 AND data LIKE '%\"message\":\"edited\"%'"), 1);
        QVERIFY(RECOREDED_MSG_POOL.isEmpty());
        QCOMPARE(codes(state.messages), (QStringList{"1", "2", "3"}));
    }

    // A blocked message of another sender is never stored. At launch it is not merged either;
    // outside launch it is, and the listeners drop it themselves. The user's own is both.
    void blockedMessages_data() {
        QTest::addColumn<bool>("launch");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("launch") << true << QStringList{"2", "3"};
        QTest::newRow("running") << false << QStringList{"1", "2", "3"};
    }
    // Three messages cover the cases: "1" is blocked and from another sender, "2" is blocked but
    // the user's own, and "3" is not blocked. Two rows are expected in both modes, because only
    // "1" is kept out of the table.
    void blockedMessages() {
        QFETCH(bool, launch);
        QFETCH(QStringList, merged);
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        auto others = msg("1", "100", "7");
        others->isBlocked = true;
        auto own = msg("2", "100", "1");
        own->isBlocked = true;
        server.serverMessages << *others << *own << *msg("3", "100", "7");
        const ChatMessageList got =
            QCoro::waitFor(updateChatMessagePool("1", {.isLaunchTime = launch, .storeflag = true}));
        QCOMPARE(codes(got), merged);
        QCOMPARE(codes(state.messages), merged);
        QCOMPARE(rowCount("vopa_messagepool"), 2);
        QCOMPARE(rowCount("vopa_messagepool", "msgcode = 1"), 0);
    }

    // Row 4 is not valid JSON. Row 5 parses, but its message is an object where a text belongs.
    // Both are dropped without stopping the load, and the server is asked from "3", the newest
    // code that could be read, not from the highest key in the table.
    void badRowsAreSkipped() {
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        storeRows(seq(1, 3));
        QSqlQuery q(VopaDatabaseHelper::instance().database());
        QVERIFY(q.exec("INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (4, '100', 'instant', '{broken')"));
        QVERIFY(q.exec("INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (5, '100', 'instant', '{\"code\":\"5\",\"message\":{\"x\":1}}')"));
        QCoro::waitFor(updateChatMessagePool("1", {.isLaunchTime = true, .storeflag = true}));
        QCOMPARE(codes(state.messages), (QStringList{"1", "2", "3"}));
        QCOMPARE(server.chatCalls, QStringList{"3"});
    }

    // A table larger than one parse block: order, bad rows in several blocks (broken JSON, and a
    // data column that is no text) and their log lines in table order.
    void manyStoredRowsKeepTheirOrder() {
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        const QSet<int> broken{1500, 2049, 4096, 6999};
        const int numberRow = 3000;
        QSqlDatabase db = VopaDatabaseHelper::instance().database();
        // One transaction spans the 7000 inserts; without it each would be committed on its own.
        // The commit has to come before the load.
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare("INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (?, '100', '0', ?)"));
        QStringList expected;
        for (int i = 1; i <= 7000; ++i) {
            // Values bind by position, so each pass adds exactly two, the code and then the data.
            // A branch that added none or two would break the insert.
            q.addBindValue(i);
            if (i == numberRow) {
                q.addBindValue(42);
            } else if (broken.contains(i)) {
                q.addBindValue(QStringLiteral("{\"code\":\"%1\",").arg(i));
            } else {
                q.addBindValue(QStringLiteral("{\"code\":\"%1\",\"roomcode\":\"100\"}").arg(i));
                // Only readable rows are expected: 7000 less the four broken texts and the one
                // number leaves 6995 codes.
                expected << QString::number(i);
            }
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(db.commit());
        // The flag is global, so its old value is put back right after the load. The reports are
        // cleared first, so lines from earlier tests cannot be counted as skipped rows.
        const bool wasLogging = DEBUGFLAG;
        DEBUGFLAG = true;
        debug_reports.clear();
        QCoro::waitFor(updateChatMessagePool("1", {.isLaunchTime = true, .storeflag = true}));
        DEBUGFLAG = wasLogging;
        QCOMPARE(codes(state.messages), expected);
        QCOMPARE(codes(RECOREDED_MSG_POOL), expected);
        QStringList skipped;
        for (const QString& line : std::as_const(debug_reports)) // newest first
            if (line.contains(QLatin1String("skipped an unreadable row: ")))
                skipped.prepend(line.section(QLatin1String("unreadable row: "), 1).trimmed());
        QCOMPARE(skipped, (QStringList{"1500", "2049", "3000", "4096", "6999"}));
        QCOMPARE(server.chatCalls, QStringList{"7000"});
    }

    // The keys run 1, 2, 3 while the codes in the data run 30, 10, 20. The list must be ordered by
    // code, since the newest is taken from its end: in key order the server would be asked from
    // "20" and would send "30" again.
    void storedCodesOutOfKeyOrderAreSorted() {
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        QSqlQuery q(VopaDatabaseHelper::instance().database());
        for (const char* row : {"(1, '100', '0', '{\"code\":\"30\",\"roomcode\":\"100\"}')",
                                "(2, '100', '0', '{\"code\":\"10\",\"roomcode\":\"100\"}')",
                                "(3, '100', '0', '{\"code\":\"20\",\"roomcode\":\"100\"}')"})
            QVERIFY(q.exec(QStringLiteral("INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES ") +
                           QLatin1String(row)));
        QCoro::waitFor(updateChatMessagePool("1", {.isLaunchTime = true, .storeflag = true}));
        QCOMPARE(codes(state.messages), (QStringList{"10", "20", "30"}));
        QCOMPARE(server.chatCalls, QStringList{"30"});
    }

    // A single bad code must not cost the rest of the reply its rows: "1" and "3", on either side
    // of "x9", are both stored.
    void badRecordInReplyIsSkipped() {
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        emptyTables();
        server.serverMessages << *msg("1", "100") << *msg("x9", "100") << *msg("3", "100");
        QCoro::waitFor(updateChatMessagePool("1", {.isLaunchTime = true, .storeflag = true}));
        QCOMPARE(rowCount("vopa_messagepool"), 2); // the code that is no number cannot be a row
    }

    // Box "b1" is known and needs no request. Box "b2" is not, so it is asked for once and then
    // added.
    void boxStep() {
        FakePoolState state;
        state.me.userCode = "1";
        FakePoolEndpoints server;
        FakeBoxSteps boxes;
        boxes.pooled << "b1";
        auto inPool = msg("1", "100");
        inPool->boxcode = "b1";
        auto notInPool = msg("2", "100");
        notInPool->boxcode = "b2";
        server.serverMessages << *inPool << *notInPool;
        QCoro::waitFor(updateChatMessagePool("1"));
        // The box work may end after the awaited update, so the test waits for the first added box
        // before it reads the counters.
        QVERIFY(vopa_test::waitUntil([&] { return !boxes.added.isEmpty(); }, 2000));
        QCOMPARE(boxes.updates, 1);
        QCOMPARE(boxes.asked, QStringList{"b2"});
        QCOMPARE(boxes.added, QStringList{"b2"});
    }

    // The room was last read at "0", so both fetched messages count as unread, and they go to the
    // public count because the room is in the public list.
    void badgeStep() {
        FakePoolState state;
        state.me.userCode = "1";
        state.me.groupCode = "9";
        FakePoolEndpoints server;
        auto r = room("100", "1", "9");
        r->lastRead = "0";
        state.publicList << std::make_shared<VopaChatData>("9", ChatMessageList{}, r, "1");
        server.serverMessages << *msg("1", "100") << *msg("2", "100");
        QCoro::waitFor(updateChatMessagePool("1"));
        QCOMPARE(state.badgeUpdates, 1);
        QCOMPARE(state.shown.publicCount, 2);
        QCOMPARE(state.shown.personalCount, 0);
        // With the group code set to "0" and one more message fetched, badgeNotifies stands at one
        // over both updates.
        state.me.groupCode = "0";
        server.serverMessages << *msg("3", "100");
        QCoro::waitFor(updateChatMessagePool("1"));
        QCOMPARE(state.badgeNotifies, 1);
    }

    // The user code "0" stands for no signed-in user. The update must return an empty list before
    // it makes any request, even though the server has a message waiting.
    void signedOutAsksNothing() {
        FakePoolState state;
        FakePoolEndpoints server;
        server.serverMessages << *msg("1", "100");
        QVERIFY(QCoro::waitFor(updateChatMessagePool("0")).isEmpty());
        QVERIFY(server.chatCalls.isEmpty());
    }

    // Groups come in the order in which their rooms first appear, not sorted by room code: "b" is
    // met first and so precedes "a". Within a group the messages keep their order.
    void groupByRoom() {
        const auto groups = chatMessageGroupByRoomCode({msg("1", "b"), msg("2", "a"), msg("3", "b")});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(codes(groups.at(0)), (QStringList{"1", "3"}));
        QCOMPARE(codes(groups.at(1)), QStringList{"2"});
    }
};

VOPA_TEST_MAIN(TestModelChatMessagePool)
#include "tst_model_chat_message_pool.moc"
