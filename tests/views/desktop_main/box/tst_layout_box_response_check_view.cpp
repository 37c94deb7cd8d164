#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "vopa_provider_tree.h"

#include "views/desktop_main/box/custom_tab.h"

#include <QPdfDocument>
#include <QPushButton>

// The check screen's rules as tables, and the screen's state over the loopback server with the demo
// school of group 1850 (owner 4370, staff 4371 and 4375, students 4372, 4373 and 4376, guardian 4374).
namespace {

using Json = nlohmann::ordered_json;

const QString D = QStringLiteral("    . . .    ");
const QString RL = QStringLiteral("응답 목록");
const QString DS = QStringLiteral("데이터 시트");
const QString PUB = QStringLiteral("우리의 방");
const QString PER = QStringLiteral("나만의 방");
const QString FR = QStringLiteral("친구");

QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

} // namespace

class TestLayoutBoxResponseCheckView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    Json pristine;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::unique_ptr<VopaProviderTree> tree;
    QPointer<LayoutBoxResponseCheckView> view;
    int exits = 0;

    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // The viewer signed in with the group's users, the box pools as a sign-in makes them.
    void signIn(const QString& code) {
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1850"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        GroupMain g;
        g.groupCode = QStringLiteral("1850");
        c.userGroups = {g};
        c.publicChatData.clear();
        c.personalChatData.clear();
        for (const Json& r : server.store().table("rooms"))
            if (r.value("groupcode", std::string()) == "1850") {
                const QString type = QString::fromStdString(r.value("roomtype", std::string()));
                auto chat = std::make_shared<VopaChatData>(QStringLiteral("1850"), ChatMessageList{},
                                                           std::make_shared<RoomMain>(*RoomMain::fromJson(r)), type);
                (type == QLatin1String("1") ? c.publicChatData : c.personalChatData) << chat;
            }
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        for (const Json& r : server.store().table("responses"))
            if (r.value("groupcode", std::string()) == "1850")
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        for (const Json& b : server.store().table("boxes"))
            if (b.value("groupcode", std::string()) == "1850")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    }
    BoxMainPtr pooledBox(const QString& code) {
        BoxMainPtr box = store.findPooledBox(code);
        if (box)
            box->responsesFromPool();
        return box;
    }
    BoxUserResponsePtr response(const BoxMainPtr& box, const QString& rescode) {
        for (const BoxUserResponsePtr& r : box->responseList)
            if (r->rescode == rescode)
                return r;
        return nullptr;
    }
    // The screen shown in a main window 1280 × 960 and its load done.
    LayoutBoxResponseCheckViewState* open(const BoxMainPtr& box, bool document = true,
                                          std::optional<bool> subWindow = false) {
        view = new LayoutBoxResponseCheckView([this] { ++exits; }, box, {PUB, PER, FR}, true);
        view->setPlatform(ResponseCheckPlatform::desktop, subWindow);
        tree->attachTo(view);
        view->resize(1280, 960);
        view->show();
        LayoutBoxResponseCheckViewState* s = view->state();
        if (!s)
            return nullptr;
        if (document && !vopa_test::waitUntil([&] { return s->pdfDocument && s->current_page && !s->isLoading; }))
            return nullptr;
        return s;
    }
    qsizetype documentGets() {
        qsizetype n = 0;
        for (const vts::HttpRequest& r : server.api().requests())
            n += r.path == QLatin1String("/getfile");
        return n;
    }
    QList<Json> statusUpdates() {
        QList<Json> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == QLatin1String("/updateuserboxresponses"))
                for (const Json& e : Json::parse(r.body.toStdString(), nullptr, false))
                    out << e["res"];
        return out;
    }
    QList<Json> taskRecords() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts")
                out << r.json;
        return out;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY(server.start());
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        tree = std::make_unique<VopaProviderTree>(false);
    }
    void init() {
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.signal().clearRecords();
        exits = 0;
    }
    void cleanup() {
        delete view.data();
        // Pool syncs and status updates started by the screen end before the next case.
        qsizetype seen = -1;
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(150);
        }
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
    }
    void cleanupTestCase() { tree.reset(); }

    // ---- rules

    void treeTabs_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QStringList>("roomTypes");
        QTest::addColumn<bool>("users");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("form") << "FORM_BOXMESSAGE" << false << QStringList{"1"} << true << QStringList{};
        QTest::newRow("received form with approval")
            << "RCV_FORM_BOXMESSAGE" << true << QStringList{} << true << QStringList{"결재 대상 선택"};
        QTest::newRow("one public room") << "BOXMESSAGE" << false << QStringList{"1"} << false << QStringList{PUB};
        QTest::newRow("rooms and users") << "BOXMESSAGE" << false << QStringList{"2", "1"} << true
                                         << QStringList{PUB, PER, FR};
        QTest::newRow("personal room and users") << "BOXMESSAGE" << false << QStringList{"2"} << true
                                                 << QStringList{PER, FR};
    }
    void treeTabs() {
        QFETCH(QString, type);
        QFETCH(bool, approval);
        QFETCH(QStringList, roomTypes);
        QFETCH(bool, users);
        BoxMain box;
        box.type = type;
        box.hasApproval = approval;
        if (users)
            box.receivers->userlist = {QStringLiteral("4372")};
        QTEST(responseCheckTreeTabs(box, {PUB, PER, FR}, roomTypes), "tabs");
    }

    void contentTabs_data() {
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("userType");
        QTest::addColumn<bool>("fromBoxList");
        QTest::addColumn<bool>("contents");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("owner") << false << true << "1" << true << true << QStringList{RL, DS, D};
        QTest::newRow("staff") << false << false << "1" << false << true << QStringList{RL, D};
        QTest::newRow("student from a box list") << false << false << "2" << true << true << QStringList{RL, D};
        QTest::newRow("student from the bubble") << false << false << "2" << false << true << QStringList{};
        QTest::newRow("guardian") << false << false << "relation" << true << true << QStringList{};
        QTest::newRow("form, owner") << true << true << "1" << true << true << QStringList{D};
        QTest::newRow("form without items") << true << false << "1" << true << false << QStringList{D};
        QTest::newRow("no items, owner") << false << true << "1" << true << false << QStringList{D};
        QTest::newRow("no items, guardian") << false << false << "relation" << false << false << QStringList{D};
    }
    void contentTabs() {
        QFETCH(bool, form);
        QFETCH(bool, mine);
        QFETCH(QString, userType);
        QFETCH(bool, fromBoxList);
        QFETCH(bool, contents);
        QTEST(responseCheckContentTabs(form, mine, userType, fromBoxList, contents), "tabs");
    }

    void treeLayout_data() {
        QTest::addColumn<bool>("subWindow");
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("treeOnly");
        QTest::addColumn<bool>("treePanel");
        QTest::newRow("sub-window") << true << int(ResponseCheckPlatform::desktop) << false << false << false;
        QTest::newRow("sub-window, iPadOS") << true << int(ResponseCheckPlatform::iPadOS) << false << false << false;
        QTest::newRow("main window") << false << int(ResponseCheckPlatform::desktop) << false << true << false;
        QTest::newRow("main window, phone") << false << int(ResponseCheckPlatform::phone) << false << true << false;
        QTest::newRow("main window, form") << false << int(ResponseCheckPlatform::desktop) << true << false << false;
        QTest::newRow("iPadOS") << false << int(ResponseCheckPlatform::iPadOS) << false << false << true;
    }
    void treeLayout() {
        QFETCH(bool, subWindow);
        QFETCH(int, platform);
        QFETCH(bool, form);
        const ResponseCheckTreeLayout l = responseCheckTreeLayout(subWindow, ResponseCheckPlatform(platform), form);
        QTEST(l.isTreeOnly, "treeOnly");
        QTEST(l.showTreePanel, "treePanel");
    }

    void geometry_data() {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("scale");
        QTest::newRow("1000 x 600, fills the height") << QSizeF(1000, 600) << 424.25 << 600.0 << QPointF(287.88, 0)
                                                      << 0.3314;
        QTest::newRow("600 x 1000, fills the width") << QSizeF(600, 1000) << 600.0 << 848.57 << QPointF(0, 75.72)
                                                     << 0.46875;
        QTest::newRow("empty frame keeps the old") << QSizeF(0, 0) << 10.0 << 20.0 << QPointF(1, 2) << 10.0 / 1280;
    }
    void geometry() {
        QFETCH(QSizeF, frame);
        BoxPageGeometry old;
        old.pageWidth = 10;
        old.pageHeight = 20;
        old.pdfOffset = QPointF(1, 2);
        const BoxPageGeometry g = boxFitPage(frame, QSizeF(595.28, 841.89), old);
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QPointF, offset);
        QFETCH(double, scale);
        QVERIFY2(near(g.pageWidth, width) && near(g.pageHeight, height), qPrintable(QString::number(g.pageWidth)));
        QVERIFY(near(g.pdfOffset.x(), offset.x()) && near(g.pdfOffset.y(), offset.y()));
        QVERIFY2(std::abs(g.scaleratio - scale) < 0.0001, qPrintable(QString::number(g.scaleratio)));
        if (frame.width() > 0)
            QVERIFY(boxPageSizeText(QSizeF(595.28, 841.89), g).startsWith(QStringLiteral("pdfSize:[595.28,841.89] [")));
    }

    void pageTurning() {
        QCOMPARE(boxPreviousPage(1, 3), 3);
        QCOMPARE(boxPreviousPage(2, 3), 1);
        QCOMPARE(boxNextPage(3, 3), 1);
        QCOMPARE(boxNextPage(1, 3), 2);
        QCOMPARE(boxPageWithin(4, 3), 1);
        QCOMPARE(boxPageWithin(3, 3), 3);
    }

    void privacy_data() {
        QTest::addColumn<QList<bool>>("flags"); // me, myBox, family, ownerStaff, iAmStaff, responderStaff,
                                                // turn, forward, approverDone, form
        QTest::addColumn<bool>("shown");
        using L = QList<bool>;
        QTest::newRow("owner") << L{0, 1, 0, 1, 1, 1, 0, 0, 0, 0} << true;
        QTest::newRow("self") << L{1, 0, 0, 1, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("guardian, student owner") << L{0, 0, 1, 0, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("guardian, staff owner") << L{0, 0, 1, 1, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("staff, student responder") << L{0, 0, 0, 1, 1, 0, 0, 0, 0, 0} << true;
        QTest::newRow("staff, staff responder") << L{0, 0, 0, 1, 1, 1, 0, 0, 0, 0} << false;
        QTest::newRow("staff, staff responder, form") << L{0, 0, 0, 1, 1, 1, 0, 0, 0, 1} << true;
        QTest::newRow("student, another student") << L{0, 0, 0, 1, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("student, form") << L{0, 0, 0, 1, 0, 1, 0, 0, 0, 1} << false;
        QTest::newRow("approval turn") << L{0, 0, 0, 1, 0, 1, 1, 0, 0, 0} << true;
        QTest::newRow("forward target") << L{0, 0, 0, 1, 0, 1, 0, 1, 0, 0} << true;
        QTest::newRow("approver done") << L{0, 0, 0, 1, 0, 1, 0, 0, 1, 0} << true;
    }
    void privacy() {
        QFETCH(QList<bool>, flags);
        ResponsePrivacy p;
        bool* fields[] = {&p.responderIsMe,    &p.isMyBox,          &p.responderIsFamily, &p.ownerIsTeacher,
                          &p.meIsTeacher,      &p.responderIsTeacher, &p.isMyApprovalTurn, &p.isForwardTarget,
                          &p.isApproverDone,   &p.isFormType};
        for (int i = 0; i < 10; ++i)
            *fields[i] = flags[i];
        QTEST(responseCheckMayShow(p), "shown");
    }

    void approval_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("turn");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("forward");
        QTest::newRow("first of two") << "WORKING" << QStringList{"a", "b"} << 0 << "a" << true << "a" << "b" << false
                                      << false;
        QTest::newRow("last approver") << "WORKING" << QStringList{"a", "b"} << 1 << "b" << true << "b" << "NONE"
                                       << false << false;
        QTest::newRow("open next position") << "WORKING" << QStringList{"a", ""} << 0 << "a" << true << "a"
                                            << "UNDEFINED" << false << false;
        QTest::newRow("open current position") << "WORKING" << QStringList{"a", ""} << 1 << "a" << false
                                               << "UNDEFINED" << "NONE" << false << false;
        QTest::newRow("not my turn") << "WORKING" << QStringList{"a", "b"} << 0 << "b" << false << "a" << "b" << false
                                     << false;
        QTest::newRow("finished, approver") << "DONE" << QStringList{"a", "b"} << 2 << "a" << false << "UNDEFINED"
                                            << "UNDEFINED" << true << false;
        QTest::newRow("finished, forward") << "REJECTED" << QStringList{"a"} << 0 << "z" << false << "UNDEFINED"
                                           << "UNDEFINED" << false << true;
    }
    void approval() {
        QFETCH(QString, status);
        QFETCH(QStringList, sequence);
        QFETCH(int, order);
        QFETCH(QString, me);
        ApprovalInfo info;
        info.approval = sequence;
        info.approval_count = sequence.size();
        info.approval_order = order;
        info.approval_status = status;
        if (order < sequence.size())
            info.approval_order_usercode = sequence.at(order);
        info.isapprovaltarget = sequence.contains(me);
        info.isforwardtarget = me == QLatin1String("z");
        auto mine = std::make_shared<BoxUserResponse>();
        mine->usercode = me;
        mine->status = QStringLiteral("UNREAD");
        info.this_user_response = 0;
        info.this_user_response_status = mine->status;
        const ResponseCheckApproval a = responseCheckApproval(info, me, {mine}, {});
        QTEST(a.isMyApprovalTurn, "turn");
        QTEST(a.currentApproverCode, "current");
        QTEST(a.nextApproverCode, "next");
        QTEST(a.isApproverDone, "done");
        QTEST(a.isForwardTarget, "forward");
        QCOMPARE(a.markReadAt, a.isMyApprovalTurn ? 0 : -1);
    }

    void fill() {
        Json contents = Json::parse(R"([{"pageindex":1,"index":0,"parentindex":-1,"value":"old"},
            {"pageindex":2,"index":1,"parentindex":0,"value":"old"},
            {"pageindex":2,"index":2,"parentindex":-1,"value":"old"},
            {"index":3,"value":"old"}])");
        const Json entries = Json::parse(R"([{"pageindex":1,"index":0,"parentindex":-1,"value":"first"},
            {"pageindex":1,"index":0,"parentindex":-1,"value":"second"},
            {"pageindex":2,"index":1,"parentindex":-1,"value":"other parent"},
            {"pageindex":2.0,"index":2,"parentindex":-1,"value":true},
            {"value":"no indexes"}])");
        responseCheckFill(contents, entries);
        QVERIFY(contents[0]["value"] == Json("first"));
        QVERIFY(contents[1]["value"].is_null());
        QVERIFY(contents[2]["value"] == Json(true));
        QVERIFY(contents[3]["value"].is_null());
        responseCheckFill(contents, Json::array());
        QVERIFY(contents[0]["value"].is_null());
    }

    // ---- the screen over the loopback server

    // The owner's check: tabs, the receiver panel alone, the document once for two openings, a "DONE"
    // response with its values, sketches and name, the pages, and the teardown.
    void ownerOpensAResponse() {
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        LayoutBoxResponseCheckViewState* s = open(box);
        QVERIFY(s);
        QCOMPARE(s->treeTabLabels, QStringList({PUB, PER, FR}));
        QCOMPARE(s->contentTabLabels, QStringList({RL, DS, D}));
        QVERIFY(s->isMyBox);
        QVERIFY(s->isTreeOnly);
        QVERIFY(store.isPreviewMode);
        QCOMPARE(s->pdfController->pageCount(), 2);
        QCOMPARE(documentGets(), 1);
        QCOMPARE(*s->current_page, 1);

        const BoxUserResponsePtr done = response(box, QStringLiteral("9800"));
        QVERIFY(done);
        QCoro::waitFor(s->openBoxUserResponse({done}));
        QVERIFY(!s->isTreeOnly);
        QCOMPARE(s->currentResponse, done);
        QCOMPARE(s->contentTabLabels.last(), getUserNameFromInfomation(*c.PickUserFromPool("1850", "4371")));
        QVERIFY(s->contentTabLabels.last().startsWith(QStringLiteral("정교사")));
        QCOMPARE(s->_contentTabController->index(), 2);
        const Json& items = *store.boxDocument->contents;
        QVERIFY(items[0]["value"] == Json("정교사 반 학생"));
        QVERIFY(items[1]["value"] == Json(true));
        QVERIFY(items[2]["value"] == Json("확인했습니다"));
        QVERIFY(items[3]["value"].is_null()); // its entry names another parent
        QCOMPARE(store.sketches.size(), 3);
        QCOMPARE(store.boxes.size(), 4);

        // The A4 page in the frame, then the 640-wide page; turning wraps both ways.
        QVERIFY(s->frameConstraints);
        QVERIFY(std::abs(s->scaleratio - s->pageWidth / 1280) < 1e-9);
        QVERIFY(std::abs(s->pageRatio - 595.28 / 841.89) < 1e-6);
        s->previousPage();
        QVERIFY(vopa_test::waitUntil([&] { return s->current_page == 2; }));
        QVERIFY(std::abs(s->pageRatio - 640.0 / 480) < 1e-6);
        QCOMPARE(store.sketches.size(), 0); // the response sketched page 1 only
        QCOMPARE(s->pageIndicatorText().endsWith(QStringLiteral("2 / 2")), true);
        s->nextPage();
        QVERIFY(vopa_test::waitUntil([&] { return s->current_page == 1; }));
        QCOMPARE(store.sketches.size(), 3);
        QCoro::waitFor(s->onPdfPageChanged(5));
        QCOMPARE(*s->current_page, 1);

        // A second opening reads the cached file.
        delete view.data();
        s = open(pooledBox(QStringLiteral("9776")));
        QVERIFY(s);
        QCOMPARE(documentGets(), 1);

        // After dispose: no selection, no rebuilds.
        tree->admin().currentSelectionRTreeNodes = {Json::object()};
        const int rebuilds = s->rebuildCount();
        store.boxRedraw();
        QVERIFY(s->rebuildCount() > rebuilds);
        s->dispose();
        QVERIFY(tree->admin().currentSelectionRTreeNodes.isEmpty());
        const int after = s->rebuildCount();
        store.boxRedraw();
        emit VOPA_SOCKETSERVICE_INSTANCE().changed();
        QCOMPARE(s->rebuildCount(), after);
    }

    void subWindowKeepsTheDocumentColumn() {
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        LayoutBoxResponseCheckViewState* s = open(box, true, true);
        QVERIFY(s);
        QVERIFY(!s->isTreeOnly);
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9802"))}));
        // A "WORKING" response: the page without items, the responder named.
        QVERIFY(!s->isTreeOnly);
        QCOMPARE(store.boxes.size(), 0);
        QCOMPARE(s->contentTabLabels.last(), QStringLiteral("윤학생 2-1-3"));
        for (const Json& item : *store.boxDocument->contents)
            QVERIFY(item["value"].is_null());
    }

    // Staff opening a form box: the owner's response at once, and the viewer's own unread one done.
    void staffOpensAForm() {
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        signIn(QStringLiteral("4371"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9777"));
        LayoutBoxResponseCheckViewState* s = open(box);
        QVERIFY(s);
        QCOMPARE(s->treeTabLabels, QStringList{});
        QCOMPARE(s->contentTabLabels, QStringList{QStringLiteral("방과후 신청서")});
        QVERIFY(!s->isTreeOnly);
        QVERIFY(vopa_test::waitUntil([&] { return s->currentResponse && !statusUpdates().isEmpty(); }));
        QCOMPARE(s->currentResponse->rescode, QStringLiteral("9804"));
        QVERIFY((*store.boxDocument->contents)[0]["value"] == Json("코딩"));
        const Json update = statusUpdates().first();
        QCOMPARE(str(update["rescode"]), QStringLiteral("9805"));
        QCOMPARE(str(update["status"]), QStringLiteral("DONE"));
        QVERIFY(vopa_test::waitUntil([&] { return !taskRecords().isEmpty(); }));
        QCOMPARE(str(taskRecords().first()["task"]["data"]["method"]), QStringLiteral("STATUS"));
        QCOMPARE(str(taskRecords().first()["task"]["data"]["status"]), QStringLiteral("DONE"));
    }

    // The approver whose turn it is: the own response read, the next position still open.
    void approverOpensTheApprovalForm() {
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        signIn(QStringLiteral("4371"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9778"));
        LayoutBoxResponseCheckViewState* s = open(box);
        QVERIFY(s);
        QCOMPARE(s->treeTabLabels, QStringList{QStringLiteral("결재 대상 선택")});
        QVERIFY(vopa_test::waitUntil([&] { return s->currentResponse && !statusUpdates().isEmpty(); }));
        QVERIFY(s->isMyApprovalTurn);
        QCOMPARE(s->currentApproverCode, QStringLiteral("4371"));
        QCOMPARE(s->nextApproverCode, QStringLiteral("UNDEFINED"));
        QCOMPARE(statusUpdates().size(), 1);
        QCOMPARE(str(statusUpdates().first()["rescode"]), QStringLiteral("9807"));
        QCOMPARE(str(statusUpdates().first()["status"]), QStringLiteral("READ"));
        QVERIFY(vopa_test::waitUntil([&] { return !taskRecords().isEmpty(); }));
        QCOMPARE(str(taskRecords().first()["task"]["data"]["status"]), QStringLiteral("READ"));
        // A later opening in the same turn leaves the approver's response alone.
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9806"))}));
        QTest::qWait(300);
        QCOMPARE(statusUpdates().size(), 1);
    }

    // Documents that do not open: no hash code asks nothing; a code with "&", "?" and "/" is one query
    // value; bytes that are no PDF leave the document closed and the flags cleared.
    void documentsThatDoNotOpen_data() {
        QTest::addColumn<QString>("hashcode");
        QTest::addColumn<int>("gets");
        QTest::newRow("no hash code") << "" << 0;
        QTest::newRow("query characters") << "a&b=c?d/e.pdf" << 1;
        QTest::newRow("not a PDF") << "default" << 1;
    }
    void documentsThatDoNotOpen() {
        QFETCH(QString, hashcode);
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        box->canvas = std::make_shared<BoxCanvasObject>(*box->canvas);
        box->canvas->hashcode = hashcode.isEmpty() ? std::nullopt : std::optional<QString>(hashcode);
        LayoutBoxResponseCheckViewState* s = open(box, false);
        QVERIFY(s);
        QFETCH(int, gets);
        if (gets)
            QVERIFY(vopa_test::waitUntil([&] { return documentGets() == gets && !s->isLoading && s->documentFile.has_value() == (hashcode == "default"); }));
        QTest::qWait(300);
        QCOMPARE(documentGets(), qsizetype(gets));
        QVERIFY(!s->pdfDocument);
        QVERIFY(!s->isLoading);
        QVERIFY(!s->isOpeningDocument);
        if (gets) {
            const vts::HttpRequest* get = nullptr;
            for (const vts::HttpRequest& r : server.api().requests())
                if (r.path == QLatin1String("/getfile"))
                    get = &r;
            QCOMPARE(get->query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), hashcode);
            QCOMPARE(get->query.queryItemValue(QStringLiteral("content_type")), QStringLiteral("DOCUMENT"));
        }
    }

    // The closed document and the exit.
    void closeRunsOnExit() {
        signIn(QStringLiteral("4370"));
        LayoutBoxResponseCheckViewState* s = open(pooledBox(QStringLiteral("9776")));
        QVERIFY(s);
        QPushButton* close = view->findChild<QPushButton*>(QStringLiteral("responseCheckClose"));
        QVERIFY(close);
        close->click();
        QCOMPARE(exits, 1);
        QVERIFY(!s->pdfDocument && !s->pdfController && !s->current_page);
        QVERIFY(!vopa_test::saveGrab(view, QStringLiteral("closed")).isEmpty());
    }
};

VOPA_TEST_MAIN(TestLayoutBoxResponseCheckView)
#include "tst_layout_box_response_check_view.moc"
