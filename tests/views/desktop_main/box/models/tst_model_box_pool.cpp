/*
 * Runs the box pools against servers started inside the test process and compares three places:
 * what the pools hold, what requests reached the API server, and what task records reached the
 * signal server. Each test starts from the same server data, empty pools and tables, and user 2500
 * signed in. It then changes server rows or injects a fault, runs an update or a write to its end,
 * and reads the result. Some work goes on in the background after a call returns, so checks on it
 * wait for a condition, and cleanup() lets the traffic settle before the pools are reset. The
 * pools are process-wide, which is why order matters here.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "support/fake_signal_central_state.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QCoroTask>

// The box pools and writes over the real API client, the local tables, the central state and the signal
// service, against the loopback servers and their demo school of boxes (group 1500, owner 2500).
namespace {

using Json = nlohmann::ordered_json;

// Runs an event loop until the coroutine is done, so network replies, timers and signals are
// handled meanwhile. Pools and logs may therefore change during the call beyond what the task
// itself returns.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// Keeps the order of the list, so comparing the result checks the sorting of a pool as well as its
// members.
QStringList codes(const QList<BoxMainPtr>& boxes) {
    QStringList out;
    for (const BoxMainPtr& b : boxes)
        out << b->boxcode;
    return out;
}

QStringList rescodes(const QList<BoxUserResponsePtr>& list) {
    QStringList out;
    for (const BoxUserResponsePtr& r : list)
        out << r->rescode;
    return out;
}

// Gives a JSON string without its quotes and any other value as JSON text, so null comes out as
// the word "null" and can be told from an empty string.
QString str(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()); }

QStringList texts(const Json& list) {
    QStringList out;
    for (const Json& v : list)
        out << str(v);
    return out;
}

// Keys come in the order in which they were written, as Json is the ordered type; the comparisons
// below rely on that.
QStringList keysOf(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

} // namespace

class TestModelBoxPool : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The server's data as it was right after the start. init() loads it back before each test, so
    // rows may be edited or erased freely.
    Json pristine;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // A reference into the live server data: what a test changes here is what the server gives out
    // in its next answer.
    Json& table(const char* name) { return server.store().table(name); }
    // Looks for a row by a text column and gives null if none matches. The pointer leads into the
    // table's array, so it has to be looked up again after rows are added or erased.
    Json* row(const char* name, const char* key, const char* code) {
        for (Json& r : table(name))
            if (r.value(key, std::string()) == code)
                return &r;
        return nullptr;
    }
    // Makes a separate record from a server row, so changes to it do not reach the server. The
    // code has to exist and the row has to read, as neither step is checked.
    BoxMainPtr serverBox(const char* code) { return std::make_shared<BoxMain>(*BoxMain::fromJson(*row("boxes", "boxcode", code))); }
    BoxUserResponsePtr serverResponse(const char* code) {
        return std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(*row("responses", "rescode", code)));
    }

    // Only replaces the current user; the pools stay. Tests use it to change the viewer midway,
    // and those that need an empty pool clear it themselves.
    void signIn(const char* code) {
        User me = User::placeholder();
        me.userCode = QLatin1String(code);
        me.groupCode = QStringLiteral("1500");
        c.currentUser = std::make_shared<User>(me);
    }

    // Gives requests in the order of arrival, as pointers into the server's own list. Ask again
    // after more traffic or after clearRequests() instead of holding on to them.
    QList<const vts::HttpRequest*> requests(const char* path) {
        QList<const vts::HttpRequest*> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == QLatin1String(path))
                out << &r;
        return out;
    }

    QList<Json> taskRecords() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts")
                out << r.json;
        return out;
    }
    // Waits for the next task record and gives it.
    Json nextTask(qsizetype before) {
        // The argument is the number of records seen so far, which is also the index of the next
        // one. Passing n++ after each write walks through the records one by one, even if several
        // have arrived; a timeout gives a null value, on which the following comparisons fail.
        if (!vopa_test::waitUntil([&] { return taskRecords().size() > before; }))
            return Json();
        return taskRecords().at(before);
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // The server has to run first: its ports and its CA file go into the settings and the TLS
        // setup below, before the first request is made.
        QVERIFY(server.start());
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        // Creates the local tables before init() empties two of them for the first test.
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
    }

    void init() {
        // Server side first: data, recorded requests, injected faults and signal records all go
        // back to a clean start, so the counts in a test cover only its own traffic.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
        // The reset of the central state comes before the sign-in and the group, which it would
        // otherwise be free to wipe out.
        c.resetToInitialState();
        signIn("2500");
        GroupMain g;
        g.groupCode = QStringLiteral("1500");
        c.userGroups = {g};
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        // The tables have to be emptied as well as the pools, since rows left by an earlier test
        // could be loaded again as if they were current.
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxpool");
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxresponsepool");
        DEBUGFLAG = true;
        debug_reports.clear();
    }

    void cleanup() {
        // Response fetches left running by a run finish before the next test resets the pools.
        for (qsizetype n = -1; n != server.api().requests().size();) {
            // Starting from -1 forces at least one pass. The loop ends when 100 ms go by without a
            // new request, which is taken to mean that the background fetches are over.
            n = server.api().requests().size();
            QTest::qWait(100);
        }
        // The debug lines are printed for a failed test only, as they show which steps the run
        // went through.
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
    }

    // A sign-in with three groups and nothing pooled: the public boxes of every group in full, the
    // progress texts in order; the approval box of the received response is fetched again.
    void signInProgressWithThreeGroups() {
        // Only the pool fixture's own public boxes: the box cards' demo boxes and the demo school's
        // forms (334xx) of group 1001 stay out.
        auto& boxes = server.store().table("boxes");
        // Codes are compared as text: "9575" lies between the bounds and goes, "9503" stays.
        // erase() gives the next position, so the iterator moves on by hand only when the row is
        // kept.
        for (auto it = boxes.begin(); it != boxes.end();) {
            const std::string code = it->value("boxcode", std::string());
            it = (code >= "9570" && code < "9600") || code.rfind("334", 0) == 0 ? boxes.erase(it) : it + 1;
        }
        GroupMain a, b, d;
        a.groupCode = "1500";
        b.groupCode = "1001";
        d.groupCode = "1700";
        c.userGroups = {a, b, d};
        QStringList labels;
        // The signal brings no text and can fire without a new label, so a label is noted only if
        // it differs from the last one. That leaves the sequence a user would see.
        const auto conn = connect(&c, &VOPA_INTERFACE_PROVIDER::changed, this, [&] {
            if (labels.isEmpty() || labels.last() != c.processingLabel)
                labels << c.processingLabel;
        });
        const QList<BoxMainPtr> fetched = run(updateBoxPool("", "2500", "LoginTime", true));
        disconnect(conn);
        // Five boxes come back because 9501 is listed twice, and the progress texts count all
        // five, in steps of 100 / 5 = 20 percent. The pool below holds 9501 once and is sorted
        // newest first.
        QCOMPARE(codes(fetched).join(QLatin1Char(',')), QStringLiteral("9500,9501,9502,9503,9501"));
        QCOMPARE(labels, QStringList({"박스 가져오는 중···", "그룹박스 확인 중··· (1/3)", "그룹박스 확인 중··· (2/3)",
                                      "그룹박스 확인 중··· (3/3)", "박스문서 확인 중··· (20%)", "박스문서 확인 중··· (40%)",
                                      "박스문서 확인 중··· (60%)", "박스문서 확인 중··· (80%)", "박스문서 확인 중··· (100%)",
                                      "받은 박스 확인 중···", "받은 박스 확인 중··· (1/1)", "박스문서 설정 중··· (100%)"}));
        QStringList groups;
        for (const vts::HttpRequest* r : requests("/getpublicboxGzip")) {
            groups << r->field("groupcode");
            // An empty date asks for everything. With one request per group, three groups give
            // three requests in the order of userGroups.
            QCOMPARE(r->field("modifydate"), QString());
        }
        QCOMPARE(groups, QStringList({"1500", "1001", "1700"}));
        QCOMPARE(codes(store.userBoxPool), QStringList({"9503", "9502", "9501", "9500"}));
        QVERIFY(logHas("#0 updateBoxPool() description: LoginTime"));
        // The owner's own response of the approval box: the box is asked for again.
        QCOMPARE(requests("/getboxbycode").size(), 1);
        QCOMPARE(requests("/getboxbycode")[0]->formValue("boxcode"), QStringLiteral("9503"));
        // Own message boxes take their responses from the server, in the background.
        QVERIFY(vopa_test::waitUntil([&] { return requests("/getboxresponsesGzip").size() >= 3; }));
        // Waits for the result and not just the requests, since the responses enter the pool only
        // after their answers have been handled.
        QVERIFY(vopa_test::waitUntil([&] { return store.getRCVboxFromPool("9502").size() == 5; }));

        // With a public box pooled, a run for all groups asks for no public boxes.
        server.api().clearRequests();
        run(updateBoxPool("", "2500"));
        QVERIFY(requests("/getpublicboxGzip").isEmpty());
        // The date now comes from the newest pooled box, so own boxes are fetched only from there
        // on.
        QCOMPARE(requests("/getboxGzip")[0]->field("modifydate"), QStringLiteral("2026-12-03 18:00:00.000"));
    }

    // Seeded tables: the pools load without the "Y" rows and without a damaged row, newest first, and
    // the server is asked only for what is newer than the newest.
    void seededTables() {
        // The deleted box is given the latest date of all. If loading did not skip it, it would
        // lead the pool and push the date of the next request to 9 December.
        BoxMainPtr gone = serverBox("9500");
        gone->boxcode = "9599";
        gone->del_yn = "Y";
        gone->moditydate = *RecordTime::parse(u"2026-12-09 00:00:00.000Z");
        recordBox({serverBox("9500"), serverBox("9502"), gone});
        BoxUserResponsePtr dropped = serverResponse("9600");
        dropped->rescode = "9699";
        dropped->del_yn = "Y";
        recordBoxResponse({serverResponse("9603"), serverResponse("9601"), dropped});
        // The row's own columns are in order, but the box text in "data" has a number as its type,
        // which the reader refuses. It is written straight to the table because no readable box
        // could produce it.
        VopaDbRow damaged = VopaDbRow::object();
        damaged["boxcode"] = "9598";
        damaged["groupcode"] = "1500";
        damaged["usercode"] = "2500";
        damaged["type"] = "PRIVATE";
        damaged["data"] = "{\"boxcode\": \"9598\", \"type\": 7}";
        VopaDatabaseHelper::instance().upsertBatchRawSQL("seed", {damaged}, "vopa_boxpool", "boxcode");

        initBoxPoolFromLocalDB();
        QCOMPARE(codes(store.userBoxPool), QStringList({"9502", "9500"}));
        QCOMPARE(rescodes(store.userRCVBoxPool), QStringList({"9603", "9601"}));
        // A row that does not read is skipped with a log line naming table and code; the rows
        // around it still load.
        QVERIFY(logHas("#2  initBoxPoolFromLocalDB() skipped a row that does not read: vopa_boxpool 9598"));
        QVERIFY(logHas("#2  initBoxPoolFromLocalDB() userBoxPool 복원된 자료 2개"));

        signIn("2503");
        run(updateBoxPool("1500", "2500"));
        // Boxes and received responses each have a date of their own: 18:00 from box 9502 and
        // 18:15 from response 9603, the newest entries of the two pools.
        QCOMPARE(requests("/getboxGzip")[0]->field("modifydate"), QStringLiteral("2026-12-02 18:00:00.000"));
        QCOMPARE(requests("/getreceivedboxesGzip")[0]->field("modifydate"), QStringLiteral("2026-12-02 18:15:00.000"));
        QCOMPARE(codes(store.userBoxPool), QStringList({"9503", "9502", "9501", "9500"}));
    }

    // The del_yn rules of the merge: a new deleted box is not pooled; a pooled box takes the server's
    // "Y" and no responses are fetched for it; a pooled response the server deleted leaves the pool.
    void deletionMerge() {
        store.setUserBoxPool({serverBox("9502")});
        // The later date makes the row count as changed since the pooled copy, so the server
        // includes it in its answer. The pointer is last used before the new row is appended
        // further down.
        Json* box = row("boxes", "boxcode", "9502");
        (*box)["del_yn"] = "Y";
        (*box)["moditydate"] = "2026-12-10 00:00:00.000Z";
        // A copy of an existing row under a new code, so that the only thing special about it is
        // that it is already deleted.
        Json fresh = *row("boxes", "boxcode", "9500");
        fresh["boxcode"] = "9590";
        fresh["del_yn"] = "Y";
        fresh["moditydate"] = "2026-12-11 00:00:00.000Z";
        table("boxes").push_back(fresh);
        run(updateBoxPool("1500", "2500"));
        QVERIFY(!codes(store.userBoxPool).contains("9590"));
        QCOMPARE(store.findPooledBox("9502")->del_yn, QStringLiteral("Y"));
        // Proving that no request was made needs some time to pass first, as responses are fetched
        // in the background.
        QTest::qWait(100);
        for (const vts::HttpRequest* r : requests("/getboxresponsesGzip"))
            QVERIFY(r->field("boxcode") != QLatin1String("9502"));

        signIn("2502");
        // Unlike a deleted box, which stays pooled with its "Y", a deleted response is taken out
        // of the pool. The response is pooled first so that there is something to remove.
        store.addUserRCVBoxPool(serverResponse("9601"));
        Json* res = row("responses", "rescode", "9601");
        (*res)["del_yn"] = "Y";
        (*res)["moditydate"] = "2026-12-10 00:00:00.000Z";
        run(updateBoxPool("1500", "2502"));
        QVERIFY(!rescodes(store.userRCVBoxPool).contains("9601"));
    }

    // A received response of a box not pooled: the box is fetched with the response's sender as its
    // owner. A failed fetch is not a missing box: the response stays and the next run asks again; only a
    // successful answer without the box marks it deleted.
    void parentOfAReceivedResponse_data() {
        QTest::addColumn<QString>("firstFetch");
        QTest::newRow("found") << "ok";
        QTest::newRow("fails, then retried") << "fail";
        QTest::newRow("no such box") << "gone";
    }
    void parentOfAReceivedResponse() {
        QFETCH(QString, firstFetch);
        signIn("2504");
        // The fault is spent on the first request: the second run in this test reaches the real
        // answer and finds the box.
        if (firstFetch == "fail")
            server.api().injectFault("/getboxbycode", {.status = 500, .body = "{}"});
        // Erases by position, so box 9502 has to be third in the demo table. The server then
        // answers normally, but without the box.
        if (firstFetch == "gone")
            table("boxes").erase(table("boxes").begin() + 2);
        run(updateBoxPool("1500", "2504"));
        const QList<const vts::HttpRequest*> asked = requests("/getboxbycode");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0]->formValue("boxcode"), QStringLiteral("9502"));
        // The owner sent along is 2500, who sent the response, and not the signed-in user 2504.
        QCOMPARE(asked[0]->formValue("usercode"), QStringLiteral("2500"));
        const BoxUserResponsePtr received = store.findPooledResponse("9502", "9603");
        QVERIFY(received);
        if (firstFetch == "ok") {
            QVERIFY(store.findPooledBox("9502"));
            QCOMPARE(received->del_yn, QStringLiteral("N"));
            QCOMPARE(received->getParent(), store.findPooledBox("9502"));
        } else if (firstFetch == "gone") {
            QCOMPARE(received->del_yn, QStringLiteral("Y"));
            QVERIFY(!store.findPooledBox("9502"));
        } else {
            // After the failed fetch the response is kept unmarked and without a pooled box. The
            // next run asks a second time, which brings the recorded requests to two, and then
            // pools the box.
            QCOMPARE(received->del_yn, QStringLiteral("N"));
            QVERIFY(!store.findPooledBox("9502"));
            run(updateBoxPool("1500", "2504"));
            QCOMPARE(requests("/getboxbycode").size(), 2);
            QVERIFY(store.findPooledBox("9502"));
            QCOMPARE(received->del_yn, QStringLiteral("N"));
        }
    }

    // The approval state of the sent form: three approvers, the owner's response carrying the signatures.
    void approvalState_data() {
        QTest::addColumn<QStringList>("slotValues"); // slots 2, 3, 4: "-" no entry, "" null, else signed
        QTest::addColumn<QString>("boxStatus");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("mine");
        QTest::addColumn<QString>("mineStatus");
        // The order is the number of signed slots, and the next approver is the one at that
        // position in 2501, 2502, 2503. Two signatures give position 2, so 2503; three give
        // position 3, past the end, so no one, shown as "null".
        QTest::newRow("2 of 3") << QStringList{"a", "b", ""} << "WORKING" << "2502" << 2 << "WORKING" << "2503" << 2 << "UNREAD";
        QTest::newRow("3 of 3") << QStringList{"a", "b", "c"} << "APPROVED" << "2503" << 3 << "DONE" << "null" << 3 << "UNREAD";
        QTest::newRow("rejected") << QStringList{"a", "", ""} << "REJECTED" << "2501" << 1 << "REJECTED" << "2502" << 1 << "DONE";
        // Counting goes by signatures, not by slot: with the first entry absent and only "b"
        // signed the order is 1, and so the next approver is 2502.
        QTest::newRow("slot without an entry") << QStringList{"-", "b", ""} << "WORKING" << "2501" << 1 << "WORKING" << "2502" << 1 << "DONE";
        // Without a response of their own a viewer sees order 0 although two slots are signed, so
        // the next approver is the first one, and the own position is -1.
        QTest::newRow("viewer without a response") << QStringList{"a", "b", ""} << "WORKING" << "2504" << 0 << "WORKING" << "2501" << -1 << "UNDEFINED";
    }
    void approvalState() {
        QFETCH(QStringList, slotValues);
        QFETCH(QString, boxStatus);
        QFETCH(QString, viewer);
        QFETCH(int, order);
        QFETCH(QString, state);
        QFETCH(QString, next);
        QFETCH(int, mine);
        QFETCH(QString, mineStatus);
        signIn(viewer.toLatin1().constData());
        const BoxMainPtr box = serverBox("9503");
        box->status = boxStatus;
        store.userBoxPool = {box};
        QList<BoxUserResponsePtr> pool;
        // The order of these four matters: the expected positions of the owner's and the viewer's
        // responses, 0 and 1 to 3, are indexes into this list.
        for (const char* code : {"9605", "9606", "9607", "9608"})
            pool << serverResponse(code);
        // Keeps the first entry of the owner's response and adds the slots behind it with index 2
        // + i, so i = 0 to 2 gives slots 2, 3 and 4. A "-" adds nothing, while an empty text adds
        // an entry whose value is null, that is, an unsigned slot.
        Json entries = Json::array({(*pool[0]->response)[0]});
        for (int i = 0; i < 3; ++i)
            if (slotValues[i] != "-")
                entries.push_back(Json{{"pageindex", 3}, {"index", 2 + i}, {"parentindex", 1}, {"name", "결재"},
                                       {"value", slotValues[i].isEmpty() ? Json() : Json(slotValues[i].toStdString())}});
        pool[0]->response = makeBoxJsonList(std::move(entries));
        store.userRCVBoxPool = pool;

        const std::optional<ApprovalInfo> info = box->getApprovalInfo();
        QVERIFY(info);
        QCOMPARE(int(info->approval_order), order);
        QCOMPARE(info->approval_status, state);
        QCOMPARE(info->approval_order_usercode.value_or("null"), next);
        QCOMPARE(int(info->requset_user_response), 0);
        QCOMPARE(int(info->this_user_response), mine);
        QCOMPARE(info->this_user_response_status, mineStatus);
        QCOMPARE(info->isapprovaltarget, viewer != "2504");
        QCOMPARE(info->isforwardtarget, viewer == "2504");
        // Asking for the approval state also stores it on the box as a map. The key
        // "requset_user_response" is spelled this way in the data and has to stay so to match.
        QCOMPARE(keysOf(*box->approvalInfo),
                 QStringList({"approval", "forward", "approval_count", "approval_order", "approval_status",
                              "approval_order_usercode", "requset_user_response", "this_user_response",
                              "this_user_response_status", "isapprovaltarget", "isforwardtarget"}));
        // The general status knows only open or finished here: APPROVED and REJECTED both come out
        // as DONE.
        QCOMPARE(box->getStatus(), boxStatus == "WORKING" ? QStringLiteral("WORKING") : QStringLiteral("DONE"));
    }

    // Status of a box without approval, and the first approval query of a box whose flag is not set.
    void statusQueries() {
        const BoxMainPtr sent = serverBox("9502");
        store.userRCVBoxPool.clear();
        for (const char* code : {"9600", "9601", "9602", "9603", "9604"})
            store.userRCVBoxPool << serverResponse(code);
        // The box collects its responses from the pool. The call is repeated after the pool is
        // trimmed, so that the second status is judged on the shorter list.
        sent->getResponses();
        QCOMPARE(sent->getStatus(), QStringLiteral("WORKING"));
        QCOMPARE(sent->getStatusByUser("2503"), QStringLiteral("WORKING"));
        // A user without a response to this box counts as UNREAD, not as an error.
        QCOMPARE(sent->getStatusByUser("2599"), QStringLiteral("UNREAD"));
        // Only finished responses stay, answered or rejected, which turns the status of the whole
        // box from WORKING to DONE.
        store.userRCVBoxPool.removeIf([](const BoxUserResponsePtr& r) { return r->status != "DONE" && r->status != "REJECT"; });
        sent->getResponses();
        QCOMPARE(sent->getStatus(), QStringLiteral("DONE"));

        const BoxMainPtr form = serverBox("9503");
        form->hasApproval = false;
        // With the flag off the first query gives nothing but switches the flag on; the same query
        // right after that gives the state.
        QVERIFY(!form->getApprovalInfo());
        QVERIFY(form->hasApproval);
        QVERIFY(form->getApprovalInfo());
    }

    // Each write's task record as the signal server received it: its method, keys and receivers.
    void writesSendTheirTaskRecords() {
        // The connection has to stand before the first write, as the records are read from what
        // the signal server received.
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        const BoxMainPtr doc = serverBox("9502");
        doc->boxcode = "temporary_boxcode_55555";
        // The list mixes real users with the placeholder "UNDEFINED". The record drops the
        // placeholder and keeps the order of the rest.
        doc->receivers->userlist = {"2504", "2500", "UNDEFINED", "2505"};
        qsizetype n = taskRecords().size();
        QVERIFY(run(saveBoxDocument(doc)));
        Json rec = nextTask(n++);
        QCOMPARE(str(rec["task"]["taskcode"]), QStringLiteral("BOXMESSAGE"));
        // Compared byte by byte, so the order of the keys and the explicit null are part of what
        // is expected.
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()),
                 QByteArray(R"({"method":"STATUS","boxcode":"temporary_boxcode_55555","status":null})"));
        QCOMPARE(texts(rec["recievers"]), QStringList({"2504", "2500", "2505"}));
        // The box's own receivers stay as they were.
        QCOMPARE(doc->receivers->userlist, QStringList({"2504", "2500", "UNDEFINED", "2505"}));

        const std::optional<Json> sent = run(sendBoxMessage(doc));
        rec = nextTask(n++);
        QCOMPARE(str(rec["task"]["data"]["method"]), QStringLiteral("NEW_BOXMESSAGE"));
        // Sending gives the box a lasting code, and the record has to carry the code from the
        // server's answer, not the temporary one still set on the local box.
        QCOMPARE(str(rec["task"]["data"]["boxcode"]), str((*sent)["code"]));
        QVERIFY(!str(rec["task"]["data"]["boxcode"]).startsWith("temporary"));

        const BoxMainPtr form = serverBox("9503");
        // Pooling the form gives the response write a box 9503 to take its receivers from: the
        // answer is given no parent here, unlike the response near the end of the test.
        store.userBoxPool = {form};
        const BoxUserResponsePtr answer = serverResponse("9606");
        QVERIFY(run(saveBoxResponse(answer)));
        rec = nextTask(n++);
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()),
                 QByteArray(R"({"method":"STATUS","boxcode":"9503","responscode":"9606","status":"WORKING"})"));
        QCOMPARE(texts(rec["recievers"]), QStringList({"2501", "2502", "2503", "2500"}));

        signIn("2501");
        QVERIFY(run(addBoxResponse("1500", "9503", "2502")));
        rec = nextTask(n++);
        QCOMPARE(keysOf(rec["task"]["data"]), QStringList({"method", "boxcode", "responscode", "status"}));
        QCOMPARE(texts(rec["recievers"]), QStringList({"2501", "2502", "2503", "2500", "2504"}));
        // The record names the user who made the change, 2501, while the new response belongs to
        // 2502.
        QCOMPARE(str(rec["usercode"]), QStringLiteral("2501"));
        const Json& made = table("responses").back();
        QCOMPARE(str(made["usercode"]), QStringLiteral("2502"));
        // The status is stored as an empty string; a null would come out of str() as the word
        // "null" and fail the check.
        QCOMPARE(str(made["status"]), QString());
        QCOMPARE(str(rec["task"]["data"]["responscode"]), str(made["rescode"]));

        QVERIFY(run(form->updateType("RCV_FORM_BOXMESSAGE")));
        rec = nextTask(n++);
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()), QByteArray(R"({"method":"TYPE","type":"RCV_FORM_BOXMESSAGE"})"));
        QCOMPARE(form->type, QStringLiteral("RCV_FORM_BOXMESSAGE"));

        QVERIFY(run(form->updateStatusCode("APPROVED")));
        rec = nextTask(n++);
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()), QByteArray(R"({"method":"STATUS","status":"APPROVED"})"));
        QCOMPARE(str((*row("boxes", "boxcode", "9503"))["status"]), QStringLiteral("APPROVED"));

        // The properties travel encoded twice; approvers and reference users join the receivers once.
        const QString props = QStringLiteral(
            R"({"receivers":{"groupcode":"1500","boxcode":"9503","userlist":["2501","2502","2503"],"roomlist":[]},)"
            R"("approvalsequence":{"hasapproval":true,"approvalseq":["2501","UNDEFINED","2502","2503"],"forwardseq":["2504","2501"]}})");
        QVERIFY(run(form->updateApprovalProperties(props)));
        rec = nextTask(n++);
        QCOMPARE(str(rec["task"]["data"]["method"]), QStringLiteral("PROPERTIES"));
        // The first parse gives a JSON string whose text is the original properties; only the
        // second parse gives the map. Encoding once would already fail at the comparison with
        // props.
        const Json once = Json::parse(rec["task"]["data"]["options"].get<std::string>());
        QCOMPARE(str(once), props);
        QVERIFY(Json::parse(once.get<std::string>())["approvalsequence"]["hasapproval"].get<bool>());
        // Made from receivers, approvers and reference users together: "UNDEFINED" is dropped and
        // 2501, named in all three lists, appears once.
        QCOMPARE(texts(rec["recievers"]), QStringList({"2501", "2502", "2503", "2500", "2504"}));

        QVERIFY(run(form->updateDel_yn()));
        rec = nextTask(n++);
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()), QByteArray(R"({"method":"DEL_YN","del_yn":"Y"})"));

        const BoxUserResponsePtr mine = serverResponse("9607");
        mine->parentBox = form;
        QVERIFY(run(mine->updateStatusCode("READ")));
        rec = nextTask(n++);
        QCOMPARE(QByteArray::fromStdString(rec["task"]["data"].dump()), QByteArray(R"({"method":"STATUS","status":"READ"})"));
        // The update was sent and recorded as READ, yet the local object keeps its old status,
        // unlike the box above, whose type changed along with the server.
        QCOMPARE(mine->status, QStringLiteral("UNREAD"));
        const QList<Json> sketch{Json{{"usercode", "2502"}, {"content_data", Json::array()}}};
        QVERIFY(run(mine->updateSketch(sketch)));
        rec = nextTask(n++);
        QCOMPARE(keysOf(rec["task"]["data"]), QStringList({"method", "sketch"}));
        QCOMPARE(str(rec["task"]["data"]["method"]), QStringLiteral("UPDATE"));
        // The sketch travels as JSON text inside a string, so str() gives that text and the
        // comparison covers its exact form.
        QCOMPARE(str(rec["task"]["data"]["sketch"]), QStringLiteral(R"([{"usercode":"2502","content_data":[]}])"));
        QVERIFY(logHas("====>>> parentBox!.receivers "));
        QCOMPARE(texts(rec["recievers"]), QStringList({"2501", "2502", "2503", "2500"}));
    }

    // A field update the server does not take leaves the field, sends nothing and says so; the pools
    // are synchronised all the same. A failed save sends nothing either.
    void failedWritesSendNothing() {
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        const BoxMainPtr form = serverBox("9503");
        store.userBoxPool = {form};
        // Taken after connecting, so the final comparison counts only records that the failed
        // writes would have caused.
        const qsizetype n = taskRecords().size();
        server.api().injectFault("/updatebox", {.status = 500, .body = "{}"});
        QVERIFY(!run(form->updateType("PRIVATE")));
        QCOMPARE(form->type, QStringLiteral("FORM_BOXMESSAGE"));
        // Exactly one fetch of own boxes shows that the pools were synchronised even though the
        // update itself failed.
        QCOMPARE(requests("/getboxGzip").size(), 1);
        server.api().injectFault("/savebox", {.status = 500, .body = "{}"});
        QVERIFY(!run(saveBoxDocument(serverBox("9500"))));
        // Gives a wrongly sent record time to arrive; comparing the counts at once could miss it.
        QTest::qWait(200);
        QCOMPARE(taskRecords().size(), n);
        // Unpooled records refuse instead of sending for a copy.
        BoxMain loose = *serverBox("9500");
        QVERIFY(!run(loose.updateDel_yn()));
    }

    // Two clients: A sends a box; B's signal service relays the record into "TASK_UPDATEBOXPOOL" and B's
    // pool then holds A's box.
    void secondClientReceivesTheSentBox() {
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        // The second client needs a central state of its own, because the normal one is shared by
        // the whole process and belongs to the first client. The service is given pointers to the
        // state and the two platform fakes, so they are declared before it and outlive it.
        FakeSignalCentralState bState;
        bState.user = "2504";
        bState.group = "1500";
        bState.device = "dev-b";
        VopaFakeAppLifecycle lifecycle;
        VopaFakeConnectivity connectivity;
        VOPA_SOCKETSERVICE_PROVIDER b(&bState, VOPA_SOCKETSERVICE_PROVIDER::Platform{&lifecycle, &connectivity});
        // The process's own dispatch serves the main service; B gets one of its own.
        VopaSignalDispatch dispatch(b);
        QVERIFY(run(b.connectToServer(QStringLiteral("b"))));
        run(b.sendInitialSignalToServer(QStringLiteral("1500")));
        // Client B has to be known to the signal server under its user code before A sends;
        // otherwise the record could be relayed before there is anyone to receive it.
        QVERIFY(vopa_test::waitUntil([&] {
            for (int id : server.signal().clients())
                if (server.signal().clientInfo(id).value("usercode", std::string()) == "2504")
                    return true;
            return false;
        }));

        const BoxMainPtr box = serverBox("9500");
        box->boxcode = "temporary_boxcode_10001";
        box->type = "BOXMESSAGE";
        auto student = std::make_shared<User>(User::placeholder());
        student->userCode = "2504";
        box->receivers->userlist = {"2504"};
        // The receivers hold both codes and user objects, so the two lists are replaced together
        // and name the same single user.
        box->receivers->users = {student};
        const std::optional<Json> sent = run(sendBoxMessage(box));
        QVERIFY(sent);
        const QString code = str((*sent)["code"]);
        // From here on this process is B.
        signIn("2504");
        // Both clients share these pools, so whatever A's sending left behind is thrown away. A
        // box found afterwards has to come from the update started on B's side.
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        QVERIFY(vopa_test::waitUntil([&] { return b.shouldExecFunction_Task_Trigger == "TASK_UPDATEBOXPOOL"; }));
        // The trigger only starts the update; the box appears after the server has answered, hence
        // the second wait.
        QVERIFY(vopa_test::waitUntil([&] { return store.findPooledBox(code) != nullptr; }));
        QCOMPARE(requests("/getreceivedboxesGzip").last()->field("usercode"), QStringLiteral("2504"));
        QCOMPARE(store.getUserRCVboxFromPool(code, "2504").size(), 1);
        QCOMPARE(store.getUserRCVboxFromPool(code, "2504")[0]->status, QStringLiteral("UNREAD"));
        // Closes B's connection while the state and the fakes it uses still exist, as they are
        // local to this test.
        run(b.disconnect(QStringLiteral("test end")));
    }

private:
    bool logHas(const QString& part) const {
        for (const QString& l : std::as_const(debug_reports))
            if (l.contains(part))
                return true;
        return false;
    }
};

VOPA_TEST_MAIN(TestModelBoxPool)
#include "tst_model_box_pool.moc"
