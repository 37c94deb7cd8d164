/*
 * Tests the rule functions behind the form view with data tables, then clicks through the real
 * view while local API and signal servers record what it sends. initTestCase seeds the server
 * tables once and keeps a snapshot; init loads it again and signs in, so each test starts from the
 * same data. open() shows a form and waits for it, choose() sets the receiver, and sendAndAnswer()
 * clicks send and closes the dialog. View and tests share the provider singletons, so cleanup has
 * to delete the view and let its requests run out before the next test begins.
 */
#include "support/alert_answers.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/room_main_structure.h"
#include "platform/vopa_haptics.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_form_view.h"
#include "vopa_provider_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

// The form-writing view: its rules as tables, and the view over the loopback servers with a school of
// its own (group 1980: the teacher 30500 who writes, the teacher 30501, the student 30502; the 1:1 room
// 31500 of 30500 and 30501, the own room 31501 of 30500, the class room 31502 of all three; the forms
// 33500 with an approval item, owned by 30501, and 33501 without, owned by 30500).
namespace {

using Json = nlohmann::ordered_json;

// A string comes back without quotes and anything else as its JSON text: 9 gives "9" and null
// gives "null". A row without the key therefore compares as "null" in row() and does not throw.
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}
QStringList texts(const Json& list) {
    QStringList out;
    for (const Json& v : list)
        out << str(v);
    return out;
}

// An item: page, index, parent, type, required, value (none for "").
MovableBoxDataPtr item(int page, int index, int parent, const char* type, bool required, const char* value = "") {
    auto b = std::make_shared<MovableBoxData>();
    b->pageindex = page;
    b->index = index;
    b->parentindex = parent;
    b->type = QLatin1String(type);
    b->bnecessity = required;
    b->name = QStringLiteral("item%1").arg(index);
    if (*value)
        b->value = value;
    return b;
}

// The map is made by MovableBoxData::toJson, so a seeded form has the keys the model itself
// writes. The two user lists are added afterwards; a null argument leaves the map as toJson made
// it.
Json itemMap(int index, int parent, const char* type, bool required, Json targets = Json(), Json forwards = Json()) {
    MovableBoxData b;
    b.pageindex = 1;
    b.index = index;
    b.parentindex = parent;
    b.type = QLatin1String(type);
    b.bnecessity = required;
    // Gives names such as "text 0", which sendToOnePerson expects to find again in the form data.
    b.name = QStringLiteral("%1 %2").arg(QLatin1String(type)).arg(index);
    b.px = 120;
    // Items stand 90 apart and are 60 high, so they never overlap: index 0 starts at 160 and index
    // 1 at 250.
    b.py = 160 + 90 * index;
    b.width = 360;
    b.height = 60;
    b.visible = true;
    Json m = b.toJson();
    if (!targets.is_null())
        m["targetusercodes"] = targets;
    if (!forwards.is_null())
        m["forwardsusercodes"] = forwards;
    return m;
}

Json user(const char* code, const char* name, const char* type) {
    // Type "2" is a student, the only kind given a grade, a class and a number here.
    const bool student = std::string(type) == "2";
    return Json{{"groupcode", "1980"}, {"usercode", code},     {"username", name},       {"userdesc", ""},
                {"usergrade", student ? "2" : ""}, {"userclass", student ? "1" : ""}, {"usernumber", student ? "7" : ""},      {"userimage", "default"},
                {"userimagethumb", "default"}, {"userimagebg", "default"}, {"usertype", type}, {"userdept", ""},
                {"userduty", ""},      {"subject", ""},        {"isnew", "0"},           {"userclassold", ""},
                {"usernumberold", ""}, {"relationusercodes", Json::array()}, {"blockedusercodes", Json::array()},
                {"blockersusercodes", Json::array()}, {"userroomour", ""}, {"del_yn", "N"},
                {"email", std::string("u") + code + "@school.example"},
                {"userinserttime", "2026-12-01 09:00:00.000Z"}, {"usermodifytime", "2026-12-01 09:00:00.000Z"}};
}

// The data tables carry contents as bytes; approvalSequences parses them back into JSON.
QByteArray dumped(const Json& j) { return QByteArray::fromStdString(j.dump()); }

// The code also serves as the room's name, and the user count is taken from the member list so
// that the two agree. In the seeds private is "3" for the 1:1 room, "1" for the own room and "0"
// for the class room.
Json room(const char* code, const char* type, const char* priv, Json members, Json info = Json::object()) {
    return Json{{"groupcode", "1980"}, {"roomcode", code}, {"roomname", code}, {"overrideroomname", ""},
                {"displayroomname", code}, {"roomtype", type}, {"private", priv}, {"private_information", info},
                {"roomimage", "default"}, {"overrideroomimage", ""}, {"roomimagethumb", "default"}, {"lastread", ""},
                {"notification", ""}, {"notifications", Json::array()}, {"lastreadinfo", Json::array()},
                {"favorite", false}, {"pined", false}, {"mute", false}, {"membercodes", members},
                {"usercnt", members.size()}, {"insertdate", "2026-12-14 09:00:00.000Z"},
                {"joiningdate", "2026-12-14 09:00:00.000Z"}, {"modifydate", "2026-12-14 10:30:00.000Z"},
                {"del_yn", "N"}};
}

// The pulses asked for, in order.
struct RecordingHaptics : VopaHaptics {
    // Static, because the recorder itself is handed over to VopaHaptics and the test keeps no
    // pointer to it. The list outlives each recorder, so a test has to clear it before use.
    static inline QList<Impact> pulses;
    void impact(Impact kind) override { pulses << kind; }
};

} // namespace

