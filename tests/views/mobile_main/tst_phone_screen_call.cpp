#include "support/fake_call_central_state.h"
#include "support/fake_signal_central_state.h"
#include "support/test_media_capture.h"
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_phone_screen.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>

using ojson = nlohmann::ordered_json;

namespace {

QByteArray J(const char* text) { return QByteArray(text).replace('\'', '"'); }

qint64 expectedQid(const QByteArray& text) {
    quint32 h = 2166136261u;
    for (char c : text) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return qint64(h);
}

// One side of a call: its own signal service on the loopback signal server, its central state,
// its capture devices and its call screen state.
struct Party {
    FakeSignalCentralState signalCentral;
    FakeCallCentralState central;
    TestMediaCapture capture;
    VopaFakeAppLifecycle lifecycle;
    VopaFakeConnectivity connectivity;
    std::unique_ptr<VOPA_SOCKETSERVICE_PROVIDER> service;
    std::unique_ptr<VopaSignalDispatch> dispatch;
    std::unique_ptr<PhoneScreenState> screen;
    int closes = 0;
    QStringList dialogs;

    Party(const QString& code, const QString& name, const QString& group) {
        central.user = FakeCallCentralState::person(code, name, group);
        central.device = QStringLiteral("dev-") + code;
        central.build = 352;
        signalCentral.user = code;
        signalCentral.name = name;
        signalCentral.group = group;
        signalCentral.device = central.device;
        signalCentral.build = 352;
        service = std::make_unique<VOPA_SOCKETSERVICE_PROVIDER>(
            &signalCentral, VOPA_SOCKETSERVICE_PROVIDER::Platform{&lifecycle, &connectivity});
        dispatch = std::make_unique<VopaSignalDispatch>(*service);
    }
    ~Party() {
        if (screen)
            screen->dispose();
        screen.reset();
        dispatch.reset();
        service.reset();
    }
    void open(const QString& role, const QString& callType, const QString& uuid, const User& peer,
              std::optional<QString> sessionId) {
        screen = std::make_unique<PhoneScreenState>(
            role, callType, uuid, [this] { ++closes; }, std::move(sessionId), peer, *service, central, &capture);
        QObject::connect(screen.get(), &PhoneScreenState::dialogRequested, screen.get(),
                         [this](const QString& text) { dialogs.append(text); });
        screen->start();
    }
};

void detach(QCoro::Task<void> task) { vopaSignalDetach(std::move(task), "test task", zorvDebugPrint); }

} // namespace

// The media session of the call screen on both sides against the loopback signal server and call
// relay, with test tone and test picture.
class TestPhoneScreenCall : public QObject {
    Q_OBJECT

