/*
 * Feeds notification records to moveToCIF and checks the pages that land on a real VopaNavigator,
 * the presence the loopback signal server receives and the state left behind. The interface
 * singleton, the stored navi code and the global navigatorKey are shared with the code under test,
 * so each routing test seeds them first and clears navigatorKey before its local navigator goes.
 * The last two tests call saveFMCToken and compare the API server's requests and the token list.
 */
#include "support/signal_fixture.h"

#include "support/shell_records.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "models/model_token.h"
#include "platform/vopa_tls.h"
#include "vopa_group_home.h"
#include "vopa_main_home.h"
#include "vopa_main_home_navigation.h"

using namespace shell_records;

// Routing a notification to its room over the main window's navigator, against the loopback
// servers; and the device registration.
class TestVopaMainHomeNavigation : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    SignalFixture f;
    std::unique_ptr<VopaMainDrive> drive;

    // Puts public room 3001 and personal room 3003 into group 1001 and makes that group current.
    // Both rooms enter roomStructure in every case; ownPublicRoom decides only whether 3001 also
    // gets chat data, which changes the tab a personal room is expected on.
    void seed(bool ownPublicRoom) {
        c.resetToInitialState();
        c.currentUser = user("1001", "2001", "김선생");
        c.userGroups = {group("1001", "보파초등학교"), group("1002", "보파중학교")};
        c.currentGroup = c.userGroups.first();
        RoomMainPtr pub = room("3001", "1001", "1");
        RoomMainPtr personal = room("3003", "1001", "2");
        c.roomStructure.publicRooms = {pub};
        c.roomStructure.personalRooms = {personal};
        if (ownPublicRoom)
            c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, pub,
                                                                 QStringLiteral("1")),
                                  false);
        c.addChatDataInPersonal(std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, personal,
                                                               QStringLiteral("2")),
                                false);
        c.getAllChatData();
    }

    // Keeps the "vsc" records that name a room; an announcement without a roomcode is left out.
    QList<Json> presence() {
        QList<Json> out;
        for (const vts::SignalRecord& r : f.server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == "vsc" && r.json.contains("roomcode"))
                out << r.json;
        return out;
    }

    // Narrows presence() to the room lists by suffix: "public_chatlist" and "personal_chatlist"
    // pass, a room code such as "3001" does not.
    QList<Json> roomListPresence() {
        QList<Json> out;
        for (const Json& r : presence())
            if (QString::fromStdString(r.value("roomcode", "")).endsWith("chatlist"))
                out << r;
        return out;
    }

    // Names the pages in the navigator's own order, which the routing test expects to run from the
    // bottom page to the top one.
    static QStringList pageNames(const VopaNavigator& nav) {
        QStringList out;
        for (QWidget* p : nav.pages())
            out << p->objectName();
        return out;
    }

