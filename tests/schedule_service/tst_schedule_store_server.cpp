/*
 * Tests how schedules travel between a server table, an in-memory pool and a local database table.
 * A test fills the server's JSON table, runs a store call to completion, then compares the
 * returned list, the pool, the database rows, the recorded HTTP requests, the debug log and the
 * count of change signals. The pool, the signed-in user, the database and the server outlive a
 * single test, so init() has to empty or reset them before each one. Times depend on a fixed zone
 * and a fixed clock: schedule starts are local wall-clock text, while update marks are UTC.
 */
#include "support/fake_signal_central_state.h"
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_schedule_helper.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "models/model_chat_message.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "testserver/test_server.h"

#include <QSignalSpy>
#include <QSqlQuery>

#include <QCoroTask>

#include <ctime>

// The schedule store over the real API client against the loopback server, with the real central
// state and local database.
namespace {

using Json = nlohmann::ordered_json;

// Runs during static initialisation, before main() and before kNow below, since objects in one
// source file are initialised in order. Local-time conversions in the tests therefore use UTC+9,
// and tzset() makes the C library read the changed variable.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// Built without a zone, so it is local time: 10:00 in Seoul, which is 01:00 UTC. The fake clock is
// set to the same moment, so "tomorrow" or "an hour ago" in the tests stays fixed.
const QDateTime kNow(QDate(2025, 3, 10), QTime(10, 0));

// Writes no offset or "Z", so the text is wall-clock time; kNow becomes 2025-03-10T10:00:00.
QString local(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")); }

// Builds one row as the server's table holds it. The key is "paren_type" here, although the
// requests checked below say "parent_type". The message code is fixed at 5001, so only id, times,
// mark, room and the deleted flag set rows apart. A missing end becomes an explicit JSON null.
Json serverSchedule(int id, const QString& title, const QDateTime& start, const std::optional<QDateTime>& end = {},
                    const QString& updated = QStringLiteral("2025-03-01T00:00:00.000Z"), int room = 3001,
                    bool deleted = false) {
    return Json{{"id", id},
                {"usercode", "2001"},
                {"paren_type", "CHAT"},
                {"parent_code", 5001},
                {"groupcode", "1001"},
                {"origin_code", room},
                {"title", title.toStdString()},
                {"start", local(start).toStdString()},
                {"end", end ? Json(local(*end).toStdString()) : Json(nullptr)},
                {"allday", false},
                {"updated_at", updated.toStdString()},
                {"location", nullptr},
                {"description", nullptr},
                {"is_deleted", deleted}};
}

// Waits for a coroutine to finish while the Qt event loop keeps running, so network replies and
// timers are still handled and the test can read as plain sequential code.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// Counts the log lines that contain the text, not its occurrences: a line holding it twice adds
// one.
int countLog(const QString& part) {
    int n = 0;
    for (const QString& line : std::as_const(debug_reports))
        n += line.contains(part) ? 1 : 0;
    return n;
}

// Keeps the list's order, so comparing the result also checks ordering. A schedule without an id
// shows up as -1.
QList<qint64> ids(const QList<VopaSchedulePtr>& list) {
    QList<qint64> out;
    for (const VopaSchedulePtr& s : list)
        out << s->id.value_or(-1);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. initTestCase() and
// cleanupTestCase() frame the whole run, init() and cleanup() frame each test, and a slot ending
// in _data supplies the rows for the test of the same name.
class TestScheduleStoreServer : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // References to shared instances, not copies: what one test leaves in them would be seen by
    // the next, which is why init() resets both.
    SCHEDULE_INTERFACE_PROVIDER& store = SCHEDULE_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // Gives a reference into the server's own data, so a test can add rows or edit a field in
    // place to imitate a change made elsewhere; the next request sees it.
    Json& table() { return server.store().table("schedules"); }

    // Paths are compared whole, with the leading slash. Callers that use value(n) get an empty
    // request when there were too few, so the comparison fails instead of reading out of range.
    QList<vts::HttpRequest> requestsTo(const QString& path) {
        QList<vts::HttpRequest> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == path)
                out << r;
        return out;
    }

    // The stored JSON of each row, by code.
    QMap<qint64, Json> rows() {
        // The map is sorted by code, so keys() comes out ascending whatever order the query
        // returns. Rows with the same code would collapse into one entry.
        QMap<qint64, Json> out;
        QSqlQuery q(VopaDatabaseHelper::instance().database());
        q.exec(QStringLiteral("SELECT code, data FROM vopa_schedulepool"));
        while (q.next())
            out.insert(q.value(0).toLongLong(), Json::parse(q.value(1).toString().toStdString()));
        return out;
    }

    QList<VopaSchedulePtr> sync() { return run(store.getChatSchedules2(QStringLiteral("2001"))); }

private slots:
    // Order matters here: the server starts before its ports are read, and the settings that carry
    // host and ports are in place before the central services are installed. The server's CA file
    // is installed because the API is reached over https.
    void initTestCase() {
        QVERIFY(kSeoul);
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaClock::install(std::make_unique<VopaFakeClock>(kNow));
        DEBUGFLAG = true;
    }
    void cleanupTestCase() { VopaClock::install(nullptr); }

    // Runs before each test and also before each data row of majorWindows(). Both the pool and the
    // database table are emptied: a leftover update mark in the pool would add "since" to the
    // first request and hide rows from the test.
    void init() {
        c.resetToInitialState();
        // Filled in only when the reset leaves it empty.
        if (!c.databaseHelper)
            c.databaseHelper = &VopaDatabaseHelper::instance();
        User me = User::placeholder();
        me.userCode = QStringLiteral("2001");
        me.groupCode = QStringLiteral("1001");
        c.currentUser = std::make_shared<User>(me);
        auto& db = VopaDatabaseHelper::instance();
        // The tables have to exist before their records can be deleted, which matters on the first
        // run against a new database.
        db.initNewTables(QStringLiteral("CHECK_ALL"));
        db.deleteAllTableRecords(QStringLiteral("vopa_schedulepool"));
        store.clearPool();
        table() = Json::array();
        server.api().clearRequests();
        server.api().clearFaults();
        // Comes last, so lines logged during the setup do not count in countLog().
        debug_reports.clear();
    }
    // Prints the collected log only for a failed test, so passing runs stay quiet.
    void cleanup() {
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
    }

    // The first sync asks for everything, gzip both ways; the next one asks from the newest mark, in
    // local time, and takes only what changed.
    void userSyncAsksFromTheNewest() {
        // The two rows carry different marks, so the second request shows which one is used: the
        // later mark, from schedule 2.
        table().push_back(serverSchedule(1, QStringLiteral("a"), kNow.addDays(1), {}, QStringLiteral("2025-03-01T00:00:00.000Z")));
        table().push_back(serverSchedule(2, QStringLiteral("b"), kNow.addDays(2), {}, QStringLiteral("2025-03-02T03:04:05.678Z")));
        QCOMPARE(ids(sync()), (QList<qint64>{1, 2}));
        const vts::HttpRequest first = requestsTo(QStringLiteral("/getchatschedule2Gzip")).value(0);
        QVERIFY(first.gzipBody);
        QCOMPARE(first.header("content-type"), QByteArray("application/json"));
        QCOMPARE(first.header("accept-encoding"), QByteArray("gzip"));
        // The exact text can be compared because ordered_json keeps keys in the order they
        // arrived. It also shows that an empty pool sends no "since".
        QCOMPARE(QString::fromStdString(first.json.dump()), QStringLiteral(R"({"sendercode":"2001","usercode":"2001"})"));
        QCOMPARE(rows().size(), 2);
        QVERIFY(sync().isEmpty());
        // The newest mark, 03:04:05.678 UTC on 2 March, is sent as 12:04:05.678 because Seoul is
        // nine hours ahead. Milliseconds are kept.
        const vts::HttpRequest second = requestsTo(QStringLiteral("/getchatschedule2Gzip")).value(1);
        QCOMPARE(QString::fromStdString(second.json.value("since", std::string())),
                 QStringLiteral("2025-03-02 12:04:05.678"));
        QCOMPARE(countLog(QStringLiteral("getChatSchedules2() 확인된 최근 스케쥴 업데이트 시간: 2025-03-02T03:04:05.678Z")), 1);
        QCOMPARE(store.schedulePool.size(), 2);
    }

    // The user code "0" gives an empty result without a request, yet listeners are still notified
    // once.
    void userZeroAsksNothing() {
        QSignalSpy changed(&store, &SCHEDULE_INTERFACE_PROVIDER::changed);
        QVERIFY(run(store.getChatSchedules2(QStringLiteral("0"))).isEmpty());
        QVERIFY(requestsTo(QStringLiteral("/getchatschedule2Gzip")).isEmpty());
        QCOMPARE(changed.size(), 1);
    }

    // A changed schedule reaches the object a screen holds, and its row is replaced; a deleted one
    // still counts for the newest mark and is listed by no query.
    void mergeInPlaceAndDeletion() {
        table().push_back(serverSchedule(7, QStringLiteral("소풍"), kNow.addDays(1)));
        sync();
        // Stands for the pointer a screen keeps. The checks below read through it, so they pass
        // only if the merge changes this object and does not put a new one in its place.
        const VopaSchedulePtr held = store.schedulePool.value(0);
        QVERIFY(held);
        // The edit is made on a copy, so the new title can reach the held object only through the
        // server's answer and the merge.
        QCOMPARE(run(store.updateSchedule(7, [&] {
                     VopaSchedulePtr edited = held->copy();
                     edited->title = QStringLiteral("현장학습");
                     return edited;
                 }())).size(),
                 1);
        QCOMPARE(held->title, QStringLiteral("현장학습"));
        QCOMPARE(QString::fromStdString(rows().value(7)["title"].get<std::string>()), QStringLiteral("현장학습"));
        QCOMPARE(countLog(QStringLiteral("[DEBUG_SCHEDULE] 스케쥴 변경된 상태 체크: ")), 1);

        // Deleted by its author on another device.
        table()[0]["is_deleted"] = true;
        // This mark is later than the pool's newest one, so the next sync, which asks only for
        // what changed since then, picks up the deletion.
        table()[0]["updated_at"] = "2099-01-01T00:00:00.000Z";
        sync();
        // Deletion sets a flag and keeps the entry. The pool therefore still has one schedule, and
        // its 2099 mark stays available as the newest.
        QCOMPARE(store.schedulePool.size(), 1);
        QVERIFY(held->isDeleted);
        QCOMPARE(store._findLatestUpdatedAt()->toIso(), QStringLiteral("2099-01-01T00:00:00.000Z"));
        QVERIFY(rows().value(7)["is_deleted"].get<bool>());
        QVERIFY(store.get_Room_ChatSchedules(QStringLiteral("3001")).isEmpty());
        QVERIFY(store.get_ChatSchedules(QStringLiteral("3001"), QStringLiteral("5001")).isEmpty());
        QVERIFY(store.get_ChatMajorSchedules().isEmpty());
        QVERIFY(store.get_Room_ChatMajorSchedules(QStringLiteral("3001")).isEmpty());
    }

    // "all" is the expected answer of the query over all rooms, "room" that of the query for one
    // room. With the clock at 10 March 10:00, a start on 13 March is major for all rooms but not
    // for the room, and one on 16 March for neither. Running schedules differ too: with the same
    // end on 14 March, a start today at 09:00 counts for the room, while a start yesterday does
    // not. An invalid QDateTime stands for no end.
    void majorWindows_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("room");
        QTest::newRow("tomorrow") << kNow.addDays(1) << QDateTime() << true << true;
        QTest::newRow("in three days") << kNow.addDays(3) << QDateTime() << true << false;
        QTest::newRow("in six days") << kNow.addDays(6) << QDateTime() << false << false;
        QTest::newRow("ended an hour ago") << kNow.addSecs(-3 * 3600) << kNow.addSecs(-3600) << true << false;
        QTest::newRow("since yesterday for four days") << kNow.addDays(-1) << kNow.addDays(4) << true << false;
        QTest::newRow("since today for four days") << kNow.addSecs(-3600) << kNow.addDays(4) << true << true;
        QTest::newRow("last week") << kNow.addDays(-7) << QDateTime() << false << false;
    }
    void majorWindows() {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, all);
        QFETCH(bool, room);
        table().push_back(serverSchedule(11, QStringLiteral("x"), start, end.isValid() ? std::optional(end) : std::nullopt));
        // Another room's schedule of the same time is major for all rooms only.
        table().push_back(serverSchedule(12, QStringLiteral("y"), start, end.isValid() ? std::optional(end) : std::nullopt,
                                         QStringLiteral("2025-03-01T00:00:00.000Z"), 3002));
        sync();
        // Both schedules share the same times, so they pass or fail together: two or none.
        QCOMPARE(store.get_ChatMajorSchedules().size(), all ? 2 : 0);
        QCOMPARE(ids(store.get_Room_ChatMajorSchedules(QStringLiteral("3001"))), room ? QList<qint64>{11} : QList<qint64>{});
        // The plain room query has no time window: it lists schedule 11 in each data row, even the
        // one from last week.
        QCOMPARE(ids(store.get_Room_ChatSchedules(QStringLiteral("3001"))), QList<qint64>{11});
    }

    // getschedule: the room's schedules; 204 is none, without a line; 500 is none, with one.
    void roomSync() {
        // The server table is still empty, so this first call gets the 204 answer.
        QVERIFY(run(store.getSchedules(3001)).isEmpty());
        QCOMPARE(server.api().requests().last().path, QStringLiteral("/getschedule"));
        QCOMPARE(countLog(QStringLiteral("getSchedules() https://127.0.0.1:")), 1);
        QCOMPARE(countLog(QStringLiteral("Failed to securely fetch schedules")), 0);
        table().push_back(serverSchedule(21, QStringLiteral("r"), kNow.addDays(1)));
        table().push_back(serverSchedule(22, QStringLiteral("s"), kNow.addDays(1), {}, QStringLiteral("2025-03-01T00:00:00.000Z"), 3002));
        QCOMPARE(ids(run(store.getSchedules(3001))), QList<qint64>{21});
        // The full body is compared: the room goes out as a number, and there is no "since"
        // because the pool was empty when this request was made.
        QCOMPARE(QString::fromStdString(requestsTo(QStringLiteral("/getschedule")).last().json.dump()),
                 QStringLiteral(R"({"sendercode":"2001","parent_type":"CHAT","origin_code":3001})"));
        vts::HttpFault fault;
        fault.status = 500;
        fault.body = R"({"error":"boom"})";
        server.api().injectFault(QStringLiteral("/getschedule"), fault);
        // Created after the successful calls, so the single signal counted below belongs to the
        // failed fetch.
        QSignalSpy changed(&store, &SCHEDULE_INTERFACE_PROVIDER::changed);
        QVERIFY(run(store.getSchedules(3001)).isEmpty());
        QCOMPARE(countLog(QStringLiteral("Failed to securely fetch schedules. Status code: 500 {\"error\":\"boom\"}")), 1);
        QCOMPARE(changed.size(), 1);
        // Schedule 21, merged earlier, has the mark 2025-03-01T00:00Z, which is 09:00 in Seoul.
        // The failed request still carried it.
        QCOMPARE(QString::fromStdString(requestsTo(QStringLiteral("/getschedule")).last().json.value("since", std::string())),
                 QStringLiteral("2025-03-01 09:00:00.000"));
        // Without a room the request names none.
        run(store.getSchedules(std::nullopt));
        QVERIFY(!requestsTo(QStringLiteral("/getschedule")).last().json.contains("origin_code"));
    }

    // Saving: the server's ids come back merged; a refused save merges nothing but still notifies; a
    // failed one neither merges nor notifies.
    void saving() {
        // Has no id yet, as for a schedule just written on this client. The text range is included
        // to check that it is still there after the save.
        auto fresh = VopaSchedule::fromJsonShared(Json{{"title", "상담"}, {"start", "2025-03-12T15:00:00"},
                                                       {"textrange", {{"start", 0}, {"end", 2}}}});
        QSignalSpy changed(&store, &SCHEDULE_INTERFACE_PROVIDER::changed);
        const QList<VopaSchedulePtr> saved = run(store.setSchedules(3001, 5001, {fresh}, QStringLiteral("2001")));
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved[0]->id);
        QVERIFY(saved[0]->updatedAt && saved[0]->updatedAt->isUtc());
        QCOMPARE(saved[0]->textRange, (VopaScheduleTextRange{0, 2}));
        // The lists hold shared pointers, so equality means the returned schedule is the very
        // object in the pool, not an equal copy.
        QCOMPARE(store.get_ChatSchedules(QStringLiteral("3001"), QStringLiteral("5001")), saved);
        QVERIFY(!fresh->id); // the caller's object is left as it was
        QCOMPARE(rows().size(), 1);
        const Json body = requestsTo(QStringLiteral("/setschedule")).value(0).json;
        QCOMPARE(QString::fromStdString(body["method"].get<std::string>()), QStringLiteral("insert"));
        QVERIFY(body["origin_code"] == Json(3001));
        QVERIFY(body["parent_code"] == Json(5001));

        // The user given here, 2003, is not the signed-in 2001, and the save is refused. The
        // signal count goes from 1 to 2 while the pool stays at one schedule.
        QVERIFY(run(store.setSchedules(3001, 5001, {fresh}, QStringLiteral("2003"))).isEmpty());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(store.schedulePool.size(), 1);

        // Another user's schedule is theirs to change.
        table()[0]["usercode"] = "2003";
        // Only the server's row changed owner and the local object was not touched, so the refusal
        // comes from the server's data. The count rises to 3.
        QVERIFY(run(store.updateSchedule(*saved[0]->id, saved[0])).isEmpty());
        QCOMPARE(changed.size(), 3);

        vts::HttpFault fault;
        fault.status = 503;
        fault.body = R"({"error":"network_error"})";
        server.api().injectFault(QStringLiteral("/setschedule"), fault);
        QVERIFY(run(store.setSchedules(3001, 5001, {fresh}, QStringLiteral("2001"))).isEmpty());
        // Still 3 after the 503: this is where a failed save differs from the two refused ones
        // above.
        QCOMPARE(changed.size(), 3);
    }

    // One unreadable schedule is left out; the others are merged and written.
    void badRecordSkipped() {
        table().push_back(serverSchedule(31, QStringLiteral("ok"), kNow.addDays(1)));
        // Lacks "start" and sits between two good rows, so finding 33 in the result shows that
        // reading goes on after the bad record.
        table().push_back(Json{{"id", 32}, {"paren_type", "CHAT"}, {"origin_code", 3001}, {"title", "no start"},
                               {"updated_at", "2025-03-05T00:00:00.000Z"}});
        table().push_back(serverSchedule(33, QStringLiteral("ok too"), kNow.addDays(2)));
        QCOMPARE(ids(sync()), (QList<qint64>{31, 33}));
        QCOMPARE(rows().keys(), (QList<qint64>{31, 33}));
        QCOMPARE(countLog(QStringLiteral("getChatSchedules2() ERROR: a schedule was skipped: Missing 'start' in schedule JSON")), 1);
    }

    // The local load merges the table into what the pool holds, and a message finds its schedules
    // (the unsaved ones kept for it first).
    void localLoadAndMessages() {
        table().push_back(serverSchedule(41, QStringLiteral("a"), kNow.addDays(1)));
        // Starts at the same time as 41 but has an older mark, 1 February against 1 March.
        table().push_back(serverSchedule(42, QStringLiteral("b"), kNow.addDays(1), {}, QStringLiteral("2025-02-01T00:00:00.000Z")));
        sync();
        const VopaSchedulePtr held = store.schedulePool.value(0);
        // A new process: the pool is empty; something merged before the table is read stays.
        store.clearPool();
        // Merged while the pool is empty and never written to the server's table, so it can appear
        // in the result only if the local load keeps what is already there.
        const VopaSchedulePtr early = VopaSchedule::fromJsonShared(serverSchedule(43, QStringLiteral("c"), kNow.addDays(1)));
        store.updateOrAdd({early});
        run(store.initSchedulePoolFromLocalDB());
        // Schedule 42, with the older mark, comes before 41 although it was added later, and 43
        // ends up last although it was in the pool first.
        QCOMPARE(ids(store.schedulePool), (QList<qint64>{42, 41, 43}));
        // The same pointer as before the load, so whoever holds the early object keeps a live one.
        // localSchedules, checked next, lists only what came from the database.
        QCOMPARE(store.schedulePool[2], early);
        QCOMPARE(ids(store.localSchedules), (QList<qint64>{42, 41}));
        Q_UNUSED(held);

        // Unsaved schedules are kept under the room and message codes. The second entry has no
        // start and is dropped, so one unsaved schedule plus the pool's three gives the four found
        // below.
        setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), QStringLiteral("3001"), QStringLiteral("5001"),
                            QStringLiteral(R"([{"title":"임시","start":"2025-03-11T09:00:00"},{"title":"bad"}])"));
        ChatMessage m;
        m.roomcode = QStringLiteral("3001");
        m.code = QStringLiteral("5001");
        const QList<VopaSchedulePtr> found = m.getSchedulesFromPool();
        QCOMPARE(found.size(), 4);
        QCOMPARE(found[0]->title, QStringLiteral("임시"));
        // Pool entries follow the unsaved one in pool order, and they are the pool's own objects.
        QCOMPARE(found[1], store.schedulePool[0]);
        QCOMPARE(m.hasSchedule, std::optional<bool>(true));
        // The message carries the records in their JSON form.
        QCOMPARE(m.toJson()["schedule"].size(), size_t(4));
    }

    void signInEmptiesThePool() {
        table().push_back(serverSchedule(51, QStringLiteral("a"), kNow.addDays(1)));
        sync();
        QCOMPARE(rows().size(), 1);
        // The flush has to clear the pool, the list of locally loaded schedules and the database
        // table together; the three checks below cover one each.
        run(simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignIn));
        QVERIFY(store.schedulePool.isEmpty());
        QVERIFY(store.localSchedules.isEmpty());
        QCOMPARE(rows().size(), 0);
        // The next user's sync asks for everything again.
        User me = User::placeholder();
        me.userCode = QStringLiteral("2001");
        c.currentUser = std::make_shared<User>(me);
        sync();
        // The server's row has not changed since the first sync. Had an old mark survived the
        // flush, the request would ask only for newer changes and the schedule would not come
        // back.
        QVERIFY(!requestsTo(QStringLiteral("/getchatschedule2Gzip")).last().json.contains("since"));
        QCOMPARE(store.schedulePool.size(), 1);
    }

    // A second client saves a schedule in a shared room and tells this one with a "SCHEDULE" task:
    // this client fetches it and says "TASK_UPDATE_SCHEDULE".
    void taskFromASecondClient() {
        // The large intervals keep heartbeats out of the exchange that this test watches.
        VopaTiming::setOverride(QStringLiteral("signal.heartbeat"), 600000);
        VopaTiming::setOverride(QStringLiteral("signal.heartbeatOpenRoom"), 600000);
        FakeSignalCentralState meState;
        FakeSignalCentralState otherState;
        // The second client needs its own user and device, since both clients run in this one
        // process and talk to the same signal server.
        otherState.user = QStringLiteral("2003");
        otherState.device = QStringLiteral("dev-uuid-2");
        VopaFakeAppLifecycle lifecycle;
        VopaFakeConnectivity connectivity;
        // Both providers are given pointers to the states and fakes above. Those are declared
        // first, so they are destroyed after the providers that use them.
        VOPA_SOCKETSERVICE_PROVIDER mine(&meState, {&lifecycle, &connectivity});
        VOPA_SOCKETSERVICE_PROVIDER other(&otherState, {&lifecycle, &connectivity});
        // Attached only to this client's connection; the other client just sends.
        VopaSignalDispatch dispatch(mine);
        QVERIFY(run(mine.connectToServer(QStringLiteral("test"))));
        QVERIFY(run(other.connectToServer(QStringLiteral("test"))));
        run(mine.sendInitialSignalToServer(QStringLiteral("1001")));
        run(other.sendInitialSignalToServer(QStringLiteral("1001")));
        // Both clients must be known to the signal server before the task is sent, so that it has
        // a receiver to deliver to.
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().clients().size() == 2; }));

        // The other user's save, as their client sends it.
        const HttpClientWithTimeout client;
        // Goes straight through the HTTP client and past the store, so the pool knows nothing of
        // this schedule until the task makes this client fetch it.
        HttpSendRequest send = vopa_http::jsonRequest(
            QStringLiteral("setschedule"),
            QByteArrayLiteral(R"({"sendercode":"2003","method":"insert","usercode":"2003","parent_type":"CHAT",)"
                              R"("parent_code":5002,"origin_code":3001,"schedules":[{"title":"학부모 상담","start":"2025-03-11T16:00:00"}]})"));
        QCOMPARE(run(client.sendAndRead(std::move(send))).statusCode, 200);

        User sender = User::placeholder();
        sender.userCode = QStringLiteral("2003");
        sender.groupCode = QStringLiteral("1001");
        // The task names only the room, not the schedule itself; the content has to come from a
        // fetch.
        run(sendTaskSignal(other, sender, {QStringLiteral("2001")}, Json{{"method", "SCHEDULE"}, {"roomcode", "3001"}},
                           QStringLiteral("SCHEDULE")));
        // The trigger must be set only once the fetched schedule is in the pool, because the
        // checks that follow read the pool without waiting again.
        QVERIFY(vopa_test::waitUntil([&] { return mine.shouldExecFunction_Task_Trigger == QLatin1String("TASK_UPDATE_SCHEDULE"); }));
        QCOMPARE(store.get_ChatSchedules(QStringLiteral("3001"), QStringLiteral("5002")).size(), 1);
        QCOMPARE(store.get_ChatSchedules(QStringLiteral("3001"), QStringLiteral("5002"))[0]->userCode, QStringLiteral("2003"));
        run(mine.disconnect(QStringLiteral("test")));
        run(other.disconnect(QStringLiteral("test")));
        VopaTiming::clearOverrides();
    }
};

// The .moc file is included at the end because the Q_OBJECT class is defined in this .cpp; it
// holds the meta-object code through which Qt Test finds the slots.
VOPA_TEST_MAIN(TestScheduleStoreServer)
#include "tst_schedule_store_server.moc"