    vts::TestServer server;
    std::shared_ptr<VopaPreferenceStore> prefs;
    const QDateTime when = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5, 42));
    const QString uuid = QStringLiteral("5b7c1e2d-3f4a-4b6c-8d9e-0a1b2c3d4e5f");

    std::unique_ptr<Party> r; // requesting side
    std::unique_ptr<Party> a; // accepting side

    QList<ojson> relayFrames(const char* type) const {
        QList<ojson> out;
        for (const QByteArray& f : server.wsFrames()) {
            ojson j = ojson::parse(f.constData(), f.constData() + f.size(), nullptr, false);
            if (j.is_object() && j.value("type", std::string()) == type)
                out.append(j);
        }
        return out;
    }
    QByteArrayList signalTexts(const char* code) {
        QByteArrayList out;
        for (const vts::SignalRecord& rec : server.signal().records())
            if (rec.isJson() && rec.json.value("connectionCode", std::string()) == code)
                out.append(rec.text);
        return out;
    }
    static bool logged(const QString& part) {
        for (const QString& line : std::as_const(debug_reports))
            if (line.contains(part))
                return true;
        return false;
    }

    // R calls A; A accepts; both wait until the conversation stands and pictures flow both ways.
    void placeCall() {
        r->open(QStringLiteral("request"), QStringLiteral("facetalk"), uuid, a->central.user, a->central.user.userCode);
        detach(r->screen->outGoingCall());
        QVERIFY(vopa_test::waitUntil([&] { return server.callRelay().registeredIds().contains("2951"); }));
        a->open(QStringLiteral("accept"), QStringLiteral("facetalk"), uuid, r->central.user, QStringLiteral("sess-75"));
        detach([](PhoneScreenState* s) -> QCoro::Task<void> {
            co_await s->initRenderers();
            co_await s->_connect();
        }(a->screen.get()));
        QVERIFY(vopa_test::waitUntil([&] {
            return r->service->isTalking() && r->service->isCalling() && a->service->isTalking() && a->service->isCalling() &&
                   r->screen->_session && a->screen->_session;
        }, 30000));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(vopa_gst::ensureInitialised(&error), qPrintable(error));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        s.callPort = server.callPort();
        s.caFile = vts::TestServer::caFile();
        VopaSettings::setInstance(s);
        setVopaEngineOptions({.loopbackOnly = true});
        VopaClock::install(std::make_unique<VopaFakeClock>(when));
        prefs = std::make_shared<VopaPreferenceStore>(vopa_test::sandboxDir() + QStringLiteral("/phone-prefs.ini"));
        setVopaPreferenceStore(prefs);
        VopaTiming::setOverride(QStringLiteral("signal.heartbeat"), 600000);
        VopaTiming::setOverride(QStringLiteral("signal.heartbeatOpenRoom"), 600000);
        VopaTiming::setOverride(QStringLiteral("call.candidateDelay"), 200);
        DEBUGFLAG = true;
    }
    void init() {
        debug_reports.clear();
        server.signal().clearRecords();
        r = std::make_unique<Party>(QStringLiteral("2951"), QStringLiteral("김교사"), QStringLiteral("1950"));
        a = std::make_unique<Party>(QStringLiteral("2952"), QStringLiteral("박보호"), QStringLiteral("1951"));
        QVERIFY(QCoro::waitFor(r->service->connectToServer()));
        QVERIFY(QCoro::waitFor(a->service->connectToServer()));
    }
    void cleanup() {
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
        r.reset();
        a.reset();
        // Candidates still waiting for their delay finish (their client is gone) before the next test.
        QTest::qWait(400);
        // The relay forgets the closed sockets before the next call.
        QVERIFY(vopa_test::waitUntil([&] { return server.callRelay().registeredIds().isEmpty(); }, 5000));
    }
    void cleanupTestCase() {
        VopaClock::install(nullptr);
        setVopaPreferenceStore(nullptr);
        VopaTiming::clearOverrides();
    }

    // The caller's reaction to the call event word: a refusal of this call hangs up and asks for the
    // dialog once; a refusal of another call, or one while talking, does nothing; the word is
    // consumed every time by a caller and never by a callee.
    void callerReaction() {
        r->service->shouldExecFunction_Call_Trigger = QStringLiteral("CALL_REJECT");
        r->open(QStringLiteral("request"), QStringLiteral("teethtalk"), uuid, a->central.user, a->central.user.userCode);
        QVERIFY(r->service->isCalling());
        QCOMPARE(r->central.call, uuid);
        QCOMPARE(r->service->shouldExecFunction_Call_Trigger, QString()); // left over: cleared at the start

        auto refuse = [&](Party& p, const std::string& calluuid) {
            QSignalSpy changed(p.service.get(), &VOPA_SOCKETSERVICE_PROVIDER::changed);
            server.signal().pushRecord(
                ojson{{"connectionCode", "vtfc"}, {"callsignal", "reject"}, {"calluuid", calluuid}});
            QVERIFY(vopa_test::waitUntil([&] { return !changed.isEmpty(); }, 5000));
            QTest::qWait(50);
        };
        refuse(*r, "0d0d0d0d-old-call");
        QCOMPARE(r->service->shouldExecFunction_Call_Trigger, QString());
        QVERIFY(r->dialogs.isEmpty());

        refuse(*r, uuid.toStdString());
        QCOMPARE(r->service->shouldExecFunction_Call_Trigger, QString());
        QCOMPARE(r->dialogs, QStringList{QStringLiteral("박보호 님이 전화를 받을 수 없습니다.")});
        refuse(*r, uuid.toStdString());
        QCOMPARE(r->dialogs.size(), 1);
        QVERIFY(logged(QStringLiteral("PhoneScreen socketService.shouldExecFunction_Call_Trigger:: CALL_REJECT isTalking:false")));

        r->screen->dialogAction();
        QCOMPARE(r->closes, 1);
        QVERIFY(!r->service->isCalling());

        // While talking a refusal sets no word; any other word is consumed without effect.
        r->service->setIsTalking(true);
        refuse(*r, uuid.toStdString());
        QCOMPARE(r->dialogs.size(), 1);
        server.signal().pushRecord(ojson{{"connectionCode", "vtfc"}, {"callsignal", "readytotalk"}, {"calluuid", uuid.toStdString()}});
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("Trigger:: CALL_READY isTalking:true")); }));
        QCOMPARE(r->service->shouldExecFunction_Call_Trigger, QString());

        // A callee's screen leaves the word alone.
        a->open(QStringLiteral("accept"), QStringLiteral("teethtalk"), uuid, r->central.user, QStringLiteral("sess-75"));
        refuse(*a, uuid.toStdString());
        QCOMPARE(a->service->shouldExecFunction_Call_Trigger, QStringLiteral("CALL_REJECT"));
        QVERIFY(a->dialogs.isEmpty());
    }

    // A whole video call: R's request, A's acceptance then its offer, R's answer, both talking,
    // pictures on all four renderers, frames of other sessions ignored, R's bye and A closing 150 ms
    // later.
    void wholeCall() {
        QList<bool> offerBeforeAcceptance;
        const QMetaObject::Connection watch =
            connect(&server.signal(), &vts::SignalServer::recordReceived, this, [&](const vts::SignalRecord& rec) {
            if (rec.isJson() && rec.json.value("callsignal", std::string()) == "CALL_ACCEPTED")
                offerBeforeAcceptance.append(!relayFrames("offer").isEmpty());
        });
        const int acceptedBefore = int(NotificationsService::CALL_ACCEPTED_CALLS.count(uuid));
        placeCall();
        disconnect(watch);

        // The records as the signal server got them.
        const QByteArrayList requests = signalTexts("vtfc");
        QVERIFY(requests.size() >= 2);
        const QByteArray request = QByteArray::fromStdString(vopaSignalText(
            VopaCallRecords::request(r->central, r->screen->callOfRecords(), a->central.user, when)));
        QCOMPARE(requests.at(0), request.left(request.size() - 1) + ",\"qid\":" + QByteArray::number(expectedQid(request)) +
                                     ",\"buildnumber\":352}");
        const QByteArray acceptance = J("{'connectionCode':'vtfc','calltype':'facetalk','callsignal':'CALL_ACCEPTED',"
                                        "'sessionId':'sess-75','calluuid':'5b7c1e2d-3f4a-4b6c-8d9e-0a1b2c3d4e5f',"
                                        "'reciver':'2952','uuid':'dev-2952','username':'박보호',"
                                        "'userimage':'https://127.0.0.1/files/user/img-2952','usercode':'2952',"
                                        "'groupcode':'1950','date':'2026-12-15 09:30:05.042'}");
        QCOMPARE(requests.at(1), acceptance.left(acceptance.size() - 1) + ",\"qid\":" +
                                     QByteArray::number(expectedQid(acceptance)) + ",\"buildnumber\":352}");
        QCOMPARE(offerBeforeAcceptance, QList<bool>{false});
        QCOMPARE(NotificationsService::CALL_ACCEPTED_CALLS.count(uuid), acceptedBefore + 1);

        // A offered (session <A>_<uuid>, with the camera), R answered.
        const QList<ojson> offers = relayFrames("offer");
        QCOMPARE(offers.size(), 1);
        QVERIFY(offers.first()["data"]["from"] == ojson("2952"));
        QVERIFY(offers.first()["data"]["session_id"] == ojson("2952_" + uuid.toStdString()));
        QVERIFY(offers.first()["data"]["media"] == ojson("video"));
        QCOMPARE(a->capture.screenRequests, 0);
        QVERIFY(vopa_test::waitUntil([&] { return !relayFrames("answer").isEmpty(); }, 10000));
        QCOMPARE(relayFrames("answer").size(), 1);
        QVERIFY(relayFrames("answer").first()["data"]["from"] == ojson("2951"));
        QVERIFY(!r->screen->_inviting || !a->screen->_inviting);
        // The server's "readytotalk" reached the caller, whose screen consumed it.
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("Trigger:: CALL_READY")); }, 5000));
        QCOMPARE(r->service->shouldExecFunction_Call_Trigger, QString());

        // Pictures on both sides: the peer's and the own preview.
        const bool pictures = vopa_test::waitUntil([&] {
            return r->screen->_remoteRenderer->framesReceived() >= 20 && a->screen->_remoteRenderer->framesReceived() >= 20 &&
                   r->screen->_localRenderer->framesReceived() >= 5 && a->screen->_localRenderer->framesReceived() >= 5;
        }, 30000);
        QVERIFY2(pictures, qPrintable(QStringLiteral("remote R %1 A %2, local R %3 A %4")
                                          .arg(r->screen->_remoteRenderer->framesReceived())
                                          .arg(a->screen->_remoteRenderer->framesReceived())
                                          .arg(r->screen->_localRenderer->framesReceived())
                                          .arg(a->screen->_localRenderer->framesReceived())));
        QVERIFY(!r->screen->_remoteRenderer->currentFrame().isNull());
        QVERIFY(!a->screen->_localRenderer->currentFrame().isNull());
        // They keep coming: a capture whose branch stalled stops a few frames in. The peer's sound
        // comes through both ways too (the capture's audio branch is tapped the same way).
        const auto counts = [&] {
            return QList<qint64>{r->screen->_remoteRenderer->framesReceived(), a->screen->_remoteRenderer->framesReceived(),
                                 r->screen->_localRenderer->framesReceived(), a->screen->_localRenderer->framesReceived(),
                                 r->screen->_session->peerConnection->remoteStream()->audioBuffers(),
                                 a->screen->_session->peerConnection->remoteStream()->audioBuffers()};
        };
        const QList<qint64> before = counts();
        const bool flowing = vopa_test::waitUntil([&] {
            const QList<qint64> now = counts();
            for (qsizetype i = 0; i < now.size(); ++i)
                if (now[i] < before[i] + 10)
                    return false;
            return true;
        }, 30000);
        QVERIFY2(flowing, qPrintable(QStringLiteral("pictures remote R A, local R A, sound R A: before %1, now %2")
                                         .arg(QDebug::toString(before), QDebug::toString(counts()))));
        QVERIFY(a->screen->_inviting == false && a->screen->_callConnected && r->screen->_callConnected);
        QVERIFY(r->screen->_timerStarted && a->screen->_timerStarted);

        // An answer and a bye of another session change nothing.
        server.wsPush(J("{'type':'bye','data':{'session_id':'2953_other','from':'2953'}}"));
        server.wsPush(J("{'type':'answer','data':{'to':'2952','from':'2953','description':{'sdp':'v=0','type':'answer'},"
                        "'session_id':'2953_other','media':'facetalk'}}"));
        QTest::qWait(300);
        QVERIFY(r->screen->_session && a->screen->_session);
        QCOMPARE(r->closes + a->closes, 0);

        // R hangs up: A's screen closes 150 ms after the bye.
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(r->screen->_hangUp());
        QVERIFY(vopa_test::waitUntil([&] { return a->closes == 1; }, 5000));
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!a->screen->_session && !a->screen->_callConnected);
        QVERIFY(!a->screen->_remoteRenderer->source() && !a->screen->_localRenderer->source());
        QVERIFY(!r->service->isTalking());
        QCOMPARE(r->closes, 0); // the side that hangs up closes through its own end button
    }

    // The relay closes A's socket while its screen is shown: the end-of-call record goes out once in
    // the place of the client-state record, the service's own record comes back, the screen closes once.
    void relayClosesTheSocket() {
        placeCall();
        const VOPA_SOCKETSERVICE_PROVIDER::SharedSignal base = a->service->clientStateRecordShared();
        server.signal().clearRecords();
        QVERIFY(server.callRelay().closeClient(QStringLiteral("2952")));
        QVERIFY(vopa_test::waitUntil([&] { return a->closes == 1; }, 10000));
        const QByteArray built = J("{'connectionCode':'vsc','buildnumber':352,'description':'self','uuid':'dev-2952',"
                                   "'usercode':'2952','username':'박보호','groupcode':'phonescreen.endcall','roomcode':'',"
                                   "'msgcode':'CALL_ENDED','state':'online','appinfo':'','date':'2026-12-15 09:30:05.042',"
                                   "'issubwindow':false}");
        QByteArray wire = built;
        wire.replace("\"description\":\"self\"", "\"description\":\"\"");
        wire = wire.left(wire.size() - 1) + ",\"qid\":" + QByteArray::number(expectedQid(built)) + "}";
        QCOMPARE(signalTexts("vsc"), QByteArrayList{wire});
        QCOMPARE(a->service->clientStateRecordShared(), base);
        QVERIFY(!a->service->isTalking() && !a->service->isCalling());
        QCOMPARE(a->central.call, QString());
        QVERIFY(logged(QStringLiteral("ZORV_CloseWebRTC()")));
        // R hears "leave" and closes too; A's screen is not closed twice.
        QVERIFY(vopa_test::waitUntil([&] { return r->closes == 1; }, 5000));
        QTest::qWait(300);
        QCOMPARE(a->closes, 1);
        QCOMPARE(signalTexts("vsc").size(), 1);
    }

    // A third user's offer for this call is refused with "bye" before any capture.
    void thirdUsersOfferRefused() {
        r->open(QStringLiteral("request"), QStringLiteral("facetalk"), uuid, a->central.user, a->central.user.userCode);
        detach(r->screen->outGoingCall());
        QVERIFY(vopa_test::waitUntil([&] { return server.callRelay().registeredIds().contains("2951"); }));
        TestMediaCapture thirdCapture;
        User third = FakeCallCentralState::person(QStringLiteral("2953"), QStringLiteral("최학생"), QStringLiteral("1951"));
        Signaling intruder(third, QStringLiteral("facetalk"), uuid, QSizeF(640, 360), nullptr, nullptr);
        intruder.capture = &thirdCapture;
        QCoro::waitFor(intruder.connect());
        QCoro::waitFor(intruder.invite(QStringLiteral("2951"), QStringLiteral("video"), false));
        QVERIFY(vopa_test::waitUntil([&] {
            for (const ojson& f : relayFrames("bye"))
                if (f["data"]["from"] == "2951" && f["data"]["session_id"] == "2953_" + uuid.toStdString())
                    return true;
            return false;
        }, 10000));
        QVERIFY(logged(QStringLiteral("offer from 2953 for 2953_") + uuid + QStringLiteral(" refused")));
        QCOMPARE(r->capture.cameraRequests, 0);
        QVERIFY(!r->screen->_session);
        QVERIFY(r->screen->_signaling && !r->screen->_signaling->localStream);
        QVERIFY(!r->service->isTalking());
        QCOMPARE(r->closes, 0);
        QCoro::waitFor(intruder.close());

        // The screen goes first: the close notice that follows resets the flags and sends nothing.
        server.signal().clearRecords();
        r->screen->dispose();
        QCOMPARE(r->central.call, QString());
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("ZORV_CloseWebRTC()")); }, 5000));
        QTest::qWait(200);
        QVERIFY(signalTexts("vsc").isEmpty());
        QCOMPARE(r->closes, 0);
        QVERIFY(!r->service->isCalling());
    }
};

VOPA_TEST_MAIN(TestPhoneScreenCall)
#include "tst_phone_screen_call.moc"