class TestLayoutBoxFormView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The seeded tables as they were at the end of initTestCase. Boxes sent or rows changed by one
    // test disappear when init loads this again.
    Json pristine;
    // The same singletons the view works on: a test sets an item's value through store.boxes and
    // the view sends it.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::unique_ptr<VopaProviderTree> tree;
    // Becomes null if the view is destroyed elsewhere, so the delete in cleanup holds in both
    // cases.
    QPointer<LayoutBoxFormView> view;
    // Counts the calls of the view's exit callback. The callback does not delete the view, so its
    // state can still be read after an exit.
    int exits = 0;

    // Returns a pointer into the live server table, or null if no row has the code. Writing
    // through it changes what the server answers, and adding rows to that table can invalidate it,
    // so initTestCase copies the row before it pushes.
    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // Fills the local pools from the current server tables, limited to group 1980. A test that
    // edits a server row afterwards has to call this again, as badDocument does, or the view would
    // open the old form.
    void signIn(const QString& code) {
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> one = User::fromJson(u); one && one->groupCode == QLatin1String("1980"))
                pool << std::make_shared<User>(*one);
        c.userPool = pool;
        // The signed-in user is the object in the pool, not a second copy. A code that is not in
        // the pool leaves the previous user in place.
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        GroupMain g;
        g.groupCode = QStringLiteral("1980");
        c.userGroups = {g};
        // init calls this before every test, so without clearing the lists each room would be
        // there once more after each test.
        c.publicChatData.clear();
        c.personalChatData.clear();
        for (const Json& r : server.store().table("rooms"))
            if (r.value("groupcode", std::string()) == "1980") {
                // Room type "1" goes to the public chats and every other type to the personal
                // ones.
                const QString type = QString::fromStdString(r.value("roomtype", std::string()));
                auto info = std::make_shared<RoomMain>(*RoomMain::fromJson(r));
                c.roomStructure.add(info);
                auto chat = std::make_shared<VopaChatData>(QStringLiteral("1980"), ChatMessageList{}, info, type);
                (type == QLatin1String("1") ? c.publicChatData : c.personalChatData) << chat;
            }
        store.userBoxPool.clear();
        for (const Json& b : server.store().table("boxes"))
            if (b.value("groupcode", std::string()) == "1980")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    }
    // Returns null when the view has no state or does not get ready in time, so callers check the
    // result first. Pass page = false for a document that cannot be drawn; otherwise the second
    // wait would run out.
    LayoutBoxFormViewState* open(const QString& boxcode, BoxFormPlatform platform = BoxFormPlatform::desktop,
                                 bool page = true, QSize size = QSize(1280, 960)) {
        view = new LayoutBoxFormView([this] { ++exits; }, store.findPooledBox(boxcode));
        // Platform, providers and size are in place before show, so the view starts with them
        // instead of changing afterwards.
        view->setPlatform(platform);
        tree->attachTo(view);
        view->resize(size);
        view->show();
        LayoutBoxFormViewState* s = view->state();
        // cleanup empties store.boxes, so a filled list means that the items of this form have
        // arrived and are not left over from the last test.
        if (!s || !vopa_test::waitUntil([&] { return !s->isLoading && !store.boxes.isEmpty(); }))
            return nullptr;
        // Having a page and having its picture are two steps, so both are awaited before a test
        // looks at the page area.
        if (page && !vopa_test::waitUntil([&] { return s->hasPage() && !view->pageArea()->pageImage().isNull(); }))
            return nullptr;
        return s;
    }
    // Hands the view a picker report directly, so a test needs no open panel. The picker names
    // users with their group in front: 30501 becomes 1980_30501.
    void choose(LayoutBoxFormViewState* s, const QString& usercode) {
        s->onPickerReport(Json{{"usercodes", Json::array({"1980_" + usercode.toStdString()})}});
    }
    QList<vts::HttpRequest> requests(const char* path) { return server.api().requestsTo(QLatin1String(path)); }
    // The connection code tells the kinds of signal apart: the tests look under "vts" for the task
    // signal of a sent box and under "vcm" for chat notices. Records that are not JSON are
    // skipped.
    QList<Json> records(const char* code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == code)
                out << r.json;
        return out;
    }
    // Waits for a send to end with the dialog it shows; the dialog's text.
    QString sendAndAnswer(LayoutBoxFormViewState* s) {
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        const QString text = vopa_test::answerAlert(QStringLiteral("확인"));
        // Waiting after the answer means that the caller finds the state settled and not in the
        // middle of a send.
        vopa_test::waitUntil([&] { return !s->isSending(); });
        return text;
    }
    // isVisible is also false when a parent is hidden, so this covers a hidden navigation bar as
    // well as a label that does not exist.
    bool navigationShown() {
        auto* label = view->pageNavigation()->findChild<QLabel*>(QStringLiteral("boxPageLabel"));
        return label && label->isVisible();
    }
    void grab(const QString& name) {
        // The frame fades a new page in; the picture is taken once it is there.
        QTest::qWait(800);
        vopa_test::saveGrab(view->window(), name);
    }

