/*
 * Checks how the HTTP helpers fetch, create and change rooms, messages, last-read marks and room
 * notices, using a loopback server that records the requests. Tests call a helper through run(),
 * then look at the last request, the returned rows, the log, and what was handed to the host for
 * storing. Injected replies cover error statuses, odd body shapes, stalls and delays, while a
 * closed port covers a server that cannot be reached. Server, host and target address are shared
 * through t, so init() has to run before each test. Dates mostly go out as Seoul local time, which
 * needs the zone set in initTestCase().
 */
#include "support/vopa_test.h"

#include "api_fixture.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/http_helper.h"

using namespace api_test;
using vopa_http::jsonText;
using vts::ojson;

// Rooms, memberships, last-read marks, messages and room notices against the loopback server.
class HttpHelperRoomsTest : public QObject {
    Q_OBJECT
    Base t;

    // Sends the same message each time, so tests vary only the user and the room. Empty arguments
    // still appear in the form as empty fields, and the last argument, 5001, is the parent
    // message.
    QList<ojson> sendChat(const QString& usercode, const QString& roomcode = "3001") {
        return run(HttpChatHelper().setChatOnly("temporary_code_1", "", "안녕하세요", usercode, roomcode, "0", "", "[]", "",
                                                "", "5001"));
    }

private slots:
    // If the server does not start, QVERIFY2 returns here and Qt Test skips the remaining tests.
    // The zone gives the expected dates their nine hours: 00:00 UTC becomes 09:00.
    void initTestCase() {
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        qputenv("TZ", "Asia/Seoul");
        tzset();
    }
    // Also undoes what a test leaves behind: the network failure test ends with the helpers
    // pointed at a closed port, and the test after it needs the server's address back.
    void init() { t.reset(); }

    void changedRoomsAreFetchedAndStored() {
        const QList<RoomMain> rooms =
            run(HttpHelper().getRoom3("2001", QDateTime(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC), true, "1001", true, false));
        const vts::HttpRequest& r = t.last();
        QCOMPARE(r.path, QStringLiteral("/getroom3Gzip"));
        QVERIFY(r.gzipBody);
        QCOMPARE(QByteArray::fromStdString(r.json.dump()),
                 QByteArray(R"({"usercode":"2001","groupcode":"1001","modifydate":"2026-11-01 09:00:00.000"})"));
        QVERIFY(!rooms.isEmpty());
        // One entry for the whole reply: the rooms are handed to the host in a single call and not
        // room by room.
        QCOMPARE(t.host.recorded.size(), 1);
        // arg() replaces both %1 markers with the same number, so the entry must name the number
        // of returned rooms twice. With five rooms it starts with "rooms:5:" and has a 5 again in
        // its message.
        QCOMPARE(t.host.recorded[0], QStringLiteral("rooms:%1:getRoom3()recordRoomInformations: %1개의 업데이트된 방 저장:1:1:0")
                                         .arg(rooms.size()));
    }

    // Covers reading and writing calls of both helper classes. The count is checked once at the
    // end, so a single request from any of the four calls makes it fail.
    void userCodeZeroSendsNothing() {
        QVERIFY(run(HttpHelper().getRoom3("0", std::nullopt, true, "1001", true, false)).isEmpty());
        QVERIFY(run(HttpChatHelper().getChat("0", "0", true, true, false, true)).isEmpty());
        QVERIFY(sendChat("0").isEmpty());
        QVERIFY(run(HttpChatHelper().setChatArticle("insert", "3001", "0", "5001", "", "", "Y")).isEmpty());
        QCOMPARE(t.count(), 0);
    }

