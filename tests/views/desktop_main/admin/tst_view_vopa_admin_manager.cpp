#include "support/signal_fixture.h"
#include "support/admin_page_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_invitecode.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_window_channel.h"
#include "testserver/test_server.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// The administration page against the loopback server: its reloads, sheets, edits and chip closes
// over the real API client, and the grids and tabs as drawn.
namespace {

using Json = nlohmann::ordered_json;

QStringList codesOf(const UserList& users) {
    QStringList out;
    for (const UserPtr& u : users)
        out << u->userCode;
    return out;
}

QStringList rowCodes(const AdminGridRows& rows) {
    QStringList out;
    for (const AdminGridRowPtr& r : rows)
        out << r->usercode();
    return out;
}

QStringList titles(const QList<TapInfo>& sheets) {
    QStringList out;
    for (const TapInfo& t : sheets)
        out << t.title;
    return out;
}

QStringList colours(const QList<QColor>& list) {
    QStringList out;
    for (const QColor& c : list)
        out << c.name().toUpper();
    return out;
}

QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

class TestViewVopaAdminManager : public QObject {
    Q_OBJECT
    vts::TestServer server;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    Json seed;
    QStringList snacks;

    Json& table(const char* name) { return server.store().table(name); }
    int requestsTo(const char* path) { return int(server.api().requestsTo(QString::fromLatin1(path)).size()); }

    // A page that has finished its first reload, its grids drawn.
    std::unique_ptr<LayoutAdminManagerView> openPage(VopaWindowChannel* channel = nullptr) {
        auto view = std::make_unique<LayoutAdminManagerView>(channel);
        view->state().showSnack = [this](const QString& t) { snacks << t; };
        view->resize(1280, 960);
        view->show();
        const bool loaded = vopa_test::waitUntil([&] { return !view->state().reloading() && !view->state().openSheets.isEmpty(); });
        view->redrawNow();
        return loaded ? std::move(view) : nullptr;
    }

    bool settle(LayoutAdminManagerView& view) {
        const bool idle = vopa_test::waitUntil([&] { return !view.state().reloading(); });
        QCoreApplication::processEvents();
        view.redrawNow();
        return idle;
    }

    AdminGridRowPtr memberRow(LayoutAdminManagerViewState& s, const QString& code) {
        for (const AdminGridRowPtr& r : s.memberRows)
            if (r->usercode() == code)
                return r;
        return nullptr;
    }

private slots:
    void initTestCase() {
        // The pictures a person looks at are of the Korean screens.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        seed = server.store().data();
        DEBUGFLAG = true;
    }

    void cleanupTestCase() {
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        VopaClock::install(nullptr);
    }

