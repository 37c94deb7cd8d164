/*
 * Runs the member administration page against a real HTTP exchange and compares three things: the
 * bodies sent, the page's rows and sheets, and the chat data lists shared by the whole program.
 * init signs in again and empties the shared lists and logs, after which a test takes a loaded
 * page from openPage, issues commands through the page's state or by clicking, and calls settle
 * before reading results that depend on a reply. Checks placed before settle cover what the page
 * changes at once. Menus, pop-ups and alerts are found by searching the live widgets, and exported
 * workbooks are read back by a python script that shares no code with the exporter.
 */
#include "support/admin_page_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_selectable_input_field.h"
#include "models/model_invitecode.h"
#include "models/model_user_lists.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_export.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_grid.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_menus.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <QWidgetAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

// The member commands, the function bar with its export and the add-person dialog, against the
// loopback server: the bodies as it received them, the page and the central state after the replies.
namespace {

using Json = nlohmann::ordered_json;
using Entry = LayoutAdminManagerViewState::GridMenuEntry;

// Keeps the order of the rows, so it can serve for comparisons of order as well as of membership.
QStringList rowCodes(const AdminGridRows& rows) {
    QStringList out;
    for (const AdminGridRowPtr& r : rows)
        out << r->usercode();
    return out;
}

// ordered_json iterates in insertion order, and a parsed body keeps the order of its text, so
// comparing these lists checks the order of the keys and not just their presence.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Plays the user in the save dialog: answer is the chosen path, and an unset one means the dialog
// was cancelled. asked keeps "title | suggested name" for each call, so a test can also prove that
// no dialog was opened.
struct SaveHost : VopaFileHost {
    std::optional<QString> answer;
    QStringList asked;
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggested, QString) override {
        asked.append(title + QStringLiteral(" | ") + suggested);
        const std::optional<QString> copy = answer;
        co_return copy;
    }
    bool openFile(const QString&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

// The rows of the open grid menu, top to bottom.
QList<QWidget*> menuRows() {
    QMenu* menu = vopaContextMenu().menu();
    if (!menu)
        return {};
    QList<QWidget*> rows;
    // Only widget actions are counted, so separators or plain actions would not shift the indexes
    // that tapMenuRow uses.
    for (QAction* a : menu->actions())
        if (auto* w = qobject_cast<QWidgetAction*>(a))
            rows << w->defaultWidget();
    return rows;
}

bool waitForMenu(int rows) {
    // The menu itself is tested as well, because menuRows() returns an empty list both for a
    // missing menu and for one without rows.
    return vopa_test::waitUntil([&] { return vopaContextMenu().menu() && menuRows().size() == rows; });
}

// The room pop-up shown over `page`'s window and its entries' names, top to bottom.
QWidget* roomPopup(QWidget* page) {
    // Searches the whole window, as the pop-up is not necessarily a child of the page, and skips
    // hidden ones, so a closed pop-up that still exists does not count as open.
    for (QWidget* w : page->window()->findChildren<QWidget*>("adminRoomPopup"))
        if (w->isVisible())
            return w;
    return nullptr;
}

QList<QPushButton*> roomEntries(QWidget* page) {
    QWidget* popup = roomPopup(page);
    // No pop-up gives an empty list, which lets waitForRoomPopup poll without a separate check.
    return popup ? popup->findChildren<QPushButton*>("adminRoomEntry") : QList<QPushButton*>();
}

QStringList roomEntryNames(QWidget* page) {
    QStringList names;
    for (QPushButton* b : roomEntries(page))
        names << b->text();
    return names;
}

// Waits until the grid menu has gone and the room pop-up shows laid out; its entries' names.
QStringList waitForRoomPopup(QWidget* page) {
    // The result is not returned: after a timeout the names found so far go back and the caller's
    // comparison fails. A visible region on the last entry means the layout has run, so a click on
    // an entry reaches it.
    vopa_test::waitUntil([&] {
        const QList<QPushButton*> entries = roomEntries(page);
        return !vopaContextMenu().menu() && !entries.isEmpty() && !entries.last()->visibleRegion().isEmpty();
    });
    return roomEntryNames(page);
}

bool tapMenuRow(int index) {
    const QList<QWidget*> rows = menuRows();
    // Too few rows gives false and no click, so a missing entry fails the caller's QVERIFY.
    if (index >= rows.size())
        return false;
    QTest::mouseClick(rows.at(index), Qt::LeftButton);
    return true;
}

VopaAlertDialog* openAlert() {
    // Alerts are windows of their own, so they are looked for among the top-level widgets. Hidden
    // ones are skipped, which makes a null result mean that no alert is showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// What python's zipfile and xml.etree read in a workbook: sheet names in order, the active tab,
// and per sheet its cells {ref: [type, text]} and its column widths.
const char* kReadWorkbook = R"PY(
import sys, json, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'}
z = zipfile.ZipFile(sys.argv[1])
wb = ET.fromstring(z.read('xl/workbook.xml'))
view = wb.find('m:bookViews/m:workbookView', ns)
rels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))
target = {r.get('Id'): r.get('Target') for r in rels}
strings = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        strings.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
out = {'sheets': [], 'activeTab': int(view.get('activeTab', '0')) if view is not None else 0, 'data': []}
for s in wb.findall('m:sheets/m:sheet', ns):
    out['sheets'].append(s.get('name'))
    ws = ET.fromstring(z.read('xl/' + target[s.get('{%s}id' % ns['r'])]))
    cells = {}
    for c in ws.iter('{%s}c' % ns['m']):
        v = c.find('m:v', ns)
        t = c.get('t', 'n')
        cells[c.get('r')] = [t, strings[int(v.text)] if t == 's' else (v.text if v is not None else None)]
    widths = [[int(c.get('min')), round(float(c.get('width')) * 7 - 5) / 7] for c in ws.iter('{%s}col' % ns['m'])]
    out['data'].append({'cells': cells, 'widths': widths})
print(json.dumps(out, ensure_ascii=False))
)PY";