private slots:
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY(f.start());
        VopaTls::install(vts::TestServer::caFile());
        installVopaCentralServices();
        drive = std::make_unique<VopaMainDrive>(f.service.get());
        // The provider gets a raw pointer while drive keeps the ownership, so cleanupTestCase
        // takes the driver out again before this object is destroyed.
        NotificationsProvider::installDriver(drive.get());
    }
    void cleanupTestCase() {
        NotificationsProvider::installDriver(nullptr);
        // The status checks the homes and room lists started run out before the program ends.
        QTest::qWait(3500);
    }
    // The servers and the debug log collect across tests. Without the clearing, the chatlist
    // record sent at the end of one routing row would break the next row's check that none has
    // been sent yet.
    void init() {
        VopaDatabaseHelper::instance().resetDatabase();
        f.server.signal().clearRecords();
        f.server.api().clearRequests();
        debug_reports.clear();
    }

    // The tab column is the expected index in the group home. Room 3003 is on tab 1 when the
    // public room has chat data and on tab 0 when it has none.
    void routesToTheRoomBelowItsGroupHome_data() {
        QTest::addColumn<QString>("roomcode");
        QTest::addColumn<bool>("ownPublicRoom");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("word");
        QTest::newRow("personal room") << "3003" << true << 1 << "personal_chatlist";
        QTest::newRow("personal room, no public room") << "3003" << false << 0 << "personal_chatlist";
        QTest::newRow("public room") << "3001" << true << 0 << "public_chatlist";
    }
    void routesToTheRoomBelowItsGroupHome() {
        QFETCH(QString, roomcode);
        QFETCH(bool, ownPublicRoom);
        QFETCH(int, tab);
        QFETCH(QString, word);
        seed(ownPublicRoom);
        // Starts from group 1002, so finding 1001 afterwards proves that the routing switched the
        // group.
        c.currentGroup = c.userGroups.at(1);
        // A stored value other than "undefined" is needed here, or the later check could not tell
        // that the routing reset it.
        VopaDatabaseHelper::instance().setNaviCode(QStringLiteral("{\"type\":\"instant\"}"));
        VopaNavigator nav;
        // A placeholder for whatever was open before. The page list expected below does not
        // contain it, so the routing must replace it and not just stack on top.
        nav.push(new QWidget);
        navigatorKey = &nav;
        QWidget* opened = nullptr;
        // The stub page carries its arguments in its object name, so one string comparison covers
        // room, message and kind: the personal room gives "chat:3003@5007/personal". The lambda
        // holds a reference to the local variable opened, so the factory is reset before the test
        // returns.
        setVopaChatInterfaceFactory([&opened](const VopaChatInterfaceArgs& a) {
            opened = new QWidget;
            opened->setObjectName("chat:" + a.chatData->getRoomInfo()->roomCode + "@" + a.initialMessageCode +
                                  (a.isPublic ? "/public" : "/personal"));
            return opened;
        });
        // An empty "msgCode" gives way to "msgcode".
        Json record = {{"groupCode", "1001"}, {"roomCode", roomcode.toStdString()}, {"msgType", "instant"},
                       {"msgCode", ""}, {"msgcode", "5007"}, {"click_action", "x"}};
        QCoro::waitFor(VOPA_NOTIFICATION_INSTANCE.moveToCIF(QString::fromStdString(record.dump()), "test"));
        // The room page may open after moveToCIF has returned, so the test polls for it.
        QVERIFY(vopa_test::waitUntil([&] { return opened != nullptr; }));
        QCOMPARE(VopaDatabaseHelper::instance().getNaviCode(), QString("undefined"));
        QCOMPARE(c.currentGroup.groupCode, QString("1001"));
        // The flag stays up while the routed room is open and falls after the room is closed, as
        // checked further down.
        QVERIFY(c.auto_navigation_flag);
        QCOMPARE(pageNames(nav), (QStringList{"Vopa_Home", "Vopa_GroupHome",
                                              "chat:" + roomcode + "@5007" + (roomcode == "3001" ? "/public" : "/personal")}));
        auto* home = qobject_cast<Vopa_GroupHome*>(nav.pages().at(1));
        QCOMPARE(home->currentIndex(), tab);
        // The fresh home's group list opened the group home, as a tap on its card would.
        QVERIFY(home->initialSignal());
        // While the room is open no room list may have been announced; that record is due after
        // the close.
        QVERIFY(roomListPresence().isEmpty());

        // Closing the room announces the room list and ends the routing.
        nav.closePage(opened);
        QVERIFY(vopa_test::waitUntil([&] { return !c.auto_navigation_flag; }));
        QVERIFY(vopa_test::waitUntil([&] { return !roomListPresence().isEmpty(); }));
        const Json sent = roomListPresence().last();
        QCOMPARE(QString::fromStdString(sent.value("roomcode", "")), word);
        QCOMPARE(QString::fromStdString(sent.value("groupcode", "")), QString("1001"));
        QVERIFY(sent.value("state", "") == "online");
        QVERIFY(sent["recievers"] == Json::array());
        QVERIFY(debug_reports.join("\n").contains("navigate_Chat_Interface_Navigation() "));
        setVopaChatInterfaceFactory(nullptr);
        // The list waits for its group home to close; its return runs out before the stack goes.
        while (nav.depth() > 1) {
            nav.pop();
            QTest::qWait(50);
        }
        QTest::qWait(500);
        // The global pointer must not outlive nav, which is a local of this test.
        navigatorKey = nullptr;
    }

    // An empty logged column means that no particular text is required, not that the log must be
    // empty. The unknown group and unknown room rows use the type "instant", so that they get past
    // the message type and fail on the lookup.
    void recordsThatLeadNowhere_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not a chat message")
            << R"({"groupCode":"1001","roomCode":"3001","msgType":"box","msgCode":"1"})" << "";
        QTest::newRow("unknown group") << R"({"groupCode":"9999","roomCode":"3001","msgType":"instant"})"
                                       << "moveToCIF() 그룹을 찾을 수 없음.. 확인요! ";
        QTest::newRow("unknown room") << R"({"groupCode":"1001","roomCode":"3999","msgType":"instant"})"
                                      << "moveToCIF(): no live room 3999";
        QTest::newRow("not JSON") << "{\"groupCode\":" << "moveToCIF(): the record does not decode";
    }
    // Whatever the reason for giving up, the outcome is the same: the navi code is reset, the page
    // stack is untouched and the navigation flag is down.
    void recordsThatLeadNowhere() {
        QFETCH(QString, record);
        QFETCH(QString, logged);
        seed(true);
        VopaDatabaseHelper::instance().setNaviCode(QStringLiteral("{\"type\":\"instant\"}"));
        VopaNavigator nav;
        QWidget* first = new QWidget;
        nav.push(first);
        navigatorKey = &nav;
        QCoro::waitFor(VOPA_NOTIFICATION_INSTANCE.moveToCIF(record));
        // Gives a navigation that starts late the time to show up before the stack is compared.
        QTest::qWait(50);
        QCOMPARE(VopaDatabaseHelper::instance().getNaviCode(), QString("undefined"));
        QCOMPARE(nav.pages(), QList<QWidget*>{first});
        QVERIFY(!c.auto_navigation_flag);
        if (!logged.isEmpty())
            QVERIFY2(debug_reports.join("\n").contains(logged), qPrintable(debug_reports.join("\n")));
        navigatorKey = nullptr;
    }

    // Neither the provider nor the caller supplies a uuid, so saveFMCToken has to fill deviceUuid
    // before it posts. The same value must then appear in the provider, the request and the token
    // list.
    void deviceRegistrationReadsTheDeviceFirst() {
        seed(true);
        c.deviceUuid.reset();
        tokenList = {Token{}};
        QCoro::waitFor(saveFMCToken(QStringLiteral("2001"), std::nullopt));
        QVERIFY(c.deviceUuid && !c.deviceUuid->isEmpty());
        QList<vts::HttpRequest> sent;
        for (const vts::HttpRequest& r : f.server.api().requests())
            if (r.path == QLatin1String("/set_deviceinformation"))
                sent << r;
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().formValue("uuid"), *c.deviceUuid);
        QCOMPARE(sent.first().formValue("usercode"), QString("2001"));
        // The list began with one blank token and still holds one, so the registered entry takes
        // its place and is not appended.
        QCOMPARE(tokenList.size(), 1);
        QCOMPARE(tokenList.first().uuid, *c.deviceUuid);
    }

    void failedRegistrationLeavesNoTokens() {
        seed(true);
        c.deviceUuid = QStringLiteral("TEST-DEVICE");
        // The list starts filled, so that finding it empty shows that the failed registration
        // cleared it.
        tokenList = {Token{}};
        f.server.api().injectFault(QStringLiteral("/set_deviceinformation"), vts::HttpFault{.status = 500}, 2);
        QCoro::waitFor(saveFMCToken(QStringLiteral("2001"), QStringLiteral("TEST-DEVICE")));
        QVERIFY(tokenList.isEmpty());
    }
};

VOPA_TEST_MAIN(TestVopaMainHomeNavigation)
#include "tst_vopa_main_home_navigation.moc"
