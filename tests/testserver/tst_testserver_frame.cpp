/*
 * Drives an in-process loopback server through real Qt clients and checks both what the server
 * recorded and what came back. A test builds a request with request(), sends it through the shared
 * manager and waits in finish(), then looks at the reply or at the server's record list. One
 * server is started before the first test and serves all of them, so init() empties requests,
 * faults and signal records before each one and the tests can count from zero. The signal tests
 * use a plain TCP socket instead and wait on conditions, because delivery depends on the event
 * loop.
 */
#include "support/vopa_test.h"

#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

// The loopback server's own frame: recording, decoding and the fault hooks that later tests rely on.
class TestServerFrame : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Declared after the server and so destroyed before it, which ends the client's connections
    // while the server object still exists.
    QNetworkAccessManager nam;

    // Needs a started server, because the port is read on each call. The path goes in last and
    // unchanged, query included, so a percent sequence inside it is not taken for a placeholder.
    QNetworkRequest request(const QString& path) {
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server.apiPort()).arg(path)));
        // The manager is given no TLS configuration of its own, so each request has to bring one
        // built from the test server's CA file.
        req.setSslConfiguration(VopaTls::configuration(vts::TestServer::caFile()));
        return req;
    }
    // Runs the event loop until the reply finishes or the timeout passes, and returns the same
    // pointer in both cases. After a timeout there is no status attribute, so a caller's status
    // check sees 0 and fails. Read the reply before any further wait, since the deletion asked for
    // here may happen once an event loop runs again.
    QNetworkReply* finish(QNetworkReply* reply, int timeoutMs = 10000) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        // A spy sees only signals emitted after it was made, so waiting on a reply that is already
        // finished would use up the whole timeout.
        if (!reply->isFinished())
            done.wait(timeoutMs);
        reply->deleteLater();
        return reply;
    }