private slots:
    void initTestCase() {
        // tzset makes the C library take up the new zone at once. Zone and locale are fixed first,
        // so dates and texts do not depend on the machine.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The server has to run before its ports are read into the settings below.
        QVERIFY(server.start());
        Json& users = server.store().table("users");
        users.push_back(user("30500", "김담임", "1"));
        users.push_back(user("30501", "박교감", "1"));
        users.push_back(user("30502", "최학생", "2"));
        Json& rooms = server.store().table("rooms");
        rooms.push_back(room("31500", "2", "3", Json::array({"30500", "30501"}),
                             Json{{"roomcode", "31500"}, {"usercode1", "30500"}, {"usercode2", "30501"},
                                  {"urcode1", "1"}, {"urcode2", "2"}, {"urdelyn1", "N"}, {"urdelyn2", "N"}}));
        rooms.push_back(room("31501", "2", "1", Json::array({"30500"})));
        rooms.push_back(room("31502", "1", "0", Json::array({"30500", "30501", "30502"})));
        // Group and forms are copies of rows the store already holds, with only the fields that
        // matter here replaced. A change to group 1850 or box 9777 therefore reaches these tests
        // too.
        Json groups = *row("groups", "groupcode", "1850");
        groups["groupcode"] = "1980";
        groups["groupname"] = "서식중학교";
        server.store().table("groups").push_back(groups);

        // The canvas of box 9777 is kept, so both forms show its PDF, box_document_9776.pdf, which
        // openingCopiesTheForm checks by name.
        Json form = *row("boxes", "boxcode", "9777");
        form["groupcode"] = "1980";
        form["properties"] = "";
        // An approval item (its first approver left to the sender) with two slots, and a required text.
        Json approval = Json::array({itemMap(0, -1, "text", true), itemMap(1, -1, "approval", true,
                                                                            Json::array({"UNDEFINED", "30502"})),
                                     itemMap(2, 1, "signature", true), itemMap(3, 1, "signature", true)});
        Json a = form;
        a["boxcode"] = "33500";
        a["usercode"] = "30501";
        a["type"] = "PUBLIC_FORM";
        a["title"] = "체험학습 신청서";
        a["contents"] = approval;
        server.store().table("boxes").push_back(a);
        Json b = form;
        b["boxcode"] = "33501";
        b["usercode"] = "30500";
        b["type"] = "PRIVATE_FORM";
        b["title"] = "수업 자료 요청";
        // Item 0 is required and item 1 is not, so a test that wants to send this form only has to
        // fill store.boxes[0].
        b["contents"] = Json::array({itemMap(0, -1, "text", true), itemMap(1, -1, "text", false)});
        server.store().table("boxes").push_back(b);
        // Bytes that are no PDF, under names that must stay inside the documents folder.
        server.store().table("files").push_back(Json{{"code", "w58_garbage.pdf"}, {"content_type", "application/pdf"},
                                                     {"base64", QByteArray("not a pdf \x01\x02\x03 at all").toBase64().toStdString()}});
        // Taken after the last seed. Rows added later than this are gone at the next init.
        pristine = server.store().data();
        // The certificate, the ports and the database come before the provider tree and the first
        // connection, which rely on them.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        tree = std::make_unique<VopaProviderTree>(false);
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 20);
        VopaTiming::setOverride(QStringLiteral("share.nextTarget"), 1);
        // The socket is opened once for all tests. init clears the signal records but does not
        // connect again.
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
    }
    void init() {
        // The tables are loaded before signIn, because signIn builds the user, room and box pools
        // from them.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.signal().clearRecords();
        exits = 0;
        signIn(QStringLiteral("30500"));
    }
    void cleanup() {
        // The view goes first so that it starts nothing new. The loop then waits until the request
        // count stays the same for 100 ms, at most 40 rounds or about four seconds. With 5
        // requests seen and a sixth arriving during the wait, it goes round again. Without this a
        // late request could be counted in the next test.
        delete view.data();
        qsizetype seen = -1;
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(100);
        }
        // Emptied only after the view is gone, since the view works on these lists.
        store.userBoxPool.clear();
        store.boxes.clear();
    }
    void cleanupTestCase() { tree.reset(); }

    // ---- rules

    void pickerRules_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("myType");
        QTest::addColumn<QStringList>("excluded");
        // User types named here are left out, not kept: pickerAndPanel opens a public form with
        // approval, which filters "2" and "3", and the student is not offered.
        QTest::addColumn<QStringList>("filtered");
        // The only row without any limit: even the sender may be chosen.
        QTest::newRow("private form, anyone") << "PRIVATE_FORM" << false << "2" << QStringList{} << QStringList{};
        QTest::newRow("private form with approval") << "PRIVATE_FORM" << true << "1" << QStringList{"me"} << QStringList{};
        // Approval narrows a public form to staff. On a private form, one row up, it takes out
        // just the sender.
        QTest::newRow("public form with approval, staff")
            << "PUBLIC_FORM" << true << "1" << QStringList{"me"} << QStringList{"2", "3"};
        QTest::newRow("public form, staff") << "PUBLIC_FORM" << false << "1" << QStringList{"me"} << QStringList{};
        // A student gets the narrow list even without approval, where staff in the row above may
        // choose every type.
        QTest::newRow("public form, student") << "PUBLIC_FORM" << false << "2" << QStringList{"me"} << QStringList{"2", "3"};
    }
    void pickerRules() {
        QFETCH(QString, type);
        QFETCH(bool, approval);
        QFETCH(QString, myType);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, filtered);
        const BoxFormPickerRules r = boxFormPickerRules(type, approval, QStringLiteral("me"), myType);
        QCOMPARE(r.excludedUserCodes, excluded);
        QCOMPARE(r.filteredUserTypeCodeList, filtered);
    }

    void layoutRules_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("information");
        // On the desktop the flag alone decides, whatever the width, and the information stays in
        // both states.
        QTest::newRow("desktop closed") << int(BoxFormPlatform::desktop) << false << 1280.0 << false << true;
        QTest::newRow("desktop open, narrow") << int(BoxFormPlatform::desktop) << true << 500.0 << true << true;
        // A phone shows the panel when the flag is set or the width reaches 740: with the flag
        // off, 740 shows it and 739 does not.
        QTest::newRow("phone wide") << int(BoxFormPlatform::phone) << false << 740.0 << true << true;
        QTest::newRow("phone at 739") << int(BoxFormPlatform::phone) << false << 739.0 << false << true;
        // The information gives way only when a phone has the panel opened by the flag. The wide
        // phone above shows both, because its flag is off.
        QTest::newRow("phone open") << int(BoxFormPlatform::phone) << true << 400.0 << true << false;
        // iPadOS follows the flag as the desktop does; a width of 1280 does not open the panel by
        // itself.
        QTest::newRow("iPadOS wide, closed") << int(BoxFormPlatform::iPadOS) << false << 1280.0 << false << true;
    }
    void informationLabel() {
        BoxMain doc = BoxMain::reset("1980", "30500");
        // An empty title and no document at all give the same text.
        QCOMPARE(boxFormInformationLabel(false, &doc), QStringLiteral("제목 없음..."));
        QCOMPARE(boxFormInformationLabel(false, nullptr), QStringLiteral("제목 없음..."));
        doc.title = QStringLiteral("가정통신문");
        QCOMPARE(boxFormInformationLabel(false, &doc), QStringLiteral("가정통신문"));
        // The first argument wins over the title. pickerAndPanel sees this text in the view once
        // the tree panel is open.
        QCOMPARE(boxFormInformationLabel(true, &doc), QStringLiteral("문서 정보"));
    }
    void layoutRules() {
        QFETCH(int, platform);
        QFETCH(bool, flag);
        QFETCH(double, width);
        QFETCH(bool, panel);
        QFETCH(bool, information);
        QCOMPARE(boxFormTreePanelVisible(BoxFormPlatform(platform), flag, width), panel);
        QCOMPARE(boxFormShowsInformation(BoxFormPlatform(platform), flag), information);
    }

    void requiredItems_data() {
        QTest::addColumn<QList<MovableBoxDataPtr>>("items");
        QTest::addColumn<int>("blocking");
        using L = QList<MovableBoxDataPtr>;
        // -1 stands for nothing blocking. A required radio never holds up a send, while the text
        // in the next row does.
        QTest::newRow("required radio without value") << L{item(1, 0, -1, "radio", true)} << -1;
        QTest::newRow("required text without value") << L{item(1, 0, -1, "text", true)} << 0;
        QTest::newRow("required text with value") << L{item(1, 0, -1, "text", true, "가")} << -1;
        // Inside a required parent a missing signature is let through but a missing text is not:
        // in the next row item 1, the signature, is passed over and item 2, the text, blocks.
        QTest::newRow("signature inside a required parent")
            << L{item(1, 0, -1, "checkbox", true, "x"), item(1, 1, 0, "signature", true)} << -1;
        QTest::newRow("text inside a required parent")
            << L{item(1, 0, -1, "checkbox", true, "x"), item(1, 1, 0, "signature", true), item(1, 2, 0, "text", true)}
            << 2;
        // Children count only if their parent is required, so the empty text at index 1 does not
        // block here.
        QTest::newRow("children of a parent not required")
            << L{item(1, 0, -1, "checkbox", false), item(1, 1, 0, "text", true)} << -1;
        // A required approval lifts the duty from its children, even from a text that would block
        // under a checkbox.
        QTest::newRow("children of a required approval")
            << L{item(1, 0, -1, "approval", true), item(1, 1, 0, "text", true), item(1, 2, 0, "signature", true)} << -1;
        // Parent 7 is not in the list, so the item is treated like one without a parent and
        // blocks.
        QTest::newRow("a parent naming no item") << L{item(1, 0, 7, "text", true)} << 0;
        // The test passes 2 as the last page, so an item on page 3 is never asked for.
        QTest::newRow("beyond the last page") << L{item(3, 0, -1, "text", true)} << -1;
        // Items 4 and 1 both lack a value and are given in that order. Sorting puts 1 first, so 1
        // is reported.
        QTest::newRow("first failure by index")
            << L{item(1, 4, -1, "text", true), item(1, 1, -1, "number", true)} << 1;
    }
    void requiredItems() {
        QFETCH(QList<MovableBoxDataPtr>, items);
        QFETCH(int, blocking);
        // The items are sorted first, because the check reports the first failure in list order
        // and would otherwise depend on how the items were stored.
        const MovableBoxDataPtr found = boxFormMissingRequired(boxFormSortedItems(items), 2);
        QCOMPARE(found ? int(found->index) : -1, blocking);
    }

    void approvalSequences_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QStringList>("approval");
        QTest::addColumn<QStringList>("forward");
        // UNDEFINED in the first place is replaced by the receiver, passed as "R" below:
        // UNDEFINED, 7 becomes R, 7. The forward list is taken as it is.
        QTest::newRow("first left to the sender")
            << dumped(Json::array({itemMap(0, -1, "text", false),
                                   itemMap(1, -1, "approval", true, Json::array({"UNDEFINED", "7"}), Json::array({"8"}))}))
            << true << QStringList{"R", "7"} << QStringList{"8"};
        // Only the first approver is replaced. In any later place, and in the forward list, the
        // word UNDEFINED stays.
        QTest::newRow("UNDEFINED second stays")
            << dumped(Json::array({itemMap(0, -1, "approval", true, Json::array({"7", "UNDEFINED"}), Json::array({"UNDEFINED"}))}))
            << true << QStringList{"7", "UNDEFINED"} << QStringList{"UNDEFINED"};
        // The null entry is dropped and the number 9 becomes the text "9". The "x" of the second
        // approval item does not appear, so only the first approval item counts.
        QTest::newRow("no forwards, absent and numeric entries")
            << dumped(Json::array({itemMap(0, -1, "approval", true, Json::array({nullptr, 9})),
                                   itemMap(1, -1, "approval", true, Json::array({"x"}))}))
            << true << QStringList{"9"} << QStringList{};
        QTest::newRow("no approval item") << dumped(Json::array({itemMap(0, -1, "text", true)})) << false << QStringList{}
                                          << QStringList{};
    }
    void approvalSequences() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, has);
        QFETCH(QStringList, approval);
        QFETCH(QStringList, forward);
        const BoxFormApproval a = boxFormApproval(Json::parse(contents.toStdString()), QStringLiteral("R"));
        QCOMPARE(a.hasApproval, has);
        QCOMPARE(a.approvalSequence, approval);
        QCOMPARE(a.forwardSequence, forward);
    }

    void noticePersons_data() {
        QTest::addColumn<QStringList>("receivers");
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("persons");
        // The sender is added after the chosen persons, so both sides get a notice. The comparison
        // includes this order.
        QTest::newRow("one person") << QStringList{"30501"} << QStringList{} << QStringList{"30501", "30500"};
        // The sender is already chosen and is not added a second time.
        QTest::newRow("myself") << QStringList{"30500"} << QStringList{} << QStringList{"30500"};
        // Room 31502 has all three as members, so both the person and the sender are reached
        // through the room and nobody is left.
        QTest::newRow("a person in a receiver room") << QStringList{"30501"} << QStringList{"31502"} << QStringList{};
        // 30502 is not a member of room 31500 and stays in the list. 30500 is a member and is not
        // listed.
        QTest::newRow("a room without me") << QStringList{"30502"} << QStringList{"31500"} << QStringList{"30502"};
    }
    void noticePersons() {
        QFETCH(QStringList, receivers);
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, persons);
        UserList users;
        for (const QString& code : receivers)
            users << c.PickUserFromPool("1980", code);
        QList<VopaChatDataPtr> chats;
        for (const QString& code : rooms)
            chats << c.getChatDataByRoomCode(code);
        QStringList got;
        for (const UserPtr& u : boxFormNoticePersons(users, c.currentUser, chats))
            got << u->userCode;
        QCOMPARE(got, persons);
    }

    // The temporary code is drawn again while the store holds it.
    void temporaryCode() {
        store.userBoxPool << std::make_shared<BoxMain>(BoxMain::reset("1980", "30500"));
        store.userBoxPool.last()->boxcode = QStringLiteral("temporary_boxcode_11111");
        // The pool holds 11111, so the first two draws are refused and the third is taken. The
        // empty list afterwards shows that each refusal led to exactly one new draw.
        QList<int> draws{11111, 11111, 22222};
        QCOMPARE(boxFormTemporaryCode(store, [&] { return draws.takeFirst(); }), QStringLiteral("temporary_boxcode_22222"));
        QVERIFY(draws.isEmpty());
    }

    // ---- opening

    // A form of another user: a copy of the signed-in user's under a temporary code and the bracketed
    // title; the pooled form keeps its own. The PDF is shown and the items are the form's, in fill-in mode.
    void openingCopiesTheForm() {
        const BoxMainPtr pooled = store.findPooledBox("33500");
        // Kept as JSON before the view opens, because the view gets the pooled object itself and
        // could change it in place.
        const Json before = pooled->toJson();
        QList<int> draws{45678};
        view = new LayoutBoxFormView([this] { ++exits; }, pooled);
        // Set before show, since the temporary code is drawn while the form opens. The 99999 keeps
        // a further draw from reading an empty list.
        view->setCodeDraw([&] { return draws.isEmpty() ? 99999 : draws.takeFirst(); });
        tree->attachTo(view);
        view->resize(1280, 960);
        // One second of slack, so a timestamp made while opening still counts if it is rounded
        // down.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        view->show();
        LayoutBoxFormViewState* s = view->state();
        QVERIFY(s);
        // Page, items and page picture arrive separately, so all are awaited. Four is the item
        // count of form 33500: text, approval and two signatures.
        QVERIFY(vopa_test::waitUntil([&] {
            return s->hasPage() && !s->isLoading && store.boxes.size() == 4 && !view->pageArea()->pageImage().isNull();
        }));
        const BoxMainPtr doc = s->document();
        QCOMPARE(doc->usercode, QStringLiteral("30500"));
        QCOMPARE(doc->boxcode, QStringLiteral("temporary_boxcode_45678"));
        const QString name = getUserNameFromInfomation(*c.currentUser);
        // Only the beginning is compared here; the whole text the helper returns then goes into
        // the expected title.
        QVERIFY(name.startsWith(QStringLiteral("김담임")));
        QCOMPARE(doc->title, QLatin1Char('[') + name + QStringLiteral("]체험학습 신청서"));
        QCOMPARE(doc->groupcode, QStringLiteral("1980"));
        QVERIFY(doc->insertdate.toLocalTime() >= started && doc->moditydate.toLocalTime() >= started);
        QCOMPARE(doc->canvas->hashcode.value_or(""), QStringLiteral("box_document_9776.pdf"));
        // The approval mark is set on the pooled form, checked further down, and not on the copy
        // at this point.
        QVERIFY(!doc->hasApproval);
        // The form's own record: code, owner, title and items as they were (the view only marks its approval).
        for (const char* key : {"boxcode", "usercode", "title", "type", "contents", "canvas", "moditydate"})
            QCOMPARE(QByteArray::fromStdString(pooled->toJson()[key].dump()), QByteArray::fromStdString(before[key].dump()));
        QVERIFY(pooled->hasApproval);
        QVERIFY(store.isPreviewMode);
        QCOMPARE(view->information()->options().label, doc->title);
        // The usable colour of the send button. badDocument expects the paler 0xFFBABABA when
        // there is no page.
        QCOMPARE(view->sendButton()->contentColor(), QColor::fromRgba(0xFF505050));
        // The approval item is left out in fill-in mode; the text item is a control.
        QVERIFY(vopa_test::waitUntil([&] { return !view->pageArea()->layer()->controls().isEmpty(); }));
        for (BoxInputItem_static* control : view->pageArea()->layer()->controls())
            QVERIFY(control->boxData()->type != QLatin1String("approval"));
        QVERIFY(navigationShown());
        grab(QStringLiteral("box_form_view_1280"));
    }

    // Bytes that are no PDF under a file name from outside: the file stays inside the documents folder,
    // the page area stays empty, the items are loaded and the send is greyed and does nothing.
    void badDocument_data() {
        QTest::addColumn<QString>("hashcode");
        QTest::addColumn<QString>("filename");
        QTest::newRow("climbing out") << "w58_garbage.pdf" << "../../x";
        QTest::newRow("device name") << "w58_garbage.pdf" << "con";
        QTest::newRow("empty") << "w58_garbage.pdf" << "";
        QTest::newRow("download fails") << "w58_missing.pdf" << "form.pdf";
    }
    void badDocument() {
        QFETCH(QString, hashcode);
        QFETCH(QString, filename);
        // Changes the server's row in place. The second signIn below is needed to bring the
        // changed canvas into the box pool that the view opens from.
        Json* b = row("boxes", "boxcode", "33501");
        (*b)["canvas"]["hashcode"] = hashcode.toStdString();
        (*b)["canvas"]["filename"] = filename.toStdString();
        signIn(QStringLiteral("30500"));
        const QString docs = box_pdf_files::applicationDocumentsFolder();
        const QString outside = QDir(docs).absoluteFilePath(QStringLiteral("../../x"));
        // A file left from an earlier run would look like one written outside the folder, so it is
        // removed first.
        QFile::remove(outside);
        // Called without waiting for a page, because these bytes never become one. The items load
        // all the same: two for this form.
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"), BoxFormPlatform::desktop, false);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLoading; }));
        QVERIFY(!s->hasPage());
        QCOMPARE(store.boxes.size(), 2);
        QVERIFY(view->pageArea()->pageImage().isNull());
        QCOMPARE(view->sendButton()->contentColor(), QColor::fromRgba(0xFFBABABA));
        QVERIFY(!navigationShown());
        QVERIFY(!QFileInfo::exists(outside));
        // A receiver is chosen so that a missing one cannot be the reason why nothing is sent.
        choose(s, QStringLiteral("30501"));
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        // A click that does nothing gives no event to wait for, so a short pause leaves time for a
        // wrong request to show up.
        QTest::qWait(100);
        QVERIFY(!s->isSending());
        QVERIFY(requests("/setboxmessage").isEmpty());
    }

    // The embedded picker follows the form's rules; each report is one record, dropped again by the panel
    // tab and by the tree tab.
    void pickerAndPanel() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33500"));
        QVERIFY(s);
        QVERIFY(!view->treePanel()->isVisible());
        QTest::mouseClick(view->panelTab(), Qt::LeftButton);
        QVERIFY(s->isShowTreePanel());
        QVERIFY(view->treePanel()->isVisible());
        QCOMPARE(view->treePanel()->width(), 331);
        QCOMPARE(view->information()->options().label, QStringLiteral("문서 정보"));
        BoxShareToFriendView* picker = view->picker();
        QVERIFY(picker);
        // The picker loads by itself after the panel opens; its rows are complete only once
        // isLoaded is true.
        QVERIFY(vopa_test::waitUntil([&] { return picker->isLoaded(); }));
        QStringList offered;
        for (const BoxFriendRow& r : picker->wholeUserData())
            offered << r.userinfo->userCode;
        // An approval form: neither the sender nor students.
        QCOMPARE(offered, QStringList{"30501"});
        QVERIFY(!picker->selectAllButton());
        // A person picked alone gives a record with no room code and checked false. The group is
        // in front of the user code, as in choose().
        picker->toggleRow(QStringLiteral("1980_30501"));
        QCOMPARE(s->ADCP->currentSelectionRTreeNodes.size(), 1);
        QCOMPARE(QByteArray::fromStdString(s->ADCP->currentSelectionRTreeNodes.first().dump()),
                 QByteArray(R"({"groupcode":"1980","roomcode":null,"checked":false,"userlist":["1980_30501"]})"));
        // A null report is ignored: the record made by the toggle is still there.
        s->onPickerReport(Json());
        QCOMPARE(s->ADCP->currentSelectionRTreeNodes.size(), 1);
        grab(QStringLiteral("box_form_view_panel"));

        // One click closes the panel and the next opens it again; the selection does not survive
        // this.
        QTest::mouseClick(view->panelTab(), Qt::LeftButton);
        QTest::mouseClick(view->panelTab(), Qt::LeftButton);
        QVERIFY(s->ADCP->currentSelectionRTreeNodes.isEmpty());
        choose(s, QStringLiteral("30501"));
        s->_treeTabController->setIndex(0);
        // Called directly as well, so the handler runs even if index 0 was already the current one
        // and setIndex changes nothing.
        s->_treeTabController->indexChanged(0);
        QVERIFY(s->ADCP->currentSelectionRTreeNodes.isEmpty());
    }

    // A private form without approval offers the sender too, and every user type.
    void privateFormPicker() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"));
        QVERIFY(s);
        QTest::mouseClick(view->panelTab(), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return view->picker() && view->picker()->isLoaded(); }));
        QStringList offered;
        for (const BoxFriendRow& r : view->picker()->wholeUserData())
            offered << r.userinfo->userCode;
        // Sorted, because this test is about who is offered and not in which order.
        offered.sort();
        QCOMPARE(offered, QStringList({"30500", "30501", "30502"}));
    }

    void exitByPlatform_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("closed");
        // An empty answer means that no dialog is expected: the desktop closes at once and only a
        // phone asks first.
        QTest::newRow("desktop") << int(BoxFormPlatform::desktop) << QString() << 1;
        QTest::newRow("phone, no") << int(BoxFormPlatform::phone) << QStringLiteral("아니오") << 0;
        QTest::newRow("phone, yes") << int(BoxFormPlatform::phone) << QStringLiteral("네") << 1;
    }
    void exitByPlatform() {
        QFETCH(int, platform);
        QFETCH(QString, answer);
        QFETCH(int, closed);
        // All rows use the same small window, so platform and answer are what separates the
        // results.
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"), BoxFormPlatform(platform), true, QSize(390, 844));
        QVERIFY(s);
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        if (!answer.isEmpty()) {
            // The dialog has to be up before its picture is taken or its button pressed.
            QVERIFY(vopa_test::waitUntil([] { return vopa_test::shownAlert() != nullptr; }));
            if (answer == QStringLiteral("아니오"))
                vopa_test::saveGrab(vopa_test::shownAlert(), QStringLiteral("box_form_view_phone_exit"));
            QCOMPARE(vopa_test::answerAlert(answer), QStringLiteral("편집을 종료하시겠어요?"));
        }
        // For the "no" row this holds at once, as exits starts at 0. The pause and the second
        // check below catch an exit that comes late.
        QVERIFY(vopa_test::waitUntil([&] { return exits == closed; }));
        QTest::qWait(50);
        QCOMPARE(exits, closed);
        // Leaving empties the item list and drops the page, while the document in the store stays.
        // Refusing the dialog keeps all of them.
        QCOMPARE(store.boxes.isEmpty(), closed == 1);
        QCOMPARE(s->hasPage(), closed == 0);
        QVERIFY(store.boxDocument);
    }

    // ---- sending

    // To one colleague: the box message with its approval sequence and form data, the task signal, and two
    // notices (their room and my own); the view stays with the server's code.
    void sendToOnePerson() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33500"));
        QVERIFY(s);
        // Item 0 is the required text. Left empty, it would stop the send with a dialog before any
        // request is made.
        store.boxes[0]->value = "현장 학습";
        choose(s, QStringLiteral("30501"));
        QCOMPARE(sendAndAnswer(s),
                 QStringLiteral("박스메시지를 보냈습니다. 보낸 박스메시지는 채팅방과 보낸 박스 목록에서 확인할 수 있습니다."));
        const QList<vts::HttpRequest> posts = requests("/setboxmessage");
        QCOMPARE(posts.size(), 1);
        const vts::HttpRequest& post = posts.first();
        QCOMPARE(post.formValue("type"), QStringLiteral("FORM_BOXMESSAGE"));
        QCOMPARE(post.formValue("usercode"), QStringLiteral("30500"));
        // The request still carries the temporary code. The checks further down use the document's
        // code, which by then is the one of the server's row.
        QVERIFY(post.formValue("boxcode").startsWith("temporary_boxcode_"));
        // The receivers are sent without the group prefix that the picker report carries:
        // 1980_30501 goes out as 30501.
        QCOMPARE(post.formValue("receivers"), QStringLiteral(R"(["30501"])"));
        const Json entries = Json::parse(post.formValue("formboxresponse").toStdString());
        // All four items are sent in index order, the approval and signature items included,
        // although the fill-in page has no control for the approval.
        QCOMPARE(entries.size(), 4u);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(entries[i]["index"].get<int>(), i);
        QCOMPARE(QByteArray::fromStdString(entries[0].dump()),
                 QByteArray(R"({"pageindex":1,"index":0,"parentindex":-1,"name":"text 0","value":"현장 학습"})"));
        // A signature not yet given is sent as null, not left out, so entries and items keep the
        // same count.
        QVERIFY(entries[2]["value"].is_null());
        // The form names UNDEFINED and 30502 as approvers. The chosen receiver takes the first
        // place, which gives 30501, 30502.
        const Json props = Json::parse(post.formValue("properties").toStdString());
        QCOMPARE(QByteArray::fromStdString(props["approvalsequence"].dump()),
                 QByteArray(R"({"hasapproval":true,"approvalseq":["30501","30502"],"forwardseq":[]})"));
        QCOMPARE(texts(props["receivers"]["userlist"]), QStringList{"30501"});
        // The approval state was computed with the placeholder already replaced.
        QVERIFY(s->document()->approvalInfo);
        QCOMPARE(texts((*s->document()->approvalInfo)["approval"]), QStringList({"30501", "30502"}));
        // The server's rows: the box, one unread response and the sender's own with the form data.
        const Json* sent = row("boxes", "boxcode", s->document()->boxcode);
        QVERIFY(sent);
        QCOMPARE(str((*sent)["type"]), QStringLiteral("FORM_BOXMESSAGE"));
        QStringList answers;
        for (const Json& r : server.store().table("responses"))
            if (str(r["boxcode"]) == s->document()->boxcode)
                answers << str(r["usercode"]) + QLatin1Char(':') + str(r["status"]) + QLatin1Char(':') +
                               QString::number(r["response"].size());
        QCOMPARE(answers, QStringList({"30501:UNREAD:0", "30500:DONE:4"}));
        QCOMPARE(s->sentCount, 1);

        // Signals travel over their own socket and can arrive after the dialog has been answered,
        // so they are awaited, unlike the HTTP requests.
        QVERIFY(vopa_test::waitUntil([&] { return !records("vts").isEmpty(); }));
        const Json task = records("vts").first();
        QCOMPARE(str(task["task"]["data"]["method"]), QStringLiteral("NEW_BOXMESSAGE"));
        QCOMPARE(str(task["task"]["data"]["boxcode"]), s->document()->boxcode);
        // The sender is among the receivers of the task signal, after the chosen person.
        QCOMPARE(texts(task["recievers"]), QStringList({"30501", "30500"}));

        const QList<vts::HttpRequest> notices = requests("/setchatonly");
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].formValue("roomcode"), QStringLiteral("31500"));
        QCOMPARE(notices[1].formValue("roomcode"), QStringLiteral("31501"));
        for (const vts::HttpRequest& n : notices) {
            QCOMPARE(n.formValue("boxcode"), s->document()->boxcode);
            QCOMPARE(n.formValue("message"), QStringLiteral("박스메시지가 도착했습니다.\n") + s->document()->title);
        }
        // Each of the two notices also goes out as a signal of its own.
        QVERIFY(vopa_test::waitUntil([&] { return records("vcm").size() == 2; }));
        // The pooled form is left as it was; the view stays open with the sent box.
        QCOMPARE(store.findPooledBox("33500")->type, QStringLiteral("PUBLIC_FORM"));
        QCOMPARE(exits, 0);
        QVERIFY(s->document()->receivers->userlist == QStringList{"30501"});
    }

    // Who gets a notice: myself once; a person in a chosen room through the room alone.
    void noticeTargets_data() {
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("roomcode");
        QTest::addColumn<QStringList>("rooms");
        // Sending to myself gives one notice in my own room 31501, not one as receiver and one as
        // sender.
        QTest::newRow("myself") << "30500" << QString() << QStringList{"31501"};
        // Room 31502 includes both 30501 and the sender, so it replaces the 1:1 room 31500 and the
        // own room 31501: one notice in place of two.
        QTest::newRow("a person in a receiver room") << "30501" << "31502" << QStringList{"31502"};
    }
    void noticeTargets() {
        QFETCH(QString, person);
        QFETCH(QString, roomcode);
        QFETCH(QStringList, rooms);
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"));
        QVERIFY(s);
        store.boxes[0]->value = "자료";
        // choose() can name only a person, so a selection with a room is written straight into the
        // provider as one record with room code and user list.
        if (roomcode.isEmpty())
            choose(s, person);
        else
            s->ADCP->currentSelectionRTreeNodes = {
                Json{{"groupcode", "1980"}, {"roomcode", roomcode.toStdString()}, {"checked", true},
                     {"userlist", Json::array({"1980_" + person.toStdString()})}}};
        QVERIFY(sendAndAnswer(s).startsWith(QStringLiteral("박스메시지를 보냈습니다.")));
        QStringList got;
        for (const vts::HttpRequest& n : requests("/setchatonly"))
            got << n.formValue("roomcode");
        QCOMPARE(got, rooms);
        // Awaits as many signals as there are rooms, so that none of them arrives during the next
        // test.
        QVERIFY(vopa_test::waitUntil([&] { return records("vcm").size() == rooms.size(); }));
    }

    // A double click sends once.
    void doubleClickSendsOnce() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"));
        QVERIFY(s);
        store.boxes[0]->value = "자료";
        choose(s, QStringLiteral("30501"));
        // All these clicks come before the first dialog is answered, so the later ones meet a send
        // that is still under way.
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTest::mouseDClick(view->sendButton(), Qt::LeftButton);
        QVERIFY(vopa_test::answerAlert(QStringLiteral("확인")).startsWith(QStringLiteral("박스메시지를 보냈습니다.")));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isSending(); }));
        // Time for a second dialog to appear, if one of the extra clicks had started another send.
        QTest::qWait(200);
        QVERIFY(!vopa_test::shownAlert());
        QCOMPARE(requests("/setboxmessage").size(), 1);
        // Two notices belong to one send: the 1:1 room with 30501 and the sender's own room.
        QCOMPARE(requests("/setchatonly").size(), 2);
    }

    // The server fails: the failure dialog, no notices, the temporary code kept.
    void serverFailure() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"));
        QVERIFY(s);
        store.boxes[0]->value = "자료";
        choose(s, QStringLiteral("30501"));
        // Set after the form is open, so that only the send meets the failure.
        server.api().injectFault("/setboxmessage", vts::HttpFault{.status = 500}, 1);
        QCOMPARE(sendAndAnswer(s), QStringLiteral("죄송합니다. 박스메시지 전송을 실패했습니다. 다시 시도해주세요."));
        // One request means that a failed send is not repeated by itself; the user has to click
        // again.
        QCOMPARE(requests("/setboxmessage").size(), 1);
        QVERIFY(requests("/setchatonly").isEmpty());
        QVERIFY(records("vts").isEmpty());
        // The server gave no code, so the document keeps its temporary one, and neither the signal
        // nor the counter reports a send.
        QVERIFY(s->document()->boxcode.startsWith("temporary_boxcode_"));
        QCOMPARE(s->sentCount, 0);
    }

    // What stops a send before the server: no person (also rooms alone), a required item without value.
    void cautions_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("text");
        const QString none = QStringLiteral("수신대상이 없습니다. 친구 목록에서 수신대상을 선택하세요.");
        QTest::newRow("nobody") << QString() << true << false << none;
        QTest::newRow("nobody, on a phone") << QString() << true << true << none;
        // The record names a room but has an empty user list, which counts as no receiver at all.
        QTest::newRow("a room alone") << QStringLiteral("room") << true << false << none;
        // Each row has just one reason to be stopped: here a person is chosen and only the
        // required text is missing, while the rows above have the text filled.
        QTest::newRow("required text empty") << QStringLiteral("30501") << false << false
                                             << QStringLiteral("입력되지 않은 필수 입력항목이 있습니다? 다시 확인해주세요..");
    }
    void cautions() {
        QFETCH(QString, selection);
        QFETCH(bool, filled);
        QFETCH(bool, phone);
        QFETCH(QString, text);
        // Installed before the view opens, and the shared list is cleared, since the rows of this
        // test run one after another.
        VopaHaptics::install(std::make_unique<RecordingHaptics>());
        RecordingHaptics::pulses.clear();
        LayoutBoxFormViewState* s = open(QStringLiteral("33501"), phone ? BoxFormPlatform::phone : BoxFormPlatform::desktop);
        QVERIFY(s);
        if (filled)
            store.boxes[0]->value = "자료";
        if (selection == QLatin1String("room"))
            s->ADCP->currentSelectionRTreeNodes = {
                Json{{"groupcode", "1980"}, {"roomcode", "31502"}, {"checked", true}, {"userlist", Json::array()}}};
        else if (!selection.isEmpty())
            choose(s, selection);
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([] { return vopa_test::shownAlert() != nullptr; }));
        QCOMPARE(vopa_test::shownAlert()->titleText(), QStringLiteral("잠깐만요!"));
        // Pictures are taken while the dialog is still open, hence before the answer below closes
        // it.
        if (!filled) {
            grab(QStringLiteral("box_form_view_required"));
            vopa_test::saveGrab(vopa_test::shownAlert(), QStringLiteral("box_form_view_required_dialog"));
        }
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")), text);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isSending(); }));
        QVERIFY(requests("/setboxmessage").isEmpty());
        // A heavy pulse with the no-receiver dialog on a phone; the desktop has none.
        QCOMPARE(RecordingHaptics::pulses.count(VopaHaptics::Impact::heavy), phone ? 1 : 0);
        // Takes the recorder out again, so later tests do not go on adding pulses to the list.
        VopaHaptics::install(nullptr);
    }

    // The smallest window: a phone 390 wide with the panel open over the page column.
    void smallestSize() {
        LayoutBoxFormViewState* s = open(QStringLiteral("33500"), BoxFormPlatform::phone, true, QSize(390, 700));
        QVERIFY(s);
        // 390 is below the 740 from which a phone shows the panel by itself, so it starts closed
        // and the page with its navigation is visible.
        QVERIFY(!view->treePanel()->isVisible());
        QVERIFY(navigationShown());
        grab(QStringLiteral("box_form_view_phone"));
        QTest::mouseClick(view->panelTab(), Qt::LeftButton);
        QVERIFY(view->treePanel()->isVisible());
        // On a narrow phone the panel and the page navigation are not shown together; the desktop
        // test above has the navigation with the panel closed.
        QVERIFY(!navigationShown());
        QVERIFY(vopa_test::waitUntil([&] { return view->picker() && view->picker()->isLoaded(); }));
        // The window keeps its width: the page column gives way to the panel.
        QCOMPARE(view->width(), 390);
        grab(QStringLiteral("box_form_view_phone_panel"));
    }
};

QTEST_MAIN(TestLayoutBoxFormView)
#include "tst_layout_box_form_view.moc"
