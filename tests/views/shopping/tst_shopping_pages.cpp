#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_colors.h"
#include "platform/vopa_timing.h"
#include "views/shopping/shop_fade_animation.h"
#include "views/shopping/shop_navigator.h"
#include "views/shopping/shopping_pages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The demo shop: where each control leads, the entry animation and how the pages look.
class TestShoppingPages : public QObject {
    Q_OBJECT

    std::unique_ptr<VopaPageNavigator> nav;
    QWidget* below = nullptr;  // a page of the application under the shop
    QWidget* holder = nullptr; // the page that holds the shop home

    static void tap(QWidget* w) {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    QWidget* find(const QString& name) const { return nav->top()->findChild<QWidget*>(name); }
    QList<QWidget*> pages() const { return nav->pages(); }
    void settle() {
        QCoreApplication::processEvents();
        vopa_test::waitUntil([] { return false; }, 80);
    }

private slots:
    void initTestCase() {
        vopaApplyTheme(*qApp);
        VopaTiming::setScale(0.01);
    }
    void cleanupTestCase() { VopaTiming::setScale(1.0); }
    void init() {
        nav = std::make_unique<VopaPageNavigator>();
        nav->resize(390, 800);
        below = new QLabel(QStringLiteral("앱 화면"));
        nav->push(below);
        holder = new QWidget;
        holder->setObjectName(QStringLiteral("MoreView"));
        auto* lay = new QVBoxLayout(holder);
        lay->addWidget(new ShoppingHomePage(holder));
        nav->push(holder);
        nav->show();
    }
    void cleanup() { nav.reset(); }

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
        QVERIFY(!fade.started());
        fade.show();
        QVERIFY(vopa_test::waitUntil([&] { return fade.done(); }, 3000));
        QCOMPARE(fade.opacity(), 1.0);
        QCOMPARE(fade.offset(), 0.0);
    }

    void homeChips() {
        tap(find(QStringLiteral("shopChip_전체")));
        QCOMPARE(pages().size(), 2);
        tap(find(QStringLiteral("shopChip_도서")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Sneakers*>(nav->top()));
        QCOMPARE(pages().at(1), holder);
    }

    void categoryChips() {
        nav->push(new Sneakers);
        tap(find(QStringLiteral("shopChip_Sneakers")));
        QVERIFY(qobject_cast<Sneakers*>(nav->top()));
        QCOMPARE(pages().size(), 3);
        tap(find(QStringLiteral("shopChip_Running")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Running*>(nav->top()));
        QCOMPARE(pages().at(1), holder);
        tap(find(QStringLiteral("shopChip_All")));
        QVERIFY(qobject_cast<Running*>(nav->top()));

        nav->replace(new Air);
        settle();
        QWidget* first = nav->top();
        tap(find(QStringLiteral("shopChip_Air")));
        QVERIFY(qobject_cast<Air*>(nav->top()));
        QVERIFY(nav->top() != first);
        for (FadeAnimation* f : nav->top()->findChildren<FadeAnimation*>())
            QVERIFY(!f->done()); // the fresh copy fades in again
        QCOMPARE(pages().size(), 3);
    }

    void cardsOpenDetail() {
        tap(find(QStringLiteral("shopChip_기타")));
        QVERIFY(qobject_cast<Air*>(nav->top()));
        const QList<QWidget*> cards = nav->top()->findChildren<QWidget*>(QStringLiteral("shopCard"));
        QCOMPARE(cards.size(), 5);
        tap(cards.at(2));
        auto* shoes = qobject_cast<Shoes*>(nav->top());
        QVERIFY(shoes);
        QCOMPARE(shoes->picture(), QStringLiteral(":/shopping/images/eleven.jpg"));
        QCOMPARE(shoes->findChild<QLabel*>(QStringLiteral("shopPrice"))->text(), QStringLiteral("77,670원"));
        tap(find(QStringLiteral("shopBack")));
        QVERIFY(qobject_cast<Air*>(nav->top()));

        tap(nav->pages().at(1)); // nothing on the holder itself
        nav->popUntil(holder);
        tap(find(QStringLiteral("shopRecommended")));
        QCOMPARE(qobject_cast<Shoes*>(nav->top())->picture(), QStringLiteral(":/shopping/books/bookset.jpg"));
    }

    void payReturnsWhereTheUserCameFrom() {
        tap(find(QStringLiteral("shopChip_도서")));
        tap(find(QStringLiteral("shopChip_Running")));
        tap(nav->top()->findChildren<QWidget*>(QStringLiteral("shopCard")).first());
        QCOMPARE(pages().size(), 4);
        tap(find(QStringLiteral("shopPay")));
        QCOMPARE(pages().size(), 3);
        QCOMPARE(pages().at(0), below);
        QCOMPARE(pages().at(1), holder);
        QVERIFY(qobject_cast<BuyPage*>(nav->top()));
        QCOMPARE(find(QStringLiteral("shopBuyText"))->property("text").toString(), QStringLiteral("Buy Page"));

        // Setting and Products never react; Home puts Sneakers in the buy page's place.
        tap(find(QStringLiteral("shopDrawer_Setting")));
        tap(find(QStringLiteral("shopDrawer_Products")));
        QVERIFY(qobject_cast<BuyPage*>(nav->top()));
        tap(find(QStringLiteral("shopDrawer_Home")));
        QCOMPARE(pages().size(), 3);
        QVERIFY(qobject_cast<Sneakers*>(nav->top()));
        QCOMPARE(pages().at(1), holder);
        // The category pages' drawer Home does nothing.
        tap(find(QStringLiteral("shopDrawer_Home")));
        QVERIFY(qobject_cast<Sneakers*>(nav->top()));
    }

    void buyPageBackArrow() {
        tap(find(QStringLiteral("shopRecommended")));
        tap(find(QStringLiteral("shopPay")));
        QVERIFY(qobject_cast<BuyPage*>(nav->top()));
        tap(find(QStringLiteral("shopBack")));
        QCOMPARE(nav->top(), holder);
    }

    void renders() {
        VopaTiming::setScale(0.001);
        auto grab = [&](const QString& name) {
            QVERIFY(vopa_test::waitUntil(
                [&] {
                    const auto fades = nav->top()->findChildren<FadeAnimation*>();
                    return std::all_of(fades.begin(), fades.end(), [](FadeAnimation* f) { return f->done() || !f->isVisible(); });
                },
                4000));
            settle();
            vopa_test::saveGrab(nav.get(), name);
        };
        grab(QStringLiteral("shop_home"));
        tap(find(QStringLiteral("shopChip_기타")));
        grab(QStringLiteral("shop_air"));
        auto* menu = qobject_cast<QPushButton*>(find(QStringLiteral("shopDrawerButton")));
        menu->click();
        settle();
        vopa_test::saveGrab(nav.get(), QStringLiteral("shop_drawer"));
        menu->click();
        tap(nav->top()->findChildren<QWidget*>(QStringLiteral("shopCard")).at(2));
        grab(QStringLiteral("shop_detail"));
        tap(find(QStringLiteral("shopPay")));
        grab(QStringLiteral("shop_buy"));
        VopaTiming::setScale(0.01);
    }
};

VOPA_TEST_MAIN(TestShoppingPages)
#include "tst_shopping_pages.moc"