    void messagesAreFetchedAndStoredAtLaunch() {
        // Messages from a blocked sender must not reach the caller. The block list is held by the
        // host, and the request body below does not mention it.
        t.host.blockedSenders = {"2003"};
        const QList<ChatMessage> all = run(HttpChatHelper().getChat("0", "2001", false, true, true, true));
        QCOMPARE(t.last().path, QStringLiteral("/getchat2Gzip"));
        QVERIFY(t.last().gzipBody);
        // chatcode is the point from which messages are wanted; "0" asks for them from the start.
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()), QByteArray(R"({"chatcode":"0","usercode":"2001"})"));
        // Needed for the loop below as well, which would pass without checking anything if the
        // list were empty.
        QVERIFY(!all.isEmpty());
        QCOMPARE(t.host.recorded.size(), 1);
        QVERIFY(t.host.recorded[0].startsWith("messages:"));
        QVERIFY(t.host.recorded[0].endsWith(":getChat():0:1"));
        for (const ChatMessage& m : all)
            QVERIFY(m.usercode != "2003");

        // Not at launch or sign-in: nothing is handed to the row writer.
        t.host.recorded.clear();
        run(HttpChatHelper().getChat("0", "2001", true, false, false, true));
        QVERIFY(t.host.recorded.isEmpty());
    }

    // The code passed in is an exclusive lower bound. With messages a, b and c, asking from b
    // returns c alone and does not repeat b. The test relies on the list running from oldest to
    // newest.
    void newerMessagesOnly() {
        const QList<ChatMessage> all = run(HttpChatHelper().getChat("0", "2001", false, false, false, false));
        // Guards the index size() - 2 on the next line, which would be negative for a list of one.
        QVERIFY(all.size() >= 2);
        const QString newestButOne = all[all.size() - 2].code;
        const QList<ChatMessage> newer = run(HttpChatHelper().getChat(newestButOne, "2001", false, false, false, false));
        QCOMPARE(newer.size(), 1);
        QCOMPARE(newer[0].code, all.last().code);
    }

    // Other helpers write an ERROR line to the log on failure. This one must not, so only the
    // empty list tells the caller, and no trace of that kind may turn up in logHas().
    void getChatFailureGoesToTheConsole() {
        t.server.api().injectFault("/getchat2Gzip", {.status = 500, .body = "{}"});
        QVERIFY(run(HttpChatHelper().getChat("0", "2001", false, false, false, false)).isEmpty());
        QVERIFY(!logHas("ERROR: HttpHelp.getChat()"));
    }

    // A reply of 64 KiB that would inflate to 65 MiB is refused at the bound, not held.
    void gzipBombRefused() {
        // Spaces between brackets are a valid empty JSON array, so reading the whole body would
        // also return an empty list. The result alone therefore proves nothing; the log line below
        // shows that the size limit stopped it.
        QByteArray bomb = "[";
        bomb += QByteArray(65 * 1024 * 1024, ' ');
        bomb += "]";
        t.server.api().injectFault("/getchat2Gzip", {.status = 200, .body = vopa_http::gzipCompress(bomb)});
        QVERIFY(run(HttpChatHelper().getChat("0", "2001", false, true, true, true)).isEmpty());
        QVERIFY(logHas("the reply inflates past 64 MiB"));
        // The flags are those of the launch case, in which a good reply is stored, so a refused
        // reply must leave the host untouched.
        QVERIFY(t.host.recorded.isEmpty());
    }

    void sendingAMessage() {
        const QList<ojson> rows = sendChat("2001");
        const QStringList form = formOf(t.last());
        QCOMPARE(t.last().path, QStringLiteral("/setchatonly"));
        // The order of the fields is not that of the arguments: parentcode, passed last, goes out
        // third.
        QCOMPARE(form, QStringList({"tempcode=temporary_code_1", "boxcode=", "parentcode=5001", "message=안녕하세요", "usercode=2001",
                                    "roomcode=3001", "private=0", "linkdatas=", "attachedimages=[]", "content_type=",
                                    "attachedfiles="}));
        QCOMPARE(rows.size(), 1);
        QVERIFY((rows[0]["message"]) == (ojson("안녕하세요")));
    }

    // The shape of the body decides here, not the status. A list is returned even with a 500,
    // while a single object is turned into an empty result even with a 200.
    void sendingKeepsAListBodyWhateverTheStatus() {
        t.server.api().injectFault("/setchatonly", {.status = 500, .body = R"([{"code":"77"}])"});
        const QList<ojson> rows = sendChat("2001");
        QCOMPARE(rows.size(), 1);
        QVERIFY((rows[0]["code"]) == (ojson("77")));
        t.server.api().injectFault("/setchatonly", {.status = 200, .body = R"({"code":"77"})"});
        QVERIFY(sendChat("2001").isEmpty());
    }

    void sendingToAnUnreachableOrSilentServer() {
        pointAt(closedPort());
        QVERIFY(sendChat("2001").isEmpty());
        QVERIFY(logHas("Client Error: ClientException"));
        // Back to the running server; the cases below need a connection that opens and then stays
        // silent or slow.
        pointAt(t.server.apiPort());
        // Shortens the limit so that the stalled request ends after about 300 ms. The bound of
        // 2000 ms below leaves room for a slow machine and still shows that the override took
        // effect.
        VopaTiming::setOverride("http.setChatOnly", 300);
        t.server.api().injectFault("/setchatonly", {.stall = true});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sendChat("2001").isEmpty());
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(logHas("Timeout Error: TimeoutException"));

        // The limit is for the whole request: headers at 250 ms and the body 250 ms later is past
        // a 400 ms limit, although each half is within it.
        VopaTiming::setOverride("http.setChatOnly", 400);
        t.server.api().injectFault("/setchatonly", {.delayMs = 250, .bodyDelayMs = 250});
        QVERIFY(sendChat("2001").isEmpty());
        // The counterpart to the case above: 100 ms plus 100 ms stays under the limit of 400 ms,
        // so slowness alone does not fail a request.
        t.server.api().injectFault("/setchatonly", {.delayMs = 100, .bodyDelayMs = 100});
        QVERIFY(!sendChat("2001").isEmpty());
    }

    void roomLookups_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("form");
        QTest::newRow("by code") << "code" << "/getroombyroomcode" << QStringList{"usercode=2001", "roomcode=3001"};
        QTest::newRow("private") << "private" << "/getprivateroom" << QStringList{"groupcode=1001", "usercode=2001", "otherusercode=2005"};
        QTest::newRow("group") << "group" << "/getroomgroup" << QStringList{"groupcode=1001"};
        QTest::newRow("our group") << "our" << "/getroomourgroup" << QStringList{"groupcode=1001"};
        // The date stays in UTC here and ends in Z, whereas getRoom3() sends the same moment as
        // 09:00 local time without a zone.
        QTest::newRow("updated public") << "updated" << "/getupdatedpublicrooms" << QStringList{"groupcode=1001", "modifydate=2026-11-01 00:00:00.000Z"};
    }
    // Each row names the call to make, and the path and form it must produce. The last branch
    // takes any op not named before it, so a row with a new op needs a branch of its own or it
    // will run the updated rooms call.
    void roomLookups() {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QStringList, form);
        QList<RoomMain> rooms;
        if (op == "code")
            rooms = run(HttpHelper().getRoomByRoomCode("2001", "3001"));
        else if (op == "private")
            rooms = run(HttpHelper().getPrivateRoom("2001", "1001", "2005"));
        else if (op == "group")
            rooms = run(HttpHelper().getRoomGroup("1001"));
        else if (op == "our")
            rooms = run(HttpHelper().getRoomOurGroup("1001"));
        else
            rooms = run(HttpHelper().getUpdatedPublicRooms("1001", QDateTime(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC)));
        QCOMPARE(t.last().path, path);
        QCOMPARE(formOf(t.last()), form);
        QVERIFY(!rooms.isEmpty());
        for (const RoomMain& room : rooms)
            QVERIFY(room.roomCode != "0");
    }

    // The injected reply contains a room "0" in front of a real one, so the filter has something
    // to remove. A missing date is sent as an empty modifydate.
    void updatedPublicRoomsDropCodeZero() {
        t.server.api().injectFault("/getupdatedpublicrooms",
                                   {.status = 200, .body = R"([{"roomcode":"0"},{"roomcode":"3001","roomtype":"1"}])"});
        const QList<RoomMain> rooms = run(HttpHelper().getUpdatedPublicRooms("1001", std::nullopt));
        QCOMPARE(t.last().formValue("modifydate"), QString());
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms[0].roomCode, QStringLiteral("3001"));
    }

    void makingRooms() {
        const ojson members = ojson::array({{{"usercode", "2001"}, {"username", "김선생"}}, {{"usercode", "2004"}, {"username", "최학생"}}});
        // The name given is not sent: the form has an empty roomname with roomtype=2. The private
        // information and the members travel as JSON text inside form fields.
        const QString code = run(HttpHelper().makeChatRoom("1001", "ignored name", members, 3, {{"usercode1", "2001"}, {"usercode2", "2004"}}));
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=1001", "roomname=", "roomtype=2", "private=3",
                                                R"(private_information={"usercode1":"2001","usercode2":"2004"})",
                                                "interlocutors=" + jsonText(members), "feedbacktype=0"}));
        QVERIFY(!code.isEmpty());
        // toLongLong() gives 0 for text that is not a number, so this also rejects a code with
        // other characters in it.
        QVERIFY(code.toLongLong() > 0);

        User me;
        me.userCode = "2001";
        me.userName = "김선생";
        // Builds the request from the user alone: group "0", and that user as the only member of
        // the room.
        QVERIFY(!run(HttpHelper().makeMyPrivateChatRoom(me)).isEmpty());
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=0", "roomname=", "roomtype=2", "private=1", "private_information={}",
                                                R"(interlocutors=[{"usercode":"2001","username":"김선생"}])", "feedbacktype=0"}));

        // A bare number as the body is accepted and returned as text. On an error status the
        // result is an empty string, so callers have to test for that before using the code.
        t.server.api().injectFault("/makechatroom", {.status = 200, .body = "1234"});
        QCOMPARE(run(HttpHelper().makeChatRoom("1001", "", members, 0)), QStringLiteral("1234"));
        t.server.api().injectFault("/makechatroom", {.status = 500, .body = "{}"});
        QCOMPARE(run(HttpHelper().makeChatRoom("1001", "", members, 0)), QString());

        // Unlike makeChatRoom(), this call sends the name, uses roomtype=1 and returns the
        // server's rows instead of a code.
        const QList<ojson> rows = run(HttpHelper().makeChatRoom2("1001", "새 방", members));
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=1001", "roomname=새 방", "roomtype=1", "private=0", "feedbacktype=0",
                                                "interlocutors=" + jsonText(members)}));
        QCOMPARE(rows.size(), 1);
    }

    void roomSettingsAndMemberships() {
        const ojson info = {{"editor", "2001"}, {"groupcode", "1001"}, {"roomcode", "3002"}, {"roomtype", "1"},
                            {"usercode", "2001"}, {"message", "modify roomInformation"}, {"roomname", "교무실"}};
        const auto reply = run(HttpHelper().updateRoomInformation({{"roominfo", jsonText(info)}}));
        QCOMPARE(t.last().path, QStringLiteral("/updateroominfo"));
        QVERIFY(reply && (*reply)["result"] == "ok");

        // The settings above go out as one form field, while membership changes are posted as a
        // JSON array. The reply comes back as plain text, so it is searched and not parsed.
        const ojson rows = ojson::array({{{"editor", "2001"}, {"roomcode", "3002"}, {"userroomour", "3002"}, {"groupcode", "1001"},
                                          {"usercode", "2004"}, {"del_yn", "N"}, {"message", "invite"}}});
        const std::optional<QString> text = run(HttpHelper().updateUserRoomInformation(jsonText(rows)));
        QCOMPARE(t.last().path, QStringLiteral("/updateuserroominformation"));
        QVERIFY(t.last().json == rows);
        QVERIFY(text && text->contains("\"result\":\"ok\""));

        // Takes only the room; the usercode in the form is the signed-in user's. User 2004,
        // invited just before, must be in the list.
        const QStringList codes = run(HttpHelper().getCodesOfRoomMembers("3002"));
        QCOMPARE(formOf(t.last()), QStringList({"roomcode=3002", "usercode=2001"}));
        QVERIFY(codes.contains("2004"));

        // The codes arrive as numbers and are returned as text, like the other codes the helpers
        // handle.
        t.server.api().injectFault("/getcodelistofroommember", {.status = 200, .body = R"([{"membercodes":[2001,2002]}])"});
        QCOMPARE(run(HttpHelper().getCodesOfRoomMembers("3002")), QStringList({"2001", "2002"}));
        t.server.api().injectFault("/getcodelistofroommember", {.status = 200, .body = "[]"});
        QVERIFY(run(HttpHelper().getCodesOfRoomMembers("3002")).isEmpty());
        // The checked form tells an empty answer from a failed request.
        t.server.api().injectFault("/getcodelistofroommember", {.status = 200, .body = "[]"});
        const std::optional<QStringList> none = run(HttpHelper().getCodesOfRoomMembersChecked("3002"));
        // The first half checks that there is a value at all. An optional without a value means
        // failure, while an empty list inside it means the server answered with no members.
        QVERIFY(none && none->isEmpty());
        t.server.api().injectFault("/getcodelistofroommember", {.status = 500, .body = "x"});
        QVERIFY(!run(HttpHelper().getCodesOfRoomMembersChecked("3002")));
        // A room the asker is not in is refused.
        QVERIFY(!run(HttpHelper().getCodesOfRoomMembersChecked("3300")));
        t.server.api().injectFault("/updateuserroominformation", {.status = 500, .body = "x"});
        QVERIFY(!run(HttpHelper().updateUserRoomInformation("[]")));
    }

    // The caller gives only the group; roomtype=1 is added by the helper.
    void publicRoomMembers() {
        const QList<User> users = run(HttpHelper().getUserRoomAllGroup("1001"));
        QCOMPARE(formOf(t.last()), QStringList({"groupcode=1001", "roomtype=1"}));
        QVERIFY(!users.isEmpty());
    }

    // The second call reads back the mark that the first one stored, so their order matters. "all"
    // takes the place of a user code and asks for the marks of everyone in the room.
    void lastReadMarks() {
        QList<ojson> marks = run(HttpHelper().setChatLastRead("2001", "3001", "5003"));
        QCOMPARE(formOf(t.last()), QStringList({"usercode=2001", "roomcode=3001", "lastread=5003"}));
        QCOMPARE(marks.size(), 1);
        QVERIFY(marks[0]["members"].is_array());
        marks = run(HttpHelper().getChatLastReadByRoomCode("3001", "all"));
        QCOMPARE(t.last().path, QStringLiteral("/getlastreadsfromroomcode"));
        QCOMPARE(formOf(t.last()), QStringList({"roomcode=3001", "usercode=all"}));
        QCOMPARE(marks.size(), 1);
        QVERIFY((marks[0]["lastread"]) == (ojson("5003")));
    }

    // Nothing listens on the port, so there is no reply to take a status from. The 503 and the
    // network_error body in the log are the client's own.
    void networkFailureGivesAnEmptyListAndTheErrorLine() {
        pointAt(closedPort());
        QVERIFY(run(HttpHelper().getChatLastReadByRoomCode("3001", "all")).isEmpty());
        QVERIFY2(logHas(R"(ERROR: HttpHelp.getChatLastReadByRoomCode() [503] requestBody: {roomcode: 3001, usercode: all} response.body: {"error": "network_error"})"),
                 qPrintable(logText()));
    }

    void timeoutShowsStatus408InTheErrorLine() {
        // This override limits the wait for the reply headers, which a stalled request never
        // sends. It is logged as 408 with "timeout", so the log tells a silent server from one
        // that cannot be reached.
        VopaTiming::setOverride("http.replyHeaders", 300);
        t.server.api().injectFault("/getroomgroup", {.stall = true});
        QVERIFY(run(HttpHelper().getRoomGroup("1001")).isEmpty());
        QVERIFY2(logHas(R"(ERROR: HttpHelp.getRoomGroup() [408] requestBody: {groupcode: 1001} response.body: {"error": "timeout"})"),
                 qPrintable(logText()));
    }

    void notices() {
        QList<ojson> written = run(HttpChatHelper().setChatArticle("insert", "3001", "2001", "5001", "", "", "Y"));
        QCOMPARE(formOf(t.last()), QStringList({"method=insert", "articlecode=", "roomcode=3001", "usercode=2001", "msgcode=5001",
                                                "override=", "state=Y"}));
        QCOMPARE(written.size(), 1);
        // The answer to a write and a stored notice have different keys. This one has a message
        // and no insertdate; the list read below has the override_ fields and no message, so code
        // for one cannot be reused for the other unchecked.
        QCOMPARE(QStringList(keysOf(written[0])),
                 QStringList({"message", "articlecode", "roomcode", "usercode", "msgcode", "override", "state", "modifydate"}));

        const QList<ojson> all = run(HttpChatHelper().getArticles("3001", ""));
        // sendercode is the signed-in user from the host, and an empty date is passed on as empty.
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "roomcode=3001", "modifydate="}));
        QCOMPARE(all.size(), 1);
        QCOMPARE(keysOf(all[0]), QStringList({"articlecode", "roomcode", "usercode", "msgcode", "override", "override_images",
                                              "override_files", "override_links", "state", "insertdate", "modifydate"}));

        // A date text without a zone is read as UTC, so midnight goes out as 09:00 Seoul time.
        run(HttpChatHelper().getArticles("3001", "2024-03-01 00:00:00.000"));
        QCOMPARE(t.last().formValue("modifydate"), QStringLiteral("2024-03-01 09:00:00.000"));
    }

    void noticeReplyEdges() {
        // The reply names a different room from the one asked for, so its notices are dropped even
        // though the list is not empty.
        t.server.api().injectFault("/getarticles", {.status = 200, .body = R"({"roomcode":"3999","articles":[{"articlecode":1}]})"});
        QVERIFY(run(HttpChatHelper().getArticles("3001", "")).isEmpty());
        // The room code arrives as a number and still matches the text "3001". The codes inside
        // the notices are turned into text as well.
        t.server.api().injectFault("/getarticles", {.status = 200, .body = R"({"roomcode":3001,"articles":[{"articlecode":7,"msgcode":5001}]})"});
        const QList<ojson> numeric = run(HttpChatHelper().getArticles("3001", ""));
        QCOMPARE(numeric.size(), 1);
        QVERIFY((numeric[0]["articlecode"]) == (ojson("7")));
        QVERIFY((numeric[0]["msgcode"]) == (ojson("5001")));

        // Only the text "0" is dropped. The number 0 stays and keeps its type, so three items give
        // two rows, and the first of them holds the number.
        t.server.api().injectFault("/setchatarticle", {.status = 200, .body = R"([{"articlecode":"0"},{"articlecode":0},{"articlecode":"8"}])"});
        const QList<ojson> rows = run(HttpChatHelper().setChatArticle("modify", "3001", "2001", "5001", "8", "", "N"));
        QCOMPARE(rows.size(), 2);
        QVERIFY((rows[0]["articlecode"]) == (ojson(0)));
        // With the method "other" the result is empty although a good reply has been prepared;
        // insert and modify are the methods that return rows here.
        t.server.api().injectFault("/setchatarticle", {.status = 200, .body = R"([{"articlecode":"8"}])"});
        QVERIFY(run(HttpChatHelper().setChatArticle("other", "3001", "2001", "5001", "8", "", "N")).isEmpty());
    }

    // The list is compared in order and without leading slashes, so a path added to the helper
    // must be added here in the same place.
    void chatPaths() {
        QCOMPARE(HttpChatHelper::paths(), QStringList({"getchat2Gzip", "setchatonly", "setchatarticle", "getarticles"}));
    }
};

VOPA_TEST_MAIN(HttpHelperRoomsTest)
#include "tst_http_helper_rooms.moc"
