#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_user_lists.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "vopa_provider_tree.h"
#include "vopa_startup.h"

#include <QApplication>
#include <QCoroTask>
#include <QPushButton>

#include <memory>

using Json = nlohmann::ordered_json;

// The start-up of a window against the loopback server: the load over the real pools and API
// clients, the launch record through the signal service, and the sub-window rules.
class VopaStartupTest : public QObject {
    Q_OBJECT
    vts::TestServer server;
    Json accountJson;
    QStringList labels; // the progress texts shown, in order
    QString lastLabel;

    VOPA_INTERFACE_PROVIDER& central() { return VOPA_INTERFACE_INSTANCE; }
    VopaDatabaseHelper& db() { return VopaDatabaseHelper::instance(); }

    int rowCount(const char* table) { return int(db().queryAllRows(QString::fromLatin1(table), {}).size()); }

    void storeAccount() {
        VopaDbRow row = VopaDbRow::object();
        row["usercode"] = "2001";
        row["data"] = accountJson.dump(-1, ' ', false);
        QVERIFY(db().insert(QStringLiteral("vopa_user"), QStringLiteral("2001"), row) >= 0);
    }

    QStringList paths() {
        QStringList out;
        for (const vts::HttpRequest& r : server.api().requests())
            out << r.path;
        return out;
    }

