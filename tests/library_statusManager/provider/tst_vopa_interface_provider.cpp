#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_device_info.h"

#include <QSignalSpy>

using Json = nlohmann::ordered_json;

namespace {

class FakeDevice : public VopaDeviceInfoReader {
public:
    QCoro::Task<std::optional<Json>> windowsInfo() override {
        Json m = Json::object();
        m["computerName"] = "test-pc";
        m["deviceId"] = "TEST-DEVICE";
        co_return m;
    }
};

UserPtr user(const QString& group, const QString& code, const QString& name, const QString& type = "1") {
    Json j = Json::object();
    j["groupcode"] = group.toStdString();
    j["usercode"] = code.toStdString();
    j["username"] = name.toStdString();
    j["usertype"] = type.toStdString();
    j["email"] = ("u" + code + "@school.example").toStdString();
    return std::make_shared<User>(*User::fromJson(j));
}

RoomMainPtr room(const QString& code, const QString& group, const QString& type, const QString& priv = "0",
                 bool deleted = false) {
    Json j = Json::object();
    j["roomcode"] = code.toStdString();
    j["groupcode"] = group.toStdString();
    j["roomtype"] = type.toStdString();
    j["private"] = priv.toStdString();
    j["roomname"] = ("room " + code).toStdString();
    j["del_yn"] = deleted ? "Y" : "N";
    auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(j));
    r->isDeleted = deleted;
    return r;
}

ChatMessagePtr message(const QString& code, const QString& roomcode, const QString& sender) {
    Json j = Json::object();
    j["code"] = code.toStdString();
    j["roomcode"] = roomcode.toStdString();
    j["usercode"] = sender.toStdString();
    j["message"] = "hello";
    j["utctime"] = "2026-12-01 00:10:00.000Z";
    return std::make_shared<ChatMessage>(*ChatMessage::fromJson(j));
}

// Stands in for the pools and server clients; records what the central state asked.
class FakeStores : public VopaCentralStores {
public:
    QStringList calls;
    QList<VopaMessagePoolOptions> poolOptions;
    QList<GroupMain> groups;
    QHash<QString, UserList> groupUsers;
    QList<RoomMainPtr> rooms;
    QList<ChatMessagePtr> messages;
    QList<Json> lastReads;
    QStringList roomLoadFlags;

    QCoro::Task<QList<GroupMain>> getGroup(QString usercode) override {
        calls << "getGroup:" + usercode;
        co_return groups;
    }
    QCoro::Task<UserList> getGroupUsersSince(QString groupcode, QString since) override {
        calls << "getGroupUsersSince:" + groupcode + ":" + since;
        co_return groupUsers.value(groupcode);
    }
    QCoro::Task<UserList> getUserListByGroupCode(QString g, QString u, bool force, bool) override {
        calls << QStringLiteral("getUserListByGroupCode:%1:%2:%3").arg(g, u, force ? "force" : "cached");
        co_return {};
    }
    QCoro::Task<void> getRoomStructure(QString usercode, bool enable_update, QString, bool launch, bool login) override {
        calls << "getRoomStructure:" + usercode;
        roomLoadFlags << QStringLiteral("%1/%2/%3").arg(enable_update).arg(launch).arg(login);
        for (const RoomMainPtr& r : rooms)
            VOPA_INTERFACE_INSTANCE.roomStructure.add(r);
        co_return;
    }
    QCoro::Task<QList<ChatMessagePtr>> updateChatMessagePool(QString usercode, VopaMessagePoolOptions o) override {
        calls << "updateChatMessagePool:" + usercode;
        poolOptions << o;
        VOPA_INTERFACE_INSTANCE.chatMessages += messages;
        co_return messages;
    }
    QCoro::Task<void> updateBoxPool(QString g, QString u, QString, bool login) override {
        calls << QStringLiteral("updateBoxPool:%1:%2:%3").arg(g, u).arg(login);
        co_return;
    }
    QCoro::Task<void> initSchedulePoolFromLocalDB() override {
        calls << "initSchedulePoolFromLocalDB";
        co_return;
    }
    QCoro::Task<void> getChatSchedules2(QString u) override {
        calls << "getChatSchedules2:" + u;
        co_return;
    }
    QCoro::Task<void> initEmotionPoolFromLocalDB() override {
        calls << "initEmotionPoolFromLocalDB";
        co_return;
    }
    QCoro::Task<void> saveFMCToken(QString u, std::optional<QString> uuid) override {
        calls << "saveFMCToken:" + u + ":" + uuid.value_or("none");
        co_return;
    }
    QCoro::Task<QList<Json>> getChatLastReadByRoomCode(QString roomcode, QString usercode) override {
        calls << "getlastreadsfromroomcode:" + roomcode + ":" + usercode;
        co_return lastReads;
    }
    QCoro::Task<QList<Json>> setChatLastRead(QString usercode, QString roomcode, QString msgcode) override {
        calls << "setchatlastread:" + usercode + ":" + roomcode + ":" + msgcode;
        co_return {};
    }
};

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