    void init() {
        // The signal fixture of the presence test points the process at its own server.
        signInToDemoSchool(server, seed);
        inviteCodeListResult.clear();
        snacks.clear();
        server.api().clearRequests();
        server.api().clearFaults();
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30, 456))));
    }

    // A temporary user sharing a registered code is listed once yet still joins its noted room;
    // removed memberships, codes the pool lacks and "resultcode" "1" add nobody.
    void reloadBuildsTheCopies() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        QCOMPARE(codesOf(s.groupUsers).count("2004"), 1);
        for (const UserPtr& u : s.groupUsers)
            if (u->userCode == "2004")
                QVERIFY(u->message.isEmpty()); // the group's own record stays
        QVERIFY(codesOf(s.groupUsers).contains("2901"));
        QStringList rooms;
        for (const RoomMainPtr& r : s.ourRooms)
            rooms << r->roomName;
        QCOMPARE(rooms, (QStringList{"3학년 2반 공지방", "교직원방", "박스 알림방", "학부모회"}));
        const RoomMainPtr notice = s.ourRoom("3001"), staff = s.ourRoom("3002"), parents = s.ourRoom("3900");
        QCOMPARE(staff->memberCodes, (QStringList{"2001", "2002", "2004"}));
        QVERIFY(!staff->memberCodes.contains("2003")); // removed on the server
        QVERIFY(notice->memberCodes.contains("2901"));
        QVERIFY(!codesOf(notice->members).contains("2901")); // the pool has no such user
        QVERIFY(parents->memberCodes.isEmpty());
        // "resultcode" "1": listed, no row anywhere.
        QVERIFY(codesOf(s.groupUsers).contains("2006"));
        QVERIFY(!memberRow(s, "2006"));
        QVERIFY(!rowCodes(s.gridRows.at(0)).contains("2006"));
        QVERIFY(s.deptNames.contains("행정실") && s.deptNames.contains("과학부") && s.deptNames.contains(""));
        for (const char* t : {"교직원", "학생", "일반", "보호자"})
            QVERIFY2(s.userTypeNames.contains(QString::fromUtf8(t)), t);
        QCOMPARE(s.userTypeNames, [&] { QStringList l = s.userTypeNames; std::sort(l.begin(), l.end()); return l; }());
        // The temporary user's whole row is red; a "0" number shows empty.
        AdminDataGrid* g = view->grid(0);
        QVERIFY(g);
        const int at = g->model()->rowOf(memberRow(s, "2901").get());
        QVERIFY(at >= 0);
        QCOMPARE(g->model()->index(at, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xEE, 0, 0));
        QCOMPARE(g->model()->index(at, 7).data(Qt::DisplayRole).toString(), QString());
        QCOMPARE(g->model()->index(at, 7).data(Qt::EditRole).toString(), QString("0"));
        QCOMPARE(s.bottomStatusText, QString("0 / %1").arg(s.gridRows.at(0).size()));
        QVERIFY(s.treeController.isNodeExpanded(vopa_tree::TreeNodeKey::value("tree_main")));

        // The sets live as long as the page: a subject nobody has any more is still offered.
        Json kept = Json::array();
        for (const Json& u : table("users"))
            if (u.value("usercode", "") != "2007")
                kept.push_back(u);
        table("users") = kept;
        QCoro::waitFor(s.infomation_update());
        QVERIFY(!codesOf(s.groupUsers).contains("2007"));
        QVERIFY(s.subjectNames.contains("과학"));
    }

    // Reloads never interleave: one asked for while one runs follows it once.
    void reloadsRunOneAtATime() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        const int before = s.reloadRuns();
        auto first = s.infomation_update();
        auto second = s.infomation_update();
        auto third = s.infomation_update();
        QCoro::waitFor(std::move(third));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QCOMPARE(s.reloadRuns(), before + 2);
        QCOMPARE(codesOf(s.groupUsers).count("2004"), 1);
        const QStringList codes = codesOf(s.groupUsers);
        QCOMPARE(codes.size(), QSet<QString>(codes.cbegin(), codes.cend()).size());
    }

    // Three sheets, the second selected and a row checked: the same three reopen, the second
    // white, no mark left.
    void refreshAllKeepsTheSheets() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.openRoomSheet(s.ourRoom("3001"));
        inviteCodeListResult = {*InviteCode::fromJson(Json{{"usercode", "2003"}, {"invitationname", "박학생"},
                                                          {"invitationcode", "IV9"}, {"usernumber", "null"},
                                                          {"insertdate", "2026-12-16 01:00:00.000Z"}})};
        s.openInviteCodesSheet();
        view->redrawNow();
        QCOMPARE(titles(s.openSheets), (QStringList{"전체 구성원", "3학년 2반 공지방", "신규 초대코드"}));
        s.onTabTapped(1);
        view->redrawNow();
        s.gridRows.at(1).first()->checked = true;
        // A later issuing does not change the open invite sheet.
        inviteCodeListResult.clear();
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QVERIFY(vopa_test::waitUntil([&] { return s.openSheets.size() == 3; }));
        view->redrawNow();
        QCOMPARE(titles(s.openSheets), (QStringList{"전체 구성원", "3학년 2반 공지방", "신규 초대코드"}));
        QCOMPARE(s.currentSheetIndex, 1);
        QCOMPARE(colours(s.sheetColors), (QStringList{"#EFEFEF", "#FFFFFF", "#EFEFEF"}));
        for (const AdminGridRowPtr& r : s.memberRows)
            QVERIFY(!r->checked);
        QCOMPARE(rowCodes(s.gridRows.at(2)), QStringList{"2003"});
        QCOMPARE(view->grid(2)->model()->index(0, 4).data().toString(), QString()); // "null" number
        QCOMPARE(s.bottomStatusText, QString("0 / %1").arg(s.gridRows.at(1).size()));

        // No sheet open: none opens.
        s.resetAllContent();
        QCoro::waitFor(s.REFRESH_ALL());
        QVERIFY(settle(*view));
        QVERIFY(s.openSheets.isEmpty());
        QCOMPARE(view->findChild<QLabel*>("adminNoSheet")->text(), QString("보파초등학교"));
    }

    void tabs_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a room named like the all-members sheet") << "전체 구성원";
        QTest::newRow("a room named like the invite sheet") << "신규 초대코드";
        QTest::newRow("two rooms of one name") << "교직원방";
    }
    // Sheets are found by room code: a room named like a fixed sheet or like another room gets its
    // own room sheet.
    void tabs() {
        QFETCH(QString, name);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.openRoomSheet(s.ourRoom("3002"));
        auto twin = std::make_shared<RoomMain>(*s.ourRoom("3900"));
        twin->roomName = name;
        s.ourRooms << twin;
        s.openRoomSheet(twin);
        view->redrawNow();
        QCOMPARE(s.openSheets.size(), 3);
        QCOMPARE(s.sheetKind(2), AdminSheetKind::room);
        QCOMPARE(s.currentSheetIndex, 2);
        QCOMPARE(colours(s.sheetColors), (QStringList{"#EFEFEF", "#EFEFEF", "#FFFFFF"}));
        QVERIFY(s.gridRows.at(2).isEmpty()); // the empty our-room
        // Opening the first room again selects it and clears the marks.
        s.memberRows.first()->checked = true;
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        QCOMPARE(s.openSheets.size(), 3);
        QCOMPARE(s.currentSheetIndex, 1);
        QVERIFY(!s.memberRows.first()->checked);
        QCOMPARE(view->tabBar()->findChild<QWidget*>("adminSheetTab1")->property("tabColour").toString(), QString("#ffffff"));
        // Closing the selected last tab selects the first one; closing the only tab shows the group.
        s.onTabTapped(2);
        s.deleteTab(2);
        view->redrawNow();
        QCOMPARE(s.currentSheetIndex, 0);
        QCOMPARE(colours(s.sheetColors), (QStringList{"#FFFFFF", "#EFEFEF"}));
        s.deleteTab(1);
        s.deleteTab(0);
        view->redrawNow();
        QVERIFY(s.openSheets.isEmpty());
        QVERIFY(s.bottomStatusText.isEmpty());
        QCOMPARE(view->findChild<QLabel*>("adminNoSheet")->text(), QString("보파초등학교"));
    }

    // The update record as the server received it, in its key order; the user record takes the
    // edit after the 200 and the row is tinted once.
    void editRecordAsReceived() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminGridModel* m = view->grid(0)->model();
        const int at = m->rowOf(memberRow(s, "2002").get());
        QVERIFY(m->setData(m->index(at, m->columnOf("usertype")), "학생", Qt::EditRole));
        QVERIFY(vopa_test::waitUntil([&] { return memberRow(s, "2002")->updated; }));
        const QString sent = server.api().requestsTo("/updateuserinformation").first().formValue("userinfo");
        QCOMPARE(sent, QString(R"({"editor":"2001","groupcode":"1001","usercode":"2002","message":"","old_usertype":"교직원","usertype":"2","usermodifytime":"2026-12-16 10:20:30.456"})"));
        for (const UserPtr& u : s.groupUsers)
            if (u->userCode == "2002")
                QCOMPARE(u->userType, QString("2"));
        const AdminGridRowPtr row = memberRow(s, "2002");
        QCOMPARE(QString::fromStdString(row->userinfo()["usertype"].get<std::string>()), QString("2"));
        const QColor tint = AdminGridModel::rowBackground(*row);
        QVERIFY(tint != QColor(Qt::white));
        QCOMPARE(AdminGridModel::rowBackground(*row), tint); // not picked per paint
        QVERIFY(snacks.isEmpty());
        // A temporary user's edit names it and reaches the temporary list on the server.
        const int temp = m->rowOf(memberRow(s, "2901").get());
        QVERIFY(m->setData(m->index(temp, m->columnOf("userduty")), "도우미", Qt::EditRole));
        QVERIFY(vopa_test::waitUntil([&] { return memberRow(s, "2901")->updated; }));
        const Json rec = Json::parse(server.api().requestsTo("/updateuserinformation").at(1).formValue("userinfo").toStdString());
        QCOMPARE(keysOf(rec), (QStringList{"editor", "groupcode", "usercode", "message", "old_userduty", "userduty", "usermodifytime"}));
        QCOMPARE(rec["message"].get<std::string>(), std::string("temporary_user_information"));
        QCOMPARE(table("tempusers").at(1).value("userduty", ""), std::string("도우미"));
    }

    void failuresRefresh_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("edit") << "/updateuserinformation";
        QTest::newRow("chip close") << "/updateuserroominformation";
    }
    // A failed edit or chip close says so and shows the server's state again.
    void failuresRefresh() {
        QFETCH(QString, path);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        vts::HttpFault fault;
        fault.status = 500;
        server.api().injectFault(path, fault);
        const int runs = s.reloadRuns();
        AdminGridModel* m = view->grid(0)->model();
        const AdminGridRowPtr row = memberRow(s, "2002");
        if (path == "/updateuserinformation")
            QVERIFY(m->setData(m->index(m->rowOf(row.get()), m->columnOf("userduty")), "교무", Qt::EditRole));
        else
            s.closeRoomChip(0, row, "3002");
        QVERIFY(vopa_test::waitUntil([&] { return s.reloadRuns() > runs && !s.reloading(); }, 20000));
        QVERIFY(!snacks.isEmpty());
        QVERIFY2(snacks.last().contains("못했습니다"), qPrintable(snacks.join("|")));
        QVERIFY(settle(*view));
        QVERIFY(vopa_test::waitUntil([&] { return !s.openSheets.isEmpty(); }));
        // The server's values are back.
        const AdminGridRowPtr fresh = memberRow(s, "2002");
        QCOMPARE(fresh->cell("userduty"), QString("교감"));
        QCOMPARE(fresh->cell("room"), QString("3002"));
        QVERIFY(!fresh->updated);
    }

    // On the room's own sheet the row goes at once; the entry goes out byte for byte; the server then
    // keeps the membership as a deleted record, which the next reload skips.
    void chipClose() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        QVERIFY(rowCodes(s.gridRows.at(1)).contains("2003"));
        QCoro::waitFor(s.closeRoomChip(1, memberRow(s, "2003"), "3001"));
        QVERIFY(!rowCodes(s.gridRows.at(1)).contains("2003"));
        QVERIFY(!rowCodes(view->grid(1)->model()->rows()).contains("2003"));
        QVERIFY(rowCodes(s.gridRows.at(0)).contains("2003"));
        QCOMPARE(memberRow(s, "2003")->cell("room"), QString());
        QVERIFY(!codesOf(s.ourRoom("3001")->members).contains("2003"));
        const vts::HttpRequest sent = server.api().requestsTo("/updateuserroominformation").first();
        QCOMPARE(sent.body, QByteArray(R"([{"editor":"2001","roomcode":"3001","userroomour":"","groupcode":"1001","usercode":"2003","del_yn":"Y","message":""}])"));
        QCOMPARE(snacks, QStringList{"박학생 을\n \"3학년 2반 공지방\" 방에서 내보냈습니다.."});
        QCoro::waitFor(s.infomation_update());
        QVERIFY(!s.ourRoom("3001")->memberCodes.contains("2003"));

        // Another room's chip on a room sheet: only the code leaves the cell (and that room's open sheet).
        s.openRoomSheet(s.ourRoom("3002"));
        view->redrawNow();
        s.onTabTapped(0);
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        const int sheet = s.currentSheetIndex;
        QCOMPARE(s.openSheets.at(sheet).roomcode, QString("3001"));
        QCoro::waitFor(s.closeRoomChip(sheet, memberRow(s, "2001"), "3002"));
        QVERIFY(rowCodes(s.gridRows.at(sheet)).contains("2001"));
        QCOMPARE(memberRow(s, "2001")->cell("room"), QString("3001,3003,3004,3005,3006,3007,3008"));
        for (int i = 0; i < s.openSheets.size(); ++i)
            if (s.openSheets.at(i).roomcode == "3002")
                QVERIFY(!rowCodes(s.gridRows.at(i)).contains("2001"));
    }

    // While the page is shown it answers the window's calls (with nothing); once it goes, the
    // frame's handler answers again.
    void windowHandlerComesBack() {
        VopaWindowChannel channel(77);
        channel.setHandler([](const QString& call, qint64) -> std::optional<QString> {
            return call == "ping" ? std::optional<QString>("pong") : std::nullopt;
        });
        auto view = openPage(&channel);
        QVERIFY(view);
        const int before = view->redraws();
        QCOMPARE(channel.handler()("ping", 3), std::nullopt);
        QCoreApplication::processEvents();
        QVERIFY(view->redraws() > before);
        view.reset();
        QCOMPARE(channel.handler()("ping", 3), std::optional<QString>("pong"));
    }

    // The page's presence record, as the signal server received it.
    void presenceRecordByteForByte() {
        SignalFixture f;
        QVERIFY(f.start());
        LayoutAdminManagerViewState s;
        s.socketService = f.service.get();
        QWidget context;
        s.afterFirstFrame(&context);
        QVERIFY(vopa_test::waitUntil([&] { return f.received("vsc").size() == 1; }));
        const QByteArray note = J("{'connectionCode':'vsc','buildnumber':123,'usercode':'2001','username':'김선생',"
                                  "'groupcode':'1001','roomcode':'admin_manager_view','msgcode':'','issubwindow':false,"
                                  "'uuid':'dev-uuid-1','state':'online'}");
        QCOMPARE(f.receivedTexts("vsc").first(), note.chopped(1) + ",\"qid\":" + QByteArray::number(expectedQid(note)) + "}");
        QCOMPARE(currentScreenContext.data(), &context);
        s.dispose();
    }

    // The search field filters the selected sheet and shows a pasted new line as a comma.
    void searchFieldFilters() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        view->searchField()->setPlainText("유형:학생\n보호자");
        QCOMPARE(view->searchField()->toPlainText(), QString("유형:학생,보호자"));
        QCOMPARE(rowCodes(s.gridRows.at(0)), (QStringList{"2003", "2004", "2005", "2901"}));
        QCOMPARE(rowCodes(view->grid(0)->model()->rows()), rowCodes(s.gridRows.at(0)));
        view->searchField()->setPlainText("방:교직원");
        QCOMPARE(rowCodes(s.gridRows.at(0)), (QStringList{"2001", "2002"}));
        // A sheet that loads later takes the query too; the invite sheet is never filtered.
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        QCOMPARE(rowCodes(s.gridRows.at(1)), QStringList{"2001"});
        inviteCodeListResult = {*InviteCode::fromJson(Json{{"usercode", "2003"}, {"invitationname", "박학생"}})};
        s.openInviteCodesSheet();
        view->redrawNow();
        QCOMPARE(rowCodes(s.gridRows.at(2)), QStringList{"2003"});
        QVERIFY(debug_reports.filter("Error _onSearchChanged() ").size() >= 1);
        // Closing a tab applies the query to the first sheet.
        view->searchField()->setPlainText("");
        s.deleteTab(2);
        QCOMPARE(rowCodes(s.gridRows.at(0)).size(), int(s.memberRows.size()));
    }

    // The check-all box, Enter to edit, and Tab on to the next row.
    void gridKeysAndCheckAll() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminDataGrid* g = view->grid(0);
        emit g->header()->checkAllClicked();
        QCoreApplication::processEvents();
        view->redrawNow();
        QCOMPARE(s.bottomStatusText, QString("%1 / %1").arg(s.gridRows.at(0).size()));
        emit g->header()->checkAllClicked();
        QCoreApplication::processEvents();
        view->redrawNow();
        QCOMPARE(s.bottomStatusText, QString("0 / %1").arg(s.gridRows.at(0).size()));
        AdminTableView* t = g->table();
        t->setFocus();
        const int last = g->model()->columnCount() - 1;
        t->setCurrentIndex(g->proxy()->index(0, last));
        QTest::keyClick(t, Qt::Key_Tab);
        QCOMPARE(t->currentIndex().row(), 1);
        QCOMPARE(t->currentIndex().column(), 0);
        t->setCurrentIndex(g->proxy()->index(1, 3));
        QTest::keyClick(t, Qt::Key_Return);
        auto* editor = t->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
    }

    void looks_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x960") << QSize(1280, 960);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void looks() {
        QFETCH(QSize, size);
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        view->resize(size);
        const QString tag = QString("%1x%2").arg(size.width()).arg(size.height());
        memberRow(s, "2001")->checked = true;
        view->redrawNow();
        QCoreApplication::processEvents();
        vopa_test::saveGrab(view.get(), "admin_all_members_" + tag);
        s.openRoomSheet(s.ourRoom("3001"));
        view->redrawNow();
        QCoreApplication::processEvents();
        vopa_test::saveGrab(view.get(), "admin_room_sheet_" + tag);
        inviteCodeListResult = {*InviteCode::fromJson(Json{{"usercode", "2003"}, {"invitationname", "박학생"},
                                                          {"invitationcode", "IV100"}, {"usergrade", "3"},
                                                          {"userclass", "2"}, {"usernumber", "0"},
                                                          {"insertdate", "2026-12-16 01:00:00.000Z"}})};
        s.openInviteCodesSheet();
        view->redrawNow();
        QCoreApplication::processEvents();
        vopa_test::saveGrab(view.get(), "admin_invite_sheet_" + tag);
        s.resetAllContent();
        view->redrawNow();
        QCoreApplication::processEvents();
        vopa_test::saveGrab(view.get(), "admin_no_sheet_" + tag);
    }
};

VOPA_TEST_MAIN(TestViewVopaAdminManager)
#include "tst_view_vopa_admin_manager.moc"