    QList<Json> signalRecords(const char* code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == code)
                out << r.json;
        return out;
    }

    static QStringList roomCodes(const QList<VopaChatDataPtr>& list) {
        QStringList out;
        for (const VopaChatDataPtr& c : list)
            out << c->getRoomInfo()->roomCode;
        out.sort();
        return out;
    }

    static Json subWindowArgs(const QString& usercode) {
        Json args = Json::object();
        args["groupinfo"] = {{"groupcode", "1001"}, {"groupname", "보파초등학교"}};
        args["userinfo"] = {{"usercode", usercode.toStdString()}, {"groupcode", "1001"}, {"username", "김선생"}};
        return args;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        // The account record as the sign-in request leaves it.
        const QList<User> users =
            QCoro::waitFor(HttpHelper().loginUser(QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1")));
        // One record per group of the account; the first is the one signed in.
        QVERIFY(!users.isEmpty());
        accountJson = users.first().toJson();
        connect(&central(), &VOPA_INTERFACE_PROVIDER::changed, this, [this] {
            if (central().processingLabel != lastLabel)
                labels << (lastLabel = central().processingLabel);
        });
    }

    void cleanupTestCase() {
        // Let the background work of the loads (device registration, heartbeats) finish first.
        VOPA_SOCKETSERVICE_INSTANCE().stopHeartbeat(QStringLiteral("test end"));
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        QTest::qWait(500);
    }

    void init() {
        central().resetToInitialState();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        db().resetDatabase();
        server.api().clearRequests();
        server.signal().clearRecords();
        labels.clear();
        lastLabel = central().processingLabel;
    }

    void signedOutLaunchSendsTheLaunchRecordWithUserZero() {
        const Json record = QCoro::waitFor(vopaStartMainWindowState());
        QVERIFY(record.value("usercode", "") == "0");
        QVERIFY(record.value("username", "?").empty());
        QVERIFY(vopa_test::waitUntil([&] { return !signalRecords("vsc").isEmpty(); }));

        // Nobody to load for: the load asks the server nothing.
        QCOMPARE(paths(), QStringList());
        const Json wire = signalRecords("vsc").first();
        QStringList keys;
        for (auto it = wire.begin(); it != wire.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys.mid(0, 10), (QStringList{"connectionCode", "buildnumber", "description", "uuid", "usercode",
                                               "username", "groupcode", "roomcode", "msgcode", "state"}));
        QVERIFY(wire["usercode"] == Json("0"));
        QVERIFY(wire["groupcode"] == Json("grouplist"));
        QVERIFY(wire["state"] == Json("online"));
        QVERIFY(wire["buildnumber"] == Json(central().buildNumber));
        QVERIFY(wire["uuid"].is_string() && !wire["uuid"].get<std::string>().empty());
        QCOMPARE(central().currentUser->userCode, QStringLiteral("0"));
        QVERIFY(!central().isInitialLoading);
        QVERIFY(!VOPA_LOGIN_INTERFACE.isLoginState2());
    }

    void storedUserLaunchLoadsTheSchoolFromServerAndCache() {
        storeAccount();
        DEBUGFLAG = true;
        debug_reports.clear();
        const Json record = QCoro::waitFor(vopaStartMainWindowState());
        QVERIFY(record.value("usercode", "") == "2001");
        QVERIFY(record.value("username", "") == "김선생");
        QVERIFY(vopa_test::waitUntil([&] { return paths().contains(QStringLiteral("/set_deviceinformation")); }));

        // One after another, in the load's order; the device registration runs on after it.
        QStringList seen = paths();
        seen.removeAll(QStringLiteral("/set_deviceinformation"));
        // The schedule sync starts before the groups load, without being waited for.
        QCOMPARE(seen.indexOf(QStringLiteral("/getchatschedule2Gzip")), 1);
        seen.removeAll(QStringLiteral("/getchatschedule2Gzip"));
        // The box pools load after the rooms and before the messages: own boxes, the public boxes of
        // each of the three groups (none pooled yet), then the received responses.
        const QStringList boxPaths{"/getboxGzip", "/getpublicboxGzip", "/getreceivedboxesGzip"};
        for (const QString& path : boxPaths) {
            QVERIFY2(seen.indexOf(path) > seen.indexOf(QStringLiteral("/getroom3Gzip")), qPrintable(path));
            QVERIFY2(seen.indexOf(path) < seen.indexOf(QStringLiteral("/getchat2Gzip")), qPrintable(path));
        }
        // The box messages of the box room (4370) sync the own boxes once more after the messages.
        QCOMPARE(seen.count(QStringLiteral("/getpublicboxGzip")), 3);
        seen.removeIf([&](const QString& path) { return boxPaths.contains(path); });
        // The account's own box message (9510) has its responses fetched without being waited for.
        QVERIFY(seen.contains(QStringLiteral("/getboxresponsesGzip")));
        seen.removeAll(QStringLiteral("/getboxresponsesGzip"));
        // The approval boxes of the account's received responses are fetched again, one request each,
        // between the box pools and the messages. The own boxes' sync after the messages runs on in
        // the background and, after its own received responses, fetches them once more.
        {
            const QStringList all = paths();
            const qsizetype chatAt = all.indexOf(QStringLiteral("/getchat2Gzip"));
            const qsizetype received = all.indexOf(QStringLiteral("/getreceivedboxesGzip"));
            const qsizetype receivedAgain = all.indexOf(QStringLiteral("/getreceivedboxesGzip"), chatAt);
            int beforeMessages = 0;
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (all.at(i) != QStringLiteral("/getboxbycode"))
                    continue;
                const bool inTheLoad = i > received && i < chatAt;
                beforeMessages += inTheLoad ? 1 : 0;
                QVERIFY2(inTheLoad || (receivedAgain >= 0 && i > receivedAgain), qPrintable(all.join(QLatin1Char(' '))));
            }
            QVERIFY(beforeMessages > 0);
        }
        seen.removeAll(QStringLiteral("/getboxbycode"));
        // The members of each of the account's three groups. Their fetches are not waited for, so they
        // may reach the server after the room fetch has started.
        QCOMPARE(seen.mid(0, 2), (QStringList{"/getuser", "/getgroupGzip"}));
        QStringList next = seen.mid(2, 5);
        QVERIFY2(next.indexOf(QStringLiteral("/getroom3Gzip")) < next.indexOf(QStringLiteral("/getchat2Gzip")),
                 qPrintable(seen.join(QLatin1Char(' '))));
        next.sort();
        QCOMPARE(next, (QStringList{"/getchat2Gzip", "/getgroupuserGzip", "/getgroupuserGzip", "/getgroupuserGzip",
                                    "/getroom3Gzip"}));
        const vts::HttpRequest chat = server.api().requestsTo(QStringLiteral("/getchat2Gzip")).first();
        QCOMPARE(QString::fromStdString(chat.json.value("chatcode", "")), QStringLiteral("0"));

        QCOMPARE(central().userGroups.size(), 3);
        QCOMPARE(central().currentUser->groupCode, QStringLiteral("1001"));
        QCOMPARE(roomCodes(central().publicChatData), (QStringList{"3001", "3002", "3101", "4370"}));
        QCOMPARE(roomCodes(central().personalChatData), (QStringList{"3003", "3004", "3005", "3006", "3007", "3008", "3201", "3202", "3204", "3205"}));
        QCOMPARE(central().getChatDataByRoomCode(QStringLiteral("3001"))->messages.size(), 3);
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QVERIFY(!central().isInitialLoading);
        // The launch keeps what it fetched in the cache; progress texts are for sign-in only.
        QCOMPARE(rowCount("vopa_room"), 14);
        // 21, the five file and link messages of room 3005, the ten box notices of room 4370 and the 22
        // picture, video and document messages of room 3004.
        QCOMPARE(rowCount("vopa_messagepool"), 58);
        // The first member fetch asks for the whole group: the account lookup sets no mark.
        const vts::HttpRequest members = server.api().requestsTo(QStringLiteral("/getgroupuserGzip")).first();
        QVERIFY(members.json.value("modifydate", "?").empty());
        // The members of the three groups and each group's support account, keyed group/user.
        QVERIFY(vopa_test::waitUntil([&] { return rowCount("vopa_userpool") == 13; }));
        QStringList keys;
        for (const VopaDbRow& row : db().queryAllRows(QStringLiteral("vopa_userpool"), QStringLiteral("usercode ASC")))
            keys << QString::fromStdString(row["usercode"].get<std::string>());
        QCOMPARE(keys, (QStringList{"1001/1", "1001/2001", "1001/2002", "1001/2003", "1001/2004", "1001/2005",
                                    "1001/2006", "1001/2007", "1002/1", "1002/2001", "1002/2101", "1003/1",
                                    "1003/2001"}));
        QCOMPARE(labels, QStringList());
        // The group, room and message stores are the real ones: none of them stood aside.
        QVERIFY(!debug_reports.isEmpty());
        for (const char* store : {"getGroup", "getGroupMemberList", "getRoomStructure", "updateChatMessagePool"})
            for (const QString& line : debug_reports)
                QVERIFY2(!line.contains(QString::fromLatin1(store) + QStringLiteral(": that store is not part")), qPrintable(line));
        DEBUGFLAG = false;
        // The shared user list starts with the signed-in user alone.
        QCOMPARE(userList.size(), qsizetype(1));
        QCOMPARE(userList.first()->userCode, QStringLiteral("2001"));

        QVERIFY(vopa_test::waitUntil([&] {
            for (const Json& r : signalRecords("vsc"))
                if (r.value("usercode", "") == "2001" && r.value("groupcode", "") == "grouplist")
                    return true;
            return false;
        }));

        // A second launch from the warm cache asks only after the newest held records.
        central().resetToInitialState();
        server.api().clearRequests();
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("main()")));
        const vts::HttpRequest rooms = server.api().requestsTo(QStringLiteral("/getroom3Gzip")).first();
        QVERIFY(!rooms.json.value("modifydate", "").empty());
        QCOMPARE(roomCodes(central().publicChatData), (QStringList{"3001", "3002", "3101", "4370"}));
    }

    // A message that reaches the running client is kept: the next start reads it from the cache
    // with the server down, and shows it in its room once the server, which has lost it, is back.
    void aMessageReceivedWhileRunningIsThereOnTheNextStart() {
        storeAccount();
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("main()")));
        QCOMPARE(central().getChatDataByRoomCode(QStringLiteral("3001"))->messages.size(), 3);
        Json& messages = server.store().table("messages");
        qint64 newest = 0;
        for (const Json& m : messages)
            newest = std::max(newest, QString::fromStdString(m.value("code", "0")).toLongLong());
        Json arrived = messages.front();
        arrived["code"] = std::to_string(newest + 1);
        arrived["roomcode"] = "3001";
        arrived["usercode"] = "2003";
        arrived["message"] = "내일 현장학습 준비물 안내입니다";
        arrived["attachedimages"] = Json::array();
        arrived["attachedfiles"] = Json::array();
        arrived["boxcode"] = nullptr;
        arrived["isblocked"] = false;
        messages.push_back(arrived);
        const QString code = QString::number(newest + 1);
        // What the room list does on a chat signal.
        const QList<ChatMessagePtr> got = QCoro::waitFor(central().messageUpdate(QStringLiteral("NEW_MESSAGE")));
        messages.erase(messages.end() - 1);
        QCOMPARE(got.size(), qsizetype(1));
        QCOMPARE(central().getChatDataByRoomCode(QStringLiteral("3001"))->messages.last()->code, code);
        QCOMPARE(rowCount("vopa_messagepool"), 59);

        central().resetToInitialState();
        server.api().injectFault(QStringLiteral("*"), vts::HttpFault{.abortConnection = true}, 1000);
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("main()")));
        server.api().clearFaults();
        QVERIFY(!central().chatMessages.isEmpty());
        QCOMPARE(central().chatMessages.last()->code, code);
        QCOMPARE(central().chatMessages.last()->message, QStringLiteral("내일 현장학습 준비물 안내입니다"));

        central().resetToInitialState();
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("main()")));
        const VopaChatDataPtr room = central().getChatDataByRoomCode(QStringLiteral("3001"));
        QVERIFY(room);
        QCOMPARE(room->messages.size(), 4);
        QCOMPARE(room->messages.last()->code, code);
        QCOMPARE(room->messages.last()->message, QStringLiteral("내일 현장학습 준비물 안내입니다"));
    }

    // A start-up call whose body never ends gives way at the limit, and the load goes on to what it
    // can show: the signed-in home with the rooms and messages fetched after it.
    void stalledReplyGivesWayAtTheLimit() {
        storeAccount();
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 1500);
        server.api().injectFault(QStringLiteral("/getgroupGzip"), {.trickleMs = 200});
        auto done = std::make_shared<bool>(false);
        [](std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await vopaStartMainWindowState();
            *flag = true;
        }(done);
        const bool ended = vopa_test::waitUntil([&] { return *done; }, 30000);
        VopaTiming::clearOverrides();
        server.api().clearFaults();
        QVERIFY2(ended, qPrintable(paths().join(QLatin1Char(' '))));
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QVERIFY(!central().isInitialLoading);
        const QStringList seen = paths();
        QVERIFY(seen.indexOf(QStringLiteral("/getroom3Gzip")) > seen.indexOf(QStringLiteral("/getgroupGzip")));
        QVERIFY(seen.contains(QStringLiteral("/getchat2Gzip")));
    }

    void signInModeShowsProgressTexts() {
        storeAccount();
        central().isLoginProcess = true;
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("로그인()")));
        QVERIFY(!central().isLoginProcess);
        const QStringList expected = {"그룹 정보 및 친구 목록 확인 중.", "박스 메시지 확인 및 설정 중···",
                                      "우리의 방 설정 중(1/4)",        "우리의 방 설정 중(2/4)",
                                      "우리의 방 설정 중(3/4)",        "우리의 방 설정 중(4/4)",
                                      "채팅방 목록 설정 마무리 중···", "나만의 방 설정 중(10/10)",
                                      "모두 완료했습니다."};
        qsizetype at = 0;
        for (const QString& text : labels)
            if (at < expected.size() && text == expected.at(at))
                ++at;
        QVERIFY2(at == expected.size(), qPrintable(labels.join(QStringLiteral(" | "))));
        QCOMPARE(central().processingLabel, QStringLiteral("모두 완료했습니다."));
        QVERIFY(!central().isInitialLoading);
    }

    void subWindowWritesNoTablesAndMarksItsRecords() {
        storeAccount();
        const Json accepted = QCoro::waitFor(vopaStartSubWindowState(subWindowArgs(QStringLiteral("2001"))));
        QVERIFY(central().isSubWindow);
        QVERIFY(accepted == subWindowArgs(QStringLiteral("2001")));
        QCOMPARE(central().currentGroup.groupCode, QStringLiteral("1001"));
        QCOMPARE(central().currentUser->userCode, QStringLiteral("2001"));
        // It loaded the same school, but the cache stayed as the main window left it.
        QCOMPARE(roomCodes(central().publicChatData), (QStringList{"3001", "3002", "3101", "4370"}));
        QCOMPARE(rowCount("vopa_room"), 0);
        QCOMPARE(rowCount("vopa_messagepool"), 0);
        QCOMPARE(rowCount("vopa_userpool"), 0);
        QCOMPARE(rowCount("vopa_user"), 1);

        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().sendInitialSignalToServer(QStringLiteral("1001")));
        QVERIFY(vopa_test::waitUntil([&] { return !signalRecords("vsc").isEmpty(); }));
        const Json r = signalRecords("vsc").last();
        QVERIFY(r["issubwindow"] == Json(true));
        QVERIFY(QString::fromStdString(r["uuid"].get<std::string>()).endsWith(QStringLiteral("_desktop_sub")));
        QVERIFY(r["usercode"] == Json("2001"));
        // A sub-window sends no launch record.
        for (const Json& rec : signalRecords("vsc"))
            QVERIFY(rec.value("groupcode", "") != "grouplist");
    }

    void subWindowTakesOnlyTheSignedInUser_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("argUser");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed-in user") << true << "2001" << true;
        QTest::newRow("another user") << true << "2002" << false;
        QTest::newRow("nobody signed in") << false << "2001" << false;
        QTest::newRow("user code 0") << true << "0" << false;
    }
    void subWindowTakesOnlyTheSignedInUser() {
        QFETCH(bool, stored);
        QFETCH(QString, argUser);
        QFETCH(bool, accepted);
        if (stored)
            storeAccount();
        const Json got = QCoro::waitFor(vopaStartSubWindowState(subWindowArgs(argUser)));
        QCOMPARE(!got.empty(), accepted);
        if (!accepted)
            QVERIFY(central().currentUser->userCode != argUser || !stored || argUser == QLatin1String("0"));
    }

    // The administration lists of the demo school as the server replies: every member of each public
    // room, the teacher in both.
    void adminProviderListsTheRoomMembersTheServerNames() {
        storeAccount();
        QCoro::waitFor(central().loadAppInitData(QStringLiteral("main()")));
        ADMIN_CENTRAL_PROVIDER admin;
        QCoro::waitFor(admin.infomation_update());
        QHash<QString, QStringList> members;
        for (const RoomMainPtr& r : admin.groupRooms) {
            QStringList codes = r->memberCodes;
            codes.sort();
            members.insert(r->roomCode, codes);
        }
        // The temporary users' noted rooms count too; 2003's removed membership of 3002 does not.
        QCOMPARE(members.keys().size(), 4);
        QCOMPARE(members.value(QStringLiteral("4370")), (QStringList{"2001", "2003", "2004", "2005"}));
        QCOMPARE(members.value(QStringLiteral("3001")), (QStringList{"2001", "2003", "2004", "2005", "2901"}));
        QCOMPARE(members.value(QStringLiteral("3002")), (QStringList{"2001", "2002", "2004"}));
        QVERIFY(members.contains(QStringLiteral("3900")));
        QVERIFY(members.value(QStringLiteral("3900")).isEmpty());
        // The pool has no temporary user: its code gives no member.
        for (const RoomMainPtr& r : admin.groupRooms)
            QCOMPARE(r->members.size(), r->memberCodes.size() - int(r->memberCodes.contains(QStringLiteral("2901"))));
    }

    // The foundation helpers read the central state that start-up installed, and the staff message
    // box is the kit's alert.
    void foundationHelpersReadTheSignedInUser() {
        installVopaAlertPresenter(); // as the kit's services install it at start-up
        QVERIFY(!isBRENVO_CREW());
        auto staff = std::make_shared<User>(User::placeholder());
        staff->userCode = QStringLiteral("5");
        central().currentUser = staff;
        QVERIFY(isBRENVO_CREW());
        QVERIFY(!isiPadOS());
        central()._deviceData["systemName"] = "iPadOS";
        QVERIFY(isiPadOS());

        const auto openAlerts = [] {
            QList<VopaAlertDialog*> out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
                    out << d;
            return out;
        };
        const QString text = QStringLiteral("서버 연결이 불안정합니다.");
        BRENVO_CREWMESSAGE(text);
        BRENVO_CREWMESSAGE(text); // one box at a time
        QTRY_COMPARE(openAlerts().size(), 1);
        VopaAlertDialog* box = openAlerts().first();
        QCOMPARE(box->titleText(), QStringLiteral("브렌보 용사들에게..."));
        QCOMPARE(box->bodyText(), text);
        box->actionButtons().first()->click();
        QTRY_COMPARE(openAlerts().size(), 0);
        // Closed, the next notice shows again; a teacher sees none.
        BRENVO_CREWMESSAGE(text);
        QTRY_COMPARE(openAlerts().size(), 1);
        openAlerts().first()->actionButtons().first()->click();
        QTRY_COMPARE(openAlerts().size(), 0);
        auto teacher = std::make_shared<User>(User::placeholder());
        teacher->userCode = QStringLiteral("2001");
        central().currentUser = teacher;
        QVERIFY(!isBRENVO_CREW());
        BRENVO_CREWMESSAGE(text);
        QTest::qWait(50);
        QCOMPARE(openAlerts().size(), 0);
    }

    void providerTreesInTheirOrder() {
        const QStringList full{"VopaAuthProvider",       "VOPA_INTERFACE_PROVIDER",    "VOPA_SOCKETSERVICE_PROVIDER",
                               "VopaListCardModel",      "ADMIN_CENTRAL_PROVIDER",     "KEY_INTERFACE_PROVIDER",
                               "PositionProvider",       "BOX_INTERFACE_PROVIDER",     "BOX_PAINTING_PROVIDER",
                               "EMOTION_INTERFACE_PROVIDER", "SCHEDULE_INTERFACE_PROVIDER", "Badgeprovider"};
        // Stores that are not built yet; each leaves this list when it takes its place in the tree.
        const QStringList notYetBuilt;
        QStringList expected = full;
        for (const QString& type : notYetBuilt)
            expected.removeOne(type);
        const VopaProviderTree main(false);
        QCOMPARE(main.types(), expected);
        QCOMPARE(main.entries().at(main.types().indexOf("EMOTION_INTERFACE_PROVIDER")).object,
                 static_cast<QObject*>(&EMOTION_INTERFACE_INSTANCE));
        QCOMPARE(&main.central(), &VOPA_INTERFACE_INSTANCE);
        QCOMPARE(&main.box(), &BOX_INTERFACE_INSTANCE);
        QCOMPARE(&main.painting(), &BOX_PAINTING_PROVIDER::instance());
        QCOMPARE(&main.socketService(), &VOPA_SOCKETSERVICE_INSTANCE());
        const VopaProviderTree sub(true);
        QVERIFY(!sub.auth());
        QCOMPARE(sub.types(), main.types().mid(1));
        // The trees' own providers are their own; the single ones are shared.
        QVERIFY(&sub.admin() != &main.admin());
        QCOMPARE(&sub.badges(), &main.badges());
        QCOMPARE(&sub.painting(), &main.painting());
    }
};

VOPA_TEST_MAIN(VopaStartupTest)
#include "tst_vopa_startup.moc"
