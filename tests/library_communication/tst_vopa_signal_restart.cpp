#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

namespace {

bool isChatRecord(const vts::SignalRecord& r) {
    return r.isJson() && r.json.value("connectionCode", std::string()) == "vcm";
}

int msgcodeOf(const vts::SignalRecord& r) { return std::stoi(r.json.value("msgcode", std::string("-1"))); }

} // namespace

// Reliability across a signal server that stops and comes back. The protocol has no
// acknowledgement, so what lay in the server's receive buffer when it died is gone: that, and only
// that, may be lost. Everything the client could know about (a record whose write failed, one
// written after the close, one that waited in the queue while the server was away) arrives once and
// in order. The stops come at random numbers of records received (seeded, the seed printed;
// VOPA_RESTART_SEED replays one), so a fast build meets them as a slow one does.
class TestVopaSignalRestart : public QObject {
    Q_OBJECT

private slots:
    void thousandRecordsAcrossTenStops_data() {
        QTest::addColumn<bool>("hard");
        QTest::newRow("the server dies") << true;
        // Stops accepting and half-closes, but reads on until the clients close: nothing may be lost.
        QTest::newRow("orderly shutdown") << false;
    }
    void thousandRecordsAcrossTenStops() {
        QFETCH(bool, hard);
        SignalFixture f;
        QVERIFY(f.start());
        constexpr int total = 1000;
        constexpr int restarts = 10;
        constexpr int burst = 4;   // records handed to the client per sender turn, at most
        constexpr int window = 40; // records handed over ahead of those received, at most
        bool seeded = false;
        const quint32 envSeed = quint32(qEnvironmentVariable("VOPA_RESTART_SEED").toULong(&seeded));
        const quint32 seed = seeded ? envSeed : QRandomGenerator::system()->generate();
        qInfo().noquote() << QStringLiteral("restart test seed %1 (replay with VOPA_RESTART_SEED=%1)").arg(seed);
        QRandomGenerator rng(seed);

        // The numbers of records received at which the server dies.
        QList<int> stopAt;
        while (stopAt.size() < restarts) {
            const int at = 30 + int(rng.bounded(total - 60));
            if (!stopAt.contains(at))
                stopAt.append(at);
        }
        std::sort(stopAt.begin(), stopAt.end());

        vts::SignalServer& server = f.server.signal();
        QElapsedTimer clock;
        clock.start();
        QList<int> codes;      // msgcodes in the order the server handled them
        // When a record can have gone out at the earliest: handed to the client while connected, or
        // taken from the queue when the next connection opened.
        QHash<int, qint64> handedAt;
        qint64 openedAt = 0;
        connect(&server, &vts::SignalServer::clientConnected, this, [&] { openedAt = clock.elapsed(); });
        qint64 oldestLoss = 0; // ms before its stop, at most
        QSet<int> diedUnread;  // in the server's receive buffers when it died
        QStringList diedAtStop;
        int stops = 0;
        QSet<int> stoppedConnections; // the connections a stop cut
        bool down = false;
        QElapsedTimer sinceLastRecord;
        sinceLastRecord.start();
        connect(&server, &vts::SignalServer::recordReceived, this, [&](const vts::SignalRecord& r) {
            if (!isChatRecord(r))
                return;
            codes.append(msgcodeOf(r));
            sinceLastRecord.restart();
            // An orderly stop lets the old connection hand in what it still holds, possibly after the
            // listener is back: the next stop waits for a record of a new connection.
            if (down || stops >= restarts || codes.size() < stopAt[stops] || stoppedConnections.contains(r.clientId))
                return;
            down = true;
            ++stops;
            stoppedConnections.insert(r.clientId);
            int died = 0;
            if (!hard)
                server.shutdownGracefully();
            for (const vts::SignalRecord& u : hard ? server.stopHard() : QList<vts::SignalRecord>())
                if (isChatRecord(u)) {
                    const int c = msgcodeOf(u);
                    diedUnread.insert(c);
                    oldestLoss = std::max(oldestLoss, clock.elapsed() - std::max(handedAt.value(c), openedAt));
                    ++died;
                }
            diedAtStop << QString::number(died);
            QTimer::singleShot(10 + int(rng.bounded(50)), this, [&] {
                QVERIFY(server.listen(f.port));
                down = false;
            });
        });

        int sent = 0;
        QTimer sender;
        sender.setInterval(1);
        connect(&sender, &QTimer::timeout, this, [&] {
            const int n = 1 + int(rng.bounded(burst));
            for (int b = 0; b < n && sent < total && sent - codes.size() < window; ++b) {
                VopaSignal r = VopaSignal::object();
                r["connectionCode"] = "vcm";
                r["roomcode"] = "3001";
                r["msgcode"] = std::to_string(sent);
                r["recievers"] = VopaSignal::array();
                r["state"] = "online";
                handedAt[sent] = clock.elapsed();
                (void)f.service->sendSignal(std::move(r)); // not awaited, as most senders do
                ++sent;
            }
            if (sent == total)
                sender.stop();
        });
        sender.start();

        // Done when everything arrived, or when nothing more arrives while the server is up and the
        // client holds nothing back.
        const bool settled = vopa_test::waitUntil(
            [&] {
                if (sent < total || down || stops < restarts)
                    return false;
                return codes.size() + diedUnread.size() >= total ||
                       (f.service->sendQueueSize() == 0 && sinceLastRecord.elapsed() > 1500);
            },
            120000);
        QTest::qWait(200); // anything written twice would arrive by now
        sender.stop();
        QObject::disconnect(&server, nullptr, this, nullptr);

        QSet<int> seen;
        int twice = 0;
        bool ordered = true;
        for (int i = 0; i < codes.size(); ++i) {
            if (seen.contains(codes[i]))
                ++twice;
            seen.insert(codes[i]);
            if (i > 0 && codes[i] <= codes[i - 1])
                ordered = false;
        }
        QStringList lost;
        QStringList unexplained;
        for (int i = 0; i < sent; ++i)
            if (!seen.contains(i)) {
                lost << QString::number(i);
                if (!diedUnread.contains(i))
                    unexplained << QString::number(i);
            }
        QSet<int> connections;
        for (const vts::SignalRecord& r : f.received("vcm"))
            connections.insert(r.clientId);
        qInfo().noquote() << QStringLiteral("restart figures (%13): seed %1, %2 sent, %3 arrived, %4 twice, order %5, %6 lost [%7], "
                                            "died unread in the server per stop [%8] (each written at most %9 ms before its stop), %10 stops, %11 connections, %12 ms")
                                 .arg(seed)
                                 .arg(sent)
                                 .arg(seen.size())
                                 .arg(twice)
                                 .arg(ordered ? QStringLiteral("held") : QStringLiteral("broken"))
                                 .arg(lost.size())
                                 .arg(lost.join(QLatin1Char(' ')))
                                 .arg(diedAtStop.join(QLatin1Char(' ')))
                                 .arg(oldestLoss)
                                 .arg(stops)
                                 .arg(connections.size())
                                 .arg(clock.elapsed())
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));

        QVERIFY(settled);
        QCOMPARE(sent, total);
        QCOMPARE(stops, restarts);
        QCOMPARE(twice, 0);
        QVERIFY(ordered);
        // The bound of a loss: the record lay, written and taken by the kernel, in the receive buffer
        // of the server when it died. Lost anywhere else, the client lost it.
        QVERIFY2(unexplained.isEmpty(),
                 qPrintable(QStringLiteral("lost outside the dead server's buffers: ") + unexplained.join(' ')));
        // Each stop cut a connection of its own: the client came back after every one.
        QCOMPARE(int(stoppedConnections.size()), restarts);
    }
};

VOPA_TEST_MAIN(TestVopaSignalRestart)
#include "tst_vopa_signal_restart.moc"
