/*
 * Checks the navigation bar from its pure helpers (title size, reserved width, background, blur
 * strength) up to bars shown in real windows. The button tests build a bar from a kind and an
 * options struct, then find its parts by object name or read their accessible names from left to
 * right. Later tests tie the bar to its surroundings: the navigator that a leading button pops,
 * and the check model of the window it sits in. The last group compares the blurred backdrop pixel
 * by pixel with a plainly written reference or with a second widget.
 */
#include "support/vopa_test.h"
#include "support/edge_backdrop.h"

#include "lib_data/vopa_localization.h"

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_vopaListCardModel.h"
#include "vopa_provider_tree.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using K = VopaAppBarType;
// Lets the enum travel through QVariant, which the columns of the data tables rely on.
Q_DECLARE_METATYPE(VopaAppBarType)

namespace {

// The accessible names of the bar's buttons, left to right.
QStringList buttonNames(const VopaNavigationBar& bar) {
    // findChildren returns the buttons in object tree order, which need not be the order on
    // screen, so they are sorted by their x position. Mapping to the bar makes positions
    // comparable when buttons sit in different inner containers.
    QList<QAbstractButton*> buttons = bar.findChildren<QAbstractButton*>();
    std::sort(buttons.begin(), buttons.end(), [&bar](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&bar, QPoint(0, 0)).x() < b->mapTo(&bar, QPoint(0, 0)).x();
    });
    QStringList out;
    for (QAbstractButton* b : buttons)
        out << b->accessibleName();
    return out;
}

QStringList namesOf(K kind, const VopaNavigationBarOptions& o = {}) {
    VopaNavigationBar bar(kind, QStringLiteral("제목"), o);
    bar.resize(1280, 80);
    // The bar is shown and pending events run before the names are read, so that the layout has
    // placed the buttons; unplaced buttons could share one x and sort arbitrarily.
    bar.show();
    QCoreApplication::processEvents();
    return buttonNames(bar);
}

} // namespace

