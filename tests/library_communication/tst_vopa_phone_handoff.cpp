#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_phone_handoff.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_tls.h"

#include <QSignalSpy>

using ojson = nlohmann::ordered_json;

namespace {

struct RecordingCallScreens : VopaCallScreenHost {
    QStringList shown;
    std::function<void()> onClose;
    int removed = 0;
    int refreshed = 0;
    QList<VopaChatDataPtr> opened;
    QStringList routes;
    void showAcceptScreen(QString calltype, QString calluuid, std::optional<QString> sessionId, User caller,
                          std::function<void()> close) override {
        shown << calltype + "|" + calluuid + "|" + sessionId.value_or("none") + "|" + caller.userCode;
        onClose = std::move(close);
    }
    void removeCallScreen() override { ++removed; }
    void openNewPrivateRoom(VopaChatDataPtr chat) override { opened << chat; }
    void routeNotification(QString route, QString description) override { routes << route + "|" + description; }
    void refreshGroupHome() override { ++refreshed; }
};

ojson payload(const char* msgType, const char* sender) {
    return {{"msgType", msgType}, {"nameCaller", "이선생"}, {"groupCode", "1001"}, {"senderCode", sender},
            {"id", "call-uuid-7"}, {"sessionId", "sess-9"}, {"roomCode", ""}};
}

} // namespace

class TestVopaPhoneHandoff : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    std::unique_ptr<VopaPhoneHandoff> handoff;
    VopaFakePhoneCalls phone;
    RecordingCallScreens screens;

