/*
 * Checks the shared painter holder and the stroke controller through what a caller can observe:
 * pen settings, the stroke list, undo and redo, change notices and rendered pixels. Strokes run
 * through beginStroke, extendStroke and endStroke with invented timestamps, so widths that follow
 * speed do not depend on the machine. The first case works on the one holder that create() hands
 * out; the others each build a controller of their own and share no state.
 */
#include "support/vopa_test.h"

#include "library_statusManager/provider/boxPaintingProvider.h"
#include "platform/vopa_free_hand_canvas.h"

#include <QSignalSpy>

// The painter state holder, and the stroke model under both hand-drawing panels.
class TestBoxPaintingProvider : public QObject {
    Q_OBJECT

    static void stroke(VopaFreeHandController& c, QList<QPointF> points) {
        // The first point is at 0 ms and each later one 16 ms on, so three points carry 0, 16 and
        // 32. The list comes by value because takeFirst removes the start from it, and it must
        // hold at least one point.
        qint64 ms = 0;
        c.beginStroke(points.takeFirst(), ms);
        for (const QPointF& p : points)
            c.extendStroke(p, ms += 16);
        c.endStroke();
    }

private slots:
    void builtTwiceIsOneHolderReinitialised() {
        BOX_PAINTING_PROVIDER& first = BOX_PAINTING_PROVIDER::create();
        QCOMPARE(first.painterController->freeStyleStrokeWidth(), 5.0);
        QCOMPARE(first.painterController->freeStyleColor().rgba(), 0xFFF44336u);
        QCOMPARE(first.painterController->freeStyleMode(), VopaFreeStyleMode::none);
        QVERIFY(first.painterController->zoomEnabled());
        QCOMPARE(first.painterController->minScale(), 0.2);
        QCOMPARE(first.painterController->maxScale(), 5.0);
        QCOMPARE(first.shapePaint.color().rgba(), 0xFFF44336u);
        QCOMPARE(first.shapePaint.widthF(), 5.0);
        QCOMPARE(first.shapePaint.capStyle(), Qt::RoundCap);

        QImage page(40, 20, QImage::Format_ARGB32);
        page.fill(Qt::blue);
        QSignalSpy notices(&first, &BOX_PAINTING_PROVIDER::changed);
        first.setBackgroundImage(page);
        // The background changes without a notice, while the stroke width below sends one.
        QCOMPARE(notices.size(), 0);
        first.setFreeStyleStrokeWidth(10.0);
        QCOMPARE(notices.size(), 1);
        first.painterController->setFreeStyleMode(VopaFreeStyleMode::draw);
        stroke(*first.painterController, {{1, 1}, {9, 9}});

        // The width is 10 and one stroke is drawn by now, so 5.0 and an empty list show the
        // reinitialisation. The background is the exception: it must survive.
        BOX_PAINTING_PROVIDER& second = BOX_PAINTING_PROVIDER::create();
        QCOMPARE(&second, &first);
        QCOMPARE(second.painterController->freeStyleStrokeWidth(), 5.0);
        QVERIFY(second.painterController->drawables().isEmpty());
        QVERIFY(second.backgroundImage.has_value());
        QCOMPARE(second.backgroundImage->size(), QSize(40, 20));
        QCOMPARE(second.painterController->background().size(), QSize(40, 20));

        // The picture is held in two places, the holder's optional and the controller, and
        // removing it must reach both.
        second.setBackgroundImage(std::nullopt);
        QVERIFY(!second.backgroundImage);
        QVERIFY(second.painterController->background().isNull());
        // Still the one notice from the width: drawing, the second create() and removing the
        // picture added none.
        QCOMPARE(notices.size(), 1);
    }

