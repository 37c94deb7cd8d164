/*
 * Checks the parts of sign-in that need no social account: the text rules for addresses, passwords
 * and request ids, the processing after a user is known, the local flush, and the QR sign-in. The
 * rule tests are plain tables, while the others drive the real modules against the loopback server
 * and then read the results back from the database, the preferences, the central state and the
 * server's request log. Since those are shared by the whole process, init() resets them before
 * every test and every table row. The QR tests shorten the timer intervals and move the fake clock
 * by hand.
 */
#include "signin_fixture.h"

#include <QSignalSpy>

#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/simplelogin_qr_controller.h"
#include "simplelogin_service/simplelogin_sauth_client.h"
#include "simplelogin_service/vopa_account_rules.h"

#include <stdexcept>

using namespace signin_test;
using Json = nlohmann::ordered_json;

namespace {
// Whether the task ended with an exception (a nested wait would never end on one).
QCoro::Task<bool> endsThrowing(QCoro::Task<void> task) {
    try {
        // An exception kept in the task is thrown again here, inside a coroutine that can catch
        // it, and so becomes an ordinary result that run() can return.
        co_await std::move(task);
    } catch (const std::exception&) {
        co_return true;
    }
    co_return false;
}
} // namespace

class TestSimpleLoginCore : public QObject {
    Q_OBJECT
    Fixture t;

    // Looks the user up on the loopback server. An empty answer gives a default User instead of a
    // crash in first(), so a failed lookup shows up later as a wrong user code.
    User teacher() {
        const QList<User> users = run(HttpHelper().getUser(QStringLiteral("2001")));
        return users.isEmpty() ? User{} : users.first();
    }

private slots:
    void initTestCase() { QVERIFY2(t.start(), qPrintable(t.server.lastError())); }
    void init() { t.reset(); }

