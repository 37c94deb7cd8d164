/*
 * Runs each call of the box endpoints client and checks the request that arrived, the value
 * returned, the rows written to the local pool tables and the error lines logged. The server's
 * store is the source of the fixtures: tests read boxes and responses from it, change their copies
 * and send them back. State is shared between the client and the tests through the signed-in user,
 * the database and the in-memory pools, so init() puts all of them back before every test and
 * every data row. Expected times depend on the time zone set in initTestCase().
 */
#include "lib_data/http_helpers/api_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"

using namespace api_test;
using vts::ojson;

namespace {

// Compact output with non-ASCII text left as UTF-8, so a body can be compared byte for byte, key
// order included.
QByteArray dumpOf(const ojson& v) { return QByteArray::fromStdString(v.dump(-1, ' ', false)); }

// A text that does not parse gives no mark, which a read takes as a request for everything.
std::optional<RecordTime> at(const char* text) { return RecordTime::parse(QString::fromLatin1(text)); }

QStringList codes(const QList<BoxMainPtr>& boxes) {
    QStringList out;
    for (const BoxMainPtr& b : boxes)
        out << b->boxcode;
    return out;
}

QStringList rescodes(const QList<BoxUserResponsePtr>& responses) {
    QStringList out;
    for (const BoxUserResponsePtr& r : responses)
        out << r->rescode;
    return out;
}

int rows(const char* table) {
    return int(VopaDatabaseHelper::instance().queryAllRows(table, QStringLiteral("data ASC")).size());
}

// Gives a new object built from the server's row, so a test may change it without touching the
// store. The result is null when no row has the code or the row does not read as a box.
BoxMainPtr fixtureBox(vts::TestServer& server, const char* code) {
    for (const ojson& row : server.store().table("boxes"))
        if (row.value("boxcode", std::string()) == code)
            if (auto box = BoxMain::fromJson(row))
                return std::make_shared<BoxMain>(std::move(*box));
    return nullptr;
}

} // namespace

// The box endpoints client against the loopback server: what each path sends, as the server recorded
// it, and what each kind of answer gives.
class HttpBoxHelperTest : public QObject {
    Q_OBJECT
    Base t;
    // The store as it was right after the start; init() loads it again, since the write tests
    // change the server's data.
    ojson pristine;

    // Sets the user that the client takes as editor and sender. This is separate from the host's
    // userCode, which these tests leave at its default.
    void signIn(const char* code) {
        User me = User::placeholder();
        me.userCode = QLatin1String(code);
        me.groupCode = QStringLiteral("1500");
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(me);
    }

private slots:
    void initTestCase() {
        // Must come before any time is turned into local time. Seoul is nine hours ahead of UTC,
        // which is why a mark of 09:15Z is expected as 18:15 in the request bodies.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        pristine = t.server.store().data();
    }
    void init() {
        t.reset();
        t.server.store().loadJson(pristine);
        signIn("2500");
        // Rows left by an earlier test would spoil the counts taken with rows(), and responses
        // left in the memory pools would be attached to boxes read later.
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxpool");
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxresponsepool");
        BOX_INTERFACE_INSTANCE.userBoxPool.clear();
        BOX_INTERFACE_INSTANCE.userRCVBoxPool.clear();
    }

