/*
 * Calls the account, device and server status methods of HttpHelper against the loopback server.
 * One fixture is started once and reset before each test; through it a test injects a fault, reads
 * the last recorded request and looks into the log and the notices shown. The tests check three
 * things: the form sent, the records returned and the text logged. A failed call does not throw
 * here: it gives an empty list, or the broken state for the status check.
 */
#include "support/vopa_test.h"

#include "api_fixture.h"
#include "lib_data/http_helpers/http_helper.h"

using namespace api_test;

// Accounts, device registration and the server status check against the loopback server.
class HttpHelperAccountTest : public QObject {
    Q_OBJECT
    Base t;

private slots:
    void initTestCase() { QVERIFY2(t.start(), qPrintable(t.server.lastError())); }
    void init() { t.reset(); }

    // A refused sign-in is still a successful call: it returns one record whose resultcode is "2"
    // for a wrong password and "1" for an unknown address, while "0" means signed in. An empty
    // list is left for calls that failed.
    void signInSendsTheFormAndReadsUsers() {
        const QList<User> users = run(HttpHelper().loginUser("teacher@school.example", "demo-password-1"));
        QCOMPARE(t.last().method, QByteArray("POST"));
        QCOMPARE(t.last().path, QStringLiteral("/loginuser"));
        QCOMPARE(t.last().header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        QCOMPARE(formOf(t.last()), QStringList({"email=teacher@school.example", "pass=demo-password-1"}));
        // One record per group of the account.
        QCOMPARE(users.size(), 3);
        QCOMPARE(users[0].resultcode, QStringLiteral("0"));
        QCOMPARE(users[0].userCode, QStringLiteral("2001"));

        const QList<User> wrong = run(HttpHelper().loginUser("teacher@school.example", "nope"));
        QCOMPARE(wrong.size(), 1);
        QCOMPARE(wrong[0].resultcode, QStringLiteral("2"));
        const QList<User> unknown = run(HttpHelper().loginUser("nobody@school.example", "demo-password-1"));
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown[0].resultcode, QStringLiteral("1"));
    }

    void failedAccountCallsKeepSecretsOutOfTheLog() {
        t.server.api().injectFault("/loginuser", {.status = 500, .body = R"({"error":"db down"})"});
        QVERIFY(run(HttpHelper().loginUser("teacher@school.example", "demo-password-1")).isEmpty());
        // This error line has no requestBody part, so neither the address nor the password of the
        // form can reach the log.
        QVERIFY2(logHas(R"(ERROR: HttpHelp.loginUser() [500] response.body: {"error":"db down"})"), qPrintable(logText()));
        QVERIFY(!logText().contains("demo-password-1"));
        QVERIFY(!logText().contains("teacher@school.example"));

        // Here the secret is in the reply and not in the request: the error body carries an
        // authkey, which has to be masked before the body is logged.
        t.server.api().injectFault("/sendmail", {.status = 502, .body = R"([{"mail":"a@b.c","authkey":"913377"}])"});
        QVERIFY(run(HttpHelper().sendMail("a@b.c")).isEmpty());
        QVERIFY2(logHas("ERROR: HttpHelp.sendMail() [502] response.body: "), qPrintable(logText()));
        QVERIFY(!logText().contains("913377"));
    }

