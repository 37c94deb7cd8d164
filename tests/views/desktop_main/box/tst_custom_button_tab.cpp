/*
 * Drives the custom button, tab strip, collapsible header, triangle and prompt button as real
 * widgets under Qt Test, checking sizes, reported state and painted pixels. Each private slot
 * builds its own widgets, sends synthetic clicks or grabs an image, then compares the result.
 * Callbacks write into locals captured by reference, and tab choices are read back from a
 * controller that the test owns. The platform text scale is the one setting a test changes outside
 * its own widgets, so it has to be restored.
 */
#include "support/vopa_test.h"
#include "support/edge_backdrop.h"

#include "library_widgets/component_vopabuttondesign_a.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QScrollArea>

class TestCustomButtonTab : public QObject {
    Q_OBJECT
private slots:
    void buttonDefaults() {
        std::unique_ptr<QWidget> w(buildCustomButton(QStringLiteral("결재 요청")));
        // The builder returns a plain QWidget, so the cast must succeed before options() can be
        // read.
        auto* b = qobject_cast<VopaCustomButton*>(w.get());
        QVERIFY(b);
        QCOMPARE(b->height(), 32);
        QCOMPARE(b->options().buttonColor.rgba(), QRgb(0xFF000F1F));
        QCOMPARE(b->options().textColor.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(b->options().textSize, 14.0);
        QCOMPARE(b->options().padding, QMargins(20, 0, 20, 0));
        b->show();
        QTest::mouseClick(b, Qt::LeftButton); // no function: nothing happens
        // The pill's fill in the middle of the left end.
        const QImage img = b->grab().toImage();
        // At height 32, (16, 16) is halfway down and still inside the 20 px left padding, so no
        // label glyph can colour the sample.
        QCOMPARE(QColor(img.pixel(16, 16)).rgb(), QColor(0xFF000F1F).rgb());
    }

    void buttonTapAndFixedTextSize() {
        int taps = 0;
        VopaCustomButtonOptions o;
        o.function = [&] { ++taps; };
        std::unique_ptr<QWidget> w(buildCustomButton(QStringLiteral("보내기"), o));
        const int width = w->width();
        w->show();
        QTest::mouseClick(w.get(), Qt::LeftButton);
        QCOMPARE(taps, 1);
        // The second button is built after the scale doubles, and an equal width shows that its
        // label ignores the scale. Going back to 1.0 keeps later tests at the normal scale.
        setVopaPlatformTextScale(2.0);
        std::unique_ptr<QWidget> big(buildCustomButton(QStringLiteral("보내기"), o));
        QCOMPARE(big->width(), width);
        setVopaPlatformTextScale(1.0);
    }

    void tabStripEmptyAndClipped() {
        VopaTabController controller(0);
        std::unique_ptr<QWidget> empty(buildCustomTabBar({}, &controller, 14));
        auto* strip = empty->findChild<VopaCustomTabStrip*>();
        QVERIFY(strip);
        QCOMPARE(strip->count(), 0);
        const QString longLabel(80, QChar(0xBC15)); // "박" × 80, far wider than 300
        // Declared before the widget that receives its address, so it is destroyed after that
        // widget.
        VopaTabController c2(2);
        std::unique_ptr<QWidget> w(buildCustomTabBar({QStringLiteral("박스"), longLabel}, &c2, 12, 500));
        auto* s = w->findChild<VopaCustomTabStrip*>();
        // The long label is capped at 300, and its tab rectangle adds 32 around it, giving 332.
        QCOMPARE(s->labelWidth(1), 300.0);
        QCOMPARE(s->tabRect(1).width(), 332.0);
        QCOMPARE(w->width(), 500);
    }

    void tabTapSelects() {
        VopaTabController controller(3);
        std::unique_ptr<QWidget> w(buildCustomTabBar({QStringLiteral("보낸 박스"), QStringLiteral("받은 박스"),
                                                      QStringLiteral("서식")},
                                                     &controller, 14));
        w->show();
        auto* s = w->findChild<VopaCustomTabStrip*>();
        // The click position is in the strip's own coordinates, and index 2 is the third and last
        // tab.
        QTest::mouseClick(s, Qt::LeftButton, {}, s->tabRect(2).center().toPoint());
        QCOMPARE(controller.index(), 2);
    }

    void headerTogglesTwice() {
        QList<bool> seen;
        ZorvSliverPersistentHeaderDelegate header(QStringLiteral("보낸 박스"), QStringLiteral(":/icons/star.svg"), true,
                                                 18, [&](bool v) { seen << v; });
        QCOMPARE(header.height(), 50);
        header.resize(300, 50);
        header.show();
        QTest::mouseClick(&header, Qt::LeftButton);
        QTest::mouseClick(&header, Qt::LeftButton);
        // The header starts expanded, so the first click reports false and the second true, ending
        // where it began.
        QCOMPARE(seen, (QList<bool>{false, true}));
        QVERIFY(header.isExpanded());
    }

    void triangleFillsTheLowerRightHalf() {
        TriangleWidget t(10, 10, Qt::red);
        QImage img(10, 10, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // Empty render flags leave out the window background, so pixels the triangle does not
        // paint keep alpha 0.
        t.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(QColor::fromRgba(img.pixel(8, 8)).red(), 255);
        QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
        // The slanted edge runs where x + y is about 10: (5, 2) sums to 7 and stays clear, while
        // (8, 5) sums to 13 and is filled. Together they rule out a triangle split along the other
        // diagonal.
        QCOMPARE(qAlpha(img.pixel(5, 2)), 0);
        QVERIFY(qAlpha(img.pixel(8, 5)) > 200);
    }

    void dragDevicesLeaveOutTheTrackpad() {
        QVERIFY(DragScrollBehavior::allows(QInputDevice::DeviceType::Mouse));
        QVERIFY(DragScrollBehavior::allows(QInputDevice::DeviceType::TouchScreen));
        QVERIFY(DragScrollBehavior::allows(QInputDevice::DeviceType::Stylus));
        QVERIFY(DragScrollBehavior::allows(QInputDevice::DeviceType::Unknown));
        QVERIFY(!DragScrollBehavior::allows(QInputDevice::DeviceType::TouchPad));
    }

    void promptButtonTaps() {
        int taps = 0;
        // fromRgba keeps the 0x80 alpha, which the QColor constructor taking a QRgb would ignore.
        VopaButtonDesignA b(QStringLiteral(" prompt"), [&] { ++taps; }, QColor::fromRgba(0x80FCFCFE),
                            QColor::fromRgba(0xFF1E88E5), QColor::fromRgba(0xFF757575), 18,
                            QStringLiteral(":/icons/command_key.svg"));
        b.show();
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // The button lies over a blur of what is behind it: next to the edge under it both sides are
    // grey, where a flat frosted fill would leave the white side white.
    void blurredButtonBlursWhatLiesBehind() {
        vopa_test::HalfAndHalf back;
        // Transparent fill and empty label and icon leave little but the backdrop to colour the
        // samples. The button is a child of back, which deletes it.
        auto* b = new VopaButtonDesignA(QString(), {}, QColor(0, 0, 0, 0), Qt::black, Qt::black, 10, QString(), &back);
        b->setFixedSize(120, 60);
        b->move(90, 10);
        back.show();
        QVERIFY(QTest::qWaitForWindowExposed(&back));
        const QImage img = back.grab().toImage();
        vopa_test::saveGrab(&back, QStringLiteral("blurred_button_over_edge"));
        // The button covers y 10 to 69, so row 40 is its middle, and the two columns lie on either
        // side of the edge.
        for (const int x : {148, 151}) {
            const int grey = qGray(img.pixel(x, 40));
            QVERIFY2(grey > 60 && grey < 195, qPrintable(QStringLiteral("x %1: %2").arg(x).arg(grey)));
        }
        // Outside the button the edge stays sharp.
        QCOMPARE(qGray(img.pixel(148, 3)), 0);
        QCOMPARE(qGray(img.pixel(151, 3)), 255);
    }
};

VOPA_TEST_MAIN(TestCustomButtonTab)
#include "tst_custom_button_tab.moc"
