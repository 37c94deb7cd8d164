/*
 * Opens the administration page on a fresh demo school for each test, drives its tree with mouse,
 * keyboard or direct calls, and then compares three things: the page's state, the row widgets and
 * the requests the test server recorded. The fake picture source, file host and clock keep
 * pictures, file choices and times fixed. Most commands end asynchronously, so a test waits for a
 * visible effect, calls settle() and looks its rows up again, because a rebuild of the tree
 * replaces them. init() signs in and then empties the records, so what a test finds there came
 * from its own page.
 */
#include "support/admin_page_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "models/model_invitecode.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_image_source.h"
#include "src/node_widget.h"
#include "src/tree_view.h"
#include "testserver/routes/transfer_routes.h"
#include "testserver/test_server.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"
#include "views/desktop_main/admin/view_vopa_admin_room_tree.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidgetAction>

// The room tree of the administration page against the loopback server: its rows, rates, menus and
// gestures, the room commands and the member nodes' commands as the server received them.
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps the keys in the order of the parsed text, so comparing these lists checks the
// order of a sent map as well as its keys.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// A missing key, a null and a number all give an empty string, and so does a value that is no
// object. A test that must tell null from absent reads the key with at() instead.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Starts from the placeholder user, so fields not set here keep the placeholder's values. The
// group code is that of the demo school, 1001.
UserPtr makeUser(const QString& code, const QString& type, const QString& name) {
    auto u = std::make_shared<User>(User::placeholder());
    u->groupCode = "1001";
    u->userCode = code;
    u->userType = type;
    u->userName = name;
    return u;
}

// The first members are the temporary ones: members(10, 3) marks 학생0 to 학생2 and leaves seven
// registered. The codes run from 8000, and the first name, 학생0, is what the invite titles show.
UserList members(int n, int temporaries) {
    UserList out;
    for (int i = 0; i < n; ++i) {
        UserPtr u = makeUser(QString::number(8000 + i), "2", QStringLiteral("학생%1").arg(i));
        if (i < temporaries)
            u->message = kTemporaryUserMessage;
        out << u;
    }
    return out;
}

// The rows of the open context menu, top to bottom.
QList<QWidget*> menuRows() {
    // Without an open menu the list is empty, which is why the tests wait for rows before they
    // read titles or tap. Actions that carry no widget, such as separators, are passed over.
    QList<QWidget*> rows;
    if (QMenu* menu = vopaContextMenu().menu())
        for (QAction* a : menu->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                rows << w->defaultWidget();
    return rows;
}

QStringList menuTitles() {
    QStringList out;
    for (QWidget* w : menuRows())
        out << w->accessibleName();
    return out;
}

// False means that no row has exactly this title. It returns right after the click and doesn't
// touch the rows again, since a tap can close the menu they belong to.
bool tapMenu(const QString& title) {
    for (QWidget* w : menuRows())
        if (w->accessibleName() == title) {
            QTest::mouseClick(w, Qt::LeftButton);
            return true;
        }
    return false;
}

// A dialog that still exists but is hidden counts as closed, so the tests can wait for null after
// pressing its button.
VopaAlertDialog* openAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Every picture answered at once with a small square; the addresses asked for are kept.
struct CountingImages : VopaImageSource {
    // Keeps repeated addresses too, in the order of the requests. init() empties it for each test.
    QStringList asked;
    // Nothing is awaited, so the picture is ready as soon as the task has run. Addresses
    // containing "room" give a blue square and others an orange one, which tells rooms from people
    // in the saved grabs.
    QCoro::Task<QImage> loadImage(QString url) override {
        asked << url;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(url.contains("room") ? QColor(0x6E, 0xA9, 0xE6) : QColor(0xF2, 0xA6, 0x5A));
        co_return image;
    }
};

// Answers the open dialog with a path and records what it was asked.
struct OpenHost : VopaRecordingFileHost {};

} // namespace