    // The third column is the decoded form in sending order, so a changed order of fields fails
    // the row as well as a changed value. An address that is taken gives resultcode "1", not a
    // failed call.
    void accountOperations_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("form");
        QTest::addColumn<QString>("resultcode");
        QTest::newRow("sign-up") << "reg" << "/reguser" << QStringList{"email=new@school.example", "pass=pw-1", "usercode=2009"} << "0";
        QTest::newRow("sign-up taken") << "regTaken" << "/reguser" << QStringList{"email=teacher@school.example", "pass=pw-1", "usercode=2001"} << "1";
        QTest::newRow("password reset") << "reset" << "/passreset" << QStringList{"email=teacher@school.example", "pass=pw-2"} << "0";
        QTest::newRow("withdrawal") << "del" << "/deluser" << QStringList{"email=teacher@school.example", "usercode=2001"} << "0";
    }
    // The op name picks the call, and the last branch takes whatever is left. A new row needs its
    // own branch, or it would run the withdrawal.
    void accountOperations() {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QStringList, form);
        QFETCH(QString, resultcode);
        QList<Result> results;
        if (op == "reg")
            results = run(HttpHelper().regUser("new@school.example", "pw-1", "2009"));
        else if (op == "regTaken")
            results = run(HttpHelper().regUser("teacher@school.example", "pw-1", "2001"));
        else if (op == "reset")
            results = run(HttpHelper().passReset("teacher@school.example", "pw-2"));
        else
            results = run(HttpHelper().delUser("teacher@school.example", "2001"));
        QCOMPARE(t.last().path, path);
        QCOMPARE(formOf(t.last()), form);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].resultcode, resultcode);
    }

    // The two mails differ in their answer for an address without an account: sign-up accepts it
    // and returns an authkey, while the check for a password reset returns a record with result
    // false.
    void verificationMails() {
        const QList<Registration> signUp = run(HttpHelper().sendMail("fresh@school.example"));
        QCOMPARE(t.last().path, QStringLiteral("/sendmail"));
        QCOMPARE(formOf(t.last()), QStringList{"receiver=fresh@school.example"});
        QCOMPARE(signUp.size(), 1);
        QVERIFY(signUp[0].result);
        QVERIFY(!signUp[0].authkey.isEmpty());

        const QList<Registration> reset = run(HttpHelper().sendMailCheck("nobody@school.example"));
        QCOMPARE(t.last().path, QStringLiteral("/sendmailck"));
        QCOMPARE(reset.size(), 1);
        QVERIFY(!reset[0].result);
    }

    // The count starts at zero after the reset, so it proves that no request left the client. The
    // log line is the one visible effect.
    void removeTokenSendsNothing() {
        run(HttpHelper().removeToken());
        QCOMPARE(t.count(), 0);
        QVERIFY(logHas("삭제대상 토큰이 없습니다."));
    }

    void deviceRegistration() {
        const QList<Token> tokens = run(HttpHelper().set_Request_DeviceInformation("2001", "device-uuid-1"));
        QCOMPARE(t.last().path, QStringLiteral("/set_deviceinformation"));
        // The first argument fills both sendercode and usercode. The platform depends on the
        // machine, so its name alone is checked, and the three token fields are sent even when
        // they are empty. The version is not passed in by the test, so a new app version has to be
        // entered here too.
        const QStringList form = formOf(t.last());
        QCOMPARE(form.size(), 8);
        QCOMPARE(form.mid(0, 4), QStringList({"sendercode=2001", "usercode=2001", "uuid=device-uuid-1", "ver=2.1.0.+57"}));
        QVERIFY(form[4].startsWith("platform="));
        QCOMPARE(form.mid(5), QStringList({"token=", "apn_token=", "voip_token="}));
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens[0].uuid, QStringLiteral("device-uuid-1"));
        QCOMPARE(tokens[0].ver, QStringLiteral("2.1.0.+57"));
    }

    // User code "0" stops the call before the network. The request count tells this apart from an
    // empty list caused by a failed reply.
    void deviceRegistrationForNobodySendsNothing() {
        QVERIFY(run(HttpHelper().set_Request_DeviceInformation("0", "device-uuid-1")).isEmpty());
        QCOMPARE(t.count(), 0);
    }

    // Status 200 alone does not make a success. A body that is not JSON, and JSON whose members do
    // not fit the record, both give an empty list, and the second is logged as an error with its
    // status 200.
    void malformedSuccessIsAFailureValue() {
        t.server.api().injectFault("/loginuser", {.status = 200, .body = "<html>oops</html>"});
        QVERIFY(run(HttpHelper().loginUser("a", "b")).isEmpty());
        t.server.api().injectFault("/deluser", {.status = 200, .body = R"([{"resultcode":0,"email":5,"message":"x"}])"});
        QVERIFY(run(HttpHelper().delUser("a", "b")).isEmpty());
        QVERIFY(logHas("ERROR: HttpHelp.delUser() [200]"));
    }

    // For status 200 the task decides, and it is compared whole: NEW_VERSION announces a version,
    // but NEW_VERSION_TEST counts as running. A 200 without a data member is broken, whereas a 404
    // without one is unknown and keeps its body.
    void statusCheck_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("hasData");
        QTest::newRow("running") << 200 << QByteArray(R"({"message":"ok","data":{"task":""}})") << int(ZorvServiceStatus::running) << true;
        QTest::newRow("new version") << 200 << QByteArray(R"({"message":"ok","data":{"task":"NEW_VERSION","buildnember":58}})") << int(ZorvServiceStatus::newversion) << true;
        QTest::newRow("test announcement") << 200 << QByteArray(R"({"message":"ok","data":{"task":"NEW_VERSION_TEST"}})") << int(ZorvServiceStatus::running) << true;
        QTest::newRow("real maintenance") << 503 << QByteArray(R"({"message":"점검","data":{"showtype":"FULL_SCREEN"}})") << int(ZorvServiceStatus::maintenance) << true;
        QTest::newRow("other status") << 404 << QByteArray(R"({"message":"no"})") << int(ZorvServiceStatus::unknown) << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << int(ZorvServiceStatus::broken) << false;
        QTest::newRow("no data member") << 200 << QByteArray(R"({"message":"ok"})") << int(ZorvServiceStatus::broken) << false;
    }
    void statusCheck() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        QFETCH(bool, hasData);
        t.server.api().injectFault("/status", {.status = status, .body = body});
        const ZorvServiceState got = run(HttpHelper().checkServer());
        QCOMPARE(t.last().method, QByteArray("GET"));
        QCOMPARE(t.last().path, QStringLiteral("/status"));
        QCOMPARE(int(got.state), state);
        QCOMPARE(got.data.has_value(), hasData);
        // The state carries the whole body, message included, not just its data member. Both sides
        // are written out by the same JSON library, so spacing does not matter.
        if (hasData)
            QCOMPARE(QByteArray::fromStdString(got.data->dump()), QByteArray::fromStdString(vts::ojson::parse(body).dump()));
        if (status == 200 && hasData)
            QVERIFY(logHas("checkServer() respose:ok response.statusCode: 200"));
    }

    // The client makes up a 503 when it cannot connect. Judged by the number alone, a lost
    // connection would be shown as maintenance, so the check must come out as broken and without
    // data.
    void statusCheckOfAnUnreachableServerIsBroken() {
        // The client's own network-failure 503 is not the server's maintenance 503.
        pointAt(closedPort());
        t.host.staff = true;
        const ZorvServiceState got = run(HttpHelper().checkServer());
        QCOMPARE(int(got.state), int(ZorvServiceStatus::broken));
        QVERIFY(!got.data);
        QVERIFY(logHas("Client Error: ClientException"));
        QCOMPARE(t.host.notices.size(), 1);
        QVERIFY(t.host.notices[0].startsWith("[ClientException] 테수 연결 상태가 불안정합니다."));
    }

    // The status check has its own limit, separate from the one for reply headers, which is left
    // alone here. With 300 ms against a delay of 2000 ms, an end before 1500 ms shows that this
    // limit was used.
    void statusCheckHasItsOwnShortLimit() {
        VopaTiming::setOverride("http.statusCheck", 300);
        t.server.api().injectFault("/status", {.delayMs = 2000});
        QElapsedTimer clock;
        clock.start();
        const ZorvServiceState got = run(HttpHelper().checkServer());
        QVERIFY(clock.elapsed() < 1500);
        QCOMPARE(int(got.state), int(ZorvServiceStatus::broken));
        QVERIFY(!got.data);
        QVERIFY(logHas("Timeout Error: TimeoutException"));
    }

    // The notice has the same text as for an unreachable server but without the
    // "[ClientException]" mark in front, so staff can tell a bad answer from no connection.
    void statusCheckNotJsonShowsTheStaffNotice() {
        t.host.staff = true;
        t.server.api().injectFault("/status", {.status = 200, .body = "garbage"});
        run(HttpHelper().checkServer());
        QCOMPARE(t.host.notices.size(), 1);
        QVERIFY(t.host.notices[0].startsWith("테수 연결 상태가 불안정합니다."));
    }

    // Pins the number of paths and both ends of the list, so adding or moving a path there means
    // changing these lines. The base address carries no scheme, and the client has the normal
    // limit of 30000 ms, not that of the status check.
    void pathsInTheirOrder() {
        QCOMPARE(HttpHelper::paths().size(), 45);
        QCOMPARE(HttpHelper::paths().first(), QStringLiteral("status"));
        QCOMPARE(HttpHelper::paths().last(), QStringLiteral("getlastreadsfromroomcode"));
        QCOMPARE(HttpHelper().apiBase(), QStringLiteral("127.0.0.1:%1").arg(t.server.apiPort()));
        QCOMPARE(HttpHelper().client().timeLimitMs(), 30000);
    }
};

VOPA_TEST_MAIN(HttpHelperAccountTest)
#include "tst_http_helper_account.moc"
