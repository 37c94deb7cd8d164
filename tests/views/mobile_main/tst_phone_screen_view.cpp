#include "support/fake_call_central_state.h"
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_proximity_sensor.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_wake_lock.h"
#include "views/mobile_main/view_vopa_phone_screen.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

using ojson = nlohmann::ordered_json;

// The call screen's widget and its controls against the loopback signal server and call relay.
class TestPhoneScreenView : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    std::unique_ptr<VopaSignalDispatch> dispatch;
    FakeCallCentralState central;
    VopaFakeWakeLock wakeLock;
    VopaFakeProximitySensor proximity;
    VopaFakePhoneCalls phone;
    VopaFakeAppLifecycle lifecycle;
    std::unique_ptr<QWidget> window;
    int closes = 0;
    const QString uuid = QStringLiteral("7e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b");

    User peer() const {
        User u = FakeCallCentralState::person(QStringLiteral("4801"), QStringLiteral("박<b>보호</b>"),
                                              QStringLiteral("1801"));
        u.userdesc = QStringLiteral("3학년 2반 <i>학부모</i>");
        return u;
    }

    // A screen over the window, not yet opened.
    std::unique_ptr<PhoneScreen> make(const QString& role, const QString& type) {
        return std::make_unique<PhoneScreen>(
            role, type, uuid, [this] { ++closes; }, QStringLiteral("4801"), peer(), window.get(), *fx->service, central,
            nullptr, PhoneScreenPlatform{&wakeLock, &proximity, &phone, &lifecycle});
    }
    static QStringList names(const QList<VopaCallButton*>& buttons) {
        QStringList out;
        for (VopaCallButton* b : buttons)
            out << b->objectName();
        return out;
    }
    void save(QWidget* w, const QString& name) {
        const QString dir = vopa_test::outputDir();
        QVERIFY(window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        Q_UNUSED(w);
    }
    // A screen that connects is removed only once its call websocket has opened, and the relay
    // has forgotten it before the next test.
    void removeConnected(std::unique_ptr<PhoneScreen>& s) {
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.callRelay().registeredIds().contains("4800"); }));
        s.reset();
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.callRelay().registeredIds().isEmpty(); }, 5000));
    }
    // Lets the entry animation finish.
    static void settle(PhoneScreen& s) { QVERIFY(vopa_test::waitUntil([&] { return s.entryValue() >= 1.0; })); }

