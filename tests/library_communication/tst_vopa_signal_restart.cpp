#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

// Reliability: records sent while the signal server goes down and comes back reach it exactly once
// and in order. Loopback only, bounded in time.
class TestVopaSignalRestart : public QObject {
    Q_OBJECT

private slots:
    void thousandRecordsAcrossTenRestarts() {
        SignalFixture f;
        QVERIFY(f.start());
        constexpr int total = 1000;
        constexpr int restarts = 10;
        const quint32 seed = 20261215;
        QRandomGenerator rng(seed);

        // The moments (by record number) at which the server goes down, and for how long.
        QList<int> stopAt;
        while (stopAt.size() < restarts) {
            const int at = 30 + int(rng.bounded(total - 60));
            if (!stopAt.contains(at))
                stopAt.append(at);
        }
        std::sort(stopAt.begin(), stopAt.end());

        int sent = 0;
        int stops = 0;
        bool down = false;
        QElapsedTimer clock;
        clock.start();
        QTimer sender;
        sender.setInterval(1);
        connect(&sender, &QTimer::timeout, this, [&] {
            const int burst = 1 + int(rng.bounded(4));
            for (int b = 0; b < burst && sent < total; ++b) {
                if (!down && stops < restarts && sent >= stopAt[stops]) {
                    f.server.signal().shutdownGracefully();
                    down = true;
                    ++stops;
                    QTimer::singleShot(10 + int(rng.bounded(50)), this, [&] {
                        QVERIFY(f.server.signal().listen(f.port));
                        down = false;
                    });
                }
                VopaSignal r = VopaSignal::object();
                r["connectionCode"] = "vcm";
                r["roomcode"] = "3001";
                r["msgcode"] = std::to_string(sent);
                r["recievers"] = VopaSignal::array();
                r["state"] = "online";
                (void)f.service->sendSignal(std::move(r)); // not awaited, as most senders do
                ++sent;
            }
            if (sent == total)
                sender.stop();
        });
        sender.start();

        const bool all = vopa_test::waitUntil([&] { return sent == total && !down && f.received("vcm").size() >= total; },
                                              90000);
        QTest::qWait(200); // anything written twice would arrive by now
        const QList<vts::SignalRecord> got = f.received("vcm");
        QList<int> codes;
        for (const auto& r : got)
            codes.append(std::stoi(r.json.value("msgcode", std::string("-1"))));
        QList<int> expected;
        for (int i = 0; i < total; ++i)
            expected.append(i);
        int connections = 0;
        QSet<int> ids;
        for (const auto& r : got)
            ids.insert(r.clientId);
        connections = int(ids.size());
        qInfo().noquote() << QStringLiteral("restart test: %1 records sent, %2 received, %3 server restarts, %4 "
                                            "connections used, %5 ms, seed %6")
                                 .arg(sent)
                                 .arg(got.size())
                                 .arg(stops)
                                 .arg(connections)
                                 .arg(clock.elapsed())
                                 .arg(seed);
        if (codes != expected) {
            QStringList trail;
            for (int i = 0; i < got.size(); ++i)
                if (i == 0 || codes[i] != codes[i - 1] + 1)
                    trail.append(QStringLiteral("@%1:c%2=%3(prev %4)").arg(i).arg(got[i].clientId).arg(codes[i]).arg(i ? codes[i - 1] : -1));
            qWarning().noquote() << trail.join(QLatin1Char(' '));
        }
        QVERIFY(all);
        QCOMPARE(stops, restarts);
        QCOMPARE(codes, expected); // exactly once, in order
        // A restart can fall between two records, so not every connection carries one; some reopened ones must.
        QVERIFY(connections >= 2);
    }
};

VOPA_TEST_MAIN(TestVopaSignalRestart)
#include "tst_vopa_signal_restart.moc"
