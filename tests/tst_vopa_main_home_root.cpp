/*
 * Drives ZorvForDesktop with a fake tray and checks which root page it shows, how the account
 * screens use its page stack, and how the tray moves the window and informs an open chat room. The
 * sign-in state, the preferences and the chat data live outside the root, so init resets them
 * before each test. Some tests set that state before building the root, to check its first look;
 * others change it while the root lives, to check that it follows. The root owns the tray, and
 * tests that inspect it keep a raw pointer.
 */
#include "support/vopa_test.h"

#include "library_communication/vopa_communication_service_infomation.h"

#include "support/shell_records.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/mobile_main/view_vopa_account_login.h"
#include "platform/vopa_timing.h"
#include "vopa_main_home.h"
#include "vopa_main_home_root.h"

#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>

using namespace shell_records;

namespace {

// An open chat room as the tray sees it.
class FakeChatRoom : public QObject, public VopaChatInterfaceState, public VopaChatRoomTrayHooks {
public:
    // One log for several hooks, so that a test can compare their order as well as their
    // arguments. The emotion, schedule and scroll overrides leave no entry.
    QStringList calls;
    QString openRoomCode() const override { return QStringLiteral("3001"); }
    void refresh() override { calls << "refresh"; }
    void update_recent_chatmessages(int gap) override { calls << "recent:" + QString::number(gap); }
    // The second part is added only when a value was passed: "signal:systemTray:do open" without
    // one, "signal:systemTray:do closed/systemTray_closed" with one.
    void sendOrvaneSignal(const QString& d, const std::optional<QString>& o) override {
        calls << "signal:" + d + (o ? "/" + *o : QString());
    }
    void setBackgroundFlag(bool b) override { calls << QString("background:") + (b ? "true" : "false"); }
    void sendEmotionUpdateTask() override {}
    void sendScheduleUpdateTask() override {}
    void onScrollToWidget(const QString&, bool, double, int) override {}
};

} // namespace

class TestZorvForDesktop : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // Adds n messages, numbered from 5001, to a room whose lastRead is "0". They carry 2003 and
    // not the current user's 2001, so that they count as unread: n = 3 gives 5001, 5002 and 5003
    // and an unread count of 3.
    void setUnread(int n) {
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        r->lastRead = "0";
        ChatMessageList msgs;
        for (int i = 0; i < n; ++i)
            msgs << message(QString::number(5001 + i), "3001", "2003");
        c.roomStructure.publicRooms = {r};
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"), msgs, r, QStringLiteral("1")), false);
        c.getAllChatData();
    }

