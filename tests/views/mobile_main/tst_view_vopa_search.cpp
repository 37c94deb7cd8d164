#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "models/model_group.h"
#include "models/model_invitecode.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_group_card.h"
#include "views/mobile_main/view_vopa_invite_join.h"
#include "views/mobile_main/view_vopa_search.h"
#include "views/mobile_main/view_vopa_setting_user_infomation.h"

#include <QLineEdit>
#include <QPushButton>

using Json = nlohmann::ordered_json;

namespace {

// Gives an empty string when the key is missing or its value is not a JSON string, so a numeric
// code never equals a quoted one in the lookups below.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The open alert (only one shows at a time in these cases).
VopaAlertDialog* openAlert() {
    // Visibility matters because a closed dialog can stay among the top-level widgets until it is
    // deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
            return d;
    // Null means no alert is showing. Tests use this both to wait for a dialog and to prove that
    // there is none.
    return nullptr;
}

} // namespace

// The group search and the invite-code join of both screens, against the loopback server.
class TestVopaSearch : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Copy of the store taken once after the server starts; init() loads it back so that used
    // codes, added groups and new links do not reach the next row.
    Json pristine;
    // Owns the navigator of the current row. Pages pushed on it are used through raw pointers, so
    // cleanup() closes open alerts before it resets this.
    std::unique_ptr<VopaNavigator> nav;

    // Returns the one shared central state, not a copy: what a test sets here is what the pages
    // see, and it lasts until resetToInitialState().
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // Counts what the server has recorded for the path since the last clearRequests(), which
    // init() calls and one test calls again midway.
    int requests(const char* path) { return int(server.api().requestsTo(QString::fromLatin1(path)).size()); }

    // Picks the recorded signals with this connectionCode, in recorded order. The trailing
    // underscore keeps the name apart from Qt's "signals" macro.
    QList<Json> signals_(const char* code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == code)
                out << r.json;
        return out;
    }

    // Points into the server's own table, so writing through it changes how the server answers
    // later. The pointer lasts only until the table is reloaded or grows. Callers dereference it
    // unchecked and must pass a code that exists.
    Json* invite(const QString& code) {
        for (Json& i : server.store().table("invitecodes"))
            if (str(i, "invitationcode") == code)
                return &i;
        return nullptr;
    }

    // The central state of a signed-in user: the pool of the store, the user's groups.
    void signIn(const QString& group, const QString& user) {
        // The reset comes first because it would wipe whatever is set before it. The pool must be
        // filled before PickUserFromPool() searches it, and the groups before the current one is
        // chosen.
        c().resetToInitialState();
        c().databaseHelper = &VopaDatabaseHelper::instance();
        c().isLoginState = true;
        c().isInitialLoading = false;
        c().userPool.clear();
        for (const Json& u : server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // A user may have a row for each group. Every row with this usercode adds its matching
        // group, so someone in two groups ends up with both.
        c().userGroups.clear();
        for (const Json& u : server.store().table("users"))
            if (str(u, "usercode") == user)
                for (const Json& g : server.store().table("groups"))
                    if (str(g, "groupcode") == str(u, "groupcode"))
                        c().userGroups.append(*GroupMain::fromJson(g));
        c().currentUser = c().PickUserFromPool(group, user);
        // QVERIFY returns from this helper only. The calling test carries on, though it is already
        // marked as failed.
        QVERIFY(c().currentUser);
        for (const GroupMain& g : std::as_const(c().userGroups))
            if (g.groupCode == group)
                c().setCurrentGroupInfo(g);
        c().deviceUuid = QStringLiteral("dev-uuid-40");
    }

    // Sizes the navigator before the push, so the page is laid out at the wanted width from the
    // start. Returns the page with its own type so the test can reach its accessors.
    template <typename Screen> Screen* open(Screen* screen, QSize size = QSize(480, 800)) {
        nav->resize(size);
        nav->push(screen);
        nav->show();
        return screen;
    }

    // Types the code into the screen's field and presses "complete".
    void enter(VopaInviteCodeField* field, const QString& code) {
        // setText() replaces the whole text and emits textChanged but not textEdited, so the field
        // has to react to the former.
        field->input()->setText(code);
        QTest::mouseClick(field->completeButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        // The server has to run first, because the settings below take their ports from it. Those
        // settings are in place before the central services are installed.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        pristine = server.store().data();
        // Pins the cached window locale to Korean, the language of the dialog texts compared
        // below, whatever the host machine uses.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }

    void cleanupTestCase() {
        // The heartbeat stops before the socket closes. The disconnect is a coroutine, so
        // waitFor() runs the event loop until it ends, and the short wait lets queued events
        // drain.
        VOPA_SOCKETSERVICE_INSTANCE().stopHeartbeat(QStringLiteral("test end"));
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        QTest::qWait(300);
    }

    // Qt Test calls this before every data row, not just once per test function, which is why
    // exact counts such as one /ckinvitecode request hold in each row.
    void init() {
        server.store().loadJson(pristine);
        VopaDatabaseHelper::instance().resetDatabase();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        server.api().clearRequests();
        server.signal().clearRecords();
        nav = std::make_unique<VopaNavigator>();
        // The global has to follow the new navigator, since the one of the previous row was
        // destroyed in cleanup().
        navigatorKey = nav.get();
    }

    // Runs after failed rows too, when an alert may still be open. done(0) hides each dialog,
    // which is what ends the loop. The waits give pending work a chance to finish before the
    // navigator goes and the state is reset.
    void cleanup() {
        while (VopaAlertDialog* d = openAlert())
            d->done(0);
        QTest::qWait(200);
        nav.reset();
        QTest::qWait(100);
        c().resetToInitialState();
    }

    // The "complete" shade follows the length; only eight characters are ever sent.
    void codeLength_data() {
        // "sent" is the expected number of requests. The letters row shows that length alone
        // decides: "abcdefgh" has eight characters and is sent like "40000009".
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("sent");
        QTest::newRow("7") << "4000000" << false << 0;
        QTest::newRow("8") << "40000009" << true << 1;
        QTest::newRow("9") << "400000090" << false << 0;
        QTest::newRow("letters") << "abcdefgh" << true << 1;
        QTest::newRow("empty") << "" << false << 0;
    }
    void codeLength() {
        QFETCH(QString, code);
        QFETCH(bool, dark);
        QFETCH(int, sent);
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        auto* screen = open(new SearchVopaScreen);
        screen->inviteField()->input()->setText(code);
        QCOMPARE(screen->inviteField()->completeShadeDark(), dark);
        // The button stays enabled at every length and only its shade changes. A click on seven
        // characters thus reaches the handler, which has to drop the code itself.
        QCOMPARE(screen->inviteField()->completeButton()->isEnabled(), true);
        enter(screen->inviteField(), code);
        // For a code that is not sent this passes at once, so the extra wait gives a wrongly sent
        // request time to show up in the count.
        QVERIFY(vopa_test::waitUntil([&] { return !screen->busy(); }));
        QTest::qWait(100);
        QCOMPARE(requests("/ckinvitecode"), sent);
        if (sent) {
            const vts::HttpRequest r = server.api().requestsTo(QStringLiteral("/ckinvitecode")).first();
            QCOMPARE(r.formValue("usercode"), QStringLiteral("4330"));
            QCOMPARE(r.formValue("invitecode"), code);
            QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
            QCOMPARE(openAlert()->titleText(), QStringLiteral("잠깐만요!"));
            QCOMPARE(openAlert()->bodyText(), QStringLiteral("등록된 초대코드가 아니에요! 입력한 코드가 정확한지 확인보세요!"));
        } else {
            QVERIFY(!openAlert());
        }
    }

    // Kinds 1, 2 and 3 and the bad replies on each screen: the dialog, and whether the screen stays.
    void joinKinds_data() {
        QTest::addColumn<bool>("infoPage");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("fakeReply"); // answered instead of the route when set
        QTest::addColumn<QString>("dialog");       // empty: no dialog
        QTest::addColumn<bool>("stays");
        const QString linkSearch = QStringLiteral("서지안 2학년 담임 님과 연계사용자 등록을 마쳤어요.\n 이제, 새봄중학교로 이동하셔서 본인 "
                                                  "프로필을 위로 올려보세요. 서지안 2학년 담임 님과 대화할 수 있어요!");
        const QString linkInfo = QStringLiteral("서지안 2학년 담임 님의 연계사용자로 등록했습니다.\n 이제, 새봄중학교로 이동해 본인 "
                                                "프로필을 위로 올려보세요. 서지안 2학년 담임 님과 대화할 수 있어요!");
        const QString unknown = QStringLiteral("등록된 초대코드가 아니에요! 입력한 코드가 정확한지 확인보세요!");
        const QString own = QStringLiteral("본인이 발행한 초대코드는 사용할 수 없습니다.\n참고: 발행된 초대코느는 아직 유효합니다.");
        // Runs the six cases once per screen, twelve rows in all, with the screen's name as prefix
        // to keep the row tags distinct.
        for (bool info : {false, true}) {
            const char* p = info ? "info " : "search ";
            QTest::newRow(QByteArray(p).append("kind 1").constData()) << info << "12345678" << QByteArray() << unknown << true;
            // The loop variable serves as the expected "stays" value: the information page remains
            // after a link, while the search page closes.
            QTest::newRow(QByteArray(p).append("kind 2").constData())
                << info << "40000002" << QByteArray() << (info ? linkInfo : linkSearch) << info;
            // A faked kind 2 reply naming inviter 4349. It must end without a dialog and with the
            // page still on top, even on the search page that a real kind 2 closes.
            QTest::newRow(QByteArray(p).append("kind 2 no issuer").constData())
                << info << "40000002"
                << QByteArray(R"([{"resultcode":"2","invitercode":"4349","groupcode":"1816","groupname":"새봄중학교"}])")
                << QString() << true;
            QTest::newRow(QByteArray(p).append("kind 3").constData())
                << info << "40000003" << QByteArray() << (info ? own : QString()) << true;
            // "[]" is two bytes long and so counts as a fake reply. A default QByteArray is empty
            // and leaves the answer to the real route.
            QTest::newRow(QByteArray(p).append("empty reply").constData()) << info << "40000002" << QByteArray("[]") << QString() << true;
            QTest::newRow(QByteArray(p).append("unknown kind").constData())
                << info << "40000002" << QByteArray(R"([{"resultcode":"7"}])") << QString() << true;
        }
    }
    void joinKinds() {
        QFETCH(bool, infoPage);
        QFETCH(QString, code);
        QFETCH(QByteArray, fakeReply);
        QFETCH(QString, dialog);
        QFETCH(bool, stays);
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        if (!fakeReply.isEmpty())
            server.api().injectFault(QStringLiteral("/ckinvitecode"), {.status = 200, .body = fakeReply});
        // A plain page lies underneath, so topPage() is this one once the tested page closes and
        // cannot be confused with a cleared screen pointer.
        QWidget* base = new QWidget;
        open(base);
        // The page can be destroyed when it closes. QPointer then turns null instead of dangling,
        // which keeps the final comparison valid.
        QPointer<QWidget> screen;
        VopaInviteCodeField* field = nullptr;
        std::function<bool()> busy;
        if (infoPage) {
            auto* page = open(new UserInformationSetting);
            // The page asks for its invitations on opening. Waiting for that here puts it into
            // listsBefore, so only a later reload can raise the count.
            QVERIFY(vopa_test::waitUntil([&] { return requests("/getinvitationsforuser") > 0; }));
            QTest::qWait(100);
            screen = page;
            field = page->inviteField();
            busy = [page] { return page->busy(); };
        } else {
            auto* page = open(new SearchVopaScreen);
            screen = page;
            field = page->inviteField();
            busy = [page] { return page->busy(); };
        }
        const int listsBefore = requests("/getinvitationsforuser");
        enter(field, code);
        // An idle page alone proves little, as it is idle before the click as well. The recorded
        // request shows that the exchange took place.
        QVERIFY(vopa_test::waitUntil([&] { return requests("/ckinvitecode") == 1 && !busy(); }));
        // Checked without waiting, so the reload has to reach the server before the page stops
        // being busy.
        if (infoPage) // the page reloads right after the reply
            QVERIFY(requests("/getinvitationsforuser") > listsBefore);
        // Absence cannot be waited for, so the row allows a fixed 300 ms for an unwanted dialog to
        // appear.
        if (dialog.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(!openAlert());
        } else {
            QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
            QCOMPARE(openAlert()->bodyText(), dialog);
            QTest::mouseClick(openAlert()->actionButtons().first(), Qt::LeftButton);
        }
        QTest::qWait(200);
        QCOMPARE(nav->topPage() == screen.data(), stays);
        if (code == QLatin1String("40000002") && fakeReply.isEmpty()) {
            // The user is in the code's group: the refresh, then the device registered again.
            QVERIFY(vopa_test::waitUntil([&] { return requests("/set_deviceinformation") > 0; }));
            QCOMPARE(str(*invite(code), "use_yn"), QStringLiteral("Y"));
            // The link is stored on the issuer's row: user 4333 must list exactly "4330", so a
            // duplicate or a second link would fail.
            QStringList linked;
            for (const Json& u : server.store().table("users"))
                if (str(u, "groupcode") == QLatin1String("1816") && str(u, "usercode") == QLatin1String("4333"))
                    for (const Json& r : u["relationusercodes"])
                        linked << QString::fromStdString(r.get<std::string>());
            QCOMPARE(linked, QStringList{"4330"});
        }
    }

    // Signed out, a member's code signs the client in as that member; "확인" loads and signals.
    void kindZeroSignedOut() {
        // After a reset the current user is a placeholder with code "0", not null. The database
        // helper is set again because the sign-in is expected to write to vopa_user.
        c().resetToInitialState();
        c().databaseHelper = &VopaDatabaseHelper::instance();
        QCOMPARE(c().currentUser->userCode, QStringLiteral("0"));
        // Connected before the page opens, because the page announces itself by a signal that the
        // next wait looks for.
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        auto* screen = open(new SearchVopaScreen);
        QPointer<QWidget> guard = screen;
        QVERIFY(vopa_test::waitUntil([&] {
            for (const Json& r : signals_("vsc"))
                if (str(r, "groupcode") == QLatin1String("group_search_screen"))
                    return str(r, "usercode") == QLatin1String("0") && str(r, "state") == QLatin1String("online") &&
                           r["recievers"] == Json::array();
            return false;
        }));
        enter(screen->inviteField(), QStringLiteral("40000001"));
        QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
        // The placeholder "0" must not go out as a user code; the form field is expected to be
        // empty.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/ckinvitecode")).first().formValue("usercode"), QString());
        // Read as soon as the alert shows, so the sign-in must be complete before the welcome
        // appears, not after the button is pressed.
        QVERIFY(c().isLoginState);
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QCOMPARE(c().currentUser->userCode, QStringLiteral("4332"));
        const VopaDbRows rows = VopaDatabaseHelper::instance().queryAllRows(QStringLiteral("vopa_user"), {});
        QCOMPARE(rows.size(), qsizetype(1));
        // Compared as JSON, so the column must hold the string "4332"; the number 4332 would not
        // match.
        QVERIFY(rows.front()["usercode"] == Json("4332"));
        QCOMPARE(openAlert()->bodyText(), QStringLiteral("윤새봄 님 반갑습니다.\n이제 새봄중학교의 '보파'이 열립니다."));
        QCOMPARE(str(*invite(QStringLiteral("40000001")), "use_yn"), QStringLiteral("Y"));

        // Drops the requests made by the join, so the counts below come from the button press
        // alone.
        server.api().clearRequests();
        QTest::mouseClick(openAlert()->actionButtons().first(), Qt::LeftButton);
        // Allows 30 seconds for the load. The counts are read right after, so both requests must
        // be made before the alert closes.
        QVERIFY(vopa_test::waitUntil([&] { return !openAlert(); }, 30000));
        QVERIFY(requests("/getgroupGzip") >= 1);
        QVERIFY(requests("/getroom3Gzip") >= 1); // the start-up load ran
        QVERIFY(vopa_test::waitUntil([&] {
            for (const Json& r : signals_("vsc"))
                if (str(r, "usercode") == QLatin1String("4332") &&
                    str(r, "groupcode") == QLatin1String("LOGIN_BY_INVITECODE.loadAppInitData()"))
                    return true;
            return false;
        }));
        // Turns null when the page is destroyed, which shows that a successful sign-in removes the
        // search page.
        QVERIFY(vopa_test::waitUntil([&] { return !guard; }));
        // The code is not in the log.
        for (const QString& line : std::as_const(debug_reports))
            QVERIFY2(!line.contains(QStringLiteral("40000001")), qPrintable(line));
        // cleanup() leaves the socket alone, so the test that opened the connection closes it.
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test")));
    }

    // Signed in, or a code naming user "0": no sign-in step; the welcome still reloads.
    void kindZeroWithoutSignIn_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("usercode 0 signed out") << false;
    }
    void kindZeroWithoutSignIn() {
        QFETCH(bool, signedIn);
        if (signedIn) {
            signIn(QStringLiteral("1817"), QStringLiteral("4331"));
        } else {
            // Rewrites the code's user in the server's table so that the real route answers with
            // "0". The next init() restores it.
            c().resetToInitialState();
            (*invite(QStringLiteral("40000001")))["usercode"] = "0";
        }
        const QString before = c().currentUser->userCode;
        auto* screen = open(new SearchVopaScreen);
        enter(screen->inviteField(), QStringLiteral("40000001"));
        QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
        // The user must be the same as before the code was entered: "4331" in the first row, the
        // placeholder "0" in the second.
        QCOMPARE(c().currentUser->userCode, before);
        QCOMPARE(VOPA_LOGIN_INTERFACE.isLoginState2(), false);
        QCOMPARE(requests("/getuser") + requests("/getuserbygroupcode"), 0);
        QTest::mouseClick(openAlert()->actionButtons().first(), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return !openAlert(); }, 30000));
        // Compares two booleans: signed in, at least one group load is required; signed out, there
        // must be none.
        QCOMPARE(requests("/getgroupGzip") >= 1, signedIn);
        // Binds only the signed-out row, since with signedIn true the condition holds for any
        // record.
        for (const Json& r : signals_("vsc"))
            QVERIFY(str(r, "groupcode") != QLatin1String("LOGIN_BY_INVITECODE.loadAppInitData()") || signedIn);
    }

    // Crew accounts search; results leave out group "0" and sort by name; others send nothing.
    void search_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("crew");
        QTest::newRow("crew") << "1" << true;
        QTest::newRow("not crew") << "4330" << false;
    }
    void search() {
        QFETCH(QString, user);
        QFETCH(bool, crew);
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        if (crew) {
            // Changes a copy and swaps the pointer, so a pool entry sharing the old object keeps
            // its code. The groups stay those of user 4330.
            User staff = *c().currentUser;
            staff.userCode = user;
            c().currentUser = std::make_shared<User>(staff);
        }
        // Copies an existing group so that the remaining fields are filled in. The name matches
        // the search text, which leaves the code "0" as the reason to drop it.
        Json zero = server.store().table("groups").front();
        zero["groupcode"] = "0";
        zero["groupname"] = "새봄중 없는 그룹";
        server.store().table("groups").push_back(zero);
        // Added last but expected first in the results, so the order of the store cannot pass for
        // sorting.
        Json early = zero;
        early["groupcode"] = "1829";
        early["groupname"] = "새봄중 Zeta";
        server.store().table("groups").push_back(early);
        auto* screen = open(new SearchVopaScreen, QSize(1280, 960));
        screen->searchField()->setText(QStringLiteral("새봄중"));
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QTest::qWait(300);
        // The wait above gave a request time to go out. Without crew rights none may, and the
        // invite field stays in view.
        if (!crew) {
            QCOMPARE(requests("/searchgroup"), 0);
            QVERIFY(!screen->showsResultsHead());
            QVERIFY(screen->inviteField()->isVisibleTo(screen));
            vopa_test::saveGrab(nav.get(), QStringLiteral("search_no_results_1280"));
            return;
        }
        QVERIFY(vopa_test::waitUntil([&] { return screen->showsResultsHead(); }));
        QStringList names;
        for (const GroupMain& g : groupListSearch)
            names << g.groupName;
        // Code units: the blank before the syllables, the shorter name before the longer one.
        QCOMPARE(names, (QStringList{"새봄중 Zeta", "새봄중학교", "새봄중학교 학부모회"}));
        // Three groups at two cards a row make two rows, the second holding a single card.
        QCOMPARE(screen->shownRowCount(), 2);
        QVERIFY(!screen->inviteField()->isVisibleTo(screen));
        QCOMPARE(screen->findChildren<VopaGroupCardWidget*>().size(), 3);
        QTest::qWait(200); // the new rows show on the next turn of the loop
        vopa_test::saveGrab(nav.get(), QStringLiteral("search_results_1280"));
        nav->resize(480, 800);
        QTest::qWait(100);
        vopa_test::saveGrab(nav.get(), QStringLiteral("search_results_480"));
        // The same text is not sent again; after clearing it is.
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(requests("/searchgroup"), 1);
        // Found by object name, so "searchClear" has to stay in step with the page.
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("searchClear")), Qt::LeftButton);
        QVERIFY(groupListSearch.isEmpty());
        screen->searchField()->setText(QStringLiteral("새봄중"));
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        // The text is the same as before, so a second request shows that clearing also forgot the
        // last search.
        QVERIFY(vopa_test::waitUntil([&] { return requests("/searchgroup") == 2 && screen->showsResultsHead(); }));
        // Closing the list keeps the head.
        screen->groupListHide();
        // Hiding takes away the rows, not the results: groupListSearch is still read below.
        QCOMPARE(screen->shownRowCount(), 0);
        QVERIFY(screen->showsResultsHead());
        QCOMPARE(screen->openCloseIcon(), QStringLiteral("assets/icons/group_contract.svg"));
        screen->groupListShow();
        // A group of someone else opens nothing; the user's own opens its home.
        const int depth = nav->depth();
        // The first result is group 1829, added to the store after signIn() collected the user's
        // groups, so no page may be pushed and the navigator depth stays the same.
        QCoro::waitFor(screen->openGroupCard(groupListSearch.first()));
        QCOMPARE(nav->depth(), depth);
        QVERIFY(!screen->busy());
        // Destroying the page empties the global result list, so a later search page does not
        // start with old results. This comes last because the pointer is dead afterwards.
        delete screen;
        QVERIFY(groupListSearch.isEmpty());
    }

    // Rows hold two cards and an odd one gets its own row, so five cards give 2 + 2 + 1, three
    // rows, and no cards give none.
    void rowCounts() {
        QCOMPARE(vopaSearchRowCount(0), 0);
        QCOMPARE(vopaSearchRowCount(1), 1);
        QCOMPARE(vopaSearchRowCount(3), 2);
        QCOMPARE(vopaSearchRowCount(5), 3);
    }
};

// The class with Q_OBJECT sits in a .cpp file, so the moc output is included below it to supply
// the meta-object through which Qt Test finds the slots.
VOPA_TEST_MAIN(TestVopaSearch)
#include "tst_view_vopa_search.moc"
