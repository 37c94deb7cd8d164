/*
 * Exercises the group home widget with its tabs, and the shop page behind its last entry, against
 * a local signal server. The tests set up process-wide objects first (the interface provider, the
 * foundation state, the badge counters) and then build the widget, which takes its tabs and
 * current group from them. Because that state outlives a test, seed() starts from a reset and
 * init() installs a fresh signed-in user. Tab changes are checked from both ends: the record the
 * server received and the page the widget shows.
 */
#include "support/signal_fixture.h"

#include "lib_data/vopa_localization.h"

#include "support/shell_records.h"

#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_timing.h"
#include "vopa_group_home.h"
#include "views/shopping/shopping_pages.h"
#include "vopa_main_home.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace shell_records;

namespace {

// Stands in for the real foundation state so that a test can choose the signed-in account, which
// decides whether the shop tab appears.
class SignedIn : public VopaFoundationState {
public:
    explicit SignedIn(QString code) : m_code(std::move(code)) {}
    QString signedInUserCode() const override { return m_code; }
    QString deviceSystemName() const override { return QStringLiteral("Linux"); }

private:
    QString m_code;
};

} // namespace

class TestVopaGroupHome : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // The current group starts as 1001, so opening a home for 1002 is a real switch. publicDeleted
    // matters only together with withPublic.
    void seed(bool withPublic, bool publicDeleted = false) {
        // Without the reset, public rooms from an earlier test would remain when withPublic is
        // false.
        c.resetToInitialState();
        c.currentUser = user("1001", "2001", "김선생");
        c.userGroups = {group("1001", "보파초등학교"), group("1002", "보파중학교")};
        c.currentGroup = c.userGroups.first();
        if (withPublic)
            c.roomStructure.publicRooms = {room("3001", "1002", "1", publicDeleted)};
    }