class TestVopaNavigationBar : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the other tests. The expected names below are Korean, so the
    // locale has to be set before a bar is built.
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }
    void buttonsByKind_data() {
        QTest::addColumn<K>("kind");
        QTest::addColumn<QStringList>("names");
        const QString leave = "나가기", search = "search_input_hint", control = "설정";
        QTest::newRow("grouplist_home") << K::grouplist_home << QStringList{search, control};
        QTest::newRow("publicchatlist_home") << K::publicchatlist_home << QStringList{leave, search, "박스메시지", control};
        QTest::newRow("personalchatlist_home")
            << K::personalchatlist_home << QStringList{leave, search, "박스메시지", "채팅방 만들기", control};
        QTest::newRow("schoolLife_home") << K::schoolLife_home << QStringList{leave, control};
        QTest::newRow("shopping") << K::shopping << QStringList{leave, search, control};
        QTest::newRow("box") << K::box << QStringList{leave, "박스 만들기", control};
        QTest::newRow("invite") << K::invite << QStringList{leave, "확인"};
        QTest::newRow("chat_room") << K::chat_room << QStringList{leave, search, control};
        QTest::newRow("chatList") << K::chatList << QStringList{search, control};
        QTest::newRow("memberlist") << K::memberlist << QStringList{leave, search};
        QTest::newRow("exit") << K::exit << QStringList{leave};
        QTest::newRow("arrow") << K::arrow << QStringList{leave, search, control};
        QTest::newRow("setting") << K::setting << QStringList{leave};
        QTest::newRow("profileview") << K::profileview << QStringList{leave};
        QTest::newRow("edit") << K::edit << QStringList{leave, "적용"};
    }
    void buttonsByKind() {
        QFETCH(K, kind);
        QFETCH(QStringList, names);
        QCOMPARE(namesOf(kind), names);
    }

    void optionalButtons() {
        VopaNavigationBarOptions o;
        QStringList calls;
        o.onRefresh = [&] { calls << "refresh"; };
        o.onScheduleEvent = [&] { calls << "schedule"; };
        o.onTapInvitePersonEvent = [&] { calls << "invite"; };
        o.useCustomTap = true;
        o.onTapCustomEvent = [&] { calls << "custom"; };
        o.visible_complete = true;
        o.onTapCompleteEvent = [&] { calls << "complete"; };
        o.onSearchEvent = [&] { calls << "search"; };
        o.onSettingEvent = [&] { calls << "setting"; };
        QCOMPARE(namesOf(K::arrow, o), (QStringList{"나가기", "확인", "search_input_hint", "새로고침", "일정 확인",
                                                    "초대하기", "설정", "버튼"}));
        // This bar is never shown: click() fires a button's action without a window, and the
        // buttons are found by object name instead of position.
        VopaNavigationBar bar(K::arrow, "제목", o);
        for (const char* name : {"navComplete", "navSearch", "navRefresh", "navSchedule", "navInvite", "navSetting", "navCustom"})
            bar.findChild<QAbstractButton*>(name)->click();
        QCOMPARE(calls, (QStringList{"complete", "search", "refresh", "schedule", "invite", "setting", "custom"}));
    }

    void settingBar() {
        VopaNavigationBarOptions o;
        o.visible_complete = true;
        o.label_number = 3;
        // The accessible name of the completion button (확인) differs from the text it shows (완료),
        // which is why both are checked.
        QCOMPARE(namesOf(K::setting, o), (QStringList{"나가기", "확인"}));
        VopaNavigationBar bar(K::setting, "설정", o);
        QVERIFY(bar.findChild<QWidget*>("navCompleteCount"));
        QCOMPARE(bar.findChild<QPushButton*>("navComplete")->text(), QString("완료"));
    }

    void disabledCompletion() {
        VopaNavigationBarOptions o;
        int presses = 0;
        o.onTapCompleteEvent = [&] { ++presses; };
        o.disable_complete = true;
        VopaNavigationBar bar(K::invite, "초대", o);
        auto* b = bar.findChild<QPushButton*>("navComplete");
        QVERIFY(b);
        QVERIFY(b->styleSheet().contains("#D0D0D0"));
        // click() does nothing on a disabled QAbstractButton, and a handler that ignored the press
        // would pass as well; what counts is that the action does not run.
        b->click();
        QCOMPARE(presses, 0);
    }

    // A count changed on a bar already on screen rebuilds it; the rebuilt parts, and a screen's own
    // button kept across it, are shown, and one the screen hid stays hidden.
    void countChangeOnAShownBar() {
        QWidget window;
        auto* v = new QVBoxLayout(&window);
        VopaNavigationBarOptions o;
        o.label_number = 1;
        auto* own = new QPushButton(QStringLiteral("+"));
        auto* hidden = new QPushButton(QStringLiteral("-"));
        // Hidden explicitly before the bar takes it. Qt shows children along with their parent
        // unless they were hidden this way, so the rebuild must not call show() on it blindly.
        hidden->hide();
        o.customButtonWidget = own;
        o.bottomAddtionalMenuWidget = hidden;
        auto* bar = new VopaNavigationBar(K::invite, QStringLiteral("초대하기"), o, &window);
        v->addWidget(bar);
        window.resize(480, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->setLabelNumber(2);
        // Runs the events queued by the rebuild before visibility is read.
        QCoreApplication::processEvents();
        for (const char* name : {"navTitle", "navComplete", "navCompleteCount", "navLeading"}) {
            // Looked up afresh after the change, because the rebuild may have replaced the earlier
            // part and a pointer to it would dangle.
            auto* w = bar->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(w && w->isVisible(), name);
        }
        QVERIFY(own->isVisible());
        QVERIFY(!hidden->isVisible());
    }

    void titleSizes_data() {
        QTest::addColumn<K>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("grouplist_home") << K::grouplist_home << 30 << true;
        QTest::newRow("exit") << K::exit << 30 << true;
        QTest::newRow("arrow") << K::arrow << 20 << true;
        QTest::newRow("chat_room") << K::chat_room << 18 << false;
        QTest::newRow("box") << K::box << 24 << true;
        QTest::newRow("setting") << K::setting << 24 << true;
    }
    void titleSizes() {
        QFETCH(K, kind);
        QFETCH(int, size);
        QFETCH(bool, bold);
        VopaNavigationBar bar(kind, "제목");
        // The size is checked twice, on the label's font and through the free function, so the two
        // cannot drift apart.
        QCOMPARE(bar.titleLabel()->font().pixelSize(), size);
        QCOMPARE(bar.titleLabel()->font().weight() == QFont::Bold, bold);
        QCOMPARE(vopaNavigationTitleSize(kind), size);
    }

    void unreadPrefix() {
        QCOMPARE(vopaUnreadPrefixText(0), QString());
        QCOMPARE(vopaUnreadPrefixText(7), QString("7. "));
        QCOMPARE(vopaUnreadPrefixText(99), QString("99. "));
        // The shown count is capped at 99, and zero gives no prefix at all.
        QCOMPARE(vopaUnreadPrefixText(150), QString("99. "));
        VopaNavigationBarOptions o;
        o.addtional_unread_count = 150;
        VopaNavigationBar bar(K::chat_room, "3학년 1반", o);
        bar.resize(600, 80);
        QCOMPARE(bar.unreadLabel()->text(), QString("99. "));
        // The width is reserved for the full count.
        VopaNavigationBarOptions o99 = o;
        o99.addtional_unread_count = 99;
        VopaNavigationBar bar99(K::chat_room, "3학년 1반", o99);
        bar99.resize(600, 80);
        // Both bars show "99. ", yet the one with 150 unread leaves less room for its title, since
        // three digits are reserved there and two in the other.
        QVERIFY(bar.availableTitleWidth() < bar99.availableTitleWidth());
        // Other kinds show no prefix.
        VopaNavigationBar other(K::arrow, "제목", o);
        QVERIFY(!other.unreadLabel());
    }

    // The member count appears from two members on; a single member gets no badge, and the
    // visibility option switches it off whatever the number.
    void memberCount() {
        VopaNavigationBarOptions o;
        o.label_number = 1;
        VopaNavigationBar one(K::chat_room, "방", o);
        QVERIFY(!one.findChild<QWidget*>("navMemberCount"));
        o.label_number = 2;
        VopaNavigationBar two(K::chat_room, "방", o);
        QVERIFY(two.findChild<QWidget*>("navMemberCount"));
        o.visible_memberCount = false;
        VopaNavigationBar hidden(K::chat_room, "방", o);
        QVERIFY(!hidden.findChild<QWidget*>("navMemberCount"));
    }

    void reservedWidth() {
        // Desktop icons are 34 wide: leading 60, n icons n*34 + (n-1)*10, plus 16.
        QCOMPARE(vopaNavigationReservedWidth(K::grouplist_home, true, false), 26 + 78 + 16);
        QCOMPARE(vopaNavigationReservedWidth(K::personalchatlist_home, true, false), 60 + 166 + 16);
        // Three icons: 3 * 34 + 2 * 10 = 122. This kind has two buttons on the right by default,
        // so the last argument adds room for one more.
        QCOMPARE(vopaNavigationReservedWidth(K::chat_room, true, true), 60 + 122 + 16);
        QCOMPARE(vopaNavigationReservedWidth(K::exit, false, false), 70 + 44 + 16);
    }

    void longTitleIsCut() {
        const QString title = QString("아주 긴 제목 ").repeated(20);
        VopaNavigationBar bar(K::box, title);
        bar.resize(400, 80);
        bar.show();
        // Only the drawn text is cut and ends in an ellipsis (U+2026); title() keeps the full
        // string.
        QVERIFY(bar.shownTitle().endsWith(QChar(0x2026)));
        QCOMPARE(bar.title(), title);
        // Widening brings the whole title back, which works only if the cut starts again from the
        // full title and not from the shortened one.
        bar.resize(6000, 80);
        QCOMPARE(bar.shownTitle(), title);
    }

    void subtitle() {
        VopaNavigationBarOptions o;
        // An empty subtitle counts as none: no label is created, so no blank line takes up height.
        o.appbarSubtitle = QString();
        VopaNavigationBar empty(K::arrow, "제목", o);
        QVERIFY(!empty.findChild<QLabel*>("navSubtitle"));
        o.appbarSubtitle = "보조 제목";
        o.appbarSubtitle_desc = "설명";
        VopaNavigationBar shown(K::arrow, "제목", o);
        QCOMPARE(shown.findChild<QLabel*>("navSubtitle")->text(), QString("보조 제목"));
        QCOMPARE(shown.findChild<QLabel*>("navSubtitleDesc")->text(), QString("설명"));
    }

    void backgroundAndBlur() {
        VopaNavigationBarOptions o;
        QCOMPARE(vopaNavigationBackground(K::arrow, o).alpha(), 0);
        QCOMPARE(vopaNavigationBlurRadius(K::arrow, o), 0.0);
        // int(255 * 0.8) is 204. A chat room is tinted and blurred by default, while the arrow
        // kind is fully transparent without blur.
        QCOMPARE(vopaNavigationBackground(K::chat_room, o).alpha(), int(255 * 0.8));
        QCOMPARE(vopaNavigationBlurRadius(K::chat_room, o), 5.0);
        o.isVisibleTranslucentBG = true;
        o.appbarBlurSize = 9;
        // The translucent option gives black with alpha 0x50, that is 80 of 255, and the blur size
        // from the options now applies.
        QCOMPARE(vopaNavigationBackground(K::arrow, o), QColor(0, 0, 0, 0x50));
        QCOMPARE(vopaNavigationBlurRadius(K::arrow, o), 9.0);
        // An explicit colour wins over the translucent default even while that option stays on.
        o.appbarBgcolor = QColor(Qt::red);
        QCOMPARE(vopaNavigationBackground(K::arrow, o), QColor(Qt::red));
    }

    void leadingButtonClosesThePage() {
        VopaNavigator nav;
        nav.push(new QWidget);
        auto* page = new QWidget;
        // The bar is built before its page is pushed, so the click has to find the navigator when
        // it happens, not when the bar is made.
        auto* bar = new VopaNavigationBar(K::exit, "닫기", {}, page);
        nav.push(page);
        bar->findChild<QToolButton*>("navLeading")->click();
        QCOMPARE(nav.depth(), 1);
        // With an action given, the action runs instead.
        int closes = 0;
        VopaNavigationBarOptions o;
        // Setting this replaces the default pop, so the depth stays at 2 after the click; an
        // action that wants the page gone must close it itself.
        o.onCloseEvent = [&] { ++closes; };
        auto* page2 = new QWidget;
        auto* bar2 = new VopaNavigationBar(K::exit, "닫기", o, page2);
        nav.push(page2);
        bar2->findChild<QToolButton*>("navLeading")->click();
        QCOMPARE(closes, 1);
        QCOMPARE(nav.depth(), 2);
    }

    // Renders typical bars at a wide and a narrow width for viewing; it holds no checks of its
    // own.
    void screenshots() {
        QWidget w;
        // A white page behind the bars (a style sheet would paint every child of the bars white too).
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, Qt::white);
        w.setPalette(pal);
        auto* v = new QVBoxLayout(&w);
        VopaNavigationBarOptions chat;
        chat.addtional_unread_count = 150;
        chat.label_number = 12;
        // An empty lambda still makes the std::function non-null, so the action counts as given.
        chat.onTapInvitePersonEvent = [] {};
        VopaNavigationBarOptions sub;
        sub.appbarSubtitle = "보파초등학교";
        sub.appbarSubtitle_desc = "교직원 42명";
        VopaNavigationBarOptions done;
        done.visible_complete = true;
        done.label_number = 3;
        v->addWidget(new VopaNavigationBar(K::grouplist_home, "그룹 목록", sub));
        v->addWidget(new VopaNavigationBar(K::personalchatlist_home, "개인 채팅"));
        v->addWidget(new VopaNavigationBar(K::chat_room, "3학년 1반 학부모 대화방", chat));
        v->addWidget(new VopaNavigationBar(K::setting, "설정", done));
        v->addWidget(new VopaNavigationBar(K::invite, "초대하기", done));
        v->addWidget(new VopaNavigationBar(K::box, "박스 문서"));
        w.resize(1280, 960);
        w.show();
        vopa_test::saveGrab(&w, "navigation_bars_1280");
        w.resize(360, 960);
        vopa_test::saveGrab(&w, "navigation_bars_360");
    }

    // A translucent bar blurs what lies behind it; the edge under it turns grey on both sides.
    void translucentBarBlursWhatLiesBehind() {
        vopa_test::HalfAndHalf back;
        VopaNavigationBarOptions o;
        o.isVisibleTranslucentBG = true;
        // With alpha 0 the bar adds no tint, so the pixels read below come from the blur alone.
        o.appbarBgcolor = QColor(0, 0, 0, 0);
        auto* bar = new VopaNavigationBar(K::exit, QString(), o, &back);
        bar->setGeometry(0, 0, 300, 60);
        back.show();
        QVERIFY(QTest::qWaitForWindowExposed(&back));
        const QImage img = back.grab().toImage();
        vopa_test::saveGrab(&back, QStringLiteral("navigation_bar_blur"));
        for (const int x : {148, 151}) {
            // Without a blur these two columns would keep the plain colours of the two halves;
            // values strictly between 60 and 195 show that both sides were mixed.
            const int grey = qGray(img.pixel(x, 2));
            QVERIFY2(grey > 60 && grey < 195, qPrintable(QStringLiteral("x %1: %2").arg(x).arg(grey)));
        }
    }

    // Widgets find their window's provider tree, and the bar follows that window's check model:
    // a count read from the model is current after every notice, and another window's ticks do
    // not reach it.
    void barListensToItsWindowsCheckModel() {
        QWidget mainWindow, subWindow;
        VopaProviderTree mainTree(false), subTree(true);
        mainTree.attachTo(&mainWindow);
        subTree.attachTo(&subWindow);
        auto* page = new QWidget;
        // A dialog is a window of its own even with a parent, so finding the tree for it must go
        // on through the parent instead of stopping at the dialog.
        auto* dialog = new QDialog(page);
        QWidget loose;
        // Neither widget sits in a window with a tree yet, so the lookup gives null and not some
        // default tree.
        QCOMPARE(VopaProviderTree::of(page), nullptr);
        QCOMPARE(VopaProviderTree::of(&loose), nullptr);

        const QStringList keys = {"2001", "2002", "2003"};
        VopaNavigationBarOptions o;
        o.visible_complete = true;
        // The count is computed anew from the model over these three keys on each call. The keys
        // are captured by copy, so the function does not depend on this scope.
        o.label_numberFromModel = [keys](const VopaListCardModel& m) {
            return int(std::count_if(keys.begin(), keys.end(), [&m](const QString& k) { return m.getCheckState(k); }));
        };
        auto* bar = new VopaNavigationBar(K::invite, "초대하기", o, page); // built before its page joins a window
        (new QVBoxLayout(page))->addWidget(bar);
        QCOMPARE(bar->checkModel(), nullptr);
        // Ticked while the bar has no model yet, so no notice can reach it; the "1" checked below
        // must come from a read made when the bar joins the window.
        mainTree.listCardModel().updateCheckState("2001", true);
        (new QVBoxLayout(&mainWindow))->addWidget(page);
        mainWindow.show();
        QCOMPARE(VopaProviderTree::of(bar), &mainTree);
        QCOMPARE(VopaProviderTree::of(dialog), &mainTree);
        QCOMPARE(bar->checkModel(), &mainTree.listCardModel());
        // Searches for the label each time because a rebuild may replace it. No label gives an
        // empty string, which is what a count of zero is expected to show.
        const auto shown = [bar] {
            auto* c = bar->findChild<VopaCountLabelWidget*>("navCompleteCount");
            return c ? c->text() : QString();
        };
        QCOMPARE(shown(), QStringLiteral("1")); // read when it found the model

        // Three of the bar's keys are now ticked; "9999" is ticked too but is not among them, so
        // the count is 3 and not 4.
        mainTree.listCardModel().updateCheckStateBatch({{"2002", true}, {"2003", true}, {"9999", true}});
        QCOMPARE(shown(), QStringLiteral("3"));
        mainWindow.resize(600, 120);
        QTest::qWait(20); // the rebuilt buttons show on the next pass of the event loop
        vopa_test::saveGrab(&mainWindow, "navigation_bar_check_count");
        subTree.listCardModel().updateCheckState("2002", false);
        QCOMPARE(shown(), QStringLiteral("3"));
        // The stale "3" is expected here: without a notice the bar does not read the model again.
        mainTree.listCardModel().initCheckState("2003"); // seeds without a notice
        QCOMPARE(shown(), QStringLiteral("3"));
        // This notice makes the bar recount everything. 2001 is now off and the seeding left 2003
        // unticked, so only 2002 remains and the count drops from 3 to 1.
        mainTree.listCardModel().updateCheckState("2001", false);
        QCOMPARE(shown(), QStringLiteral("1"));
        mainTree.listCardModel().updateCheckStatesByKeysAndValues({"2001", "2002"}, {false, false});
        QCOMPARE(shown(), QString());

        // Moved to the other window, it follows that window's model.
        (new QVBoxLayout(&subWindow))->addWidget(page);
        subWindow.show();
        // Adding the page to the other layout reparented it, and the bar must have dropped the
        // first model and taken up this one.
        QCOMPARE(bar->checkModel(), &subTree.listCardModel());
        subTree.listCardModel().updateCheckStateBatch({{"2001", true}, {"2002", true}});
        QCOMPARE(shown(), QStringLiteral("2"));
        mainTree.listCardModel().updateCheckState("2003", true);
        QCOMPARE(shown(), QStringLiteral("2"));
        // The trees are declared after the windows and so are destroyed before them. Deleting the
        // page here, with its bar and dialog, keeps the bar from outliving the models it listens
        // to.
        delete page;
    }

    // The kept blur serves only while the pixels behind are the same: a sibling that changes colour
    // under the bar changes the backdrop at once.
    void backdropFollowsWhatLiesBehind() {
        QWidget back;
        back.resize(200, 100);
        auto* under = new QLabel(&back);
        under->setGeometry(0, 0, 200, 100);
        under->setAutoFillBackground(true);
        under->setStyleSheet(QStringLiteral("background:#ff0000;"));
        auto* top = new QWidget(&back);
        top->setGeometry(0, 0, 200, 40);
        back.show();
        const QImage red = vopaBlurredBackdrop(top, 5.0);
        // The image is in device pixels, so its size grows with the screen's pixel ratio.
        QCOMPARE(red.size(), QSize(200, 40) * top->devicePixelRatioF());
        QCOMPARE(QColor(red.pixel(100, 20)).red(), 255);
        const QImage again = vopaBlurredBackdrop(top, 5.0);
        // Equal cache keys mean that both QImages share the same data, so the second call reused
        // the kept image instead of blurring again.
        QCOMPARE(again.cacheKey(), red.cacheKey());
        under->setStyleSheet(QStringLiteral("background:#0000ff;"));
        const QImage blue = vopaBlurredBackdrop(top, 5.0);
        QVERIFY(blue.cacheKey() != red.cacheKey());
        QCOMPARE(QColor(blue.pixel(100, 20)).blue(), 255);
        QCOMPARE(QColor(blue.pixel(100, 20)).red(), 0);
        // A different strength is another blur.
        QVERIFY(vopaBlurredBackdrop(top, 9.0).cacheKey() != blue.cacheKey());
    }

    // The blur is three box passes each way with the edge pixels repeated, every average rounded
    // down: the same pixels as those passes done plainly, over images of odd sizes and strengths.
    void blurIsTheThreeBoxPasses_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("sigma");
        QTest::newRow("bar") << QSize(160, 44) << 5.0;
        QTest::newRow("one pixel wide") << QSize(1, 30) << 3.0;
        // At sigma 6 the boxes are 11, 11 and 13 wide, more than either side of a 7 by 3 image, so
        // windows reach past both ends of a line at once.
        QTest::newRow("thinner than the box") << QSize(7, 3) << 6.0;
        QTest::newRow("wide box") << QSize(90, 61) << 12.0;
        // At sigma 0.8 the widths are 1, 1 and 3, so the first two rounds leave the image
        // unchanged.
        QTest::newRow("narrow box") << QSize(33, 17) << 0.8;
    }
    void blurIsTheThreeBoxPasses() {
        QFETCH(QSize, size);
        QFETCH(double, sigma);
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        // A fixed seed gives the same pixels on every run; the unsigned arithmetic wraps on
        // overflow by definition.
        quint32 seed = 7;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int a = int(seed >> 24);
                // In a premultiplied format no colour may exceed its alpha. The remainder by a + 1
                // keeps each channel within 0 to a, and alpha 0 forces all three to 0.
                img.setPixel(x, y, qRgba(int(seed >> 8) % (a + 1), int(seed >> 12) % (a + 1), int(seed >> 16) % (a + 1), a));
            }
        // The box widths for sigma, then each pass along every line with a running window.
        const double ideal = std::sqrt(4.0 * sigma * sigma + 1.0);
        // The box must have an odd width to be centred on a pixel. For sigma 5, sqrt(101) is about
        // 10.05, floored to 10 and lowered to 9.
        int lower = int(std::floor(ideal));
        if (lower % 2 == 0)
            --lower;
        // The number of rounds that use the narrower box; the others use one two wider. For sigma
        // 5 this is -60 / -40 = 1.5, rounded to 2, giving widths 9, 9 and 11 and radii 4, 4 and 5.
        const int m = int(std::lround((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0)));
        QImage expected = img;
        const auto pass = [&](int r, bool rows) {
            // A snapshot to read from: the copy shares data until the first setPixel detaches the
            // target, so averages never take in pixels already written by this pass.
            const QImage in = expected;
            const int lines = rows ? size.height() : size.width(), len = rows ? size.width() : size.height();
            for (int l = 0; l < lines; ++l)
                for (int i = 0; i < len; ++i) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int k = i - r; k <= i + r; ++k) {
                        // Positions outside the line take its first or last pixel, so the divisor
                        // stays 2r + 1 at the edges too.
                        const int at = std::clamp(k, 0, len - 1);
                        const QRgb c = rows ? in.pixel(at, l) : in.pixel(l, at);
                        sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
                    }
                    const int n = 2 * r + 1;
                    // Integer division rounds down in every pass. Because of that, the order of
                    // passes can affect the result, and code that rounds only once at the end
                    // would not match.
                    const QRgb out = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                    rows ? expected.setPixel(i, l, out) : expected.setPixel(l, i, out);
                }
        };
        for (int p = 0; p < 3; ++p) {
            // Each round blurs rows and then columns with the same radius; p < m selects the
            // narrower box first.
            const int r = ((p < m ? lower : lower + 2) - 1) / 2;
            pass(r, true);
            pass(r, false);
        }
        // An exact comparison with no tolerance, so a faster blur must reproduce even the rounding
        // of each pass.
        QCOMPARE(vopaGaussianBlur(img, sigma), expected);
    }

    // Behind a child of a plain widget the backdrop is what drawing the parent would give: the same
    // pixels as under a parent that draws (a frame without a border), also after a colour change.
    void plainParentBackdropMatchesDrawnOne_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("autoFill");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<bool>("overlap");
        QTest::newRow("window colour") << QColor(0xC9, 0xD8, 0xEA) << false << QColor(Qt::white) << false;
        // The parents use Base as their background role, so with auto fill on they are filled with
        // this green and not with the window colour.
        QTest::newRow("filled with base") << QColor(0xC9, 0xD8, 0xEA) << true << QColor(0x20, 0x90, 0x40) << false;
        QTest::newRow("translucent") << QColor(200, 40, 40, 120) << false << QColor(Qt::white) << false;
        QTest::newRow("sibling under it") << QColor(0xC9, 0xD8, 0xEA) << false << QColor(Qt::white) << true;
    }
    void plainParentBackdropMatchesDrawnOne() {
        QFETCH(QColor, window);
        QFETCH(bool, autoFill);
        QFETCH(QColor, base);
        QFETCH(bool, overlap);
        QWidget page;
        page.resize(400, 100);
        QWidget plain(&page);
        QFrame drawn(&page);
        drawn.setFrameShape(QFrame::NoFrame);
        // Index 0 is the plain widget and index 1 the drawn one; the bars are appended in the same
        // order, which the comparison below relies on.
        const QList<QWidget*> parents = {&plain, &drawn};
        QList<QWidget*> bars;
        const auto setWindow = [&](const QColor& colour) {
            for (QWidget* parent : parents) {
                QPalette pal = parent->palette();
                pal.setColor(QPalette::Window, colour);
                pal.setColor(QPalette::Base, base);
                parent->setPalette(pal);
            }
        };
        for (QWidget* parent : parents) {
            // The parents stand side by side, each 200 wide, so neither shows up behind the
            // other's bar.
            parent->setGeometry(parent == &plain ? 0 : 200, 0, 200, 100);
            parent->setBackgroundRole(QPalette::Base);
            parent->setAutoFillBackground(autoFill);
            if (overlap) {
                // Created before the bar, so it lies below it in the stacking order. Its rows 10
                // to 29 are inside the bar's 40, so it must show up in the backdrop.
                auto* under = new QLabel(parent);
                under->setGeometry(0, 10, 200, 20);
                under->setStyleSheet(QStringLiteral("background:#ff0000;"));
            }
            bars << new QWidget(parent);
            bars.last()->setGeometry(0, 0, 200, 40);
        }
        setWindow(window);
        page.show();
        // The second colour comes after a backdrop was already made for the first, so an image
        // kept from the first round would differ from the drawn parent.
        for (const QColor& colour : {window, QColor(0x30, 0x30, 0x90)}) {
            setWindow(colour);
            // QImage's comparison also takes the format into account, so both sides are brought to
            // one format first.
            const QImage a = vopaBlurredBackdrop(bars[0], 5.0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage b = vopaBlurredBackdrop(bars[1], 5.0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(a.size(), QSize(200, 40) * bars[0]->devicePixelRatioF());
            QCOMPARE(a, b);
        }
    }
};

VOPA_TEST_MAIN(TestVopaNavigationBar)
#include "tst_lib_vopa_navigation_bar.moc"