    // Each read: its path, the gzip JSON body with its headers and key order, "modifydate" as local
    // time without zone ("" for everything), and only the records changed after it.
    void reads_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("got");
        QTest::newRow("own boxes, all") << "getBox" << "" << "/getboxGzip"
                                        << QByteArray(R"({"groupcode":"1500","usercode":"2500","modifydate":""})")
                                        << QStringList{"9500", "9501", "9502", "9503"};
        // The mark is sent without its zone, 09:15 UTC as 18:15. Box 9500 drops out compared with
        // the full read above, the other three stay.
        QTest::newRow("own boxes, later") << "getBox" << "2026-12-01 09:15:00.000Z" << "/getboxGzip"
                                          << QByteArray(R"({"groupcode":"1500","usercode":"2500","modifydate":"2026-12-01 18:15:00.000"})")
                                          << QStringList{"9501", "9502", "9503"};
        // Digits below the millisecond survive: .000123 is sent as .000123, while a mark with
        // three digits is sent with three.
        QTest::newRow("public boxes") << "getPublicBoxOfGroup" << "2026-12-01 09:00:00.000123Z" << "/getpublicboxGzip"
                                      << QByteArray(R"({"groupcode":"1500","usercode":"2500","modifydate":"2026-12-01 18:00:00.000123"})")
                                      << QStringList{"9501"};
        QTest::newRow("received") << "getReceivedBoxes" << "2026-12-03 09:10:00.000Z" << "/getreceivedboxesGzip"
                                  << QByteArray(R"({"groupcode":"1500","usercode":"2501","modifydate":"2026-12-03 18:10:00.000"})")
                                  << QStringList{"9606"};
        // sendercode is the signed-in viewer 2504, while usercode stays the owner 2500 passed to
        // the call.
        QTest::newRow("responses of a box") << "getBoxResponses" << "2026-12-02 09:07:00.000Z" << "/getboxresponsesGzip"
                                            << QByteArray(R"({"sendercode":"2504","boxcode":"9502","groupcode":"1500","usercode":"2500","modifydate":"2026-12-02 18:07:00.000"})")
                                            << QStringList{"9602", "9603", "9604"};
    }
    void reads() {
        QFETCH(QString, op);
        QFETCH(QString, since);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, got);
        // An empty text stands for no mark, which is sent as "modifydate":"" and gives all
        // records.
        const std::optional<RecordTime> mark = since.isEmpty() ? std::nullopt : RecordTime::parse(since);
        const HttpBoxHelper http;
        QStringList fetched;
        if (op == "getBox") {
            fetched = codes(run(http.getBox("1500", "2500", mark)));
            // getBox() also stores what it fetched. The table was emptied in init(), so its row
            // count must equal the number of boxes returned.
            QCOMPARE(rows("vopa_boxpool"), int(got.size()));
        } else if (op == "getPublicBoxOfGroup") {
            fetched = codes(run(http.getPublicBoxOfGroup("1500", "2500", mark)));
        } else if (op == "getReceivedBoxes") {
            fetched = rescodes(run(http.getReceivedBoxes("1500", "2501", mark)));
            QCOMPARE(rows("vopa_boxresponsepool"), int(got.size()));
        } else {
            signIn("2504"); // a viewer who is not the owner is still the sender of the request
            fetched = rescodes(run(http.getBoxResponses("9502", "1500", "2500", mark)));
        }
        QCOMPARE(fetched, got);
        const vts::HttpRequest& r = t.last();
        QCOMPARE(r.path, path);
        // The server notes that the body came compressed; the JSON compared below is the decoded
        // one, dumped again as text.
        QVERIFY(r.gzipBody);
        QCOMPARE(r.header("content-encoding"), QByteArray("gzip"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
        QCOMPARE(dumpOf(r.json), body);
    }

    // The box by code is a plain form read; each box carries its pooled responses, a sent form among
    // them, where the list reads leave a "FORM_BOXMESSAGE" without.
    void boxByCodeAndResponseLists() {
        // The response is put into the memory pool by hand, so the box can only get it from there
        // and not from the server's answer.
        auto pooled = BoxUserResponse::fromJson(t.server.store().table("responses")[5]);
        BOX_INTERFACE_INSTANCE.userRCVBoxPool = {std::make_shared<BoxUserResponse>(*pooled)};
        const QList<BoxMainPtr> byCode = run(HttpBoxHelper().getBoxByCode("9503", "1500", "2500"));
        QCOMPARE(t.last().path, QStringLiteral("/getboxbycode"));
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=1500", "usercode=2500", "boxcode=9503"}));
        QCOMPARE(t.last().header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(codes(byCode), QStringList{"9503"});
        QCOMPARE(byCode[0]->responseList.size(), 1);

        const QList<BoxMainPtr> listed = run(HttpBoxHelper().getBox("1500", "2500", std::nullopt));
        // Index 3 is box 9503, the same box as above. Its response is still in the pool, so the
        // empty list comes from the kind of read and not from an empty pool.
        QCOMPARE(listed[3]->type, QStringLiteral("FORM_BOXMESSAGE"));
        QVERIFY(listed[3]->responseList.isEmpty());
    }

    // No request for a public read without a group or user.
    void publicReadWithoutGroup_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("user");
        QTest::newRow("group 0") << "0" << "2500";
        QTest::newRow("group empty") << "" << "2500";
        QTest::newRow("user 0") << "1500" << "0";
    }
    void publicReadWithoutGroup() {
        QFETCH(QString, group);
        QFETCH(QString, user);
        QVERIFY(run(HttpBoxHelper().getPublicBoxOfGroup(group, user, std::nullopt)).isEmpty());
        // init() cleared the recorded requests, so 0 proves that the call returned before sending
        // anything.
        QCOMPARE(t.count(), 0);
    }

    // Failures: a delayed server (408), a malformed 200 and a 200 that is no gzip JSON each give the
    // failure result after one line; a write answered "[]" gives none silently.
    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delay");
        QTest::addColumn<QString>("line");
        // The status of 0 and the empty body are not used in the delayed rows; the 408 and its
        // timeout body in the expected line come from the client's side.
        QTest::newRow("read, time-out") << "/getboxGzip" << 0 << QByteArray() << true
                                        << R"(ERROR: HttpHelp.getBox() [408] requestBody: {groupcode: 1500, usercode: 2500, modifydate: } response.body: {"error": "timeout"})";
        QTest::newRow("read, map instead of list") << "/getboxGzip" << 200 << QByteArray(R"({"boxcode":"1"})") << false
                                                   << R"(ERROR: HttpHelp.getBox() [200] requestBody: {groupcode: 1500, usercode: 2500, modifydate: } response.body: {"boxcode":"1"})";
        // Only the start of the line is given, as logHas() looks for a part; the unreadable body
        // need not be spelled out.
        QTest::newRow("read, broken gzip") << "/getboxGzip" << 200 << QByteArray("\x1f\x8b\x08garbage") << false
                                           << "ERROR: HttpHelp.getBox() [200]";
        QTest::newRow("write, time-out") << "/savebox" << 0 << QByteArray() << true << "ERROR: HttpHelp.saveBox() [408] requestBody: {boxcode: 9500,";
        QTest::newRow("write, not a list") << "/savebox" << 200 << QByteArray("oops") << false << "ERROR: HttpHelp.saveBox() [200]";
        // An empty line column means that no error line may appear at all.
        QTest::newRow("write, empty list") << "/savebox" << 200 << QByteArray("[]") << false << "";
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, delay);
        QFETCH(QString, line);
        if (delay) {
            // The client waits 200 ms for the headers and the server holds them for 600 ms, so the
            // client gives up first. reset() removes both the override and the fault before the
            // next row.
            VopaTiming::setOverride("http.replyHeaders", 200);
            t.server.api().injectFault(path, {.delayMs = 600});
        } else {
            t.server.api().injectFault(path, {.status = status, .body = body});
        }
        if (path == "/getboxGzip") {
            QVERIFY(run(HttpBoxHelper().getBox("1500", "2500", std::nullopt)).isEmpty());
            // A failed read must not leave anything in the pool table either.
            QCOMPARE(rows("vopa_boxpool"), 0);
        } else {
            QVERIFY(!run(HttpBoxHelper().saveBox(fixtureBox(t.server, "9500"))));
        }
        int lines = 0;
        // Counts every client error line, not just the expected one, so a failure reported twice
        // is caught.
        for (const QString& l : std::as_const(debug_reports))
            lines += l.contains("ERROR: HttpHelp.") ? 1 : 0;
        QCOMPARE(lines, line.isEmpty() ? 0 : 1);
        // Skipped for an empty text, because every log line contains the empty string.
        if (!line.isEmpty())
            QVERIFY2(logHas(line), qPrintable(logText()));
    }

    // The three writes: their form fields in order, the derived fields of a sent box, and the answer.
    void writes() {
        const BoxMainPtr box = fixtureBox(t.server, "9500");
        // A box not yet saved carries a temporary code. The server's answer repeats it as
        // tempcode, which links the answer to the local box.
        box->boxcode = "temporary_boxcode_12345";
        const std::optional<ojson> saved = run(HttpBoxHelper().saveBox(box));
        QVERIFY(saved);
        QCOMPARE(QString::fromStdString((*saved)["tempcode"].get<std::string>()), QStringLiteral("temporary_boxcode_12345"));
        QStringList keys;
        for (const auto& [k, v] : t.last().form)
            keys << k;
        // The order matters as well as the names, since the form is compared as a list.
        QCOMPARE(keys, QStringList({"boxcode", "groupcode", "usercode", "type", "title", "tags", "desc", "contents",
                                    "options", "canvas", "status", "insertdate", "moditydate", "del_yn"}));
        // The key list above proves that status is sent; here only its value is empty.
        QCOMPARE(t.last().formValue("status"), QString());
        // A write sends the time in UTC with its Z, unlike the local time without zone in the
        // reads.
        QCOMPARE(t.last().formValue("insertdate"), QStringLiteral("2026-12-01 09:00:00.000Z"));
        QVERIFY(t.last().formValue("canvas").startsWith(R"({"content_type":"DOCUMENT","hashcode":"box_document_9500.pdf")"));

        // Two receiver records of one user give that code once; without form data the box goes as
        // "BOXMESSAGE" whatever its type.
        const BoxMainPtr form = fixtureBox(t.server, "9503");
        auto u = std::make_shared<User>(User::placeholder());
        u->userCode = "2501";
        // The same object twice and a separate copy with the same code: three entries must shrink
        // to one, so equal codes count and not equal pointers.
        form->receivers->users = {u, u, std::make_shared<User>(*u)};
        QVERIFY(run(HttpBoxHelper().setBoxMessage(form)));
        keys.clear();
        for (const auto& [k, v] : t.last().form)
            keys << k;
        QCOMPARE(keys, QStringList({"boxcode", "groupcode", "usercode", "type", "title", "tags", "desc", "properties",
                                    "contents", "options", "canvas", "status", "del_yn", "receivers", "formboxresponse"}));
        // The fixture's own type is FORM_BOXMESSAGE, so this value was derived from the missing
        // form data.
        QCOMPARE(t.last().formValue("type"), QStringLiteral("BOXMESSAGE"));
        QCOMPARE(t.last().formValue("receivers"), QStringLiteral(R"(["2501"])"));
        QCOMPARE(t.last().formValue("formboxresponse"), QString());
        // The approval order still names three users although the receivers were cut down to 2501,
        // so the two are independent.
        QVERIFY(t.last().formValue("properties").contains(R"("approvalseq":["2501","2502","2503"])"));

        const QList<ojson> own{ojson{{"pageindex", 1}, {"index", 0}, {"parentindex", -1}, {"name", "학생 이름"}, {"value", "강"}}};
        // The same box again, now with form data: that argument alone turns the type into
        // FORM_BOXMESSAGE and fills formboxresponse.
        QVERIFY(run(HttpBoxHelper().setBoxMessage(form, own)));
        QCOMPARE(t.last().formValue("type"), QStringLiteral("FORM_BOXMESSAGE"));
        QCOMPARE(t.last().formValue("formboxresponse"),
                 QStringLiteral(R"([{"pageindex":1,"index":0,"parentindex":-1,"name":"학생 이름","value":"강"}])"));

        // Works on a copy of the store's third response, 9602; the answer gives that code back
        // under "code".
        auto response = std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(t.server.store().table("responses")[2]));
        const std::optional<ojson> answered = run(HttpBoxHelper().saveBoxResponse(response));
        QVERIFY(answered);
        QCOMPARE(QString::fromStdString((*answered)["code"].get<std::string>()), QStringLiteral("9602"));
        QCOMPARE(formOf(t.last()), QStringList({"rescode=9602", "boxcode=9502", "groupcode=1500", "usercode=2503",
                                                R"(response=[{"pageindex":1,"index":0,"parentindex":-1,"name":"학생 이름","value":"문"}])",
                                                "status=WORKING", "del_yn=N"}));
        const int before = t.count();
        // Without a code the response is refused before sending: the request count stays as it
        // was, and the reason goes to the log.
        response->rescode.clear();
        QVERIFY(!run(HttpBoxHelper().saveBoxResponse(response)));
        QCOMPARE(t.count(), before);
        QVERIFY(logHas("ERROR: 박스 응답의 코드가 존재하지 않습니다. responseCode: "));
    }

    // The batch updates: one "res" map per record, the signed-in user as editor, the field last.
    void batchUpdates() {
        // Differs from the boxes' owner 2500, so the expected bodies show that editor comes from
        // the signed-in user and usercode from the record.
        signIn("2501");
        const std::optional<ojson> boxAnswer =
            run(HttpBoxHelper().updateBox({fixtureBox(t.server, "9502"), fixtureBox(t.server, "9503")}, "status", "WORKING"));
        QVERIFY(boxAnswer);
        QCOMPARE(t.last().header("content-type"), QByteArray("application/json"));
        QCOMPARE(dumpOf(t.last().json),
                 QByteArray(R"([{"res":{"editor":"2501","boxcode":"9502","groupcode":"1500","usercode":"2500","status":"WORKING"}},)"
                            R"({"res":{"editor":"2501","boxcode":"9503","groupcode":"1500","usercode":"2500","status":"WORKING"}}])"));
        // The first response, 9600, was sent by 2500 to 2501; both appear in the map beside the
        // editor.
        auto response = std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(t.server.store().table("responses")[0]));
        QVERIFY(run(HttpBoxHelper().updateUserBoxResponses({response}, "status", "READ")));
        QCOMPARE(dumpOf(t.last().json),
                 QByteArray(R"([{"res":{"editor":"2501","rescode":"9600","boxcode":"9502","sendercode":"2500","groupcode":"1500","usercode":"2501","status":"READ"}}])"));
        QVERIFY(logHas(" apiUpdateUserBoxResponses "));
        // The server took it: the changed response comes with a later date.
        QCOMPARE(rescodes(run(HttpBoxHelper().getReceivedBoxes("1500", "2501", at("2026-12-03 10:00:00.000Z")))),
                 QStringList{"9600"});
    }

    void paths() {
        // Names come without the leading slash that recorded requests have. The comparison covers
        // the whole list in order, so adding or moving an endpoint means changing it here too.
        QCOMPARE(HttpBoxHelper::paths(),
                 QStringList({"savebox", "updatebox", "setboxmessage", "setboxresponse", "updateuserboxresponses",
                              "getboxbycode", "getboxGzip", "getpublicboxGzip", "getreceivedboxesGzip",
                              "getboxresponsesGzip"}));
    }
};

// The moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
VOPA_TEST_MAIN(HttpBoxHelperTest)
#include "tst_http_box_helper.moc"