private slots:
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The home's group list asks the server's status when it shows; no server answers here.
        VopaTiming::setOverride("http.statusCheck", 100);
    }
    // The status checks the homes started run out before the program ends.
    void cleanupTestCase() { QTest::qWait(400); }
    // The store is opened before the preference is written to it. The reset matters because
    // welcomeScreenAndItsPages ends with use_now_no_account set, which would make a later root
    // show the home at once.
    void init() {
        setVopaPreferenceStore(VopaPreferenceStore::open());
        c.resetToInitialState();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), false);
    }

    // The rows follow one rule: the home shows when the user goes on without an account, or is
    // signed in with no sign-in still loading. Signed in while loading therefore gives the welcome
    // screen, unless the no-account choice is set too.
    void rootSwitchTable_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("loginProcess");
        QTest::addColumn<bool>("noAccount");
        QTest::addColumn<bool>("home");
        QTest::newRow("signed out") << false << false << false << false;
        QTest::newRow("signed out, going on without an account") << false << false << true << true;
        QTest::newRow("signed in") << true << false << false << true;
        QTest::newRow("signed in while a sign-in loads") << true << true << false << false;
        QTest::newRow("loading, without an account") << true << true << true << true;
        QTest::newRow("signed out while loading") << false << true << false << false;
    }
    // Each row is checked twice, first on the bare decision function and then on a real root. The
    // flags are set before the root is built, so this covers its first page and not a later
    // switch.
    void rootSwitchTable() {
        QFETCH(bool, signedIn);
        QFETCH(bool, loginProcess);
        QFETCH(bool, noAccount);
        QFETCH(bool, home);
        QCOMPARE(vopaRootShowsHome(signedIn, loginProcess, noAccount), home);

        setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), noAccount);
        c.isLoginProcess = loginProcess;
        VOPA_LOGIN_INTERFACE.setIsLoginState2(signedIn);
        ZorvForDesktop root(std::make_unique<VopaFakeSystemTray>());
        QCOMPARE(root.showsHome(), home);
        QCOMPARE(root.shownRootPage()->objectName(), home ? QString("Vopa_Home") : QString("WelcomeUserScreen"));
    }

    void signedInFlagSwitchesTheRoot() {
        ZorvForDesktop root(std::make_unique<VopaFakeSystemTray>());
        QVERIFY(!root.showsHome());
        // The root must swap its page within this call, as no events are processed before the next
        // check.
        VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
        QVERIFY(root.showsHome());
        // The home shows the group list and nothing else.
        auto* home = qobject_cast<Vopa_Home*>(root.shownRootPage());
        QVERIFY(home);
        QCOMPARE(home->currentPage()->objectName(), QString("VopaGroupListView"));
        // All five pages exist although only the group list is the current one.
        QCOMPARE(home->pages().size(), 5);
        // The provider's key must point to the home now on screen, since other code reaches the
        // home through it.
        QCOMPARE(c.homeKey.owner(), home);
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        QVERIFY(!root.showsHome());
    }

    void disposedRootClearsTheTalkingFlag() {
        VOPA_SOCKETSERVICE_PROVIDER& service = VOPA_SOCKETSERVICE_INSTANCE();
        auto root = std::make_unique<ZorvForDesktop>(std::make_unique<VopaFakeSystemTray>());
        // Set after the root is built, so that only the root's destruction can account for the
        // flag being down afterwards. The service outlives the root.
        service.setIsTalking(true);
        root.reset();
        QVERIFY(!service.isTalking());
    }

    // Signed out, the root shows the welcome screen, whose pages go on the root's own page stack;
    // leaving them for the home or the group list takes them away again.
    void welcomeScreenAndItsPages() {
        QMainWindow window;
        auto* root = new ZorvForDesktop(std::make_unique<VopaFakeSystemTray>());
        // The window takes ownership of the root here, hence the plain new above.
        window.setCentralWidget(root);
        window.show();
        auto* welcome = qobject_cast<WelcomeUserScreen*>(root->shownRootPage());
        QVERIFY(welcome);
        QVERIFY(!welcome->showsProcessingView());
        QVERIFY(welcome->isVisible());

        auto* login = welcome->findChild<QPushButton*>("login");
        QVERIFY(login);
        // The click pushes the login screen at once, taking the depth from 1 to 2. The page is
        // then removed through VopaAccountNavigator, which shows that both work on the same stack.
        login->click();
        QCOMPARE(root->navigator()->depth(), 2);
        QVERIFY(qobject_cast<ZorvLoginScreen*>(root->navigator()->topPage()));
        QVERIFY(root->navigator()->topPage()->isVisible());
        VopaAccountNavigator::instance().pop(root->navigator()->topPage());
        QCOMPARE(root->navigator()->depth(), 1);

        // A sign-in that ends on the group list: the pages go and the home shows.
        VopaAccountNavigator::instance().push(new QWidget);
        QCOMPARE(root->navigator()->depth(), 2);
        // The signed-in flag goes up before the group list is asked for, in the order of a
        // finished sign-in. The pushed page is still on the stack at this point, and showGroupList
        // has to remove it.
        VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
        QSignalSpy groupList(&VopaAccountNavigator::instance(), &VopaAccountNavigator::groupListRequested);
        VopaAccountNavigator::instance().showGroupList();
        // The signal still goes out once, even though the root has served the request itself.
        QCOMPARE(groupList.size(), 1);
        QCOMPARE(root->navigator()->depth(), 1);
        QVERIFY(root->showsHome());

        // Going on without an account, from the welcome screen.
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        QVERIFY(!root->showsHome());
        VopaAccountNavigator::instance().push(new QWidget);
        // The choice is stored before showHome, because the root decides by it: the user is signed
        // out again, so nothing else would bring up the home.
        setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), true);
        VopaAccountNavigator::instance().showHome();
        QCOMPARE(root->navigator()->depth(), 1);
        QVERIFY(root->showsHome());

        // Once the root is gone, the account screens fall back to their own stack.
        delete root;
        VopaAccountNavigator::instance().showHome();
        // With the root gone there is no stack to return to, and the call must leave no page
        // behind.
        QVERIFY(VopaAccountNavigator::instance().pages().isEmpty());
    }

    void trayIconAndToolTip_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("none") << 0 << ":/appicon/app_icon_256.ico" << getLocalizedLabel("vopa_copy");
        QTest::newRow("three") << 3 << ":/appicon/app_icon_256_new.ico" << QString("보파 (새 메시지 3개)");
        QTest::newRow("one") << 1 << ":/appicon/app_icon_256_new.ico" << QString("보파 (새 메시지 1개)");
    }
    void trayIconAndToolTip() {
        QFETCH(int, unread);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        setUnread(unread);
        QCOMPARE(c.getUnReadFullCount(), unread);
        auto tray = std::make_unique<VopaFakeSystemTray>();
        // Taken before the move, as the root owns the tray from then on. The pointer is valid only
        // while the root lives.
        VopaFakeSystemTray* fake = tray.get();
        ZorvForDesktop root(std::move(tray));
        QCOMPARE(fake->icon, icon);
        QCOMPARE(fake->title, QString());
        QCOMPARE(fake->toolTip, toolTip);
        QVERIFY(!QIcon(icon).isNull());
        // The first call makes the tray with the plain icon, then the count decides.
        QCOMPARE(fake->calls.first(), QString("icon::/appicon/app_icon_256.ico"));
    }

    // The root is built with nothing unread, so the plain icon comes first. New messages alone are
    // only data; the badge notification is what the tray is expected to react to, reading the
    // count anew.
    void badgeChangeRefreshesTheTray() {
        auto tray = std::make_unique<VopaFakeSystemTray>();
        VopaFakeSystemTray* fake = tray.get();
        ZorvForDesktop root(std::move(tray));
        QCOMPARE(fake->icon, QString(":/appicon/app_icon_256.ico"));
        setUnread(3);
        BADGE_INTERFACE_INSTANCE.notifyListeners();
        QCOMPARE(fake->icon, QString(":/appicon/app_icon_256_new.ico"));
        QCOMPARE(fake->toolTip, QString("보파 (새 메시지 3개)"));
    }

    // The menu entries are chosen by position: 0 opens, 1 folds, 2 is the separator and 3 closes.
    // Labels come from the localization, so the order is checked before the positions are used.
    void trayMenuAndEvents() {
        // The double-click shows no effect except a log entry, so debug output is switched on
        // first.
        DEBUGFLAG = true;
        QMainWindow window;
        auto tray = std::make_unique<VopaFakeSystemTray>();
        VopaFakeSystemTray* fake = tray.get();
        auto* root = new ZorvForDesktop(std::move(tray));
        window.setCentralWidget(root);
        window.show();
        QCOMPARE(fake->menuLabels(), (QStringList{getLocalizedLabel("vopa") + " " + getLocalizedLabel("open"),
                                                   getLocalizedLabel("fold"), "-", getLocalizedLabel("close")}));
        QCOMPARE(fake->menuLabels().first(), QString("보파 열기"));
        fake->raise("right-click");
        QCOMPARE(fake->popUps, 1);
        fake->raise("double-click"); // only logged
        QCOMPARE(fake->popUps, 1);
        QVERIFY(debug_reports.contains("[DEBUG] eventName: double-click"));

        // Fold with no chat room open: hidden, nothing told.
        QVERIFY(fake->choose(1));
        QVERIFY(!window.isVisible());
        // A plain click on the icon brings back the folded window, without the menu.
        fake->raise("click");
        QVERIFY(window.isVisible());
        QVERIFY(fake->choose(1));
        QVERIFY(fake->choose(0));
        QVERIFY(window.isVisible());
        QVERIFY(!fake->choose(2)); // the separator
        // Closing from the tray hides the window just as folding does; the test goes on running
        // afterwards.
        QVERIFY(fake->choose(3));
        QVERIFY(!window.isVisible());
    }

    void trayTellsTheOpenChatRoom() {
        QMainWindow window;
        auto tray = std::make_unique<VopaFakeSystemTray>();
        VopaFakeSystemTray* fake = tray.get();
        window.setCentralWidget(new ZorvForDesktop(std::move(tray)));
        window.show();
        FakeChatRoom roomState;
        // The same object is passed twice because the key takes the room's state and its tray
        // hooks as separate interfaces.
        c.chatInterfaceKey.attach(&roomState, &roomState);
        QVERIFY(fake->choose(1));
        QVERIFY(fake->choose(0));
        QVERIFY(fake->choose(3));
        // Fold, open and close in turn. Each one sends its signal before the background flag
        // changes, and only opening asks for recent messages, with a gap of 10. Fold and close
        // differ only in the signal they send.
        QCOMPARE(roomState.calls, (QStringList{"signal:systemTray:do hiddend/hidden", "background:true",
                                               "signal:systemTray:do open", "background:false", "recent:10",
                                               "signal:systemTray:do closed/systemTray_closed", "background:true"}));
        // The key holds pointers to a local object, so it is emptied before roomState goes out of
        // scope.
        c.chatInterfaceKey.detach();
    }

    // Saves the welcome screen and the home at a large and a small size. Nothing compares the
    // pictures; the one thing verified is that the window gets exposed.
    void screenshots() {
        QMainWindow window;
        window.resize(1280, 960);
        window.setCentralWidget(new ZorvForDesktop(std::make_unique<VopaFakeSystemTray>()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vopa_test::saveGrab(&window, "root_welcome_1280x960");
        const QSize full = window.size();
        // The larger value wins in each direction: a size hint of 300 by 600 would give 360 by
        // 600.
        window.resize(window.minimumSizeHint().expandedTo(QSize(360, 480)));
        QCoreApplication::processEvents();
        vopa_test::saveGrab(&window, "root_welcome_min");
        // Goes back to the measured size before the switch, so that the home is first laid out
        // large.
        window.resize(full);
        VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
        QCoreApplication::processEvents();
        vopa_test::saveGrab(&window, "root_home_1280x960");
        window.resize(window.minimumSizeHint().expandedTo(QSize(360, 480)));
        QCoreApplication::processEvents();
        vopa_test::saveGrab(&window, "root_home_min");
    }
};

VOPA_TEST_MAIN(TestZorvForDesktop)
#include "tst_vopa_main_home_root.moc"
