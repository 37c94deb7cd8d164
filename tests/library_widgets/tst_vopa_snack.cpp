/*
 * Tests the life of the snack overlay: one box at a time in a window, taken down when its hold
 * time, completer or progress ends the wait. showVopaCommonTextSnack() returns a task while the
 * box is already up, so tests inspect it through vopaCurrentSnack(), run the event loop until the
 * task is ready and check that the slot is empty. VopaTiming overrides change the real waits, and
 * SteppingClock replaces the clock where progress limits are measured. Log lines, found with
 * logged(), tell how a wait ended. init() and cleanup() reset the shared state around every test.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// A clock that moves 100 ms each time it is read, and can act on each reading.
class SteppingClock : public VopaClock {
public:
    // Time passes by reading, not by waiting, so limits of several seconds are reached quickly and
    // the number of reads is exact. The method is const, hence the mutable fields. onRead runs
    // after the step but before the time is returned, so what it changes is in place when the
    // reader goes on.
    QDateTime now() const override {
        ++reads;
        t = t.addMSecs(100);
        if (onRead)
            onRead(reads);
        return t;
    }
    mutable int reads = 0;
    mutable QDateTime t = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    std::function<void(int)> onRead;
};

// Matches part of a line, so text the logger puts around the message does not matter.
bool logged(const QString& text) {
    for (const QString& line : debug_reports)
        if (line.contains(text))
            return true;
    return false;
}

} // namespace

class TestVopaSnack : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase() { DEBUGFLAG = true; }
    void init() {
        debug_reports.clear();
        VopaTiming::clearOverrides();
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        window->show();
    }
    void cleanup() {
        // QtTest calls cleanup() after a failed test too, so shared state is reset here and not at
        // the end of each test. The overlay goes first, while the window it sits in still exists.
        removeVopaSnackOverlay();
        window.reset();
        VopaClock::install(nullptr);
        VopaTiming::clearOverrides();
    }

    void plainSnackShowsTextThenCheckAndGoes() {
        // Paint once first: the first Korean text loads the fonts, which can take a while.
        {
            AnimatedIconOverlay warm(QStringLiteral("준비 중···"), QSizeF(100, 100), {}, window.get());
            // grab() paints at once, without the event loop, and the box is gone again before the
            // timed part starts.
            warm.grab();
        }
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 3000);
        VopaTiming::setOverride(QStringLiteral("snack.textPhase"), 200);
        QElapsedTimer timer;
        timer.start();
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("준비 중···"), QSizeF(100, 100),
                                            QPointF(150, 300));
        auto* box = qobject_cast<AnimatedIconOverlay*>(vopaCurrentSnack());
        QVERIFY(box);
        // Bottom edge at the offset's distance from the window's bottom.
        QCOMPARE(box->geometry(), QRect(150, 600 - 300 - 100, 100, 100));
        QVERIFY(box->textPhase());
        QVERIFY(!box->showsCheckMark());
        // The first condition short-circuits, so box is not read once the snack is gone. A hold of
        // 3000 ms against a text phase of 200 leaves ample time to see the check mark.
        QVERIFY(vopa_test::waitUntil([&] { return !vopaCurrentSnack() || !box->textPhase(); }, 5000));
        QVERIFY(vopaCurrentSnack());
        QVERIFY(box->showsCheckMark());
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 8000));
        // 3000 · 0.95 = 2850. The timer was started before the snack, so its reading includes the
        // whole hold.
        QVERIFY(timer.elapsed() >= 2850); // coarse timers may fire up to 5 % early
        QVERIFY(!vopaCurrentSnack());
        QVERIFY(logged(QStringLiteral("[GlobalSnack] 전역 오버레이 제거 완료")));
    }

    void completerThatNeverCompletesTimesOut() {
        VopaTiming::setOverride(QStringLiteral("snack.completerTimeout"), 80);
        VopaCompleter completer;
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), &completer);
        QVERIFY(vopaCurrentSnack());
        // Nothing completes the completer, so the 80 ms limit has to end the wait. The 3000 ms
        // here just keep the test from hanging.
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        QVERIFY(logged(QStringLiteral("[Snack] completer 타임아웃 발생")));
        QVERIFY(!vopaCurrentSnack());
    }

    void completerEndsTheWaitEarly() {
        // With a limit of 20 s, an end within 2 s must come from complete() and not from the
        // timeout.
        VopaTiming::setOverride(QStringLiteral("snack.completerTimeout"), 20000);
        VopaCompleter completer;
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), &completer);
        QTest::qWait(30);
        QVERIFY(vopaCurrentSnack());
        QElapsedTimer timer;
        timer.start();
        completer.complete();
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(!logged(QStringLiteral("타임아웃")));
        QVERIFY(!vopaCurrentSnack());
    }

    void completerErrorIsLoggedNotPassedOn() {
        VopaCompleter completer;
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("uploading"), QSizeF(100, 100),
                                            QPointF(150, 300), &completer);
        completer.completeError(QStringLiteral("disk full"));
        // The error ends the wait like a normal completion: the task becomes ready, and the
        // message is left in the log.
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        QVERIFY(logged(QStringLiteral("[SnackBar 예외 발생] disk full\n")));
        QVERIFY(!vopaCurrentSnack());
    }

    void progressAlreadyCompleteEndsAtOnce() {
        VopaProgressNotifier progress(1.0);
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), {}, &progress);
        // Checked before the event loop runs: a value already at 1.0 must not cost even one poll.
        QVERIFY(task.isReady());
        QVERIFY(!vopaCurrentSnack());
    }

    // The poll reads the clock once per 100-ms wait: standing still at 0.5 ends after a little more than 3 s.
    void progressStandingStillEndsAfterThreeSeconds() {
        VopaTiming::setOverride(QStringLiteral("snack.progressPoll"), 1);
        auto clock = std::make_unique<SteppingClock>();
        // A raw pointer is kept to read the count, because ownership moves into VopaClock. It
        // stays usable until cleanup() installs another clock.
        SteppingClock* c = clock.get();
        VopaClock::install(std::move(clock));
        VopaProgressNotifier progress(0.5);
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), {}, &progress);
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 10000));
        QVERIFY(logged(QStringLiteral("[Snack] progressNotifier 3초 이상 멈춤 - 강제 종료")));
        QVERIFY(!logged(QStringLiteral("전체 타임아웃")));
        // Start reading plus 31 polls: 3.1 s of fake time.
        QCOMPARE(c->reads, 32);
        QVERIFY(!vopaCurrentSnack());
    }

    // Rising by 0.05 every second never stalls and runs into the 10-s limit.
    void progressRisingSlowlyRunsIntoTheTotalLimit() {
        VopaTiming::setOverride(QStringLiteral("snack.progressPoll"), 1);
        VopaProgressNotifier progress(0.0);
        auto clock = std::make_unique<SteppingClock>();
        SteppingClock* c = clock.get();
        // Ten readings are one second of fake time, well inside the 3 s stall limit, so every rise
        // comes soon enough to start that limit afresh.
        c->onRead = [&progress](int reads) {
            if (reads % 10 == 0)
                progress.setValue(progress.value() + 0.05);
        };
        VopaClock::install(std::move(clock));
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), {}, &progress);
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 20000));
        QVERIFY(logged(QStringLiteral("[Snack] progressNotifier 전체 타임아웃 발생")));
        QVERIFY(!logged(QStringLiteral("3초 이상 멈춤")));
        // The start reading plus 101 polls make 10.1 s, the first time above 10. Readings 10, 20
        // and so on up to 100 have raised the value ten times, to about 0.5, so completion cannot
        // have ended the wait.
        QCOMPARE(c->reads, 102);
        QVERIFY(progress.value() < 1.0);
    }

    void progressReachingOneEndsTheWait() {
        VopaTiming::setOverride(QStringLiteral("snack.progressPoll"), 5);
        VopaProgressNotifier progress(0.2);
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(150, 300), {}, &progress);
        auto* box = qobject_cast<AnimatedIconOverlay*>(vopaCurrentSnack());
        QVERIFY(box);
        QVERIFY(box->showsRing());
        QCOMPARE(box->percentText(), QStringLiteral("20%"));
        progress.setValue(1.0);
        // No event loop runs between setValue() and these checks, so the box must react to the
        // notifier directly. The poll ends the wait afterwards.
        QVERIFY(!box->textPhase());
        QVERIFY(box->showsCheckMark());
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        QVERIFY(!vopaCurrentSnack());
    }

    void percentText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Percentages round up: 42.1 gives 43, and 99.9 gives 100 before the work is done. At
        // exactly 1.0 the text is empty, not 100%.
        QTest::newRow("0.421 rounds up") << 0.421 << "43%";
        QTest::newRow("0.999 shows 100") << 0.999 << "100%";
        QTest::newRow("zero") << 0.0 << "0%";
        QTest::newRow("done shows no ring") << 1.0 << "";
    }
    void percentText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        VopaProgressNotifier progress(value);
        // Built directly, since showVopaCommonTextSnack() with a progress of 1.0 would be over
        // before there was a box to look at.
        AnimatedIconOverlay box(QStringLiteral("x"), QSizeF(100, 100), &progress, window.get());
        QCOMPARE(box.percentText(), text);
    }

    // A second snack replaces the first at once; the first call's end leaves the second alone.
    void secondSnackReplacesFirstAndKeepsItsOwnTime() {
        // The first snack holds for 60 ms while the second waits on a completer, so the first call
        // ends with the second box still up.
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 60);
        VopaTiming::setOverride(QStringLiteral("snack.completerTimeout"), 20000);
        auto first = showVopaCommonTextSnack(window.get(), QStringLiteral("실패."), QSizeF(100, 100), QPointF(0, 0));
        // QPointer turns null when the box is deleted, so the check below works whether the
        // replaced box is hidden or already destroyed.
        QPointer<QWidget> firstBox = vopaCurrentSnack();
        QVERIFY(firstBox);
        VopaCompleter completer;
        auto second = showVopaCommonTextSnack(window.get(), QStringLiteral("보내기 실패!"), QSizeF(100, 100),
                                              QPointF(0, 0), &completer);
        QVERIFY(!firstBox || firstBox->isHidden());
        QPointer<QWidget> secondBox = vopaCurrentSnack();
        QVERIFY(secondBox);
        QVERIFY(vopa_test::waitUntil([&] { return first.isReady(); }, 3000));
        // The first call must take down its own box alone. Clearing whatever the slot holds would
        // remove the second snack too early.
        QCOMPARE(vopaCurrentSnack(), secondBox.data());
        completer.complete();
        QVERIFY(vopa_test::waitUntil([&] { return second.isReady(); }, 3000));
        QVERIFY(!vopaCurrentSnack());
    }

    void goneContextShowsNothingButClearsTheSlot() {
        VopaCompleter completer;
        VopaTiming::setOverride(QStringLiteral("snack.completerTimeout"), 20000);
        auto shown = showVopaCommonTextSnack(window.get(), QStringLiteral("박스 보내기!"), QSizeF(100, 100),
                                             QPointF(0, 0), &completer);
        QVERIFY(vopaCurrentSnack());
        QPointer<QWidget> gone = new QWidget;
        delete gone.data();
        // The QPointer cleared itself on the delete, so the context is null here. Nothing can be
        // shown, yet the request still takes down the snack before it.
        auto task = showVopaCommonTextSnack(gone, QStringLiteral("x"), QSizeF(100, 100), QPointF(0, 0));
        QVERIFY(task.isReady());
        QVERIFY(!vopaCurrentSnack());
        // The first call still refers to the completer, a local, so it is completed and its task
        // finished before both go out of scope.
        completer.complete();
        QVERIFY(vopa_test::waitUntil([&] { return shown.isReady(); }, 3000));
    }

    void removingAnEmptySlotLogsNothing() {
        removeVopaSnackOverlay();
        // init() emptied the list, so a removal message written without a box to remove would show
        // here.
        QVERIFY(debug_reports.isEmpty());
    }

    void tapRemovesTheSnack() {
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 400);
        auto task = showVopaCommonTextSnack(window.get(), QStringLiteral("x"), QSizeF(100, 100), QPointF(10, 10));
        QWidget* box = vopaCurrentSnack();
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        // The box goes with the tap, not with the end of the hold. The task must still finish
        // although its box is already gone.
        QVERIFY(!vopaCurrentSnack());
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
    }

    void checkSnackHoldsSixHundredMs() {
        VopaTiming::setOverride(QStringLiteral("snack.checkHold"), 80);
        QElapsedTimer timer;
        timer.start();
        auto task = showVopaCommonSnack(window.get(), QSizeF(60, 60), QPointF(170, 300));
        QVERIFY(vopaCurrentSnack());
        QCOMPARE(vopaCurrentSnack()->objectName(), QStringLiteral("vopaCheckSnack"));
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        // 80 · 0.95 = 76, the same allowance for coarse timers as in the plain snack test.
        QVERIFY(timer.elapsed() >= 76);
        QVERIFY(!vopaCurrentSnack());
    }

    // Code below the widgets (transfers) reaches the overlay through the host on the latest screen.
    void hostShowsOnTheMostRecentScreen() {
        installVopaKitServices();
        VopaSnackHost* host = VopaSnackHost::instance();
        QVERIFY(host);
        // The host takes no widget argument and works on currentScreenContext, so that must be set
        // before the size is asked for or a snack is shown.
        currentScreenContext = window.get();
        QCOMPARE(host->screenSize(), QSizeF(400, 600));
        VopaProgressNotifier progress(0.3);
        VopaCompleter completer;
        host->showTextSnack(QStringLiteral("uploading"), QSizeF(100, 100), QPointF(150, 300), &progress, &completer);
        QVERIFY(vopaCurrentSnack());
        QCOMPARE(vopaCurrentSnack()->window(), window.get());
        host->removeSnack();
        QVERIFY(!vopaCurrentSnack());
        // progress and completer are locals that the call was given by address. The wait is
        // completed and the event loop gets a turn before they are destroyed.
        completer.complete();
        QTest::qWait(5);
        // cleanup() deletes the window next, so the global must not go on naming it.
        currentScreenContext = nullptr;
    }
};

VOPA_TEST_MAIN(TestVopaSnack)
#include "tst_vopa_snack.moc"
