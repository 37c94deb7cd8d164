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
    QNetworkAccessManager nam;

    QNetworkRequest request(const QString& path) {
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server.apiPort()).arg(path)));
        req.setSslConfiguration(VopaTls::configuration(vts::TestServer::caFile()));
        return req;
    }
    QNetworkReply* finish(QNetworkReply* reply, int timeoutMs = 10000) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(timeoutMs);
        reply->deleteLater();
        return reply;
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.lastError())); }
    void init() {
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
    }

    void recordsGzipBodyDecoded() {
        server.api().route("POST", QStringLiteral("/echo"), [](const vts::HttpRequest& r) {
            return vts::HttpResponse::json(r.json);
        });
        const QByteArray json = R"({"usercode":"2001","chatcode":"0","text":"안녕"})";
        QNetworkRequest req = request(QStringLiteral("/echo"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Content-Encoding", "gzip");
        QNetworkReply* reply = finish(nam.post(req, vts::gzipCompress(json)));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(server.api().requests().size(), 1);
        const vts::HttpRequest& got = server.api().requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QStringLiteral("/echo"));
        QVERIFY(got.gzipBody);
        QCOMPARE(got.body, json);
        QCOMPARE(got.json.dump(), std::string(R"({"usercode":"2001","chatcode":"0","text":"안녕"})"));
        QCOMPARE(got.field(QStringLiteral("usercode")), QStringLiteral("2001"));
    }

    void recordsFormFieldsInOrder() {
        QNetworkRequest req = request(QStringLiteral("/getuser"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        finish(nam.post(req, QByteArray("usercode=2001&name=%EA%B9%80+%EC%84%A0%EC%83%9D&a=")));
        const vts::HttpRequest& got = server.api().requests().first();
        QCOMPARE(got.form.size(), 3);
        QCOMPARE(got.form[0].first, QStringLiteral("usercode"));
        QCOMPARE(got.form[1].second, QStringLiteral("김 선생"));
        QCOMPARE(got.form[2].second, QString());
    }

    void injectedStatusAndDelay() {
        server.api().injectFault(QStringLiteral("/status"), {.delayMs = 0, .status = 503, .body = R"({"message":"down"})"});
        QNetworkReply* reply = finish(nam.get(request(QStringLiteral("/status"))));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);

        server.api().injectFault(QStringLiteral("/status"), {.delayMs = 300});
        QElapsedTimer t;
        t.start();
        reply = finish(nam.get(request(QStringLiteral("/status"))));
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

    void unknownPathIs404() {
        QNetworkReply* reply = finish(nam.post(request(QStringLiteral("/nosuchpath")), QByteArray()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    void signalRecordsSplitAndJoined() {
        QTcpSocket client;
        QSignalSpy connected(&server.signal(), &vts::SignalServer::clientConnected);
        client.connectToHost(QHostAddress::LocalHost, server.signalPort());
        QVERIFY(client.waitForConnected(3000));
        QVERIFY(connected.count() == 1 || connected.wait(3000));

        // Client to server: one record over two writes, then two records in one write.
        client.write(R"({"connectionCode":"vsc","text":"a{b)");
        client.flush();
        QTest::qWait(30);
        client.write(R"(}"}{"connectionCode":"heartbeat"}{"connectionCode":"vcm"})");
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().records().size() == 3; }));
        QCOMPARE(server.signal().records()[0].json["text"].get<std::string>(), std::string("a{b}"));
        QCOMPARE(server.signal().records()[2].json["connectionCode"].get<std::string>(), std::string("vcm"));

        // Server to client: a split push arrives in two pieces that join to the whole record.
        const QByteArray record = R"({"connectionCode":"vcm","roomcode":"3001","msgcode":"5009"})";
        server.signal().pushSplit(record, 20, 50);
        QByteArray got;
        QVERIFY(client.waitForReadyRead(3000));
        got += client.readAll();
        QCOMPARE(got, record.left(20));
        QVERIFY(vopa_test::waitUntil([&] {
            got += client.readAll();
            return got.size() >= record.size();
        }));
        QCOMPARE(got, record);

        server.signal().push("REQINFO");
        QVERIFY(vopa_test::waitUntil([&] { return client.bytesAvailable() > 0; }));
        QCOMPARE(client.readAll(), QByteArray("REQINFO"));
    }

    void callPortServesTurn() {
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/api/turn").arg(server.callPort())));
        req.setSslConfiguration(VopaTls::configuration(vts::TestServer::caFile()));
        QNetworkReply* reply = finish(nam.get(req));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
};

VOPA_TEST_MAIN(TestServerFrame)
#include "tst_testserver_frame.moc"
