/*
 * Starts the main window from a stored account, lets its group list ask a loopback server for the
 * status, and checks the notice that appears. A login in initTestCase supplies the account record.
 * Each test then sets the reply, calls startProgram and polls for the result, in that order, since
 * the window asks soon after it shows. Maintenance replies must give a dialog or page with no way
 * out; an update reply must give one that can be closed.
 */
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "platform/widgets/vopa_system_tray_desktop.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_underMaintenance.h"
#include "vopa_main_home.h"
#include "vopa_main_home_root.h"
#include "vopa_startup.h"

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolButton>

using Json = nlohmann::ordered_json;

// The server's status notices as a signed-in user meets them: the window starts as the program
// starts it, its group list asks the loopback server, and the notice covers the window.
class VopaServiceCheckStartTest : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Filled by the one login in initTestCase and written to the database by each startProgram,
    // because init empties the database between tests.
    Json accountJson;
    VOPA_INTERFACE_PROVIDER& central() { return VOPA_INTERFACE_INSTANCE; }

    // Searches the application's top-level widgets, as a dialog is a window of its own. Hidden
    // dialogs are left out, so an empty list also stands for a notice that was closed.
    static QList<QDialog*> noticeDialogs() {
        QList<QDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == "underMaintenanceDialog" && d->isVisible())
                out << d;
        return out;
    }

    // Replaces the status in the server's store. It stays there until the next call and init does
    // not reset it, so each test sets its own before starting the window.
    void setStatus(int code, const Json& data) {
        Json st = Json::object();
        st["statusCode"] = code;
        st["message"] = "notice";
        st["data"] = data;
        server.store().data()["status"] = st;
    }

    // The main window as the program builds it once the start-up load is done.
    std::unique_ptr<QMainWindow> startProgram() {
        // QVERIFY leaves the enclosing function with a bare return, which a function returning a
        // pointer cannot have. The lambda takes that return, so after a failed insert the rest
        // still runs.
        [&] {
            VopaDbRow row = VopaDbRow::object();
            row["usercode"] = "2001";
            row["data"] = accountJson.dump(-1, ' ', false);
            QVERIFY(VopaDatabaseHelper::instance().insert(QStringLiteral("vopa_user"), QStringLiteral("2001"), row) >= 0);
        }();
        // The account row must be in place before this call: init signed the user out, and the
        // test raises no signed-in flag itself.
        QCoro::waitFor(vopaStartMainWindowState());
        auto window = std::make_unique<QMainWindow>();
        window->resize(1280, 960);
        window->setCentralWidget(new ZorvForDesktop(std::make_unique<VopaFakeSystemTray>()));
        window->show();
        return window;
    }

private slots:
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        // The settings become current only once the loopback address and ports are filled in, and
        // before the central services and the login below need them.
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        const QList<User> users =
            QCoro::waitFor(HttpHelper().loginUser(QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1")));
        // One record per group of the account; the first is the one signed in.
        QVERIFY(!users.isEmpty());
        accountJson = users.first().toJson();
    }

    void cleanupTestCase() {
        // The heartbeat stops before the connection it uses is closed, and the short wait lets
        // pending work finish while the server still runs.
        VOPA_SOCKETSERVICE_INSTANCE().stopHeartbeat(QStringLiteral("test end"));
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        QTest::qWait(300);
    }

    void init() {
        central().resetToInitialState();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        VopaDatabaseHelper::instance().resetDatabase();
        clearSharedPreferences(QStringLiteral("test"));
        server.api().clearRequests();
    }

    // A maintenance reply: the dialog covers the window and nothing the user does closes it.
    void maintenanceDialogFromStartStays() {
        setStatus(503, Json{{"showtype", "POPUP"}, {"code", "m1"}, {"title", "서버 점검"}});
        std::unique_ptr<QMainWindow> window = startProgram();
        QVERIFY(vopa_test::waitUntil([] { return !noticeDialogs().isEmpty(); }, 10000));
        // Exactly one status request may have been made by the time the dialog is up.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/status")).size(), 1);
        QDialog* d = noticeDialogs().first();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QVERIFY(!d->findChild<QToolButton*>("noticeClose"));
        vopa_test::saveGrab(d, "service_check_start_maintenance_dialog");
        // Three ways of closing are tried in turn: the Esc key, close(), which must report false,
        // and reject(). The dialog has to stay visible through all of them.
        QTest::keyClick(d, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(d->isVisible());
        QVERIFY(!d->close());
        d->reject();
        QCoreApplication::processEvents();
        QVERIFY(d->isVisible());
        QCOMPARE(noticeDialogs().size(), 1);
        // The dialog refuses to close, so it is removed by deleting it, before the window goes.
        delete d;
    }

    // A maintenance page covers the root navigator, with no bar and no way out.
    void maintenancePageFromStart() {
        setStatus(503, Json{{"showtype", "FULL_SCREEN"}, {"code", "m2"}, {"title", "서버 점검"}});
        std::unique_ptr<QMainWindow> window = startProgram();
        auto* root = window->findChild<ZorvForDesktop*>();
        QVERIFY(root);
        // The page arrives with the server's reply, so the top of the root's stack is polled until
        // it has the right type.
        QVERIFY(vopa_test::waitUntil([&] { return qobject_cast<UnderMaintenance*>(root->navigator()->topPage()); }, 10000));
        auto* page = qobject_cast<UnderMaintenance*>(root->navigator()->topPage());
        QVERIFY(!page->findChild<QWidget*>("noticePageBar"));
        QCOMPARE(page->noticeTitle(), QStringLiteral("서버 점검"));
        vopa_test::saveGrab(window.get(), "service_check_start_maintenance_page");
    }

    // An update reply for this platform and a newer build: the update dialog, with its way out.
    void updateDialogFromStart() {
        Json d = Json::object();
        d["task"] = "NEW_VERSION";
        d["code"] = "261215_0009";
        d["showtype"] = "POPUP";
        d["enable_exit"] = true;
        d["buildnember"] = 99999;
        // Uses the name the program gives its own platform, so the notice applies wherever the
        // test runs.
        d["platform"] = Json::array({vopaNoticePlatformName().toStdString()});
        d["title"] = "업데이트 알림";
        d["image"] = "none";
        setStatus(200, d);
        std::unique_ptr<QMainWindow> window = startProgram();
        QVERIFY(vopa_test::waitUntil([] { return !noticeDialogs().isEmpty(); }, 10000));
        QDialog* dialog = noticeDialogs().first();
        // Unlike the maintenance dialog, this one has a close button, and a checkbox as well.
        QVERIFY(dialog->findChild<QCheckBox*>("noticeStop"));
        auto* close = dialog->findChild<QToolButton*>("noticeClose");
        QVERIFY(close);
        QVERIFY(central().serverStatus.has_value());
        // With the exit flag, Esc closes it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(vopa_test::waitUntil([] { return noticeDialogs().isEmpty(); }));
    }
};

VOPA_TEST_MAIN(VopaServiceCheckStartTest)
#include "tst_vopa_service_check_start.moc"
