/*
 * Runs the admin page against a loopback server and walks the roster import from the file chooser
 * to the replaced roster. Workbooks and CSV files are written to a temporary directory, and the
 * recording file host hands their paths to the import in place of a real chooser. The import fills
 * the global userListUpload, shows a message dialog and posts the list to /resetusers once it is
 * confirmed. Server, host and that list outlive a single test, so init() resets them and fixes the
 * clock before each one. The tests then compare dialogs, recorded requests and server tables.
 */
#include "support/admin_page_fixture.h"
#include "support/roster_workbooks.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"
#include "views/desktop_main/admin/view_vopa_admin_person_add.h"
#include "views/desktop_main/admin/view_vopa_admin_roster_import.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

// The roster import from the page: the upload dialog, the dialogs of each outcome, and the one
// request that replaces the roster on the loopback server.
namespace {

using Json = nlohmann::ordered_json;
using namespace roster_books;
using Kind = AdminRosterMessageDialog::Kind;

// Builds a workbook whose values follow from the row index, so expected results can be worked out
// by hand. Every third staff row gets a homeroom: i = 0 gives "3-1", i = 3 gives "3-4", and i = 1
// gives none. Student i gets i % 3 + 1, i % 10 + 1 and i in the first three columns, so student 20
// has 3, 1 and 20.
QByteArray bigRoster(int staff, int students) {
    QList<QStringList> s, t;
    for (int i = 0; i < staff; ++i)
        s << QStringList{"부서" + QString::number(i % 4), "교사" + QString::number(i), "업무", i % 3 ? "" : "3-" + QString::number(i % 5 + 1), "과목", "부서"};
    for (int i = 0; i < students; ++i)
        t << QStringList{"#" + QString::number(i % 3 + 1), "#" + QString::number(i % 10 + 1), "#" + QString::number(i), "학생" + QString::number(i), "#1", "#2"};
    return xlsx({rosterSheet("전체교직원", staffTitles(), s), rosterSheet("전체학생", studentTitles(), t)});
}

} // namespace