private slots:
    void initTestCase() {
        // The labels in Korean, as the school's users see them.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // As at start-up: the ring tone's player is set up before the first call.
        VopaRingPlayer::prepare();
    }
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaSettings s = VopaSettings::instance();
        s.callPort = fx->server.callPort();
        s.caFile = vts::TestServer::caFile();
        VopaSettings::setInstance(s);
        VopaTls::install(vts::TestServer::caFile());
        dispatch = std::make_unique<VopaSignalDispatch>(*fx->service);
        QVERIFY(fx->run(fx->service->connectToServer()));
        central = FakeCallCentralState{};
        central.user = FakeCallCentralState::person(QStringLiteral("4800"), QStringLiteral("김교사"), QStringLiteral("1800"));
        central.device = QStringLiteral("dev-4800");
        central.build = 352;
        wakeLock.calls.clear();
        phone.asked.clear();
        closes = 0;
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 960);
        window->setStyleSheet(QStringLiteral("QMainWindow{background:#3b6ea5;}"));
        window->show();
    }
    void cleanup() {
        window.reset();
        dispatch.reset();
        fx.reset();
    }

    void intToTimeLeft_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("65") << 65 << "01:05";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "00:00";
    }
    void intToTimeLeft() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PhoneScreenState::intToTimeLeft(seconds), text);
    }

    // The button row by call type and platform; the voice call's own four; the camera switch on
    // phones only.
    void buttons_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<int>("voiceButtons");
        QTest::addColumn<bool>("cameraSwitch");
        const QStringList three = {"phoneScreenVideo", "phoneScreenMic", "phoneScreenHangUp"};
        QTest::newRow("video, desktop") << "facetalk" << false << three << 0 << false;
        QTest::newRow("video, phone") << "facetalk" << true << (QStringList{"phoneScreenSpeaker"} + three) << 0 << true;
        QTest::newRow("voice, desktop") << "teethtalk" << false << QStringList{"phoneScreenHangUp"} << 4 << false;
        QTest::newRow("voice, phone") << "teethtalk" << true << QStringList{"phoneScreenHangUp"} << 4 << false;
    }
    void buttons() {
        QFETCH(QString, type);
        QFETCH(bool, phone);
        QFETCH(QStringList, row);
        QFETCH(int, voiceButtons);
        QFETCH(bool, cameraSwitch);
        central.phone = phone;
        auto s = make(QStringLiteral("accept"), type);
        s->relayout();
        QCOMPARE(names(s->endCallButtons()), row);
        QCOMPARE(s->teethTalkButtons().size(), voiceButtons);
        QCOMPARE(s->cameraSwitchButton() != nullptr, cameraSwitch);
        if (voiceButtons) {
            QCOMPARE(s->teethTalkButtons()[0]->label(), QStringLiteral("얼굴보파"));
            QCOMPARE(s->teethTalkButtons()[1]->label(), QStringLiteral("음소거"));
            QCOMPARE(s->teethTalkButtons()[2]->label(), QStringLiteral("스피커"));
            QCOMPARE(s->teethTalkButtons()[3]->label(), QStringLiteral("화면 내림"));
        }
    }

    // Before the signalling client exists every device control is dimmed to 10 % and a no-op;
    // the names from the user record are plain text.
    void controlsBeforeTheClient() {
        central.phone = true;
        for (const QString& type : {QStringLiteral("facetalk"), QStringLiteral("teethtalk")}) {
            auto s = make(QStringLiteral("request"), type);
            s->relayout();
            QVERIFY(!s->state()->_signaling);
            QList<VopaCallButton*> controls = s->endCallButtons() + s->teethTalkButtons();
            for (VopaCallButton* b : controls) {
                if (b->objectName() == QLatin1String("phoneScreenHangUp") ||
                    b->objectName() == QLatin1String("phoneScreenVoiceMinimise"))
                    continue;
                QCOMPARE(b->iconColor().rgba(), 0x1AFFFFFFu);
                QTest::mouseClick(b, Qt::LeftButton);
            }
            QVERIFY(!s->state()->_signaling);
            QCOMPARE(s->state()->_controlsHidden, false);
            for (QLabel* l : s->findChildren<QLabel*>())
                if (l->text().contains(QLatin1Char('<')))
                    QCOMPARE(l->textFormat(), Qt::PlainText);
        }
    }

    // The voice layout: no time before the first second, the progress bar until connected; the
    // minimise button leaves only the chip, whose tap brings the screen back. Rendered at both sizes.
    void voiceLayout() {
        for (const QSize size : {QSize(1280, 960), QSize(390, 844)}) {
            window->resize(size);
            auto s = make(QStringLiteral("request"), QStringLiteral("teethtalk"));
            s->open();
            settle(*s);
            QVERIFY(!s->showsTime());
            QVERIFY(s->showsProgress());
            QCOMPARE(s->geometry(), window->rect());
            const QString tag = QString::number(size.width());
            save(s.get(), QStringLiteral("phone_screen_voice_ringing_") + tag);

            s->state()->_callSeconds = 65;
            s->state()->_callConnected = true;
            s->relayout();
            QVERIFY(s->showsTime());
            QVERIFY(!s->showsProgress());
            QCOMPARE(s->findChild<QLabel*>(QStringLiteral("phoneScreenTime"))->text(), QStringLiteral("01:05"));
            save(s.get(), QStringLiteral("phone_screen_voice_0105_") + tag);

            QTest::mouseClick(s->findChild<VopaCallButton*>(QStringLiteral("phoneScreenVoiceMinimise")), Qt::LeftButton);
            QVERIFY(s->chip());
            QCOMPARE(s->geometry().topLeft(), QPoint(24, 64));
            QVERIFY(s->endCallButtons().isEmpty());
            save(s.get(), QStringLiteral("phone_screen_chip_") + tag);
            QTest::mouseClick(s->chip(), Qt::LeftButton);
            QVERIFY(!s->chip());
            QCOMPARE(s->geometry(), window->rect());
            // The state's start asked for the microphone only and held the wake lock.
            QCOMPARE(proximity.listening(), 1);
            removeConnected(s);
            QCOMPARE(proximity.listening(), 0);
        }
    }

    // A video call: no header before the first second; tapping the large video hides the row and
    // the camera switch, tapping again shows them.
    void largeVideoTap() {
        central.phone = true;
        auto s = make(QStringLiteral("accept"), QStringLiteral("facetalk"));
        s->relayout();
        QVERIFY(!s->showsTime());
        s->state()->_callSeconds = 1;
        s->relayout();
        QVERIFY(s->showsTime());
        QCOMPARE(s->endCallButtons().size(), 4);
        QTest::mouseClick(s->largeVideo(), Qt::LeftButton, {}, QPoint(600, 500));
        QVERIFY(s->endCallButtons().isEmpty());
        QVERIFY(!s->cameraSwitchButton());
        QTest::mouseClick(s->largeVideo(), Qt::LeftButton, {}, QPoint(600, 500));
        QCOMPARE(s->endCallButtons().size(), 4);
        QVERIFY(s->cameraSwitchButton());
        // The small video swaps the two.
        QWidget* before = s->largeVideo();
        QTest::mouseClick(s->smallVideo(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(s->state()->_viewsSwapped);
        QVERIFY(s->largeVideo() != before);
    }

    // The hang-up control of the caller: the cancel record only while not talking; the flags reset
    // while the session is not connected; one close.
    void hangUp_data() {
        QTest::addColumn<bool>("talking");
        QTest::addColumn<int>("cancels");
        QTest::newRow("ringing") << false << 1;
        QTest::newRow("talking") << true << 0;
    }
    void hangUp() {
        QFETCH(bool, talking);
        QFETCH(int, cancels);
        auto s = make(QStringLiteral("request"), QStringLiteral("teethtalk"));
        s->state()->start();
        fx->service->setIsTalking(talking);
        QTest::mouseClick(s->findChild<VopaCallButton*>(QStringLiteral("phoneScreenHangUp")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return closes == 1; }, 5000));
        QTest::qWait(100);
        int seen = 0;
        for (const auto& r : fx->received("vtfc"))
            seen += r.json.value("callsignal", std::string()) == "cancel" ? 1 : 0;
        QCOMPARE(seen, cancels);
        QCOMPARE(SignalFixture::countLog("통화 취소 요청"), cancels);
        QCOMPARE(SignalFixture::countLog("통화 종료!!!!"), 1);
        QVERIFY(!fx->service->isCalling());
        QVERIFY(!fx->service->isTalking());
    }

    // Two refusals of this call show one dialog over the screen; its action closes the screen.
    void twoRefusalsOneDialog() {
        auto s = make(QStringLiteral("request"), QStringLiteral("teethtalk"));
        s->open();
        QVERIFY(vopa_test::waitUntil([&] { return !fx->received("vtfc").isEmpty(); }, 5000));
        for (int i = 0; i < 2; ++i) {
            fx->server.signal().pushRecord(ojson{{"connectionCode", "vtfc"}, {"callsignal", "reject"}, {"calluuid", uuid.toStdString()}});
            QVERIFY(vopa_test::waitUntil([&] { return s->dialog() != nullptr; }, 5000));
            QTest::qWait(100);
        }
        QCOMPARE(s->findChildren<QWidget*>(QStringLiteral("overlayEntry")).size(), 1);
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("phoneScreenDialogText"))->text(),
                 QStringLiteral("박<b>보호</b> 님이 전화를 받을 수 없습니다."));
        QTest::qWait(250);
        save(s.get(), QStringLiteral("phone_screen_dialog"));
        QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("phoneScreenDialogOk")), Qt::LeftButton);
        QCOMPARE(closes, 1);
        QVERIFY(!fx->service->isCalling());
        removeConnected(s);
    }

    // A hidden window turns the camera off and stores "cam_state" only on phones.
    void hiddenWindow_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void hiddenWindow() {
        QFETCH(bool, phone);
        central.phone = phone;
        fx->prefs->remove(QStringLiteral("cam_state"));
        auto s = make(QStringLiteral("accept"), QStringLiteral("facetalk"));
        s->state()->start();
        s->state()->_prefs = fx->prefs.get();
        auto* client = new Signaling(central.user, QStringLiteral("facetalk"), uuid, QSizeF(390, 844), {}, {}, s->state());
        s->state()->_signaling = client;
        const bool camera = client->getCamState();
        lifecycle.report(VopaAppLifecycleState::hidden);
        lifecycle.report(VopaAppLifecycleState::paused);
        QCOMPARE(fx->prefs->contains(QStringLiteral("cam_state")), phone);
        if (phone)
            QCOMPARE(fx->prefs->value(QStringLiteral("cam_state")).toBool(), camera);
    }

    // The callee connects after the first frame; removing the screen releases the wake lock, closes
    // the client (the relay forgets it) and clears the call id.
    void release() {
        auto s = make(QStringLiteral("accept"), QStringLiteral("facetalk"));
        s->open();
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.callRelay().registeredIds().contains("4800"); }));
        QCOMPARE(central.call, uuid);
        QVERIFY(wakeLock.held());
        QCOMPARE(phone.asked, (QStringList{"denied? camera", "denied? microphone"}));
        // The callee's invite finds no caller at the relay and ends; its tasks finish first.
        vopa_test::waitUntil([&] { return closes > 0; }, 5000);
        QTest::qWait(400);
        s.reset();
        QCOMPARE(wakeLock.calls, (QStringList{"enable", "release"}));
        QCOMPARE(central.call, QString());
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.callRelay().registeredIds().isEmpty(); }, 5000));
        QCOMPARE(SignalFixture::countLog("PhoneScreen.disposed"), 1);
    }
};

VOPA_TEST_MAIN(TestPhoneScreenView)
#include "tst_phone_screen_view.moc"