private slots:
    void initTestCase() {
        // The real stores against the loopback server; the settings are replaced per test.
        installVopaCentralServices();
    }
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        auto& c = VOPA_INTERFACE_INSTANCE;
        c.resetToInitialState();
        c.userPool.clear();
        for (const ojson& u : fx->server.store().table("users"))
            c.userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c.currentUser = c.PickUserFromPool("1001", "2001");
        phone.asked.clear();
        phone.cameraDenied = phone.microphoneDenied = true;
        screens = RecordingCallScreens{};
        VopaPhoneCalls::install(&phone);
        VopaCallScreenHost::install(&screens);
        handoff = std::make_unique<VopaPhoneHandoff>(*fx->service);
    }
    void cleanupTestCase() {
        // A room request a presence note started may still be failing against the stopped server.
        QTest::qWait(2000);
    }
    void cleanup() {
        handoff.reset();
        VopaPhoneCalls::install(nullptr);
        VopaCallScreenHost::install(nullptr);
        VOPA_INTERFACE_INSTANCE.resetToInitialState();
        fx.reset();
    }

    // A video call asks for the camera first; a voice call only for the microphone; nothing is
    // requested that is not denied.
    void permissions_data() {
        QTest::addColumn<QString>("msgType");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("video, denied") << "facetalk" << true
                                       << QStringList{"denied? camera", "request camera", "denied? microphone",
                                                      "request microphone"};
        QTest::newRow("voice, denied") << "teethtalk" << true << QStringList{"denied? microphone", "request microphone"};
        QTest::newRow("video, granted") << "facetalk" << false << QStringList{"denied? camera", "denied? microphone"};
    }
    void permissions() {
        QFETCH(QString, msgType);
        QFETCH(bool, denied);
        QFETCH(QStringList, expected);
        phone.cameraDenied = phone.microphoneDenied = denied;
        fx->run(handoff->requestPermission(msgType));
        QCOMPARE(phone.asked, expected);
    }

    // A caller in the pool: no server lookup; the call screen comes up in the role of the payload,
    // the caller and the payload are the service's current call, and no notification route is taken
    // meanwhile. A refused permission does not stop it.
    void callerFromThePool() {
        const ojson p = payload("facetalk", "2003");
        QVERIFY(fx->run(handoff->catchTheCall(p, QStringLiteral("test"))));
        QCOMPARE(screens.shown, QStringList{"facetalk|call-uuid-7|sess-9|2003"});
        QCOMPARE(handoff->callerUsers.size(), 1);
        QCOMPARE(handoff->callerUsers.first()->userCode, QStringLiteral("2003"));
        QCOMPARE(fx->service->callSignals.size(), 1);
        QVERIFY(fx->service->callSignals.first() == p);
        QVERIFY(handoff->phoneOverlayShown());
        QCOMPARE(VopaDatabaseHelper::instance().getNaviCode(), QStringLiteral("undefined"));
        QVERIFY(fx->server.api().requestsTo("/getuserbygroupcode").isEmpty());
    }

    // A caller the pool does not hold is asked of the server; a caller nobody knows stops the hand-off.
    void callerFromTheServer() {
        VOPA_INTERFACE_INSTANCE.userPool.removeIf([](const UserPtr& u) { return u->userCode == QLatin1String("2003"); });
        QVERIFY(fx->run(handoff->catchTheCall(payload("teethtalk", "2003"))));
        QCOMPARE(fx->server.api().requestsTo("/getuserbygroupcode").size(), 1);
        QCOMPARE(screens.shown.size(), 1);

        QVERIFY(!fx->run(handoff->catchTheCall(payload("teethtalk", "9876"))));
        QCOMPARE(screens.shown.size(), 1);
        QCOMPARE(SignalFixture::countLog(QStringLiteral("ERROR  catchTheCall() Caller not found. #2")), 1);
    }

    // No room with the caller yet: closing the call screen (twice) opens one new private room with
    // the two users, at once, and refreshes the group home once.
    void newConversationOpensOnce() {
        QVERIFY(fx->run(handoff->catchTheCall(payload("teethtalk", "2003"))));
        QVERIFY(screens.onClose);
        screens.onClose();
        screens.onClose();
        QVERIFY(vopa_test::waitUntil([&] { return screens.refreshed > 0; }, 10000));
        QTest::qWait(50);
        QCOMPARE(screens.removed, 1);
        QCOMPARE(screens.refreshed, 1);
        QVERIFY(!handoff->phoneOverlayShown());
        QVERIFY(screens.routes.isEmpty());
        QCOMPARE(screens.opened.size(), 1);
        const RoomMainPtr room = screens.opened.first()->getRoomInfo();
        QCOMPARE(room->roomCode, QStringLiteral("0"));
        QCOMPARE(room->privateType, QStringLiteral("3"));
        QCOMPARE(room->roomType, QStringLiteral("2"));
        QCOMPARE(screens.opened.first()->groupCode, QStringLiteral("1001"));
        QVERIFY(room->privateInformation == ojson({{"usercode1", "2001"}, {"usercode2", "2003"}}));
        QCOMPARE(room->members.size(), 2);
        QCOMPARE(room->members[0]->userCode, QStringLiteral("2003"));
        QCOMPARE(room->members[1]->userCode, QStringLiteral("2001"));
        const auto asked = fx->server.api().requestsTo("/getprivateroom");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].formValue("otherusercode"), QStringLiteral("2003"));
    }

    // An existing room with the caller is opened through the notification router.
    void existingConversationIsRouted() {
        QVERIFY(fx->run(handoff->catchTheCall(payload("facetalk", "2005"))));
        screens.onClose();
        QVERIFY(vopa_test::waitUntil([&] { return screens.refreshed > 0; }, 10000));
        QVERIFY(screens.opened.isEmpty());
        QCOMPARE(screens.routes,
                 QStringList{QStringLiteral("{\"click_action\":\"\",\"groupCode\":\"1001\",\"roomCode\":\"3003\",\"msgType\":"
                                            "\"instant\",\"msgCode\":\"\",\"pageRoute\":\"\",\"analytics_label\":\"\"}"
                                            "|groupList.setupPrivateConversation()")});
    }

    // The incoming-call screen's events through the handler: an accepted call is handed off with
    // the 15-member payload; a declined or unanswered call sends the caller one "reject" record;
    // the other kinds and bad input change nothing.
    void incomingScreenEvents() {
        const auto subscription = phone.subscribeEvents([this](std::optional<VopaCallEvent> e) {
            vopaSignalDetach(handoff->onCallEvent(std::move(e)), "test event");
        });
        auto event = [](VopaCallEventKind kind, ojson extra) { return VopaCallEvent{kind, ojson{{"extra", extra}}}; };
        phone.play(event(VopaCallEventKind::actionCallAccept, payload("teethtalk", "2003")));
        QVERIFY(vopa_test::waitUntil([&] { return screens.shown.size() == 1; }, 10000));
        QCOMPARE(screens.shown.first(), QStringLiteral("teethtalk|call-uuid-7|sess-9|2003"));
        // The payload as the signal service got it: the 15 members in order, absent ones "null".
        const ojson taken = fx->service->callSignals.first();
        QCOMPARE(QString::fromStdString(taken.dump()),
                 QStringLiteral("{\"msgType\":\"teethtalk\",\"nameCaller\":\"이선생\",\"handle\":\"null\",\"roomCode\":\"\","
                                "\"sessionId\":\"sess-9\",\"click_action\":\"null\",\"senderCode\":\"2003\",\"uuid\":\"null\","
                                "\"pageRoute\":\"null\",\"datetime\":\"null\",\"userimage\":\"null\",\"id\":\"call-uuid-7\","
                                "\"msgCode\":\"null\",\"groupCode\":\"1001\",\"username\":\"null\"}"));

        debug_reports.clear();
        phone.play(event(VopaCallEventKind::actionCallDecline, payload("facetalk", "2005")));
        QVERIFY(vopa_test::waitUntil([&] { return fx->received("vtfc").size() == 1; }, 10000));
        QVERIFY(vopa_test::waitUntil([&] { return SignalFixture::countLog("Event.actionCallDecline() endCall()") == 1; }));
        QCOMPARE(SignalFixture::countLog("LISTENER_EVENT in groupList (actionCallDecline) :: {\"extra\":"), 1);
        phone.play(event(VopaCallEventKind::actionCallTimeout, payload("teethtalk", "2007")));
        QVERIFY(vopa_test::waitUntil([&] { return fx->received("vtfc").size() == 2; }, 10000));
        const QList<std::pair<std::string, std::string>> expected = {{"facetalk", "2005"}, {"teethtalk", "2007"}};
        for (int i = 0; i < 2; ++i) {
            const ojson r = fx->received("vtfc").at(i).json;
            QCOMPARE(r.value("callsignal", std::string()), std::string("reject"));
            QCOMPARE(r.value("calltype", std::string()), expected[i].first);
            QCOMPARE(r.value("sessionId", std::string()), std::string("sess-9"));
            QCOMPARE(r.value("calluuid", std::string()), std::string("call-uuid-7"));
            QCOMPARE(r.value("reciver", std::string()), expected[i].second);
        }
        QCOMPARE(SignalFixture::countLog("Event.actionCallDecline() endCall()"), 1);

        // Kinds that only log, the DTMF toggle that does not, and bad input: nothing opens or is sent.
        debug_reports.clear();
        for (VopaCallEventKind kind : {VopaCallEventKind::actionCallEnded, VopaCallEventKind::actionCallCallback,
                                       VopaCallEventKind::actionCallToggleHold, VopaCallEventKind::actionCallToggleMute,
                                       VopaCallEventKind::actionCallToggleDmtf, VopaCallEventKind::other})
            phone.play(event(kind, payload("facetalk", "2005")));
        phone.play(std::nullopt);
        phone.play(VopaCallEvent{VopaCallEventKind::actionCallDecline, ojson{{"id", "x"}}});
        ojson noType = payload("facetalk", "2005");
        noType.erase("msgType");
        phone.play(event(VopaCallEventKind::actionCallAccept, noType));
        ojson numeric = payload("facetalk", "2005");
        numeric["senderCode"] = 2005;
        phone.play(event(VopaCallEventKind::actionCallAccept, numeric));
        phone.play(event(VopaCallEventKind::actionCallTimeout, numeric));
        QTest::qWait(300);
        QCOMPARE(screens.shown.size(), 1);
        QCOMPARE(fx->received("vtfc").size(), 2);
        QCOMPARE(SignalFixture::countLog("(actionCallToggleDmtf)"), 0);
        QCOMPARE(SignalFixture::countLog("LISTENER_EVENT in groupList (actionCallEnded) ::"), 1);
        QCOMPARE(SignalFixture::countLog("LISTENER_EVENT in groupList: no push data (extra); nothing done"), 1);
        QCOMPARE(SignalFixture::countLog("push data member not a text"), 2);
    }

    // The desktop has no incoming-call screen: no events, nothing shown; the call flag notifies only
    // on phones.
    void desktopHasNoIncomingCallScreen() {
        VopaPhoneCalls::install(nullptr);
        QVERIFY(!VopaPhoneCalls::instance().available());
        bool called = false;
        auto sub = VopaPhoneCalls::instance().subscribeEvents([&called](std::optional<VopaCallEvent>) { called = true; });
        QVERIFY(sub);
        sub->cancel();
        QCOMPARE(SignalFixture::countLog(QStringLiteral("no call events will come")), 1);
        QVERIFY(!called);

        QSignalSpy changed(fx->service.get(), &VOPA_SOCKETSERVICE_PROVIDER::changed);
        fx->service->setIsCalling(true);
        QVERIFY(fx->service->isCalling());
        QCOMPARE(changed.count(), 0);
        fx->central.phone = true;
        fx->service->setIsCalling(false);
        QCOMPARE(changed.count(), 1);
    }
};

VOPA_TEST_MAIN(TestVopaPhoneHandoff)
#include "tst_vopa_phone_handoff.moc"
