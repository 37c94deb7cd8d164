/*
 * Checks the response check screen at two levels: pure rule functions run against data tables, and
 * the real widget run against a loopback test server. The server is started once and its data is
 * copied; before each case that copy is loaded back and the request logs are emptied. A screen
 * case signs a user in, which fills the process-wide pools from the server's tables, then takes a
 * box from the pool and opens the view on it. The order matters, because the box, its responses
 * and the signed-in user all come from those pools. Results are read from the view's state, its
 * child widgets and the requests that the server recorded.
 */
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
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "vopa_provider_tree.h"

#include "library_widgets/lib_vopa_components.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseDataOverView.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QWheelEvent>

// The check screen's rules as tables, and the screen's state over the loopback server with the demo
// school of group 1850 (owner 4370, staff 4371 and 4375, students 4372, 4373 and 4376, guardian 4374).
namespace {

using Json = nlohmann::ordered_json;

// The text of the last content tab while no response is shown. Opening a response puts the
// responder's name in its place, and a form box carries another text there from the start.
const QString D = QStringLiteral("    . . .    ");
const QString RL = QStringLiteral("응답 목록");
const QString DS = QStringLiteral("데이터 시트");
const QString PUB = QStringLiteral("우리의 방");
const QString PER = QStringLiteral("나만의 방");
const QString FR = QStringLiteral("친구");

// Makes codes comparable whatever their JSON type: the string "4370" and the number 4370 both
// become 4370. A string is returned without quotes, while other values are returned as their JSON
// text, so a missing value passed as null becomes the word null.
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

} // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills the table for the slot of
// the same name, and init and cleanup run around each row, not just around each slot, so each row
// starts from the restored server data.
class TestLayoutBoxResponseCheckView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // A copy of the server's data taken right after the start. init loads it back, so what one
    // case changes in the store does not reach the next.
    Json pristine;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Made once and kept for the whole run, so the providers in it outlive each single view.
    // Anything a case switches on in them has to be switched off again.
    std::unique_ptr<VopaProviderTree> tree;
    // The view has no parent, so the tests delete it themselves. The QPointer turns null when that
    // happens, which lets a case delete the view halfway while cleanup still runs its own delete
    // on the same member.
    QPointer<LayoutBoxResponseCheckView> view;
    // Counts the calls of the exit callback that open() hands to the view.
    int exits = 0;

    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // The viewer signed in with the group's users, the box pools as a sign-in makes them.
    void signIn(const QString& code) {
        // Only users of group 1850 that parse are taken; a row for which fromJson gives nothing is
        // left out of the pool.
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1850"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        // The code has to belong to a user of the pool built above. With another code no user
        // matches and currentUser keeps its earlier value.
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        GroupMain g;
        g.groupCode = QStringLiteral("1850");
        c.userGroups = {g};
        // The chat lists belong to a singleton and would otherwise grow with each sign-in, since
        // the loop below only appends.
        c.publicChatData.clear();
        c.personalChatData.clear();
        for (const Json& r : server.store().table("rooms"))
            if (r.value("groupcode", std::string()) == "1850") {
                // The room type decides the list: "1" goes to the public rooms and anything else,
                // including a missing type, to the personal ones. The chats start without
                // messages.
                const QString type = QString::fromStdString(r.value("roomtype", std::string()));
                auto chat = std::make_shared<VopaChatData>(QStringLiteral("1850"), ChatMessageList{},
                                                           std::make_shared<RoomMain>(*RoomMain::fromJson(r)), type);
                (type == QLatin1String("1") ? c.publicChatData : c.personalChatData) << chat;
            }
        // Both pools are refilled from scratch, so a second sign-in within one case gets new box
        // and response objects. Pointers taken from the pool before it still refer to the old
        // ones.
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        for (const Json& r : server.store().table("responses"))
            if (r.value("groupcode", std::string()) == "1850")
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        for (const Json& b : server.store().table("boxes"))
            if (b.value("groupcode", std::string()) == "1850")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    }
    // Looks the box up in the pool that signIn filled and has it collect its responses before
    // handing it out, because response() searches the box's own list. An unknown code gives null.
    BoxMainPtr pooledBox(const QString& code) {
        BoxMainPtr box = store.findPooledBox(code);
        if (box)
            box->responsesFromPool();
        return box;
    }
    // Searches the responses attached to the box, not the whole pool, so the box has to come from
    // pooledBox. Gives null when the box has no response with that code.
    BoxUserResponsePtr response(const BoxMainPtr& box, const QString& rescode) {
        for (const BoxUserResponsePtr& r : box->responseList)
            if (r->rescode == rescode)
                return r;
        return nullptr;
    }
    // The screen shown in a main window 1280 × 960 and its load done.
    LayoutBoxResponseCheckViewState* open(const BoxMainPtr& box, bool document = true,
                                          std::optional<bool> subWindow = false) {
        // The view gets its platform and its place in the provider tree before it is shown, and
        // the state is asked for only after that. A null result of open() means that no state
        // exists or that the document did not load in time; callers stop on it with QVERIFY.
        view = new LayoutBoxResponseCheckView([this] { ++exits; }, box, {PUB, PER, FR}, true);
        view->setPlatform(ResponseCheckPlatform::desktop, subWindow);
        tree->attachTo(view);
        view->resize(1280, 960);
        view->show();
        LayoutBoxResponseCheckViewState* s = view->state();
        if (!s)
            return nullptr;
        // Waits for three things together: the document, a current page and the end of loading.
        // Cases whose document is not meant to open pass document as false, because this wait
        // could then only run out.
        if (document && !vopa_test::waitUntil([&] { return s->pdfDocument && s->current_page && !s->isLoading; }))
            return nullptr;
        return s;
    }
    // The owner's box 9776 in a sub-window with the "DONE" response 9800 (three sketches on page 1)
    // shown over its page; `prepare` may change the box first.
    LayoutBoxResponseCheckViewState* openDoneResponse(const std::function<void(const BoxMainPtr&)>& prepare = {}) {
        // Signs the owner in itself, so callers need no signIn. The prepare callback runs once the
        // box has its responses and before the view exists, so a changed canvas is already in
        // place when the screen asks for its document.
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        if (prepare)
            prepare(box);
        LayoutBoxResponseCheckViewState* s = open(box, true, true);
        if (!s)
            return nullptr;
        // openBoxUserResponse is a coroutine; waitFor keeps the event loop running until it ends.
        // The wait after it covers the page picture and the item layer, which the callers read
        // straight away.
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9800"))}));
        if (!vopa_test::waitUntil([&] { return !view->frame()->pageImage().isNull() && view->frame()->itemLayer(); }))
            return nullptr;
        return s;
    }
    // The screen as the event loop leaves it once its layouts have settled.
    QString shot(const QString& name) {
        QTest::qWait(150);
        return vopa_test::saveGrab(view, name);
    }
    // Counts the document requests in the server's log, each match adding 1. init empties the log,
    // so the number covers the current case only, across all the views it opens.
    qsizetype documentGets() {
        qsizetype n = 0;
        for (const vts::HttpRequest& r : server.api().requests())
            n += r.path == QLatin1String("/getfile");
        return n;
    }
    // Collects the "res" part of each entry sent to the update address, in the order of sending.
    // One request holds an array, so a single request with two entries gives two results here.
    QList<Json> statusUpdates() {
        QList<Json> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == QLatin1String("/updateuserboxresponses"))
                for (const Json& e : Json::parse(r.body.toStdString(), nullptr, false))
                    out << e["res"];
        return out;
    }
    // Keeps the JSON records of the signal server whose connection code is "vts" and drops the
    // rest, so that the first record of the result is one the status cases can examine.
    QList<Json> taskRecords() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts")
                out << r.json;
        return out;
    }