private slots:
    // The checks below expect Korean text, such as the shop title, so the locale is fixed before
    // any widget is built.
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }
    // The status checks the room lists started run out before the program ends.
    void cleanupTestCase() { QTest::qWait(3500); }
    void init() { setVopaFoundationState(std::make_shared<SignedIn>(QStringLiteral("2001"))); }
    void cleanup() { setVopaFoundationState(nullptr); }

    void tabsByRoomsAndAccount_data() {
        QTest::addColumn<bool>("withPublic");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("public rooms") << true << false << "2001"
                                      << QStringList{"public_chatlist", "personal_chatlist", "announcements_collection",
                                                     "school_life"};
        QTest::newRow("no public room") << false << false << "2001"
                                        << QStringList{"personal_chatlist", "announcements_collection", "school_life"};
        // Rooms marked as deleted count as none: the public tab goes away and the personal list
        // becomes the first tab.
        QTest::newRow("deleted public rooms only")
            << true << true << "2001" << QStringList{"personal_chatlist", "announcements_collection", "school_life"};
        // Account "5" gets the shop as a fifth tab, at index 4.
        QTest::newRow("staff") << true << false << "5"
                               << QStringList{"public_chatlist", "personal_chatlist", "announcements_collection",
                                              "school_life", "shopping_life"};
    }
    void tabsByRoomsAndAccount() {
        QFETCH(bool, withPublic);
        QFETCH(bool, deleted);
        QFETCH(QString, usercode);
        QFETCH(QStringList, words);
        seed(withPublic, deleted);
        // Replaces the account from init() before the home is built, since its tabs are read
        // straight after construction.
        setVopaFoundationState(std::make_shared<SignedIn>(usercode));
        SignalFixture f;
        QVERIFY(f.start());
        Vopa_GroupHome home(group("1002", "보파중학교"), 0, false, f.service.get());
        QStringList shown;
        for (const VopaGroupHomeTab& t : home.tabs())
            shown << t.word;
        QCOMPARE(shown, words);
        QVERIFY(home.tabButton(words.size() - 1));
        // One past the last tab has no button. For four words, index 3 gives a button and index 4
        // gives null.
        QVERIFY(!home.tabButton(words.size()));
        // The home opens on tab 0, which is the public list only if a public room exists that is
        // not deleted.
        QCOMPARE(home.currentPage()->objectName(), withPublic && !deleted ? QString("publicChatList") : QString("personalChatList"));
        if (usercode == "5") {
            // Index 4 is a real tab for this account, while the other rows have at most four.
            f.run(home.tabTapped(4));
            QCOMPARE(home.currentPage()->objectName(), QString("MoreView"));
            home.resize(1280, 960);
            home.show();
            // The shop's entry animations play out before the picture.
            QTest::qWait(1500);
            vopa_test::saveGrab(&home, "group_home_staff_shop_1280x960");
        }
    }

    void presenceWords() {
        // These arguments give four tabs, so index 3 is the last one. A negative index gives no
        // word, and an index past the end gives "more_contents".
        const QList<VopaGroupHomeTab> tabs = vopaGroupHomeTabs(1, false);
        QCOMPARE(vopaGroupHomePresenceWord(tabs, -1), QString());
        QCOMPARE(vopaGroupHomePresenceWord(tabs, 3), QString("school_life"));
        QCOMPARE(vopaGroupHomePresenceWord(tabs, 4), QString("more_contents"));
    }

    void switchesTheCurrentGroup() {
        seed(true);
        SignalFixture f;
        QVERIFY(f.start());
        {
            // Building the widget is enough to switch the group; nothing is shown or clicked. The
            // block ends its life before the provider is changed again.
            Vopa_GroupHome home(group("1002", "보파중학교"), 0, false, f.service.get());
            QCOMPARE(c.currentGroup.groupCode, QString("1002"));
        }
        // Already the user's group, and the group "0": nothing switches.
        c.currentGroup = c.userGroups.first();
        // Puts the user back to group 1001, so that the homes below start from a state in which no
        // switch is due.
        c.currentUser = user("1001", "2001", "김선생");
        {
            Vopa_GroupHome home(group("1001", "보파초등학교"), 0, false, f.service.get());
            QCOMPARE(c.currentGroup.groupCode, QString("1001"));
            Vopa_GroupHome zero(group("0", "none"), 0, false, f.service.get());
            QCOMPARE(c.currentGroup.groupCode, QString("1001"));
            // A group the user is not in changes nothing either.
            Vopa_GroupHome stranger(group("7777", "다른학교"), 0, false, f.service.get());
            QCOMPARE(c.currentGroup.groupCode, QString("1001"));
        }
    }

    // Each tab reports its word to the signal server through the client-state record.
    void tabsSendTheirPresenceWord() {
        seed(true);
        SignalFixture f;
        QVERIFY(f.start());
        // The template for the client-state records. Its roomcode is empty, so a tab word found
        // there later must come from the tab change.
        VopaSignal base = VopaSignal::object();
        base["connectionCode"] = "vsc";
        base["description"] = "APP_LAUNCHED";
        base["groupcode"] = "grouplist";
        base["roomcode"] = "";
        base["state"] = "online";
        f.service->setClientStateRecord(base);
        QVERIFY(f.run(f.service->connectToServer(QStringLiteral("test"))));

        QTest::qWait(50);
        // Taken after a short wait, so the records sent by connecting are already counted and the
        // checks below can work with differences.
        const int n0 = int(f.received("vsc").size());
        Vopa_GroupHome home(group("1002", "보파중학교"), 0, false, f.service.get());
        home.resize(1280, 960);
        home.show();
        const QStringList words{"public_chatlist", "personal_chatlist", "announcements_collection", "school_life"};
        for (int i = 0; i < words.size(); ++i) {
            QTest::mouseClick(home.tabButton(i), Qt::LeftButton);
            // One click must add one record: for i = 2 the wait is for n0 + 3.
            QVERIFY(vopa_test::waitUntil([&] { return f.received("vsc").size() == n0 + i + 1; }));
            const auto rec = f.received("vsc").last().json;
            QCOMPARE(QString::fromStdString(rec.value("roomcode", std::string())), words.at(i));
            // The fixture's clock is fixed, so the date can be compared exactly.
            QCOMPARE(QString::fromStdString(rec.value("date", std::string())),
                     vopaSignalDateText(SignalFixture::fixedNow()));
            // The page and the checked button may follow later than the record reaches the server,
            // so they are waited for too.
            QVERIFY(vopa_test::waitUntil([&] { return home.currentIndex() == i && home.tabButton(i)->isChecked(); }));
        }
        // The tab already reported sends nothing, yet shows its page again.
        f.run(home.tabTapped(3));
        // A record that must not come cannot be waited for, so the test allows some time and then
        // checks that the count is still n0 + 4.
        QTest::qWait(50);
        QCOMPARE(int(f.received("vsc").size()), n0 + 4);
        QCOMPARE(home.currentPage()->objectName(), QString("SchoolLifeView"));
        // Past the last tab: "more_contents", and the last page (the shop) shows.
        f.run(home.tabTapped(4));
        // Index 4 has no button for this account, yet tabTapped() accepts it and sends a record
        // like any other tab.
        QVERIFY(vopa_test::waitUntil([&] { return f.received("vsc").size() == n0 + 5; }));
        QCOMPARE(QString::fromStdString(f.received("vsc").last().json.value("roomcode", std::string())),
                 QString("more_contents"));
        QCOMPARE(home.currentPage()->objectName(), QString("MoreView"));
    }

    void badgesOnTheRoomTabs() {
        seed(true);
        SignalFixture f;
        QVERIFY(f.start());
        Vopa_GroupHome home(group("1002", "보파중학교"), 0, false, f.service.get());
        BADGE_INTERFACE_INSTANCE.publicCount = 4;
        BADGE_INTERFACE_INSTANCE.personalCount = 12;
        // The counters are plain fields that tell no one of a change, so the listeners have to be
        // notified by hand.
        BADGE_INTERFACE_INSTANCE.notifyListeners();
        QCoreApplication::processEvents();
        home.resize(1280, 960);
        home.show();
        vopa_test::saveGrab(&home, "group_home_1280x960");
        // Takes the larger of the minimum size and 360x480 in each direction, so the picture is
        // never smaller than that.
        home.resize(home.minimumSizeHint().expandedTo(QSize(360, 480)));
        vopa_test::saveGrab(&home, "group_home_min");
        // The counters belong to a shared instance and would otherwise carry over into later
        // tests.
        BADGE_INTERFACE_INSTANCE.publicCount = 0;
        BADGE_INTERFACE_INSTANCE.personalCount = 0;
    }

    void moreView() {
        // The shop's entry animations, shortened so that the pictures show the settled page.
        VopaTiming::setOverride("shop.fadeDelayUnit", 1);
        VopaTiming::setOverride("shop.fadeDuration", 1);
        VopaNavigator nav;
        // A bottom page, so that closing the shop has something to go back to and the depth can
        // fall from 2 to 1.
        nav.push(new QWidget);
        auto* page = new QWidget;
        auto* pv = new QVBoxLayout(page);
        pv->setContentsMargins(0, 0, 0, 0);
        // Placed inside a page instead of being pushed itself, so the test shows that the leading
        // button closes the page around it.
        auto* more = new MoreView(page);
        pv->addWidget(more);
        nav.push(page);
        nav.resize(1280, 960);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        auto* bar = more->findChild<VopaNavigationBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->kind(), VopaAppBarType::shopping);
        QCOMPARE(bar->title(), QString("쇼핑"));
        // The title is drawn whole.
        auto* title = bar->findChild<QLabel*>("navTitle");
        QVERIFY(title);
        QCOMPARE(title->text(), QString("쇼핑"));
        QVERIFY(title->isVisible());
        // A label narrower than its text would cut it off. The next check does the same for the
        // label inside its parent.
        QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(QString("쇼핑")));
        QVERIFY(title->parentWidget()->width() >= title->width());
        QVERIFY(more->findChild<ShoppingHomePage*>());
        QVERIFY(more->findChild<QToolButton*>("navSearch"));
        QVERIFY(more->findChild<QLineEdit*>("moreSearchField"));
        QCOMPARE(more->findChild<QLineEdit*>("moreSearchField")->height(), 36);
        // The shop home fills the page's width below the search field.
        auto* shop = more->findChild<ShoppingHomePage*>();
        QCOMPARE(shop->width(), more->width());
        QTest::qWait(50);
        vopa_test::saveGrab(&nav, "more_view_1280x960");
        // The smallest layout is only saved as a picture; the size goes back to 1280x960 before
        // the buttons are tried.
        nav.resize(nav.minimumSizeHint().expandedTo(QSize(360, 480)));
        QCoreApplication::processEvents();
        vopa_test::saveGrab(&nav, "more_view_min");
        nav.resize(1280, 960);
        VopaTiming::clearOverrides();
        // The settings button opens the settings page; the door closes the page holding the shop.
        more->findChild<QToolButton*>("navSetting")->click();
        QCOMPARE(nav.topPage()->objectName(), QString("SettingScreen"));
        nav.pop();
        // Popping the settings page leaves the bottom page and the one holding the shop, so the
        // next click starts from depth 2.
        QCOMPARE(nav.depth(), 2);
        more->findChild<QToolButton*>("navLeading")->click();
        QCOMPARE(nav.depth(), 1);
    }
};

VOPA_TEST_MAIN(TestVopaGroupHome)
#include "tst_vopa_group_home.moc"
