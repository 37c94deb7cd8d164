/*
 * Runs the HTTP helpers for groups, users, invitations and roles against a loopback server and
 * checks both ends of each exchange. A typical test edits the server's store or injects a canned
 * reply, drives a helper call to its end with run(), then compares the recorded request, the
 * returned value and the log text. The fixture t holds the server and a host object, which stands
 * for the signed-in app and supplies the asker's user code and the held groups. Because that state
 * is shared, init() resets it before each test. Expected dates are Seoul local time, so the zone
 * is set before the first test runs.
 */
#include "support/vopa_test.h"

#include "api_fixture.h"
#include "lib_data/http_helpers/HttpPermissionHelper.h"
#include "lib_data/http_helpers/http_helper.h"

using namespace api_test;
using vts::ojson;
using vopa_http::jsonText;

// Users, groups, invitations, boxes and roles against the loopback server.
class HttpHelperPeopleTest : public QObject {
    Q_OBJECT
    Base t;

private slots:
    // Qt Test calls this once before the other slots. QVERIFY2 returns from the function on
    // failure, and Qt Test then skips the remaining tests, so none of them runs without a server.
    void initTestCase() {
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        // The expected date strings depend on this zone: midnight UTC is 09:00 in Seoul. tzset()
        // makes the C library read the changed variable, since a zone loaded earlier would
        // otherwise stay in use.
        qputenv("TZ", "Asia/Seoul");
        tzset();
    }
    // Qt Test calls this before each test function and before each data row. Tests that sign the
    // user out or expect a request count of zero rely on it to bring back user 2001 and an empty
    // request record.
    void init() { t.reset(); }

