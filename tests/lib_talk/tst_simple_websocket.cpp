/*
 * Opens a SimpleWebSocket against loopback servers and counts what its two callbacks report. A
 * bare QTcpServer that accepts and stays mute must lead to one close with code 500 and no open; a
 * vts::TestServer must lead to one open and no close. Both tests set the call.socketConnect limit
 * before connect() and wait on beyond it, so a late extra report would show.
 */
#include "support/vopa_test.h"

#include "lib_talk/src/utils/websocket.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

// The call websocket's opening: a server that never answers the handshake fails it within the
// timing table's limit; a real relay opens it.
class TestSimpleWebSocket : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        VopaSettings s;
        s.caFile = vts::TestServer::caFile();
        VopaSettings::setInstance(s);
        VopaTls::install(s.caFile);
        // The certificate stores are read once per process; that first read is not the opening's.
        VopaTls::configuration(s.caFile);
    }
    // Runs after each data row too, so one test's shortened limit does not reach the next.
    void cleanup() { VopaTiming::clearOverrides(); }

    void openingTimesOut_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain: accepted, never answered") << false;
        QTest::newRow("tls: accepted, no handshake") << true;
    }
    void openingTimesOut() {
        QFETCH(bool, tls);
        QTcpServer silent;
        QList<QTcpSocket*> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] { held << silent.nextPendingConnection(); });
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        VopaTiming::setOverride(QStringLiteral("call.socketConnect"), 300);
        SimpleWebSocket ws(QStringLiteral("%1://127.0.0.1:%2/ws").arg(tls ? "https" : "http").arg(silent.serverPort()));
        QList<std::pair<int, QString>> closes;
        int opens = 0;
        ws.openCallback = [&] { ++opens; };
        ws.closeCallback = [&](int code, const QString& reason) { closes.append({code, reason}); };
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(ws.connect());
        QVERIFY2(t.elapsed() < 9000, qPrintable(QString::number(t.elapsed())));
        // A failure before 250 ms would have another cause than the 300 ms limit; the 50 ms
        // between leave room for coarse timers.
        QVERIFY(t.elapsed() >= 250);
        QCOMPARE(opens, 0);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().first, 500);
        QCOMPARE(closes.first().second, QStringLiteral("websocket opening timed out"));
        QVERIFY(!ws.isOpen());
        // Longer than the whole 300 ms limit: a timer still running after the first close would
        // fire here and make closes 2.
        QTest::qWait(400);
        QCOMPARE(closes.size(), 1);
        // One accepted connection shows that the client reached the server, so the failure was not
        // a refused connection.
        QVERIFY(held.size() == 1);
        ws.send(QStringLiteral("nothing"));
    }

    // The limit does not cut an opening that completes: the loopback relay's socket stays open past it.
    void openingWithinTheLimit() {
        vts::TestServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTiming::setOverride(QStringLiteral("call.socketConnect"), 2000);
        SimpleWebSocket ws(QStringLiteral("https://127.0.0.1:%1/ws").arg(server.callPort()));
        int opens = 0, closes = 0;
        ws.openCallback = [&] { ++opens; };
        ws.closeCallback = [&](int, const QString&) { ++closes; };
        QCoro::waitFor(ws.connect());
        QCOMPARE(opens, 1);
        // Past the 2000 ms limit: an opening timer left running after success would have closed
        // the socket by now.
        QTest::qWait(2300);
        QVERIFY(ws.isOpen());
        QCOMPARE(closes, 0);
    }
};

VOPA_TEST_MAIN(TestSimpleWebSocket)
#include "tst_simple_websocket.moc"