void storeUser(const UserPtr& u) {
    Json row = Json::object();
    row["usercode"] = u->userCode.toStdString();
    row["data"] = u->toJson().dump();
    VopaDatabaseHelper::instance().insert(QStringLiteral("vopa_user"), u->userCode, row);
}

} // namespace

class TestVopaInterfaceProvider : public QObject {
    Q_OBJECT
    FakeStores* stores = nullptr;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // The signal service's view of the central state as start-up installs it, over these stores;
    // teacher 2001 signed into `group`, and one unread message of 2003 in the school's room 3001.
    void installCentralWithOneUnread(const QString& group) {
        installVopaCentralServices();
        auto fresh = std::make_unique<FakeStores>();
        stores = fresh.get();
        VopaCentralStores::install(std::move(fresh));
        c.currentUser = user(group, "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        stores->rooms = {r};
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"),
                                                             ChatMessageList{message("12", "3001", "2003")}, r,
                                                             QStringLiteral("1")),
                              false);
    }

    void seedSchool() {
        Json g = Json::object();
        g["groupcode"] = "1001";
        g["groupname"] = "보파초등학교";
        g["grouptype"] = "school";
        stores->groups = {*GroupMain::fromJson(g)};
        stores->groupUsers["1001"] = {user("1001", "2001", "김선생"), user("1001", "2003", "박학생", "2")};
        stores->rooms = {room("3001", "1001", "1"), room("3009", "1001", "1", "0", true), room("3010", "1001", "2"),
                         room("3011", "9999", "2", "1"), room("3012", "9999", "2", "3")};
        stores->messages = {message("5001", "3001", "2001"), message("5002", "3001", "2003"),
                            message("5003", "3010", "2003")};
    }

