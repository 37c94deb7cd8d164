/*
 * Tests the panels of the response check screen as real widgets in an offscreen host, without the
 * full screen around them. A started test server supplies the users, signIn() turns them into a
 * fresh user pool before each test or data row, boxWith() builds the box under test, and screen()
 * wraps it in a view state from which the panel builders work. Tests then change the state, the
 * box or the store, trigger a refresh or signal, and read the widgets back by object name. The
 * store, the pool and the selection provider outlive a single test, so tests that fill them empty
 * what would disturb the next one.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/custom_bar_chart.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>

#include <cmath>

// The check screen's panels as offscreen widgets over a state, with the demo school of group 1001
// (staff 2001, 2002, 2006, 2007, students 2003 and 2004, guardian 2005).
namespace {

using Json = nlohmann::ordered_json;
using Heights = QList<double>;

// Builds one response to box 30750 in group 1001. The status is set after reset(), so each test
// decides it itself. A caller that needs another box overwrites boxcode afterwards, as
// responseInformation() does.
BoxUserResponsePtr responseOf(const QString& code, const QString& user, const QString& status) {
    auto r = std::make_shared<BoxUserResponse>(BoxUserResponse::reset(code, QStringLiteral("1001"),
                                                                      QStringLiteral("2001"), user,
                                                                      QStringLiteral("30750")));
    r->status = status;
    return r;
}

// Gives each status its own response and its own responder, numbered from the list position: index
// 0 becomes response 34750 by user 30700, index 9 becomes 34759 by 30709. These responders lie
// outside the demo school, so the tests using them depend on statuses, not on names. The result
// holds shared pointers, so a test can change a response after handing the list to a box.
QList<BoxUserResponsePtr> responsesOf(const QStringList& statuses) {
    QList<BoxUserResponsePtr> out;
    for (qsizetype i = 0; i < statuses.size(); ++i)
        out << responseOf(QString::number(34750 + i), QString::number(30700 + i), statuses.at(i));
    return out;
}

QStringList repeated(int n, const QString& s) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

} // namespace

// One object runs all the slots, so the server and the selection provider are created once and
// shared by every test here. init() renews the signed-in user and pool only; boxes put into the
// store's pool and selections left in the provider stay until a test clears them.
class TestLayoutBoxResponseCheckPanels : public QObject {
    Q_OBJECT
    vts::TestServer server;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    ADMIN_CENTRAL_PROVIDER adcp;

    // Replaces the pool with new User objects read from the server's table, so changes made to a
    // user by an earlier test are dropped. Rows that don't parse or belong to another group are
    // skipped, and the support account is appended because it is built separately. A code that
    // isn't in the pool leaves the current user as it was, without a failure.
    void signIn(const QString& code) {
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1001"))
                pool << std::make_shared<User>(*user);
        pool << std::make_shared<User>(VOPA_INTERFACE_PROVIDER::supportAccount(QStringLiteral("1001")));
        c.userPool = pool;
        // The current user is the pooled object itself rather than a copy, so an edit through the
        // pool also shows on the signed-in user.
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        // The group's members are the same shared users as the pool, which keeps both views of the
        // school consistent.
        GroupMain g;
        g.groupCode = QStringLiteral("1001");
        g.groupTypeText = QStringLiteral("SCH_ELEMENTARY");
        g.groupMembers = pool;
        c.userGroups = {g};
    }

    // A sent box with direct receivers and these responses.
    BoxMainPtr boxWith(const QList<BoxUserResponsePtr>& responses) {
        auto box = std::make_shared<BoxMain>();
        box->boxcode = QStringLiteral("30750");
        box->groupcode = QStringLiteral("1001");
        box->usercode = QStringLiteral("2001");
        box->type = QStringLiteral("BOXMESSAGE");
        box->title = QStringLiteral("현장체험학습 참가 신청서");
        // Receivers and responses are independent here: boxWith({}) still has three receivers but
        // no response, and receiverTabs() expects all bars to be zero for it.
        box->receivers->userlist = {QStringLiteral("2003"), QStringLiteral("2004"), QStringLiteral("2005")};
        box->responseList = responses;
        return box;
    }

    // The host owns the state and the widgets placed in its row; the other two pointers only
    // borrow. A Screen must therefore stay in scope for as long as a test uses its panel, and
    // moving it out of screen() leaves the raw pointers valid.
    struct Screen {
        std::unique_ptr<QWidget> host;
        LayoutBoxResponseCheckViewState* state = nullptr;
        QHBoxLayout* row = nullptr;
    };
    // A 1280 × 960 host shown with a state over the box; the panels are added to its row.
    Screen screen(const BoxMainPtr& box, QStringList treeTabs, ResponseCheckPlatform platform,
                  std::optional<bool> subWindow = false) {
        Screen s;
        s.host = std::make_unique<QWidget>();
        s.host->resize(1280, 960);
        ResponseCheckStores stores;
        stores.ADCP = &adcp;
        stores.VOPA_INTERFACE = &c;
        stores.BOX_INTERFACE = &store;
        LayoutBoxResponseCheckViewState::Inputs in;
        in.box = box;
        in.platform = platform;
        in.subWindow = subWindow;
        s.state = new LayoutBoxResponseCheckViewState(in, s.host.get(), stores);
        // The labels have to be set before the controller, because their number becomes its tab
        // count, and both before a panel is built from the state. The state is the controller's
        // parent and deletes it.
        s.state->treeTabLabels = std::move(treeTabs);
        s.state->_treeTabController = new VopaTabController(int(s.state->treeTabLabels.size()), s.state);
        s.row = new QHBoxLayout(s.host.get());
        s.row->setContentsMargins(0, 0, 0, 0);
        s.row->setSpacing(0);
        s.host->show();
        return s;
    }
    // Adds the panel on the left and a grey filler with stretch 1 that takes the remaining width,
    // so the panel can keep its own; several tests then check for 331 of the host's 1280 pixels.
    static void fill(Screen& s, QWidget* panel) {
        s.row->addWidget(panel);
        auto* rest = new QWidget(s.host.get());
        rest->setAutoFillBackground(true);
        QPalette pal = rest->palette();
        pal.setColor(QPalette::Window, QColor(0xE9, 0xEB, 0xEE));
        rest->setPalette(pal);
        s.row->addWidget(rest, 1);
        // The host is already visible, and a layout shows widgets added to a visible parent
        // through a queued call. Without running the event loop here, isVisible() and the sizes
        // would be read before the panel was shown and laid out.
        QTest::qWait(50);
    }
    // Flattens the chart's optional rectangles to plain heights. A missing bar becomes 0, so
    // comparisons can't tell "no bar" from a bar of height zero.
    static Heights barHeights(const CustomBarChart& chart) {
        Heights out;
        for (const std::optional<QRectF>& r : chart.barRects())
            out << (r ? r->height() : 0.0);
        return out;
    }

private slots:
    // Runs once before the first init(), which already reads the server's user table. A failed
    // start ends this function, and Qt Test then skips the test functions instead of running them
    // without a server.
    void initTestCase() {
        // The time zone is fixed before any local time is formatted, and tzset() makes the C
        // library take up the changed variable. responseInformation() depends on it: 03:20 UTC has
        // to read as 12:20 in Seoul.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
    }
    void init() { signIn(QStringLiteral("2001")); }

    // ---- the counts and the bars

    void bars_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<Heights>("heights");
        // The full height is 140, so 4 of 10 gives 56 and 3 of 10 gives 42. 2 of 10 would give 28
        // but is expected as 32, equal to the bar width: small shares are raised to that minimum.
        // The single READ shows up only in the total of 10.
        QTest::newRow("ten") << (repeated(4, "DONE") + repeated(3, "WORKING") + repeated(2, "UNREAD") + QStringList{"READ"})
                             << QList<int>{10, 4, 3, 2} << Heights{140, 56, 42, 32};
        // 1 of 200 is 0.5 per cent and is expected to draw no bar, so the minimum of 32 doesn't
        // apply to every non-zero share. The count of 1 is still reported.
        QTest::newRow("a half per cent") << (QStringList{"UNREAD"} + repeated(199, "READ")) << QList<int>{200, 0, 0, 1}
                                         << Heights{140, 0, 0, 0};
        // REJECT, an empty status and READ have no bar of their own but enlarge the total, so the
        // one DONE is a quarter: 140 / 4 = 35.
        QTest::newRow("others count in the total only")
            << QStringList{"REJECT", "", "READ", "DONE"} << QList<int>{4, 1, 0, 0} << Heights{140, 35, 0, 0};
        QTest::newRow("no responses") << QStringList{} << QList<int>{0, 0, 0, 0} << Heights{0, 0, 0, 0};
    }
    // Checks the same numbers at three stages: the counted data, the size rule for a single
    // percentage, and the rectangles the chart lays out at panel width. A difference between the
    // last two points to the layout rather than the arithmetic.
    void bars() {
        QFETCH(QStringList, statuses);
        QFETCH(QList<int>, counts);
        QFETCH(Heights, heights);
        const QList<ChartData> data = responseStatusChart(responseStatusCounts(responsesOf(statuses)));
        QCOMPARE(data.size(), 4);
        // The order is part of the check: total, DONE, WORKING, UNREAD. The counts and heights
        // columns of bars_data() follow the same order.
        const QStringList labels{QStringLiteral("전체"), QStringLiteral("응답"), QStringLiteral("작성 중"),
                                 QStringLiteral("미수신")};
        const QList<QRgb> colours{0xFF2196F3, 0xFF8BC34A, 0xFF009688, 0xFFF44336};
        CustomBarChart chart(data, false);
        chart.resize(331, 200);
        const Heights drawn = barHeights(chart);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(data[i].label, labels[i]);
            QCOMPARE(data[i].color.rgba(), colours[i]);
            QCOMPARE(data[i].count, counts[i]);
            // With no responses each share is 0 divided by 0, so all four percentages, the total's
            // included, must be NaN. The size rule has to turn that into no height instead of
            // passing NaN on to the layout.
            QCOMPARE(std::isnan(data[i].percent), statuses.isEmpty());
            const std::optional<QSizeF> bar = customBarSize(data[i].percent);
            QCOMPARE(bar ? bar->height() : 0.0, heights[i]);
            QCOMPARE(drawn[i], heights[i]);
            if (bar) {
                QCOMPARE(bar->width(), 32.0);
                // Bottom-aligned above the label, with its gap.
                QCOMPARE(chart.barRects()[i]->bottom() + 8, chart.labelRects()[i].top());
            }
        }
    }

    // The rows spell out the visibility rule: desktop and iPadOS show the section even without
    // responses, while a phone shows it only upright and with at least one response. The platform
    // travels as an int and is cast back in the test.
    void statusSection_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("responses");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("shown");
        const int d = int(ResponseCheckPlatform::desktop), p = int(ResponseCheckPlatform::phone),
                  i = int(ResponseCheckPlatform::iPadOS);
        QTest::newRow("desktop without responses") << d << false << true << true;
        QTest::newRow("iPadOS landscape") << i << true << true << true;
        QTest::newRow("iPadOS without responses") << i << false << false << true;
        QTest::newRow("phone upright with responses") << p << true << false << true;
        QTest::newRow("phone landscape") << p << true << true << false;
        QTest::newRow("phone without responses") << p << false << false << false;
    }
    void statusSection() {
        QFETCH(int, platform);
        QFETCH(bool, responses);
        QFETCH(bool, landscape);
        QFETCH(bool, shown);
        QCOMPARE(responseCheckShowsStatusSection(ResponseCheckPlatform(platform), responses, landscape), shown);
        // The panel follows the rule, with the divider above the section only when there are responses.
        Screen s = screen(boxWith(responses ? responsesOf({"DONE", "UNREAD"}) : QList<BoxUserResponsePtr>{}),
                          {QStringLiteral("친구")}, ResponseCheckPlatform(platform));
        // Orientation is set on the state before the panel is built, so the first build already
        // has to apply it; no refresh follows.
        s.state->isLandscape = landscape;
        QWidget* panel = buildTargetTreePanel(*s.state);
        fill(s, panel);
        QWidget* section = panel->findChild<QWidget*>(QStringLiteral("responseCheckStatusSection"));
        // The section must exist even in the rows that hide it. The panel hides it rather than
        // leaving it out, and only isVisible() separates the cases.
        QVERIFY(section);
        QCOMPARE(section->isVisible(), shown);
    }

    // ---- the receiver panel

    // Ten responses: the user tab alone, the chart with its four bars, collapsing kept in showChart.
    void receiverPanel() {
        const QList<BoxUserResponsePtr> ten =
            responsesOf(repeated(4, "DONE") + repeated(3, "WORKING") + repeated(2, "UNREAD") + QStringList{"READ"});
        Screen s = screen(boxWith(ten), {QStringLiteral("친구")}, ResponseCheckPlatform::desktop);
        QWidget* panel = buildTargetTreePanel(*s.state);
        fill(s, panel);
        QCOMPARE(panel->width(), 331);
        auto* pages = panel->findChild<QStackedWidget*>(QStringLiteral("responseCheckTreePages"));
        QVERIFY(pages);
        QCOMPARE(pages->count(), 1);
        // The page is accepted either by an object name containing "Person" or by its exact class
        // name; one of the two is enough.
        QVERIFY(pages->widget(0)->objectName().contains(QStringLiteral("Person"), Qt::CaseInsensitive) ||
                qobject_cast<QWidget*>(pages->widget(0))->metaObject()->className() ==
                    QByteArray("BoxReceiversPersonTreeView"));
        auto* chart = panel->findChild<CustomBarChart*>();
        QVERIFY(chart && chart->isVisible());
        QCOMPARE(barHeights(*chart), (Heights{140, 56, 42, 32}));
        auto* area = panel->findChild<QScrollArea*>(QStringLiteral("responseCheckChartArea"));
        QCOMPARE(area->height(), 256);
        QVERIFY(!vopa_test::saveGrab(s.host.get(), QStringLiteral("receiver_panel_chart")).isEmpty());

        auto* header = panel->findChild<QPushButton*>(QStringLiteral("responseCheckStatusHeader"));
        // The click has to change both the state's showChart and the area's visibility. The flag
        // is what carries the choice through the later refresh().
        header->click();
        QVERIFY(!s.state->showChart);
        QVERIFY(!area->isVisible());
        // A rebuild keeps the section closed, and a pool update moves the bars.
        ten[9]->status = QStringLiteral("DONE");
        s.state->refresh();
        QVERIFY(!area->isVisible());
        QTest::qWait(50);
        QVERIFY(!vopa_test::saveGrab(s.host.get(), QStringLiteral("receiver_panel_collapsed")).isEmpty());
        // The same header and chart pointers are used after refresh(), so a rebuild must update
        // these widgets in place. ten[9] went from READ to DONE through the pointer shared with
        // the box: 5 of 10 now gives 70, while the total stays at 10 and the other bars don't
        // move.
        header->click();
        QVERIFY(s.state->showChart && area->isVisible());
        QCOMPARE(barHeights(*chart), (Heights{140, 70, 42, 32}));
    }

    // The pages stand in the fixed order of the offered labels and follow the tab controller; a
    // sub-window ends the panel with the bottom bar.
    void receiverTabs() {
        Screen s = screen(boxWith({}), {QStringLiteral("우리의 방"), QStringLiteral("나만의 방"), QStringLiteral("친구")},
                          ResponseCheckPlatform::desktop, true);
        QWidget* panel = buildTargetTreePanel(*s.state);
        fill(s, panel);
        auto* pages = panel->findChild<QStackedWidget*>(QStringLiteral("responseCheckTreePages"));
        QCOMPARE(pages->count(), 3);
        QCOMPARE(QByteArray(pages->widget(0)->metaObject()->className()), QByteArray("BoxReceiversChatroomTreeView"));
        QCOMPARE(QByteArray(pages->widget(2)->metaObject()->className()), QByteArray("BoxReceiversPersonTreeView"));
        // The index is changed on the controller, not on the stack, to prove that the pages follow
        // it.
        s.state->_treeTabController->setIndex(2);
        QCOMPARE(pages->currentIndex(), 2);
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("responseCheckPanelBottomBar")));
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("responseCheckTreeTabs")));
        // Without responses the four labels stand without bars.
        auto* chart = panel->findChild<CustomBarChart*>();
        QCOMPARE(barHeights(*chart), (Heights{0, 0, 0, 0}));
    }

    // ---- the properties panel

    void propertiesPanel() {
        // The store's document and the state's box are two separate objects here. The later steps
        // replace only the store's document, and the form has to react to that.
        store.setDocument(boxWith({}), false, false);
        Screen s = screen(boxWith({}), {}, ResponseCheckPlatform::desktop);
        QWidget* panel = buildPropertiesPanel(*s.state);
        fill(s, panel);
        QCOMPARE(panel->width(), 331);
        auto* title = panel->findChild<QLabel*>(QStringLiteral("responseCheckPropertiesTitle"));
        QCOMPARE(title->text(), QStringLiteral("상세 정보"));
        QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("responseCheckDocumentForm")));
        QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("responseCheckPropertiesWatermark")));
        // The form and watermark are absent until current_page is 1 and a refresh has run; setting
        // the page alone isn't tested as a trigger.
        s.state->current_page = 1;
        s.state->refresh();
        QWidget* form = panel->findChild<QWidget*>(QStringLiteral("responseCheckDocumentForm"));
        QVERIFY(form && form->isVisible());
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("responseCheckPropertiesWatermark")));
        // The same document keeps its form; another document object gets a new one.
        s.state->refresh();
        QCOMPARE(panel->findChild<QWidget*>(QStringLiteral("responseCheckDocumentForm")), form);
        // This box has the same field values as the previous one, so only the object's identity
        // tells them apart. A form that compared codes or contents would wrongly be kept and fail
        // the next check.
        store.setDocument(boxWith({}), false, false);
        s.state->refresh();
        QWidget* again = panel->findChild<QWidget*>(QStringLiteral("responseCheckDocumentForm"));
        QVERIFY(again && again != form);
    }

    // ---- the response information panel

    void responseInformation_data() {
        QTest::addColumn<QString>("responder");
        QTest::addColumn<bool>("knownBox");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("markdown");
        QTest::newRow("markdown") << "2003" << true << "## 준비물\n- 도시락\n- 필기구" << "[박학생 3-2-7] 체험 보고서"
                                  << true;
        QTest::newRow("plain") << "2003" << true << "도시락을 챙겨 오세요." << "[박학생 3-2-7] 체험 보고서" << false;
        QTest::newRow("html stays text") << "2003" << true << "<b>굵게</b> <img src=\"x\">" << "[박학생 3-2-7] 체험 보고서"
                                         << false;
        // The pool's placeholder names the unknown responder.
        QTest::newRow("unknown responder") << "30799" << true << "" << "[?] 체험 보고서" << false;
        // The expected title ends in a space because the box's name is empty when the box isn't
        // found.
        QTest::newRow("unknown box") << "2003" << false << "" << "[박학생 3-2-7] " << false;
    }
    void responseInformation() {
        QFETCH(QString, responder);
        QFETCH(bool, knownBox);
        QFETCH(QString, description);
        QFETCH(QString, title);
        QFETCH(bool, markdown);
        // Only the unknown responder's row contains "[?]"; in the others this replaces nothing.
        // The name is computed from the user the pool returns for 30799, so the test doesn't fix
        // the placeholder's wording.
        title.replace(QStringLiteral("[?]"),
                      QStringLiteral("[") + getUserNameFromInfomation(*c.PickUserFromPool("1001", responder)) + "]");
        auto box = boxWith({});
        // The response always points to box 30751. In the unknown row the box gets code 30752 and
        // isn't pooled, yet it is still the store's open document with a title. The empty name
        // expected there shows that the open document's title must not be used for a response to
        // another box.
        box->boxcode = knownBox ? QStringLiteral("30751") : QStringLiteral("30752");
        box->title = QStringLiteral("체험 보고서");
        box->desc = description;
        store.userBoxPool.clear();
        if (knownBox)
            store.userBoxPool << box;
        store.setDocument(box, false, false);
        auto r = responseOf(QStringLiteral("34790"), responder, QStringLiteral("DONE"));
        r->boxcode = QStringLiteral("30751");
        // The two dates differ on purpose: the first is 10 December, the second 15 December, so
        // the date check below shows which one is displayed.
        r->insertdate = *RecordTime::parse(QStringLiteral("2026-12-10 01:00:00.000Z"));
        r->moditydate = *RecordTime::parse(QStringLiteral("2026-12-15 03:20:00.000Z"));

        QWidget host;
        host.resize(1280, 960);
        auto* column = new QVBoxLayout(&host);
        auto* info = new BoxResponseInformationWidget(QSizeF(900, 600), true, false, r, store, c, &host);
        column->addWidget(info);
        column->addStretch(1);
        host.show();
        QVERIFY(!info->expanded());
        QVERIFY(!info->findChild<QWidget*>(QStringLiteral("responseInfoContent"))->isVisible());
        // The content starts hidden, and a child of a hidden widget never counts as visible. The
        // header has to be clicked before the visibility check on the Markdown view can pass.
        info->findChild<QPushButton*>(QStringLiteral("responseInfoHeader"))->click();
        QVERIFY(info->expanded());
        QCOMPARE(info->titleText(), title);
        QCOMPARE(info->findChild<QLabel*>(QStringLiteral("responseInfoTitle"))->text(), title);
        // When it was last modified, in local time.
        QCOMPARE(info->submissionDateText(), getLocalTimeFormatString(QStringLiteral("2026-12-15 03:20:00.000Z")));
        QVERIFY(info->submissionDateText().contains(QStringLiteral("12시 20분")));
        QCOMPARE(info->descriptionIsMarkdown(), markdown);
        if (markdown) {
            auto* view = info->findChild<QTextEdit*>(QStringLiteral("responseInfoMarkdown"));
            QVERIFY(view && view->isVisible());
            QCOMPARE(view->height(), 240);
            // A rendered heading loses its "##", so a remaining # would mean that the source was
            // shown as plain text.
            QVERIFY(!view->document()->toPlainText().contains(QLatin1Char('#')));
            QVERIFY(view->document()->toPlainText().contains(QStringLiteral("도시락")));
        } else {
            auto* field = info->findChild<QPlainTextEdit*>(QStringLiteral("responseInfoDescription"));
            QVERIFY(field && !field->isEnabled());
            // The text must come back unchanged, tags included; this is what keeps the HTML row
            // from being rendered. An empty description leaves the field empty, with the
            // placeholder showing instead.
            QCOMPARE(field->toPlainText(), description);
            QCOMPARE(field->placeholderText(), getLocalizedLabel(QStringLiteral("no_content")));
        }
        // A store notice refreshes the values: the responder renamed in the pool.
        if (responder == QLatin1String("2003")) {
            // The rename works on the pooled user itself, and the title is read straight after the
            // signal, so the widget has to refresh during the emit. The unknown responder is left
            // out because there is no pooled entry to rename.
            UserPtr u = c.PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2003"));
            const QString before = u->userName;
            u->userName = QStringLiteral("박새봄");
            emit store.changed();
            QVERIFY(info->titleText().startsWith(QStringLiteral("[박새봄")));
            u->userName = before;
        }
        vopa_test::saveGrab(&host, QStringLiteral("response_information_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        // The store is shared by the tests, and init() doesn't empty its box pool.
        store.userBoxPool.clear();
    }

    // ---- the next-approver panel

    // Without students and general users, the sequence's approvers, the owner and the approver; one pick
    // becomes the one selection record.
    void approvalTargetPanel() {
        auto box = boxWith({});
        box->type = QStringLiteral("FORM_BOXMESSAGE");
        box->usercode = QStringLiteral("2003");
        box->hasApproval = true;
        // The signed-in 2001 and 2006 are in the sequence, next to an UNDEFINED entry that names
        // no user. The owner 2003 is a student as well, so two rules exclude that code.
        box->approvalSequence = {QStringLiteral("2001"), QStringLiteral("UNDEFINED"), QStringLiteral("2006")};
        Screen s = screen(box, {QStringLiteral("결재 대상 선택")}, ResponseCheckPlatform::desktop);
        QWidget* panel = buildAPPROVALTargetTreePanel(*s.state);
        fill(s, panel);
        QCOMPARE(panel->width(), 331);
        auto* picker = panel->findChild<BoxShareToFriendView*>(QStringLiteral("responseCheckApproverPicker"));
        QVERIFY(picker);
        // The picker fills its list asynchronously, so the rows can be read only once it reports
        // that it is loaded.
        QVERIFY(vopa_test::waitUntil([&] { return picker->isLoaded(); }));
        QStringList offered;
        for (const BoxFriendRow& row : picker->wholeUserData())
            offered << row.userinfo->userCode;
        QVERIFY(!offered.isEmpty());
        // Students ("2") and general users ("3") are filtered out; guardians keep their own type.
        for (const QString& code : QStringList{"2001", "2003", "2006", "2004"})
            QVERIFY2(!offered.contains(code), qPrintable(offered.join(',')));
        QVERIFY(offered.contains(QStringLiteral("2002")));
        QVERIFY(offered.contains(QStringLiteral("2007")));
        // With a single choice there is nothing to select all of, so the picker must not create
        // that button.
        QVERIFY(!picker->selectAllButton());
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("responseCheckPanelBottomBar")));
        QVERIFY(!vopa_test::saveGrab(s.host.get(), QStringLiteral("next_approver_panel")).isEmpty());

        const int before = s.state->rebuildCount();
        // Two picks in a row test that the second replaces the first: the one record left names
        // 2007, with no trace of 2002.
        picker->toggleRow(genCheckStateKey(QStringLiteral("1001"), QStringLiteral("2002")));
        picker->toggleRow(genCheckStateKey(QStringLiteral("1001"), QStringLiteral("2007")));
        QCOMPARE(adcp.currentSelectionRTreeNodes.size(), 1);
        const Json record = adcp.currentSelectionRTreeNodes.first();
        // The record is compared as text, which also fixes the key order; ordered_json keeps
        // insertion order, so the dump is stable. The user appears with the group prefix as
        // 1001_2007, and getCurrentBoxReciversObject() must return the bare 2007.
        QCOMPARE(QString::fromStdString(record.dump()),
                 QStringLiteral("{\"groupcode\":\"1001\",\"roomcode\":null,\"checked\":false,\"userlist\":[\"1001_2007\"]}"));
        QCOMPARE(adcp.getCurrentBoxReciversObject(QStringLiteral("1001")).userlist, QStringList{QStringLiteral("2007")});
        QVERIFY(s.state->rebuildCount() > before);
        // The provider lives as long as the test object, so a selection left here would still be
        // there for a test added later.
        adcp.currentSelectionRTreeNodes.clear();
    }
};

// The class with Q_OBJECT is defined in this source file rather than a header, so its generated
// meta-object code has to be included below, after the class; without it the build fails at link
// time.
VOPA_TEST_MAIN(TestLayoutBoxResponseCheckPanels)
#include "tst_layout_box_response_check_panels.moc"
