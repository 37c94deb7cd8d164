/*
 * Tests count badges, grid layout, picture loading and placeholders, in part through pure helpers
 * with tables and in part by building the real widget and reading its size, text or state. Network
 * pictures come from FakeImages, installed as the shared VopaImageSource: a VopaNetworkImage asks
 * it for an address, stays in the loading state, and turns to loaded or failed when the answer
 * comes in through the event loop. Tests that install the fake or a wifi reader put the default
 * back before they end, and let pending loads finish first.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_components.h"
#include "platform/vopa_image_source.h"
#include "platform/vopa_signal_state.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLayout>

namespace {

// Answers every address with a small picture, or a failure for addresses with "broken".
class FakeImages : public VopaImageSource {
public:
    // The address is noted before the first suspension, and QCoro starts a task at once, so a test
    // can read requests right after building a widget. The 5 ms sleep makes the answer arrive
    // later through the event loop, which keeps the loading state visible. url is taken by value
    // so that it is still alive after the wait.
    QCoro::Task<QImage> loadImage(QString url) override {
        requests << url;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (url.contains(QLatin1String("broken")))
            co_return QImage();
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::red);
        co_return img;
    }
    QStringList requests;
};

} // namespace

class TestVopaComponents : public QObject {
    Q_OBJECT
private slots:
    void countLabel_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("useOne");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontSize");
        // A count of 1 is hidden unless useOne is set, and 0 stays hidden even then. With three
        // digits the font size is 13 instead of 14, and above 999 the text stops at +999.
        QTest::newRow("1 is empty") << 1 << false << "" << 14;
        QTest::newRow("1 with useOne") << 1 << true << "1" << 14;
        QTest::newRow("0 with useOne is empty") << 0 << true << "" << 14;
        QTest::newRow("9") << 9 << false << "9" << 14;
        QTest::newRow("10") << 10 << false << "10" << 14;
        QTest::newRow("100") << 100 << false << "100" << 13;
        QTest::newRow("999") << 999 << false << "999" << 13;
        QTest::newRow("1000") << 1000 << false << "+999" << 13;
    }
    void countLabel() {
        QFETCH(int, count);
        QFETCH(bool, useOne);
        QFETCH(QString, text);
        QFETCH(int, fontSize);
        QCOMPARE(vopaCountLabelText(count, useOne), text);
        QCOMPARE(vopaCountLabelFontSize(count), fontSize);
        VopaCountLabelWidget w(count, QColor(0xFF6EA9E6), useOne);
        QCOMPARE(w.text(), text);
        // An empty label must take no room at all, or it would leave a gap beside its neighbours.
        // Wider texts are not tied to a size here.
        if (text.isEmpty())
            QCOMPARE(w.size(), QSize(0, 0));
        else if (count <= 9)
            QCOMPARE(w.size(), QSize(24, 24)); // a circle of radius 12
    }

    void badgeIconWithoutCountShowsOnlyTheIcon() {
        std::unique_ptr<QWidget> w(zorv_badgeIcon_Widget(0, new QLabel(QStringLiteral("아이콘"))));
        // For a count of 0 no label is created at all, rather than an empty one.
        QVERIFY(!w->findChild<VopaCountLabelWidget*>());
        QCOMPARE(w->width(), 50);
        std::unique_ptr<QWidget> b(zorv_badgeIcon_Widget(3, new QLabel(QStringLiteral("아이콘"))));
        QCOMPARE(b->findChild<VopaCountLabelWidget*>()->text(), QStringLiteral("3"));
    }

    void grid_data() {
        QTest::addColumn<double>("screen");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("item");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("rows");
        // Portrait takes 32 off the screen width and puts gaps of 10 between columns: (360 - 32 -
        // 10) / 2 = 159. Three items of 100 would fit, but the narrow screen is held to 2 columns.
        // Rows round up, so 5 items need 3.
        QTest::newRow("narrow screen: 2 columns") << 360.0 << false << 100.0 << 5 << 2 << 159.0 << 3;
        // 1000 - 32 = 968 holds 5 items of 175, which are then widened to fill the row: (968 - 4 ·
        // 10) / 5 = 185.6.
        QTest::newRow("portrait 1000, item 175") << 1000.0 << false << 175.0 << 11 << 5 << 185.6 << 3;
        // Landscape takes off 120 in all, not 120 a side: (1280 - 120 - 4 · 10) / 5 = 224.
        QTest::newRow("landscape margin 120") << 1280.0 << true << 200.0 << 6 << 5 << 224.0 << 2;
        QTest::newRow("no items, no rows") << 1000.0 << false << 175.0 << 0 << 5 << 185.6 << 0;
        // No item of 900 fits into 800 - 32 = 768, but one column remains and the item is narrowed
        // to the room there is.
        QTest::newRow("too wide item: one column") << 800.0 << false << 900.0 << 2 << 1 << 768.0 << 2;
        // A width of 0 gives no usable column count, so 2 columns are expected: (768 - 10) / 2 =
        // 379.
        QTest::newRow("zero item width: 2 columns") << 800.0 << false << 0.0 << 3 << 2 << 379.0 << 2;
    }
    void grid() {
        QFETCH(double, screen);
        QFETCH(bool, landscape);
        QFETCH(double, item);
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(double, width);
        QFETCH(int, rows);
        const VopaGridMetrics m = VopaWidgetBuilder::metrics(screen, landscape, item, count);
        QCOMPARE(m.columns, columns);
        // The widths come from floating-point division, hence a tolerance instead of equality.
        QVERIFY(qAbs(m.itemWidth - width) < 1e-9);
        QCOMPARE(m.rows, rows);
    }

    void gridBuildsRowsWithTheNewWidth() {
        QWidget screen;
        screen.resize(360, 700);
        QList<double> widths;
        const QList<QWidget*> rows = VopaWidgetBuilder::dynamic_widgetbuilder(
            3,
            [&](int, double w) {
                widths << w;
                auto* c = new QWidget;
                c->setFixedSize(int(w), 40);
                return c;
            },
            150, &screen, &screen);
        QCOMPARE(rows.size(), 2);
        // The callback gets the computed width, (360 - 32 - 10) / 2 = 159, and not the 150 asked
        // for, so it must size its widget by the argument.
        QCOMPARE(widths, (QList<double>{159, 159, 159}));
        QCOMPARE(rows.first()->layout()->contentsMargins().left(), 16);
    }

    void profileThumbSize() {
        VopaProfileThumbOptions o;
        o.size = 40;
        o.scale = 1.5;
        std::unique_ptr<QWidget> w(commonProfileThumbImageWidget(QString(), o));
        QCOMPARE(w->size(), QSize(60, 60));
        // The radius grows in proportion to the size, 20.5 for 48, so 60 · 20.5 / 48 = 25.625.
        QCOMPARE(vopaProfileCornerRadius(60), 25.625);
        QCOMPARE(vopaProfileCornerRadius(48), 20.5);
    }

    void imageSource_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mobile data, thumbnail") << "full" << "thumb" << false << "thumb";
        QTest::newRow("wifi, full") << "full" << "thumb" << true << "full";
        // An empty thumbnail falls through to the full picture even off wifi, so there is still an
        // address to load.
        QTest::newRow("no thumbnail") << "full" << "" << false << "full";
    }
    void imageSource() {
        QFETCH(QString, image);
        QFETCH(QString, thumb);
        QFETCH(bool, wifi);
        QFETCH(QString, shown);
        QCOMPARE(vopaImageContainerSource(image, thumb, wifi), shown);
    }

    void imageContainerWithoutImageIsHundredHigh() {
        std::unique_ptr<QWidget> w(vopa_buildImageContainer(QString(), QStringLiteral("thumb"), 200, 300, 10));
        // An empty image address outweighs the thumbnail and the height of 300 passed in. The
        // picture is in its failed state without the event loop having run.
        QCOMPARE(w->size(), QSize(200, 100));
        auto* picture = w->findChild<VopaNetworkImage*>();
        QVERIFY(picture);
        QCOMPARE(picture->state(), VopaNetworkImage::State::failed);
    }

    void wiredOrUnknownConnectionUsesTheThumbnail() {
        FakeImages images;
        VopaImageSource::install(&images);
        // With no reader the connection is unknown, and that counts as not being on wifi.
        VopaSignalState::setWifiReader({});
        std::unique_ptr<QWidget> w(
            vopa_buildImageContainer(QStringLiteral("https://h/full"), QStringLiteral("https://h/thumb"), 200, 120, 10));
        QCOMPARE(images.requests, QStringList{QStringLiteral("https://h/thumb")});
        VopaSignalState::setWifiReader([] { return true; });
        std::unique_ptr<QWidget> v(
            vopa_buildImageContainer(QStringLiteral("https://h/full"), QStringLiteral("https://h/thumb"), 200, 120, 10));
        QCOMPARE(images.requests.last(), QStringLiteral("https://h/full"));
        VopaSignalState::setWifiReader({});
        // Both loads sleep for 5 ms. This lets them end while the fake still exists and is
        // installed.
        QTest::qWait(20);
        VopaImageSource::install(nullptr);
    }

    void networkImageLoadsOrFallsBack() {
        FakeImages images;
        VopaImageSource::install(&images);
        VopaNetworkImage ok(QStringLiteral("https://h/a.png"), QPixmap(), VopaNetworkImage::Fit::cover, 4);
        VopaNetworkImage bad(QStringLiteral("https://h/broken.png"), QPixmap(), VopaNetworkImage::Fit::cover, 4);
        // No event loop has run since construction, so the answer cannot be in yet.
        QCOMPARE(ok.state(), VopaNetworkImage::State::loading);
        QVERIFY(vopa_test::waitUntil([&] { return ok.state() != VopaNetworkImage::State::loading; }));
        QVERIFY(vopa_test::waitUntil([&] { return bad.state() != VopaNetworkImage::State::loading; }));
        QCOMPARE(ok.state(), VopaNetworkImage::State::loaded);
        QCOMPARE(bad.state(), VopaNetworkImage::State::failed);
        VopaImageSource::install(nullptr);
    }

    // A picture still loading when its widget goes must not touch the widget.
    void widgetGoneBeforeThePictureArrives() {
        FakeImages images;
        VopaImageSource::install(&images);
        auto* w = new VopaNetworkImage(QStringLiteral("https://h/a.png"), QPixmap(), VopaNetworkImage::Fit::cover, 4);
        delete w;
        // 30 ms outlast the fake's 5 ms, so the load resumes here, after the delete. There is
        // nothing to compare: the test passes by getting through this wait without a crash.
        QTest::qWait(30);
        VopaImageSource::install(nullptr);
    }

    void placeholderBox() {
        std::unique_ptr<QWidget> plain(placeholderCNI());
        QCOMPARE(plain->size(), QSize(24, 24));
        std::unique_ptr<QWidget> boxed(placeholderCNI(160.0));
        // A given width sets the height at 16:9: 160 · 9 / 16 = 90.
        QCOMPARE(boxed->size(), QSize(160, 90));
    }

    void emptyPanel() {
        std::unique_ptr<QWidget> w(vopaEmptyInformationWidget(QStringLiteral("박스가 없습니다."), {}));
        auto* text = w->findChild<QLabel*>(QStringLiteral("vopaEmptyInformationText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("박스가 없습니다."));
        // Parts are found by object name, so a renamed spinner would also look absent here. The
        // busy panel below, which must contain it, shows that the name is right.
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("vopaEmptyInformationSpinner")));
        VopaEmptyInformationOptions o;
        o.processing = true;
        std::unique_ptr<QWidget> busy(vopaEmptyInformationWidget(QStringLiteral("불러오는 중"), o));
        QVERIFY(busy->findChild<QWidget*>(QStringLiteral("vopaEmptyInformationSpinner")));
    }
};

VOPA_TEST_MAIN(TestVopaComponents)
#include "tst_vopa_components.moc"
