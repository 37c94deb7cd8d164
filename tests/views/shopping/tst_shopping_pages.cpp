/*
 * Drives the shop pages through a real navigator with simulated clicks, then checks the page
 * stack, the layout and the drawn pixels. Each test starts from a fresh stack of two pages, a
 * plain label and a holder with the shop home inside, so pages opened from the shop start at index
 * 2. Widgets are looked up by object name on whichever page is on top, so a lookup has to be
 * repeated after a tap that changes the page. Animation time is shortened for the whole run, and
 * tests that sample pixels first wait until the fades have played.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_timing.h"
#include "views/shopping/shop_fade_animation.h"
#include "views/shopping/shopping_pages.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The demo shop: where each control leads, the entry animation and how the pages look.
class TestShoppingPages : public QObject {
    Q_OBJECT

    std::unique_ptr<VopaNavigator> nav;
    QWidget* below = nullptr;  // a page of the application under the shop
    QWidget* holder = nullptr; // the page that holds the shop home

    // A failed QVERIFY in here marks the test as failed but returns just from this helper; the
    // calling test carries on with its next line. Events are processed after the click so that the
    // next lookup sees its result.
    static void tap(QWidget* w) {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    // Searches the descendants of the top page, not the page itself, and gives null when nothing
    // has that name. Widgets on covered pages are not found.
    QWidget* find(const QString& name) const { return nav->topPage()->findChild<QWidget*>(name); }
    QList<QWidget*> pages() const { return nav->pages(); }
    void settle() {
        QCoreApplication::processEvents();
        // The condition never holds, so this runs for the full limit of 80 and gives layouts and
        // repaints time to finish.
        vopa_test::waitUntil([] { return false; }, 80);
    }
    // Every entry animation of the top page has played.
    bool faded() const {
        // Fades that are not visible count as played, since waiting for them could run into the
        // timeout. A page without fades is faded at once.
        const auto fades = nav->topPage()->findChildren<FadeAnimation*>();
        return std::all_of(fades.begin(), fades.end(),
                           [](FadeAnimation* f) { return f->done() || !f->isVisible(); });
    }
    // Goes from the shop home through the 기타 chip to the third card of the page it opens. The shop
    // home must be on top when this is called.
    void openDetail() {
        tap(find(QStringLiteral("shopChip_기타")));
        tap(nav->topPage()->findChildren<QWidget*>(QStringLiteral("shopCard")).at(2));
        QVERIFY(qobject_cast<Shoes*>(nav->topPage()));
    }

private slots:
    void initTestCase() {
        vopaApplyTheme(*qApp);
        // Set once for all tests; renders() changes the scale for itself and sets this value again
        // at its end.
        VopaTiming::setScale(0.01);
    }
    void cleanupTestCase() { VopaTiming::setScale(1.0); }
    void init() {
        nav = std::make_unique<VopaNavigator>();
        nav->resize(390, 800);
        below = new QLabel(QStringLiteral("앱 화면"));
        nav->push(below);
        holder = new QWidget;
        holder->setObjectName(QStringLiteral("MoreView"));
        auto* lay = new QVBoxLayout(holder);
        // The home sits inside holder, so the navigator's page is holder and not the
        // ShoppingHomePage. Tests therefore compare pages().at(1) with holder.
        lay->addWidget(new ShoppingHomePage(holder));
        nav->push(holder);
        nav->show();
    }
    // Destroys the navigator after each test; below and holder are not to be used again until
    // init() has set them anew.
    void cleanup() { nav.reset(); }

    // The expected values follow 500 ms per unit: 0.25 × 500 = 125 and 1.9 × 500 = 950. They hold
    // while the time scale is 0.01, so delayMs() gives the unscaled delay.
    void fadeTimings_data() {
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("ms");
        QTest::newRow("0.25") << 0.25 << 125;
        QTest::newRow("1.9") << 1.9 << 950;
        QTest::newRow("0") << 0.0 << 0;
    }
    void fadeTimings() {
        QFETCH(double, delay);
        QFETCH(int, ms);
        QCOMPARE(FadeAnimation::delayMs(delay), ms);
    }

    void fadePlaysOnceFromInvisible() {
        FadeAnimation fade(1.0, new QLabel(QStringLiteral("안녕")));
        QCOMPARE(fade.opacity(), 0.0);
        QCOMPARE(fade.offset(), 30.0);
        // Building the fade does not start it; showing it does.
        QVERIFY(!fade.started());
        fade.show();
        QVERIFY(vopa_test::waitUntil([&] { return fade.done(); }, 3000));
        QCOMPARE(fade.opacity(), 1.0);
        QCOMPARE(fade.offset(), 0.0);
        QVERIFY(!fade.child()->graphicsEffect()); // a played fade leaves no effect behind
    }

    // The whole window as drawn, entry animations and all.
    QImage shot() {
        settle();
        return nav->grab().toImage();
    }
    // Maps a point of a widget to the window, which is also the pixel position in shot() at a
    // device pixel ratio of 1. Qt Test does not run this or shot() as a test, although they stand
    // among the slots, because they return a value.
    QPoint at(QWidget* w, QPoint p) const { return w->mapTo(nav.get(), p); }

    // Through the entry animations the cards are drawn, each with a grey shadow in the margin below.
    void cardsShowWithTheirShadow() {
        tap(find(QStringLiteral("shopChip_도서")));
        QVERIFY(vopa_test::waitUntil([&] { return faded(); }, 4000));
        const QImage img = shot();
        int seen = 0;
        for (QWidget* c : nav->topPage()->findChildren<QWidget*>(QStringLiteral("shopCard"))) {
            QCOMPARE(c->height(), 270);
            // Skips cards whose lower edge lies outside the window, as their sample points may not
            // be in the image.
            if (at(c, QPoint(0, 270)).y() >= nav->height())
                continue;
            ++seen;
            const QColor picture = img.pixelColor(at(c, QPoint(c->width() / 2, 125)));
            // The samples go down the middle of the 270 high card: 125 is in the picture, 256 in
            // the shadow and 268 just above the lower edge, where the shadow must already be
            // lighter.
            const QColor shadow = img.pixelColor(at(c, QPoint(c->width() / 2, 256)));
            const QColor clear = img.pixelColor(at(c, QPoint(c->width() / 2, 268)));
            QVERIFY2(picture != QColor(Qt::white), qPrintable(picture.name()));
            QVERIFY2(shadow.red() < 235 && shadow.red() > 150, qPrintable(shadow.name()));
            QVERIFY2(clear.red() > shadow.red(), qPrintable(clear.name()));
        }
        // Keeps the test from passing when every card was skipped.
        QVERIFY(seen >= 2);
    }

    // The selected chip is drawn light grey with round ends; the others have no background.
    void chipBackgrounds_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("grey");
        QTest::newRow("전체") << QStringLiteral("shopChip_전체") << true;
        QTest::newRow("도서") << QStringLiteral("shopChip_도서") << false;
    }
    void chipBackgrounds() {
        QFETCH(QString, chip);
        QFETCH(bool, grey);
        QWidget* c = find(chip);
        QVERIFY(c);
        QCOMPARE(c->size(), QSize(72, 36));
        QVERIFY(vopa_test::waitUntil([&] { return faded(); }, 4000));
        const QImage img = shot();
        // Compares "is grey" with the expected flag, so one check serves both rows. The point is 6
        // pixels in from the left at half the height of the 72 × 36 chip.
        QVERIFY2((img.pixelColor(at(c, QPoint(6, 18))) == QColor(0xEE, 0xEE, 0xEE)) == grey,
                 qPrintable(img.pixelColor(at(c, QPoint(6, 18))).name()));
        QCOMPARE(img.pixelColor(at(c, QPoint(36, 1))) == QColor(0xEE, 0xEE, 0xEE), grey);
        QVERIFY(img.pixelColor(at(c, QPoint(1, 1))) != QColor(0xEE, 0xEE, 0xEE)); // outside the round end
    }

    // Banners are as high as the window's width times their factor, also after a resize.
    void bannersFollowTheWindowWidth() {
        const QList<QWidget*> banners =
            find(QStringLiteral("ShoppingHomePage"))->findChildren<QWidget*>(QStringLiteral("shopBanner"));
        QCOMPARE(banners.size(), 3);
        settle();
        QCOMPARE(banners.at(0)->height(), 715); // 390 × 1.834375
        nav->resize(480, 800);
        settle();
        // 480 × 1.8182 is about 872.7, so the height is rounded to the nearest pixel, not cut off.
        QCOMPARE(banners.at(1)->height(), 873); // 480 × 1.8182…
        QCOMPARE(banners.at(2)->height(), 816); // 480 × 1.7005…
    }

    // 전체 leaves the stack at two pages, so the home is still on top for the second lookup; 도서 then
    // adds a third page above holder.
    void homeChips() {
        tap(find(QStringLiteral("shopChip_전체")));
        QCOMPARE(pages().size(), 2);
        tap(find(QStringLiteral("shopChip_도서")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Sneakers*>(nav->topPage()));
        QCOMPARE(pages().at(1), holder);
    }

    // A chip on a category page swaps that page for another instead of stacking one, so the count
    // stays at 3 from the first tap to the last.
    void categoryChips() {
        nav->push(new Sneakers);
        tap(find(QStringLiteral("shopChip_Sneakers")));
        QVERIFY(qobject_cast<Sneakers*>(nav->topPage()));
        QCOMPARE(pages().size(), 3);
        tap(find(QStringLiteral("shopChip_Running")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Running*>(nav->topPage()));
        QCOMPARE(pages().at(1), holder);
        tap(find(QStringLiteral("shopChip_All")));
        QVERIFY(qobject_cast<Running*>(nav->topPage()));

        tap(find(QStringLiteral("shopChip_Air")));
        QVERIFY(qobject_cast<Air*>(nav->topPage()));
        settle();
        // Kept just to compare addresses; the page may be gone after the next tap.
        QWidget* first = nav->topPage();
        tap(find(QStringLiteral("shopChip_Air")));
        QVERIFY(qobject_cast<Air*>(nav->topPage()));
        QVERIFY(nav->topPage() != first);
        // Has to run right after the tap: a settle() before it would give the shortened fades time
        // to finish.
        for (FadeAnimation* f : nav->topPage()->findChildren<FadeAnimation*>())
            QVERIFY(!f->done()); // the fresh copy fades in again
        QCOMPARE(pages().size(), 3);
        QCOMPARE(pages().at(1), holder);
    }

    void cardsOpenDetail() {
        tap(find(QStringLiteral("shopChip_기타")));
        QVERIFY(qobject_cast<Air*>(nav->topPage()));
        const QList<QWidget*> cards = nav->topPage()->findChildren<QWidget*>(QStringLiteral("shopCard"));
        QCOMPARE(cards.size(), 5);
        tap(cards.at(2));
        auto* shoes = qobject_cast<Shoes*>(nav->topPage());
        QVERIFY(shoes);
        QCOMPARE(shoes->picture(), QStringLiteral(":/shopping/images/eleven.jpg"));
        QCOMPARE(shoes->findChild<QLabel*>(QStringLiteral("shopPrice"))->text(), QStringLiteral("77,670원"));
        tap(find(QStringLiteral("shopBack")));
        QVERIFY(qobject_cast<Air*>(nav->topPage()));

        // Index 2 is the Air page, above below and holder; closing it brings the home back for the
        // recommended item.
        nav->closePage(pages().at(2));
        QCOMPARE(nav->topPage(), holder);
        tap(find(QStringLiteral("shopRecommended")));
        QCOMPARE(qobject_cast<Shoes*>(nav->topPage())->picture(),
                 QStringLiteral(":/shopping/books/bookset.jpg"));
    }

    // The shade with the headline, the price and "결재 하기" lies over the bottom of the picture on
    // the first screen, whatever the window's size.
    void detailShadeOverPicture_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("phone") << QSize(390, 800);
        QTest::newRow("small") << QSize(360, 640);
        QTest::newRow("desktop") << QSize(1280, 960);
    }
    void detailShadeOverPicture() {
        QFETCH(QSize, window);
        nav->resize(window);
        openDetail();
        QVERIFY(vopa_test::waitUntil([&] { return faded(); }, 4000));
        settle();
        QWidget* page = nav->topPage();
        auto* scroll = page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QWidget* screen = scroll->viewport();
        // Gives a widget's rectangle in the coordinates of the scroll area's viewport. A missing
        // widget gives a null rectangle, which makes the checks below fail instead of crashing.
        auto rectIn = [&](const QString& name) {
            QWidget* w = page->findChild<QWidget*>(name);
            return w ? QRect(w->mapTo(screen, QPoint(0, 0)), w->size()) : QRect();
        };
        const QRect picture = rectIn(QStringLiteral("shopDetailPicture"));
        const QRect shade = rectIn(QStringLiteral("shopDetailShade"));
        const QRect pay = rectIn(QStringLiteral("shopPay"));
        const QRect price = rectIn(QStringLiteral("shopPrice"));
        // The picture fills the viewport exactly, so lying inside the picture means being visible
        // without scrolling.
        QCOMPARE(picture, screen->rect());
        QCOMPARE(shade.height(), 500);
        QCOMPARE(shade.width(), window.width());
        QCOMPARE(shade.bottom(), picture.bottom());
        for (const QRect& r : {shade, pay, price})
            QVERIFY2(picture.contains(r),
                     qPrintable(
                         QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // QRect::bottom() is the last row inside the rectangle; with it on both sides, the
        // difference of 46 is the true gap in pixels.
        QCOMPARE(pay.bottom(), shade.bottom() - 16 - 30);
        QCOMPARE(pay.height(), 50);
        // The price reaches 5 pixels below the box it sits on.
        const QRect box = rectIn(QStringLiteral("shopDetailBox"));
        QCOMPARE(price.bottom(), box.bottom() + 5);
        QCOMPARE(price.right(), box.right() - 10);
        QVERIFY(price.top() < box.bottom());
    }

    void payReturnsWhereTheUserCameFrom() {
        tap(find(QStringLiteral("shopChip_도서")));
        tap(find(QStringLiteral("shopChip_Running")));
        tap(nav->topPage()->findChildren<QWidget*>(QStringLiteral("shopCard")).first());
        // The label, holder, Running and the detail page. Paying drops the last two and puts the
        // buy page on holder, which leaves three.
        QCOMPARE(pages().size(), 4);
        tap(find(QStringLiteral("shopPay")));
        QCOMPARE(pages().size(), 3);
        QCOMPARE(pages().at(0), below);
        QCOMPARE(pages().at(1), holder);
        QVERIFY(qobject_cast<BuyPage*>(nav->topPage()));
        QCOMPARE(find(QStringLiteral("shopBuyText"))->property("text").toString(),
                 QStringLiteral("Buy Page"));

        // Setting and Products never react; Home puts Sneakers in the buy page's place.
        tap(find(QStringLiteral("shopDrawer_Setting")));
        tap(find(QStringLiteral("shopDrawer_Products")));
        QVERIFY(qobject_cast<BuyPage*>(nav->topPage()));
        tap(find(QStringLiteral("shopDrawer_Home")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Sneakers*>(nav->topPage()));
        QCOMPARE(pages().at(1), holder);
        // The category pages' drawer Home does nothing.
        tap(find(QStringLiteral("shopDrawer_Home")));
        QVERIFY(qobject_cast<Sneakers*>(nav->topPage()));
    }

    // The detail page is no longer in the stack after paying, so back leads straight to the page
    // that holds the home.
    void buyPageBackArrow() {
        tap(find(QStringLiteral("shopRecommended")));
        tap(find(QStringLiteral("shopPay")));
        QVERIFY(qobject_cast<BuyPage*>(nav->topPage()));
        tap(find(QStringLiteral("shopBack")));
        QCOMPARE(nav->topPage(), holder);
    }

    // Off any stack that holds the shop home, paying leaves the buy page alone.
    void payWithoutEntryClearsTheStack() {
        // Pushed directly instead of being opened by a tap on the home. Paying then removes holder
        // and the label as well, and three pages become one, whereas after a tap on the home those
        // two stay.
        nav->push(new Shoes(QStringLiteral(":/shopping/images/one.jpg")));
        tap(find(QStringLiteral("shopPay")));
        QCOMPARE(pages().size(), 1);
        QVERIFY(qobject_cast<BuyPage*>(nav->topPage()));
        tap(find(QStringLiteral("shopDrawer_Home")));
        QCOMPARE(pages().size(), 1);
        QVERIFY(qobject_cast<Sneakers*>(nav->topPage()));
    }

    // Saves a picture of each page; apart from the waits and lookups it checks nothing about how
    // they look.
    void renders() {
        VopaTiming::setScale(0.001);
        auto grab = [&](const QString& name) {
            QVERIFY(vopa_test::waitUntil([&] { return faded(); }, 4000));
            settle();
            vopa_test::saveGrab(nav.get(), name);
        };
        grab(QStringLiteral("shop_home"));
        for (const QString& chip : {QStringLiteral("도서"), QStringLiteral("문구"), QStringLiteral("강의"),
                                    QStringLiteral("기타")}) {
            tap(find(QStringLiteral("shopChip_") + chip));
            // Named after the page's class, so the 도서 chip gives shop_Sneakers.
            grab(QStringLiteral("shop_") + nav->topPage()->metaObject()->className());
            // Closing the page brings back the home with the next chip. The last page, Air, stays
            // open for the drawer and card steps below.
            if (chip != QStringLiteral("기타"))
                nav->closePage(nav->topPage());
        }
        auto* menu = qobject_cast<QPushButton*>(find(QStringLiteral("shopDrawerButton")));
        QVERIFY2(menu, nav->topPage()->metaObject()->className());
        menu->click();
        settle();
        vopa_test::saveGrab(nav.get(), QStringLiteral("shop_drawer"));
        // The same button is clicked again after the drawer's picture, before a card is tapped.
        menu->click();
        tap(nav->topPage()->findChildren<QWidget*>(QStringLiteral("shopCard")).at(2));
        grab(QStringLiteral("shop_detail"));
        tap(find(QStringLiteral("shopPay")));
        grab(QStringLiteral("shop_buy"));
        // With the buy page closed, holder is on top again and offers the recommended item at the
        // desktop size.
        nav->closePage(nav->topPage());
        nav->resize(1280, 960);
        tap(find(QStringLiteral("shopRecommended")));
        grab(QStringLiteral("shop_detail_desktop"));
        VopaTiming::setScale(0.01);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
VOPA_TEST_MAIN(TestShoppingPages)
#include "tst_shopping_pages.moc"