// Callers check for the "error" key before they look at cells. It is set when python does not
// finish within 20 seconds, cannot be started, or ends with a non-zero code; its text is the
// script's error output and may be empty.
QJsonObject readWorkbook(const QString& path) {
    QProcess p;
    // The script travels as the -c argument and the path as sys.argv[1], without a shell, so
    // neither needs quoting.
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadWorkbook), path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {{"error", QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QStringList roomNames(const QList<RoomMainPtr>& rooms) {
    QStringList names;
    for (const RoomMainPtr& r : rooms)
        names << r->roomName;
    return names;
}

QStringList texts(const QJsonArray& a) {
    QStringList out;
    for (const auto& v : a)
        out << v.toString();
    return out;
}

} // namespace

// One server and one file host serve all the tests. seed is the store's content as it was at
// start-up; init passes it to each sign-in, and personAdd counts the new temporary users against
// it.
class TestViewVopaAdminCommands : public QObject {
    Q_OBJECT
    vts::TestServer server;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    Json seed;
    // Messages the page wanted to show, oldest first. openPage redirects them here, and init
    // clears the list.
    QStringList snacks;
    SaveHost saveHost;

    // A reference into the running server's store, not a copy: reading it after a request shows
    // what the server made of that request.
    Json& table(const char* name) { return server.store().table(name); }

    // Returns null when the page does not load in time, so each test verifies the pointer before
    // using it.
    std::unique_ptr<LayoutAdminManagerView> openPage() {
        auto view = std::make_unique<LayoutAdminManagerView>();
        // Set before the page is shown, so messages from its first load are caught too.
        view->state().showSnack = [this](const QString& t) { snacks << t; };
        view->resize(1280, 960);
        view->show();
        // The sheets are tested as well because a page that has not begun to load also reports no
        // reload.
        const bool loaded = vopa_test::waitUntil([&] { return !view->state().reloading() && !view->state().openSheets.isEmpty(); });
        view->redrawNow();
        return loaded ? std::move(view) : nullptr;
    }

    // Call this before checking anything that depends on a reply. Idle means no reload, no pending
    // request and at least one sheet. Events are then processed and the page redrawn even after a
    // timeout, which is reported by the return value.
    bool settle(LayoutAdminManagerView& view) {
        const bool idle = vopa_test::waitUntil(
            [&] { return !view.state().reloading() && view.state().pendingRequests() == 0 && !view.state().openSheets.isEmpty(); },
            20000);
        QCoreApplication::processEvents();
        view.redrawNow();
        return idle;
    }

    // Gives the page's own row, not a copy, so setting checked on it ticks the row in the page.
    // Null when no member has the code, which the deletion test relies on.
    AdminGridRowPtr row(LayoutAdminManagerViewState& s, const QString& code) {
        for (const AdminGridRowPtr& r : s.memberRows)
            if (r->usercode() == code)
                return r;
        return nullptr;
    }

    // Also the page's own object: roomCell changes a user's rooms through it. It searches
    // groupUsers and row() searches memberRows, and a test can make the two differ.
    UserPtr user(LayoutAdminManagerViewState& s, const QString& code) {
        for (const UserPtr& u : s.groupUsers)
            if (u->userCode == code)
                return u;
        return nullptr;
    }

    // The menu context of the given rows on a sheet, as the grid asks for it.
    LayoutAdminManagerViewState::GridMenuContext context(LayoutAdminManagerViewState& s, int sheet, const QStringList& codes) {
        // The rows are the page's own, but the users are copies, so a command must reach the
        // page's user by its code. Each code needs a row in memberRows, since the row is
        // dereferenced here.
        UserList users;
        AdminGridRows rows;
        for (const QString& code : codes) {
            const AdminGridRowPtr r = row(s, code);
            rows << r;
            users << std::make_shared<User>(*r->user);
        }
        return s.gridMenuContext(QPoint(300, 300), users, rows, sheet);
    }

    // A negative index means the latest request, otherwise requests count from the oldest at 0. No
    // request gives a null value, and a body that is not JSON gives a discarded value where parse
    // would otherwise throw.
    Json sentJson(const char* path, int at = -1) {
        const auto list = server.api().requestsTo(QString::fromLatin1(path));
        if (list.isEmpty())
            return Json();
        return Json::parse(list.at(at < 0 ? list.size() - 1 : at).body.toStdString(), nullptr, false);
    }

    // A public room's chat data in both central lists, as the start-up load leaves them.
    RoomMainPtr holdRoom(const QString& code, const QStringList& members) {
        auto room = std::make_shared<RoomMain>();
        room->roomCode = code;
        room->roomType = "1";
        room->groupCode = "1001";
        room->memberCodes = members;
        room->memberSetupCompletion();
        auto data = std::make_shared<VopaChatData>(QString("1001"), std::nullopt, room, QString("1"));
        c.publicChatData << data;
        c.publicRoomChatDataForBox << data;
        return room;
    }

    // The members of a room as the central state reports them: both lists agree.
    QStringList centralMembers(const QString& roomcode) {
        // At most one entry is taken from each list, so two entries mean that both lists hold the
        // room. A room missing from either list, or from both, gives the text "lists differ",
        // which no expected member list matches.
        QList<QStringList> seen;
        for (const QList<VopaChatDataPtr>* list : {&c.publicChatData, &c.publicRoomChatDataForBox})
            for (const VopaChatDataPtr& d : *list)
                if (d->getRoomInfo()->roomCode == roomcode) {
                    seen << d->getRoomInfo()->memberCodes;
                    // Without this, a room held twice in one list and not at all in the other
                    // would also make two entries.
                    break;
                }
        return seen.size() == 2 && seen.first() == seen.last() ? seen.first() : QStringList{"lists differ"};
    }

    // Matches by room code, so it does not matter whether the list still holds the object that
    // holdRoom put there or a newer one for the same room.
    bool holds(const QList<VopaChatDataPtr>& list, const QString& roomcode) {
        for (const VopaChatDataPtr& d : list)
            if (d->getRoomInfo()->roomCode == roomcode)
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        seed = server.store().data();
        DEBUGFLAG = true;
        // The host gets a pointer to a member of this class, so cleanupTestCase takes it out again
        // before the object goes away.
        VopaFileHost::install(&saveHost);
    }

    void cleanupTestCase() {
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }

    void init() {
        signInToDemoSchool(server, seed);
        c.publicChatData.clear();
        c.publicRoomChatDataForBox.clear();
        inviteCodeListResult.clear();
        snacks.clear();
        debug_reports.clear();
        // Comes after the sign-in, so that its requests are not among those a test reads back.
        // Left-over faults go too, as one that was never used would hit the next test.
        server.api().clearRequests();
        server.api().clearFaults();
        saveHost.asked.clear();
        // A fixed time makes the bodies comparable as text: 14:05:30 on 16 December appears in
        // personAdd as "오후 02시 05분", on the twelve-hour clock and without seconds.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 16), QTime(14, 5, 30))));
    }

    // An empty sheet name means the all-members sheet, a room code means that room's sheet, and
    // "gone" means a room sheet whose room is removed after opening. The code "left" is likewise
    // replaced by the test itself.
    void menuEntries_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("entries");
        const QString add = "방 추가", out = "방 빼기", codes = "초대코드 생성", dept = "부서 직접입력",
                      subject = "과목 직접입력", del = "사용자 지우기";
        QTest::newRow("one staff member on a room sheet") << "3002" << QStringList{"2002"}
                                                          << QStringList{add, out, codes, dept, subject, del};
        QTest::newRow("one staff member on the all-members sheet") << "" << QStringList{"2001"}
                                                                   << QStringList{add, codes, dept, subject, del};
        // The test gives 2007 the subject of 2001 but leaves the departments different, so the
        // subject entry stays and the department entry goes.
        QTest::newRow("two departments, one subject") << "" << QStringList{"2001", "2007"}
                                                      << QStringList{add, codes, subject, del};
        QTest::newRow("a student among them") << "" << QStringList{"2002", "2003"} << QStringList{add, codes, del};
        QTest::newRow("a sheet whose room is gone") << "gone" << QStringList{"2002"}
                                                    << QStringList{add, codes, dept, subject, del};
        QTest::newRow("a row whose user left the page") << "" << QStringList{"left"} << QStringList{};
    }
    // The entries follow the sheet kind and the chosen users only.
    void menuEntries() {
        QFETCH(QString, sheet);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, entries);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // 2007's subject becomes 국어 like 2001's; their departments differ.
        row(s, "2007")->setCell("subject", "국어");
        // The all-members sheet has index 0, and the first sheet opened after it gets 1.
        int index = 0;
        if (sheet == "gone") {
            s.openRoomSheet(s.ourRoom("3002"));
            // The sheet is opened first and its room removed afterwards, so the sheet remains
            // while its room can no longer be found; the entry for leaving the room disappears
            // with it.
            s.ourRooms.removeIf([](const RoomMainPtr& r) { return r->roomCode == "3002"; });
            index = 1;
        } else if (!sheet.isEmpty()) {
            s.openRoomSheet(s.ourRoom(sheet));
            index = 1;
        }
        if (codes == QStringList{"left"}) {
            codes = {"2002"};
            // Only the user goes; the row stays in memberRows, so context() can still build a menu
            // context for it.
            s.groupUsers.removeIf([](const UserPtr& u) { return u->userCode == "2002"; });
        }
        QStringList titles;
        for (const Entry& e : s.buildPopupMenuForGridView(context(s, index, codes)))
            titles << e.title;
        QCOMPARE(titles, entries);
    }

    // "방 추가" through the grid menu and its room pop-up: the members already in the room are skipped
    // yet counted; the entries as the server received them; the central state follows the reply.
    void addToRoomThroughTheMenu() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        holdRoom("3001", {"2001", "2003"});
        for (const char* code : {"2002", "2003"})
            row(s, code)->checked = true;
        s.openGridContextMenu(0, QPoint(400, 300));
        // A staff member and a student together leave three entries: add to a room, issue codes
        // and delete. The one tapped next, at index 0, is the first of these.
        QVERIFY(waitForMenu(3));
        QVERIFY(tapMenuRow(0));
        // The room pop-up takes the menu's place: every our-room on the all-members sheet.
        QCOMPARE(waitForRoomPopup(view.get()), roomNames(s.ourRooms));
        vopa_test::saveGrab(view.get(), "admin_room_popup_over_page");
        QTest::mouseClick(roomEntries(view.get()).first(), Qt::LeftButton); // 3학년 2반 공지방, where 2003 already is
        QVERIFY(!roomPopup(view.get()));
        QVERIFY(vopa_test::waitUntil([&] { return !snacks.isEmpty(); }));
        // The message names both members, although the body checked below has an entry for 2002
        // alone.
        QCOMPARE(snacks, QStringList{"이교감, 박학생 2명을\n \"3학년 2반 공지방\"방에 추가했습니다."});
        QVERIFY(!row(s, "2002")->checked && !row(s, "2003")->checked);
        // The new code goes to the end of the member's existing list: "3002" becomes "3002,3001".
        QCOMPARE(row(s, "2002")->cell("room"), QString("3002,3001"));
        QVERIFY(s.ourRoom("3001")->memberCodes.contains("2002"));
        QVERIFY(settle(*view));
        // userroomour carries the member's complete new room list, not just the added code, and
        // del_yn "N" marks an addition.
        QCOMPARE(server.api().requestsTo("/updateuserroominformation").first().body,
                 QByteArray(R"([{"editor":"2001","roomcode":"3001","userroomour":"3002,3001","groupcode":"1001","usercode":"2002","del_yn":"N","message":""}])"));
        QCOMPARE(centralMembers("3001"), (QStringList{"2001", "2003", "2002"}));

        // Everyone already in: the request still goes out, with "[]". The signed-in user joining a
        // room gets its chat data in both lists.
        s.addMembersToRoom(s.ourRoom("3001"), {user(s, "2002")});
        QVERIFY(settle(*view));
        QCOMPARE(server.api().requestsTo("/updateuserroominformation").last().body, QByteArray("[]"));
        // A member with no room gets the code alone; the administrator need not be in the room.
        s.addMembersToRoom(s.ourRoom("3900"), {user(s, "2007")});
        // Read before settle: the cell changes when the command is given, not when the reply
        // comes.
        QCOMPARE(row(s, "2007")->cell("room"), QString("3900"));
        QVERIFY(settle(*view));
        // Still the single message from the menu path; the direct calls to addMembersToRoom have
        // added none.
        QCOMPARE(snacks.size(), 1);
        // Another member joining does not bring the room's chat data in. The next call, in which
        // the signed-in user 2001 joins, does.
        QVERIFY(!holds(c.publicChatData, "3900"));
        s.addMembersToRoom(s.ourRoom("3900"), {user(s, "2001")});
        QVERIFY(settle(*view));
        QVERIFY(holds(c.publicChatData, "3900") && holds(c.publicRoomChatDataForBox, "3900"));
        // A reload shows what the server kept.
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QCOMPARE(row(s, "2002")->cell("room"), QString("3002,3001"));
        QCOMPARE(row(s, "2007")->cell("room"), QString("3900"));
        QVERIFY(s.ourRoom("3900")->memberCodes.contains("2007"));
    }

    // "방 빼기": the rows leave the room's sheet at once, the room's members after the reply, and the
    // central state's copy loses the member then.
    void removeFromRoom() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        holdRoom("3002", {"2001", "2002"});
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        QVERIFY(rowCodes(s.gridRows.at(1)).contains("2002"));
        // The delayed reply leaves 300 ms in which the checks below can tell what changes at once
        // from what waits for the server.
        vts::HttpFault slow;
        slow.delayMs = 300;
        server.api().injectFault("/updateuserroominformation", slow);
        s.removeChosenFromRoom(context(s, 1, {"2002"}));
        QCOMPARE(snacks, QStringList{"이교감 1명을\n \"교직원방\"방에서 내보냈습니다.."});
        QVERIFY(!rowCodes(s.gridRows.at(1)).contains("2002"));
        // 3002 was the only room of 2002, so the cell becomes empty, as does userroomour in the
        // body.
        QCOMPARE(row(s, "2002")->cell("room"), QString());
        QVERIFY(s.ourRoom("3002")->memberCodes.contains("2002")); // until the reply
        QVERIFY(centralMembers("3002").contains("2002"));
        QVERIFY(settle(*view));
        // Leaving uses the same request as joining; del_yn "Y" tells them apart, and userroomour
        // lists the rooms that remain.
        QCOMPARE(sentJson("/updateuserroominformation").dump(),
                 std::string(R"([{"editor":"2001","roomcode":"3002","userroomour":"","groupcode":"1001","usercode":"2002","del_yn":"Y","message":""}])"));
        QVERIFY(!s.ourRoom("3002")->memberCodes.contains("2002"));
        QCOMPARE(centralMembers("3002"), QStringList{"2001"});
        // The signed-in user leaving drops the room's chat data from both lists.
        s.removeMembersFromRoom(s.ourRoom("3002"), {user(s, "2001")}, std::nullopt);
        QVERIFY(settle(*view));
        QVERIFY(!holds(c.publicChatData, "3002") && !holds(c.publicRoomChatDataForBox, "3002"));
    }

    // Issuing: the records in their key order, a temporary user marked; the sheet shows the reply's
    // codes; no code reaches the debug log. A failed issuing opens nothing and says so.
    void issueCodes() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        QCoro::waitFor(s.issueChosenInviteCodes(context(s, 0, {"2003", "2901"})));
        // The records follow the order of the chosen codes: index 0 is the regular member 2003 and
        // index 1 the temporary user 2901.
        const Json sent = sentJson("/setinvitecode");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(keysOf(sent[0]), (QStringList{"resultcode", "istempuser", "invitercode", "usercode", "groupcode",
                                               "groupname", "groupdesc", "groupadmin", "invitationcode",
                                               "invitationname", "usergrade", "userclass", "usernumber", "userdept",
                                               "userduty", "subject", "usertype", "userroom", "use_yn"}));
        // These two must be sent as JSON null, while an unset groupadmin goes out as an empty
        // string; the assertions keep the two cases apart.
        QVERIFY(sent[0]["invitercode"].is_null() && sent[0]["use_yn"].is_null());
        QCOMPARE(sent[0]["istempuser"].get<std::string>(), std::string("0"));
        QCOMPARE(sent[1]["istempuser"].get<std::string>(), std::string("1"));
        QCOMPARE(sent[0]["groupadmin"].get<std::string>(), std::string(""));
        QCOMPARE(sent[1]["userroom"].get<std::string>(), std::string("3001"));
        QCOMPARE(s.openSheets.last().title, QString("신규 초대코드"));
        QCOMPARE(s.openSheets.last().inviteCodes.size(), 2);
        // The new sheet is added at the end and becomes the current one.
        QCOMPARE(s.currentSheetIndex, int(s.openSheets.size()) - 1);
        QCOMPARE(snacks, QStringList{"박학생, 정임시 2명의 초대코드가 발행 되었습니다. 초대코드 시트를 확인하세요"});
        const QString code = s.openSheets.last().inviteCodes.first().invitationcode;
        // Needed for the next check to mean anything: filtering by an empty text would match each
        // line of the log.
        QVERIFY(!code.isEmpty());
        QVERIFY2(debug_reports.filter(code).isEmpty(), qPrintable(debug_reports.filter(code).join("\n")));

        vts::HttpFault fault;
        fault.status = 500;
        server.api().injectFault("/setinvitecode", fault);
        // Taken before the refused request, so the comparison shows that no further sheet was
        // opened.
        const int sheets = int(s.openSheets.size());
        QCoro::waitFor(s.issueChosenInviteCodes(context(s, 0, {"2003"})));
        QCOMPARE(int(s.openSheets.size()), sheets);
        QCOMPARE(snacks.last(), QString("초대코드를 발행하지 못했습니다."));
    }

    // The value pop-up: its hint, Enter with the text as typed (an empty one included).
    void valuePopup() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        const auto ctx = context(s, 0, {"2002"});
        admin_menus::show_UpdateUserIinfo_NewValue_Dialog_for_GridView(view.get(), &s, QPoint(300, 200), "새 부서명 입력",
                                                                      "USER_INFORMATION", ctx.users, ctx.rows,
                                                                      "userdept", "교무실");
        QLineEdit* field = view->window()->findChild<QLineEdit*>("adminValueField");
        QVERIFY(field);
        // The field starts with the current value, and its hint is that value with a blank before
        // it and sixteen behind.
        QCOMPARE(field->text(), QString("교무실"));
        QCOMPARE(field->placeholderText(), QString(" 교무실") + QString(16, ' '));
        QCOMPARE(field->accessibleName(), QString("새 부서명 입력"));
        field->setText("연구부");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(settle(*view));
        const Json sent = sentJson("/updateuserinformations");
        const Json info = {{"editor", "2001"}, {"groupcode", "1001"}, {"usercode", "2002"}, {"userdept", "연구부"}, {"message", ""}};
        // The body is an array with one object per user, whose userinfo is JSON text inside a JSON
        // string; hence the dump within the dump. Because of that, the inner text's key order
        // takes part in the comparison.
        QCOMPARE(sent.dump(), Json::array({{{"userinfo", info.dump()}}}).dump());
        QCOMPARE(keysOf(Json::parse(sent[0]["userinfo"].get<std::string>())), keysOf(info));
        QCOMPARE(row(s, "2002")->cell("userdept"), QString("연구부"));
        QCOMPARE(user(s, "2002")->userdept, QString("연구부"));
        QVERIFY(s.deptNames.contains("연구부"));
        QVERIFY(std::is_sorted(s.deptNames.cbegin(), s.deptNames.cend()));
        // Setting a value that is already on offer must not add it to the options a second time.
        const qsizetype options = s.deptNames.size();
        s.setUsersFieldValue("userdept", "연구부", ctx.users, ctx.rows);
        QCOMPARE(s.deptNames.size(), options);
        // An empty starting value: the hint asks for input; an empty text empties the field.
        admin_menus::show_UpdateUserIinfo_NewValue_Dialog_for_GridView(view.get(), &s, QPoint(300, 200), QString(),
                                                                      "USER_INFORMATION", ctx.users, ctx.rows,
                                                                      "subject", "");
        // The field of the first pop-up can outlive its closing for a moment. Waiting until
        // exactly one is left makes sure that findChild returns the new one.
        QVERIFY(vopa_test::waitUntil([&] { return view->window()->findChildren<QLineEdit*>("adminValueField").size() == 1; }));
        field = view->window()->findChild<QLineEdit*>("adminValueField");
        QCOMPARE(field->placeholderText(), QString(" 입력하") + QString(16, ' '));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(settle(*view));
        QCOMPARE(QString::fromStdString(Json::parse(sentJson("/updateuserinformations")[0]["userinfo"].get<std::string>())["subject"].get<std::string>()),
                 QString());
        // The empty text is stored like any other value and so joins the subject options as well.
        QVERIFY(s.subjectNames.contains(QString()));
    }

    // "사용자 지우기" asks first; the signed-in user stays and is not counted; the others leave the
    // page at once and the server's lists after the request.
    void deleteUsers() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // Opening this sheet and going back to the first puts 2901 on a sheet that is not showing,
        // so the loop over gridRows also covers sheets out of view.
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        s.onTabTapped(0);
        for (const char* code : {"2001", "2002", "2901"})
            row(s, code)->checked = true;
        s.openGridContextMenu(0, QPoint(400, 300));
        // The mixed selection gives three entries, with the deletion last, at index 2.
        QVERIFY(waitForMenu(3));
        QVERIFY(tapMenuRow(2));
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }));
        VopaAlertDialog* ask = openAlert();
        QCOMPARE(ask->bodyText(), QString("이교감, 정임시 2명을 지울까요? 지운 사용자는 되돌릴 수 없습니다."));
        vopa_test::saveGrab(ask, "admin_delete_question");
        // The button at index 1 goes ahead with the deletion; until it is pressed, nothing has
        // been removed.
        ask->actionButtons().at(1)->click();
        QVERIFY(vopa_test::waitUntil([&] { return !snacks.isEmpty(); }));
        QCOMPARE(snacks, QStringList{"이교감, 정임시 2명을 삭제했습니다."});
        QVERIFY(row(s, "2001"));
        QVERIFY(!row(s, "2002") && !row(s, "2901"));
        for (const AdminGridRows& rows : s.gridRows)
            QVERIFY(!rowCodes(rows).contains("2002") && !rowCodes(rows).contains("2901"));
        QVERIFY(!s.ourRoom("3001")->memberCodes.contains("2901"));
        QVERIFY(settle(*view));
        const Json sent = sentJson("/updateuserinformations");
        // Three rows were ticked but two entries are sent, as 2001 is the signed-in user. The
        // temporary user's entry carries a message text where the regular member's is empty, and
        // the checks below look for the two in separate server tables.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0]["userinfo"].get<std::string>(),
                 std::string(R"({"editor":"2001","groupcode":"1001","usercode":"2002","message":"","del_yn":"Y"})"));
        QCOMPARE(sent[1]["userinfo"].get<std::string>(),
                 std::string(R"({"editor":"2001","groupcode":"1001","usercode":"2901","message":"temporary_user_information","del_yn":"Y"})"));
        for (const Json& u : table("users"))
            QVERIFY(!(u.value("groupcode", "") == "1001" && u.value("usercode", "") == "2002"));
        for (const Json& u : table("tempusers"))
            QVERIFY(u.value("usercode", "") != "2901");
        // The next reload agrees.
        QCoro::waitFor(s.infomation_update());
        QVERIFY(!user(s, "2002") && !user(s, "2901") && user(s, "2001"));
    }

    void failures_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("add to a room") << "add";
        QTest::newRow("take out of a room") << "remove";
        QTest::newRow("set a field") << "field";
        QTest::newRow("delete") << "delete";
    }
    // A refused request says so, leaves the central state as it was and shows the server's state.
    void failures() {
        QFETCH(QString, command);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        holdRoom("3002", {"2001", "2002"});
        vts::HttpFault fault;
        fault.status = 500;
        // Joining and leaving a room share one request path, and setting a field and deleting
        // share the other, so each command meets the fault on the path it uses.
        server.api().injectFault(command == "add" || command == "remove" ? "/updateuserroominformation" : "/updateuserinformations", fault);
        // Counted before the command, so the wait below is for the reload that the failure
        // triggers and is not satisfied by the one from opening the page.
        const int runs = s.reloadRuns();
        if (command == "add")
            s.addMembersToRoom(s.ourRoom("3002"), {user(s, "2003")});
        else if (command == "remove")
            s.removeMembersFromRoom(s.ourRoom("3002"), {user(s, "2002")}, std::nullopt);
        else if (command == "field")
            s.setUsersFieldValue("userdept", "연구부", {user(s, "2002")}, {row(s, "2002")});
        else
            s.deleteChosenUsers(context(s, 0, {"2002"}));
        QVERIFY(vopa_test::waitUntil([&] { return s.reloadRuns() > runs && !s.reloading(); }, 20000));
        QVERIFY(settle(*view));
        // Only the last message counts, since a command may report before its reply arrives, as
        // removeChosenFromRoom does in removeFromRoom.
        QVERIFY2(!snacks.isEmpty() && snacks.last().contains("못했습니다"), qPrintable(snacks.join("|")));
        // The same checks run for all four commands. Whatever a command changed on the page in
        // advance must be back at the server's values: department 교무실, room 3002, and 2003 outside
        // that room.
        QCOMPARE(centralMembers("3002"), (QStringList{"2001", "2002"}));
        QCOMPARE(row(s, "2002")->cell("userdept"), QString("교무실"));
        QCOMPARE(row(s, "2002")->cell("room"), QString("3002"));
        QCOMPARE(s.ourRoom("3002")->memberCodes.contains("2003"), false);
    }

    // The room cell: on a room sheet only the rooms the user is not in; none left shows the notice,
    // which Escape's release closes. On the all-members sheet a room the user is in sends "[]".
    void roomCell() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        // This is the argument a room cell hands over: the sheet's index, the user as JSON and the
        // sheet's room, which is null on the all-members sheet.
        Json args = {{"tabid", 1}, {"userinfo", user(s, "2001")->toJson()}, {"thisroom", s.ourRoom("3001")->toJson()}};
        QVERIFY(s.tinyRoomCandidates(args).size() == 2); // 박스 알림방 and 학부모회
        // These two codes are the remaining candidates counted above, so the user is now in each
        // of the rooms on offer and the notice has to appear.
        user(s, "2001")->userroomour += ",3900,4370";
        // The argument holds a snapshot of the user, so it has to be built again after the change.
        args["userinfo"] = user(s, "2001")->toJson();
        admin_menus::popUp_function_for_tinyRoomWidget_cmd_addRoom(view.get(), &s, QPoint(300, 300), args);
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }));
        VopaAlertDialog* notice = openAlert();
        QCOMPARE(notice->titleText(), QString("알림!"));
        QCOMPARE(notice->bodyText(), QString("더이상 추가할 '우리의 방'이 없습니다."));
        QCOMPARE(notice->actionButtons().first()->text(), QString("확인"));
        vopa_test::saveGrab(notice, "admin_no_room_notice");
        QTest::keyPress(notice, Qt::Key_Escape);
        QVERIFY(notice->isVisible());
        QTest::keyRelease(notice, Qt::Key_Escape);
        QVERIFY(vopa_test::waitUntil([] { return openAlert() == nullptr; }));

        args = {{"tabid", 0}, {"userinfo", user(s, "2002")->toJson()}, {"thisroom", nullptr}};
        QCOMPARE(s.tinyRoomCandidates(args).size(), s.ourRooms.size());
        admin_menus::popUp_function_for_tinyRoomWidget_cmd_addRoom(view.get(), &s, QPoint(300, 300), args);
        QCOMPARE(waitForRoomPopup(view.get()), roomNames(s.ourRooms));
        QTest::mouseClick(roomEntries(view.get()).at(1), Qt::LeftButton); // 교직원방, which 2002 is in
        // Waits for the request itself first: settle could find the page idle before the click has
        // led to one.
        QVERIFY(vopa_test::waitUntil([&] { return !server.api().requestsTo("/updateuserroominformation").isEmpty(); }));
        QVERIFY(settle(*view));
        QCOMPARE(server.api().requestsTo("/updateuserroominformation").last().body, QByteArray("[]"));
        // This path stays silent when there is nothing to add; the command shows up in the debug
        // log instead.
        QVERIFY(snacks.isEmpty());
        QVERIFY(!debug_reports.filter("방 추가(타이니 위젯) ").isEmpty());
    }

    // The workbook as python reads it: sheet order, the data sheet active, text cells, headers and
    // widths; only the checked rows the search kept; 'A ,B'; the path as chosen, replaced.
    void exportMembers() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/members");
        QDir().mkpath(dir.filePath("sub"));
        QFile old(path);
        // An existing file with other content: the export has to replace it, and its permissions
        // are compared afterwards.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // On Unix, Qt reports the owner's rights and also the current user's, so both sets are
        // listed for the later comparison to match. As a mode this is 0640.
        const QFileDevice::Permissions kept = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(path, kept));
        // The search leaves the staff in view. 2001 and 2007 are ticked and shown, giving rows 2
        // and 3; 2003 is ticked but hidden, so row 4 must not exist.
        view->searchField()->setPlainText("교직원");
        for (const char* code : {"2001", "2007", "2003"})
            row(s, code)->checked = true; // 2003 is no staff member: hidden by the search
        saveHost.answer = path;
        QVERIFY(QCoro::waitFor(s.exportSheetToXlsx()));
        QCOMPARE(saveHost.asked, QStringList{"전체 구성원 엑셀 파일로 저장하기 | 전체 구성원.xlsx"});
        // The chosen name had no extension, and none may be added to it.
        QVERIFY(!QFile::exists(path + ".xlsx"));
        const QJsonObject book = readWorkbook(path);
        QVERIFY2(!book.contains("error"), qPrintable(book.value("error").toString()));
        QCOMPARE(texts(book["sheets"].toArray()), (QStringList{"전체 구성원", "Sheet1"}));
        QCOMPARE(book["activeTab"].toInt(), 0);
        const QJsonObject cells = book["data"].toArray().at(0).toObject()["cells"].toObject();
        QStringList header;
        for (const char* col : {"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1"})
            header << cells[col].toArray().at(1).toString();
        QCOMPARE(header, (QStringList{"이름", "유형", "부서명", "업무", "과목", "학년", "반", "번호", "우리의 방", "등록일", "수정일"}));
        // Type "s" is a shared string: numbers and dates are written as text too, so a spreadsheet
        // program does not reformat them.
        for (auto it = cells.begin(); it != cells.end(); ++it)
            QCOMPARE(it.value().toArray().at(0).toString(), QString("s"));
        QCOMPARE(cells["A2"].toArray().at(1).toString(), QString("김선생"));
        QCOMPARE(cells["B2"].toArray().at(1).toString(), QString("교직원"));
        QCOMPARE(cells["I2"].toArray().at(1).toString(), QString("3학년 2반 공지방 ,교직원방"));
        QCOMPARE(cells["A3"].toArray().at(1).toString(), QString("정과학"));
        QVERIFY(!cells.contains("I3")); // no our-room: no cell
        QVERIFY(!cells.contains("A4"));
        QJsonArray widths = book["data"].toArray().at(0).toObject()["widths"].toArray();
        QList<double> w;
        for (const auto& v : widths)
            w << v.toArray().at(1).toDouble();
        // The script turns a stored width w into round(w * 7 - 5) / 7, so a stored 18.714 is read
        // as 18: 131 - 5 = 126, and 126 / 7 = 18.
        QCOMPARE(w, (QList<double>{18, 7, 15, 31, 11, 5, 3, 5, 36, 25, 25}));
        QVERIFY(book["data"].toArray().at(1).toObject()["cells"].toObject().isEmpty());
        // The replaced file keeps its modes; a new one, in a folder made for it, gets a new file's.
        QCOMPARE(QFile::permissions(path), kept);
        // The process's mask decides a new file's mode, so it is pinned during the export: 022
        // leaves 0644, which is the 0640 from above plus reading for others.
        const mode_t mask = ::umask(022);
        saveHost.answer = dir.filePath("new/members.xlsx");
        QVERIFY(QCoro::waitFor(s.exportSheetToXlsx()));
        ::umask(mask);
        QCOMPARE(QFile::permissions(*saveHost.answer) & ~(QFileDevice::ExeOwner | QFileDevice::ExeUser),
                 kept | QFileDevice::ReadOther);
    }

    void exportInvitesAndNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("invite codes") << "신규 초대코드" << QStringList{"신규 초대코드", "Sheet1"};
        // Each character that a sheet name may not contain becomes one underscore, so the length
        // stays the same: the colon gives one, and the closing "]*?" gives three.
        QTest::newRow("refused characters") << "3/2반: [공지]*?" << QStringList{"3_2반_ _공지___", "Sheet1"};
        // The data sheet keeps its title, so the empty second sheet has to move on to the next
        // free name.
        QTest::newRow("the empty sheet's name") << "Sheet1" << QStringList{"Sheet1", "Sheet2"};
        // Forty characters are cut to 31, the longest sheet name Excel accepts.
        QTest::newRow("too long") << QString(40, QChar(u'가')) << QStringList{QString(31, QChar(u'가')), "Sheet1"};
    }
    // An invite sheet writes its own issuing's records as received; a title that is no sheet name
    // gets a valid one while the file keeps the title.
    void exportInvitesAndNames() {
        QFETCH(QString, title);
        QFETCH(QStringList, sheets);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        // The empty subject and the text "null" are there on purpose: the first must produce no
        // cell, while the second must come through as ordinary text.
        inviteCodeListResult = {*InviteCode::fromJson(Json{{"usercode", "2003"}, {"invitationname", "박학생"},
                                                          {"invitationcode", "IV7"}, {"subject", ""},
                                                          {"usergrade", "3"}, {"userclass", "2"}, {"usernumber", "null"},
                                                          {"insertdate", "2026-12-16 01:00:00.000Z"}})};
        // The sheet has to keep its own records: the shared list is emptied right after this, and
        // the export must still find them.
        s.openInviteCodesSheet();
        inviteCodeListResult.clear(); // a later issuing
        if (title != "신규 초대코드") {
            auto room = std::make_shared<RoomMain>(*s.ourRoom("3900"));
            // The copy needs a code of its own; with 3900 it could not be told from the room it
            // was copied from.
            room->roomCode = "3950";
            room->roomName = title;
            s.ourRooms << room;
            s.openRoomSheet(room);
        }
        view->redrawNow();
        QTemporaryDir dir;
        saveHost.answer = dir.filePath("out.xlsx");
        QVERIFY(QCoro::waitFor(s.exportSheetToXlsx()));
        // The dialog's title keeps the sheet's title unchanged, whatever the sheet inside the
        // workbook is called.
        QVERIFY(saveHost.asked.first().startsWith(title + " 엑셀 파일로 저장하기 | "));
        const QJsonObject book = readWorkbook(dir.filePath("out.xlsx"));
        QVERIFY2(!book.contains("error"), qPrintable(book.value("error").toString()));
        QCOMPARE(texts(book["sheets"].toArray()), sheets);
        if (title != "신규 초대코드")
            return;
        const QJsonObject cells = book["data"].toArray().at(0).toObject()["cells"].toObject();
        QStringList row2;
        // A dash marks a missing cell, which keeps it apart from a cell that holds an empty text.
        for (const char* col : {"A2", "B2", "C2", "D2", "E2", "F2", "G2"})
            row2 << (cells.contains(col) ? cells[col].toArray().at(1).toString() : QString("-"));
        QCOMPARE(row2, (QStringList{"박학생", "-", "3", "2", "null", "IV7", "2026-12-16 01:00:00.000Z"}));
        QCOMPARE(cells["G1"].toArray().at(1).toString(), QString("생성일"));
    }

    // The bar: three buttons with their hover colours; the download menu; PDF only closes it; a
    // cancelled dialog writes nothing.
    void functionBar() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        QCOMPARE(view->functionBar()->height(), 60);
        QCOMPARE(view->personAddButton()->text(), QString("추가"));
        QCOMPARE(view->downloadButton()->text(), getLocalizedLabel("download"));
        // Hovering is produced by sending the enter and leave events directly, so the test does
        // not depend on where the mouse pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(view->downloadButton(), &enter);
        QVERIFY(s.isHoverDownloadFile);
        QVERIFY(view->downloadButton()->styleSheet().contains("#EBEBEB"));
        vopa_test::saveGrab(view->functionBar(), "admin_function_bar_1280_hover");
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->downloadButton(), &leave);
        QVERIFY(!s.isHoverDownloadFile);
        QVERIFY(view->downloadButton()->styleSheet().contains("#FCFCFE"));

        view->downloadButton()->click();
        QVERIFY(view->downloadMenu() && s.downloadMenuController);
        vopa_test::saveGrab(view->downloadMenu(), "admin_download_menu");
        QTest::mouseClick(view->downloadMenu()->findChild<QLabel*>("adminExportPdf"), Qt::LeftButton);
        // The menu may go away only after the click has returned, so its disappearance is waited
        // for before the controller is checked.
        QVERIFY(vopa_test::waitUntil([&] { return !view->downloadMenu(); }));
        QVERIFY(!s.downloadMenuController);
        QVERIFY(saveHost.asked.isEmpty());

        // An unset answer is a cancelled dialog: the export returns false after having asked
        // exactly once.
        saveHost.answer.reset();
        QVERIFY(!QCoro::waitFor(s.exportSheetToXlsx()));
        QCOMPARE(saveHost.asked.size(), 1);

        // The two widths sit on either side of the limit: at 700 the search field is hidden, and
        // at 701 it is back. Events are processed after each resize so that the layout has adapted
        // before it is checked.
        view->resize(700, 600);
        QCoreApplication::processEvents();
        QCOMPARE(view->functionBar()->width(), 700);
        QVERIFY(!view->searchField()->isVisibleTo(view.get()));
        vopa_test::saveGrab(view->functionBar(), "admin_function_bar_700");
        view->resize(701, 600);
        QCoreApplication::processEvents();
        QCOMPARE(view->functionBar()->width(), 701);
        QVERIFY(view->searchField()->isVisibleTo(view.get()));
        vopa_test::saveGrab(view->functionBar(), "admin_function_bar_701");
        view->resize(1280, 960);
        QCoreApplication::processEvents();
        QVERIFY(view->searchField()->isVisibleTo(view.get()));
        vopa_test::saveGrab(view->functionBar(), "admin_function_bar_1280");
    }

    // Only the exact words for student and staff have codes of their own; anything else becomes
    // "3". The text is not trimmed, so a trailing blank is enough to turn a student into "3".
    void typeCodes_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("code");
        QTest::newRow("학생") << "학생" << "2";
        QTest::newRow("교직원") << "교직원" << "1";
        QTest::newRow("일반") << "일반" << "3";
        QTest::newRow("보호자") << "보호자" << "3";
        QTest::newRow("empty") << "" << "3";
        QTest::newRow("trailing blank") << "학생 " << "3";
    }
    void typeCodes() {
        QFETCH(QString, word);
        QFETCH(QString, code);
        // The state object works without a page, so neither a window nor a request is needed here.
        LayoutAdminManagerViewState s;
        s.typeController->setText(word);
        QCOMPARE(QString::fromStdString(s.temporaryUserJson(VopaClock::instance().now())["usertype"].get<std::string>()), code);
    }

    // "계속 만들기" then "만들기": one temporary user per request as the server received it, the
    // clear rules, the notice, the new member row; a failure keeps the texts and shows a notice.
    void personAdd() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        view->personAddButton()->click();
        AdminPersonAddDialog* dialog = view->personAddDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->inputs().size(), 8);
        // In the order of the dialog's inputs: name, type, department, duty, subject, grade, class
        // and number.
        const QStringList values{"한임시", "교직원", "연구부", "방과후", "수학", "2", "3", "7"};
        for (int i = 0; i < 8; ++i)
            dialog->inputs().at(i)->textInput()->setText(values.at(i));
        QCOMPARE(dialog->inputs().at(5)->items(), (QStringList{"", "1", "2", "3"}));
        QVERIFY(!s.deptNames.isEmpty() && !s.userTypeNames.first().isEmpty()); // the page's lists gain no ""
        vopa_test::saveGrab(dialog, "admin_person_add_dialog");

        dialog->continueButton()->click();
        // Both buttons are locked while the request is under way, so a second click cannot create
        // the same person twice. Their return is also the sign that the reply has been handled.
        QVERIFY(!dialog->continueButton()->isEnabled() && !dialog->makeButton()->isEnabled());
        QVERIFY(vopa_test::waitUntil([&] { return dialog->makeButton()->isEnabled(); }, 20000));
        const auto sent = server.api().requestsTo("/recordtemporaryusers");
        QCOMPARE(sent.size(), 1);
        // The type word arrives as its code, 교직원 as "1", and both times come from the fixed clock.
        // The new user has the code "0" and belongs to no room.
        QCOMPARE(sent.first().body,
                 QByteArray(R"([{"resultcode":"1001","message":"","groupcode":"1001","provider":"","email":"","haspassword":null,)"
                            R"("usercode":"0","username":"한임시","userdesc":"","usergrade":"2","userclass":"3","usernumber":"7",)"
                            R"("userimage":"0","userimagebg":"0","usertype":"1","userdept":"연구부","userduty":"방과후","subject":"수학",)"
                            R"("isnew":"","userclassold":"","usernumberold":"","relationusercodes":[],"blockedusercodes":[],)"
                            R"("blockersusercodes":[],"userroomour":"","del_yn":"N","userinserttime":"2026년 12월 16일 오후 02시 05분",)"
                            R"("usermodifytime":"2026년 12월 16일 오후 02시 05분"}])"));
        QStringList kept;
        for (VopaSeletableInputFieldWidget* f : dialog->inputs())
            kept << f->textInput()->text();
        // Continuing clears type, department, subject and grade and keeps name, duty, class and
        // number. These four are the ones that finishing with the other button empties further
        // down.
        QCOMPARE(kept, (QStringList{"한임시", "", "", "방과후", "", "", "3", "7"}));
        QVERIFY(dialog->isVisible());
        QVERIFY(openAlert() == nullptr);
        bool listed = false;
        for (const AdminGridRowPtr& r : s.memberRows)
            listed = listed || (r->cell("username") == "한임시" && r->isTemporaryUser());
        QVERIFY(listed);

        // A refused request: a notice, the texts stay, the buttons come back.
        vts::HttpFault fault;
        fault.status = 500;
        // The fault is used up by one request: the second click on the same button below goes
        // through.
        server.api().injectFault("/recordtemporaryusers", fault);
        dialog->makeButton()->click();
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }, 20000));
        vopa_test::saveGrab(openAlert(), "admin_person_add_failed");
        // Dismissed before the next attempt, since openAlert() would otherwise find this notice
        // again.
        openAlert()->actionButtons().first()->click();
        QCOMPARE(dialog->inputs().first()->textInput()->text(), QString("한임시"));
        QVERIFY(dialog->makeButton()->isEnabled());

        dialog->makeButton()->click();
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }, 20000));
        VopaAlertDialog* notice = openAlert();
        QVERIFY(notice->bodyText().startsWith("새로 만든 사용자 임시 정보는 '우리의 방'에 배정되지 않아"));
        QVERIFY(notice->bodyText().contains("\n 등록 일 또는 수정일"));
        vopa_test::saveGrab(notice, "admin_person_add_notice");
        for (VopaTextController* ctl : {s.nameController, s.dutyController, s.classController, s.numberController})
            QVERIFY(ctl->text().isEmpty());
        notice->actionButtons().first()->click();
        QVERIFY(vopa_test::waitUntil([&] { return !view->personAddDialog() || !view->personAddDialog()->isVisible(); }));
        // Three requests went out: the one that continued, the refused one and the final one. The
        // server stored two of them, hence the table's growth by two.
        QCOMPARE(server.api().requestsTo("/recordtemporaryusers").size(), 3);
        QCOMPARE(table("tempusers").size(), seed["tempusers"].size() + 2);

        // Escape's release closes it; the texts live in the page.
        s.nameController->setText("다시");
        view->showPersonAddDialog();
        dialog = view->personAddDialog();
        QCOMPARE(dialog->inputs().first()->textInput()->text(), QString("다시"));
        QTest::keyPress(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QTest::keyRelease(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s.nameController->text(), QString("다시"));
    }

    // Renderings to look at: the grid menu and the room pop-up over the page.
    void looks() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        row(s, "2002")->checked = true;
        s.openGridContextMenu(1, view->mapToGlobal(QPoint(500, 300)));
        // One staff member on a room sheet gives the full six entries, as in the first row of
        // menuEntries_data.
        QVERIFY(waitForMenu(6));
        vopa_test::saveGrab(vopaContextMenu().menu(), "admin_grid_menu");
        QVERIFY(tapMenuRow(0));
        // On a room sheet the sheet's room is not offered.
        QList<RoomMainPtr> others = s.ourRooms;
        others.removeIf([](const RoomMainPtr& r) { return r->roomCode == "3002"; });
        QCOMPARE(waitForRoomPopup(view.get()), roomNames(others));
        vopa_test::saveGrab(roomPopup(view.get()), "admin_room_popup");
        // Escape closes it without a choice; so does a press beside it.
        QTest::keyClick(roomEntries(view.get()).first(), Qt::Key_Escape);
        QVERIFY(vopa_test::waitUntil([&] { return !roomPopup(view.get()); }));
        admin_menus::popUp_function_for_tinyRoomWidget_cmd_addRoom(
            view.get(), &s, view->mapToGlobal(QPoint(500, 300)),
            {{"tabid", 0}, {"userinfo", user(s, "2002")->toJson()}, {"thisroom", nullptr}});
        QVERIFY(roomPopup(view.get()));
        // The press lands in the page's corner, far from the pop-up near (500, 300), and has to
        // close it without choosing a room.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!roomPopup(view.get()));
        // Allows time for a request sent by mistake to reach the server; without the pause, the
        // empty list below would prove little.
        QTest::qWait(50);
        QVERIFY(server.api().requestsTo("/updateuserroominformation").isEmpty());
        const auto ctx = context(s, 1, {"2002"});
        admin_menus::show_UpdateUserIinfo_NewValue_Dialog_for_GridView(view.get(), &s, QPoint(300, 200), "새 부서명 입력",
                                                                      "USER_INFORMATION", ctx.users, ctx.rows,
                                                                      "userdept", "");
        QMenu* value = view->window()->findChild<QMenu*>("adminValuePopup");
        QVERIFY(value);
        vopa_test::saveGrab(value, "admin_value_popup");
        value->close();
    }
};

VOPA_TEST_MAIN(TestViewVopaAdminCommands)
#include "tst_view_vopa_admin_commands.moc"
