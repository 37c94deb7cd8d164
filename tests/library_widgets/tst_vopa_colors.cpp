/*
 * Checks the colour arithmetic, text scaling, small layout pieces and flat scroll bar style of the
 * widget library by calling them directly and comparing results. Functions with many cases are
 * table-driven: QtTest runs the slot with the _data suffix first, then calls the slot of the same
 * name once per row, where QFETCH reads the columns by their string names. Colours travel as QRgb
 * in 0xAARRGGBB order, so comparing two of them covers alpha as well. The last two slots work on
 * real style objects, first on a single scroll bar and then on the application as a whole.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_scroll_style.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>

class TestVopaColors : public QObject {
    Q_OBJECT
private slots:
    void contrast_data() {
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("white") << QRgb(0xFFFFFFFF) << QRgb(0xFF000000);
        QTest::newRow("black") << QRgb(0xFF000000) << QRgb(0xFFFFFFFF);
        // This row fixes where the switch lies. At luminance 0.37 a plain contrast ratio would
        // favour black, about 0.42 / 0.05 = 8.4 against 1.05 / 0.42 = 2.5 for white, yet white is
        // expected. The cut must stay above 0.37 and below the luminance of the light yellow row.
        QTest::newRow("brand, luminance about 0.37") << QRgb(0xFF6EA9E6) << QRgb(0xFFFFFFFF);
        QTest::newRow("light yellow") << QRgb(0xFFFFF59D) << QRgb(0xFF000000);
    }
    void contrast() {
        QFETCH(QRgb, color);
        QFETCH(QRgb, expected);
        QCOMPARE(VopaColors::getBWContrastColor(QColor::fromRgba(color)).rgba(), expected);
    }

    void boxType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QRgb>("start");
        QTest::addColumn<QRgb>("end");
        QTest::newRow("PRIVATE") << "PRIVATE" << false << QRgb(0xFF1578E3) << QRgb(0xFF6EA9E6);
        // Matching ignores case, so this row must give the same pair as the one above.
        QTest::newRow("private lower case") << "private" << false << QRgb(0xFF1578E3) << QRgb(0xFF6EA9E6);
        QTest::newRow("PRIVATE_FORM") << "PRIVATE_FORM" << true << QRgb(0xFF1578E3) << QRgb(0xFF6EA9E6);
        QTest::newRow("PUBLIC") << "PUBLIC" << false << QRgb(0xFF000000) << QRgb(0xFF252525);
        QTest::newRow("PUBLIC_FORM") << "PUBLIC_FORM" << false << QRgb(0xFF47776B) << QRgb(0xFF60AB80);
        QTest::newRow("BOXMESSAGE") << "BOXMESSAGE" << true << QRgb(0xFF061C31) << QRgb(0xFF255A8D);
        // Approval matters for the two FORM_BOXMESSAGE types, where it swaps in another pair.
        // PRIVATE_FORM, BOXMESSAGE and RCV_BOXMESSAGE are also given true, to show that the flag
        // leaves their colours alone.
        QTest::newRow("FORM_BOXMESSAGE approval") << "FORM_BOXMESSAGE" << true << QRgb(0xFFFF4000) << QRgb(0xFFFF0000);
        QTest::newRow("FORM_BOXMESSAGE none") << "FORM_BOXMESSAGE" << false << QRgb(0xFF061C31) << QRgb(0xFF255A8D);
        QTest::newRow("RCV_BOXMESSAGE") << "RCV_BOXMESSAGE" << true << QRgb(0xFF7B629A) << QRgb(0xFFBE3258);
        QTest::newRow("RCV_FORM approval") << "rcv_form_boxmessage" << true << QRgb(0xFFFF4000) << QRgb(0xFFFF0000);
        QTest::newRow("RCV_FORM none") << "RCV_FORM_BOXMESSAGE" << false << QRgb(0xFF7B629A) << QRgb(0xFFBE3258);
        QTest::newRow("STUDENT_HISTORY") << "STUDENT_HISTORY" << false << QRgb(0xFFFF8900) << QRgb(0xFFE0A400);
        // An empty or unknown type is no error: it falls back to the RCV_BOXMESSAGE pair.
        QTest::newRow("empty") << "" << false << QRgb(0xFF7B629A) << QRgb(0xFFBE3258);
        QTest::newRow("unknown") << "SOMETHING" << true << QRgb(0xFF7B629A) << QRgb(0xFFBE3258);
    }
    void boxType() {
        QFETCH(QString, type);
        QFETCH(bool, approval);
        QFETCH(QRgb, start);
        QFETCH(QRgb, end);
        const auto pair = VopaColors().get_colorlist_from_boxType(type, approval);
        QCOMPARE(pair.first.rgba(), start);
        QCOMPARE(pair.second.rgba(), end);
    }

    void mix_data() {
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRgb>("expected");
        // The ratio is the weight of the given colour against the fixed base 0xFCFCFE. Black at
        // 0.5 leaves half the base: 252 / 2 = 126 = 0x7E for red and green, 254 / 2 = 127 = 0x7F
        // for blue.
        QTest::newRow("black half") << QRgb(0xFF000000) << 0.5 << QRgb(0xFF7E7E7F);
        QTest::newRow("ratio 1 keeps the colour") << QRgb(0xFF6EA9E6) << 1.0 << QRgb(0xFF6EA9E6);
        QTest::newRow("ratio 0 gives the base") << QRgb(0xFF123456) << 0.0 << QRgb(0xFFFCFCFE);
        // 0x6E·0.3 + 0xFC·0.7 = 209.4 → 209; 0xA9·0.3 + 0xFC·0.7 = 227.1 → 227; 0xE6·0.3 + 0xFE·0.7 = 246.8 → 247.
        QTest::newRow("brand 0.3") << QRgb(0xFF6EA9E6) << 0.3 << QRgb(0xFFD1E3F7);
        // Same input as the first row but for its alpha of 0x40: the mix neither weighs by alpha
        // nor hands it on.
        QTest::newRow("alpha is dropped") << QRgb(0x40000000) << 0.5 << QRgb(0xFF7E7E7F);
    }
    void mix() {
        QFETCH(QRgb, color);
        QFETCH(double, ratio);
        QFETCH(QRgb, expected);
        QCOMPARE(mixColors(QColor::fromRgba(color), ratio).rgba(), expected);
    }

    void brightness_data() {
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QRgb>("expected");
        // Channels are multiplied by the factor and held at 255: 128 · 2.5 = 320 ends as 255
        // instead of wrapping round.
        QTest::newRow("x2.5 saturates to white") << QRgb(0xFF808080) << 2.5 << QRgb(0xFFFFFFFF);
        QTest::newRow("x0 is black") << QRgb(0xFF808080) << 0.0 << QRgb(0xFF000000);
        // 127 · 0.5 = 63.5 becomes 63 = 0x3F. Rounding would give 0x40 and fail here.
        QTest::newRow("x0.5 truncates") << QRgb(0xFF7F7F7F) << 0.5 << QRgb(0xFF3F3F3F);
        QTest::newRow("alpha becomes opaque") << QRgb(0x10204060) << 1.0 << QRgb(0xFF204060);
    }
    void brightness() {
        QFETCH(QRgb, color);
        QFETCH(double, factor);
        QFETCH(QRgb, expected);
        QCOMPARE(VopaColors::adjustBrightness(QColor::fromRgba(color), factor).rgba(), expected);
    }

    void randomColoursStayInTheirBands() {
        // The colours are random, so limits are checked instead of exact values. Many draws are
        // made because a single one would seldom come near the edge of a band.
        for (int i = 0; i < 2000; ++i) {
            const QColor a = VopaColors::getRandomColor();
            const QColor b = VopaColors::geRandomColor();
            for (int c : {a.red(), a.green(), a.blue()}) {
                QVERIFY(c >= 112);
                QVERIFY(c <= 239);
            }
            for (int c : {b.red(), b.green(), b.blue()}) {
                QVERIFY(c >= 64);
                QVERIFY(c <= 191);
            }
            QCOMPARE(a.alpha(), 255);
        }
    }

    void textScale_data() {
        QTest::addColumn<double>("platform");
        QTest::addColumn<double>("expected");
        QTest::newRow("capped") << 1.5 << 1.2;
        QTest::newRow("smaller passes") << 0.9 << 0.9;
        QTest::newRow("exactly the cap") << 1.2 << 1.2;
    }
    void textScale() {
        QFETCH(double, platform);
        QFETCH(double, expected);
        // The scale is shared state that getTextScaleFactor() reads back, lowered to 1.2 where it
        // is higher. It is set to 1.0 at the end so that later slots do not inherit a row's value.
        setVopaPlatformTextScale(platform);
        QCOMPARE(getTextScaleFactor(), expected);
        setVopaPlatformTextScale(1.0);
    }

    void sideMarginAndTopPieces() {
        std::unique_ptr<QWidget> m(setSideDynamicMargin(false));
        std::unique_ptr<QWidget> s(setSideDynamicMargin(true));
        QCOMPARE(m->width(), 16);
        QCOMPARE(s->width(), 8);
        std::unique_ptr<QWidget> bar(removedAppbar());
        QCOMPARE(bar->maximumHeight(), 0);
        std::unique_ptr<QWidget> blank(top_blank_widget());
        QCOMPARE(blank->height(), 24);
    }

    void dividers() {
        std::unique_ptr<QWidget> full(VopaDivider::divider_h1grey_forever());
        QCOMPARE(full->maximumHeight(), 1);
        std::unique_ptr<QWidget> side(VopaDivider::divider_161grey());
        side->resize(200, 1);
        side->show();
        QVERIFY(side->layout());
        QCOMPARE(side->layout()->contentsMargins().left(), 16);
        QCOMPARE(side->layout()->contentsMargins().right(), 16);
        std::unique_ptr<QWidget> vertical(VopaDivider::divider_w1grey_forever());
        QCOMPARE(vertical->maximumWidth(), 1);
    }

    void defaultPicturesLoad() {
        // Qt gives a null picture, not an error, when an image cannot be found or decoded, so a
        // lost resource would otherwise show up as nothing but a blank space.
        QVERIFY(!VopaDefault::profile_default().isNull());
        QVERIFY(!VopaDefault::school_default().isNull());
    }

    // The flat bars: no arrow buttons, a thumb in proportion to the page, and the track around it
    // paging as the platform's does; they draw in solid colours.
    void flatScrollBars() {
        // Declared before the bar because setStyle() does not take ownership: the bar is destroyed
        // first, while its style still exists.
        VopaScrollStyle style;
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(&style);
        bar.setRange(0, 300);
        bar.setPageStep(100);
        bar.resize(14, 400);
        bar.show();
        QStyleOptionSlider o;
        // The option is filled by hand and is separate from the bar. Changing sliderPosition or
        // maximum below moves the computed rectangles but leaves the bar's own value at 0 and its
        // range at 0 to 300.
        o.initFrom(&bar);
        o.orientation = Qt::Vertical;
        o.minimum = 0;
        o.maximum = 300;
        o.pageStep = 100;
        o.sliderPosition = 0;
        QCOMPARE(style.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarAddLine, &bar), QRect());
        QCOMPARE(style.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSubLine, &bar), QRect());
        // Thumb length is track times page over range plus page: 400 · 100 / (300 + 100) = 100.
        // That leaves 300 pixels of travel for 300 values, one pixel per value, so position 300
        // puts the top of the thumb at 300.
        QCOMPARE(style.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &bar), QRect(0, 0, 14, 100));
        o.sliderPosition = 300;
        QCOMPARE(style.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &bar), QRect(0, 300, 14, 100));
        QCOMPARE(style.hitTestComplexControl(QStyle::CC_ScrollBar, &o, QPoint(7, 150), &bar), QStyle::SC_ScrollBarSubPage);
        QCOMPARE(style.hitTestComplexControl(QStyle::CC_ScrollBar, &o, QPoint(7, 350), &bar), QStyle::SC_ScrollBarSlider);
        // A long list keeps a thumb that can be taken.
        o.maximum = 1000000;
        // In proportion the thumb would be 400 · 100 / 1000100, far less than a pixel, so the
        // minimum takes over.
        QCOMPARE(style.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &bar).height(),
                 VopaScrollStyle::kMinimumThumb);

        // A click under the thumb pages down; a drag of the thumb moves in proportion.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(7, 350));
        // The bar itself still stood at 0 with its thumb at 0 to 99, so the click at 350 fell
        // below it and added one page step.
        QCOMPARE(bar.value(), 100);
        bar.setValue(0);
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(7, 50));
        // A scroll bar follows a move while the left button is among the buttons held, so the
        // event is built by hand with that state. From 50 to 150 is 100 pixels and thus 100
        // values.
        QMouseEvent move(QEvent::MouseMove, QPointF(7, 150), bar.mapToGlobal(QPointF(7, 150)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(7, 150));
        QCOMPARE(bar.value(), 100);

        // The thumb in its colour over the track.
        const QImage shot = bar.grab().toImage();
        // At value 100 the thumb covers 100 to 199, so row 150 shows the thumb and row 20 the
        // track.
        QCOMPARE(shot.pixelColor(7, 150), QColor(0xC4, 0xC4, 0xC8));
        QCOMPARE(shot.pixelColor(7, 20), QColor(0xF4, 0xF4, 0xF6));
    }

    // The program's theme puts the flat bars in; a second call keeps the one style.
    void themeInstallsTheStyle() {
        vopaApplyTheme(*qApp);
        auto* style = qobject_cast<VopaScrollStyle*>(QApplication::style());
        QVERIFY(style);
        vopaApplyTheme(*qApp);
        // The addresses are compared because QApplication deletes a style it replaces: installing
        // a fresh one on the second call would leave pointers to the first dangling.
        QCOMPARE(QApplication::style(), style);
    }
};

VOPA_TEST_MAIN(TestVopaColors)
#include "tst_vopa_colors.moc"