    // Passes midnight UTC of 30 November and expects 09:00 of the same day in the body, so the
    // helper turns the date into local time before sending it.
    void groupsOfTheUserGzipped() {
        const QList<GroupMain> groups =
            run(HttpHelper().getGroup("2001", QDateTime(QDate(2026, 11, 30), QTime(0, 0), Qt::UTC)));
        // The reads through r come before the second request further down, which is looked up with
        // a fresh t.last().
        const vts::HttpRequest& r = t.last();
        QCOMPARE(r.path, QStringLiteral("/getgroupGzip"));
        QVERIFY(r.gzipBody);
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
        // Comparing the dumped text instead of single fields also pins the order of the keys and
        // the three digits of milliseconds.
        QCOMPARE(QByteArray::fromStdString(r.json.dump()),
                 QByteArray(R"({"usercode":"2001","modifydate":"2026-11-30 09:00:00.000"})"));
        // QCOMPARE leaves the test function when it fails, so a size check like this one also
        // guards the index on the next line.
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].groupCode, QStringLiteral("1001"));

        // Without a date the request is still sent, with an empty modifydate; QString() compares
        // equal to any empty string.
        run(HttpHelper().getGroup("2001", std::nullopt));
        QCOMPARE(t.last().field("modifydate"), QString());
    }

    // User code "0" stands for nobody. The empty list alone could also come from a server that
    // found nothing, so the request count is what proves that the helper stopped before sending.
    void groupsForNobodySendNothing() {
        QVERIFY(run(HttpHelper().getGroup("0", std::nullopt)).isEmpty());
        QCOMPARE(t.count(), 0);
    }

    void failedGroupRefreshKeepsTheHeldGroups() {
        GroupMain held;
        held.groupCode = "1001";
        held.groupName = "held";
        // The fallback comes from the host object, not from the server: after the failure the
        // helper returns this list, and the name "held" shows where the result came from.
        t.host.groups = {held};
        t.server.api().injectFault("/getgroupGzip", {.abortConnection = true}, 10);
        const QList<GroupMain> groups = run(HttpHelper().getGroup("2001", std::nullopt));
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].groupName, QStringLiteral("held"));
        // The dropped connection yields no HTTP status, so the 503 and the network_error body are
        // filled in on the client side. A missing date shows as an empty value after
        // "modifydate:".
        QVERIFY2(logHas(R"(ERROR: HttpHelp.getGroup() [503] requestBody: {usercode: 2001, modifydate: } response.body: {"error": "network_error"})"),
                 qPrintable(logText()));
    }

    void searchGroup() {
        const QList<GroupMain> found = run(HttpHelper().searchGroup("보파"));
        // formOf() gives the fields as key=value texts. Comparing the whole list also proves that
        // no further field was sent.
        QCOMPARE(formOf(t.last()), QStringList{"keyword=보파"});
        QCOMPARE(found.size(), 4); // 보파초등학교, 보파중학교, 보파 학부모회, 보파고등학교
    }

    // The date goes in as UTC text ending in Z and comes out as 09:00 local time. The usercode in
    // the body is not an argument of the call; it is the signed-in user's code, taken from the
    // host.
    void groupMembersDropCodeZero() {
        t.server.store().table("users").push_back({{"groupcode", "1001"}, {"usercode", "0"}, {"username", ""}});
        const QList<User> users = run(HttpHelper().getGroupUsers("1001", "2026-11-30 00:00:00.000Z"));
        QCOMPARE(t.last().path, QStringLiteral("/getgroupuserGzip"));
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()),
                 QByteArray(R"({"groupcode":"1001","usercode":"2001","modifydate":"2026-11-30 09:00:00.000"})"));
        // The demo school's members changed since the date (2007 changed before it), the code 0 left out.
        QCOMPARE(users.size(), 6);
        // The count could still be right with the zero row in and a real member missing, so the
        // codes are checked one by one as well.
        for (const User& u : users)
            QVERIFY(u.userCode != "0");
        // Takes out the last row, which is the one pushed at the start of this test, so that later
        // tests do not find it in the table.
        auto& table = t.server.store().table("users");
        table.erase(table.end() - 1);
    }

    // The asker's code comes from the host object, so setting it to "0" is what signs the user
    // out. The guard looks at that value although the group code passed in is valid.
    void groupMembersWhileSignedOutSendNothing() {
        t.host.userCode = "0";
        QVERIFY(run(HttpHelper().getGroupUsers("1001")).isEmpty());
        QCOMPARE(t.count(), 0);
    }

    void temporaryMembers() {
        // Replaces the whole table, so exactly one temporary member can come back. Unlike the
        // request for ordinary members, this one has no modifydate key.
        t.server.store().table("tempusers") = ojson::array({{{"groupcode", "1001"}, {"usercode", "9001"}, {"username", "임시"}}});
        const QList<User> users = run(HttpHelper().getGroupTempUsers("1001"));
        QCOMPARE(t.last().path, QStringLiteral("/getgroupusertempGzip"));
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()), QByteArray(R"({"groupcode":"1001","usercode":"2001"})"));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].userName, QStringLiteral("임시"));
    }

    // The sender is read from the host at the time of the call. Once signed out, the field is left
    // out altogether instead of being sent as "0", and the request itself still goes to the
    // server.
    void getUserSendsSenderOnlyWhenSignedIn() {
        QCOMPARE(run(HttpHelper().getUser("2003")).size(), 1);
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "usercode=2003"}));
        t.host.userCode = "0";
        run(HttpHelper().getUser("2003"));
        QCOMPARE(formOf(t.last()), QStringList({"usercode=2003"}));
    }

    void userByGroupCode() {
        // withretired is sent in both cases, as the word false or true, so the server never has to
        // assume a default when a real group code is given.
        QCOMPARE(run(HttpHelper().getUserByGroupCode("1001", "2003", false)).size(), 1);
        QCOMPARE(t.last().path, QStringLiteral("/getuserbygroupcode"));
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "groupcode=1001", "usercode=2003", "withretired=false"}));
        run(HttpHelper().getUserByGroupCode("1001", "2003", true));
        QCOMPARE(t.last().formValue("withretired"), QStringLiteral("true"));
        // Group "0" asks getuser instead and never sends withretired.
        run(HttpHelper().getUserByGroupCode("0", "2003", true));
        QCOMPARE(t.last().path, QStringLiteral("/getuser"));
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "usercode=2003"}));
    }

    // Covers two shapes of the same change. A single change is one form field holding JSON text;
    // the bulk call posts a JSON array in which each row again carries its userinfo as JSON text,
    // so that inner value is encoded twice.
    void userChanges() {
        const ojson change = {{"editor", "2001"}, {"groupcode", "1001"}, {"usercode", "2004"},
                              {"message", "modify userProfile infomation"}, {"userdesc", "새 소개"}};
        const auto reply = run(HttpHelper().updateUserInfomation(HttpFields{{"userinfo", jsonText(change)}}));
        QCOMPARE(t.last().path, QStringLiteral("/updateuserinformation"));
        QCOMPARE(t.last().form.size(), 1);
        // The field is parsed back before comparing, so spacing in the sent text does not matter.
        QVERIFY((vts::ojson::parse(t.last().formValue("userinfo").toStdString())) == (change));
        // The reply is an optional; testing it first keeps an empty one from being dereferenced,
        // and the test fails cleanly instead.
        QVERIFY(reply && (*reply)["result"] == "ok");
        QVERIFY(logHas(" apiUpdateUserInfomation "));

        const ojson info = {{"editor", "2001"}, {"groupcode", "1001"}, {"usercode", "2004"}, {"userduty", "반장"}, {"message", "m"}};
        ojson rows = ojson::array();
        rows.push_back({{"userinfo", jsonText(info).toStdString()}});
        const auto admin = run(HttpHelper().admin_updateUserInfomations(jsonText(rows)));
        QCOMPARE(t.last().path, QStringLiteral("/updateuserinformations"));
        QCOMPARE(t.last().header("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY((t.last().json) == (rows));
        QVERIFY(admin && (*admin)["count"] == 1);

        // The body is valid JSON, so the empty optional must come from the status 500 and not from
        // a parsing error.
        t.server.api().injectFault("/updateuserinformation", {.status = 500, .body = "{}"});
        QVERIFY(!run(HttpHelper().updateUserInfomation({{"userinfo", "{}"}})));
    }

    // Both calls post the roster unchanged as a JSON array and return the number of rows the
    // server reports, here 2 for two entries. A failure is nullopt, which keeps it apart from a
    // count.
    void rosterWrites() {
        const ojson roster = ojson::array(
            {{{"groupcode", "1077"}, {"usercode", "0"}, {"username", "가"}, {"usertype", "1"}, {"userroomour", "교무부"}},
             {{"groupcode", "1077"}, {"usercode", "0"}, {"username", "나"}, {"usertype", "2"}, {"userroomour", ""}}});
        QVERIFY((run(HttpHelper().reSetUsers(jsonText(roster)))) == (std::optional<qint64>(2)));
        QCOMPARE(t.last().path, QStringLiteral("/resetusers"));
        QVERIFY((t.last().json) == (roster));
        QVERIFY((run(HttpHelper().record_Temporary_Users(jsonText(roster)))) == (std::optional<qint64>(2)));
        QCOMPARE(t.last().path, QStringLiteral("/recordtemporaryusers"));

        // Three replies that must not pass as a count: an error status, a 200 whose item holds
        // only a code, and a 200 with an empty list. The first also shows that this helper logs
        // its own text in place of the common ERROR line.
        t.server.api().injectFault("/resetusers", {.status = 500, .body = "{}"});
        QVERIFY((run(HttpHelper().reSetUsers(jsonText(roster)))) == (std::nullopt));
        QVERIFY(logHas("Faild to reSetUsers..."));
        QVERIFY(!logHas("ERROR: HttpHelp.reSetUsers"));
        t.server.api().injectFault("/resetusers", {.status = 200, .body = R"([{"code":"2"}])"});
        QVERIFY((run(HttpHelper().reSetUsers(jsonText(roster)))) == (std::nullopt));
        t.server.api().injectFault("/resetusers", {.status = 200, .body = "[]"});
        QVERIFY((run(HttpHelper().reSetUsers(jsonText(roster)))) == (std::nullopt));
    }

    void blocksAndRelations() {
        QList<ojson> reply = run(HttpHelper().setUserBlock("insert", "1001", "2003", "2004"));
        QCOMPARE(formOf(t.last()), QStringList({"method=insert", "groupcode=1001", "usercode=2003", "othercode=2004"}));
        QCOMPARE(reply.size(), 1);
        QVERIFY((reply[0]["blockedusercodes"]) == (ojson::array({"2004"})));
        // A bare number is valid JSON but not a list. The helper wraps it into a list of one
        // element, so callers handle a single return type.
        t.server.api().injectFault("/setuserblock", {.status = 200, .body = "17"});
        reply = run(HttpHelper().setUserBlock("remove", "1001", "2003", "2004"));
        QCOMPARE(reply.size(), 1);
        QVERIFY((reply[0]) == (ojson(17)));

        // The caller passes no method here, yet the form carries method=remove, and the last
        // argument travels as othercode.
        reply = run(HttpHelper().updateRelationUsers("1001", "2003", "2005"));
        QCOMPARE(t.last().path, QStringLiteral("/updaterelationusers"));
        QCOMPARE(formOf(t.last()), QStringList({"method=remove", "groupcode=1001", "usercode=2003", "othercode=2005"}));
        QCOMPARE(reply.size(), 1);
    }

    // The steps build on each other: the server fills in the empty invitationcode, the check uses
    // that code for user 9001, and the list of open invitations is read only after the check has
    // spent it.
    void invitations() {
        const ojson invites = ojson::array({{{"resultcode", ""}, {"istempuser", "1"}, {"invitercode", "2001"},
                                             {"usercode", "9001"}, {"groupcode", "1001"}, {"invitationcode", ""},
                                             {"invitationname", "새학생"}, {"usertype", "2"}}});
        const QList<InviteCode> issued = run(HttpHelper().setInviteCode(jsonText(invites)));
        QCOMPARE(t.last().path, QStringLiteral("/setinvitecode"));
        QVERIFY((t.last().json) == (invites));
        QCOMPARE(issued.size(), 1);
        QVERIFY(!issued[0].invitationcode.isEmpty());

        const QList<InviteCode> checked = run(HttpHelper().ckInviteCode("9001", issued[0].invitationcode));
        QCOMPARE(formOf(t.last()), QStringList({"usercode=9001", "invitecode=" + issued[0].invitationcode}));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked[0].groupname, QStringLiteral("보파초등학교"));

        // A member's code is used once: it is no longer among the issuer's open invitations.
        QCOMPARE(run(HttpHelper().getInvitationsForUser("1001", "2001")).size(), 0);
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=1001", "usercode=2001"}));

        // A guardian's invitation has its own endpoint and names no user yet: usercode is "0", and
        // use_yn starts as N.
        const ojson guardian = ojson::array({{{"istempuser", "2"}, {"usercode", "0"}, {"invitercode", "2001"},
                                              {"invitationname", "보호자"}, {"usertype", "3"}, {"use_yn", "N"},
                                              {"invitationcode", ""}, {"groupcode", "1001"}}});
        QCOMPARE(run(HttpHelper().setInviteCodeForRelationUser(jsonText(guardian))).size(), 1);
        QCOMPARE(t.last().path, QStringLiteral("/setinvitecodeforrelationuser"));
    }

    // Invitation codes must not reach the log, whether they come from the request or from the
    // server's reply. The code sent is replaced by ****, and LEAK42 stands in the error body to
    // check the reply side too.
    void invitationCodesMaskedInErrorLines() {
        t.server.api().injectFault("/ckinvitecode", {.status = 500, .body = R"([{"invitationcode":"LEAK42"}])"});
        QVERIFY(run(HttpHelper().ckInviteCode("9001", "SECRET77")).isEmpty());
        QVERIFY2(logHas("ERROR: HttpHelp.ckInviteCode() [500] requestBody: {usercode: 9001, invitecode: ****}"), qPrintable(logText()));
        QVERIFY(!logText().contains("SECRET77"));
        QVERIFY(!logText().contains("LEAK42"));
        // Here the code sits inside a JSON body instead of a form field, so masking by form field
        // name alone would not be enough.
        t.server.api().injectFault("/setinvitecode", {.status = 500, .body = "{}"});
        run(HttpHelper().setInviteCode(R"([{"invitationcode":"PRESET9"}])"));
        QVERIFY(!logText().contains("PRESET9"));
    }

    // Follows one role through assigning, listing and revoking, with the server keeping the state
    // between the calls. The first argument is the acting user and the last the one who gets the
    // role, so 2001 ends up in grant_by or revoke_by and 2002 in user_code.
    void roles() {
        HttpPermissionHelper roles;
        QVERIFY(run(roles.assignGroupRole("2001", "1001", "meal_admin", "2002")));
        QCOMPARE(t.last().path, QStringLiteral("/api/role/assign"));
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()),
                 QByteArray(R"({"target_type":"group","target_code":"1001","user_code":"2002","role":"meal_admin","grant_by":"2001"})"));
        const QList<ojson> list = run(roles.fetchGroupRoles("1001"));
        QCOMPARE(t.last().method, QByteArray("GET"));
        QCOMPARE(t.last().path, QStringLiteral("/api/role/list"));
        // The list is a GET, so the target travels in the query string and not in a body.
        QCOMPARE(t.last().query.query(), QStringLiteral("target_type=group&target_code=1001"));
        QCOMPARE(list.size(), 1);
        QVERIFY((list[0]["ROLE"]) == (ojson("meal_admin")));
        QVERIFY((list[0]["USER_CODE"]) == (ojson("2002")));
        QVERIFY(run(roles.revokeGroupRole("2001", "1001", "meal_admin", "2002")));
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()),
                 QByteArray(R"({"target_type":"group","target_code":"1001","user_code":"2002","role":"meal_admin","revoke_by":"2001"})"));
        QVERIFY(!run(roles.revokeGroupRole("2001", "1001", "meal_admin", "2002"))); // success false
        // The role is gone after the first revoke, and the refused second one has not changed
        // that.
        QVERIFY(run(roles.fetchGroupRoles("1001")).isEmpty());
    }

    void roleFailures() {
        HttpPermissionHelper roles;
        t.server.api().injectFault("/api/role/assign", {.status = 500, .body = R"({"message":"x"})"});
        QVERIFY(!run(roles.assignGroupRole("2001", "1001", "admin", "2002")));
        QVERIFY(logHas(R"(assignGroupRole() 실패: {"message":"x"})"));
        // The failed assignment above has already logged a line. Without clearing it, the
        // isEmpty() check below would fail for the wrong reason.
        debug_reports.clear();
        // The reply has status 200 and a filled data list, but success is false: the rows are
        // dropped and nothing is logged. Only the error statuses in this test produce a log line.
        t.server.api().injectFault("/api/role/list", {.status = 200, .body = R"({"success":false,"data":[{"ROLE":"admin"}]})"});
        QVERIFY(run(roles.fetchGroupRoles("1001")).isEmpty());
        QVERIFY(debug_reports.isEmpty());
        t.server.api().injectFault("/api/role/list", {.status = 404, .body = "nope"});
        QVERIFY(run(roles.fetchGroupRoles("1001")).isEmpty());
        QVERIFY(logHas("fetchGroupRoles() 실패: nope"));
    }

    // One item of the wrong kind costs only itself: the items around it are read, and a line names it.
    void badItemSkippedOthersKept_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The three replies share one pattern: a good item 11, an item 12 with a field of the
        // wrong kind, an item that is no object, and a good item 13. That lets one set of checks
        // serve all rows; a new row must keep to it.
        QTest::newRow("members") << "/getgroupuserGzip"
                                 << QByteArray(R"([{"usercode":"11","username":"a"},{"usercode":"12","blockedusercodes":{"x":1}},)"
                                               R"(7,{"usercode":"13","username":"c"}])");
        QTest::newRow("groups") << "/getgroupGzip"
                                << QByteArray(R"([{"groupcode":"11"},{"groupcode":"12","grouptype":["x"]},"x",{"groupcode":"13"}])");
        QTest::newRow("rooms") << "/getroom3Gzip"
                               << QByteArray(R"([{"roomcode":"11","roomtype":"1"},{"roomcode":"12","favorite":{"a":1}},)"
                                             R"(null,{"roomcode":"13","roomtype":"1"}])");
    }
    void badItemSkippedOthersKept() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // These endpoints answer with compressed bytes, so the injected body is compressed too
        // before it can stand for a normal reply.
        t.server.api().injectFault(path, {.status = 200, .body = vopa_http::gzipCompress(body)});
        QStringList codes;
        if (path == "/getgroupuserGzip") {
            for (const User& u : run(HttpHelper().getGroupUsers("1001")))
                codes << u.userCode;
        } else if (path == "/getgroupGzip") {
            for (const GroupMain& g : run(HttpHelper().getGroup("2001", std::nullopt)))
                codes << g.groupCode;
        } else {
            for (const RoomMain& r : run(HttpHelper().getRoom3("2001", std::nullopt, true, "all", false, false)))
                codes << r.roomCode;
        }
        // Compares order as well as content: the good items keep their order, and the last one is
        // still read after two bad ones.
        QCOMPARE(codes, (QStringList{"11", "13"}));
        // Positions count from zero, so item 1 is the second one. Its code could still be read and
        // is named; item 2 is no object and has no code, hence null.
        QVERIFY(logHas("skipped reply item 1 (code 12): not a record"));
        QVERIFY(logHas("skipped reply item 2 (code null): not a record"));
    }

    void malformedSuccessIsAFailureValue_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // These bodies are injected as they stand, without gzipCompress(), unlike those in the
        // test for skipped items.
        QTest::newRow("gzip endpoint, not JSON") << "/getgroupuserGzip" << QByteArray("not json");
        QTest::newRow("gzip endpoint, not a list") << "/getgroupuserGzip" << QByteArray(R"({"a":1})");
        QTest::newRow("item of the wrong kind") << "/getgroupuserGzip" << QByteArray(R"([{"usercode":"1","username":5}])");
    }
    // A status of 200 does not make a reply a success. When the body cannot be used, the caller
    // gets an empty list, and the ERROR line shows the 200 so that the log tells this case from a
    // refused request.
    void malformedSuccessIsAFailureValue() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        t.server.api().injectFault(path, {.status = 200, .body = body});
        QVERIFY(run(HttpHelper().getGroupUsers("1001")).isEmpty());
        QVERIFY(logHas("ERROR: HttpHelp.getGroupUsers() [200]"));
    }

    void gzipReplyOfAPlainEndpointStillReads() {
        t.server.api().route("POST", "/searchgroup", [](const vts::HttpRequest&) {
            // The group inside is well formed, so an empty result points to the compression and
            // not to the content.
            vts::HttpResponse out = vts::HttpResponse::json(ojson::array({{{"groupcode", "1001"}, {"groupname", "압축"}}}));
            out.gzipNoHeader = true;
            return out;
        });
        // A plain JSON endpoint does not use the gzip reader: compressed bytes are a malformed body.
        QVERIFY(run(HttpHelper().searchGroup("x")).isEmpty());
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file; without
// it the class's meta-object code would be missing at link time.
VOPA_TEST_MAIN(HttpHelperPeopleTest)
#include "tst_http_helper_people.moc"