private slots:
    void initTestCase() {
        // The time zone is fixed before anything reads a local time, so the results do not depend
        // on the machine. tzset makes the C library take up the new value.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // The expected texts in the tables are Korean, so the window language is set rather than
        // taken from the system.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The server has to run before its ports are read for the settings below, and before its
        // data is copied.
        QVERIFY(server.start());
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        // The settings point the program at the loopback server. They are put in place before the
        // central services are installed and before the provider tree is made.
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        // Sketch pictures come through the file cache, as in the running program.

        installVopaKitDataSources();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        tree = std::make_unique<VopaProviderTree>(false);
    }
    void init() {
        // Restores the store first and then clears both logs, so the counts of requests and signal
        // records begin at zero for the case.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.signal().clearRecords();
        exits = 0;
    }
    void cleanup() {
        // The view goes first, so that it can start nothing new while the loop below waits for the
        // requests already under way. Deleting a null pointer does nothing, which covers the cases
        // that opened no view.
        delete view.data();
        // Pool syncs and status updates started by the screen end before the next case.
        qsizetype seen = -1;
        // Ends as soon as one round of 150 ms brings no new request. With 5 requests logged, the
        // first round stores 5 and waits; if the log still holds 5 the loop stops, and if it holds
        // 7 another round follows. The limit of 40 rounds caps the wait at about six seconds.
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(150);
        }
        // Emptied after the traffic has ended, so that a late answer does not work on pools that
        // are already being prepared for another case.
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
    }
    // Ends the provider tree at a known point instead of with the test object. cleanup has deleted
    // the last view by then, so no view is left that uses it.
    void cleanupTestCase() { tree.reset(); }

    // ---- rules

    void treeTabs_data() {
        // Room type "1" stands for the public tab, "2" for the personal one, and a non-empty user
        // list adds the friends tab. A form has no tabs, and a received form with approval has the
        // single tab for choosing the approver, even though it has users as receivers.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QStringList>("roomTypes");
        QTest::addColumn<bool>("users");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("form") << "FORM_BOXMESSAGE" << false << QStringList{"1"} << true << QStringList{};
        QTest::newRow("received form with approval")
            << "RCV_FORM_BOXMESSAGE" << true << QStringList{} << true << QStringList{"결재 대상 선택"};
        QTest::newRow("one public room") << "BOXMESSAGE" << false << QStringList{"1"} << false << QStringList{PUB};
        // The room types are given as "2", "1" on purpose: the tabs keep the order public,
        // personal, friends and do not follow the order of the types.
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
        // The box is built in memory with just the fields that the rule reads. The user list is
        // filled only for rows with users, because its being empty or not decides about the
        // friends tab.
        BoxMain box;
        box.type = type;
        box.hasApproval = approval;
        if (users)
            box.receivers->userlist = {QStringLiteral("4372")};
        QTEST(responseCheckTreeTabs(box, {PUB, PER, FR}, roomTypes), "tabs");
    }

    // The callers pass the labels of the window's language: the tabs are chosen by what they stand
    // for, whatever the language.
    void treeTabsInEveryLanguage_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
        QTest::newRow("Vietnamese") << QLocale(QLocale::Vietnamese, QLocale::Vietnam);
        QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea);
    }
    void treeTabsInEveryLanguage() {
        QFETCH(QLocale, locale);
        // The cached language belongs to the whole process, so it is kept here and put back below.
        // The labels are fetched after the switch and are therefore in the row's language.
        const std::optional<QLocale> was = cachedWindowLocale();
        setCachedWindowLocale(locale);
        const QString pub = getLocalizedLabel(QStringLiteral("public_chatlist"));
        const QString per = getLocalizedLabel(QStringLiteral("personal_chatlist"));
        const QString fr = getLocalizedLabel(QStringLiteral("friend"));
        BoxMain box;
        box.type = QStringLiteral("BOXMESSAGE");
        box.receivers->userlist = {QStringLiteral("4372")};
        const QStringList onlyFriends = responseCheckTreeTabs(box, {pub, per, fr}, {});
        const QStringList personal = responseCheckTreeTabs(box, {pub, per, fr}, {QStringLiteral("2")});
        // With the users gone only the room type is left to give a tab, so the public label has to
        // stand alone.
        box.receivers->userlist.clear();
        const QStringList publicOnly = responseCheckTreeTabs(box, {pub, per, fr}, {QStringLiteral("1")});
        // The language is restored before the comparisons and not after them: a failing QCOMPARE
        // returns from the function at once and would leave the row's language set for the
        // following cases.
        setCachedWindowLocale(was);
        QCOMPARE(onlyFriends, QStringList{fr});
        QCOMPARE(personal, (QStringList{per, fr}));
        QCOMPARE(publicOnly, QStringList{pub});
    }

    void contentTabs_data() {
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("userType");
        QTest::addColumn<bool>("fromBoxList");
        QTest::addColumn<bool>("contents");
        QTest::addColumn<QStringList>("tabs");
        // With items in a box that is no form, the owner gets the list, the sheet and the
        // document; staff get no sheet; a student gets the list only when coming from a box list.
        // A form, or a box without items, leaves the document tab alone whoever looks, so the last
        // four rows differ in viewer but not in result.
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
        // A sub-window shows neither layout, even on iPadOS. In a main window the desktop and the
        // phone start with the tree alone, unless the box is a form, while iPadOS shows the tree
        // as a panel. The two results are never true together in these rows.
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
        // The platform travels through the table as an int and is turned back into the enum here.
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
        // The page is 595.28 by 841.89, a ratio of about 0.7071. In a frame of 1000 by 600 the
        // height is the limit: the width is 600 × 0.7071 ≈ 424.25, the left margin (1000 − 424.25)
        // / 2 ≈ 287.88 and the scale 424.25 / 1280 ≈ 0.3314.
        QTest::newRow("1000 x 600, fills the height") << QSizeF(1000, 600) << 424.25 << 600.0 << QPointF(287.88, 0)
                                                      << 0.3314;
        // Here the width is the limit: the height is 600 / 0.7071 ≈ 848.57, the top margin (1000 −
        // 848.57) / 2 ≈ 75.72 and the scale 600 / 1280 = 0.46875.
        QTest::newRow("600 x 1000, fills the width") << QSizeF(600, 1000) << 600.0 << 848.57 << QPointF(0, 75.72)
                                                     << 0.46875;
        // A frame without size cannot hold a page, so size and offset stay as they were. The scale
        // still belongs to the kept width: 10 / 1280.
        QTest::newRow("empty frame keeps the old") << QSizeF(0, 0) << 10.0 << 20.0 << QPointF(1, 2) << 10.0 / 1280;
    }
    void geometry() {
        QFETCH(QSizeF, frame);
        // The old values are unlike any fitted result, so a row that keeps them cannot be mistaken
        // for one that computes new ones.
        BoxPageGeometry old;
        old.pageWidth = 10;
        old.pageHeight = 20;
        old.pdfOffset = QPointF(1, 2);
        const BoxPageGeometry g = boxFitPage(frame, QSizeF(595.28, 841.89), old);
        // The expected sizes in the table are rounded to two decimals, hence the margin of 0.01.
        // The scale is given with more digits and is held to 0.0001 below.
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
        // Turning wraps at both ends: back from page 1 of 3 leads to 3, and on from page 3 leads
        // to 1. boxPageWithin does something else with a page past the end: 4 of 3 becomes page 1,
        // not the last page.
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
        // The owner and the responder see the response. A guardian sees it unless the box belongs
        // to staff. Staff see what a student answered, but a colleague's answer only in a form.
        // Other students see nothing, form or not.
        QTest::newRow("owner") << L{0, 1, 0, 1, 1, 1, 0, 0, 0, 0} << true;
        QTest::newRow("self") << L{1, 0, 0, 1, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("guardian, student owner") << L{0, 0, 1, 0, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("guardian, staff owner") << L{0, 0, 1, 1, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("staff, student responder") << L{0, 0, 0, 1, 1, 0, 0, 0, 0, 0} << true;
        QTest::newRow("staff, staff responder") << L{0, 0, 0, 1, 1, 1, 0, 0, 0, 0} << false;
        QTest::newRow("staff, staff responder, form") << L{0, 0, 0, 1, 1, 1, 0, 0, 0, 1} << true;
        QTest::newRow("student, another student") << L{0, 0, 0, 1, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("student, form") << L{0, 0, 0, 1, 0, 1, 0, 0, 0, 1} << false;
        // In the last three rows the viewer is a non-staff user looking at a staff answer, which
        // would stay hidden otherwise. Having the approval turn, being a forward target or having
        // approved already is each enough to show it.
        QTest::newRow("approval turn") << L{0, 0, 0, 1, 0, 1, 1, 0, 0, 0} << true;
        QTest::newRow("forward target") << L{0, 0, 0, 1, 0, 1, 0, 1, 0, 0} << true;
        QTest::newRow("approver done") << L{0, 0, 0, 1, 0, 1, 0, 0, 1, 0} << true;
    }
    void privacy() {
        QFETCH(QList<bool>, flags);
        ResponsePrivacy p;
        // The order of these pointers has to match the order of the flags named at the table's
        // column. A swapped pair would still compile and would test the wrong rule.
        bool* fields[] = {&p.responderIsMe,    &p.isMyBox,          &p.responderIsFamily, &p.ownerIsTeacher,
                          &p.meIsTeacher,      &p.responderIsTeacher, &p.isMyApprovalTurn, &p.isForwardTarget,
                          &p.isApproverDone,   &p.isFormType};
        // The count covers the whole array and each row lists exactly ten flags. A new flag needs
        // an entry in both and a larger limit here.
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
        // Two markers stand in for a user code. "NONE" means that no position follows the current
        // one, as for order 1 of two approvers. "UNDEFINED" means that the position exists but
        // nobody has been chosen for it, as for the empty second entry.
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
        // Once the status is "DONE" or "REJECTED" nobody has the turn and both codes are
        // "UNDEFINED". What remains is the viewer's role: the approver "a" counts as done, and "z"
        // as a forward target.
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
        // A finished sequence can have an order equal to its length, such as 2 of 2. There is no
        // approver at that position, so the order's user code keeps its default.
        if (order < sequence.size())
            info.approval_order_usercode = sequence.at(order);
        info.isapprovaltarget = sequence.contains(me);
        info.isforwardtarget = me == QLatin1String("z");
        auto mine = std::make_shared<BoxUserResponse>();
        mine->usercode = me;
        mine->status = QStringLiteral("UNREAD");
        // Index of the viewer's own response in the list passed below, which has just this one
        // entry.
        info.this_user_response = 0;
        info.this_user_response_status = mine->status;
        const ResponseCheckApproval a = responseCheckApproval(info, me, {mine}, {});
        QTEST(a.isMyApprovalTurn, "turn");
        QTEST(a.currentApproverCode, "current");
        QTEST(a.nextApproverCode, "next");
        QTEST(a.isApproverDone, "done");
        QTEST(a.isForwardTarget, "forward");
        // markReadAt is the index of the response to mark as read. It is 0, the viewer's own
        // unread response, while the viewer has the turn, and -1 for nothing to mark in the other
        // rows.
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
        // An entry belongs to an item only if page, index and parent index all agree. Item 0 has
        // two matching entries and takes the first. Item 1 stays null because its entry names
        // parent -1 instead of 0. Item 2 matches although its page is written 2.0, and the value
        // keeps its boolean type.
        responseCheckFill(contents, entries);
        QVERIFY(contents[0]["value"] == Json("first"));
        QVERIFY(contents[1]["value"].is_null());
        QVERIFY(contents[2]["value"] == Json(true));
        // An item that lacks some of the indexes is not matched by the entry that lacks them too.
        // Its old value is cleared like that of other unmatched items.
        QVERIFY(contents[3]["value"].is_null());
        // Filling from an empty list clears what the first call wrote. Without this the values of
        // the response shown before would remain under the next one.
        responseCheckFill(contents, Json::array());
        QVERIFY(contents[0]["value"].is_null());
    }

    // ---- the screen over the loopback server

    // The owner's check: tabs, the receiver panel alone, the document once for two openings, a "DONE"
    // response with its values, sketches and name, the pages, and the teardown.
    void ownerOpensAResponse() {
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        // Opened with the defaults, so this is a main window whose document has finished loading.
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
        // Opening a response is what brings in the document column; until then the main window
        // held the receivers alone.
        QVERIFY(!s->isTreeOnly);
        QCOMPARE(s->currentResponse, done);
        QCOMPARE(s->contentTabLabels.last(), getUserNameFromInfomation(*c.PickUserFromPool("1850", "4371")));
        QVERIFY(s->contentTabLabels.last().startsWith(QStringLiteral("정교사")));
        // Index 2 is the document, the last of the owner's three tabs, so the screen has moved
        // there from the response list.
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
        // From page 1 of 2, going back wraps to page 2. That page is 640 by 480, so the ratio
        // changes from about 0.707 to about 1.333.
        s->previousPage();
        QVERIFY(vopa_test::waitUntil([&] { return s->current_page == 2; }));
        QVERIFY(std::abs(s->pageRatio - 640.0 / 480) < 1e-6);
        QCOMPARE(store.sketches.size(), 0); // the response sketched page 1 only
        QCOMPARE(s->pageIndicatorText().endsWith(QStringLiteral("2 / 2")), true);
        s->nextPage();
        QVERIFY(vopa_test::waitUntil([&] { return s->current_page == 1; }));
        QCOMPARE(store.sketches.size(), 3);
        // The document has two pages, so a request for page 5 ends on page 1.
        QCoro::waitFor(s->onPdfPageChanged(5));
        QCOMPARE(*s->current_page, 1);

        // A second opening reads the cached file.
        delete view.data();
        // The old state went away with its view, so the pointer has to be set again before it is
        // used.
        s = open(pooledBox(QStringLiteral("9776")));
        QVERIFY(s);
        QCOMPARE(documentGets(), 1);

        // After dispose: no selection, no rebuilds.
        tree->admin().currentSelectionRTreeNodes = {Json::object()};
        // The first redraw shows that the notice does raise the count while the screen is alive.
        // Only with that known does an unchanged count after dispose() prove that the screen no
        // longer listens.
        const int rebuilds = s->rebuildCount();
        store.boxRedraw();
        QVERIFY(s->rebuildCount() > rebuilds);
        // Called directly while the view still exists, so the count can be read afterwards. Both
        // sources of rebuilds, the box store and the socket service, are then tried.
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
        // Unlike the main window, a sub-window has its document column before any response is
        // opened, and opening one leaves that as it is.
        QVERIFY(!s->isTreeOnly);
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9802"))}));
        // A "WORKING" response: the page without items, the responder named.
        QVERIFY(!s->isTreeOnly);
        QCOMPARE(store.boxes.size(), 0);
        QCOMPARE(s->contentTabLabels.last(), QStringLiteral("윤학생 2-1-3"));
        // The values stay null for this response because it is still being worked on; the sheet
        // must not show its unfinished entries as answers.
        for (const Json& item : *store.boxDocument->contents)
            QVERIFY(item["value"].is_null());
    }

    // Staff opening a form box: the owner's response at once, and the viewer's own unread one done.
    void staffOpensAForm() {
        // The screen reports a status change over the signal connection as well, and the records
        // are read from the signal server further down, so the connection has to stand before the
        // screen opens.
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        signIn(QStringLiteral("4371"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9777"));
        LayoutBoxResponseCheckViewState* s = open(box);
        QVERIFY(s);
        QCOMPARE(s->treeTabLabels, QStringList{});
        // A form box has one content tab, and its text is there without anyone picking a response.
        QCOMPARE(s->contentTabLabels, QStringList{QStringLiteral("방과후 신청서")});
        QVERIFY(!s->isTreeOnly);
        // The test opens no response here. The screen does so by itself, and the status update
        // goes out on its own, so both are awaited together.
        QVERIFY(vopa_test::waitUntil([&] { return s->currentResponse && !statusUpdates().isEmpty(); }));
        QCOMPARE(s->currentResponse->rescode, QStringLiteral("9804"));
        QVERIFY((*store.boxDocument->contents)[0]["value"] == Json("코딩"));
        // Two different responses are involved: 9804 is the one on display, while the update
        // concerns 9805. Mixing them up would mark the displayed one.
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
        // The screen derives the turn from the approval state: the current position holds the
        // signed-in user, and the following one exists but has nobody chosen yet, hence
        // "UNDEFINED".
        QCOMPARE(s->currentApproverCode, QStringLiteral("4371"));
        QCOMPARE(s->nextApproverCode, QStringLiteral("UNDEFINED"));
        QCOMPARE(statusUpdates().size(), 1);
        QCOMPARE(str(statusUpdates().first()["rescode"]), QStringLiteral("9807"));
        // An approver whose turn it is gets "READ" and not "DONE" as in the plain form, since the
        // approval itself is still to be given.
        QCOMPARE(str(statusUpdates().first()["status"]), QStringLiteral("READ"));
        QVERIFY(vopa_test::waitUntil([&] { return !taskRecords().isEmpty(); }));
        QCOMPARE(str(taskRecords().first()["task"]["data"]["status"]), QStringLiteral("READ"));
        // A later opening in the same turn leaves the approver's response alone.
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9806"))}));
        // That something does not happen cannot be awaited, so the test gives a second update 300
        // ms to show up before it counts again.
        QTest::qWait(300);
        QCOMPARE(statusUpdates().size(), 1);
    }

    // Documents that do not open: no hash code asks nothing; a code with "&", "?" and "/" is one query
    // value; bytes that are no PDF leave the document closed and the flags cleared.
    void documentsThatDoNotOpen_data() {
        QTest::addColumn<QString>("hashcode");
        QTest::addColumn<int>("gets");
        // The empty text stands for a canvas without a hash code and becomes nullopt below. The
        // second code is answered without a usable file, the third with a file that does not open
        // as a PDF.
        QTest::newRow("no hash code") << "" << 0;
        QTest::newRow("query characters") << "a&b=c?d/e.pdf" << 1;
        QTest::newRow("not a PDF") << "default" << 1;
    }
    void documentsThatDoNotOpen() {
        QFETCH(QString, hashcode);
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        // The canvas is held by a shared pointer. It is copied before the change, so that the new
        // hash code applies to this box and not to others holding the same canvas.
        box->canvas = std::make_shared<BoxCanvasObject>(*box->canvas);
        box->canvas->hashcode = hashcode.isEmpty() ? std::nullopt : std::optional<QString>(hashcode);
        LayoutBoxResponseCheckViewState* s = open(box, false);
        QVERIFY(s);
        QFETCH(int, gets);
        // documentFile tells the two requested rows apart: it is set for "default", where bytes
        // arrived, and stays empty for the other code. The row without a request has nothing to
        // wait for here.
        if (gets)
            QVERIFY(vopa_test::waitUntil([&] { return documentGets() == gets && !s->isLoading && s->documentFile.has_value() == (hashcode == "default"); }));
        // Leaves time for a repeated request, which the exact count in the next check would
        // reveal.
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
            // The server's parsed query has to give the whole code back. Had the "&" been sent
            // unescaped, the value would end after "a" and the rest would count as another
            // parameter.
            QCOMPARE(get->query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), hashcode);
            QCOMPARE(get->query.queryItemValue(QStringLiteral("content_type")), QStringLiteral("DOCUMENT"));
        }
    }


    // ---- the layout, the banner and the document frame

    void row_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("treeOnly");
        QTest::addColumn<bool>("treePanel");
        QTest::addColumn<bool>("painting");
        // receivers, fills the row, content column, properties
        QTest::addColumn<QList<bool>>("shown");
        using L = QList<bool>;
        const int desk = int(ResponseCheckPlatform::desktop);
        const int phone = int(ResponseCheckPlatform::phone);
        // On the desktop the receivers stand beside the document at 1071 but not at 1070, and the
        // properties show at 721 but not at 720. A form box has no receivers at any width.
        QTest::newRow("1071") << desk << 1071.0 << false << false << false << false << L{1, 0, 1, 1};
        QTest::newRow("1070") << desk << 1070.0 << false << false << false << false << L{0, 0, 1, 1};
        QTest::newRow("form box at 1280") << desk << 1280.0 << true << false << false << false << L{0, 0, 1, 1};
        QTest::newRow("721") << desk << 721.0 << false << false << false << false << L{0, 0, 1, 1};
        QTest::newRow("720") << desk << 720.0 << false << false << false << false << L{0, 0, 1, 0};
        // While only the tree is shown the receivers fill the row and the content column is gone.
        // With a form box even that panel is missing, so the properties are all that is left.
        QTest::newRow("tree only") << desk << 1280.0 << false << true << false << false << L{1, 1, 0, 1};
        QTest::newRow("tree only, form box") << desk << 1280.0 << true << true << false << false << L{0, 0, 0, 1};
        // On the phone the width plays no part: at 1280 the receivers follow the panel flag alone
        // and the properties stay hidden.
        QTest::newRow("phone, panel shown") << phone << 1280.0 << false << false << true << false << L{1, 0, 1, 0};
        QTest::newRow("phone, panel hidden") << phone << 1280.0 << false << false << false << false << L{0, 0, 1, 0};
        // Painting takes the whole row, so all four parts are off although the width would allow
        // them.
        QTest::newRow("painting") << desk << 1280.0 << false << false << false << true << L{0, 0, 0, 0};
    }
    void row() {
        QFETCH(int, platform);
        QFETCH(QList<bool>, shown);
        ResponseCheckRowInputs in;
        in.platform = ResponseCheckPlatform(platform);
        QFETCH(double, width);
        in.width = width;
        QFETCH(bool, form);
        in.isFormBox = form;
        QFETCH(bool, treeOnly);
        in.isTreeOnly = treeOnly;
        QFETCH(bool, treePanel);
        in.showTreePanel = treePanel;
        QFETCH(bool, painting);
        in.paintingMode = painting;
        const ResponseCheckRow r = responseCheckRow(in);
        // The list has the same order as the flags in the table's "shown" column.
        QCOMPARE(QList<bool>({r.receiverPanel, r.receiverFillsRow, r.contentColumn, r.propertiesPanel}), shown);
        QCOMPARE(r.paintingOnly, painting);
        QVERIFY(!r.approvalPanel);
        // The next-approver panel needs the turn, an open next position and the panel opened.
        in.isMyApprovalTurn = true;
        in.nextApproverCode = QStringLiteral("UNDEFINED");
        in.showApprovalPanel = true;
        // The same inputs are reused with just the approval fields added, so the panel appears in
        // each layout of the table except painting. Changing the next approver to "NONE" is enough
        // to remove it again.
        QCOMPARE(responseCheckRow(in).approvalPanel, !painting);
        in.nextApproverCode = QStringLiteral("NONE");
        QVERIFY(!responseCheckRow(in).approvalPanel);
    }

    void banner_data() {
        QTest::addColumn<QString>("status"); // "" for no approval state yet
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("turn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("bottom");
        // The wording depends on who looks: the owner reads that the box was approved or rejected,
        // others that the step is complete. While work goes on, the approver's name stands in
        // front. "DONE" and "APPROVED" are red, a rejection is not.
        QTest::newRow("working, owner") << "WORKING" << true << false << "정교사 결재 중" << false << 5;
        // The distance of 60 leaves room for the approval buttons. It needs the turn, a viewer who
        // is not the owner and a status other than "DONE"; a missing approval state counts as not
        // done. Otherwise the banner sits 5 from the bottom.
        QTest::newRow("working, approver's turn") << "WORKING" << false << true << "정교사 결재 중" << false << 60;
        QTest::newRow("working, another") << "WORKING" << false << false << "정교사 결재 중" << false << 5;
        QTest::newRow("done, owner") << "DONE" << true << false << "승인 되었습니다. " << true << 5;
        QTest::newRow("done, approver") << "DONE" << false << true << "결재 완료" << true << 5;
        QTest::newRow("approved, another") << "APPROVED" << false << false << "결재 완료" << true << 5;
        QTest::newRow("approved, turn kept") << "APPROVED" << false << true << "결재 완료" << true << 60;
        QTest::newRow("rejected, owner") << "REJECTED" << true << false << "반려 되었습니다." << false << 5;
        QTest::newRow("rejected, another") << "REJECTED" << false << false << "반려 완료" << false << 5;
        QTest::newRow("unknown status") << "HOLD" << false << false << "" << false << 5;
        QTest::newRow("no state, turn") << "" << false << true << "" << false << 60;
        QTest::newRow("no state, owner") << "" << true << true << "" << false << 5;
    }
    void banner() {
        QFETCH(QString, status);
        QFETCH(bool, owner);
        QFETCH(bool, turn);
        std::optional<ApprovalInfo> info;
        // An empty status in the table means no approval state at all, which is not the same as a
        // state with an empty status.
        if (!status.isEmpty()) {
            info = ApprovalInfo();
            info->approval_status = status;
        }
        const ResponseCheckBanner b = responseCheckBanner(true, info, owner, turn, QStringLiteral("정교사"));
        QVERIFY(b.shown);
        QTEST(b.text, "text");
        QTEST(b.red, "red");
        QTEST(b.bottom, "bottom");
        // The first argument alone decides whether there is a banner: with false it stays away
        // whatever the row says.
        QVERIFY(!responseCheckBanner(false, info, owner, turn, QString()).shown);
        // Nobody chosen yet: no name, the blank stays.
        if (status == QLatin1String("WORKING"))
            QCOMPARE(responseCheckBanner(true, info, owner, turn, QString()).text, QStringLiteral(" 결재 중"));
    }

    void approvalHandle_data() {
        QTest::addColumn<bool>("hasApproval");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("turn");
        QTest::addColumn<QString>("orderUser");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        // All five conditions hold in this row, and each of the following rows breaks exactly one
        // of them, so a condition dropped from the rule makes one row fail.
        QTest::newRow("all five") << true << "UNDEFINED" << true << "4371" << "WORKING" << true;
        QTest::newRow("no approval") << false << "UNDEFINED" << true << "4371" << "WORKING" << false;
        QTest::newRow("next chosen") << true << "4375" << true << "4371" << "WORKING" << false;
        QTest::newRow("not my turn") << true << "UNDEFINED" << false << "4371" << "WORKING" << false;
        QTest::newRow("another's order") << true << "UNDEFINED" << true << "4375" << "WORKING" << false;
        QTest::newRow("finished") << true << "UNDEFINED" << true << "4371" << "DONE" << false;
    }
    void approvalHandle() {
        QFETCH(bool, hasApproval);
        QFETCH(QString, next);
        QFETCH(bool, turn);
        QFETCH(QString, orderUser);
        QFETCH(QString, status);
        ApprovalInfo info;
        info.approval_order_usercode = orderUser;
        info.approval_status = status;
        QTEST(responseCheckApprovalHandle(hasApproval, info, next, turn, QStringLiteral("4371")), "shown");
        // Without an approval state there is no handle, even for the row where the other
        // conditions hold.
        QVERIFY(!responseCheckApprovalHandle(hasApproval, std::nullopt, next, turn, QStringLiteral("4371")));
    }

    void responseEditMode_data() {
        QTest::addColumn<bool>("hasApproval");
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("target");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("edit");
        // Edit mode is off only when the box has approval, its state is known and the viewer is an
        // approver, a reference user or the owner. Without approval, or before the state is known,
        // it stays on.
        QTest::newRow("no approval") << false << true << true << false << true << true;
        QTest::newRow("no approval state") << true << false << false << false << false << true;
        QTest::newRow("bystander") << true << true << false << false << false << true;
        QTest::newRow("approver") << true << true << true << false << false << false;
        QTest::newRow("reference user") << true << true << false << true << false << false;
        QTest::newRow("owner") << true << true << false << false << true << false;
    }
    void responseEditMode() {
        QFETCH(bool, hasApproval);
        QFETCH(bool, info);
        QFETCH(bool, target);
        QFETCH(bool, forward);
        QFETCH(bool, owner);
        BoxMain box;
        box.hasApproval = hasApproval;
        // The rule is asked for user 4370 below, so this code makes the viewer the owner and the
        // other one makes somebody else the owner.
        box.usercode = owner ? QStringLiteral("4370") : QStringLiteral("4371");
        std::optional<ApprovalInfo> state;
        if (info) {
            state = ApprovalInfo();
            state->isapprovaltarget = target;
            state->isforwardtarget = forward;
        }
        QTEST(responseCheckResponseEditMode(box, state, QStringLiteral("4370")), "edit");
    }

    void sketchControls_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("author"); // "" none, "0" unknown, "me"
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("blue");
        QTest::addColumn<QString>("row"); // "" for no author row
        // The step button needs more than one sketch and sketches that are shown; its label counts
        // from 1, so index 2 reads 3. The author row needs shown sketches and a known author.
        QTest::newRow("one sketch") << 1 << 0 << true << "4371" << "" << "가리기" << true << "정교사";
        QTest::newRow("three, the first") << 3 << 0 << true << "4371" << "스케치 1" << "가리기" << true << "정교사";
        QTest::newRow("three, the third") << 3 << 2 << true << "me" << "스케치 3" << "가리기" << true << "나의 스케치";
        QTest::newRow("three, hidden") << 3 << 1 << false << "4371" << "" << "첨삭 보기" << false << "";
        QTest::newRow("unknown author") << 3 << 0 << true << "0" << "스케치 1" << "가리기" << true << "";
        QTest::newRow("no author") << 1 << 0 << true << "" << "" << "가리기" << true << "";
    }
    void sketchControls() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(bool, show);
        QFETCH(QString, author);
        // Turns the table's short author text into a user: "me" becomes the code 4370, and other
        // texts are used as the code itself. The empty text is passed on as no user at all.
        User user = User::placeholder();
        user.userCode = author == QLatin1String("me") ? QStringLiteral("4370") : author;
        user.userName = author == QLatin1String("4371") ? QStringLiteral("정교사") : QStringLiteral("이담임");
        // This local name hides the class member c for the rest of the function.
        const ResponseCheckSketchControls c = responseCheckSketchControls(
            count, index, show, author.isEmpty() ? nullptr : &user, author == QLatin1String("me"));
        QVERIFY(c.shown);
        QFETCH(QString, step);
        QCOMPARE(c.stepButton, !step.isEmpty());
        QCOMPARE(c.stepLabel, step);
        QTEST(c.toggleLabel, "toggle");
        QTEST(c.toggleBlue, "blue");
        QFETCH(QString, row);
        QCOMPARE(c.authorRow, !row.isEmpty());
        if (!row.isEmpty())
            QVERIFY2(c.authorText.startsWith(row), qPrintable(c.authorText));
        // No controls appear without a chosen sketch, index -1, or without any sketch, count 0,
        // even though an author is given.
        QVERIFY(!responseCheckSketchControls(count, -1, show, &user, false).shown);
        QVERIFY(!responseCheckSketchControls(0, 0, show, &user, false).shown);
    }

    void firstSketchOfPage() {
        const QList<Json> sketches{Json::parse(R"({"usercode":"1","sketch_information":{"pageindex":2,"filename":"a"}})"),
                                   Json::parse(R"({"usercode":"2","sketch_information":{"pageindex":"1","filename":"b"}})"),
                                   Json::parse(R"({"usercode":"3","sketch_information":{"pageindex":1,"filename":"c"}})")};
        // The second sketch has its page as the text "1" and the third as the number 1. Both match
        // page 1 and the first match wins, so the result is index 1. Page 3 has no sketch and
        // gives -1.
        QCOMPARE(responseCheckFirstSketchOf(sketches, 1), 1); // compared as text
        QCOMPARE(responseCheckFirstSketchOf(sketches, 2), 0);
        QCOMPARE(responseCheckFirstSketchOf(sketches, 3), -1);
        QCOMPARE(responseCheckFirstSketchOf({}, 1), -1);
    }

    void zoomLimits() {
        QTransform z;
        const QPointF focus(300, 200);
        // Forty steps of 1.5 would multiply the scale by about eleven million, so the limit is
        // certainly reached and many further steps run against it. The focus point must not drift
        // in those steps either.
        for (int i = 0; i < 40; ++i)
            z = responseCheckZoomed(z, 1.5, focus);
        QCOMPARE(z.m11(), kResponseCheckMaxZoom);
        QVERIFY((z.map(focus) - focus).manhattanLength() < 1e-6); // the point under the pointer stays
        // Twice as many steps, because the way down starts from the upper limit.
        for (int i = 0; i < 80; ++i)
            z = responseCheckZoomed(z, 0.5, focus);
        QCOMPARE(z.m11(), kResponseCheckMinZoom);
        QVERIFY((z.map(focus) - focus).manhattanLength() < 1e-6);
    }

    // The row on the real screen: the receivers alone in the main window, then beside the document at
    // 1071 and hidden at 1070; a form box has no receiver panel at all.
    void screenWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("receivers");
        QTest::addColumn<bool>("properties");
        QTest::newRow("1071") << 1071 << true << true;
        QTest::newRow("1070") << 1070 << false << true;
        QTest::newRow("721") << 721 << false << true;
        QTest::newRow("720") << 720 << false << false;
    }
    void screenWidths() {
        QFETCH(int, width);
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        LayoutBoxResponseCheckViewState* s = open(box);
        QVERIFY(s);
        // The view opens at 1280 and is then resized, so the case also proves that a width change
        // rearranges a screen already on display.
        view->resize(width, 960);
        QVERIFY(vopa_test::waitUntil([&] { return view->width() == width; }));
        // True only for a widget that exists and can be seen; a child of a hidden part counts as
        // not shown.
        const auto shown = [&](const char* name) {
            QWidget* w = view->findChild<QWidget*>(QLatin1String(name));
            return w && w->isVisible();
        };
        // Tree only until a response is opened.
        QVERIFY(shown("responseCheckReceivers"));
        QVERIFY(!shown("responseCheckContent"));
        if (width == 1071)
            QVERIFY(!shot(QStringLiteral("tree_only_1071")).isEmpty());
        // The table's widths matter only from here on. Until a response is opened the receivers
        // are visible even at 720.
        QCoro::waitFor(s->openBoxUserResponse({response(box, QStringLiteral("9800"))}));
        QVERIFY(shown("responseCheckContent"));
        QTEST(shown("responseCheckReceivers"), "receivers");
        QTEST(shown("responseCheckProperties"), "properties");
        QVERIFY(vopa_test::waitUntil([&] { return !view->frame()->pageImage().isNull(); }));
        QVERIFY(!shot(QStringLiteral("main_window_%1").arg(width)).isEmpty());

        delete view.data();
        s = open(pooledBox(QStringLiteral("9777")));
        QVERIFY(s);
        view->resize(width, 960);
        // A form box opens its response without a click, so the wait includes it. The check after
        // it asks for the receiver panel to be absent altogether, not merely hidden.
        QVERIFY(vopa_test::waitUntil([&] { return view->width() == width && s->currentResponse; }));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseCheckReceivers")));
        QVERIFY(shown("responseCheckContent"));
    }

    // A box without its document: the placeholder, and a bottom bar without page buttons or size text.
    void placeholderAndEmptyBottomBar() {
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9776"));
        box->canvas = std::make_shared<BoxCanvasObject>(*box->canvas);
        box->canvas->hashcode.reset();
        // A sub-window is used because its content column is there without a response. The
        // document is not awaited, as there is none.
        LayoutBoxResponseCheckViewState* s = open(box, false, true);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLoading; }));
        // The owner starts on the response list, so the last tab has to be chosen for the frame
        // with its placeholder to come into view. build() then applies this at once.
        s->_contentTabController->setIndex(int(s->contentTabLabels.size()) - 1);
        view->build();
        ResponseCheckPageFrame* frame = view->frame();
        QVERIFY(frame->isPlaceholderShown());
        QVERIFY(!frame->itemLayer());
        // These widgets exist all the time and are only hidden, so each lookup gives a widget that
        // can be asked for its visibility.
        for (const char* name : {"responseCheckPreviousPage", "responseCheckNextPage", "responseCheckPageIndicator",
                                 "responseCheckSizeText"})
            QVERIFY2(!view->findChild<QWidget*>(QLatin1String(name))->isVisible(), name);
        const QImage picture = frame->grab().toImage();
        // The label in light grey near the bottom right corner, the ground near-white elsewhere.
        QCOMPARE(picture.pixelColor(5, 5).rgb(), QColor::fromRgba(0xFFFCFCFE).rgb());
        QVERIFY(!shot(QStringLiteral("placeholder")).isEmpty());
        // With the debug flag on, the size text shows even though no document is open. The flag is
        // global and is therefore put back to false.
        DEBUGFLAG = true;
        view->build();
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseCheckSizeText"))->isVisible());
        DEBUGFLAG = false;
    }

    // The content tabs by label: the list and the sheet before the frame, the frame always last.
    void contentTabsOnScreen_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("owner") << "4370"
                               << QStringList{"responseCheckResponseTree", "responseCheckDataSheet", "responseCheckPageFrame"};
        QTest::newRow("staff") << "4371" << QStringList{"responseCheckResponseTree", "responseCheckPageFrame"};
        QTest::newRow("guardian") << "4374" << QStringList{"responseCheckPageFrame"};
    }
    void contentTabsOnScreen() {
        QFETCH(QString, viewer);
        QFETCH(QStringList, pages);
        signIn(viewer);
        LayoutBoxResponseCheckViewState* s = open(pooledBox(QStringLiteral("9776")), true, true);
        QVERIFY(s);
        // The object names of the stack's pages give their order, which is compared with the table
        // and, by count, with the tab labels.
        auto* stack = view->findChild<QStackedWidget*>(QStringLiteral("responseCheckContentTabView"));
        QStringList names;
        for (int i = 0; i < stack->count(); ++i)
            names << stack->widget(i)->objectName();
        QCOMPARE(names, pages);
        QCOMPARE(s->contentTabLabels.size(), pages.size());
        QCOMPARE(stack->currentWidget()->objectName(), pages.first());
        // Each tab of the bar shows its page.
        // The content tabs' strip, not the receiver panel's.
        auto* strip = view->findChild<QWidget*>(QStringLiteral("responseCheckContentTabs"))->findChild<VopaCustomTabStrip*>();
        QVERIFY(strip);
        // Goes from the last tab to the first. The stack starts on the first page, so in this
        // order each click of a viewer with several tabs changes the page; going forwards, the
        // first click would change nothing.
        for (int i = pages.size() - 1; i >= 0; --i) {
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(i).center().toPoint());
            QCOMPARE(stack->currentWidget()->objectName(), pages[i]);
            // The page indicator and the document information belong to the frame and are visible
            // only while its tab, the last one, is chosen.
            const bool last = i == pages.size() - 1;
            QCOMPARE(view->findChild<QWidget*>(QStringLiteral("responseCheckPageIndicator"))->isVisible(), last);
            QCOMPARE(view->findChild<QWidget*>(QStringLiteral("responseCheckDocumentInformation"))->isVisible(), last);
        }
        if (viewer == QLatin1String("4370"))
            QVERIFY(!shot(QStringLiteral("sub_window_1280")).isEmpty());
    }

    // Three sketches on page 1 of the shown response: stepping, hiding, the author, the address.
    void sketchesOverThePage() {
        // Over the Korean page of the demo documents.
        LayoutBoxResponseCheckViewState* s = openDoneResponse([](const BoxMainPtr& box) {
            box->canvas = std::make_shared<BoxCanvasObject>(*box->canvas);
            box->canvas->hashcode = QStringLiteral("box_document_9500.pdf");
        });
        QVERIFY(s);
        ResponseCheckPageFrame* frame = view->frame();
        // Looked up again at each use, because the controls come and go with the state of the
        // sketches.
        const auto child = [&](const char* name) { return frame->findChild<QWidget*>(QLatin1String(name)); };
        const auto label = [&](const char* name) {
            // The cast relies on these object names being given to custom buttons. A missing
            // button gives an empty text, so a label can be awaited before its button exists.
            auto* b = static_cast<VopaCustomButton*>(child(name));
            return b ? b->label() : QString();
        };
        QVERIFY(vopa_test::waitUntil([&] { return child("responseCheckSketchToggle"); }));
        QCOMPARE(label("responseCheckSketchStep"), QStringLiteral("스케치 1"));
        QCOMPARE(label("responseCheckSketchToggle"), QStringLiteral("가리기"));
        QCOMPARE(static_cast<VopaCustomButton*>(child("responseCheckSketchToggle"))->options().textColor,
                 QColor::fromRgba(0xFF1E88E5));
        QCOMPARE(frame->findChild<QLabel*>(QStringLiteral("responseCheckSketchAuthorName"))->text(),
                 QStringLiteral("나의 스케치"));
        // The signed-in user's code asks for each sketch, whoever drew it.
        const QUrl url(frame->itemLayer()->sketchUrl());
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("usercode")), QStringLiteral("4370"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("type")), QStringLiteral("box"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("code")), QStringLiteral("box_sketch_9800_1.png"));
        // The picture arrives (from the server, or the file cache of an earlier case).
        QVERIFY(vopa_test::waitUntil([&] {
            VopaNetworkImage* image = frame->itemLayer()->sketchImage();
            return image && image->state() == VopaNetworkImage::State::loaded;
        }));
        QVERIFY(!shot(QStringLiteral("done_response_korean_page_sketch_1")).isEmpty());

        // Three steps come back to the first; each names its author.
        const QStringList authors{QStringLiteral("정교사"), QStringLiteral("오교감"), QStringLiteral("나의 스케치")};
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(child("responseCheckSketchStep"), Qt::LeftButton);
            QVERIFY(vopa_test::waitUntil([&] { return child("responseCheckSketchStep"); }));
            // (i + 1) % 3 + 1 gives 2, 3 and 1 for the three clicks.
            QCOMPARE(label("responseCheckSketchStep"), QStringLiteral("스케치 %1").arg((i + 1) % 3 + 1));
            QVERIFY(frame->findChild<QLabel*>(QStringLiteral("responseCheckSketchAuthorName"))->text().startsWith(authors[i]));
            QVERIFY(frame->itemLayer()->sketchUrl().contains(QStringLiteral("box_sketch_9800_%1.png").arg((i + 1) % 3 + 1)));
        }
        // Hidden: no image, no step button, no author; the toggle in black.
        QTest::mouseClick(child("responseCheckSketchToggle"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return label("responseCheckSketchToggle") == QStringLiteral("첨삭 보기"); }));
        QVERIFY(!s->showSketch);
        QVERIFY(!child("responseCheckSketchStep"));
        QVERIFY(!child("responseCheckSketchAuthor"));
        QCOMPARE(static_cast<VopaCustomButton*>(child("responseCheckSketchToggle"))->options().textColor, QColor(Qt::black));
        QVERIFY(frame->itemLayer()->sketchUrl().isEmpty());
        QVERIFY(!shot(QStringLiteral("sketches_hidden")).isEmpty());
        QTest::mouseClick(child("responseCheckSketchToggle"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return s->showSketch && child("responseCheckSketchStep"); }));

        // One sketch by an author the pool does not know: the toggle alone, no author row.
        QList<Json> one{store.sketches.first()};
        one.first()["usercode"] = "99999";
        // -1 means that no sketch is chosen. Setting it before the new list lets the screen choose
        // again from the one sketch now there.
        s->sketchIndex = -1;
        store.setSketches(one);
        QVERIFY(vopa_test::waitUntil([&] { return child("responseCheckSketchToggle") && !child("responseCheckSketchStep"); }));
        QVERIFY(!child("responseCheckSketchAuthor"));
        QCOMPARE(label("responseCheckSketchToggle"), QStringLiteral("가리기"));
        QVERIFY(!shot(QStringLiteral("one_sketch_unknown_author")).isEmpty());
    }

    // The approver whose turn it is: the banner lifted over the buttons, the handle 49 from the top, the
    // next-approver panel only after a tap; the owner sees the banner alone.
    void approvalBannerOnScreen() {
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        signIn(QStringLiteral("4371"));
        LayoutBoxResponseCheckViewState* s = open(pooledBox(QStringLiteral("9778")));
        QVERIFY(s);
        // The turn is known only after the approval state has been worked out, so it is awaited
        // before the layout is built and measured.
        QVERIFY(vopa_test::waitUntil([&] { return s->isMyApprovalTurn; }));
        view->build();
        auto* banner = view->findChild<QWidget*>(QStringLiteral("responseCheckBanner"));
        auto* text = view->findChild<QLabel*>(QStringLiteral("responseCheckBannerText"));
        auto* buttons = view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalButtons"));
        auto* handle = view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalHandle"));
        auto* area = view->findChild<QWidget*>(QStringLiteral("responseCheckDocumentArea"));
        QVERIFY(banner->isVisible() && buttons->isVisible() && handle->isVisible());
        QVERIFY2(text->text().endsWith(QStringLiteral(" 결재 중")) && text->text().startsWith(QStringLiteral("정교사")),
                 qPrintable(text->text()));
        // QRect::bottom() is the last row inside the rectangle, so 1 more is taken off to get the
        // real gap. In an area 800 high, a banner from 700 with a height of 40 has its bottom at
        // 739, and 800 − 739 − 1 = 60.
        QCOMPARE(area->height() - banner->geometry().bottom() - 1, 60);
        QCOMPARE(area->height() - buttons->geometry().bottom() - 1, 5);
        QCOMPARE(area->width() - banner->geometry().right() - 1, 5);
        QCOMPARE(handle->pos(), QPoint(0, 49));
        QVERIFY(view->frame()->approvalLayer());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalPanel"))->isVisible());
        QVERIFY(!shot(QStringLiteral("banner_approver_turn")).isEmpty());
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(12, 32));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalPanel"))->isVisible());
        // The arrow's direction is published as a property, so the test can see that the handle
        // now points the other way.
        QVERIFY(handle->property("pointsLeft").toBool());

        // The widgets found so far die with this view; banner and area are looked up again in the
        // next one.
        delete view.data();
        signIn(QStringLiteral("4370"));
        const BoxMainPtr box = pooledBox(QStringLiteral("9778"));
        s = open(box);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return s->currentResponse != nullptr; }));
        QVERIFY(box->approvalInfo);
        // The owner's screen works out whose turn it is as well, although it offers neither the
        // buttons nor the handle.
        QCOMPARE(s->currentApproverCode, QStringLiteral("4371"));
        view->build();
        banner = view->findChild<QWidget*>(QStringLiteral("responseCheckBanner"));
        area = view->findChild<QWidget*>(QStringLiteral("responseCheckDocumentArea"));
        QVERIFY(banner->isVisible());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalButtons"))->isVisible());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalHandle"))->isVisible());
        QCOMPARE(area->height() - banner->geometry().bottom() - 1, 5);
        QVERIFY(!shot(QStringLiteral("banner_owner_working")).isEmpty());
        // The last approval done: the owner's red banner.
        Json done = *box->approvalInfo;
        done["approval_status"] = "DONE";
        box->approvalInfo = done;
        view->build();
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("responseCheckBannerText"))->text(),
                 QStringLiteral("승인 되었습니다. "));
        QVERIFY(banner->property("red").toBool());
        QVERIFY(!shot(QStringLiteral("banner_owner_done")).isEmpty());
    }

    // The frame's geometry follows a resize, the layers lie over the drawn page, the zoom stops at its
    // limits and every gesture's end rebuilds; a tap clears the selection; the hover flag tells once.
    void frameGeometryZoomTapAndHover() {
        LayoutBoxResponseCheckViewState* s = openDoneResponse();
        QVERIFY(s);
        ResponseCheckPageFrame* frame = view->frame();
        QVERIFY(vopa_test::waitUntil([&] { return !frame->pageImage().isNull() && frame->itemLayer(); }));
        QCOMPARE(frame->pageImage().width(), 2048);
        // True when the state has taken over the frame's present size, the page fills the height
        // and is centred across. It fits only frames wider than the page's own ratio, as both
        // sizes used here are.
        const auto fitted = [&] {
            return s->lastFrameWidth == frame->width() && s->lastFrameHeight == frame->height() &&
                   std::abs(s->pageHeight - frame->height()) < 0.01 &&
                   std::abs(s->pdfOffset.x() - (frame->width() - s->pageWidth) / 2) < 0.01;
        };
        QVERIFY(fitted());
        view->resize(1000, 700);
        QVERIFY(vopa_test::waitUntil(fitted));
        QCOMPARE(frame->itemLayer()->scaleRatio(), s->scaleratio);
        // The item layer covers the whole frame and not just the page, so its coordinates are
        // those of the frame.
        QCOMPARE(frame->itemLayer()->geometry(), frame->rect());

        // Wheel zoom about the pointer, to the limits; each step rebuilds.
        const QPointF at(frame->width() / 2.0, frame->height() / 2.0);
        // sendEvent delivers at once, so zoom and rebuild count can be read directly after the
        // call. A delta of 120 is one notch of a usual wheel, so each call turns it by two.
        const auto wheel = [&](int delta) {
            QWheelEvent e(at, frame->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(frame, &e);
        };
        int rebuilds = s->rebuildCount();
        for (int i = 0; i < 30; ++i)
            wheel(240);
        QCOMPARE(s->zoomController.m11(), kResponseCheckMaxZoom);
        // The count also grows for turns made after the limit was reached, hence at least one
        // rebuild for each of the 30 events.
        QVERIFY(s->rebuildCount() >= rebuilds + 30);
        // The layer's scale is the fitted scale times the zoom; without the zoom the items would
        // not stay over the enlarged page.
        QVERIFY(std::abs(frame->itemLayer()->scaleRatio() - s->scaleratio * kResponseCheckMaxZoom) < 1e-9);
        const QRectF page = frame->pageRect();
        QVERIFY(std::abs(page.width() - s->pageWidth * kResponseCheckMaxZoom) < 0.01);
        for (int i = 0; i < 60; ++i)
            wheel(-240);
        QCOMPARE(s->zoomController.m11(), kResponseCheckMinZoom);
        // The page buttons reset the zoom.
        s->nextPage();
        QCOMPARE(s->zoomController, QTransform());
        // Two page changes one after the other: the newer one stands.
        QCoro::Task<void> first = s->onPdfPageChanged(1);
        QCoro::Task<void> second = s->onPdfPageChanged(2);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(*s->current_page, 2);
        QCOMPARE(*s->current_PageNumber, 2);

        // A drag pans and rebuilds at its end; a tap clears the selection.
        QVERIFY(vopa_test::waitUntil([&] { return s->current_page == 2; }));
        rebuilds = s->rebuildCount();
        // From (20, 20) to (80, 50) the pointer moves by 60 and 30. The zoom was reset by the page
        // button, so the drag's shift can be read directly from the transform.
        QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(20, 20));
        // Built by hand so that it reports the left button as held down during the move, which is
        // what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 50), frame->mapToGlobal(QPointF(80, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &move);
        QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(80, 50));
        QCOMPARE(s->zoomController.dx(), 60.0);
        QCOMPARE(s->zoomController.dy(), 30.0);
        QVERIFY(s->rebuildCount() > rebuilds);
        QVERIFY(!store.boxes.isEmpty());
        // Something has to be selected first, or the empty selection after the tap would prove
        // nothing. Press and release at the same point make it a tap and not a drag.
        store.addSelection(store.boxes.first()->index);
        QVERIFY(!store.selectedBoxes.isEmpty());
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(store.selectedBoxes.isEmpty());

        // The pointer over the frame: the work-space flag, one notice per change.
        int notices = 0;
        const QMetaObject::Connection c = connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [&] { ++notices; });
        // Sets a known start, and the counter is cleared after it so that a notice from this call
        // is not counted.
        store.setWorkSpaceOn(false);
        notices = 0;
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), frame->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(frame, &enter);
        // The second event brings no change and so must bring no notice; the count stays at 1 here
        // and goes to 2 for the pair of leave events.
        QApplication::sendEvent(frame, &enter);
        QVERIFY(store.workSpaceOn());
        QCOMPARE(notices, 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(frame, &leave);
        QApplication::sendEvent(frame, &leave);
        QVERIFY(!store.workSpaceOn());
        QCOMPARE(notices, 2);
        // The store outlives this function while the counter is a local variable, so the
        // connection has to end here.
        disconnect(c);
    }

    // Painting mode leaves the menu bar and the sketch painter.
    void paintingMode() {
        LayoutBoxResponseCheckViewState* s = openDoneResponse();
        QVERIFY(s);
        // The mode is switched in the store and not in the view. The screen learns of it by
        // notice, which is why the painter is awaited.
        store.setPaintingModeFlag(true);
        QVERIFY(vopa_test::waitUntil([&] { return view->findChild<BoxSketchPainter*>(); }));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseCheckRow"))->isVisible());
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseCheckMenuBar"))->isVisible());
        // The shared painter controller has to follow: drawing on and its own zoom off while
        // painting, and no drawing mode once painting has ended.
        QCOMPARE(tree->painting().painterController->freeStyleMode(), VopaFreeStyleMode::draw);
        QVERIFY(!tree->painting().painterController->zoomEnabled());
        QVERIFY(!shot(QStringLiteral("painting_mode")).isEmpty());
        // Also resets what later cases would find, as the store and the painting provider live on
        // after this view.
        store.setPaintingModeFlag(false);
        QVERIFY(vopa_test::waitUntil([&] { return !view->findChild<BoxSketchPainter*>(); }));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseCheckRow"))->isVisible());
        QCOMPARE(tree->painting().painterController->freeStyleMode(), VopaFreeStyleMode::none);
    }

    // Signals that touch neither the box nor its responses render no page and build no sheet again;
    // a changed response does.
    void signalNoticesRebuildOnlyWhatChanged() {
        LayoutBoxResponseCheckViewState* s = openDoneResponse();
        QVERIFY(s);
        const BoxMainPtr box = s->inputs().box;
        ResponseCheckPageFrame* frame = view->frame();
        QVERIFY(vopa_test::waitUntil([&] { return !frame->pageImage().isNull(); }));
        auto* sheet = view->findChild<BoxResponseDataOverView*>();
        QVERIFY(sheet);
        int resets = 0;
        // Each reset of the model means that the data sheet was built again, so this counts the
        // costly work on the sheet's side as renderCount does for the page.
        connect(sheet->model(), &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        const int renders = frame->renderCount();
        const int rebuilds = s->rebuildCount();
        for (int i = 0; i < 20; ++i)
            emit VOPA_SOCKETSERVICE_INSTANCE().changed();
        // Each notice does rebuild the widget tree, 20 for 20. The point is that those rebuilds
        // neither draw the page nor reset the sheet.
        QCOMPARE(s->rebuildCount(), rebuilds + 20);
        QCOMPARE(frame->renderCount(), renders);
        QCOMPARE(resets, 0);
        // The response is changed in place in the object that the box shares, so the screen has to
        // notice a new status and cannot rely on a new pointer.
        response(box, QStringLiteral("9801"))->status = QStringLiteral("DONE");
        emit VOPA_SOCKETSERVICE_INSTANCE().changed();
        // Exactly one reset for one changed response, while the page picture, which does not
        // depend on that response, is not drawn again.
        QCOMPARE(resets, 1);
        QCOMPARE(frame->renderCount(), renders);
    }

    // The closed document and the exit.
    void closeRunsOnExit() {
        signIn(QStringLiteral("4370"));
        LayoutBoxResponseCheckViewState* s = open(pooledBox(QStringLiteral("9776")));
        QVERIFY(s);
        QWidget* close = view->findChild<QWidget*>(QStringLiteral("responseCheckMenuClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // The exit callback may come some time after the click, so the count is retried and not
        // read once.
        QTRY_COMPARE(exits, 1);
        // The exit does not delete the view in this test, so the state can still be read; the
        // document, its controller and the page must all be gone by then.
        QVERIFY(!s->pdfDocument && !s->pdfController && !s->current_page);
        QVERIFY(!vopa_test::saveGrab(view, QStringLiteral("closed")).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included after it.
VOPA_TEST_MAIN(TestLayoutBoxResponseCheckView)
#include "tst_layout_box_response_check_view.moc"