    // The rows fix the edges of the rule: the whole text must be the address, so surrounding words
    // or a trailing blank fail. A local part of 64 characters passes and 65 fails, while a domain
    // label of 64 is already too long. Capitals in the domain are refused.
    void emailRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "teacher@school.example" << true;
        QTest::newRow("symbols") << "a.b+c_d@mail.school-x.kr" << true;
        QTest::newRow("upper-case domain") << "teacher@School.example" << false;
        QTest::newRow("address inside text") << "mail me at teacher@school.example please" << false;
        QTest::newRow("trailing blank") << "teacher@school.example " << false;
        QTest::newRow("no dot in domain") << "teacher@localhost" << false;
        QTest::newRow("local part 64") << QString(64, 'a') + "@school.example" << true;
        QTest::newRow("local part 65") << QString(65, 'a') + "@school.example" << false;
        QTest::newRow("label 64") << "a@" + QString(64, 'b') + ".kr" << false;
        QTest::newRow("double dot") << "a..b@school.example" << false;
    }
    void emailRule() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(vopa_account_rules::isEmailAddress(text), ok);
    }

    // Each refused row breaks the rule in one visible way: "abcd12345" has no symbol, "abcdefg!"
    // has no digit, and "new pass 42!" contains blanks. The upper limit is met exactly: "a1!" plus
    // 29 letters makes 32 characters and passes, plus 30 makes 33 and fails.
    void passwordRule_data() {
        QTest::addColumn<QString>("pw");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("short") << "ab1!xy" << false;
        QTest::newRow("letters and digits only") << "abcd12345" << false;
        QTest::newRow("no digit") << "abcdefg!" << false;
        QTest::newRow("fine") << "new-pass-42" << true;
        QTest::newRow("32") << "a1!" + QString(29, 'x') << true;
        QTest::newRow("33") << "a1!" + QString(30, 'x') << false;
        QTest::newRow("blank inside") << "new pass 42!" << false;
    }
    void passwordRule() {
        QFETCH(QString, pw);
        QFETCH(bool, ok);
        QCOMPARE(vopa_account_rules::meetsPasswordRule(pw), ok);
    }

    // An id that contains "&" could add a second parameter to a query, and one with "/" could
    // change the path, so both forms must be refused. The long row has 129 characters.
    void requestIdRule_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ok");
        QTest::newRow("server form") << "rq-0001-a7" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("query injection") << "x&request_id=other" << false;
        QTest::newRow("path") << "../status" << false;
        QTest::newRow("long") << QString(129, 'a') << false;
    }
    void requestIdRule() {
        QFETCH(QString, id);
        QFETCH(bool, ok);
        QCOMPARE(vopa_account_rules::isSauthRequestId(id), ok);
    }

    // Status 0 stands for a call that got no HTTP answer. The request count is what proves that
    // the id was refused before anything was sent.
    void refusedRequestIdIsNeverSent() {
        const HttpReply r = run(SimpleLoginSauthClient().result(QStringLiteral("x&request_id=y")));
        QCOMPARE(r.statusCode, 0);
        QCOMPARE(t.count("/api/sauth/result"), 0);
    }

    void loginProcessingStoresOneUserAndResetsPreferences() {
        setVopaPreferBool(QStringLiteral("use_now_no_account"), "", "", true);
        // A row of another user, left in the table beforehand. Since exactly one row with code
        // 2001 is expected later, the sign-in has to remove this one and not merely add its own.
        VopaDbRow stale = VopaDbRow::object();
        stale["usercode"] = "9999";
        stale["data"] = "{}";
        VopaDatabaseHelper::instance().insert("vopa_user", "usercode", stale);
        const User u = teacher();
        QCOMPARE(u.userCode, QStringLiteral("2001"));

        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        run(simplelogin_process_module::loginProcessing(u));

        const VopaDbRows rows = VopaDatabaseHelper::instance().queryAllRows("vopa_user", "usercode ASC");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(QString::fromStdString(rows[0]["usercode"].get<std::string>()), QStringLiteral("2001"));
        QVERIFY(!getVopaPreferBool(QStringLiteral("use_now_no_account"), "", ""));
        QVERIFY(getVopaPlainBool(QStringLiteral("isLoginState")));
        QVERIFY(getVopaPlainString(QStringLiteral("vopa_version")).startsWith(QStringLiteral("orvane ")));
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, QStringLiteral("2001"));
        QVERIFY(!VOPA_INTERFACE_INSTANCE.isLoginProcess);
        const Json base = VOPA_SOCKETSERVICE_INSTANCE().clientStateRecord();
        QCOMPARE(QString::fromStdString(base["groupcode"].get<std::string>()), QStringLiteral("grouplist"));
        QCOMPARE(QString::fromStdString(base["usercode"].get<std::string>()), QStringLiteral("2001"));
        // The record travels over a socket and may arrive after loginProcessing() has returned, so
        // the server's list is searched repeatedly until a matching entry appears.
        QVERIFY(vopa_test::waitUntil([&] {
            for (const auto& r : t.server.signal().records())
                if (r.isJson() && r.json.value("connectionCode", "") == "vsc" && r.json.value("usercode", "") == "2001" &&
                    r.json.value("groupcode", "") == "grouplist")
                    return true;
            return false;
        }));
    }

    // The sign-in step empties the central lists and then the pools its stores registered, each at
    // its own step: the schedule pool with the lists, the box pools once the new row is stored.
    void loginProcessingEmptiesThePools() {
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        // One message and two groups make three entries. A schedule reset that ran before the
        // lists were emptied would therefore report "schedule lists:3" instead of 0.
        c.chatMessages = {std::make_shared<ChatMessage>()};
        c.userGroups = {GroupMain{}, GroupMain{}};
        // Declared before the two owner objects and so destroyed after them. The callbacks write
        // to this list by reference, and their registrations end with their owners, so none can
        // run on a list that is gone.
        QStringList seen;
        QObject scheduleStore;
        QObject boxStore;
        simplelogin_process_module::registerPoolReset(simplelogin_process_module::PoolReset::schedulePool, &scheduleStore, [&] {
            seen << QStringLiteral("schedule lists:%1").arg(c.chatMessages.size() + c.userGroups.size());
        });
        // Records two facts at the moment of the call: how many user rows are stored and whether
        // the sign-in flag is still set. "box rows:1 loading:1" thus means after the row was
        // written but before the sign-in finished.
        simplelogin_process_module::registerPoolReset(simplelogin_process_module::PoolReset::boxPools, &boxStore, [&] {
            const VopaDbRows rows = VopaDatabaseHelper::instance().queryAllRows("vopa_user", "usercode ASC");
            seen << QStringLiteral("box rows:%1 loading:%2").arg(rows.size()).arg(c.isLoginProcess);
        });
        {
            // This owner is destroyed at the end of the block, before the sign-in starts. Its
            // callback must be dropped with it, or "gone" would appear in the list compared below.
            QObject gone;
            simplelogin_process_module::registerPoolReset(simplelogin_process_module::PoolReset::schedulePool, &gone,
                                                          [&] { seen << QStringLiteral("gone"); });
        }
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        run(simplelogin_process_module::loginProcessing(teacher()));
        QCOMPARE(seen, (QStringList{QStringLiteral("schedule lists:0"), QStringLiteral("box rows:1 loading:1")}));
        // Sign-out empties the schedule pool too, but no box pool.
        seen.clear();
        run(simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignOut));
        QCOMPARE(seen, QStringList{QStringLiteral("schedule lists:0")});
    }

    // A sign-in whose load throws leaves no flag behind: the next sign-in runs.
    void failedLoginProcessingReleasesItsFlag() {
        // Only the group load is replaced, so the sign-in gets as far as that call and fails in
        // the middle, with its flags already set.
        struct BrokenStores : VopaCentralStores {
            QCoro::Task<QList<GroupMain>> getGroup(QString) override {
                throw std::runtime_error("getGroup: the server went away");
                // Never reached, but the co_return makes this function a coroutine. The exception
                // is then kept in the task and surfaces where it is awaited, not at the call
                // itself.
                co_return {};
            }
        };
        const User u = teacher();
        VopaCentralStores::install(std::make_unique<BrokenStores>());
        const bool thrown = run(endsThrowing(simplelogin_process_module::loginProcessing(u)));
        // Done before the checks, because a failing QVERIFY returns from the function at once and
        // would leave the broken stores installed for the tests that follow.
        VopaCentralStores::install(nullptr);
        QVERIFY(thrown);
        QVERIFY(!simplelogin_process_module::isLoginProcessingRunning());
        QVERIFY(!VOPA_INTERFACE_INSTANCE.isLoginProcess);
        // The same user again, now with the broken stores removed. A running flag left over from
        // the failed attempt would make this call do nothing, and the two checks after it would
        // fail.
        run(simplelogin_process_module::loginProcessing(u));
        QVERIFY(getVopaPlainBool(QStringLiteral("isLoginState")));
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, QStringLiteral("2001"));
    }

    void loginProcessingIgnoresUserZero() {
        User nobody = simplelogin_process_module::placeholderUser();
        // Serves as a marker: a real sign-in clears this preference, so finding it still set shows
        // that the placeholder user was turned away before any data was touched.
        setVopaPreferBool(QStringLiteral("use_now_no_account"), "", "", true);
        run(simplelogin_process_module::loginProcessing(nobody));
        QVERIFY(getVopaPreferBool(QStringLiteral("use_now_no_account"), "", ""));
        QVERIFY(!VOPA_INTERFACE_INSTANCE.isLoginProcess);
    }

    // Signed out, the central state and a new administration provider stand in the same default group,
    // not in an empty record (whose flags differ).
    void flushAndAdminProviderHoldTheDefaultGroup() {
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        GroupMain school;
        school.groupCode = QStringLiteral("1001");
        school.groupName = QStringLiteral("보파고등학교");
        // Switched on so that the flush has something to undo; a flush that replaced only the code
        // and the name would fail on this flag.
        school.enable_teethTalk = true;
        c.setCurrentGroupInfo(school);
        run(simplelogin_process_module::flushLocalData());
        // Built after the flush, so it shows what a new provider starts with, to be compared field
        // by field with the flushed central state.
        const ADMIN_CENTRAL_PROVIDER admin;
        for (const GroupMain& g : {c.currentGroup, admin.currentGroupInfo}) {
            QCOMPARE(g.groupCode, QStringLiteral("0"));
            QCOMPARE(g.groupTypeText, QStringLiteral("default"));
            QVERIFY(g.groupName.isEmpty());
            QVERIFY(!g.enable_teethTalk);
            QVERIFY(!g.available_time_start.has_value());
        }
        QCOMPARE(c.userGroups.size(), 1);
        QCOMPARE(admin.userinfo.userCode, QStringLiteral("0"));
    }

    void qrRequestApprovedFromSecondClient() {
        // Both intervals are in milliseconds and are set before the controller exists, so that its
        // timers can't start with the normal ones.
        VopaTiming::setOverride("sauth.poll", 30);
        VopaTiming::setOverride("sauth.countdown", 20);
        SimpleLoginQRController qr;
        QSignalSpy signedIn(&qr, &SimpleLoginQRController::signedIn);
        run(qr.requestLogin());
        QVERIFY(qr.requestId());
        QCOMPARE(qr.qrText().value_or(""), "vopaity://login/" + *qr.requestId());
        const Json sent = t.server.api().requestsTo("/api/sauth/request").first().json;
        QVERIFY(sent["desktop_info"]["device"].get<std::string>().starts_with("windows "));
        // At least two polls before the approval show that an answer of "not yet" keeps the
        // polling going.
        QVERIFY(vopa_test::waitUntil([&] { return t.count("/api/sauth/result") >= 2; }));

        // The phone: reads the desktop information, approves for its account.
        SimpleLoginSauthClient phone;
        const HttpReply status = run(phone.status(*qr.requestId()));
        QCOMPARE(status.statusCode, 200);
        QVERIFY(status.body.contains("windows "));
        const HttpReply ok = run(phone.approve(*qr.requestId(), "2001", ""));
        QCOMPARE(ok.statusCode, 200);

        // The approval reaches the controller only through its next poll, after which the whole
        // sign-in still has to run, hence the wait for the signal with a longer limit. The state
        // is read only afterwards.
        QVERIFY(vopa_test::waitUntil([&] { return signedIn.size() == 1; }, 10000));
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, QStringLiteral("2001"));
        QVERIFY(!qr.isPolling());
    }

    void qrPollsNeverOverlap() {
        VopaTiming::setOverride("sauth.poll", 10);
        // Each answer is held back for 200 ms, longer than the 150 ms wait below. With a tick
        // every 10 ms, about fifteen ticks fall into that wait, and each would add a request if
        // the controller didn't hold back while one is open.
        t.server.api().injectFault("/api/sauth/result", vts::HttpFault{.delayMs = 200}, 100);
        SimpleLoginQRController qr;
        run(qr.requestLogin());
        QTest::qWait(150);
        // A tick every 10 ms, but the first poll is still unanswered.
        QCOMPARE(t.count("/api/sauth/result"), 1);
    }

    void qrExpiresAfterThreeMinutesWithOneCancel() {
        VopaTiming::setOverride("sauth.poll", 40);
        VopaTiming::setOverride("sauth.countdown", 20);
        SimpleLoginQRController qr;
        run(qr.requestLogin());
        // Kept now because expiry clears the controller's id, and the cancel request has to be
        // matched to it afterwards.
        const QString id = qr.requestId().value_or("");
        QVERIFY(vopa_test::waitUntil([&] { return qr.statusText() == QLatin1String("03:00"); }));
        // The remaining time is rounded down: 180 s less 1.1 s leaves 178.9 s, shown as 02:58. The
        // clock moves only in steps like this one, while the display follows on the next countdown
        // tick in real time.
        t.clock->advanceMs(1100);
        QVERIFY(vopa_test::waitUntil([&] { return qr.statusText() == QLatin1String("02:58"); }));
        t.clock->advanceMs(180 * 1000);
        QVERIFY2(vopa_test::waitUntil([&] { return qr.statusText() == QStringLiteral("만료됨"); }), qPrintable(qr.statusText()));
        QVERIFY(!qr.requestId());
        // Leaves room for several more ticks of both timers, 20 and 40 ms apart, so that a
        // repeated cancel or a changed text would be noticed.
        QTest::qWait(150);
        // Counts only the cancels that carry this test's id, by adding the result of the
        // comparison as 0 or 1.
        int cancels = 0;
        for (const auto& r : t.server.api().requestsTo("/api/sauth/cancel"))
            cancels += r.json.value("request_id", "") == id.toStdString();
        QCOMPARE(cancels, 1);
        QVERIFY(!qr.isPolling());
        QCOMPARE(qr.statusText(), QStringLiteral("만료됨"));
    }

    void qrRefusedRequestShowsItsMessage() {
        // The server's error body "down" is followed through to the log line, while the user sees
        // an error text and no QR code.
        t.server.api().injectFault("/api/sauth/request", vts::HttpFault{.status = 500, .body = "down"}, 2);
        SimpleLoginQRController qr;
        run(qr.requestLogin());
        QVERIFY(!qr.qrText());
        QVERIFY(!qr.errorText().isEmpty());
        QVERIFY(logText().contains("요청 실패: down"));
    }
};

VOPA_TEST_MAIN(TestSimpleLoginCore)
#include "tst_simplelogin_core.moc"
