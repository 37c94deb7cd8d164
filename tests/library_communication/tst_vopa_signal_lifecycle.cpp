/*
 * Drives the socket service through application state changes and window host events, and checks
 * the presence it announces, its heartbeat and whether its socket stays open. States enter through
 * lifecycle.report and window events through lifecycle.callChannel. Tests that need a connection
 * call online() first, which leaves one vsc record at the server, so the next presence signal
 * makes the count 2. Outcomes are read from the service, its log, the stored preferences and the
 * records the server received. A new fixture for each test or row keeps them independent.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

// The lifecycle states of the toolkit, the window host's "app_lifecycle" events and the presence
// signals they send.
class TestVopaSignalLifecycle : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> f;

    // Connecting alone does not announce presence; the initial signal does. Waiting for its record
    // here fixes the starting count at 1 before a test adds more.
    void online() {
        QVERIFY(f->run(f->service->connectToServer(QStringLiteral("test"))));
        f->run(f->service->sendInitialSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1; }));
        QVERIFY(f->service->heartbeatRunning());
    }
    // The two marker texts separate "no vsc record at all" from "record without this key", so a
    // failed comparison shows which it was. It is meant for members that hold strings.
    std::string lastVsc(const char* key) {
        const QList<vts::SignalRecord> v = f->received("vsc");
        return v.isEmpty() ? std::string("<none>") : v.last().json.value(key, std::string("<missing>"));
    }

private slots:
    // Starts the fixture but does not connect, so a test can also begin without a socket.
    void init() {
        f = std::make_unique<SignalFixture>();
        QVERIFY(f->start());
    }
    void cleanup() { f.reset(); }

    // The state word and the state value are separate fields and disagree at the start: "resumed"
    // against detached.
    void startValues() {
        QCOMPARE(f->service->strAppLifecycleState(), QStringLiteral("resumed"));
        QCOMPARE(f->service->lifecycleState(), VopaAppLifecycleState::detached);
        QCOMPARE(f->service->monitorState(), QStringLiteral("MONITOR_ON"));
        QVERIFY(!f->service->hasSocket()); // nothing is opened at creation
    }

    // On a desktop, paused and detached stop the heartbeat but keep the socket and send nothing.
    // On a phone the same two states announce offline or terminate and then close the connection.
    void lifecycleStates_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("heartbeatAfter");
        QTest::addColumn<QString>("presence"); // the state of a presence record sent, "" for none
        using S = VopaAppLifecycleState;
        QTest::newRow("inactive") << int(S::inactive) << false << "inactive" << true << "";
        QTest::newRow("hidden") << int(S::hidden) << false << "hidden" << true << "";
        QTest::newRow("paused desktop") << int(S::paused) << false << "paused" << false << "";
        QTest::newRow("detached desktop") << int(S::detached) << false << "detached" << false << "";
        QTest::newRow("paused phone") << int(S::paused) << true << "paused" << false << "offline";
        QTest::newRow("detached phone") << int(S::detached) << true << "detached" << false << "terminate";
    }
    void lifecycleStates() {
        QFETCH(int, state);
        QFETCH(bool, phone);
        QFETCH(QString, word);
        QFETCH(bool, heartbeatAfter);
        QFETCH(QString, presence);
        // The phone flag is set before connecting, so it is in force for the whole run of the row.
        f->central.phone = phone;
        online();
        int notices = 0;
        // Connected after online(), so notices caused by going online are not counted.
        connect(f->service.get(), &VOPA_SOCKETSERVICE_PROVIDER::changed, this, [&notices] { ++notices; });
        f->lifecycle.report(VopaAppLifecycleState(state));
        QCOMPARE(f->service->strAppLifecycleState(), word);
        QCOMPARE(int(f->service->lifecycleState()), state);
        QCOMPARE(f->prefs->value(QStringLiteral("appLifecycleState")).toString(), word);
        QVERIFY(notices >= 1);
        QVERIFY(SignalFixture::countLog(QStringLiteral("VSOCP_[") + word + QStringLiteral("] ")) == 1);
        if (presence.isEmpty()) {
            // Absence cannot be polled for, so a short pause gives an unwanted record time to
            // arrive. The count of 1 is the record sent by online().
            QTest::qWait(50);
            QCOMPARE(f->received("vsc").size(), 1);
            QCOMPARE(f->service->heartbeatRunning(), heartbeatAfter);
            QVERIFY(f->service->hasSocket());
        } else {
            // The second record is the presence signal; the first came from online().
            QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
            QCOMPARE(QString::fromStdString(lastVsc("state")), presence);
            QCOMPARE(lastVsc("groupcode"), std::string("1001"));
            // Wait for the server to see the close before looking at the client's socket and
            // heartbeat.
            QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().isEmpty(); }));
            QVERIFY(!f->service->hasSocket());
            QVERIFY(!f->service->heartbeatRunning());
        }
    }

    void resumeWithConnectionDoesNotReconnect() {
        online();
        // Keeps the server's own list of clients, so the later comparison covers the entries and
        // not just how many there are.
        const QList<int> before = f->server.signal().clients();
        f->lifecycle.report(VopaAppLifecycleState::resumed);
        // Resuming does two things, announcing presence and reloading the room structure, and the
        // wait needs both to have happened.
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2 && f->central.roomStructureReloads == 1; }));
        QCOMPARE(f->server.signal().clients(), before);
        QCOMPARE(lastVsc("state"), std::string("online"));
    }

    // online() is not called, so the connection, the heartbeat and the first vsc record must all
    // come from the resume itself.
    void resumeWithoutConnectionConnectsFirst() {
        f->lifecycle.report(VopaAppLifecycleState::resumed);
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1 && f->central.roomStructureReloads == 1; }));
        QVERIFY(SignalFixture::countLog(QStringLiteral("<<< VOPA_SOCKET_SERVICE_LAUNCHED!!! >>> didChangeAppLifecycleState() AppLifecycleState.resumed")) == 1);
        QVERIFY(f->service->heartbeatRunning());
        QCOMPARE(lastVsc("groupcode"), std::string("1001"));
    }

    void resumeSignedOutSendsNothingButReloads() {
        // User code "0" stands for nobody signed in. The reload still runs, which gives the test
        // something to wait for before it checks that nothing was sent.
        f->central.user = QStringLiteral("0");
        f->lifecycle.report(VopaAppLifecycleState::resumed);
        QVERIFY(vopa_test::waitUntil([&] { return f->central.roomStructureReloads == 1; }));
        QTest::qWait(50);
        // Called without a code, so the check is not limited to vsc records.
        QVERIFY(f->received().isEmpty());
    }

    void screenLockSendsOfflineAndCloses() {
        online();
        f->lifecycle.callChannel(QStringLiteral("onScreenLocked"));
        // The word and the monitor state are checked without waiting, so they must change within
        // the channel call; the signal and the close follow later.
        QCOMPARE(f->service->strAppLifecycleState(), QStringLiteral("inactive"));
        QCOMPARE(f->service->monitorState(), QStringLiteral("MONITOR_OFF"));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
        // Sent as built: a locked desktop is not announced as present.
        QCOMPARE(lastVsc("state"), std::string("offline"));
        // An empty text is expected, not the "<missing>" marker, so the key has to be present in
        // the record.
        QCOMPARE(lastVsc("description"), std::string(""));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().isEmpty(); }));
        QVERIFY(!f->service->heartbeatRunning());
        QVERIFY(SignalFixture::countLog(QStringLiteral("=========[_setupAppLifecycleListener]>> onScreenLocked")) == 1);

        // Unlocking has to open a new connection, as the lock closed the old one. The online
        // signal is the third vsc record, after those of online() and the lock.
        f->lifecycle.callChannel(QStringLiteral("onScreenUnlocked"));
        QCOMPARE(f->service->monitorState(), QStringLiteral("MONITOR_ON"));
        QCOMPARE(f->service->strAppLifecycleState(), QStringLiteral("resumed"));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 3; }));
        QCOMPARE(lastVsc("state"), std::string("online"));
        QVERIFY(f->service->hasSocket());
        QVERIFY(f->service->heartbeatRunning());
        QCOMPARE(f->server.signal().clients().size(), 1);
    }

    // Monitor and sleep events set both fields and send presence. The minimised, deactivated,
    // restored and unknown rows expect the starting values MONITOR_OFF and hidden, which means
    // that those events change neither field.
    void channelEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("presence");
        QTest::newRow("monitor off") << "onMonitorOff" << "MONITOR_OFF" << "inactive" << "offline";
        QTest::newRow("sleep") << "onSystemSleep" << "MONITOR_OFF" << "inactive" << "offline";
        QTest::newRow("wake") << "onSystemWake" << "MONITOR_ON" << "resumed" << "online";
        QTest::newRow("monitor on") << "onMonitorOn" << "MONITOR_ON" << "resumed" << "online";
        QTest::newRow("minimised") << "onAppMinimized" << "MONITOR_OFF" << "hidden" << "";
        QTest::newRow("deactivated") << "onAppDeactivated" << "MONITOR_OFF" << "hidden" << "";
        QTest::newRow("restored") << "onAppRestored" << "MONITOR_OFF" << "hidden" << "";
        QTest::newRow("unknown") << "onSomethingElse" << "MONITOR_OFF" << "hidden" << "";
    }
    void channelEvents() {
        QFETCH(QString, event);
        QFETCH(QString, monitor);
        QFETCH(QString, word);
        QFETCH(QString, presence);
        online();
        // A known starting point that no event of the table would produce by itself.
        f->service->setMonitorState(QStringLiteral("MONITOR_OFF"));
        f->service->setStrAppLifecycleState(QStringLiteral("hidden"));
        f->lifecycle.callChannel(event);
        QCOMPARE(f->service->monitorState(), monitor);
        QCOMPARE(f->service->strAppLifecycleState(), word);
        QCOMPARE(f->service->lifecycleState(), VopaAppLifecycleState::detached); // the channel never sets it
        if (presence.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(f->received("vsc").size(), 1);
        } else {
            QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
            QCOMPARE(QString::fromStdString(lastVsc("state")), presence);
        }
        // The log line for onMonitorOff has no space after the arrows, while the other events have
        // one, so the expected text is built in two ways.
        const QString logged = event == QLatin1String("onMonitorOff")
                                   ? QStringLiteral("=========[_setupAppLifecycleListener]>>onMonitorOff")
                                   : QStringLiteral("=========[_setupAppLifecycleListener]>> ") + event;
        QVERIFY(SignalFixture::countLog(logged) >= 1);
        // An event name that is not known gets a second log line on top of the general one.
        if (event == QLatin1String("onSomethingElse"))
            QVERIFY(SignalFixture::countLog(QStringLiteral("알 수 없는 라이프사이클 이벤트: onSomethingElse")) == 1);
    }

    void recentGroupRules() {
        online(); // groupcode 1001 in the record
        // The current group becomes "0" while 1001 is still the last one announced. For "recent"
        // the initial signal falls back to 1001 and does not send "0".
        f->central.group = QStringLiteral("0");
        f->run(f->service->sendInitialSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
        QCOMPARE(lastVsc("groupcode"), std::string("1001"));
        // The offline signal treats "recent" differently: it takes the current group as it is, so
        // "0" goes out.
        f->run(f->service->sendOfflineSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 3; }));
        QCOMPARE(lastVsc("groupcode"), std::string("0"));
        QCOMPARE(lastVsc("state"), std::string("offline"));
    }

    void signedOutPresenceStillCloses() {
        online();
        // Signing out after connecting leaves a live socket without a user. The terminate call
        // must still close it, and the count staying at 1 shows that no record was sent.
        f->central.user = QStringLiteral("0");
        f->run(f->service->sendTerminateSignalToServer(QStringLiteral("LOGOUT()")));
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().isEmpty(); }));
        QCOMPARE(f->received("vsc").size(), 1);
    }

    // Unlike "recent", the text LOGOUT() is not replaced by a group code; it goes out unchanged in
    // the groupcode member.
    void terminateSignalForm() {
        online();
        f->run(f->service->sendTerminateSignalToServer(QStringLiteral("LOGOUT()")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
        QCOMPARE(lastVsc("state"), std::string("terminate"));
        QCOMPARE(lastVsc("groupcode"), std::string("LOGOUT()"));
        QCOMPARE(lastVsc("description"), std::string(""));
    }
};

VOPA_TEST_MAIN(TestVopaSignalLifecycle)
#include "tst_vopa_signal_lifecycle.moc"
