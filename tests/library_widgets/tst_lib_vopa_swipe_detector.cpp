/*
 * Checks a wrapper around a chat bubble that slides left under a drag and calls back with its
 * message when the drag ends far enough out. Some tests call tapDown, dragStart, dragUpdate and
 * dragEnd in that order with made-up timestamps, which makes speeds exact; others send mouse
 * events through a shown window. The debug flag and the list of debug lines are globals, so both
 * are reset around every test.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_swipe_detector.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestSwipeDetector : public QObject {
    Q_OBJECT

    struct Fixture {
        int swipes = 0;
        nlohmann::ordered_json swiped;
        int taps = 0;
        std::unique_ptr<VopaSwipeDetector> detector;
        // The callbacks capture this Fixture by address, so it has to stay where it was built:
        // moving it would leave the detector writing to the old counters.
        Fixture() {
            nlohmann::ordered_json msg = {{"code", "42"}, {"text", "안녕"}};
            auto* bubble = new QLabel(u"말풍선: 안녕하세요"_s);
            bubble->setAlignment(Qt::AlignCenter);
            bubble->setStyleSheet(u"background: #6EA9E6; color: white;"_s);
            detector = std::make_unique<VopaSwipeDetector>(
                msg, bubble,
                [this](const nlohmann::ordered_json& m) {
                    ++swipes;
                    swiped = m;
                },
                [this] { ++taps; });
            detector->resize(300, 40);
        }
    };

    // A drag made of equal steps adding up to `total` (negative = left), 200 ms long.
    static void drag(VopaSwipeDetector& d, double total, int steps) {
        // The gesture is left open: the caller reads the offset first and then calls dragEnd
        // itself, because the end decides the swipe and starts the slide back.
        d.tapDown();
        d.dragStart(QPointF(200, 10), 1000);
        // A total of -200 in 10 steps gives moves of -20 each, stamped 1020, 1040 and so on up to
        // 1200.
        const double step = total / steps;
        for (int i = 1; i <= steps; ++i)
            d.dragUpdate(QPointF(200 + step * i, 10), step, 1000 + 200 * i / steps);
    }

private slots:
    void init() {
        // The flag is on for every test, and the list starts empty so that a test sees just the
        // lines of its own gesture.
        DEBUGFLAG = true;
        debug_reports.clear();
    }
    void cleanup() {
        DEBUGFLAG = false;
        debug_reports.clear();
    }

    void thresholds_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("swipes");
        QTest::addColumn<double>("offsetBeforeEnd");
        // This row and the next pin the threshold between 79 and 79.5, a little before the stop at
        // 80, so a drag need not reach the stop to fire.
        QTest::newRow("79.5 fires") << -79.5 << 3 << 1 << -79.5;
        QTest::newRow("79 does not") << -79.0 << 2 << 0 << -79.0;
        QTest::newRow("short") << -30.0 << 3 << 0 << -30.0;
        // Steps of -20 reach -80 after the fourth; the other six leave the offset there.
        QTest::newRow("200 stops at 80") << -200.0 << 10 << 1 << -80.0;
        // Movement to the right never takes the offset above zero.
        QTest::newRow("to the right") << 120.0 << 4 << 0 << 0.0;
    }
    void thresholds() {
        QFETCH(double, total);
        QFETCH(int, steps);
        QFETCH(int, swipes);
        QFETCH(double, offsetBeforeEnd);
        Fixture f;
        drag(*f.detector, total, steps);
        // This has to be read before dragEnd, after which the offset runs back to zero.
        QCOMPARE(f.detector->offset(), offsetBeforeEnd);
        f.detector->dragEnd();
        QCOMPARE(f.swipes, swipes);
        if (swipes)
            QCOMPARE(f.swiped.value("code", ""), "42");
        // The tap callback runs once per gesture, whether or not the drag turns into a swipe.
        QCOMPARE(f.taps, 1);
        // Ending the gesture clears the flag, so the next drag does not begin as already
        // triggered.
        QVERIFY(!f.detector->triggered());
        // The desktop asks for no haptic pulse.
        QCOMPARE(f.detector->hapticPulses(), 0);
    }

    void comingBackBeforeTheEndFiresNothing() {
        Fixture f;
        drag(*f.detector, -100, 5);
        QVERIFY(f.detector->triggered());
        // The drag went 100 left but the offset stopped at -80, so 10 back leaves -70, short of
        // the threshold. Being triggered is not final until dragEnd.
        f.detector->dragUpdate(QPointF(150, 10), 10, 1300);
        f.detector->dragEnd();
        QCOMPARE(f.swipes, 0);
    }

    void slidesBackAfterTheDrag() {
        Fixture f;
        f.detector->show();
        drag(*f.detector, -60, 3);
        // The bubble itself moves by the offset, inside a detector that stays in place.
        QCOMPARE(f.detector->child()->x(), -60);
        f.detector->dragEnd();
        // The way back takes time, so the test keeps polling for up to two seconds rather than
        // reading the offset at once.
        QVERIFY(vopa_test::waitUntil([&] { return f.detector->offset() == 0.0; }, 2000));
        QCOMPARE(f.detector->child()->x(), 0);
    }

    void diagnostics_data() {
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<QString>("line");
        // From x 200 to 170 is 30 to the left, under the minimum of 50.
        QTest::newRow("short") << QPointF(170, 10) << qint64(1100)
                               << u"[DEBUG] SWIPE DEBUG | Displacement too short. Real: 30.0 - Min: 50.0"_s;
        QTest::newRow("slanted") << QPointF(120, 100) << qint64(1100)
                                 << u"[DEBUG] SWIPE DEBUG | Cross axis displacemnt bigger than limit. Real: 80.0 - "
                                    "Limit: 67.5"_s;
        // 60 pixels in 500 ms make 120 per second. The distance passes the minimum of 50, so it is
        // the speed of 300 that is missed.
        QTest::newRow("slow") << QPointF(140, 10) << qint64(1500)
                              << u"[DEBUG] SWIPE DEBUG | Swipe velocity too slow. Real: 120.0 - Min: 300.0"_s;
        // 100 pixels in 100 ms make 1000 per second, and the empty string stands for no report at
        // all.
        QTest::newRow("fast enough") << QPointF(100, 10) << qint64(1100) << QString();
    }
    void diagnostics() {
        QFETCH(QPointF, end);
        QFETCH(qint64, endMs);
        QFETCH(QString, line);
        Fixture f;
        f.detector->tapDown();
        f.detector->dragStart(QPointF(200, 10), 1000);
        // A single update covers the whole way, and its delta is worked out from the end point so
        // that position and delta agree.
        f.detector->dragUpdate(end, end.x() - 200, endMs);
        f.detector->dragEnd();
        // Comparing with a list of one also proves that a failed gesture reports one reason and no
        // second one.
        if (line.isEmpty())
            QVERIFY(debug_reports.isEmpty());
        else
            QCOMPARE(debug_reports, QStringList{line});
    }

    void mouseDragSwipes() {
        Fixture f;
        f.detector->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.detector.get()));
        QTest::mousePress(f.detector.get(), Qt::LeftButton, {}, QPoint(250, 20));
        // Twelve moves of 10 bring the pointer from 250 to 130, which is 120 to the left and well
        // past the stop at 80.
        for (int x = 240; x >= 130; x -= 10) {
            // A move has no button that changed, hence NoButton, but it lists the left one as
            // held, which is what marks it as part of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 20), f.detector->mapToGlobal(QPointF(x, 20)),
                             Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(f.detector.get(), &move);
        }
        QCOMPARE(f.detector->offset(), -80.0);
        // The picture is taken before the release, while the bubble is still held at its stop.
        vopa_test::saveGrab(f.detector.get(), u"swipe_mid_drag"_s);
        QTest::mouseRelease(f.detector.get(), Qt::LeftButton, {}, QPoint(130, 20));
        QCOMPARE(f.swipes, 1);
    }

    // The bubble's own controls get their clicks and selections; a leftward drag that starts on
    // a button swipes and clicks nothing.
    void bubbleKeepsItsClicksAndSelection() {
        // The counters are declared before the detector because its callback and the click handler
        // hold references to them.
        int swipes = 0;
        int clicks = 0;
        auto* bubble = new QWidget;
        auto* v = new QVBoxLayout(bubble);
        auto* text = new QLabel(u"선택할 수 있는 말풍선 글"_s, bubble);
        text->setObjectName(u"bubbleText"_s);
        // Selectable text makes the label handle mouse drags itself, so label and detector both
        // have a claim on the same movement.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* button = new QPushButton(u"열기"_s, bubble);
        v->addWidget(text);
        v->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        VopaSwipeDetector detector({{"code", "7"}}, bubble, [&swipes](const nlohmann::ordered_json&) { ++swipes; });
        detector.resize(300, 100);
        detector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&detector));

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(swipes, 0);

        // A selection dragged to the right stays the text's.
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
        // The pointer runs nearly the full width to the right, which selects text and must leave
        // the bubble unmoved.
        QTest::mouseMove(text, QPoint(text->width() - 2, text->height() / 2));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, text->height() / 2));
        QVERIFY(text->hasSelectedText());
        QCOMPARE(detector.offset(), 0.0);

        // A leftward drag on the button is a swipe.
        const QPoint start(button->width() - 5, button->height() / 2);
        // The press lands near the button's right edge to leave room for the 120 pixels to the
        // left.
        QTest::mousePress(button, Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= 120; dx += 10)
            QTest::mouseMove(button, start - QPoint(dx, 0));
        QCOMPARE(detector.offset(), -80.0);
        // Once the drag counts as a swipe the button is no longer held down, so the release below
        // adds no click and the count stays at 1.
        QVERIFY(!button->isDown());
        QTest::mouseRelease(button, Qt::LeftButton, {}, start - QPoint(120, 0));
        QCOMPARE(swipes, 1);
        QCOMPARE(clicks, 1);
    }
};

VOPA_TEST_MAIN(TestSwipeDetector)
#include "tst_lib_vopa_swipe_detector.moc"