class TestViewVopaAdminRoomTree : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The provider is one shared instance for the whole run: users put into its pool or a changed
    // current group reach the page directly, without a request.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // The server's data as it stood at the start; init() hands it to the sign-in before each test,
    // since tests change the tables.
    Json seed;
    // openAdminPage() gets this list, and the tests read from it the messages the page has shown.
    QStringList snacks;
    // Installed by address as the global picture source, as files is for the file dialogs, so both
    // must be uninstalled before this object goes.
    CountingImages images;
    OpenHost files;
    QTemporaryDir dir;

    std::unique_ptr<LayoutAdminManagerView> openPage() { return openAdminPage(snacks); }

    // Idle means three things at once: no reload running, no request pending and no picture on its
    // way. The events still queued are then handled and the tree is redrawn, so that rows looked
    // up afterwards show the final state. False means that the wait ran out, so callers wrap it in
    // QVERIFY.
    bool settle(LayoutAdminManagerView& view) {
        const bool idle = waitLong(
            [&] {
                return !view.state().reloading() && view.state().pendingRequests() == 0 &&
                       view.treePanel()->pictures()->requestsPending() == 0;
            },
            20000);
        QCoreApplication::processEvents();
        view.redrawNow();
        return idle;
    }

    // Null when the tree shows no row for the room, which the delete test relies on. The pointer
    // is good until the next rebuild, so look it up again after a settle() or a redraw.
    static AdminTreeRoomRow* roomRow(LayoutAdminManagerView& view, const QString& code) {
        for (AdminTreeRoomRow* r : view.treePanel()->roomRows())
            if (r->room()->roomCode == code)
                return r;
        return nullptr;
    }

    // A member of two rooms has a row under each, so the filter goes by the row's room and not by
    // the member. Rooms that are folded give an empty list.
    static QList<AdminTreeMemberRow*> memberRowsOf(LayoutAdminManagerView& view, const QString& code) {
        QList<AdminTreeMemberRow*> out;
        for (AdminTreeMemberRow* r : view.treePanel()->memberRows())
            if (r->room()->roomCode == code)
                out << r;
        return out;
    }

    // Climbs from the row to the tree node that wraps it; leaf state and arrow belong to the node,
    // not to the row.
    static vopa_tree::NodeWidget* nodeOf(QWidget* row) {
        for (QWidget* w = row; w; w = w->parentWidget())
            if (auto* n = qobject_cast<vopa_tree::NodeWidget*>(w))
                return n;
        return nullptr;
    }

    // The map travels as JSON text inside the form field roominfo. A negative index takes the
    // latest request. Text that doesn't parse gives a discarded value instead of an exception, and
    // no request at all gives null, so the comparison that follows fails with a readable message.
    Json sentRoomInfo(int at = -1) {
        const auto list = server.api().requestsTo("/updateroominfo");
        if (list.isEmpty())
            return Json();
        return Json::parse(list.at(at < 0 ? list.size() - 1 : at).formValue("roominfo").toStdString(), nullptr, false);
    }

    // For the paths whose whole body is JSON, unlike the form field that sentRoomInfo() unpacks.
    // It reads the latest request, so call it after the command has reached the server.
    Json sentJson(const char* path) {
        const auto list = server.api().requestsTo(QString::fromLatin1(path));
        return list.isEmpty() ? Json() : Json::parse(list.last().body.toStdString(), nullptr, false);
    }

    // A reference into the server's live data: a change through it shows in later answers. Pushing
    // to the table can move its records, so don't hold a reference to one across a push.
    Json& table(const char* name) { return server.store().table(name); }

    // Temporary members of the demo school's rooms, in the server's list and the user pool.
    void addTemporaryMembers(const QString& roomcode, int count, int from) {
        // Each record is a copy of the second one in the table with its own code, name and rooms;
        // at(1) throws if there are fewer than two. The rooms are a comma list, so "3001,4370"
        // puts one person into both.
        for (int i = 0; i < count; ++i) {
            const QString code = QString::number(from + i);
            Json t = table("tempusers").at(1);
            t["usercode"] = code.toStdString();
            t["username"] = QStringLiteral("임시%1").arg(from + i).toStdString();
            t["userroomour"] = roomcode.toStdString();
            table("tempusers").push_back(t);
            UserPtr u = std::make_shared<User>(*User::fromJson(t));
            // The mark that makes a member temporary is set on the pool's user here. Adding both
            // the record and the user before the page opens lets the first load find them.
            u->message = kTemporaryUserMessage;
            c.userPool << u;
        }
    }

    // An empty result means that the file could not be opened. The bytes are flushed when the
    // local QFile closes at the return. Name and content are independent, so a test can store PNG
    // bytes under another extension.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return f.fileName();
    }

    // Waits on a loaded machine: roomy limits, never a fixed sleep.
    static bool waitLong(const std::function<bool()>& pred, int timeoutMs = 60000) {
        // 60 seconds is the lower bound whatever the caller passes: the 5000 of the long presses
        // and the 20000 of settle() both become 60000. The wait ends as soon as the condition
        // holds, so the bound costs time just on failure.
        return vopa_test::waitUntil(pred, std::max(timeoutMs, 60000));
    }

    // The menu opened by a secondary tap and the one opened by a long press.
    static void bothMenus() {
        // Shared by the tests that run once for each way of opening the room menu; they pass the
        // flag on to openRoomMenu().
        QTest::addColumn<bool>("longPress");
        QTest::newRow("secondary tap") << false;
        QTest::newRow("long press") << true;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // Taken before the first test runs, so it holds the untouched demo school.
        seed = server.store().data();
        DEBUGFLAG = true;
        VopaImageSource::install(&images);
        VopaFileHost::install(&files);
        QVERIFY(dir.isValid());
    }

    void cleanupTestCase() {
        // Closes the socket while the test server is still running, as the server is a member and
        // goes with this object. Only then are the installed replacements taken out.
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        VopaImageSource::install(nullptr);
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }

    // The sign-in comes first because it makes requests of its own; the records are emptied after
    // it. Faults are cleared as well, so that one injected by the previous test can't hit this
    // one.
    void init() {
        signInToDemoSchool(server, seed);
        inviteCodeListResult.clear();
        snacks.clear();
        images.asked.clear();
        files.openAnswers.clear();
        files.openRequests.clear();
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
        // The clock stands still at this moment, which is why the tests can expect "2026-12-16
        // 14:05:30.250" to the millisecond.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 16), QTime(14, 5, 30, 250))));
    }

    void cleanup() {
        // A failed check leaves its test at once, maybe with a menu still open, and the next test
        // would then find the old rows in menuRows().
        if (vopaContextMenu().isOpen())
            vopaContextMenu().close();
        QCoreApplication::processEvents();
    }

    // The root row counts the member rows and the rooms; without rooms the root has no arrow.
    void rootText() {
        QCOMPARE(adminTreeRootText(25, 3), QString("전체 구성원 (25명, 방 3개 )"));
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminTreeRootRow* root = view->treePanel()->rootRow();
        QVERIFY(root);
        // The first number is that of member rows in the table, not the sum over the rooms, where
        // a member of two rooms would count twice.
        QCOMPARE(root->text(), QString("전체 구성원 (%1명, 방 %2개 )").arg(s.memberRows.size()).arg(s.ourRooms.size()));
        // The root is open after the first load: the rooms show, their members don't.
        QCOMPARE(view->treePanel()->roomRows().size(), s.ourRooms.size());
        QVERIFY(view->treePanel()->memberRows().isEmpty());
        // The first page goes before the table is changed, so that the second one starts from its
        // own load.
        view.reset();

        Json& rooms = table("rooms");
        // Moving the rooms of type 1 to another group leaves the school without rooms of its own
        // while its members stay.
        for (Json& r : rooms)
            if (r.value("roomtype", "") == "1")
                r["groupcode"] = "9999";
        auto bare = openPage();
        QVERIFY(bare);
        root = bare->treePanel()->rootRow();
        QVERIFY(root->text().endsWith("방 0개 )"));
        QVERIFY(nodeOf(root)->isLeaf());
        // The cast gives null both for a missing arrow and for a spacer in its place, so the check
        // says that there is nothing to click.
        QVERIFY(!qobject_cast<QToolButton*>(nodeOf(root)->arrow()));
    }

    // The rate is the share of registered members: 3 with 1 temporary leave 2 of 3, shown as 67,
    // and 199 of 200 shows as 100. For 7 of 100 the expected value is 8. In these rows 70 is blue,
    // 67 and 50 are light red, and 8 and 0 are pink.
    void rateTable_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("temporaries");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("2 of whom 1") << 2 << 1 << 50 << " 50%" << "#ee7575";
        QTest::newRow("3 of whom 1") << 3 << 1 << 67 << " 67%" << "#ee7575";
        QTest::newRow("10 of whom 3") << 10 << 3 << 70 << " 70%" << "#2196f3";
        QTest::newRow("4 of whom 4") << 4 << 4 << 0 << " 0%" << "#e91e63";
        QTest::newRow("100 of whom 93") << 100 << 93 << 8 << " 8%" << "#e91e63";
        QTest::newRow("200 of whom 1") << 200 << 1 << 100 << " 100%" << "#2196f3";
        // With nobody temporary the rate is 100 but no text is shown, so a fully registered room
        // has a plain row.
        QTest::newRow("no temporary member") << 5 << 0 << 100 << "" << "#2196f3";
        // A room with nobody gets 0 and no text; no share is worked out of zero members.
        QTest::newRow("no member") << 0 << 0 << 0 << "" << "#e91e63";
    }
    void rateTable() {
        QFETCH(int, n);
        QFETCH(int, temporaries);
        QFETCH(int, rate);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const AdminInvolvementRate r = involvement_rate_widgt(members(n, temporaries));
        QCOMPARE(r.rate, rate);
        QCOMPARE(r.text, text);
        QCOMPARE(r.colour.name(), colour);
    }

    // A room without members: its name in red italics, no count, no rate, no arrow, no invite entry.
    void emptyRoomStyle() {
        auto view = openPage();
        QVERIFY(view);
        // 3900 is the demo room without members; 3002, the staff room, is checked beside it so
        // that each property is seen both ways.
        AdminTreeRoomRow* empty = roomRow(*view, "3900");
        AdminTreeRoomRow* staff = roomRow(*view, "3002");
        QVERIFY(empty && staff);
        QVERIFY(empty->emptyRoom());
        QCOMPARE(empty->countText(), QString());
        QCOMPARE(empty->rate().text, QString());
        QCOMPARE(empty->closingText(), QString(" "));
        QVERIFY(nodeOf(empty)->isLeaf());
        QVERIFY(!staff->emptyRoom());
        // The count opens a bracket that the rate may follow; closingText() closes it. With nobody
        // in the room there is no bracket, so its closing text is a single space.
        QCOMPARE(staff->countText(), QString(" (%1명").arg(staff->room()->members.size()));
        QCOMPARE(staff->closingText(), QString(") "));
        QVERIFY(!nodeOf(staff)->isLeaf());
        // The entries are read from the room itself, without opening a menu. The invite entry is
        // the one that needs members, so three are left.
        QStringList titles;
        for (const AdminTreeMenuEntry& e : adminRoomMenuEntries(*empty->room()))
            titles << e.title;
        QCOMPARE(titles, (QStringList{"방 이미지 변경", "방 이름 변경", "방 삭제"}));
        // The pixels: the empty room's name is red.
        const QImage shot = empty->grab().toImage();
        bool red = false;
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 40; x < shot.width() && !red; ++x) {
                // Red needs a high red value with green and blue both under 120. The picture
                // squares don't pass: the blue one has red 110 and the orange one green 166. The
                // scan stops at the first hit.
                const QColor px = shot.pixelColor(x, y);
                red = px.red() > 200 && px.green() < 120 && px.blue() < 120;
            }
        QVERIFY(red);
    }

    void inviteEntryTitles_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("title");
        // With one member the title has the name alone; from two on it adds how many others there
        // are, so 3 gives "외 2명".
        QTest::newRow("one member") << 1 << "초대코드 생성 (학생0)";
        QTest::newRow("three members") << 3 << "초대코드 생성 (학생0 외 2명)";
        QTest::newRow("five members") << 5 << "초대코드 생성 (학생0 외 4명)";
    }
    void inviteEntryTitles() {
        QFETCH(int, n);
        QFETCH(QString, title);
        RoomMain room;
        room.members = members(n, 0);
        QCOMPARE(adminRoomInviteTitle(room), title);
        // The menu must show this same title, and as its last entry.
        QCOMPARE(adminRoomMenuEntries(room).last().title, title);
    }

    // The name line and the caption depend on the type: 1 gives the subject behind the name and
    // department and duty below, 2 gives grade-class-number below, 3 names the people related to
    // the user. Other types and an empty one use the same number caption as a student.
    void captionTable_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QString>("duty");
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QString>("nameLine");
        QTest::addColumn<QString>("caption");
        const QStringList none;
        QTest::newRow("staff, department and duty") << "1" << "교무실" << "교감" << none << "이교감 국어" << "교무실 / 교감";
        QTest::newRow("staff, department alone") << "1" << "과학부" << "" << none << "이교감 국어" << "과학부";
        QTest::newRow("staff, duty alone") << "1" << "" << "주무관" << none << "이교감 국어" << "주무관";
        QTest::newRow("staff, neither") << "1" << "" << "" << none << "이교감 국어" << "";
        QTest::newRow("student") << "2" << "" << "" << none << "이교감" << "3-2-7";
        QTest::newRow("general, nobody related") << "3" << "" << "" << none << "이교감 (일반)" << "";
        QTest::newRow("general, one student") << "3" << "" << "" << QStringList{"s1"} << "이교감 (일반)" << "김가 1-1-1 의 보호자";
        // "김가 1-1-1,나나 2-3-14 의 보호자" is 24 characters.
        QTest::newRow("general, two students") << "3" << "" << "" << QStringList{"s1", "s2"} << "이교감 (일반)"
                                               << "김가 1-1-1,나나 2-3-14 의...";
        // The staff member wins over the student although the student comes first in the list, and
        // the wording changes from 보호자 to 가족.
        QTest::newRow("general, staff and a student") << "3" << "" << "" << QStringList{"s1", "t1"} << "이교감 (일반)"
                                                      << "박교사 수학 의 가족";
        QTest::newRow("another type") << "relation" << "" << "" << none << "이교감 (기타))" << "3-2-7";
        QTest::newRow("no type") << "" << "" << "" << none << "이교감 (기타))" << "3-2-7";
        // 20 characters stay whole; 21 lose their last and get "...".
        QTest::newRow("caption of 20") << "1" << "가나다라마바사아자차" << "카타파하가나다" << none << "이교감 국어"
                                       << "가나다라마바사아자차 / 카타파하가나다";
        // 10 characters, 3 for " / " and 8 more make 21, one over the limit.
        QTest::newRow("caption of 21") << "1" << "가나다라마바사아자차" << "카타파하가나다라" << none << "이교감 국어"
                                       << "가나다라마바사아자차 / 카타파하가나다...";
    }
    void captionTable() {
        QFETCH(QString, type);
        QFETCH(QString, dept);
        QFETCH(QString, duty);
        QFETCH(QStringList, relations);
        QFETCH(QString, nameLine);
        QFETCH(QString, caption);
        // The user under test holds just the codes of its relations. The names come from the user
        // pool, so these three must be in it before the text is built.
        UserPtr s1 = makeUser("7101", "2", "김가");
        s1->usergrade = "1", s1->userclass = "1", s1->usernumber = "1";
        UserPtr s2 = makeUser("7102", "2", "나나");
        s2->usergrade = "2", s2->userclass = "3", s2->usernumber = "14";
        UserPtr t1 = makeUser("7103", "1", "박교사");
        t1->subject = "수학";
        c.userPool << s1 << s2 << t1;
        UserPtr u = makeUser("7100", type, "이교감");
        u->subject = "국어";
        u->userdept = dept;
        u->userduty = duty;
        // Grade, class and number are set for each type, so the rows where they don't appear show
        // that staff and general users leave them out.
        u->usergrade = "3", u->userclass = "2", u->usernumber = "7";
        // The table's short names stand for the codes 7101, 7102 and 7103. The order of the list
        // is kept, which the staff-and-student row needs.
        for (const QString& r : relations)
            u->relationUserCodes << (r == "s1" ? "7101" : r == "s2" ? "7102" : "7103");
        const AdminMemberNodeText t = adminMemberNodeText(*u);
        QCOMPARE(t.nameLine, nameLine);
        QCOMPARE(t.caption, caption);
        QVERIFY(!t.temporary);
        // A shortened caption has 20 characters and the three dots, 23 in all.
        if (caption.endsWith("..."))
            QCOMPARE(caption.size(), 23);
        // The message alone makes the difference: the same user turns temporary with no other
        // field changed.
        u->message = kTemporaryUserMessage;
        QVERIFY(adminMemberNodeText(*u).temporary);
    }

    // The members hang from one guide line that ends at the last; temporary members are red italic
    // in every room, and the rates come in their three colours.
    void memberNodesAndRates() {
        // 3001: 4 registered and one temporary member who is in 4370 too: 80, blue. 3002: 2001, 2002
        // and 2004 (whose temporary record notes the room) with 2 temporary: 60, light red. 4370: 4
        // registered of 10: 40, pink.
        addTemporaryMembers("3001,4370", 1, 2911);
        // Both go into one room: the codes 2921 and 2922.
        addTemporaryMembers("3002", 2, 2921);
        addTemporaryMembers("4370", 5, 2931);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // Member rows exist just for open rooms, so the tree is opened first and the rows are
        // looked up after it has settled.
        s.expandTree();
        QVERIFY(settle(*view));
        // Four of 5 registered is 80, three of 5 is 60 and four of 10 is 40, one room for each
        // colour.
        const QList<std::tuple<QString, QString, QString, QString>> rates{
            {"3001", " (5명", " 80%", "#2196f3"}, {"3002", " (5명", " 60%", "#ee7575"}, {"4370", " (10명", " 40%", "#e91e63"}};
        for (const auto& [code, count, rate, colour] : rates) {
            QCOMPARE(roomRow(*view, code)->countText(), count);
            QCOMPARE(roomRow(*view, code)->rate().text, rate);
            QCOMPARE(roomRow(*view, code)->rate().colour.name(), colour);
        }
        const QList<AdminTreeMemberRow*> rows = memberRowsOf(*view, "3001");
        QCOMPARE(rows.size(), 5);
        // The flag is per room: the last row of each room ends its own line, whatever follows in
        // the tree.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i)->isLast(), i == rows.size() - 1);
        QStringList temporaryRooms;
        // The codes starting with 29 are the ones added above, which separates them from the demo
        // school's members in every open room.
        for (AdminTreeMemberRow* r : view->treePanel()->memberRows())
            if (r->member()->userCode.startsWith("29")) {
                QVERIFY(r->texts().temporary);
                temporaryRooms << r->room()->roomCode;
            } else {
                QVERIFY(!r->texts().temporary);
            }
        // The person in both rooms gives 2 rows, the pair in 3002 gives 2 and the five in 4370
        // give 5, so 9 rows stand for 8 people. Room 4370 has its five and the shared one, 6.
        QCOMPARE(temporaryRooms.size(), 9);
        QCOMPARE(temporaryRooms.count("4370"), 6);
        // The last row's line stops in the middle and turns into the tick; the others run through.
        const QImage last = rows.last()->grab().toImage();
        const QImage other = rows.first()->grab().toImage();
        // The line colour is not compared exactly: a pixel counts as line when it is fairly opaque
        // and darker than a light grey.
        const auto dark = [](const QImage& img, int x, int y) {
            const QRgb px = img.pixel(x, y);
            return qAlpha(px) > 100 && qGray(px) < 200;
        };
        // Three points tell the shapes apart: (0, 5) lies on the line near the top, (10, 23) on
        // the tick at half height and (0, 40) on the part that the last row leaves out.
        QVERIFY(dark(last, 0, 5) && dark(last, 10, 23) && !dark(last, 0, 40));
        QVERIFY(dark(other, 0, 5) && dark(other, 0, 40) && !dark(other, 10, 23));
        vopa_test::saveGrab(view.get(), "admin_room_tree_expanded");
        s.collapseTree();
        view->redrawNow();
        vopa_test::saveGrab(view.get(), "admin_room_tree_collapsed");
    }

    // "모두 접기" keeps the root open; "모두 펴기" opens every room and survives a reload; the tree is
    // rebuilt only when what it shows changes.
    void collapseAndExpand() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminRoomTreePanel* panel = view->treePanel();
        // Counts how often the panel has built its rows anew. Redraws and a newly opened sheet
        // must leave it alone, since the tree shows neither.
        const int builds = panel->builds();
        for (int i = 0; i < 3; ++i)
            view->redrawNow();
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        QCOMPARE(panel->builds(), builds);

        // Summed over the rooms and not over the people, because the open tree has one row for
        // each membership.
        int everyMember = 0;
        for (const RoomMainPtr& r : s.ourRooms)
            everyMember += int(r->members.size());
        QWidget* area = panel->treeArea();
        // Ten pixels above the lower edge is the empty area below the rows, so this also shows
        // that the root menu opens away from the root row.
        QTest::mouseClick(area, Qt::RightButton, {}, QPoint(150, area->height() - 10));
        QVERIFY(waitLong([] { return menuRows().size() == 3; }));
        QCOMPARE(menuTitles(), (QStringList{"우리의 방 만들기", "모두 접기", "모두 펴기"}));
        vopa_test::saveGrab(vopaContextMenu().menu(), "admin_tree_root_menu");
        QVERIFY(tapMenu("모두 펴기"));
        // The menu changes the tree's state; the rows follow with a redraw. The condition
        // therefore redraws each time before it counts.
        QVERIFY(waitLong([&] {
            view->redrawNow();
            return panel->memberRows().size() == everyMember;
        }));
        // Opening all rooms at once costs one rebuild, not one per room.
        QCOMPARE(panel->builds(), builds + 1);
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QCOMPARE(panel->memberRows().size(), everyMember);

        // The area is asked for again, as the reload in between may have rebuilt the tree.
        QTest::mouseClick(panel->treeArea(), Qt::RightButton, {}, QPoint(150, panel->treeArea()->height() - 10));
        QVERIFY(waitLong([] { return menuRows().size() == 3; }));
        QVERIFY(tapMenu("모두 접기"));
        QVERIFY(waitLong([&] {
            view->redrawNow();
            return panel->memberRows().isEmpty();
        }));
        QCOMPARE(panel->roomRows().size(), s.ourRooms.size());
        // All rooms still show after folding, so the root itself must still be open; tree_main is
        // its key.
        QVERIFY(s.treeController.isNodeExpanded(vopa_tree::TreeNodeKey::value("tree_main")));
    }

    // Taps open or select sheets; a secondary tap on a room row opens only the room menu, on the root
    // row the root menu; a long press opens its menu where it pressed.
    void gesturesAndMenus() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminRoomTreePanel* panel = view->treePanel();
        // The first tap adds a sheet behind the one already there and selects it. The tap on the
        // root selects sheet 0, and a second tap on the room goes back to sheet 1 without opening
        // a third.
        QTest::mouseClick(roomRow(*view, "3002"), Qt::LeftButton);
        QCOMPARE(s.openSheets.size(), 2);
        QCOMPARE(s.openSheets.last().title, QString("교직원방"));
        QCOMPARE(s.currentSheetIndex, 1);
        QTest::mouseClick(panel->rootRow(), Qt::LeftButton);
        QCOMPARE(s.openSheets.size(), 2);
        QCOMPARE(s.currentSheetIndex, 0);
        QTest::mouseClick(roomRow(*view, "3002"), Qt::LeftButton);
        QCOMPARE(s.openSheets.size(), 2);
        QCOMPARE(s.currentSheetIndex, 1);

        const RoomMainPtr staff = s.ourRoom("3002");
        QTest::mouseClick(roomRow(*view, "3002"), Qt::RightButton);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QCOMPARE(menuTitles(), (QStringList{"방 이미지 변경", "방 이름 변경", "방 삭제", adminRoomInviteTitle(*staff)}));
        QVERIFY(adminRoomInviteTitle(*staff).startsWith("초대코드 생성 ("));
        vopa_test::saveGrab(vopaContextMenu().menu(), "admin_tree_room_menu");
        vopaContextMenu().close();
        // The next wait looks for menu rows, so it would be met by the old menu if that were still
        // closing.
        QVERIFY(waitLong([] { return !vopaContextMenu().isOpen(); }));

        QTest::mouseClick(panel->rootRow(), Qt::RightButton);
        QVERIFY(waitLong([] { return menuRows().size() == 3; }));
        QCOMPARE(menuTitles().first(), QString("우리의 방 만들기"));
        vopaContextMenu().close();
        QVERIFY(waitLong([] { return !vopaContextMenu().isOpen(); }));

        // A long press: the position is kept at the press and the menu opens there.
        AdminTreeRoomRow* row = roomRow(*view, "3001");
        // Away from the row's corner, so that a menu placed at the row's origin would be noticed.
        const QPoint at(24, 12);
        QTest::mousePress(row, Qt::LeftButton, {}, at);
        // The press alone stores the position, in screen coordinates, before any menu exists. The
        // menu then opens there while the button is still down.
        QCOMPARE(s.lastTapPosition, std::optional<QPoint>(row->mapToGlobal(at)));
        QVERIFY(vopaContextMenu().menu() == nullptr);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }, 5000));
        // The button is released only after the menu is up; an earlier release would make this a
        // tap and open a sheet.
        QTest::mouseRelease(row, Qt::LeftButton, {}, at);
        QCOMPARE(menuTitles().first(), QString("방 이미지 변경"));
        QCOMPARE(vopaContextMenu().menu()->pos(), row->mapToGlobal(at));
        // The release after a long press is no tap.
        QCOMPARE(s.openSheets.size(), 2);
        vopaContextMenu().close();
        QVERIFY(waitLong([] { return !vopaContextMenu().isOpen(); }));
    }

    void deleteAlertOnBothMenus_data() { bothMenus(); }
    // A room with members is never deleted; both menus say why, and nothing is sent.
    void deleteAlertOnBothMenus() {
        QFETCH(bool, longPress);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // openRoomMenu() is called directly, without the press that would have stored this
        // position, so the test sets it.
        s.lastTapPosition = QPoint(300, 300);
        view->treePanel()->openRoomMenu(s.ourRoom("3002"), QPoint(300, 300), longPress);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("방 삭제"));
        QVERIFY(waitLong([] { return openAlert() != nullptr; }));
        VopaAlertDialog* alert = openAlert();
        QCOMPARE(alert->titleText(), QString("알림!"));
        QCOMPARE(alert->bodyText(),
                 QString("방을 삭제하려면 먼저 방을 비워야합니다. 구성원을 모두 방빼기로 내보낸 뒤 다시 삭제해 보세요."));
        QCOMPARE(alert->actionButtons().size(), 1);
        QCOMPARE(alert->actionButtons().first()->text(), QString("확인"));
        // One picture is enough for the two data rows, as both show the same alert.
        if (!longPress)
            vopa_test::saveGrab(alert, "admin_tree_delete_alert");
        QTest::mouseClick(alert->actionButtons().first(), Qt::LeftButton);
        QVERIFY(waitLong([] { return openAlert() == nullptr; }));
        // The refusal is made on the page, so the server must not have heard of it. The room must
        // still be there, too.
        QVERIFY(server.api().requestsTo("/updateroominfo").isEmpty());
        QVERIFY(s.ourRoom("3002"));
    }

    void deleteEmptyRoom_data() { bothMenus(); }
    // An empty room goes after the server took it; no member is told; a reload no longer lists it.
    void deleteEmptyRoom() {
        QFETCH(bool, longPress);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // 3900 has no members, so this goes to the server without the alert.
        view->treePanel()->openRoomMenu(s.ourRoom("3900"), QPoint(300, 300), longPress);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("방 삭제"));
        // The room leaves the page's list when the server has answered, so this wait also covers
        // the request.
        QVERIFY(waitLong([&] { return !s.ourRoom("3900"); }));
        QVERIFY(settle(*view));
        const Json info = sentRoomInfo();
        // A deletion sends neither name nor picture, just the flag del_yn beside the codes. The
        // rename and picture tests find their own field in that place.
        QCOMPARE(keysOf(info), (QStringList{"editor", "groupcode", "roomcode", "del_yn", "roomtype", "usermodifytime"}));
        QCOMPARE(str(info, "editor"), QString("2001"));
        QCOMPARE(str(info, "groupcode"), QString("1001"));
        QCOMPARE(str(info, "roomcode"), QString("3900"));
        QCOMPARE(str(info, "del_yn"), QString("Y"));
        QCOMPARE(str(info, "roomtype"), QString("1"));
        QCOMPARE(str(info, "usermodifytime"), QString("2026-12-16 14:05:30.250"));
        QVERIFY(!roomRow(*view, "3900"));
        // Up to here the room could be missing from the page alone. The reload asks the server,
        // which must have stored the deletion.
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QVERIFY(!s.ourRoom("3900"));
        QVERIFY(s.ourRoom("3002"));
    }

    // Create: the form as the server received it, then a reload that lists the new room in name order;
    // a name is taken exactly as typed, an empty one too. Escape changes nothing.
    void createThroughThePopup() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // The reload counter before the command; waiting for it to rise tells the reload after a
        // creation from the first load.
        const int reloads = s.reloadRuns();
        QWidget* button = view->treePanel()->createButton();
        const QPoint press(40, 20);
        QTest::mousePress(button, Qt::LeftButton, {}, press);
        // Looks the pop-up up on each call, because it may be gone after it closes; a kept pointer
        // could dangle.
        auto popup = [&] { return view->findChild<AdminRoomNamePopup*>("adminRoomNamePopup"); };
        // The pop-up opens while the button is still held, and the release that follows must not
        // close it.
        QVERIFY(waitLong([&] { return popup() && popup()->isVisible(); }));
        QTest::mouseRelease(button, Qt::LeftButton, {}, press);
        QCOMPARE(popup()->accessibleName(), QString("입력메뉴"));
        QCOMPARE(popup()->field()->placeholderText(), QString(" 방 이름 입력") + QString(16, ' '));
        QCOMPARE(popup()->field()->text(), QString());
        QCOMPARE(popup()->field()->height(), 48);
        QCOMPARE(view->focusWidget(), popup()->field());
        // The pop-up stands 100 left of and 100 above the press, but at least 8 from the view's
        // left edge: a press at x 40 of the view would give -60 and so becomes 8.
        QCOMPARE(popup()->mapToGlobal(QPoint(0, 0)),
                 view->mapToGlobal(QPoint(std::max(8, button->mapTo(view.get(), press).x() - 100),
                                          button->mapTo(view.get(), press).y() - 100)));
        vopa_test::saveGrab(view.get(), "admin_tree_create_popup");
        QTest::keyClick(popup()->field(), Qt::Key_Escape);
        QVERIFY(waitLong([&] { return !popup() || !popup()->isVisible(); }));
        // Escape closes the pop-up without a request. The later count of 2 relies on this one
        // being 0.
        QVERIFY(server.api().requestsTo("/makechatroom2").isEmpty());

        view->treePanel()->showOurRoomMakeAndEditDialog(ToolCmdMethod::create, view->mapToGlobal(QPoint(100, 400)));
        QVERIFY(waitLong([&] { return popup() && popup()->isVisible(); }));
        popup()->field()->setText(" 1학년 1반 ");
        QTest::keyClick(popup()->field(), Qt::Key_Return);
        QVERIFY(waitLong([&] { return s.reloadRuns() > reloads; }));
        QVERIFY(settle(*view));
        QVERIFY(!popup() || !popup()->isVisible());
        const vts::HttpRequest sent = server.api().requestsTo("/makechatroom2").last();
        // The list keeps the order of the form fields, so this compares order and content. The
        // blanks around the name must arrive as they were typed.
        QCOMPARE(sent.form, (QList<QPair<QString, QString>>{{"groupcode", "1001"},
                                                             {"roomname", " 1학년 1반 "},
                                                             {"roomtype", "1"},
                                                             {"private", "0"},
                                                             {"feedbacktype", "0"},
                                                             {"interlocutors", "[]"}}));
        QStringList names;
        for (const RoomMainPtr& r : s.ourRooms)
            names << r->roomName;
        QVERIFY(names.contains(" 1학년 1반 "));
        // The rooms must already be in this order; the copy is sorted by QString's own comparison,
        // where a leading blank comes before Hangul.
        QStringList sortedNames = names;
        std::sort(sortedNames.begin(), sortedNames.end());
        QCOMPARE(names, sortedNames);
        QCOMPARE(view->treePanel()->roomRows().size(), s.ourRooms.size());

        view->treePanel()->showOurRoomMakeAndEditDialog(ToolCmdMethod::create, view->mapToGlobal(QPoint(100, 400)));
        QVERIFY(waitLong([&] { return popup() && popup()->isVisible(); }));
        // The keypad's Enter is used here and Return above, so both are known to confirm. The
        // field is left empty on purpose.
        QTest::keyClick(popup()->field(), Qt::Key_Enter);
        QVERIFY(waitLong([&] { return server.api().requestsTo("/makechatroom2").size() == 2; }));
        QVERIFY(settle(*view));
        QCOMPARE(server.api().requestsTo("/makechatroom2").last().formValue("roomname"), QString());
        QVERIFY(snacks.isEmpty());
    }

    // Rename: the pop-up starts with the name, the map as sent, the tree and the open sheet follow.
    void renameThroughThePopup() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // An open sheet carries the room's name in its title, so it is opened first to see it
        // follow the rename.
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        const QPoint pointer = view->mapToGlobal(QPoint(200, 500));
        view->treePanel()->openRoomMenu(s.ourRoom("3002"), pointer, false);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("방 이름 변경"));
        auto popup = [&] { return view->findChild<AdminRoomNamePopup*>("adminRoomNamePopup"); };
        QVERIFY(waitLong([&] { return popup() && popup()->isVisible(); }));
        // From the menu the pop-up opens 100 above the pointer, with no shift to the left as there
        // is at the create button.
        QCOMPARE(popup()->mapToGlobal(QPoint(0, 0)), pointer - QPoint(0, 100));
        QCOMPARE(popup()->field()->text(), QString("교직원방"));
        // The present name serves twice: as the text to edit and, after a blank, as the hint shown
        // once the field is cleared.
        QCOMPARE(popup()->field()->placeholderText(), QString(" 교직원방") + QString(16, ' '));
        vopa_test::saveGrab(view.get(), "admin_tree_rename_popup");
        popup()->field()->clear();
        popup()->field()->insert("교무실 방");
        QTest::keyClick(popup()->field(), Qt::Key_Return);
        QVERIFY(waitLong([&] { return !popup() || !popup()->isVisible(); }));
        // The pop-up may close before the server has answered. The name in the state is what shows
        // that the rename is through.
        QVERIFY(waitLong([&] { return s.ourRoom("3002")->roomName == "교무실 방"; }));
        QVERIFY(settle(*view));
        const Json info = sentRoomInfo();
        QCOMPARE(keysOf(info), (QStringList{"editor", "groupcode", "roomcode", "roomname", "roomtype", "usermodifytime"}));
        QCOMPARE(str(info, "roomname"), QString("교무실 방"));
        QCOMPARE(str(info, "groupcode"), QString("1001"));
        QCOMPARE(str(info, "usermodifytime"), QString("2026-12-16 14:05:30.250"));
        QCOMPARE(roomRow(*view, "3002")->nameText(), QString("교무실 방"));
        // Sheet 0 is the one the page opens with, so the room's sheet is at 1.
        QCOMPARE(s.openSheets.at(1).title, QString("교무실 방"));
        // No room record went with it: nobody is told of a new name.
        QTest::qWait(50);
        // A message that must not come gives nothing to wait for, hence the short fixed pause
        // before the records are read.
        for (const vts::SignalRecord& r : server.signal().records())
            QVERIFY(!r.text.contains("UPDATE_ROOMINFO"));
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QCOMPARE(s.ourRoom("3002")->roomName, QString("교무실 방"));
    }

    // Picture: the dialog's filters, the attachment map with the extension as written, the map sent,
    // the server serving the stored picture under both types, and the members told.
    void pictureChange() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // A real PNG, later stored under a .JPG name: what is sent follows the file's name, not
        // its bytes.
        QByteArray png;
        {
            QImage img(40, 40, QImage::Format_RGB32);
            img.fill(QColor(0x33, 0x99, 0x66));
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
        }
        const QString path = writeFile("교실 사진.JPG", png);
        // The answer must be queued before the menu is tapped, because the dialog takes it at
        // once.
        files.openAnswers << path;
        view->treePanel()->openRoomMenu(s.ourRoom("3002"), QPoint(300, 300), false);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("방 이미지 변경"));
        QVERIFY(waitLong([&] { return !server.api().requestsTo("/updateroominfo").isEmpty(); }));
        QVERIFY(settle(*view));
        // The host records a request as title and allowed extensions in one string.
        QCOMPARE(files.openRequests, QStringList{"방 이미지 변경 | jpg,jpeg,png"});

        // The upload has three parts of interest: two plain texts and content_data, a JSON array
        // with one map for each file.
        const QList<vts::MultipartPart> parts = vts::parseMultipart(server.api().requestsTo("/upload_multiple_content").last());
        QString type, contentType;
        Json data;
        for (const vts::MultipartPart& p : parts) {
            if (p.name == "type")
                type = QString::fromUtf8(p.body);
            else if (p.name == "content_type")
                contentType = QString::fromUtf8(p.body);
            else if (p.name == "content_data")
                data = Json::parse(p.body.toStdString(), nullptr, false);
        }
        QCOMPARE(type, QString("room"));
        QCOMPARE(contentType, QString("IMAGE"));
        QVERIFY(data.is_array() && data.size() == 1);
        const Json& map = data.at(0);
        QCOMPARE(keysOf(map),
                 (QStringList{"content_type", "tag", "filename", "extension", "identifier", "filesize", "uploadtime"}));
        QCOMPARE(str(map, "content_type"), QString("IMAGE"));
        QCOMPARE(str(map, "tag"), QString("room"));
        QCOMPARE(str(map, "filename"), QString("교실 사진.JPG"));
        QCOMPARE(str(map, "extension"), QString(".JPG"));
        // The key must be present and null; at() would throw if it were missing.
        QVERIFY(map.at("identifier").is_null());
        QCOMPARE(map.at("filesize").get<qint64>(), qint64(png.size()));
        // The upload time is sent in UTC with a Z, unlike usermodifytime, which is local. On a
        // machine at UTC+9 the fixed 14:05:30.250 goes out as 05:05:30.250Z.
        const QDateTime utc = VopaClock::instance().now().toUTC();
        QCOMPARE(str(map, "uploadtime"), utc.toString("yyyy-MM-dd HH:mm:ss.zzz") + "Z");

        // The stored name is the SHA-256 of the content in hex with the file's extension as
        // written. Working it out here checks the server's name instead of copying it.
        const QString stored = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()) + ".JPG";
        const Json info = sentRoomInfo();
        QCOMPARE(keysOf(info), (QStringList{"editor", "groupcode", "roomcode", "roomimage", "roomtype", "usermodifytime"}));
        QCOMPARE(str(info, "roomimage"), stored);
        QCOMPARE(str(info, "groupcode"), QString("1001"));
        const RoomMainPtr room = s.ourRoom("3002");
        // Both addresses come from the one stored name and differ just in their type; the tree row
        // uses the smaller picture's.
        QCOMPARE(room->roomImageUrl, file_url::imageUrl(u"room", stored));
        QCOMPARE(room->roomThumbUrl, file_url::imageUrl(u"roomthumb", stored));
        QCOMPARE(roomRow(*view, "3002")->pictureUrl(), room->roomThumbUrl);
        // The row asks for its picture when it paints.
        view->treePanel()->grab();
        QVERIFY(waitLong([&] { return images.asked.contains(room->roomThumbUrl); }));
        // Fetched as a client would, both addresses must return the uploaded bytes unchanged.
        for (const QString& url : {room->roomImageUrl, room->roomThumbUrl}) {
            const std::optional<VopaCachedFile> got = QCoro::waitFor(getCachedFileFromUrl(url));
            QVERIFY(got);
            QFile f(got->path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), png);
        }
        // The room's members hear of the new picture.
        QVERIFY(waitLong([&] {
            for (const vts::SignalRecord& r : server.signal().records())
                if (r.text.contains("UPDATE_ROOMINFO") && r.text.contains("3002"))
                    return true;
            return false;
        }));

        // Another extension, or a cancelled dialog, changes nothing.
        const int uploads = int(server.api().requestsTo("/upload_multiple_content").size());
        // Two answers for the two rounds of the loop: first a file whose extension is not allowed,
        // then an empty path, which stands for a cancelled dialog.
        files.openAnswers << writeFile("움직이는.gif", png) << QString();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!QCoro::waitFor(s.setRoomImageoData(c.currentGroup, room, c.signedInUser())));
        }
        // The count has not moved, so both rounds ended before the upload and not merely before
        // the room's change.
        QCOMPARE(int(server.api().requestsTo("/upload_multiple_content").size()), uploads);
        QVERIFY(snacks.isEmpty());
    }

    void failurePaths_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("snack");
        // Each row names the request to refuse and the message expected for it. Rename, picture
        // and deletion share one path, so the message is what tells them apart.
        QTest::newRow("rename") << "rename" << "/updateroominfo" << "방 이름을 바꾸지 못했습니다.";
        QTest::newRow("picture") << "picture" << "/updateroominfo" << "방 이미지를 바꾸지 못했습니다.";
        QTest::newRow("delete") << "delete" << "/updateroominfo" << "방을 삭제하지 못했습니다.";
        QTest::newRow("create") << "create" << "/makechatroom2" << "방을 만들지 못했습니다.";
        QTest::newRow("member removal") << "remove" << "/updateuserroominformation" << "방에서 내보내지 못했습니다.";
        QTest::newRow("room invite codes") << "invite" << "/setinvitecode" << "초대코드를 발행하지 못했습니다.";
    }
    // A refused request leaves the page as the server has it and says so.
    void failurePaths() {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QString, snack);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        vts::HttpFault refused;
        refused.status = 500;
        refused.body = R"({"error":"refused"})";
        // Injected after the page has opened, so that its first load isn't refused.
        server.api().injectFault(path, refused);
        const RoomMainPtr staff = s.ourRoom("3002");
        const QString oldThumb = staff->roomThumbUrl;
        const qsizetype rooms = s.ourRooms.size();
        const int reloads = s.reloadRuns();
        if (command == "rename") {
            QVERIFY(!QCoro::waitFor(s.renameOurRoom("3002", "새 이름")));
            QCOMPARE(s.ourRoom("3002")->roomName, QString("교직원방"));
        } else if (command == "picture") {
            // The eight bytes of the PNG signature are enough: the upload goes through and the
            // refusal comes at the room's change. The length is given so that the array doesn't
            // depend on a terminating zero.
            files.openAnswers << writeFile("a.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
            QVERIFY(!QCoro::waitFor(s.setRoomImageoData(c.currentGroup, staff, c.signedInUser())));
            QCOMPARE(staff->roomThumbUrl, oldThumb);
        } else if (command == "delete") {
            QVERIFY(!QCoro::waitFor(s.deleteOurRoom(s.ourRoom("3900"))));
            QCOMPARE(s.ourRooms.size(), rooms);
        } else if (command == "create") {
            QVERIFY(!QCoro::waitFor(s.createOurRoom("안 되는 방")));
            // The page loads again even after a refused creation, so its list comes from the
            // server either way.
            QVERIFY(waitLong([&] { return s.reloadRuns() > reloads; }));
        } else if (command == "remove") {
            // The tree is opened so that the member has a row. After the refusal that row must be
            // there again or still.
            s.expandTree();
            view->redrawNow();
            const UserPtr member = staff->members.first();
            s.removeMemberNodeFromRoom(staff, member);
            // This command is started without a task to wait for, so its message is the sign that
            // it has ended.
            QVERIFY(waitLong([&] { return !snacks.isEmpty(); }));
            QVERIFY(settle(*view));
            QVERIFY(s.ourRoom("3002")->memberCodes.contains(member->userCode));
            bool shown = false;
            for (AdminTreeMemberRow* r : memberRowsOf(*view, "3002"))
                shown = shown || r->member()->userCode == member->userCode;
            QVERIFY(shown);
        } else if (command == "invite") {
            QCoro::waitFor(s.issueRoomInviteCodes(staff, false));
            // Just the page's first sheet: a refused request opens no sheet with codes.
            QCOMPARE(s.openSheets.size(), 1);
        }
        QVERIFY(settle(*view));
        QVERIFY2(snacks.contains(snack), qPrintable(snacks.join(" | ")));
    }

    void invitercodeOfEachMenu_data() { bothMenus(); }
    // Invite codes for a whole room: every member, the current group's code, the inviter only from the
    // long-press menu; the new sheet opens and nothing is said.
    void invitercodeOfEachMenu() {
        QFETCH(bool, longPress);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        const RoomMainPtr room = s.ourRoom("3001");
        s.lastTapPosition = QPoint(300, 300);
        view->treePanel()->openRoomMenu(room, QPoint(300, 300), longPress);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu(adminRoomInviteTitle(*room)));
        // The new sheet is the last thing to appear, so the request has been answered by then.
        QVERIFY(waitLong([&] { return s.openSheets.last().kind == AdminSheetKind::newInviteCodes; }));
        QVERIFY(settle(*view));
        const Json sent = sentJson("/setinvitecode");
        QVERIFY(sent.is_array());
        QCOMPARE(int(sent.size()), int(room->members.size()));
        // One entry for each member, in the room's order. Both menus send the key invitercode; the
        // secondary tap's menu sends it as null.
        for (size_t i = 0; i < sent.size(); ++i) {
            const Json& r = sent.at(i);
            QCOMPARE(str(r, "usercode"), room->members.at(int(i))->userCode);
            QCOMPARE(str(r, "groupcode"), QString("1001"));
            if (longPress)
                QCOMPARE(str(r, "invitercode"), QString("2001"));
            else
                QVERIFY(r.at("invitercode").is_null());
        }
        // The new sheet is added at the end and selected at once.
        QCOMPARE(s.currentSheetIndex, int(s.openSheets.size()) - 1);
        QVERIFY(snacks.isEmpty());
    }

    // The member nodes' menus: the long press offers no "방 빼기"; "방 추가" never lists the node's room,
    // sends the current group's code and says 1; "방 빼기" sends the signed-in user's and the node goes.
    void memberNodeMenus() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.expandTree();
        QVERIFY(settle(*view));
        // The current group record's code apart from the signed-in user's, to tell the two apart.
        c.currentGroup.groupCode = "1009";
        // The shared room object is kept for the whole test, while row widgets are looked up anew
        // after each change.
        const RoomMainPtr staff = s.ourRoom("3002");
        AdminTreeMemberRow* node = nullptr;
        for (AdminTreeMemberRow* r : memberRowsOf(*view, "3002"))
            if (r->member()->userCode == "2002")
                node = r;
        QVERIFY(node);
        // The rows go with every rebuild of the tree; the member stays.
        const UserPtr viceprincipal = node->member();
        QTest::mouseClick(node, Qt::RightButton);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QCOMPARE(menuTitles(), (QStringList{"방 추가", "방 빼기", "초대코드 생성"}));
        vopa_test::saveGrab(vopaContextMenu().menu(), "admin_tree_member_menu");
        vopaContextMenu().close();
        QVERIFY(waitLong([] { return !vopaContextMenu().isOpen(); }));

        // A press held until the menu shows, then released, is the long press. The point must be
        // the same in both calls and is compared with the kept position below.
        QTest::mousePress(node, Qt::LeftButton, {}, QPoint(60, 20));
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }, 5000));
        QTest::mouseRelease(node, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(menuTitles(), (QStringList{"방 추가", "초대코드 생성"}));
        QCOMPARE(s.lastTapPosition, std::optional<QPoint>(node->mapToGlobal(QPoint(60, 20))));
        QVERIFY(tapMenu("방 추가"));
        QWidget* popup = nullptr;
        // Waits for both: the room pop-up has to be visible and the menu it came from has to be
        // gone, or later menu checks would see the old rows.
        QVERIFY(waitLong([&] {
            popup = view->findChild<QWidget*>("adminRoomPopup");
            return popup && popup->isVisible() && !vopaContextMenu().isOpen();
        }));
        QStringList offered;
        // Each button carries its room's code as a property, so the test compares codes and order
        // without reading the labels.
        for (QPushButton* b : popup->findChildren<QPushButton*>("adminRoomEntry"))
            offered << b->property("roomcode").toString();
        QStringList expected;
        for (const RoomMainPtr& r : s.ourRooms)
            if (r->roomCode != "3002")
                expected << r->roomCode;
        QCOMPARE(offered, expected);
        vopa_test::saveGrab(view.get(), "admin_tree_member_room_popup");
        for (QPushButton* b : popup->findChildren<QPushButton*>("adminRoomEntry"))
            if (b->property("roomcode") == "3001") {
                // Leaves the loop at once, since the click may close the pop-up that owns the
                // remaining buttons.
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        QVERIFY(waitLong([&] { return !snacks.isEmpty(); }));
        QCOMPARE(snacks.last(), QString("이교감 1명을\n \"3학년 2반 공지방\"방에 추가했습니다."));
        QVERIFY(settle(*view));
        Json entries = sentJson("/updateuserroominformation");
        QCOMPARE(int(entries.size()), 1);
        // 1009 shows that adding to a room uses the current group's code; removal and the single
        // invite code below send the signed-in user's 1001.
        QCOMPARE(str(entries.at(0), "groupcode"), QString("1009"));
        QCOMPARE(str(entries.at(0), "usercode"), QString("2002"));
        QCOMPARE(str(entries.at(0), "del_yn"), QString("N"));
        QVERIFY(s.ourRoom("3001")->memberCodes.contains("2002"));

        // Already in the room: "[]" goes out and the message still counts 1.
        snacks.clear();
        // Called directly with the kept user, since the row it came from may have gone with the
        // rebuild. The request is still made, with an empty list, and the result is still true.
        QVERIFY(s.addMemberNodeToRoom(viceprincipal, "3001"));
        QCOMPARE(snacks, QStringList{"이교감 1명을\n \"3학년 2반 공지방\"방에 추가했습니다."});
        QVERIFY(settle(*view));
        QCOMPARE(server.api().requestsTo("/updateuserroominformation").last().body, QByteArray("[]"));

        // "방 빼기": the node leaves once the server took it.
        node = nullptr;
        for (AdminTreeMemberRow* r : memberRowsOf(*view, "3002"))
            if (r->member()->userCode == "2002")
                node = r;
        QVERIFY(node);
        QTest::mouseClick(node, Qt::RightButton);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("방 빼기"));
        // The code leaves the room's list after the server has accepted, so the request can be
        // read next.
        QVERIFY(waitLong([&] { return !staff->memberCodes.contains("2002"); }));
        QVERIFY(settle(*view));
        entries = sentJson("/updateuserroominformation");
        QCOMPARE(str(entries.at(0), "groupcode"), QString("1001"));
        QCOMPARE(str(entries.at(0), "del_yn"), QString("Y"));
        for (AdminTreeMemberRow* r : memberRowsOf(*view, "3002"))
            QVERIFY(r->member()->userCode != "2002");
        // Still the one message from the second addition: a removal that works says nothing.
        QCOMPARE(snacks.size(), 1);

        // "초대코드 생성" of one member: the signed-in user's group code, no inviter, no message.
        AdminTreeMemberRow* student = memberRowsOf(*view, "3001").first();
        QTest::mouseClick(student, Qt::RightButton);
        QVERIFY(waitLong([] { return !menuRows().isEmpty(); }));
        QVERIFY(tapMenu("초대코드 생성"));
        QVERIFY(waitLong([&] { return s.openSheets.last().kind == AdminSheetKind::newInviteCodes; }));
        QVERIFY(settle(*view));
        const Json codes = sentJson("/setinvitecode");
        QCOMPARE(int(codes.size()), 1);
        QCOMPARE(str(codes.at(0), "groupcode"), QString("1001"));
        // The key is sent, but as null, as from the room's secondary-tap menu.
        QVERIFY(codes.at(0).at("invitercode").is_null());
        QCOMPARE(snacks.size(), 1);
    }

    // "모두 펴기" over many members asks for each distinct picture once, however many rows show it.
    void onePictureRequestPerAddress() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.expandTree();
        QVERIFY(settle(*view));
        QStringList distinct;
        for (AdminTreeRoomRow* r : view->treePanel()->roomRows())
            distinct << r->pictureUrl();
        for (AdminTreeMemberRow* r : view->treePanel()->memberRows())
            distinct << r->pictureUrl();
        // Rows without a picture have an empty address and start no request, so it must not count
        // as one of the addresses.
        distinct.removeAll(QString());
        distinct.removeDuplicates();
        QVERIFY(!distinct.isEmpty());
        // Guards the test itself: without more rows than addresses, one request per row would pass
        // as well.
        QVERIFY(view->treePanel()->memberRows().size() > distinct.size());
        // Rows ask for their pictures when they paint.
        view->treePanel()->grab();
        QVERIFY(settle(*view));
        // Counts requests and not rows: rows with the same address share one. The check after it
        // shows that each address did reach the source.
        QCOMPARE(view->treePanel()->pictures()->requestsStarted(), distinct.size());
        for (const QString& url : std::as_const(distinct))
            QVERIFY2(images.asked.contains(url), qPrintable(url));
        // A rebuild asks nothing again.
        s.collapseTree();
        s.expandTree();
        view->redrawNow();
        view->treePanel()->grab();
        // The rebuilt rows are new widgets, but the pictures are held by the panel's shared store,
        // so the number of requests stays as it was.
        QCOMPARE(view->treePanel()->pictures()->requestsStarted(), distinct.size());
    }
};

// Gives the test a QApplication, which the widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestViewVopaAdminRoomTree)
#include "tst_view_vopa_admin_room_tree.moc"
