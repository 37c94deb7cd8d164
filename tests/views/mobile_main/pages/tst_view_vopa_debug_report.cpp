/*
 * Drives the debug report page through its own widgets and compares the state, position text and
 * row labels with a known log. The log and its flag are process-wide globals, so a test that needs
 * lines fills them before it builds the page, and the cleanup empties them again. Searches finish
 * later, on a timing that is shortened before each test, and the submit helper waits for the
 * signal that marks the end. The remaining tests cover clearing, wrapping, an empty log and
 * closing the page.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_timing.h"
#include "views/mobile_main/pages/view_vopa_debug_report.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::StringLiterals;

class TestDebugReport : public QObject {
    Q_OBJECT

    static void fillLog() {
        // The flag is up only around the calls. Since new lines go to the front, the finished log
        // reads from index 0: reconnect, heartbeat, Socket CLOSED, room entry, socket opened. The
        // expected match indexes below depend on this order.
        DEBUGFLAG = true;
        debug_reports.clear();
        // debugReport puts each line at the front: index 0 is the newest.
        debugReport(u"[DEBUG_LOCAL_DB] socket opened"_s);
        debugReport(u"[DEBUG] 채팅방 입장"_s);
        debugReport(u"[DEBUGFLAG_SOCKET] Socket CLOSED"_s);
        debugReport(u"[DEBUG] heartbeat"_s);
        debugReport(u"[DEBUGFLAG_SOCKET] reconnect SOCKET try 1"_s);
        DEBUGFLAG = false;
    }

    // The spy is built before the key press so that the signal cannot be missed. The query must
    // already be in the state when the key press returns, while the matches are ready only after
    // the signal. A failed check leaves just this helper, and the calling test runs on.
    static void submit(DebugReport& page, const QString& query) {
        QSignalSpy done(&page, &DebugReport::searched);
        page.searchField()->setText(query);
        QTest::keyClick(page.searchField(), Qt::Key_Return);
        QCOMPARE(page.state().query(), query);
        QVERIFY(done.wait(5000));
    }

    static QPushButton* button(DebugReport& page, const char* name) {
        return page.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Reads the label by its object name, for example "1 / 3": the current match, counted from
    // one, and the number of matches.
    static QString position(DebugReport& page) {
        return page.findChild<QLabel*>(u"debugReportPosition"_s)->text();
    }

private slots:
    // Shortens the search delay so that waiting for a result costs next to nothing. One test below
    // sets a longer delay of its own.
    void init() { VopaTiming::setOverride(u"debugReport.search"_s, 1); }
    void cleanup() {
        VopaTiming::clearOverrides();
        debug_reports.clear();
        DEBUGFLAG = false;
    }

    // Each row gives the text cut into runs that, joined without the brackets, spell the original
    // again. In "aaa" the query "aa" takes the first two letters and the search goes on behind
    // them, which leaves a plain "a" and not a second, overlapping hit.
    void highlightRuns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("runs"); // highlighted runs wrapped in []
        QTest::newRow("empty query") << u"Socket CLOSED"_s << QString() << QStringList{u"Socket CLOSED"_s};
        QTest::newRow("case kept") << u"Socket socket SOCKET!"_s << u"SOCKET"_s
                                   << QStringList{u"[Socket]"_s, u" "_s, u"[socket]"_s, u" "_s, u"[SOCKET]"_s, u"!"_s};
        QTest::newRow("no overlap") << u"aaa"_s << u"aa"_s << QStringList{u"[aa]"_s, u"a"_s};
        QTest::newRow("no match") << u"채팅방 입장"_s << u"퇴장"_s << QStringList{u"채팅방 입장"_s};
        QTest::newRow("korean") << u"채팅방 입장"_s << u"입장"_s << QStringList{u"채팅방 "_s, u"[입장]"_s};
    }
    void highlightRuns() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QStringList, runs);
        QStringList got;
        for (const DebugTextRun& r : DebugReportState::highlightText(text, query))
            got << (r.highlighted ? u"["_s + r.text + u"]"_s : r.text);
        QCOMPARE(got, runs);
    }

    // With three matches, three clicks on next go from 1 to 2, to 3 and back to 1. One click on
    // previous then wraps the other way, to the third match, which is log index 4.
    void nextAndPreviousWrapAround() {
        fillLog();
        DebugReport page;
        page.resize(420, 700);
        page.show();
        submit(page, u"socket"_s);
        // "socket" in any case: indexes 0, 2 and 4.
        QCOMPARE(page.state().matches(), (QList<qsizetype>{0, 2, 4}));
        QCOMPARE(position(page), u"1 / 3"_s);
        QCOMPARE(page.state().highlighted(), std::optional<qsizetype>(0));
        QCoreApplication::processEvents(); // let the navigation row take the position text's width
        const QLabel* shown = page.findChild<QLabel*>(u"debugReportPosition"_s);
        QVERIFY(shown->width() >= shown->sizeHint().width());
        vopa_test::saveGrab(&page, u"debug_report_search"_s);
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(button(page, "debugReportNext"), Qt::LeftButton);
            seen << position(page);
        }
        QCOMPARE(seen, (QStringList{u"2 / 3"_s, u"3 / 3"_s, u"1 / 3"_s}));
        QTest::mouseClick(button(page, "debugReportPrevious"), Qt::LeftButton);
        QCOMPARE(position(page), u"3 / 3"_s);
        QCOMPARE(page.state().highlighted(), std::optional<qsizetype>(4));
        // Row 4 is the current match and has the highlight colour. Row 2 matches as well but is
        // not the current one, so it keeps its plain colour; rows 3 and 2 show the two alternating
        // backgrounds.
        QVERIFY(page.rowLabel(4)->styleSheet().contains(u"#F8BBD0"_s));
        QVERIFY(page.rowLabel(3)->styleSheet().contains(u"#EEEEEE"_s));
        QVERIFY(page.rowLabel(2)->styleSheet().contains(u"#FFFFFF"_s));
    }

    // An empty query counts the five lines as five matches, although the highlighter marks no run
    // for it.
    void emptyQueryMatchesEverything() {
        fillLog();
        DebugReport page;
        page.show();
        submit(page, QString());
        QCOMPARE(position(page), u"1 / 5"_s);
        QCOMPARE(page.state().highlighted(), std::optional<qsizetype>(0));
    }

    // The first search sets a match and a highlight, so the second one has something to remove.
    // Without matches the navigation buttons are hidden too.
    void searchWithoutMatchesDropsTheHighlight() {
        fillLog();
        DebugReport page;
        page.show();
        submit(page, u"heartbeat"_s);
        QCOMPARE(position(page), u"1 / 1"_s);
        submit(page, u"없는말"_s);
        QVERIFY(page.state().matches().isEmpty());
        QVERIFY(!page.state().highlighted());
        QVERIFY(!button(page, "debugReportNext")->isVisible());
    }

    // Typing without Return changes the query at once but starts no new match list. The position
    // stays at 1 of 3 from "socket", while row 0 loses its bold run because "socketX" does not
    // occur in it.
    void typingRehighlightsButKeepsMatches() {
        fillLog();
        DebugReport page;
        page.show();
        submit(page, u"socket"_s);
        QTest::keyClicks(page.searchField(), u"X"_s);
        QCOMPARE(page.state().query(), u"socketX"_s);
        QCOMPARE(position(page), u"1 / 3"_s);
        QVERIFY(!page.rowLabel(0)->text().contains(u"font-weight:700"_s));
    }

    // Clearing must undo the whole search: field, matches, highlight, position, bold runs and the
    // visible buttons.
    void clearReturnsToTheOpeningState() {
        fillLog();
        DebugReport page;
        page.show();
        submit(page, u"socket"_s);
        page.searchField()->findChild<QAction*>(u"debugReportClear"_s)->trigger();
        QVERIFY(page.searchField()->text().isEmpty());
        QVERIFY(page.state().matches().isEmpty());
        QVERIFY(!page.state().highlighted());
        QCOMPARE(page.state().matchPosition(), 0);
        QVERIFY(!page.rowLabel(0)->text().contains(u"font-weight:700"_s));
        QVERIFY(!button(page, "debugReportNext")->isVisible());
    }

    // The rows are built when the page opens, but the search reads the log as it is now. A match
    // at index 5 therefore counts, yet it has no row to highlight, and asking for that row label
    // gives null.
    void matchBeyondTheOpeningRowsIsCountedOnly() {
        fillLog();
        DebugReport page; // five rows
        page.show();
        DEBUGFLAG = true;
        debugReport(u"new socket line"_s); // pushes the oldest "socket opened" to index 5
        DEBUGFLAG = false;
        submit(page, u"socket opened"_s);
        QCOMPARE(page.state().matches(), (QList<qsizetype>{5}));
        QVERIFY(!page.state().highlighted());
        QVERIFY(!page.rowLabel(5));
    }

    void emptyLog() {
        debug_reports.clear();
        DebugReport page;
        page.resize(420, 500);
        page.show();
        submit(page, u"x"_s);
        QVERIFY(page.state().matches().isEmpty());
        QVERIFY(!button(page, "debugReportNext")->isVisible());
        vopa_test::saveGrab(&page, u"debug_report_empty"_s);
    }

    // The shared bar of kind exit, without a title; its close button closes the page.
    void closeButtonClosesThePage() {
        VopaNavigator nav;
        auto* below = new QWidget;
        nav.push(below);
        auto* page = new DebugReport;
        nav.push(page);
        nav.resize(420, 640);
        nav.show();
        auto* bar = page->findChild<VopaNavigationBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->kind(), VopaAppBarType::exit);
        QVERIFY(bar->title().isEmpty());
        // The click pops the page, so only the widget below is looked at afterwards.
        bar->findChild<QToolButton*>(u"navLeading"_s)->click();
        QCOMPARE(nav.topPage(), below);
        QCOMPARE(nav.depth(), 1);
    }

    // The search is due after 50 and the page is deleted right after Return. The wait of 120 ms
    // runs past that point, so a callback that still reached for the page would run inside this
    // test.
    void searchDueAfterCloseTouchesNothing() {
        fillLog();
        VopaTiming::setOverride(u"debugReport.search"_s, 50);
        auto* page = new DebugReport;
        page->show();
        page->searchField()->setText(u"socket"_s);
        QTest::keyClick(page->searchField(), Qt::Key_Return);
        delete page;
        QTest::qWait(120);
    }
};

// The test class with its Q_OBJECT lives in a source file, so the moc output has to be included
// after it.
VOPA_TEST_MAIN(TestDebugReport)
#include "tst_view_vopa_debug_report.moc"
