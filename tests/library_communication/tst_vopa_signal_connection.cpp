/*
 * Runs the real signal service against an in-process test server and compares both ends: the
 * records and clients the server sees, and the state, counters and log lines the service leaves. A
 * fixture is built and destroyed around each test, so connections and heartbeat counts start
 * afresh. Tests needing heartbeats or a vsc record mostly go through connectWithGroup(), because
 * heartbeats stay silent until a group is known. Conditions that take time are polled with
 * waitUntil, while a fixed qWait gives something unwanted the chance to show up before a check
 * that it did not.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include <QElapsedTimer>

// The connection: opening, the reconnect loop, the end of the stream, the heartbeat, the server's
// bare words, incoming records and the connectivity notices.
class TestVopaSignalConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> f;

    // Connecting alone sends no vsc record; the initial signal does. Waiting until the server
    // holds exactly one vsc means later steps start from a settled connection with a known group.
    void connectWithGroup() {
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        f->run(f->service->sendInitialSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1; }));
    }

private slots:
    // Qt Test calls this before each test function and before each data row of serverWords.
    void init() {
        f = std::make_unique<SignalFixture>();
        QVERIFY(f->start());
    }
    void cleanup() { f.reset(); }

    void secondConnectWhileConnectingReturnsFalse() {
        // A QCoro task starts running when it is created, so holding it without waiting leaves the
        // first connect in progress for the checks below.
        QCoro::Task<bool> first = f->service->connectToServer(QStringLiteral("first"));
        QVERIFY(f->service->isConnecting());
        QCOMPARE(f->run(f->service->connectToServer(QStringLiteral("second"))), false);
        QVERIFY(f->run(std::move(first)));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
        // The single client seen above could be joined by a late second one; this pause gives it
        // time to appear before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(f->server.signal().clients().size(), 1);
        QVERIFY(SignalFixture::countLog(QStringLiteral("<<< VOPA_SOCKET_SERVICE_LAUNCHED!!! >>> first")) == 1);
    }

    // With the listener closed, the call must return false quickly while the retries go on in the
    // background. The heartbeat belongs to a live socket, so it must stay off through all failed
    // attempts.
    void unreachableServerKeepsTryingWithoutHoldingTheCaller() {
        f->server.signal().close();
        QElapsedTimer t;
        t.start();
        QCOMPARE(f->run(f->service->connectToServer(QStringLiteral("test"))), false);
        QVERIFY(t.elapsed() < 1500);
        QVERIFY(f->service->reconnectPending());
        QVERIFY(!f->service->heartbeatRunning());
        // Four failures prove that the loop repeats, since a single attempt would leave the count
        // short.
        QVERIFY(vopa_test::waitUntil([&] { return SignalFixture::countLog(QStringLiteral("[ERROR] Socket.catch(error) ")) >= 4; }));
        QVERIFY(!f->service->heartbeatRunning());
        QVERIFY(!f->service->hasSocket());
        // Back up: the one loop connects once and the heartbeat runs again.
        QVERIFY(f->server.signal().listen(f->port));
        QVERIFY(vopa_test::waitUntil([&] { return f->service->hasSocket(); }));
        QVERIFY(f->service->heartbeatRunning());
        // Time for a second, overlapping retry loop to open an extra client, which the next check
        // would catch.
        QTest::qWait(100);
        QCOMPARE(f->server.signal().clients().size(), 1);
        QVERIFY(!f->service->reconnectPending());
    }

    void closeByTheServerIsNoticedAtOnce() {
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
        // The old and the new connection both give a list of size one, so the client id is what
        // tells a reconnect from the original link.
        const int before = f->server.signal().clients().first();
        f->server.signal().disconnectClients();
        // No record is written, yet the client reconnects.
        QVERIFY(vopa_test::waitUntil([&] {
            // One copy of the list serves both conditions, so size and id come from the same
            // moment.
            const QList<int> c = f->server.signal().clients();
            return c.size() == 1 && c.first() != before;
        }));
        // A dropped link can surface as an end of stream or as a socket error, so either log line
        // is accepted.
        QVERIFY(SignalFixture::countLog(QStringLiteral("Socket closed by the server")) + SignalFixture::countLog(QStringLiteral("Socket Error: ")) >= 1);
        QVERIFY(f->service->hasSocket());
        QVERIFY(f->received().isEmpty());
    }

    void noHeartbeatWithoutGroup() {
        VopaTiming::setOverride(QStringLiteral("signal.heartbeat"), 20);
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(f->service->heartbeatRunning());
        QTest::qWait(200);
        QVERIFY(f->received("heartbeat").isEmpty());
        // The timer runs but beats without a group are not counted either, so the first one really
        // sent is HB-1.
        QCOMPARE(f->service->heartbeatCount(), 0);

        f->run(f->service->sendInitialSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("heartbeat").size() >= 2; }));
        // The qid is computed over a text that differs from what is sent: it has 'HB-1' as
        // description and no qid or buildnumber. On the wire the description is empty, and the qid
        // and buildnumber follow it.
        const QByteArray hashed = J("{'connectionCode':'heartbeat','usercode':'2001','uuid':'dev-uuid-1',"
                                    "'state':'online','description':'HB-1'}");
        QCOMPARE(f->receivedTexts("heartbeat").first(),
                 J("{'connectionCode':'heartbeat','usercode':'2001','uuid':'dev-uuid-1','state':'online',"
                   "'description':'','qid':") +
                     QByteArray::number(expectedQid(hashed)) + J(",'buildnumber':123}"));
    }

    void reqinfoAsksForOneFullHeartbeat() {
        connectWithGroup();
        f->service->setHeartbeatInterval(10); // restarts: one short heartbeat now (HB-1)
        QVERIFY(vopa_test::waitUntil([&] { return f->received("heartbeat").size() == 1; }));
        f->server.signal().push("REQINFO");
        QVERIFY(vopa_test::waitUntil([&] { return f->received("heartbeat").size() == 2; }));
        // The request is used up by one heartbeat; were the flag to stay set, the third one below
        // would be full too.
        QVERIFY(!f->service->fullHeartbeatRequested());
        const QByteArray hashed =
            J("{'connectionCode':'heartbeat','appinfo':'','date':'2026-12-15 09:30:00.000','state':'online',"
              "'groupcode':'1001','roomcode':'','usercode':'2001','username':'김선생','issubwindow':false,"
              "'uuid':'dev-uuid-1','description':'HB-2'}");
        // Same rule as for the short form: the qid covers the text with 'HB-2', then the tail is
        // swapped for the empty description, the qid and the buildnumber.
        QByteArray wire = hashed;
        wire.replace(J("'description':'HB-2'}"), J("'description':'','qid':") + QByteArray::number(expectedQid(hashed)) +
                                                     J(",'buildnumber':123}"));
        QCOMPARE(f->receivedTexts("heartbeat").at(1), wire);

        // The next one is short again and counts on.
        f->service->setHeartbeatInterval(10);
        QVERIFY(vopa_test::waitUntil([&] { return f->received("heartbeat").size() == 3; }));
        const vts::SignalRecord third = f->received("heartbeat").at(2);
        QVERIFY(!third.json.contains("groupcode"));
        const QByteArray hashed3 = J("{'connectionCode':'heartbeat','usercode':'2001','uuid':'dev-uuid-1',"
                                     "'state':'online','description':'HB-3'}");
        // The type of the default decides how value() reads the number, so a 64-bit zero keeps the
        // whole qid. HB-3 shows that short and full heartbeats share one counter.
        QCOMPARE(third.json.value("qid", qint64(0)), expectedQid(hashed3));
    }

    void openRoomIntervalSendsAtOnceThenPeriodically() {
        VopaTiming::setOverride(QStringLiteral("signal.heartbeatOpenRoom"), 40);
        connectWithGroup();
        QVERIFY(f->service->heartbeatRunning());
        // Starting the heartbeat along with the connection sends nothing by itself.
        QCOMPARE(f->service->heartbeatCount(), 0);
        f->service->setHeartbeatInterval(3);
        QCOMPARE(f->service->heartbeatInterval(), 3);
        QCOMPARE(f->service->heartbeatCount(), 1); // at once
        QVERIFY(vopa_test::waitUntil([&] { return f->received("heartbeat").size() >= 4; }));
        // Back to 10 (here: ten minutes): one more at once, then quiet.
        f->service->setHeartbeatInterval(10);
        // Read after the immediate beat of the switch. If the 40 ms timer were still running,
        // about five more beats would land in the 200 ms wait and change the count.
        const int n = f->service->heartbeatCount();
        QTest::qWait(200);
        QCOMPARE(f->service->heartbeatCount(), n);
    }

    // The first start after a stop only arms the timer, while a start on a running heartbeat also
    // sends at once: the count goes 0, then 1. This is why changing the interval after
    // connectWithGroup() yields HB-1 immediately.
    void firstStartAfterStopSendsNothingAtOnce() {
        connectWithGroup();
        f->service->stopHeartbeat(QStringLiteral("test"));
        f->service->startHeartbeat(QStringLiteral("test"));
        QCOMPARE(f->service->heartbeatCount(), 0);
        f->service->startHeartbeat(QStringLiteral("test"));
        QCOMPARE(f->service->heartbeatCount(), 1);
    }

    void serverWords_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("ok") << QByteArray("ok") << QStringLiteral("오르바네: 시그널 (RAW)info: ok");
        QTest::newRow("checkin") << QByteArray("checkin") << QStringLiteral("오르바네: 시그널 (RAW)info: checkin");
        QTest::newRow("checkinok") << QByteArray("checkinok") << QStringLiteral("오르바네: 시그널 (RAW)info: checkinok");
        // An empty log line marks the word whose effect is checked through the recorded fmc call
        // instead.
        QTest::newRow("req_deviceInfo") << QByteArray("req_deviceInfo") << QString();
    }
    void serverWords() {
        QFETCH(QByteArray, word);
        QFETCH(QString, logLine);
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
        // An open socket does not yet count as connected; the first word from the server makes it
        // so, whichever of the four it is.
        QVERIFY(!f->service->isConnected());
        f->server.signal().push(word);
        QVERIFY(vopa_test::waitUntil([&] { return f->service->isConnected(); }));
        if (logLine.isEmpty())
            QCOMPARE(f->central.fmcCalls, QStringList{QStringLiteral("2001/dev-uuid-1")});
        else
            QCOMPARE(SignalFixture::countLog(logLine), 1);
    }

    void splitAndJoinedRecordsAreWhole() {
        QList<VopaSignal> got;
        for (const char* code : {"vcm", "vts", "vic", "vtfc"})
            f->service->incoming().setRecordHandler(code, [&got](const VopaSignal& r) { got.append(r); });
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));

        const VopaSignal vcm = VopaSignal::parse(J("{'connectionCode':'vcm','roomcode':'3001','msgcode':'5002','text':'안녕하세요'}"));
        // The '}{' inside a string value must not be taken for the border between two records.
        const VopaSignal vts = VopaSignal::parse(J("{'connectionCode':'vts','taskcode':'EMOTION','task':{'taskcode':'EMOTION','data':{'a':'}{'}}}"));
        const VopaSignal vic = VopaSignal::parse(J("{'connectionCode':'vic','roomcode':'3001','usercode':'2004'}"));
        // The last argument turns off ASCII escaping, so the Korean letters stay raw UTF-8. With
        // escapes, the search for the letter below would find nothing and the cut would fall
        // elsewhere.
        const QByteArray vcmText = QByteArray::fromStdString(vcm.dump(-1, ' ', false));
        // The letter takes three bytes in UTF-8, and the cut comes after its first byte, so
        // neither half is valid text alone. Decoding has to wait for the whole record.
        f->server.signal().pushSplit(vcmText, vcmText.indexOf("안") + 1, 30); // inside a letter
        QVERIFY(vopa_test::waitUntil([&] { return got.size() == 1; }));
        f->server.signal().pushJoined({vts, vic});
        QVERIFY(vopa_test::waitUntil([&] { return got.size() == 3; }));
        // A bare word glued to a record: the word must be taken off without losing the record
        // behind it.
        f->server.signal().push("REQINFO" + vcmText);
        QVERIFY(vopa_test::waitUntil([&] { return got.size() == 4; }));
        QVERIFY(got.at(0) == vcm);
        QVERIFY(got.at(1) == vts);
        QVERIFY(got.at(2) == vic);
        QVERIFY(got.at(3) == vcm);
        QVERIFY(f->service->isConnected());
    }

    void connectivityNotices() {
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(!f->service->isConnected());
        f->connectivity.set({VopaConnectivityKind::wifi});
        QTest::qWait(50);
        // A first wifi report, with no loss before it, sends nothing.
        QVERIFY(f->received("vsc").isEmpty());
        f->connectivity.set({VopaConnectivityKind::none});
        QCOMPARE(SignalFixture::countLog(QStringLiteral("_updateConnectionStatus(*) 네트워크 없음.....")), 1);
        f->connectivity.set({});
        f->connectivity.set({VopaConnectivityKind::mobile});
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1; }));
        // No initial signal was sent here, so the group code in this record was filled in by the
        // service itself.
        QCOMPARE(QString::fromStdString(f->received("vsc").first().json.value("groupcode", std::string())),
                 QStringLiteral("1001"));
    }

    // Wifi sets the flag and mobile clears it; ethernet and none leave it as it was. That is why
    // ethernet reads false at first and true after wifi.
    void wifiFlagFollowsWifiAndMobileReports() {
        QVERIFY(!f->service->isWifi());
        f->connectivity.set({VopaConnectivityKind::ethernet});
        QVERIFY(!f->service->isWifi());
        f->connectivity.set({VopaConnectivityKind::wifi});
        QVERIFY(f->service->isWifi());
        f->connectivity.set({VopaConnectivityKind::ethernet});
        QVERIFY(f->service->isWifi());
        f->connectivity.set({VopaConnectivityKind::none});
        QVERIFY(f->service->isWifi());
        f->connectivity.set({VopaConnectivityKind::mobile});
        QVERIFY(!f->service->isWifi());
    }

    void preferencesAtCreationAndDispose() {
        // The stored flag is read when the service is created, so the old service goes first, then
        // the value is written, then a new one is made.
        f->service.reset();
        f->prefs->setValue(QStringLiteral("socketisConnected"), true);
        f->makeService();
        QVERIFY(f->service->isConnected());
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
        f->service->dispose();
        QVERIFY(!f->service->hasSocket());
        QCOMPARE(f->prefs->value(QStringLiteral("lastUsedIcomSignal")).toString(), QString());
        // Reading a missing key would also give an empty string, so this check is what shows that
        // dispose() wrote the key.
        QVERIFY(f->prefs->contains(QStringLiteral("lastUsedIcomSignal")));
        QCOMPARE(f->prefs->value(QStringLiteral("socketisConnected")).toBool(), false);
        QCOMPARE(f->prefs->value(QStringLiteral("socketisClosed")).toBool(), true);
        QVERIFY(SignalFixture::countLog(QStringLiteral("VOPA_SOCKETSERVICE_PROVIDER dispose()")) == 1);
        // The service has dropped its socket by the time dispose() returns, but the server learns
        // of it only through the event loop.
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().isEmpty(); }));
        // No more lifecycle events reach a disposed service.
        f->lifecycle.report(VopaAppLifecycleState::paused);
        QCOMPARE(f->service->strAppLifecycleState(), QStringLiteral("resumed"));
    }

    void subWindowDisposeDropsTheConnectionAtOnce() {
        // Set after the fixture has already created the service, so the flag takes effect without
        // a new service.
        f->central.subwindow = true;
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
        f->service->dispose();
        QVERIFY(!f->service->hasSocket());
        QVERIFY(!f->service->isConnected());
        QVERIFY(SignalFixture::countLog(QStringLiteral("disconnect() 소켓 종료 완료")) == 0); // no close handshake
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().isEmpty(); }));
    }

    void subWindowRecordsCarryTheSuffix() {
        f->central.subwindow = true;
        // The flag must be set before this call, because the vsc record checked below is sent
        // inside it.
        connectWithGroup();
        const VopaSignal r = f->received("vsc").first().json;
        QCOMPARE(r.value("uuid", std::string()), std::string("dev-uuid-1_desktop_sub"));
        // The default is the opposite of the expected value, so a missing field fails the test
        // too.
        QCOMPARE(r.value("issubwindow", false), true);
    }
};

// The class is declared in a .cpp file, so the generated .moc file has to be included here for its
// Q_OBJECT code to be built.
VOPA_TEST_MAIN(TestVopaSignalConnection)
#include "tst_vopa_signal_connection.moc"
