/*
 * Runs the calls that fetch user lists, change users and handle invitations against a server
 * started inside the test, then checks the returned users, the shared lists, the local pool table
 * and the requests and signals the server recorded. The server starts once, and its ports go into
 * the settings before the client services are installed. The shared lists, the central state, the
 * table and the server's data outlive a single test, so they are reset before each one. Tests
 * often write directly into the server's store and then call the client function as the program
 * would.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_invitecode.h"
#include "models/model_user_lists.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoroTask>

// The shared user lists, user changes and invitations over the real API client, the central state
// and the local user-pool table, against the loopback server.
namespace {

using Json = nlohmann::ordered_json;

// Lets a plain test slot use a coroutine's result. The wait runs an event loop until the task has
// finished, so timers and sockets go on working meanwhile.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// Builds a user row as the server stores it. The rooms are one comma-separated text, so "A,B"
// means two rooms. The address is filled in on purpose, so that a test can notice where it is
// passed on.
Json member(const char* group, const char* code, const char* rooms) {
    return Json{{"groupcode", group}, {"usercode", code},     {"username", std::string("u") + code},
                {"usertype", "1"},    {"userroomour", rooms}, {"del_yn", "N"},
                {"email", std::string(code) + "@school.example"}, {"usermodifytime", "2026-12-01 09:00:00.000Z"}};
}

// Keeps the order of the list, so comparisons with it also check sorting and repeated entries.
QStringList codesOf(const UserList& users) {
    QStringList out;
    for (const UserPtr& u : users)
        out << u->userCode;
    return out;
}

} // namespace

class TestModelUserLists : public QObject {
    Q_OBJECT
    vts::TestServer server;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // A copy of the server's users taken after the start. Tests add rows to the live table, and
    // init() puts this copy back.
    Json seedUsers;

    // Returns a reference into the running server's store. Assigning to it or appending changes
    // what the next request is answered with.
    Json& table(const char* name) { return server.store().table(name); }
    // Counts from the last clearing in init(), so a test sees only the requests that it caused
    // itself.
    int requestsTo(const char* path) { return int(server.api().requestsTo(QString::fromLatin1(path)).size()); }

    // Reads the keys from the local database and not from memory. They combine group and user, as
    // in "1001/2002".
    QStringList poolKeys() {
        QStringList out;
        for (const VopaDbRow& row : VopaDatabaseHelper::instance().queryAllRows(QStringLiteral("vopa_userpool"),
                                                                                QStringLiteral("usercode ASC")))
            out << QString::fromStdString(row["usercode"].get<std::string>());
        return out;
    }

    // Counts the announcements of a user change that reached the signal server. Other traffic is
    // recorded there as well, so a record counts only if its connection code and its task code
    // both match.
    int userInfoTasks() {
        int n = 0;
        // The order of these conditions matters: the record must be JSON before its members are
        // read, and "task" must exist before it is indexed, because indexing a constant JSON
        // object with an absent key is not allowed.
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == "vts" && r.json.contains("task") &&
                r.json["task"].value("taskcode", "") == "UPDATE_USERINFO")
                ++n;
        return n;
    }

private slots:
    void initTestCase() {
        // The server has to run first, since the ports copied into the settings below are taken
        // from it.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // The server's certificate is issued by a test authority, which has to be installed before
        // the first encrypted connection is made.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        seedUsers = table("users");
    }

    void cleanupTestCase() {
        // The socket is closed while the server still exists. The server is a member of the test
        // object and is destroyed only after this slot has run.
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
    }

    void init() {
        c.resetToInitialState();
        // User 2001 of group 1001 is the signed-in user of every test, and its code goes out as
        // the sender of requests. It is placed in the central state only, so the pool table still
        // starts empty.
        auto me = std::make_shared<User>(User::placeholder());
        me->userCode = QStringLiteral("2001");
        me->groupCode = QStringLiteral("1001");
        me->userType = QStringLiteral("1");
        c.currentUser = me;
        GroupMain g;
        g.groupCode = QStringLiteral("1001");
        g.groupMembers = {me};
        c.userGroups = {g};
        VopaDatabaseHelper::instance().resetDatabase();
        // These are global lists that the fetch functions fill. A pair left in codeBuffer by an
        // earlier test would suppress the request that the next test waits for.
        codeBuffer.clear();
        userListSelect.clear();
        userListDownload.clear();
        userListDownloadDept.clear();
        userListGroupTemp.clear();
        table("users") = seedUsers;
        table("tempusers") = Json::array();
        table("invitecodes") = Json::array();
        // Recorded requests, prepared errors and signals are cleared so that the counts in a test
        // start at zero.
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
    }

    // A pair is fetched once; the second call gives nothing and asks nothing, unless forced. The
    // users fetched go to the pool table, without the address of somebody else.
    void fetchOncePerPair() {
        UserList got = run(getUserListByGroupCode(QStringLiteral("1001"), QStringLiteral("2002")));
        QCOMPARE(codesOf(got), QStringList{"2002"});
        QCOMPARE(codesOf(userListSelect), QStringList{"2002"});
        // A pair is remembered as group and user joined by a dot. This entry is what stops the
        // second call below.
        QCOMPARE(codeBuffer, QStringList{"1001.2002"});
        const vts::HttpRequest asked = server.api().requestsTo(QStringLiteral("/getuserbygroupcode")).first();
        QCOMPARE(asked.formValue("sendercode"), QStringLiteral("2001"));
        QCOMPARE(asked.formValue("withretired"), QStringLiteral("false"));
        QCOMPARE(poolKeys(), QStringList{"1001/2002"});
        const VopaDbRow row = VopaDatabaseHelper::instance().queryAllRows(QStringLiteral("vopa_userpool"), {}).front();
        // The default "?" is not empty, so the check fails if the member is absent: the address
        // has to be present and blank. The server's row was not blanked; the client does this
        // before it stores the user.
        QVERIFY(Json::parse(row["data"].get<std::string>()).value("email", "?").empty());

        // The empty answer means "already fetched", not "nobody found". A caller that needs the
        // user has to look in the shared list, which still holds it.
        QVERIFY(run(getUserListByGroupCode(QStringLiteral("1001"), QStringLiteral("2002"))).isEmpty());
        QCOMPARE(requestsTo("/getuserbygroupcode"), 1);
        QCOMPARE(codesOf(userListSelect), QStringList{"2002"});

        // Forcing sends a second request and returns the user again, but must not enter the pair
        // into the buffer a second time.
        got = run(getUserListByGroupCode(QStringLiteral("1001"), QStringLiteral("2002"), true, true));
        QCOMPARE(codesOf(got), QStringList{"2002"});
        QCOMPARE(requestsTo("/getuserbygroupcode"), 2);
        QCOMPARE(codeBuffer, QStringList{"1001.2002"});
    }

    // An empty or failed answer leaves the pair to be asked again.
    void emptyOrFailedFetchIsAskedAgain_data() {
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<bool>("fail");
        QTest::newRow("nobody") << "9999" << false;
        QTest::newRow("server error") << "2002" << true;
    }
    void emptyOrFailedFetchIsAskedAgain() {
        QFETCH(QString, usercode);
        QFETCH(bool, fail);
        // The error has to meet both calls below. If the second one got a normal answer, it would
        // fetch 2002 and fill the buffer and the pool table.
        if (fail)
            server.api().injectFault(QStringLiteral("/getuserbygroupcode"), vts::HttpFault{.status = 500}, 2);
        QVERIFY(run(getUserListByGroupCode(QStringLiteral("1001"), usercode)).isEmpty());
        QVERIFY(codeBuffer.isEmpty());
        QVERIFY(run(getUserListByGroupCode(QStringLiteral("1001"), usercode)).isEmpty());
        // One request for each call: the pair was not remembered after the first, and a failed
        // request is not repeated automatically within a call.
        QCOMPARE(requestsTo("/getuserbygroupcode"), 2);
        QVERIFY(poolKeys().isEmpty());
    }

    // The account lookup of group "0" is not a member of a group and stays out of the pool table.
    void accountLookupIsNotRecorded() {
        // Group "0" takes another path on the server, "/getuser". The pair "0.2002" is still
        // remembered, so the once-only rule holds here too, although nothing is written to the
        // table.
        const UserList got = run(getUserListByGroupCode(QStringLiteral("0"), QStringLiteral("2002")));
        QCOMPARE(codesOf(got), QStringList{"2002"});
        QCOMPARE(requestsTo("/getuser"), 1);
        QCOMPARE(codeBuffer, QStringList{"0.2002"});
        QVERIFY(poolKeys().isEmpty());
    }

    // Members and their distinct room names, the empty text kept for a member without rooms.
    void groupMembersAndRoomNames() {
        // Rooms "A,B", "B,C" and "" give A, B, C and an empty entry: B is listed once, and the
        // order is that of first appearance.
        table("users").push_back(member("1009", "2101", "A,B"));
        table("users").push_back(member("1009", "2102", "B,C"));
        table("users").push_back(member("1009", "2103", ""));
        // Left-over content must be replaced, not extended.
        userListDownloadDept = {QStringLiteral("stale")};
        QVERIFY(run(getGroupUserList(QStringLiteral("1009"))));
        QCOMPARE(codesOf(userListDownload), (QStringList{"2101", "2102", "2103"}));
        QCOMPARE(userListDownloadDept, (QStringList{"A", "B", "C", ""}));
        // An empty modification date is sent explicitly. The "?" default would reveal a request
        // without that member.
        QVERIFY(server.api().requestsTo(QStringLiteral("/getgroupuserGzip")).first().json.value("modifydate", "?").empty());

        // The second form returns the list as well as storing it. The sizes stay at 3 and 4, which
        // shows that a repeated fetch does not append to the shared lists.
        const UserList again = run(getGroupUserList2(QStringLiteral("1009")));
        QCOMPARE(codesOf(again), (QStringList{"2101", "2102", "2103"}));
        QCOMPARE(userListDownload.size(), qsizetype(3));
        QCOMPARE(userListDownloadDept.size(), qsizetype(4));
    }

    // The temporary users replace the list; the second form marks them.
    void temporaryUsers() {
        table("tempusers").push_back(member("1001", "2201", ""));
        table("tempusers").push_back(member("1001", "2202", ""));
        // This user belongs to group 1002 and must not appear in either result.
        table("tempusers").push_back(member("1002", "2203", ""));
        QVERIFY(run(getGroupUserListTemp(QStringLiteral("1001"))));
        QCOMPARE(codesOf(userListGroupTemp), (QStringList{"2201", "2202"}));
        // The first form leaves the message empty. That text is the only thing checked here that
        // tells the two forms apart.
        QVERIFY(userListGroupTemp.first()->message.isEmpty());

        const UserList marked = run(getGroupUserListTemp2(QStringLiteral("1001")));
        QCOMPARE(codesOf(marked), (QStringList{"2201", "2202"}));
        for (const UserPtr& u : marked)
            QCOMPARE(u->message, QStringLiteral("temporary_user_information"));
        // The marked users also replace the shared list, so later readers of it see the same two
        // people.
        QCOMPARE(codesOf(userListGroupTemp), codesOf(marked));
    }

    // The members of the public rooms grouped by the room that each entry names.
    void publicRoomMembersByRoom() {
        // No members give no groups, rather than one group with an empty room code.
        QVERIFY(UserGroupByRoomCode({}).isEmpty());
        // One user comes back once for each membership. User 2001 therefore appears under three
        // rooms, and grouping must not reduce the entries to distinct users.
        const UserList members = run(getUserListRoomAllGroupByRoomType(QStringLiteral("1001")));
        const auto grouped = UserGroupByRoomCode(members);
        QStringList seen;
        for (const auto& [room, users] : grouped)
            seen << room + QLatin1Char(':') + codesOf(users).join(QLatin1Char(','));
        // The demo school's removed membership of 2003 in 3002 comes as a record marked deleted.
        QCOMPARE(seen, (QStringList{"3001:2001,2003,2004,2005", "3002:2001,2002,2003", "4370:2001,2003,2004,2005"}));
        // Index 1 is room 3002, and its last entry is 2003. Grouping keeps the record with its
        // deletion mark "Y", so code that shows the members has to look at the mark itself.
        QCOMPARE(grouped.at(1).second.last()->del_yn, QStringLiteral("Y"));
    }

    // The other clients hear of a user change once the server has answered, whatever it answered;
    // a block is not announced.
    void userChangesAreAnnounced_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("announced");
        QTest::newRow("profile change") << "updateUserInformation" << 200 << 1;
        QTest::newRow("profile change refused") << "updateUserInformation" << 500 << 1;
        QTest::newRow("administration batch") << "admin_updateUserInfomations" << 200 << 1;
        QTest::newRow("guardian unlinked") << "updateRelationUsers" << 200 << 1;
        QTest::newRow("guardian unlink refused") << "updateRelationUsers" << 500 << 1;
        QTest::newRow("block") << "setUserBlock" << 200 << 0;
    }
    void userChangesAreAnnounced() {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(int, announced);
        // Chosen by operation because the error is prepared, and the requests are counted, by
        // server path.
        const QString path = op == QLatin1String("updateUserInformation")       ? QStringLiteral("/updateuserinformation")
                             : op == QLatin1String("admin_updateUserInfomations") ? QStringLiteral("/updateuserinformations")
                             : op == QLatin1String("updateRelationUsers")         ? QStringLiteral("/updaterelationusers")
                                                                                  : QStringLiteral("/setuserblock");
        if (status != 200)
            server.api().injectFault(path, vts::HttpFault{.status = status}, 2);
        // The editor and the changed user are both the signed-in user 2001. The batch form wraps
        // this object, turned into text, in an array with one entry.
        const Json change = {{"editor", "2001"}, {"groupcode", "1001"}, {"usercode", "2001"}, {"username", "새이름"}};
        // The operations report failure in different ways, as an optional without a value or as an
        // empty result. Both are reduced to this flag, which must be true exactly for status 200.
        bool answered = false;
        if (op == QLatin1String("updateUserInformation")) {
            HttpFields fields{{QStringLiteral("userinfo"), QString::fromStdString(change.dump())}};
            answered = run(updateUserInformation(fields)).has_value();
        } else if (op == QLatin1String("admin_updateUserInfomations")) {
            const Json batch = Json::array({{{"userinfo", change.dump()}}});
            answered = run(admin_updateUserInfomations(QString::fromStdString(batch.dump()))).has_value();
        } else if (op == QLatin1String("updateRelationUsers")) {
            answered = !run(updateRelationUsers(QStringLiteral("1001"), QStringLiteral("2001"), QStringLiteral("2005"))).isEmpty();
        } else {
            answered = !run(setUserBlock(QStringLiteral("insert"), QStringLiteral("1001"), QStringLiteral("2001"),
                                         QStringLiteral("2003")))
                            .isEmpty();
        }
        QCOMPARE(answered, status == 200);
        // Exactly one request is expected, also after a 500: a refused change must not be sent
        // again.
        QCOMPARE(requestsTo(path.toLatin1().constData()), 1);
        // The announcement travels over a separate connection and may arrive after the answer, so
        // it is waited for up to 5 seconds. Absence cannot be waited for; the block case gives a
        // stray signal 300 ms to turn up before counting.
        if (announced)
            QVERIFY(vopa_test::waitUntil([&] { return userInfoTasks() == announced; }, 5000));
        else
            QTest::qWait(300);
        // Counted once more so that a second announcement arriving in the meantime is noticed.
        QCOMPARE(userInfoTasks(), announced);
    }

    void rosterWrites() {
        const Json temp = Json::array({member("1001", "2301", ""), member("1001", "2302", "")});
        // The result is the number of users recorded, two here, and the server's table confirms
        // that they arrived.
        QCOMPARE(run(record_Temporary_Users(QString::fromStdString(temp.dump()))), std::optional<qint64>(2));
        QCOMPARE(table("tempusers").size(), size_t(2));
        server.api().injectFault(QStringLiteral("/resetusers"), vts::HttpFault{.status = 500}, 2);
        // A refused write gives no value at all, which a caller can tell apart from a count of 0.
        QCOMPARE(run(resetUserList(QString::fromStdString(temp.dump()))), std::optional<qint64>());
    }

    // Only the entries whose code reads as "0" are invitations; the rest are dropped.
    void invitationsOfAUser() {
        // The result code is passed as JSON and not as text, so that one list can mix texts,
        // numbers and null.
        auto invite = [](const char* code, Json resultcode) {
            return Json{{"resultcode", resultcode}, {"groupcode", "1001"}, {"invitercode", "2004"}, {"invitationcode", code}};
        };
        // The text "0" and the number 0 both count, so IVA and IVC remain. The codes "1" and 3 and
        // the null are dropped; null must not be read as zero.
        table("invitecodes") = Json::array({invite("IVA", "0"), invite("IVB", "1"), invite("IVC", 0), invite("IVD", 3),
                                            invite("IVE", nullptr)});
        const QList<Json> got = run(getInvitationsForUser(QStringLiteral("1001"), QStringLiteral("2004")));
        QStringList codes;
        for (const Json& e : got)
            codes << QString::fromStdString(e.value("invitationcode", ""));
        QCOMPARE(codes, (QStringList{"IVA", "IVC"}));
        QVERIFY(got.at(1)["resultcode"] == Json(0)); // as the server sent it

        // The request carries no invitation code. The server assigns one that starts with "IV" and
        // returns it together with the name that was sent.
        InviteCode gen;
        gen.groupcode = QStringLiteral("1001");
        gen.invitationname = QStringLiteral("박학생");
        const Json list = Json::array({gen.toJson()});
        const QList<InviteCode> issued = run(setInviteCodeList2(QString::fromStdString(list.dump())));
        QCOMPARE(issued.size(), qsizetype(1));
        QVERIFY(issued.first().invitationcode.startsWith(QLatin1String("IV")));
        QCOMPARE(issued.first().invitationname, QStringLiteral("박학생"));
        // The same list also works for the relation form, which has its own path on the server.
        QCOMPARE(run(setInviteCodeForRelationUser(QString::fromStdString(list.dump()))).size(), qsizetype(1));
        QCOMPARE(requestsTo("/setinvitecodeforrelationuser"), 1);
    }

    // The central state's look-ups go through the same once-per-pair rule.
    void centralStateLooksUpThroughTheLists() {
        const UserList first = run(c.checkAndSetupUserPool(QStringLiteral("1001"), QStringLiteral("2003")));
        QCOMPARE(codesOf(first), QStringList{"2003"});
        // Once the look-up has finished, the user can be taken from the pool in memory without
        // waiting. The buffer and the table below show that the fetch was recorded in the same way
        // as a direct call.
        QVERIFY(c.PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2003"))->userCode == QLatin1String("2003"));
        QCOMPARE(codeBuffer, QStringList{"1001.2003"});
        QCOMPARE(poolKeys(), QStringList{"1001/2003"});
    }
};

VOPA_TEST_MAIN(TestModelUserLists)
#include "tst_model_user_lists.moc"