private slots:
    void init() {
        VopaDeviceInfoReader::install(std::make_unique<FakeDevice>());
        auto s = std::make_unique<FakeStores>();
        stores = s.get();
        VopaCentralStores::install(std::move(s));
        VopaDatabaseHelper::instance().resetDatabase();
        c.resetToInitialState();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        BADGE_INTERFACE_INSTANCE.updateBadgeCountFunction(GroupBadgeInfo{}, false);
    }

    void processingLabel_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::newRow("LOGIN_OK") << "LOGIN_OK" << "사용자 정보가 확인되었습니다.";
        QTest::newRow("FETCHING_SART") << "FETCHING_SART" << "채팅 데이터를 가져오고 있습니다.";
        QTest::newRow("CHAT_SETUP") << "CHAT_SETUP" << "데이터 설정 중.";
        QTest::newRow("FETCHING_END") << "FETCHING_END" << "마무리 중입니다.";
        QTest::newRow("unknown") << "NOPE" << "작업 중";
        QTest::newRow("empty") << "" << "작업 중";
    }
    void processingLabel() {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QSignalSpy spy(&c, &VOPA_INTERFACE_PROVIDER::changed);
        c.setProcessingLabel(std::nullopt, true, tag);
        QCOMPARE(c.processingLabel, text);
        QCOMPARE(spy.count(), 1);
    }

    void processingLabelWithoutNotifyChangesNothing() {
        const QString before = c.processingLabel;
        QSignalSpy spy(&c, &VOPA_INTERFACE_PROVIDER::changed);
        c.setProcessingLabel(QStringLiteral("x"), false);
        QCOMPARE(c.processingLabel, before);
        QCOMPARE(spy.count(), 0);
    }

    void flagsAndPreferences() {
        QSignalSpy spy(&c, &VOPA_INTERFACE_PROVIDER::changed);
        c.set_auto_navigation_flag(false);
        QCOMPARE(spy.count(), 0);
        c.set_auto_navigation_flag(true);
        QCOMPARE(spy.count(), 1);
        setVopaPreferBool(QStringLiteral("GAME_FLAG"), "0", "0", true);
        QVERIFY(c.isGame());
        setVopaPreferBool(QStringLiteral("GAME_FLAG"), "0", "0", false);
        QVERIFY(!c.isGame());
        c.setCurrentGroupInfo(c.currentGroup);
        QVERIFY(stores->calls.isEmpty()); // group "0" loads no members
        QCOMPARE(VOPA_INTERFACE_PROVIDER::_todayCode(), VOPA_INTERFACE_PROVIDER::_todayCode());
    }

    void startupWithoutStoredUser() {
        QSignalSpy spy(&c, &VOPA_INTERFACE_PROVIDER::changed);
        UserPtr u = run(c.loadAppInitData(QStringLiteral("main()")));
        QCOMPARE(u->userCode, QStringLiteral("0"));
        QVERIFY(!c.isInitialLoading);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!VOPA_LOGIN_INTERFACE.isLoginState2());
        QCOMPARE(*c.deviceUuid, QStringLiteral("TEST-DEVICE"));
        QVERIFY(!stores->calls.contains("getGroup:0"));
        QVERIFY(stores->calls.isEmpty());
    }

    void startupLaunchMode() {
        seedSchool();
        storeUser(user("0", "2001", "김선생"));
        QStringList labels;
        connect(&c, &VOPA_INTERFACE_PROVIDER::changed, this, [&] { labels << c.processingLabel; });
        const QString before = c.processingLabel;
        UserPtr u = run(c.loadAppInitData(QStringLiteral("main()")));
        disconnect(&c, nullptr, this, nullptr);
        QVERIFY(u);
        QCOMPARE(u->userCode, QStringLiteral("2001"));
        QCOMPARE(c.processingLabel, before); // no progress texts at launch
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QVERIFY(c.isLoginState);
        QVERIFY(!c.isInitialLoading);
        QCOMPARE(stores->calls.indexOf("getGroup:2001") < stores->calls.indexOf("getRoomStructure:2001"), true);
        QVERIFY(stores->calls.indexOf("updateBoxPool::2001:0") < stores->calls.indexOf("updateChatMessagePool:2001"));
        QVERIFY(stores->calls.contains("saveFMCToken:2001:TEST-DEVICE"));
        QVERIFY(stores->calls.contains("initEmotionPoolFromLocalDB"));
        QCOMPARE(stores->roomLoadFlags, QStringList{"1/1/0"});
        QCOMPARE(stores->poolOptions.size(), 1);
        QCOMPARE(stores->poolOptions.first().gap, 50);
        QVERIFY(stores->poolOptions.first().enable_update);
        QCOMPARE(stores->poolOptions.first().description, QStringLiteral("app launch"));
        // One chat data per live public room of the user's groups; personal rooms of the groups or private "1".
        QCOMPARE(c.publicChatData.size(), 1);
        QCOMPARE(c.publicChatData.first()->getRoomInfo()->roomCode, QStringLiteral("3001"));
        QCOMPARE(c.publicChatData.first()->messages.size(), 2);
        QStringList personal;
        for (const auto& d : c.personalChatData)
            personal << d->getRoomInfo()->roomCode;
        QCOMPARE(personal, (QStringList{"3010", "3011"}));
        QVERIFY(!c.isLoginProcess);
    }

    void startupSignInModeShowsProgress() {
        seedSchool();
        storeUser(user("0", "2001", "김선생"));
        c.isLoginProcess = true;
        QStringList labels;
        connect(&c, &VOPA_INTERFACE_PROVIDER::changed, this, [&] { labels << c.processingLabel; });
        run(c.loadAppInitData(QStringLiteral("로그인()")));
        disconnect(&c, nullptr, this, nullptr);
        QVERIFY(labels.contains("그룹 정보 및 친구 목록 확인 중."));
        QVERIFY(labels.contains("박스 메시지 확인 및 설정 중···"));
        QVERIFY(labels.contains("우리의 방 설정 중(1/2)"));
        QVERIFY(labels.contains("나만의 방 설정 중(3/3)"));
        QCOMPARE(labels.last(), QStringLiteral("모두 완료했습니다."));
        QCOMPARE(stores->poolOptions.first().gap, 0);
        QVERIFY(!stores->poolOptions.first().enable_update);
        QCOMPARE(stores->poolOptions.first().description, QStringLiteral("LoginTime"));
        QCOMPARE(stores->roomLoadFlags, QStringList{"0/1/1"});
        QVERIFY(!c.isLoginProcess);
    }

    void userPoolRowsAndSupportAccount() {
        seedSchool();
        storeUser(user("0", "2001", "김선생"));
        run(c.loadAppInitData(QStringLiteral("main()")));
        QVERIFY(vopa_test::waitUntil([&] { return c.PickUserFromPool("1001", "1")->userCode == "1"; }));
        const UserPtr support = c.PickUserFromPool("1001", "1");
        QCOMPARE(support->userName, QStringLiteral("보파지기"));
        QCOMPARE(support->userType, QStringLiteral("1"));
        const GroupMain* g = c.userGroup("1001");
        QVERIFY(g);
        QStringList codes;
        for (const auto& m : g->groupMembers)
            codes << m->userCode;
        QCOMPARE(codes, (QStringList{"2001", "2003", "1"})); // each member once, support account last
        // A second merge replaces the member list instead of doubling it.
        run(c.set_UserGroups_And_Update_UserPool(c.userGroups, true, true));
        QVERIFY(vopa_test::waitUntil([&] { return stores->calls.count("getGroupUsersSince:1001:") >= 1; }));
        QTest::qWait(50);
        QCOMPARE(c.userGroup("1001")->groupMembers.size(), 3);

        QHash<QString, Json> rows;
        for (const VopaDbRow& r : VopaDatabaseHelper::instance().queryAllRows("vopa_userpool", ""))
            rows.insert(QString::fromStdString(r["usercode"].get<std::string>()),
                        Json::parse(r["data"].get<std::string>()));
        QVERIFY(rows.contains("1001/2003"));
        QVERIFY(rows.contains("1001/1"));
        QCOMPARE(rows["1001/2003"]["email"].get<std::string>(), std::string()); // only the own address is kept
        QCOMPARE(rows["1001/2001"]["email"].get<std::string>(), std::string("u2001@school.example"));
    }

    void searchingTexts_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::newRow("student") << "2" << "1" << "3" << "7" << ""
                                 << "학교 철수 학생 1학년 03반 007번 1학년03반007번 ";
        QTest::newRow("guardian") << "relation" << "" << "" << "" << "" << "학교 철수 ";
        QTest::newRow("homeroom") << "1" << "2" << "1" << "" << ""
                                  << "학교 철수 교직원  담임 교사 선생님 담임 2학년 01반 2학년01반 ";
        QTest::newRow("subject teacher") << "1" << "" << "" << "" << "수학"
                                         << "학교 철수 교직원  담임 교사 교과교사 교과선생님 선생님 평교사 수학 ";
        QTest::newRow("general") << "3" << "" << "" << "" << "" << "학교 철수 일반 ";
    }
    void searchingTexts() {
        QFETCH(QString, type);
        QFETCH(QString, grade);
        QFETCH(QString, klass);
        QFETCH(QString, number);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        GroupMain g;
        g.groupCode = "1001";
        g.groupName = "학교";
        UserPtr u = user("1001", "2100", "철수", type);
        u->usergrade = grade;
        u->userclass = klass;
        u->usernumber = number;
        u->subject = subject;
        u->userduty = type == "1" ? "담임" : "";
        QCOMPARE(c.genSearchingTable(g, *u), text);
        g.groupCode = "0";
        QCOMPARE(c.genSearchingTable(g, *u), QString());
    }

    void unreadCounts_data() {
        QTest::addColumn<QString>("lastRead");
        QTest::addColumn<int>("count");
        QTest::newRow("11") << "11" << 1;
        QTest::newRow("12") << "12" << 0;
        QTest::newRow("5") << "5" << 3;
        QTest::newRow("20") << "20" << 0;
        QTest::newRow("0") << "0" << 3;
        QTest::newRow("not a number") << "abc" << 0;
    }
    void unreadCounts() {
        QFETCH(QString, lastRead);
        QFETCH(int, count);
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        r->lastRead = lastRead;
        auto d = std::make_shared<VopaChatData>(QStringLiteral("1001"),
                                                ChatMessageList{message("10", "3001", "2003"), message("11", "3001", "2001"),
                                                                message("12", "3001", "2003")},
                                                r, QStringLiteral("1"));
        c.addChatDataInPublic(d, false);
        c.getAllChatData();
        QCOMPARE(c.getUnreadCountFromGroupCode("1001", VOPAROOMTYPE::public_), count);
        QCOMPARE(c.getUnreadCountFromGroupCode("1001", VOPAROOMTYPE::personal), 0);
        QCOMPARE(c.getUnReadFullCount(), count);
        QCOMPARE(c.getUnReadFullCount("3001"), 0);
        QCOMPARE(c.getUnreadCountFromGroupCode("0"), 0);
        QCOMPARE(c.getUnreadCountFromGroupCode("add_group"), 0);
    }

    void readMarks_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("after");
        QTest::newRow("forward") << "11" << "12" << "12";
        QTest::newRow("never backwards") << "12" << "11" << "12";
        QTest::newRow("equal") << "12" << "12" << "12";
        QTest::newRow("stored mark not a number counts as 0") << "x" << "11" << "11";
        QTest::newRow("server mark not a number") << "11" << "y" << "11";
    }
    void readMarks() {
        QFETCH(QString, stored);
        QFETCH(QString, server);
        QFETCH(QString, after);
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        r->lastRead = stored;
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"),
                                                             ChatMessageList{message("12", "3001", "2003")}, r,
                                                             QStringLiteral("1")),
                              false);
        Json other = {{"usercode", "2003"}, {"lastread", "99"}};
        Json mine = {{"usercode", 2001}, {"lastread", server.toStdString()}};
        stores->lastReads = {other, mine};
        const QList<Json> answer = run(c.update_ChatData_LastRead_ByRoomCode("3001"));
        QCOMPARE(answer.size(), 2);
        QCOMPARE(c.getChatDataByRoomCode("3001")->getRoomInfo()->lastRead, after);
    }

    void allReadMovesForwardOnly() {
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        r->lastRead = "20";
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"),
                                                             ChatMessageList{message("12", "3001", "2003")}, r,
                                                             QStringLiteral("1")),
                              false);
        const QList<Json> answer = run(c.update_ChatData_LastRead_ByRoomCode("3001", true, true));
        QCOMPARE(answer.size(), 1);
        QCOMPARE(r->lastRead, QStringLiteral("20"));
        QVERIFY(stores->calls.contains("updateChatMessagePool:2001"));
        r->lastRead = "5";
        run(c.update_ChatData_LastRead_ByRoomCode("3001", true));
        QCOMPARE(r->lastRead, QStringLiteral("12"));
    }

    void noReadMarkForRoomZeroOrTemporaryCode() {
        c.currentUser = user("1001", "2001", "김선생");
        QVERIFY(run(c.setChatLastRead("0", "12")).isEmpty());
        QVERIFY(run(c.setChatLastRead("3001", "temporary_code_77")).isEmpty());
        QVERIFY(run(c.update_ChatData_LastRead_ByRoomCode("0")).isEmpty());
        QVERIFY(stores->calls.isEmpty());
        run(c.setChatLastRead("3001", "12"));
        QCOMPARE(stores->calls, QStringList{"setchatlastread:2001:3001:12"});
    }

    void messageUpdateFilesOnceAndSkipsBlocked() {
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r,
                                                             QStringLiteral("1")),
                              false);
        ChatMessagePtr blocked = message("13", "3001", "2003");
        blocked->isBlocked = true;
        stores->messages = {message("12", "3001", "2003"), blocked};
        QCOMPARE(run(c.messageUpdate("test")).size(), 1);
        stores->messages = {message("12", "3001", "2003")};
        run(c.messageUpdate("test"));
        QCOMPARE(c.getChatDataByRoomCode("3001")->messages.size(), 1);
    }

    void badgesPublishOnceAndClearAtSignOut() {
        c.currentUser = user("1001", "2001", "김선생");
        RoomMainPtr r = room("3001", "1001", "1");
        c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"),
                                                             ChatMessageList{message("12", "3001", "2003")}, r,
                                                             QStringLiteral("1")),
                              false);
        QSignalSpy spy(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed);
        QVERIFY(run(BADGE_INTERFACE_INSTANCE.updateBddgeCount("t")));
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, 1);
        QVERIFY(!run(BADGE_INTERFACE_INSTANCE.updateBddgeCount("t")));
        QVERIFY(run(BADGE_INTERFACE_INSTANCE.updateBddgeCount("t", true)));
        QCOMPARE(spy.count(), 2);
        c.clearChatDataForSignOut();
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, 0);
        QVERIFY(c.publicChatData.isEmpty());
        c.currentUser = std::make_shared<User>(User::placeholder());
        QVERIFY(!run(BADGE_INTERFACE_INSTANCE.updateBddgeCount("t", true)));
    }

    void subWindowWritesNothingAndChecksItsUser() {
        storeUser(user("0", "2001", "김선생"));
        c.isSubWindow = true;
        run(c.recordToUserPool(user("1001", "2003", "박학생")));
        QVERIFY(VopaDatabaseHelper::instance().queryAllRows("vopa_userpool", "").empty());
        Json args = Json::object();
        args["groupinfo"] = {{"groupcode", "1001"}, {"groupname", "보파초등학교"}};
        args["userinfo"] = {{"usercode", "2999"}, {"groupcode", "1001"}};
        QVERIFY(!c.acceptSubWindowArguments(args));
        QCOMPARE(c.currentUser->userCode, QStringLiteral("0"));
        args["userinfo"] = {{"usercode", "2001"}, {"groupcode", "1001"}};
        QVERIFY(c.acceptSubWindowArguments(args));
        QCOMPARE(c.currentUser->userCode, QStringLiteral("2001"));
        QCOMPARE(c.currentGroup.groupCode, QStringLiteral("1001"));
        QVERIFY(!c.acceptSubWindowArguments(Json::object()));
        c.isSubWindow = false;
    }

    // Resuming reloads the rooms through the installed central state and recounts the badges.
    void resumeReloadRecountsTheBadges() {
        installCentralWithOneUnread(QStringLiteral("1001"));
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, 0);
        QSignalSpy spy(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed);
        run(VOPA_SOCKETSERVICE_INSTANCE().central().reloadRoomStructure());
        QVERIFY(stores->calls.contains(QStringLiteral("getRoomStructure:2001")));
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, 1);
        QCOMPARE(spy.count(), 1);
    }

    // A room-information task reloads the rooms, and the reload recounts the badges: once. With no
    // group every recount tells the listeners, so a second one would show as a second notice.
    void roomInfoTaskRecountsTheBadgesOnce_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("unread");
        QTest::newRow("signed into a school") << "1001" << 1;
        QTest::newRow("no group chosen") << "0" << 0;
    }
    void roomInfoTaskRecountsTheBadgesOnce() {
        QFETCH(QString, group);
        QFETCH(int, unread);
        installCentralWithOneUnread(group);
        VOPA_SOCKETSERVICE_PROVIDER& service = VOPA_SOCKETSERVICE_INSTANCE();
        service.shouldExecFunction_Task_Trigger.clear();
        QSignalSpy spy(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed);
        VopaSignalDispatch dispatch(service);
        dispatch.process_about_task(Json::parse(R"({"taskcode":"UPDATE_ROOMINFO","task":{"taskcode":"UPDATE_ROOMINFO",)"
                                                R"("data":{"groupcode":"1001","roomcode":"3001"}}})"));
        QVERIFY(vopa_test::waitUntil([&] { return service.shouldExecFunction_Task_Trigger == "TASK_UPDATE_ROOMINFO"; }));
        QCOMPARE(stores->calls.count(QStringLiteral("getRoomStructure:2001")), 1);
        QCOMPARE(BADGE_INTERFACE_INSTANCE.publicCount, unread);
        QCOMPARE(spy.count(), 1);
    }
};

VOPA_TEST_MAIN(TestVopaInterfaceProvider)
#include "tst_vopa_interface_provider.moc"
