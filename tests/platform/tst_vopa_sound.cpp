/*
 * Checks how vopaSoundPlay turns a sound type into a sample and a volume, logs the call and treats
 * the output's answer. A recording output stands in for the real one, so the tests read the calls
 * back from its list and compare the debug log as text. The last test drives the desktop media
 * output itself and waits until it has answered.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_sound.h"
#include "platform/vopa_signal_state.h"

#include <QFile>

namespace {

// Records what would play.
class RecordingSound : public VopaSoundOutput {
public:
    // The body never suspends, and a QCoro task starts running as soon as it is called, so the
    // task is finished when play returns; the isReady checks below rely on that. The call is
    // recorded before the fail switch is read, so a failed play is listed too.
    QCoro::Task<bool> play(QString asset, double volume, QString* error) override {
        plays << qMakePair(asset, volume);
        if (fail && error)
            *error = QStringLiteral("no audio device");
        co_return !fail;
    }
    QList<QPair<QString, double>> plays;
    bool fail = false;
};

} // namespace

class TestVopaSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DEBUGFLAG = true; }
    // Runs before each test function and each data row. A MONITOR_OFF reader left in place would
    // silence the tests that follow, and old log lines would upset the comparisons by first, last
    // or whole list.
    void init() {
        debug_reports.clear();
        VopaSignalState::setMonitorStateReader({});
    }

    void play_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        QTest::newRow("knock") << int(VopaSoundType::defaultKnock) << ":/sounds/effects/shock_cartoonish.mp3" << 0.5
                               << "VopaSoundType.defaultKnock";
        QTest::newRow("sent") << int(VopaSoundType::messageSent) << ":/sounds/effects/shock_cartoonish.mp3" << 0.1
                              << "VopaSoundType.messageSent";
        QTest::newRow("soft") << int(VopaSoundType::softKnock) << ":/sounds/effects/shock_soft.mp3" << 0.1
                              << "VopaSoundType.softKnock";
    }
    void play() {
        QFETCH(int, type);
        QFETCH(QString, asset);
        QFETCH(double, volume);
        QFETCH(QString, text);
        RecordingSound out;
        VopaSoundOutput::install(&out);
        auto task = vopaSoundPlay(VopaSoundType(type));
        QVERIFY(task.isReady());
        QCOMPARE(out.plays.size(), 1);
        QCOMPARE(out.plays.first().first, asset);
        QCOMPARE(out.plays.first().second, volume);
        QCOMPARE(debug_reports.last(), QStringLiteral("[DEBUG] vopa_soundplay() type: ") + text);
        QVERIFY(QFile::exists(asset));
        VopaSoundOutput::install(nullptr);
    }

    void silentWhileTheMonitorIsOff() {
        RecordingSound out;
        VopaSoundOutput::install(&out);
        VopaSignalState::setMonitorStateReader([] { return QStringLiteral("MONITOR_OFF"); });
        // Called without an argument, the type is defaultKnock, as the log line shows. The call is
        // logged even though nothing reaches the output.
        auto task = vopaSoundPlay();
        QVERIFY(out.plays.isEmpty());
        QCOMPARE(debug_reports, QStringList{QStringLiteral("[DEBUG] vopa_soundplay() type: VopaSoundType.defaultKnock")});
        VopaSoundOutput::install(nullptr);
    }

    void failureIsOnlyLogged() {
        RecordingSound out;
        out.fail = true;
        VopaSoundOutput::install(&out);
        auto task = vopaSoundPlay(VopaSoundType::messageSent);
        QVERIFY(task.isReady());
        QCOMPARE(debug_reports.first(), QStringLiteral("[DEBUG] ERROR vopa_soundplay() no audio device"));
        VopaSoundOutput::install(nullptr);
    }

    // The desktop player answers (started or an error) and never hangs, even with no audio device.
    void desktopPlayerAnswers() {
        VopaMediaSoundOutput out;
        bool done = false;
        bool started = false;
        QString error;
        // A lambda coroutine reaches its captures through the closure object, so run has to be a
        // named local that outlives the coroutine.
        auto run = [&]() -> QCoro::Task<void> {
            started = co_await out.play(QStringLiteral(":/sounds/effects/shock_soft.mp3"), 0.1, &error);
            done = true;
        };
        auto task = run();
        QVERIFY(vopa_test::waitUntil([&] { return done; }, 8000));
        QVERIFY(started || !error.isEmpty());
    }
};

VOPA_TEST_MAIN(TestVopaSound)
#include "tst_vopa_sound.moc"
