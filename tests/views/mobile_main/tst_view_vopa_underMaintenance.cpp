/*
 * Checks how a service notice from the server becomes a page, a dialog or nothing, and what the
 * notice screen then shows. One test sends a real status request to a loopback server, several
 * hand a prepared state straight to zorvHandleServiceState, and the rest build an UnderMaintenance
 * screen or call the link helpers directly. They share the interface provider, the stored
 * preferences, the build flavour and the installed URL opener, all global, so init() rebuilds
 * these before a test and cleanup() removes the windows. Results are read from the navigator's
 * depth, the visible dialogs, the preferences and the debug log.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"

#include "support/shell_records.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_url_opener.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_underMaintenance.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace shell_records;
using ojson = nlohmann::ordered_json;
// Lets the enum travel through QVariant, which QTest::addColumn and QFETCH need for the "shown"
// column.
Q_DECLARE_METATYPE(VopaServiceNoticeShown)

namespace {

// Builds the data part of a new-version notice. The default build of 500 is above the 352 set in
// init() and the default platforms cover three desktops, so an unchanged notice gets shown. Tests
// overwrite single keys to probe one rule at a time.
ojson notice(const char* showtype, int build = 500, ojson platform = ojson::array({"WINDOWS", "LINUX", "MACOS"})) {
    ojson d = ojson::object();
    d["task"] = "NEW_VERSION";
    d["code"] = "261215_0001";
    d["showtype"] = showtype;
    d["enable_exit"] = true;
    // buildNumberAsText() writes to this same key, so the spelling has to change in both places or
    // the 500 set here would stay in force there.
    d["buildnember"] = build;
    d["platform"] = platform;
    d["title"] = "업데이트 알림";
    d["description"] = "새 버전이 나왔습니다.";
    d["image"] = "none";
    d["information"] = "아래 링크에서 받으세요.";
    // A link is an object with one pair: the caption is the key and the address is the value.
    // linkHelpers() checks that reading.
    d["link1"] = ojson::object({{"제품 홈페이지", "https://vopa.example/download"}});
    return d;
}

// Wraps the data in the same message and data envelope that the loopback server's answers use and
// pairs it with a status, so a test can skip the network and go straight to the handling step.
ZorvServiceState reply(ZorvServiceStatus s, const ojson& data) {
    ojson body = ojson::object();
    body["message"] = "ok";
    body["data"] = data;
    return ZorvServiceState{body, s};
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows do
// not inherit pages, dialogs or read marks from one another.
class TestUnderMaintenance : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Created in init() and deleted in cleanup(); the tests borrow it.
    VopaNavigator* nav = nullptr;
    // A borrowed pointer. VopaUrlOpener takes ownership in init(), so it must not be deleted here,
    // nor used once cleanup() has installed null.
    VopaFakeUrlOpener* opener = nullptr;

    // Finds the notices by object name among the application's top-level windows, because
    // zorvHandleServiceState returns only what kind was shown and not the window. Hidden dialogs
    // are left out, so the size of the list is the number of notices on screen.
    QList<QDialog*> dialogs() {
        QList<QDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == "underMaintenanceDialog" && d->isVisible())
                out << d;
        return out;
    }
    // A maintenance notice refuses to close: tests take it away.
    void closeDialogs() {
        // The loop runs over a list that dialogs() built beforehand, so deleting a window does not
        // disturb the iteration.
        for (QDialog* d : dialogs())
            delete d;
        QCoreApplication::processEvents();
    }

private slots:
    // The expected titles and texts are Korean, so the locale is fixed once before a page is
    // built.
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }
    void init() {
        setVopaPreferenceStore(VopaPreferenceStore::open());
        // Read and stop marks from an earlier test would suppress a popup with the same notice
        // code, so the preferences start out empty.
        clearSharedPreferences("test");
        c.resetToInitialState();
        // The limit for the update rules: a notice for build 353 is shown, one for 352 is not.
        c.buildNumber = 352;
        c.currentUser = user("1001", "2001", "김선생");
        // The user's own group is 1001; 1002 and 1003 are further groups. overrideInformations()
        // depends on that difference.
        c.userGroups = {group("1001", "보파초등학교"), group("1002", "보파중학교"), group("1003", "보파고등학교")};
        nav = new VopaNavigator;
        // A plain base page gives the navigator a depth of 1, the number the depth checks count
        // from.
        nav->push(new QWidget);
        nav->resize(1280, 960);
        nav->show();
        auto o = std::make_unique<VopaFakeUrlOpener>();
        // The raw pointer has to be taken before the move below empties the unique_ptr.
        opener = o.get();
        VopaUrlOpener::install(std::move(o));
        // updateRules() switches to the development flavour, which would let later notices through
        // regardless of build and platform.
        setVopaBuildFlavour(QString());
        DEBUGFLAG = true;
    }
    // Qt Test runs this after a failed check too, so a dialog left behind by an early return is
    // not counted by the next test.
    void cleanup() {
        closeDialogs();
        delete nav;
        VopaUrlOpener::install(nullptr);
    }

    // Every server answer, through the real status request against the loopback server.
    void statusAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<VopaServiceNoticeShown>("shown");
        QTest::addColumn<QString>("log");
        QTest::newRow("running") << 200 << QByteArray(R"({"message":"ok","data":{"task":"NONE"}})")
                                 << VopaServiceNoticeShown::nothing << "ZorvServiceStatus.running";
        // This body has a title but no description or information, which makes the page fall back
        // on its own texts for those two.
        QTest::newRow("maintenance page")
            << 503 << QByteArray(R"({"message":"m","data":{"showtype":"FULL_SCREEN","code":"m1","title":"점검 안내"}})")
            << VopaServiceNoticeShown::page << "ZorvServiceStatus.maintenance";
        QTest::newRow("maintenance dialog")
            << 503 << QByteArray(R"({"message":"m","data":{"showtype":"POPUP","code":"m1"}})")
            << VopaServiceNoticeShown::dialog << "ZorvServiceStatus.maintenance";
        // A show type other than the two handled ones opens nothing, yet the maintenance status is
        // still logged.
        QTest::newRow("maintenance, other show type")
            << 503 << QByteArray(R"({"message":"m","data":{"showtype":"BANNER"}})") << VopaServiceNoticeShown::nothing
            << "ZorvServiceStatus.maintenance";
        // The status is 200 as in the running case; it is the task and the rest of the data that
        // turn it into a notice.
        QTest::newRow("new version")
            << 200 << QByteArray::fromStdString(ojson::object({{"message", "ok"}, {"data", notice("POPUP")}}).dump())
            << VopaServiceNoticeShown::dialog << "checkServer() respose:ok";
        // A body that is not JSON must end in a logged error and no window, even though the HTTP
        // status reports success.
        QTest::newRow("broken") << 200 << QByteArray("garbage") << VopaServiceNoticeShown::nothing << "Unknown Error";
        QTest::newRow("unknown status") << 418 << QByteArray(R"({"message":"teapot"})") << VopaServiceNoticeShown::nothing
                                        << "response.statusCode: 418";
    }
    // Starts a new server for the row, points the settings at its port, makes the status path give
    // the row's answer and runs the real check. The return value, the log, the navigator and the
    // open dialogs must then all agree on the outcome.
    void statusAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(VopaServiceNoticeShown, shown);
        QFETCH(QString, log);
        vts::TestServer server;
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = "127.0.0.1";
        // The port can be read only after start(), and the settings must hold it before the
        // request goes out.
        s.apiPort = server.apiPort();
        VopaSettings::setInstance(s);
        server.api().injectFault("/status", {.status = status, .body = body}, 2);
        // Drops earlier log lines, so the text found below must come from this request.
        debug_reports.clear();
        // A QPointer turns null if the page is destroyed while the request is pending, where a raw
        // pointer would dangle.
        QPointer<QWidget> context = nav->topPage();
        // waitFor runs an event loop until the coroutine ends, so the server and the request can
        // make progress in the meantime.
        const VopaServiceNoticeShown got = QCoro::waitFor(zorvServiceCheckTask(context));
        QCOMPARE(got, shown);
        QVERIFY2(debug_reports.join("\n").contains(log), qPrintable(debug_reports.join("\n")));
        // A page is pushed on the base page, giving 1 + 1 = 2. A dialog is a window of its own and
        // leaves the depth at 1.
        QCOMPARE(nav->depth(), shown == VopaServiceNoticeShown::page ? 2 : 1);
        QCOMPARE(int(dialogs().size()), shown == VopaServiceNoticeShown::dialog ? 1 : 0);
        if (shown == VopaServiceNoticeShown::page) {
            auto* page = qobject_cast<UnderMaintenance*>(nav->topPage());
            QVERIFY(page);
            // A maintenance page has no top bar and no way out.
            QVERIFY(!page->findChild<QWidget*>("noticePageBar"));
            QVERIFY(!page->findChild<QToolButton*>("noticeClose"));
            QCOMPARE(page->noticeTitle(), QString("점검 안내"));
            QCOMPARE(page->description(), QString("서비스 점검 중입니다.\n이용에 불편을 끼쳐드려 죄송합니다."));
            QCOMPARE(page->information(), QString("일정: 00 시 부터 오전 6시까지."));
            // The notice fits the window: nothing to scroll.
            auto* scroll = page->findChild<QScrollArea*>("noticeScroll");
            QVERIFY(scroll);
            QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
            vopa_test::saveGrab(nav, "maintenance_page_1280x960");
            // Shrinks the window only after the scroll bar check, which holds for the large size.
            nav->resize(360, 480);
            vopa_test::saveGrab(nav, "maintenance_page_360x480");
        }
        if (shown == VopaServiceNoticeShown::dialog) {
            QDialog* d = dialogs().first();
            QVERIFY(d->findChild<QCheckBox*>("noticeStop"));
            // Sizes are final only once the window is on screen, so the measurements below have to
            // wait for this.
            QVERIFY(QTest::qWaitForWindowExposed(d));
            // The dialog is as large as its notice: nothing to scroll.
            auto* scroll = d->findChild<QScrollArea*>("noticeScroll");
            QVERIFY(scroll);
            // ... and the whole notice shows in it.
            QWidget* content = scroll->widget();
            // Wrapped text gets taller as it gets narrower, so the needed height is asked for at
            // the viewport's actual width. If the notice needs 420 pixels at that width, a
            // viewport 420 high passes and one 419 high fails.
            const int needed = content->heightForWidth(scroll->viewport()->width());
            QVERIFY2(scroll->viewport()->height() >= needed,
                     qPrintable(QString("view %1x%2, notice needs %3").arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height()).arg(needed)));
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
            vopa_test::saveGrab(d, QString("notice_dialog_") + QTest::currentDataTag());
        }
    }

    // The rows vary one condition at a time around the installed build 352. Equal builds count as
    // up to date, and the last row has a much higher build, 999, so only its platform list can
    // hold it back.
    void updateRules_data() {
        QTest::addColumn<int>("build");
        QTest::addColumn<QStringList>("platforms");
        QTest::addColumn<bool>("shown");
        // Lists three desktop systems, so the rows that use it do not depend on which of them runs
        // the test.
        const QStringList all{"WINDOWS", "LINUX", "MACOS"};
        QTest::newRow("newer") << 353 << all << true;
        QTest::newRow("same build") << 352 << all << false;
        QTest::newRow("older") << 100 << all << false;
        QTest::newRow("phones only") << 999 << QStringList{"ANDROID", "IOS"} << false;
    }
    void updateRules() {
        QFETCH(int, build);
        QFETCH(QStringList, platforms);
        QFETCH(bool, shown);
        ojson p = ojson::array();
        for (const QString& s : platforms)
            p.push_back(s.toStdString());
        // The comparison asks only whether a dialog appeared; the other outcomes all count as not
        // shown.
        const auto got = zorvHandleServiceState(nav->topPage(), reply(ZorvServiceStatus::newversion, notice("POPUP", build, p)));
        QCOMPARE(got == VopaServiceNoticeShown::dialog, shown);
        // The development flavour shows it whatever the build and platform.
        closeDialogs();
        // In the "newer" row the first call has left a read mark for today, which would block the
        // second call whatever the flavour.
        clearSharedPreferences("test");
        setVopaBuildFlavour("dev-local");
        QCOMPARE(zorvHandleServiceState(nav->topPage(), reply(ZorvServiceStatus::newversion, notice("POPUP", build, p))),
                 VopaServiceNoticeShown::dialog);
    }

    // A build number sent as text is still converted: "400" is above 352 and shows the dialog,
    // while "abc" gives no usable number and shows nothing.
    void buildNumberAsText() {
        ojson d = notice("POPUP");
        d["buildnember"] = "abc";
        QCOMPARE(zorvHandleServiceState(nav->topPage(), reply(ZorvServiceStatus::newversion, d)),
                 VopaServiceNoticeShown::nothing);
        d["buildnember"] = "400";
        QCOMPARE(zorvHandleServiceState(nav->topPage(), reply(ZorvServiceStatus::newversion, d)),
                 VopaServiceNoticeShown::dialog);
    }

    // Follows one notice through its two marks. The read mark is stored under the day and the
    // code, so it lapses with the day; the stop mark is stored under the code alone and outlives
    // it.
    void popupOncePerDayAndStop() {
        const auto r = reply(ZorvServiceStatus::newversion, notice("POPUP"));
        QCOMPARE(zorvHandleServiceState(nav->topPage(), r), VopaServiceNoticeShown::dialog);
        QVERIFY(c.serverStatus.has_value());
        // The day code and the notice code joined by a colon. The same text is the stored last
        // notice and the key of the read mark.
        const QString key = VOPA_INTERFACE_PROVIDER::_todayCode() + ":261215_0001";
        QCOMPARE(getVopaPreferString("zorv_service_noti_last", QString(), QString()), key);
        QVERIFY(getVopaPreferBool("zorv_service_noti_read", "POPUP", key));
        // Tick "그만 보기" on the shown notice.
        QDialog* d = dialogs().first();
        d->findChild<QCheckBox*>("noticeStop")->click();
        QVERIFY(getVopaPreferBool("zorv_service_noti_nomoreshow", "POPUP", "261215_0001"));
        // Removes the first dialog, so that dialogs().first() further down finds the one shown
        // last.
        closeDialogs();
        // Same run, same day: not again.
        QCOMPARE(zorvHandleServiceState(nav->topPage(), r), VopaServiceNoticeShown::nothing);
        // Another day (the read mark gone): still not, the stop mark holds.
        removeVopaPreferByPrefix({"zorv_service_noti_read"});
        QCOMPARE(zorvHandleServiceState(nav->topPage(), r), VopaServiceNoticeShown::nothing);
        // Without the stop mark it comes back.
        removeVopaPreferByPrefix({"zorv_service_noti_read", "zorv_service_noti_nomoreshow"});
        QCOMPARE(zorvHandleServiceState(nav->topPage(), r), VopaServiceNoticeShown::dialog);
        // Only one stop mark exists at a time.
        setVopaPreferBool("zorv_service_noti_nomoreshow", "POPUP", "older", true);
        // Ticking the box on the newly shown dialog writes its own stop mark and must clear the
        // one for "older".
        dialogs().first()->findChild<QCheckBox*>("noticeStop")->click();
        QVERIFY(!getVopaPreferBool("zorv_service_noti_nomoreshow", "POPUP", "older"));
    }

    // A full-screen update ignores the once-a-day rule: the same reply opens a second page at
    // once. With exit forbidden, the page has neither a close button nor a stop box.
    void fullScreenUpdateComesBack() {
        ojson d = notice("FULL_SCREEN");
        d["enable_exit"] = false;
        const auto r = reply(ZorvServiceStatus::newversion, d);
        QCOMPARE(zorvHandleServiceState(nav->topPage(), r), VopaServiceNoticeShown::page);
        QVERIFY(!nav->topPage()->findChild<QToolButton*>("noticeClose"));
        QVERIFY(!nav->topPage()->findChild<QCheckBox*>("noticeStop"));
        // The first page is passed as context although a notice already covers it. The new page
        // still goes on top: base page plus two notices makes 3.
        QCOMPARE(zorvHandleServiceState(nav->pages().first(), r), VopaServiceNoticeShown::page);
        QCOMPARE(nav->depth(), 3);
        // With exit allowed, the page bar's close button removes it.
        d["enable_exit"] = true;
        QCOMPARE(zorvHandleServiceState(nav->pages().first(), reply(ZorvServiceStatus::newversion, d)),
                 VopaServiceNoticeShown::page);
        QVERIFY(nav->topPage()->findChild<QWidget*>("noticePageBar"));
        nav->topPage()->findChild<QToolButton*>("noticeClose")->click();
        // The third notice raised the depth to 4, and its close button brings it back to 3.
        QCOMPARE(nav->depth(), 3);
    }

    // Each row names one key and gives, as JSON text, a value of the wrong type for it: text for a
    // flag, a number for text, an array for text, and text for an array.
    void wrongTypesShowNothing_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("enable_exit") << QByteArray("enable_exit") << QByteArray("\"yes\"");
        QTest::newRow("showtype") << QByteArray("showtype") << QByteArray("3");
        QTest::newRow("code") << QByteArray("code") << QByteArray("[1]");
        QTest::newRow("platform") << QByteArray("platform") << QByteArray("\"WINDOWS\"");
    }
    void wrongTypesShowNothing() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        ojson d = notice("POPUP");
        // Parsing the text gives the replacement its real JSON type; assigning the bytes as a
        // string would turn all four values into text.
        d[key.toStdString()] = ojson::parse(value.toStdString());
        debug_reports.clear();
        QCOMPARE(zorvHandleServiceState(nav->topPage(), reply(ZorvServiceStatus::newversion, d)),
                 VopaServiceNoticeShown::nothing);
        QVERIFY(debug_reports.join("\n").contains("zorvServiceCheck() error: type error"));
    }

    // Notices for single groups replace the general information. Without one for the user's own
    // group, those for the user's other groups are joined by line breaks, and 9999 is dropped
    // because the user is not in it.
    void overrideInformations() {
        ojson d = notice("POPUP");
        d["override_informations"] = ojson::object({{"1003", {{"notice", "고등학교 안내"}}},
                                                    {"9999", {{"notice", "남의 학교"}}},
                                                    {"1002", {{"notice", "중학교 안내"}}}});
        UnderMaintenance both(ojson::object({{"data", d}}), QString(), true);
        // The order is that of the notice, 1003 before 1002, and not that of userGroups. It relies
        // on ordered_json keeping the insertion order.
        QCOMPARE(both.information(), QString("고등학교 안내\n중학교 안내"));
        // Once the user's own group 1001 has an entry, it alone is shown and the other two
        // disappear.
        d["override_informations"]["1001"] = {{"notice", "우리 학교 안내"}};
        UnderMaintenance own(ojson::object({{"data", d}}), QString(), true);
        QCOMPARE(own.information(), QString("우리 학교 안내"));
    }

    // The word "none" leaves the picture widget out completely, so the lookup must return null
    // rather than an empty label.
    void pictures() {
        ojson d = notice("POPUP");
        d["image"] = "none";
        UnderMaintenance none(ojson::object({{"data", d}}), QString(), true);
        QVERIFY(!none.findChild<QWidget*>("noticeImage"));
        d["image"] = "";
        UnderMaintenance fallback(ojson::object({{"data", d}}), QString(), true);
        QVERIFY(fallback.findChild<QLabel*>("noticeImage"));
    }

    // Only web addresses may reach the opener. An address without a scheme is completed with
    // https, while file, script and custom schemes are dropped silently.
    void linksOpenOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://vopa.example/app" << "https://vopa.example/app";
        QTest::newRow("http") << "http://vopa.example/app" << "http://vopa.example/app";
        QTest::newRow("completed") << "www.vopa.example" << "https://www.vopa.example";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("custom scheme") << "vopaity://login/1" << "";
    }
    void linksOpenOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        ojson d = notice("POPUP");
        d["link1"] = ojson::object({{"링크", address.toStdString()}});
        UnderMaintenance screen(ojson::object({{"data", d}}), QString(), true);
        auto* link = screen.findChild<QPushButton*>("noticeLink1");
        QVERIFY(link);
        QCOMPARE(link->text(), QString("링크"));
        // click() fires the button's signal without the screen being shown, so no window is needed
        // here.
        link->click();
        // A row with no expected address demands that the opener was not called at all, not merely
        // that it got something else.
        if (opened.isEmpty()) {
            QVERIFY(opener->opened.isEmpty());
        } else {
            QCOMPARE(opener->opened.size(), 1);
            QCOMPARE(opener->opened.first().toString(), opened);
        }
    }

    // An object without a pair gives empty strings instead of an error, so a notice may carry an
    // empty link.
    void linkHelpers() {
        QCOMPARE(getLinkKey(ojson::object()), QString());
        QCOMPARE(getLinkValue(ojson::object()), QString());
        const ojson l = ojson::object({{"캡션", "https://a.example"}});
        QCOMPARE(getLinkKey(l), QString("캡션"));
        QCOMPARE(getLinkValue(l), QString("https://a.example"));
    }
};

// The test class is declared in a .cpp file, so the .moc file has to be included below it for its
// meta-object code to be built.
VOPA_TEST_MAIN(TestUnderMaintenance)
#include "tst_view_vopa_underMaintenance.moc"