private slots:
    // A failure here makes Qt Test skip the test functions, and the server's own error text
    // becomes the message.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.lastError())); }
    // No call here takes back a route. The tests that add one use a path that no other test asks
    // for, /echo and /declared.
    void init() {
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
    }

    void recordsGzipBodyDecoded() {
        // The handler sends back the JSON the server parsed, so a handler that runs at all already
        // has the decoded body.
        server.api().route("POST", QStringLiteral("/echo"), [](const vts::HttpRequest& r) {
            return vts::HttpResponse::json(r.json);
        });
        const QByteArray json = R"({"usercode":"2001","chatcode":"0","text":"안녕"})";
        QNetworkRequest req = request(QStringLiteral("/echo"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Qt does not compress uploads by itself, so the header and the compressed bytes have to
        // be supplied together.
        req.setRawHeader("Content-Encoding", "gzip");
        QNetworkReply* reply = finish(nam.post(req, vts::gzipCompress(json)));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(server.api().requests().size(), 1);
        const vts::HttpRequest& got = server.api().requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QStringLiteral("/echo"));
        // The flag tells how the body arrived, while body holds the bytes after decompression,
        // hence the comparison with the plain text.
        QVERIFY(got.gzipBody);
        QCOMPARE(got.body, json);
        // Compares the whole compact dump, so key order counts: sorted keys would put chatcode
        // before usercode and fail.
        QCOMPARE(got.json.dump(), std::string(R"({"usercode":"2001","chatcode":"0","text":"안녕"})"));
        QCOMPARE(got.field(QStringLiteral("usercode")), QStringLiteral("2001"));
    }

    void recordsFormFieldsInOrder() {
        QNetworkRequest req = request(QStringLiteral("/getuser"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Covers three decoding cases: percent-encoded UTF-8, a plus sign that stands for a space,
        // and a name with an empty value. The second value therefore reads "김 선생", and "a=" still
        // counts as the third field.
        finish(nam.post(req, QByteArray("usercode=2001&name=%EA%B9%80+%EC%84%A0%EC%83%9D&a=")));
        const vts::HttpRequest& got = server.api().requests().first();
        QCOMPARE(got.form.size(), 3);
        QCOMPARE(got.form[0].first, QStringLiteral("usercode"));
        QCOMPARE(got.form[1].second, QStringLiteral("김 선생"));
        // QString compares null and empty as equal, so this accepts either form of "no value".
        QCOMPARE(got.form[2].second, QString());
    }

    void injectedStatusAndDelay() {
        // With no count given the fault serves one request, as the last request of this test
        // shows. Here the injected status and body replace the normal answer.
        server.api().injectFault(QStringLiteral("/status"), {.delayMs = 0, .status = 503, .body = R"({"message":"down"})"});
        QNetworkReply* reply = finish(nam.get(request(QStringLiteral("/status"))));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);

        // Only the delay is set, so the request still reaches its normal answer, late but with
        // status 200.
        server.api().injectFault(QStringLiteral("/status"), {.delayMs = 300});
        QElapsedTimer t;
        t.start();
        reply = finish(nam.get(request(QStringLiteral("/status"))));
        // The clock starts before the request is sent. The bound lies 20 ms under the injected 300
        // ms, so a timer that fires a little early does not fail the test, and without an upper
        // bound a slow machine does not either.
        QVERIFY(t.elapsed() >= 280);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        // The fault was one-shot.
        reply = finish(nam.get(request(QStringLiteral("/status"))));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    void injectedCloseEndsTheReply() {
        // The client retries a request once on a closed keep-alive connection, so close every try.
        server.api().injectFault(QStringLiteral("/status"), {.closeConnection = true}, 3);
        QNetworkReply* reply = finish(nam.get(request(QStringLiteral("/status"))));
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }

    // Each declared path takes only its own body form and its required fields.
    void strictBodyForms_data() {
        // The column types decide how a row is written: Qt Test turns a bare literal into a
        // QString, which suits path and reason, while the QByteArray columns need an explicit
        // QByteArray.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A fragment the server's explanation must contain. It is read only for rows that expect
        // 400, so the 200 rows leave it empty.
        QTest::addColumn<QString>("reason");
        const QByteArray json = "application/json";
        const QByteArray form = "application/x-www-form-urlencoded";
        // Holds both chatcode and usercode, so the rows that use it can fail only over the
        // encoding.
        const QByteArray chat = R"({"chatcode":"0","usercode":"2001"})";
        QTest::newRow("gzip path, gzip JSON") << QByteArray("POST") << "/getchat2Gzip" << json << true << chat << 200 << "";
        QTest::newRow("gzip path, plain JSON") << QByteArray("POST") << "/getchat2Gzip" << json << false << chat << 400
                                               << "no Content-Encoding gzip";
        // Both the content type and the encoding are wrong for this path, and the reason looked
        // for is the one about the encoding.
        QTest::newRow("gzip path, form") << QByteArray("POST") << "/getchat2Gzip" << form << false
                                         << QByteArray("chatcode=0&usercode=2001") << 400 << "no Content-Encoding gzip";
        // Correctly typed and compressed, so the refusal has to come from looking inside the
        // decompressed JSON.
        QTest::newRow("gzip path, missing field") << QByteArray("POST") << "/getchat2Gzip" << json << true
                                                  << QByteArray(R"({"usercode":"2001"})") << 400
                                                  << "missing required field \"chatcode\"";
        QTest::newRow("form path, form") << QByteArray("POST") << "/getuser" << form << false
                                         << QByteArray("usercode=2001") << 200 << "";
        QTest::newRow("form path, JSON") << QByteArray("POST") << "/getuser" << json << false
                                         << QByteArray(R"({"usercode":"2001"})") << 400 << "expected a form body";
        QTest::newRow("form path, missing field") << QByteArray("POST") << "/getuser" << form << false
                                                  << QByteArray("sendercode=2001") << 400
                                                  << "missing required field \"usercode\"";
        QTest::newRow("JSON path, form") << QByteArray("POST") << "/webextract" << form << false
                                         << QByteArray("usercode=2001&url=x") << 400 << "expected a JSON body";
        // The reverse of the gzip path: here compression is itself the ground for refusal,
        // although the JSON inside is complete.
        QTest::newRow("JSON path, compressed") << QByteArray("POST") << "/webextract" << json << true
                                               << QByteArray(R"({"usercode":"2001","url":"x"})") << 400
                                               << "a compressed body";
        // The content type is right but the bytes do not parse, which is a different refusal from
        // a wrong type.
        QTest::newRow("JSON path, not JSON") << QByteArray("POST") << "/resetusers" << json << false
                                             << QByteArray("usercode=2001") << 400 << "not JSON";
        // For a GET path the required fields are looked for in the query. The type stays empty so
        // that no Content-Type header is set.
        QTest::newRow("query path, missing field") << QByteArray("GET") << "/api/role/list?target_type=group"
                                                   << QByteArray() << false << QByteArray() << 400
                                                   << "missing required field \"target_code\"";
        QTest::newRow("query path, complete") << QByteArray("GET") << "/api/role/list?target_type=group&target_code=1001"
                                              << QByteArray() << false << QByteArray() << 200 << "";
        // The query is there, so only the method is at odds with the declaration.
        QTest::newRow("GET path, POST") << QByteArray("POST") << "/api/sauth/result?request_id=1" << json << false
                                        << QByteArray("{}") << 400 << "expected GET with a query, got POST";
    }
    void strictBodyForms() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(bool, gzip);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QNetworkRequest req = request(path);
        if (!type.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, type);
        if (gzip)
            req.setRawHeader("Content-Encoding", "gzip");
        // The rows keep the body readable and it is compressed only here, when sent. A GET ignores
        // the body column.
        QNetworkReply* reply = method == "GET" ? nam.get(req) : nam.post(req, gzip ? vts::gzipCompress(body) : body);
        finish(reply);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (status == 400) {
            // Parsing with exceptions off keeps a malformed answer from throwing at this call.
            const auto answer = nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
            const QString got = QString::fromStdString(answer.value("reason", std::string()));
            // Tests for a part, not the whole text, so the server may add detail around the
            // fragment. The full reason is printed on failure.
            QVERIFY2(got.contains(reason), qPrintable(got));
        }
    }

    // A later route declares its form with one line, and an undeclared one takes anything.
    void routeDeclaresItsForm() {
        server.api().route("POST", QStringLiteral("/declared"), [](const vts::HttpRequest&) {
            return vts::HttpResponse::json(nlohmann::ordered_json::array());
        });
        QNetworkRequest req = request(QStringLiteral("/declared"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QCOMPARE(finish(nam.post(req, QByteArray("{}")))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The same request is sent again after the declaration. It now breaks both rules, being
        // typed as JSON where a form is due and having no usercode in "{}", so the answer turns
        // from 200 to 400.
        server.api().expect(QStringLiteral("/declared"), vts::BodyForm::Form, {QStringLiteral("usercode")});
        QCOMPARE(finish(nam.post(req, QByteArray("{}")))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    }

    // An edited member carries a new usermodifytime, so the next incremental member sync returns it.
    void editedMemberShowsInTheNextSync() {
        // Asks for the members of group 1001 changed since the given time. It is called with the
        // same time before and after the edit, so any difference between the two lists comes from
        // the edit.
        auto members = [&](const QByteArray& since) {
            QNetworkRequest req = request(QStringLiteral("/getgroupuserGzip"));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            req.setRawHeader("Content-Encoding", "gzip");
            // Setting this header by hand switches off Qt's automatic decompression, so the reply
            // arrives as raw gzip and is unpacked below.
            req.setRawHeader("Accept-Encoding", "gzip");
            QNetworkReply* reply = finish(nam.post(
                req, vts::gzipCompress(R"({"groupcode":"1001","usercode":"2001","modifydate":")" + since + R"("})")));
            bool ok = false;
            const QByteArray text = vts::gzipDecompress(reply->readAll(), &ok);
            // Text that does not parse gives a discarded value instead of an exception, and the
            // is_array() check on the first list catches that.
            return nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
        };
        // Lies a month after the stamp 2026-11-01 that the edit carries. A server that kept the
        // client's stamp would leave member 2003 out of the second list, and the test would fail.
        const QByteArray since = "2026-12-01 09:00:00.000Z";
        const auto before = members(since);
        QVERIFY(before.is_array());
        for (const auto& u : before)
            QVERIFY(u.value("usercode", std::string()) != "2003");

        QNetworkRequest req = request(QStringLiteral("/updateuserinformation"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The client's own stamp (an old local time) does not decide what the sync sees.
        const QByteArray change = QUrl::toPercentEncoding(
            R"({"editor":"2001","groupcode":"1001","usercode":"2003","message":"modify userProfile infomation",)"
            R"("usermodifytime":"2026-11-01 09:00:00.000","userdesc":"new"})");
        // The JSON travels as the value of one form field, percent-encoded so that its quotes,
        // commas and spaces survive form decoding.
        QCOMPARE(finish(nam.post(req, "userinfo=" + change))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 200);

        const auto after = members(since);
        // Exactly one more member: the edit must bring in 2003 without touching the stamps of
        // others.
        QCOMPARE(int(after.size()), int(before.size()) + 1);
        bool found = false;
        for (const auto& u : after)
            if (u.value("usercode", std::string()) == "2003") {
                found = true;
                QCOMPARE(u.value("userdesc", std::string()), std::string("new"));
            }
        QVERIFY(found);
    }

    void unknownPathIs404() {
        QNetworkReply* reply = finish(nam.post(request(QStringLiteral("/nosuchpath")), QByteArray()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    void signalRecordsSplitAndJoined() {
        QTcpSocket client;
        // Made before connecting, so that the server's signal cannot be missed.
        QSignalSpy connected(&server.signal(), &vts::SignalServer::clientConnected);
        client.connectToHost(QHostAddress::LocalHost, server.signalPort());
        QVERIFY(client.waitForConnected(3000));
        // The socket can be connected before the server has announced the client. The count is
        // tested first because wait() returns true only for a new emission.
        QVERIFY(connected.count() == 1 || connected.wait(3000));

        // Client to server: one record over two writes, then two records in one write.
        client.write(R"({"connectionCode":"vsc","text":"a{b)");
        client.flush();
        // Runs the event loop so that the first piece can travel alone. Without the pause both
        // writes could arrive together and the split would go untested.
        QTest::qWait(30);
        client.write(R"(}"}{"connectionCode":"heartbeat"}{"connectionCode":"vcm"})");
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().records().size() == 3; }));
        QCOMPARE(server.signal().records()[0].json["text"].get<std::string>(), std::string("a{b}"));
        QCOMPARE(server.signal().records()[2].json["connectionCode"].get<std::string>(), std::string("vcm"));

        // Server to client: a split push arrives in two pieces that join to the whole record.
        const QByteArray record = R"({"connectionCode":"vcm","roomcode":"3001","msgcode":"5009"})";
        // The first piece is 20 bytes long, which the comparison with left(20) below confirms.
        server.signal().pushSplit(record, 20, 50);
        QByteArray got;
        QVERIFY(client.waitForReadyRead(3000));
        got += client.readAll();
        QCOMPARE(got, record.left(20));
        QVERIFY(vopa_test::waitUntil([&] {
            got += client.readAll();
            // Stops at the full length or beyond, so surplus bytes end the wait and then fail the
            // comparison instead of timing out.
            return got.size() >= record.size();
        }));
        QCOMPARE(got, record);

        // A push carries the given bytes as they are, with no framing added, so a bare word that
        // is not JSON arrives unchanged.
        server.signal().push("REQINFO");
        QVERIFY(vopa_test::waitUntil([&] { return client.bytesAvailable() > 0; }));
        QCOMPARE(client.readAll(), QByteArray("REQINFO"));
    }

    void callPortServesTurn() {
        // Built by hand because request() is tied to the API port, while this path is served on
        // the call port.
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/api/turn").arg(server.callPort())));
        req.setSslConfiguration(VopaTls::configuration(vts::TestServer::caFile()));
        QNetworkReply* reply = finish(nam.get(req));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
};

VOPA_TEST_MAIN(TestServerFrame)
#include "tst_testserver_frame.moc"