    // Draw, erase and clear are one history: undo walks back through all three, redo forward, and
    // a new stroke after an undo drops what could have been redone.
    void historyOfDrawEraseAndClear() {
        VopaFreeHandController c;
        c.setFreeStyleMode(VopaFreeStyleMode::none);
        // In mode none a stroke that is begun leaves nothing in the list.
        c.beginStroke({1, 1}, 0);
        QVERIFY(c.drawables().isEmpty());
        c.setFreeStyleMode(VopaFreeStyleMode::draw);
        stroke(c, {{1, 1}, {5, 5}});
        stroke(c, {{2, 8}, {9, 8}});
        c.setFreeStyleMode(VopaFreeStyleMode::erase);
        stroke(c, {{0, 0}, {3, 3}});
        QCOMPARE(c.drawables().size(), 3);
        // Erasing is recorded as a stroke of its own kind at the end of the list and does not
        // remove the strokes it crosses. That makes the count 3 and lets undo take it back.
        QCOMPARE(c.drawables().last().kind, VopaStroke::Kind::eraser);
        c.clearDrawables();
        QVERIFY(c.drawables().isEmpty());
        // One undo restores everything the clear removed. The next two take off the eraser and the
        // second line, which leaves 1.
        c.undo();
        QCOMPARE(c.drawables().size(), 3);
        c.undo();
        c.undo();
        QCOMPARE(c.drawables().size(), 1);
        c.redo();
        QCOMPARE(c.drawables().size(), 2);
        c.setFreeStyleMode(VopaFreeStyleMode::draw);
        stroke(c, {{4, 4}, {6, 6}});
        QVERIFY(!c.canRedo());
        QCOMPARE(c.drawables().size(), 3);
        c.clearDrawables();
        c.clearDrawables(); // nothing left: no second step
        // Had the second clear been recorded, this undo would only reach the empty list instead of
        // the 3 strokes.
        c.undo();
        QCOMPARE(c.drawables().size(), 3);
    }

    // The whole canvas maps onto the picture asked for; an eraser clears the drawing and leaves the
    // background.
    void renderingMapsTheCanvasAndErasesOnlyTheDrawing() {
        VopaFreeHandController c;
        c.setCanvasSize(QSizeF(100, 50));
        QImage page(400, 200, QImage::Format_ARGB32);
        page.fill(Qt::white);
        c.setBackground(page);
        c.setFreeStyleColor(Qt::red);
        c.setFreeStyleStrokeWidth(4);
        c.setFreeStyleMode(VopaFreeStyleMode::draw);
        stroke(c, {{10, 25}, {90, 25}});
        QImage out = c.renderImage(QSize(400, 200));
        QCOMPARE(out.size(), QSize(400, 200));
        // The scale is 4 both ways, so the line at canvas y 25 lands on row 100. Row 20 is canvas
        // y 5, outside the line's width of 4.
        QCOMPARE(out.pixelColor(200, 100).rgb(), QColor(Qt::red).rgb());
        QCOMPARE(out.pixelColor(200, 20).rgb(), QColor(Qt::white).rgb());
        c.setFreeStyleMode(VopaFreeStyleMode::erase);
        c.setFreeStyleStrokeWidth(10);
        stroke(c, {{50, 10}, {50, 40}});
        out = c.renderImage(QSize(400, 200));
        // Column 200 is canvas x 50, where the eraser crossed; white here means the page shows
        // through. Column 100 is canvas x 25, beyond the eraser's width of 10, and stays red.
        QCOMPARE(out.pixelColor(200, 100).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(out.pixelColor(100, 100).rgb(), QColor(Qt::red).rgb());

    }

    // A signature stroke: its width follows the speed between the limits, and its outline is one
    // filled shape without holes where the pieces overlap.
    void filledStrokeWidthsStayWithinLimits() {
        VopaFreeHandController c;
        c.setCanvasSize(QSizeF(200, 100));
        c.setVariableWidth(1.0, 10.0);
        c.setFreeStyleMode(VopaFreeStyleMode::draw);
        c.beginStroke({10, 50}, 0);
        // 2 units in 100 ms is 0.02 per ms; the next piece covers 178 units in 10 ms, 17.8 per ms.
        // The helper's even steps could not set the times this far apart.
        c.extendStroke({12, 50}, 100); // slow: wide
        c.extendStroke({190, 50}, 110); // fast: thin
        c.endStroke();
        const VopaStroke& s = c.drawables().first();
        QCOMPARE(s.kind, VopaStroke::Kind::filled);
        QCOMPARE(s.widths.size(), 3);
        for (double w : s.widths)
            QVERIFY(w >= 1.0 && w <= 10.0);
        QVERIFY(s.widths[1] > s.widths[2]);
        const QImage out = c.renderImage(QSize(200, 100), Qt::white);
        // Picture and canvas have the same size, so points need no scaling. A hole in the outline
        // would show the white ground and fail the limit of 16, with its x printed.
        for (int x = 20; x < 180; x += 10)
            QVERIFY2(qGray(out.pixel(x, 50)) < 16, qPrintable(QString::number(x)));
    }
};

VOPA_TEST_MAIN(TestBoxPaintingProvider)
#include "tst_boxPaintingProvider.moc"