class TestAdminRosterImport : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Copy of the server's tables taken right after the start; init() passes it to the sign-in
    // before each test, so a test that replaces the roster does not decide what the next one
    // begins with.
    Json seed;
    // Gives out openAnswers in order as the chosen paths and logs each chooser in openRequests as
    // "title | extensions". Answers have to be queued before the click that opens the chooser.
    VopaRecordingFileHost host;
    QTemporaryDir dir;

    // Returns the full path of the written file. The QFile closes when the function returns, so
    // the content is complete on disk before an import opens it.
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // Returns null when the page has not finished loading within 30 seconds, so callers check the
    // pointer before using it. Loaded means that no reload is running and that at least one sheet
    // is open.
    std::unique_ptr<LayoutAdminManagerView> openPage() {
        auto view = std::make_unique<LayoutAdminManagerView>();
        // Replaces the page's snack message with a callback that does nothing.
        view->state().showSnack = [](const QString&) {};
        view->resize(1280, 960);
        view->show();
        const bool loaded = vopa_test::waitUntil([&] { return !view->state().reloading() && !view->state().openSheets.isEmpty(); }, 30000);
        return loaded ? std::move(view) : nullptr;
    }

    // The upload dialog as the add-person dialog's "일괄 등록/변경" opens it.
    AdminUploadDialog* openUpload(LayoutAdminManagerView& view) {
        view.showPersonAddDialog();
        view.personAddDialog()->uploadButton()->click();
        // The dialog may not exist yet on the first polls, hence the null test before isVisible().
        // If it never appears, the last lookup returns null or a hidden dialog.
        vopa_test::waitUntil([&] { return view.findChild<AdminUploadDialog*>() && view.findChild<AdminUploadDialog*>()->isVisible(); });
        return view.findChild<AdminUploadDialog*>();
    }

    // Finds the first visible message dialog, of the given kind if one is passed. The kind matters
    // once two are open together, as in refusedUpload(), where the failure appears while the
    // confirmation stays visible. Null means that none matches.
    static AdminRosterMessageDialog* shown(QWidget& view, std::optional<Kind> kind = std::nullopt) {
        for (AdminRosterMessageDialog* d : view.findChildren<AdminRosterMessageDialog*>())
            if (d->isVisible() && (!kind || d->kind() == *kind))
                return d;
        return nullptr;
    }

    // Copies the rows of group 1001 out of the server's table, so a result kept from before an
    // upload can be compared with a later one.
    QList<Json> groupTempUsers() {
        QList<Json> out;
        for (const Json& u : server.store().table("tempusers"))
            if (u.value("groupcode", "") == "1001")
                out << u;
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // Has to be read before the first test changes the tables.
        seed = server.store().data();
        DEBUGFLAG = true;
        VopaFileHost::install(&host);
    }
    void cleanupTestCase() {
        // The file host is a member of this object, so the global pointer to it is withdrawn
        // before the object goes away.
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }
    // The request log is cleared after the sign-in so that the sign-in's own requests do not
    // count. Faults are cleared too, because refusedUpload() could otherwise leave its 500 behind
    // if it stopped early.
    void init() {
        signInToDemoSchool(server, seed);
        server.api().clearRequests();
        server.api().clearFaults();
        host.openAnswers.clear();
        host.openRequests.clear();
        userListUpload.clear();
        // 14:05 on 2 March 2026 is the time that confirmWorkbook() expects in userinserttime,
        // written there as 오후 02시 05분.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 3, 2), QTime(14, 5))));
    }

    void uploadDialog() {
        auto view = openPage();
        QVERIFY(view);
        AdminUploadDialog* upload = openUpload(*view);
        QVERIFY(upload);
        QCOMPARE(upload->findChild<QLabel*>("adminUploadCreateTitle")->text(), QString("우리의 방\n처음으로 만들기"));
        QCOMPARE(upload->findChild<QLabel*>("adminUploadChangeCaption")->text(), QString("(사용자 일부 수정/추가)"));
        vopa_test::saveGrab(upload, "admin_roster_upload");
        // The second choice only opens the chooser.
        upload->changeButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return !host.openRequests.isEmpty(); }));
        QCOMPARE(host.openRequests, QStringList{"보파 플랫폼 구성원 DB Excel 파일 선택 | xlsx"});
        QVERIFY(upload->isVisible());
        upload->cancelButton()->click();
        // Waits until the dialog is no longer a child of the page, which is more than being
        // hidden.
        QVERIFY(vopa_test::waitUntil([&] { return !view->findChild<AdminUploadDialog*>(); }));
    }

    // 12 staff and 300 students confirmed: one request with the list, the server's roster replaced,
    // the page reloaded with its sheets closed, both dialogs gone.
    void confirmWorkbook() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminUploadDialog* upload = openUpload(*view);
        host.openAnswers = {file("roster.xlsx", bigRoster(12, 300))};
        upload->createButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view, Kind::confirmation); }));
        AdminRosterMessageDialog* confirm = shown(*view);
        QCOMPARE(confirm->text(), QString("새로운 우리의 방이 생성되고 기존 우리의 방은 나만의 방으로 이동합니다.\n업로드 정보 (교직원 12 명), (학생 300 명)"));
        QCOMPARE(host.openRequests, QStringList{"일괄 등록/변경 | xlsx,csv"});
        vopa_test::saveGrab(confirm, "admin_roster_confirmation");
        // 12 staff and 300 students make 312 entries. The list is complete when the question
        // appears, while the check below shows that nothing has been sent yet.
        QCOMPARE(userListUpload.size(), 312);
        QVERIFY(server.api().requestsTo("/resetusers").isEmpty());

        // Taken before the upload, so the reload that the import causes can be told from earlier
        // ones.
        const int runs = s.reloadRuns();
        // Opens a room sheet to put "0 / " text into the status line; without it the check at the
        // end that the line is empty would prove nothing.
        s.openRoomSheet(s.ourRooms.first());
        auto* status = view->findChild<QLabel*>("adminStatusLine");
        QVERIFY(vopa_test::waitUntil([&] { return status->text().startsWith("0 / "); }));
        // Action 1 confirms and action 0 cancels. The button is disabled before the click returns,
        // so a second press cannot send the list twice.
        confirm->actions().at(1)->click();
        QVERIFY(!confirm->actions().at(1)->isEnabled());
        QVERIFY(vopa_test::waitUntil([&] { return !shown(*view) && !view->findChild<AdminUploadDialog*>(); }, 20000));
        const auto sent = server.api().requestsTo("/resetusers");
        QCOMPARE(sent.size(), 1);
        // The expected body is rebuilt from userListUpload, which still holds the list after the
        // import. It is compared byte for byte, so the order of entries and keys counts, as do the
        // compact form and the unescaped Korean text.
        Json expected = Json::array();
        for (const UserPtr& u : std::as_const(userListUpload))
            expected.push_back(u->toJson());
        QCOMPARE(sent.first().body, QByteArray::fromStdString(expected.dump(-1, ' ', false)));
        const Json body = Json::parse(sent.first().body.toStdString());
        // Staff come first in the list, so index 0 is staff 0 with department 0 and homeroom
        // "3-1", and index 12 is the first student.
        QCOMPARE(body.at(0).value("userroomour", ""), std::string("부서0,3학년 1반,3학년 담임"));
        QCOMPARE(body.at(12).value("username", ""), std::string("학생0"));
        QCOMPARE(body.at(12).value("userinserttime", ""), std::string("2026년 03월 02일 오후 02시 05분"));

        QCOMPARE(groupTempUsers().size(), 312);
        bool oldTurnedPersonal = false, newRoom = false;
        for (const Json& room : server.store().table("rooms")) {
            oldTurnedPersonal = oldTurnedPersonal || (room.value("roomcode", "") == "3001" && room.value("roomtype", "") == "2");
            // The new room 3학년 1반 has 11 members: students 20, 50, 80 and so on up to 290 have
            // grade 3 and class 1, which makes ten, and staff 0 is the homeroom teacher.
            newRoom = newRoom || (room.value("roomname", "") == "3학년 1반" && room.value("roomtype", "") == "1" &&
                                  room.value("membercodes", Json::array()).size() == 11);
        }
        QVERIFY(oldTurnedPersonal);
        QVERIFY(newRoom);
        // The counter alone would already pass while the reload is still running, so the reloading
        // flag is checked with it.
        QVERIFY(vopa_test::waitUntil([&] { return s.reloadRuns() > runs && !s.reloading(); }, 20000));
        QVERIFY(s.openSheets.isEmpty());
        // The sheets closed with the import, and the status line of the old sheet with them.
        QVERIFY(vopa_test::waitUntil([&] { return status->text().isEmpty(); }));
        QCOMPARE(s.bottomStatusText, QString());
        QVERIFY(!s.rosterImportRunning());
    }

    // A second press of the first choice while an import reads its file or shows its confirmation
    // starts nothing; once the import has ended, a press starts the next one.
    void secondPressWhileImporting() {
        auto view = openPage();
        QVERIFY(view);
        LayoutAdminManagerViewState& s = view->state();
        AdminUploadDialog* upload = openUpload(*view);
        const QString path = file("twice.xlsx", bigRoster(12, 300));
        // Two answers are queued so that an unwanted second import would find a file and show up
        // as a second chooser request.
        host.openAnswers = {path, path};
        upload->createButton()->click();
        // The running state is set within the click itself, which is what lets the press on the
        // next line be ignored while the file is still being read.
        QVERIFY(s.rosterImportRunning());
        upload->createButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view, Kind::confirmation); }));
        upload->createButton()->click();
        QCOMPARE(host.openRequests.size(), 1);
        QCOMPARE(view->findChildren<AdminRosterMessageDialog*>().size(), 1);
        QCOMPARE(userListUpload.size(), 312);
        shown(*view)->actions().at(0)->click(); // "취소"
        QVERIFY(vopa_test::waitUntil([&] { return !s.rosterImportRunning(); }));
        upload->createButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view, Kind::confirmation); }));
        QCOMPARE(host.openRequests.size(), 2);
        // The second import leaves 312 entries and not 624, since cancelling the first one emptied
        // the list.
        QCOMPARE(userListUpload.size(), 312);
        shown(*view)->actions().at(0)->click();
        QVERIFY(vopa_test::waitUntil([&] { return !s.rosterImportRunning(); }));
        QVERIFY(server.api().requestsTo("/resetusers").isEmpty());
    }

    // A refusal keeps the confirmation, the list and the server's roster; "확인" works again.
    void refusedUpload() {
        auto view = openPage();
        QVERIFY(view);
        AdminUploadDialog* upload = openUpload(*view);
        host.openAnswers = {file("small.xlsx", bigRoster(2, 3))};
        upload->createButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view, Kind::confirmation); }));
        AdminRosterMessageDialog* confirm = shown(*view);
        // The server answers /resetusers with status 500 until clearFaults() is called.
        vts::HttpFault fault;
        fault.status = 500;
        server.api().injectFault("/resetusers", fault);
        const QList<Json> before = groupTempUsers();
        confirm->actions().at(1)->click();
        // Asks for the failure kind because the confirmation is still visible underneath and would
        // satisfy a search without a kind.
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view, Kind::failure); }, 20000));
        QVERIFY(confirm->isVisible());
        QVERIFY(confirm->actions().at(1)->isEnabled());
        QCOMPARE(groupTempUsers(), before);
        QCOMPARE(userListUpload.size(), 5);
        shown(*view, Kind::failure)->actions().first()->click();
        server.api().clearFaults();
        // The same confirmation sends the same five entries again, with no new file chosen. The
        // server log holds both the refused and the accepted request, hence the count of two
        // below.
        confirm->actions().at(1)->click();
        QVERIFY(vopa_test::waitUntil([&] { return !view->findChild<AdminUploadDialog*>(); }, 20000));
        QCOMPARE(server.api().requestsTo("/resetusers").size(), 2);
        QCOMPARE(groupTempUsers().size(), 5);
    }

    // Each row writes contents[i] under names[i], then queues the answers for the choosers. An
    // empty answer stands for a cancelled chooser, and "choosers" is the number of choosers the
    // import should open: two when the first CSV yields people, one when it ends in a failure.
    void outcomes_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("choosers");
        // The title row of both samples starts with an empty cell. The row "title in the first
        // column" leaves that cell out and finds nobody. The student sample also carries a byte
        // order mark and CRLF line ends, which must not disturb the reading.
        const QByteArray staff = "직원 명단,,\n,부서,이름,담당업무,담임반,과목,전년도 부서\n,교무부,김,교무,3-2,국어,\n,행정실,이,,,,\n";
        const QByteArray students = "\xEF\xBB\xBF명단\r\n,학년,반,번호,이름,작년 반,작년 번호\r\n,3,2,1,박,1,1\r\n,3,2,2,최,1,2\r\n";
        QTest::newRow("staff CSV in capitals, second chooser cancelled")
            << QStringList{"staff.CSV"} << QList<QByteArray>{staff} << QStringList{"staff.CSV", ""} << int(Kind::confirmation)
            << "학생 정보를 찾을 수 없어요. (교직원 2 명), (학생 0 명) 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?" << 2;
        QTest::newRow("students then staff")
            << QStringList{"s.csv", "t.csv"} << QList<QByteArray>{students, staff} << QStringList{"s.csv", "t.csv"}
            << int(Kind::confirmation)
            << "새로운 우리의 방이 생성되고 기존 우리의 방은 나만의 방으로 이동합니다.\n업로드 정보 (교직원 2 명), (학생 2 명)" << 2;
        // The student count stays at 2 and does not become 4 when the second file holds students
        // again.
        QTest::newRow("second file of the same kind adds nothing")
            << QStringList{"s.csv", "s2.csv"} << QList<QByteArray>{students, students} << QStringList{"s.csv", "s2.csv"}
            << int(Kind::confirmation)
            << "교직원 정보를 찾을 수 없어요. (교직원 0 명), (학생 2 명) 초기 셋업은 모든 데이터를 입력하시는 것이 좋습니다. 이대로 진행하시겠어요?" << 2;
        QTest::newRow("Korean code page") << QStringList{"ansi.csv"} << QList<QByteArray>{QByteArray("\xBA\xCE\xBC\xAD,\xC0\xCC\xB8\xA7\n")}
                                          << QStringList{"ansi.csv"} << int(Kind::failure)
                                          << "입련한 CSC 파일은 UTF-8 엔코딩된 포멧이 아닙니다. 엑셀에서 내려받기 또는 변환시 CSV (UTF-8) 을 사용해 주세요." << 1;
        QTest::newRow("title in the first column") << QStringList{"t.csv"} << QList<QByteArray>{"x\n부서,이름\n교무부,김\n"}
                                                   << QStringList{"t.csv"} << int(Kind::failure)
                                                   << "사용자 정보를 찾지 못했어요. (교직원 0 명), (학생 0 명) 작성하신 사용자 목록을 다시 확인해주세요." << 1;
        // No file is written here; the absolute path leads nowhere, and the message ends with the
        // system's own error text.
        QTest::newRow("unreadable CSV") << QStringList{} << QList<QByteArray>{} << QStringList{"/nonexistent/roster.csv"}
                                        << int(Kind::readFailure) << "파일을 읽을 수 없습니다. 다른 파일로 시도해 주세요.\n 내용: No such file or directory" << 1;
        // The extension sends the file to the workbook reader, and a workbook is a zip archive, so
        // the content is refused there.
        QTest::newRow("a picture named .xlsx") << QStringList{"p.xlsx"} << QList<QByteArray>{QByteArray("\x89PNG\r\n\x1a\n0000000000", 18)}
                                               << QStringList{"p.xlsx"} << int(Kind::readFailure)
                                               << "파일을 읽는 중 오류가 발생했습니다. 입력내용을 확인해 주세요.\n 내용: not a zip archive (Not a zip archive)" << 1;
    }
    void outcomes() {
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);
        QFETCH(QStringList, answers);
        QFETCH(int, kind);
        QFETCH(QString, text);
        auto view = openPage();
        QVERIFY(view);
        AdminUploadDialog* upload = openUpload(*view);
        for (int i = 0; i < names.size(); ++i)
            file(names.at(i), contents.at(i));
        // Empty answers and absolute paths are passed on unchanged, since filePath() is meant for
        // names inside the temporary directory and would not keep them as they are.
        for (const QString& a : answers)
            host.openAnswers << (a.isEmpty() || a.startsWith('/') ? a : dir.filePath(a));
        upload->createButton()->click();
        QVERIFY(vopa_test::waitUntil([&] { return shown(*view); }));
        AdminRosterMessageDialog* d = shown(*view);
        QCOMPARE(int(d->kind()), kind);
        QCOMPARE(d->text(), text);
        QTEST(int(host.openRequests.size()), "choosers");
        // After a first CSV the second chooser offers only csv, whereas the first one offers xlsx
        // and csv.
        if (host.openRequests.size() == 2)
            QCOMPARE(host.openRequests.last(), QString("일괄 등록/변경 | csv"));
        QVERIFY(server.api().requestsTo("/resetusers").isEmpty());
        const QString tag = QTest::currentDataTag();
        // A read failure also puts its full text on the clipboard, which the other kinds are not
        // checked for.
        if (kind == int(Kind::readFailure)) {
            QCOMPARE(QApplication::clipboard()->text(), text);
            if (tag.startsWith("a picture"))
                vopa_test::saveGrab(d, "admin_roster_read_failure");
        }
        if (tag.startsWith("Korean"))
            vopa_test::saveGrab(d, "admin_roster_failure");
        if (kind == int(Kind::confirmation)) {
            QVERIFY(!userListUpload.isEmpty());
            d->actions().at(0)->click(); // "취소"
            // Cancelling empties the list at once, without a wait, so no entries are left over for
            // a later import.
            QVERIFY(userListUpload.isEmpty());
        } else
            d->actions().first()->click();
        QVERIFY(vopa_test::waitUntil([&] { return !shown(*view); }));
        // The upload dialog stays open after each of these outcomes, so another file can be tried.
        QVERIFY(upload->isVisible());
    }
};

QTEST_MAIN(TestAdminRosterImport)
#include "tst_view_vopa_admin_roster_import.moc"
