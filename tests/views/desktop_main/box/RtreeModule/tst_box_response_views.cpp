/*
 * Runs the response tree, the data sheet and their free helper functions against one loopback
 * server that lives as long as the test object. initTestCase must succeed first: it starts the
 * server, logs in user 2001 and loads group 1001, and Qt Test runs no test function if it fails.
 * Tests then take a box through fetch(), without responses, or linked(), with responses and
 * parents set, and hand it to a view or helper. Opened responses come back through the recorder()
 * callback into opened, while selections land in adcp, which keeps its contents from one test to
 * the next.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseDataOverView.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseOverView.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"
#include "vopa_startup.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QTableView>

using Json = nlohmann::ordered_json;

// The response list and data sheet of box 9730 (owner 2002; DONE from 2003 with every entry, from
// 2004 with three entries and no places, from 2007 in reverse order; 2005 only READ) and of 9731
// (READ and WORKING only), seen by the demo teacher 2001 against the loopback server.
class TestBoxResponseViews : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Handed by reference to each BoxResponseOverView, which writes its selection record here.
    // init() does not reset it.
    ADMIN_CENTRAL_PROVIDER adcp;
    // One inner list per call of the open callback, so size() counts the openings and last() is
    // the newest one.
    QList<QList<BoxUserResponsePtr>> opened;

    VOPA_INTERFACE_PROVIDER& central() { return VOPA_INTERFACE_INSTANCE; }
    // Counts what the server has logged for a path since it started, not since the current test,
    // so a test has to compare with a count taken beforehand.
    int requestsTo(const char* path) { return int(server.api().requestsTo(QLatin1String(path)).size()); }
    // The callback captures this and appends to opened, so a view that holds it must not outlive
    // the test object.
    BoxResponseOverView::OpenResponses recorder() {
        return [this](QList<BoxUserResponsePtr> list) { opened.append(list); };
    }
    // Asks for the box in group 1001 as user 2001 and blocks until the coroutine ends. waitFor
    // keeps an event loop running meanwhile, so network replies can still be handled.
    BoxMainPtr fetch(const char* code) {
        const auto found = QCoro::waitFor(HttpBoxHelper().fetchBoxByCode(QLatin1String(code), QStringLiteral("1001"),
                                                                          QStringLiteral("2001")));
        // A missing result and an empty list both become nullptr; the first test has to come first
        // because the second one dereferences the result. Callers check with QVERIFY before using
        // the box.
        return found && !found->isEmpty() ? found->first() : nullptr;
    }
    // The box with its responses from the server, each naming it as its parent.
    BoxMainPtr linked(const char* code) {
        BoxMainPtr box = fetch(code);
        if (!box)
            return nullptr;
        // Must finish before the loop below, which would otherwise walk a list that is not filled
        // yet and leave the parents unset. as_const keeps the range-for from detaching the Qt
        // list.
        QCoro::waitFor(box->getResponses(true, false));
        for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
            r->parentBox = box;
        return box;
    }
    // Flattens a sheet row for comparison: a cell with a check icon becomes ✓ whatever its text
    // is, other cells give their text.
    static QStringList texts(const BoxSheetRow& row) {
        QStringList out;
        for (const BoxSheetCell& c : row)
            out << (c.checkIcon ? QStringLiteral("✓") : c.text);
        return out;
    }

private slots:
    void initTestCase() {
        // Set before anything builds a text, since the tests compare Korean headings and dates.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        // The ports can be read here because start() has already succeeded. The settings are
        // installed before the services and the login, which have to reach this server.
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        const QList<User> users = QCoro::waitFor(
            HttpHelper().loginUser(QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1")));
        QVERIFY(!users.isEmpty());
        // Stores the logged-in user as a row keyed by user code before the main window state
        // starts. The user goes in as compact JSON text in which non-ASCII letters stay unescaped.
        VopaDbRow row = VopaDbRow::object();
        row["usercode"] = "2001";
        row["data"] = users.first().toJson().dump(-1, ' ', false);
        QVERIFY(VopaDatabaseHelper::instance().insert(QStringLiteral("vopa_user"), QStringLiteral("2001"), row) >= 0);
        QCoro::waitFor(vopaStartMainWindowState());
        central().setCurrentGroupInfo(central().getUserGroup(QStringLiteral("1001")).first());
        // The group's members may arrive after setCurrentGroupInfo returns, so the set-up waits
        // for them before a test can depend on them.
        QVERIFY(vopa_test::waitUntil([&] { return !central().currentGroup.groupMembers.isEmpty(); }));
    }
    // Qt Test calls this before each test function and again before each data row.
    void init() { opened.clear(); }

    // The box is not in the own pool and holds no responses: the first fetch asks for all of them.
    void firstFetchReplacesAll() {
        const BoxMainPtr box = fetch("9730");
        QVERIFY(box);
        QVERIFY(box->responseList.isEmpty());
        // Taken before the view exists, so a request sent by the constructor would also count and
        // break the comparison with before + 1.
        const int before = requestsTo("/getboxresponsesGzip");
        BoxResponseOverView view(box, recorder(), adcp);
        QVERIFY(view.isEmptyShown());
        QCoro::waitFor(view.startNow());
        QCOMPARE(requestsTo("/getboxresponsesGzip"), before + 1);
        const auto request = server.api().requestsTo(QStringLiteral("/getboxresponsesGzip")).last();
        QCOMPARE(request.field("boxcode"), QStringLiteral("9730"));
        QVERIFY(!view.isEmptyShown());
        QStringList codes, titles;
        for (const RTreeNodePtr& n : view.nodes()) {
            // responseOf returns a pointer to the shared pointer inside the payload, hence the
            // dereference followed by an arrow.
            codes << (*rtree::responseOf(n->payload))->rescode;
            titles << n->title;
        }
        // Three nodes for the three DONE responses; the one from 2005, which is merely READ, gives
        // none.
        QCOMPARE(codes, (QStringList{"9850", "9851", "9853"}));
        // Without a pooled parent the title ends after "] ".
        QVERIFY(titles.first().endsWith(QStringLiteral("] ")));
        QVERIFY(titles.first().startsWith(QLatin1Char('[')));
        // The box missing from the pool: the sheet has the author alone.
        QCOMPARE(boxResponseSheetColumns(box->responseList), QStringList{QStringLiteral("작성자")});
        QCOMPARE(boxResponseSheetRows(box->responseList).first().size(), 1);
    }

    void onlyDoneShows() {
        const BoxMainPtr box = linked("9731");
        QVERIFY(box);
        // Proves that two responses did arrive, so the empty panels below come from their states
        // and not from a failed fetch.
        QCOMPARE(box->responseList.size(), 2);
        BoxResponseOverView overview(box, recorder(), adcp);
        BoxResponseDataOverView sheet(box, QString());
        QVERIFY(overview.isEmptyShown());
        QVERIFY(sheet.isEmptyShown());
        overview.resize(1280, 960);
        sheet.resize(1280, 960);
        vopa_test::saveGrab(&overview, QStringLiteral("overview_empty_1280x960"));
        vopa_test::saveGrab(&sheet, QStringLiteral("sheet_empty_1280x960"));
    }

    // Each row pairs a box owner with a responder as seen by 2001. A response of teacher 2007 is
    // closed in a box of 2002 but open once 2001 owns the box, and the viewer's own response is
    // open in a box of someone else.
    void openButton_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("responder");
        QTest::addColumn<bool>("active");
        QTest::newRow("teacher on a student's response") << "2002" << "2003" << true;
        QTest::newRow("teacher on a guardian's response") << "2002" << "2005" << true;
        QTest::newRow("teacher on another teacher's") << "2002" << "2007" << false;
        QTest::newRow("own box, another teacher's response") << "2001" << "2007" << true;
        QTest::newRow("own response") << "2002" << "2001" << true;
    }
    void openButton() {
        QFETCH(QString, owner);
        QFETCH(QString, responder);
        QFETCH(bool, active);
        BoxMain box;
        box.usercode = owner;
        BoxUserResponse r;
        r.groupcode = QStringLiteral("1001");
        r.usercode = responder;
        // The viewer is not an argument: it is the user logged in by initTestCase, so this
        // pure-looking call depends on that set-up.
        QCOMPARE(boxResponseOpenActive(box, r), active);
    }

    // Cards, open buttons, double taps and the selection record over the shown list.
    void overviewNodesAndRecord() {
        const BoxMainPtr box = linked("9730");
        QVERIFY(box);
        // No startNow() here: linked() has already filled the box, and the view shows the list it
        // finds there.
        BoxResponseOverView view(box, recorder(), adcp);
        view.resize(1280, 960);
        view.show();
        QVERIFY(!view.isEmptyShown());
        QCOMPARE(view.nodes().size(), 3);
        // Index 2 is the response 9853 of teacher 2007. The box belongs to 2002, so by the rule in
        // openButton its button is inactive.
        const RTreeNodePtr teacher = view.nodes().at(2);
        QVERIFY(teacher->title.startsWith(QStringLiteral("[정과학")));
        QVERIFY(teacher->title.endsWith(QStringLiteral("] 1학기 상담 신청서")));
        // The values stand in the order the response holds them, which is reversed here: the name
        // comes last and the empty places first.
        QCOMPARE(teacher->searchKeywords.value_or(QString()),
                 QStringLiteral("(null, null, null, null, 12, true, 2026-12-11 00:00:00.000, 정과학)"));
        // Lays the rows out first, so that the trailing widgets can be looked up and clicked.
        view.tree()->canvas()->relayout();
        QWidget* open = view.tree()->canvas()->trailingViewOf(view.nodes().at(0).get());
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first()->rescode, QStringLiteral("9850"));
        // The other teacher's button does nothing, a double tap opens whatever the rule.
        QWidget* inactive = view.tree()->canvas()->trailingViewOf(teacher.get());
        QVERIFY(inactive);
        QTest::mouseClick(inactive, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        view.onDoubleTabItem(teacher->payload);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().first()->rescode, QStringLiteral("9853"));
        QVERIFY(view.tree()->canvas()->titleViewOf(teacher.get()));
        vopa_test::saveGrab(&view, QStringLiteral("overview_1280x960"));

        // The nodes become keys made of group, user and box code, such as 1001_2003_9730. The
        // texts can be compared exactly because ordered_json keeps the order in which keys were
        // inserted.
        view.outputSelectedNodes({view.nodes().at(0), view.nodes().at(2)});
        QCOMPARE(adcp.currentSelectionBoxResponseRTreeNodes.size(), 1);
        QCOMPARE(adcp.currentSelectionBoxResponseRTreeNodes.first().dump(),
                 std::string(R"({"groupcode":"1001","boxcode":null,"checked":false,"responselist":["1001_2003_9730","1001_2007_9730"]})"));
        // Clearing the selection keeps a record with an empty responselist, so first() below still
        // has something to read.
        view.outputSelectedNodes({});
        QCOMPARE(adcp.currentSelectionBoxResponseRTreeNodes.first().dump(),
                 std::string(R"({"groupcode":"1001","boxcode":null,"checked":false,"responselist":[]})"));
    }

    void searchingTable_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << "()";
        QTest::newRow("short") << 3 << "(value01, value02, value03)";
        // Of the 20 values the twelve from value07 to value18 give way to the dots.
        QTest::newRow("long") << 20
                              << "(value01, value02, value03, value04, value05, value06, ..., value19, value20)";
    }
    void searchingTable() {
        QFETCH(int, count);
        QFETCH(QString, expected);
        BoxUserResponse r;
        // Counts from 1 and pads to two digits, so i = 3 gives value03. With count 0 the response
        // stays empty and the expected text is a bare pair of brackets.
        for (int i = 1; i <= count; ++i)
            r.response->push_back(Json{{"value", QStringLiteral("value%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
        QCOMPARE(genBoxResponseSearchingTable(r), expected);
    }

    void sheetCells() {
        const BoxMainPtr box = linked("9730");
        QVERIFY(box);
        // The author comes first, then five columns from the box. The name occurs twice, and the
        // suffix .p2 tells the second column from the first.
        QCOMPARE(boxResponseSheetColumns(box->responseList),
                 (QStringList{"작성자", "성명", "제출일", "동의", "인원", "성명.p2"}));
        // Rows follow the response order 2003, 2004, 2007. A stored date such as 2026-12-11
        // 00:00:00.000 is shown as 2026년 12월 11일, and true becomes the check icon.
        const QList<BoxSheetRow> rows = boxResponseSheetRows(box->responseList);
        QCOMPARE(rows.size(), 3);
        // The author texts are taken from the rows themselves, so the comparisons below test the
        // remaining cells; the beginning of the first one is checked separately.
        const QString name2003 = rows[0][0].text, name2004 = rows[1][0].text, name2007 = rows[2][0].text;
        QVERIFY(name2003.startsWith(QStringLiteral("박학생")));
        QCOMPARE(texts(rows[0]), (QStringList{name2003, "박학생", "2024년 3월 5일", "✓", "3", "박학생(2쪽)"}));
        // No places: matched by position; false shows nothing; a short row ends in empty cells.
        QCOMPARE(texts(rows[1]), (QStringList{name2004, "최학생", "", "", "", ""}));
        // Entries in reverse order are matched by their places; the text "null" is empty.
        QCOMPARE(texts(rows[2]), (QStringList{name2007, "정과학", "2026년 12월 11일", "✓", "12", ""}));
        QCOMPARE(boxResponseSheetFilter(rows, QStringLiteral("최학")).size(), 1);
        // The bracket is searched as plain text, not as a pattern, and finds the row holding
        // 박학생(2쪽). An empty search, as in the next line, keeps all three rows.
        QCOMPARE(boxResponseSheetFilter(rows, QStringLiteral("(")).size(), 1);
        QCOMPARE(boxResponseSheetFilter(rows, QString()).size(), 3);

        BoxResponseDataOverView sheet(box, QString());
        sheet.resize(1280, 960);
        sheet.show();
        QVERIFY(!sheet.isEmptyShown());
        QCOMPARE(sheet.searchField()->placeholderText(), QStringLiteral("검색어 입력"));
        QCOMPARE(sheet.model()->rowCount(), 3);
        for (int c = 0; c < sheet.model()->columnCount(); ++c)
            QVERIFY(sheet.table()->columnWidth(c) <= BoxResponseDataOverView::kBodyMax);
        vopa_test::saveGrab(&sheet, QStringLiteral("sheet_1280x960"));
        // The row count is read straight after setText with no event loop in between, so the
        // filter has to act within the change signal.
        sheet.searchField()->setText(QStringLiteral("정과"));
        QCOMPARE(sheet.model()->rowCount(), 1);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after it;
// without that the program does not link.
VOPA_TEST_MAIN(TestBoxResponseViews)
#include "tst_box_response_views.moc"
