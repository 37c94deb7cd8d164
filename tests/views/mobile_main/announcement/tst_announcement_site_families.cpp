/*
 * Checks the announcement board page and its page readers for three families of school sites:
 * jbedu, icems and goesw. Data-driven tests call the readers directly with small inputs. The page
 * tests open a school by its number, let the page ask a test server that this program starts, and
 * compare the recorded requests, the page state and the text on the cards. The server, the fake
 * clock and the settings are set up once and shared, so init() clears the traces of the previous
 * test first. Replies arrive asynchronously, so checks that depend on them first wait for a
 * condition or let the page settle.
 */
#include "support/board_page_harness.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include <QScopeGuard>
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/detail_page_gg.h"
#include "views/mobile_main/announcement/detail_page_icems.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"
#include "views/mobile_main/announcement/view_vopa_announcement_goesw.h"
#include "views/mobile_main/announcement/view_vopa_announcement_icems.h"
#include "views/mobile_main/announcement/view_vopa_announcement_jbedu.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

QString s(const Json& row, const char* key) { return boardRowValue(row, key).value_or(QStringLiteral("<none>")); }

// Gives each request as method, blank and target with its query, for example "GET
// /higlory/M010605/list?s_idx=2", in the order of the given list.
QStringList targets(const QList<vts::SiteRequest>& requests) {
    QStringList out;
    for (const vts::SiteRequest& r : requests)
        out << QString::fromUtf8(r.method + ' ' + r.target);
    return out;
}

// The requests without the jbedu month pages, which the page's start may still be asking for on a
// loaded machine after the test cleared the list.
QStringList boardTargets(const QList<vts::SiteRequest>& requests) {
    QStringList out = targets(requests);
    out.removeIf([](const QString& t) { return t.startsWith(QLatin1String("GET /higlory/M010501/")); });
    return out;
}

// The optional is filled even when the text can't be read, because an invalid QDateTime is still a
// value. Rows that expect no date therefore pass an empty optional instead of calling this.
std::optional<QDateTime> dt(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, init() before each test function and again
// before each data row, and a slot ending in _data to fill the table of the test with the same
// name. Slots that return a value, such as jbeduMonthRequests(), are helpers and not run as tests.
class TestSiteFamilies : public BoardPageHarness {
    Q_OBJECT
    VopaFakeClock* clock = nullptr;

    // Collects what a card shows under one object name. An empty list means the card has no such
    // part, while a list holding one empty string means the part is there without text. Widgets
    // that are neither kind of label add nothing.
    static QStringList shown(QWidget* card, const char* name) {
        QStringList out;
        for (QWidget* w : card->findChildren<QWidget*>(QString::fromLatin1(name))) {
            // The new mark is recognised by its name before the casts are tried, so it yields
            // "<mark>" whatever widget type draws it.
            if (w->objectName() == QLatin1String("boardRowNew"))
                out << QStringLiteral("<mark>");
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << l->text();
            else if (auto* ll = qobject_cast<VopaLinesLabel*>(w))
                out << ll->text();
        }
        return out;
    }

private slots:
    // The order matters: the clock must be in place before today is first read, and the server
    // must be running before the settings take its base addresses.
    void initTestCase() {
        // 31 March 2026: the day the month loadings start from.
        auto fake = std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 3, 31), QTime(10, 0)));
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. VopaClock
        // then holds the object, and init() uses this pointer to move the time.
        clock = fake.get();
        VopaClock::install(std::move(fake));
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
        VopaSettings settings;
        // Sites without an entry of their own get the https base, and the ICEMS entry points to
        // the plain http one. icemsStartAndTap checks that its requests arrive on the http
        // listener.
        settings.boardSiteDefault = sites.httpsBase();
        settings.boardSites.insert(QStringLiteral("ICEMS"), sites.httpBase());
        VopaSettings::setInstance(settings);
        DEBUGFLAG = true;
        // Several checks compare Korean text such as "작성일: ", so the locale is set here and not
        // taken from the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // More than a check: this first reading happens while the clock stands on 31 March. init()
        // later moves the clock to December, yet the page tests still expect the month loading to
        // start in March.
        QCOMPARE(VOPA_INTERFACE_PROVIDER::_todayObject().date(), QDate(2026, 3, 31));
    }
    // Clearing the debug reports keeps a line logged by an earlier test from satisfying logged()
    // in this one. Stalls are lifted here too, but routes set with sites.route() are not, so a
    // test that sets one has to remove it itself.
    void init() {
        sites.clearRequests();
        sites.clearStalls();
        debug_reports.clear();
        // The month loadings started from 31 March (the first reading of the day); the rows' new
        // marks read the clock, which stands on the demo boards' day.
        clock->set(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        VopaTiming::clearOverrides();
    }

    // ---- shared rules ----

    void newMarks_data() {
        // A date is expected to count as new up to two days back: on 4 March the 2nd is marked and
        // the 1st is not. Both families follow this, but jbedu dates normally have a two-digit
        // year and goesw dates a four-digit one.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date"); // "<none>": no date
        QTest::addColumn<bool>("isNew");
        // The second day is for the turn of the month. 28 February is only one day before 1 March,
        // yet both families are expected to show no mark for it.
        const QDate d0304(2026, 3, 4), d0301(2026, 3, 1);
        QTest::newRow("jbedu two days") << "jbedu" << d0304 << "26.03.02" << true;
        QTest::newRow("jbedu three days") << "jbedu" << d0304 << "26.03.01" << false;
        // A time without a date counts as new, whatever today is; the card dated 14:05 in
        // jbeduStart depends on this.
        QTest::newRow("jbedu time of day") << "jbedu" << d0304 << "14:05" << true;
        QTest::newRow("jbedu month turn") << "jbedu" << d0301 << "26.02.28" << false;
        QTest::newRow("jbedu four-digit year") << "jbedu" << d0304 << "2026.03.02" << true;
        // Only dots separate the parts of a date. With dashes the text is not taken as a date and
        // gives no mark, even though the day itself would be recent enough.
        QTest::newRow("jbedu dashes") << "jbedu" << d0304 << "26-03-02" << false;
        QTest::newRow("jbedu no date") << "jbedu" << d0304 << "<none>" << false;
        QTest::newRow("jbedu blanks") << "jbedu" << d0304 << " 26.03.03 " << true;
        QTest::newRow("goesw two days") << "goesw" << d0304 << "2026.03.02" << true;
        QTest::newRow("goesw three days") << "goesw" << d0304 << "2026.03.01" << false;
        QTest::newRow("goesw month turn") << "goesw" << d0301 << "2026.02.28" << false;
        // A date after today is also marked as new; there is no upper limit at today.
        QTest::newRow("goesw future") << "goesw" << d0304 << "2026.04.01" << true;
        QTest::newRow("goesw time") << "goesw" << d0304 << "09:30" << true;
        QTest::newRow("goesw dashes") << "goesw" << d0304 << "2026-03-03" << false;
    }
    void newMarks() {
        QFETCH(QString, family);
        QFETCH(QDate, today);
        QFETCH(QString, date);
        QFETCH(bool, isNew);
        const std::optional<QString> d = date == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(date);
        QCOMPARE(family == QLatin1String("jbedu") ? jbeduIsNew(d, today) : ggeduIsNew(d, today), isNew);
    }

    // The date text is cut at "~": the first readable piece is the day and the next one the end.
    // In the title, hyphens are treated as separators and one empty piece is dropped, which
    // removes a leading "- ".
    void scheduleLines_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("eventTitle"); // "<skip>": no event
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("end");
        // The title splits at the hyphen into an empty piece and " 개교기념일". The empty piece goes
        // and the blank is trimmed, leaving "개교기념일".
        QTest::newRow("range") << "26.03.04~26.03.06" << "- 개교기념일" << "개교기념일" << QDate(2026, 3, 4) << QDate(2026, 3, 6);
        // Nothing stands before the tilde, so the only date becomes the day itself and the event
        // has no end.
        QTest::newRow("tilde first") << "~26.03.05" << "-졸업식" << "졸업식" << QDate(2026, 3, 5) << QDate();
        // The pieces "26.03.04 " and " 26.03.06" keep their blanks and don't read as dates, so the
        // line gives no event. This is why jbeduStart counts seven March events from eight lines.
        QTest::newRow("blanks round tilde") << "26.03.04 ~ 26.03.06" << "x" << "<skip>" << QDate() << QDate();
        QTest::newRow("third date ignored") << "26.03.04~26.03.06~26.03.08" << "x" << "x" << QDate(2026, 3, 4)
                                            << QDate(2026, 3, 6);
        // Here the hyphen separates two filled pieces, "1" and "2학년 현장체험학습". With no empty piece
        // to drop, the title is joined again unchanged.
        QTest::newRow("dash inside stays") << "26.03.09" << "1-2학년 현장체험학습" << "1-2학년 현장체험학습"
                                           << QDate(2026, 3, 9) << QDate();
        // "졸업식--" splits into "졸업식" and two empty pieces. Only one of them is dropped, so joining
        // the rest leaves a single hyphen at the end.
        QTest::newRow("only the first empty piece") << "26.03.10" << "졸업식--" << "졸업식-" << QDate(2026, 3, 10) << QDate();
        // The month needs two digits, so "26.3.12" is not read. An unreadable end costs only the
        // end; the event stays as a single day.
        QTest::newRow("end unreadable") << "26.03.11~26.3.12" << "x" << "x" << QDate(2026, 3, 11) << QDate();
        QTest::newRow("no date") << "<none>" << "x" << "<skip>" << QDate() << QDate();
    }
    // For "<skip>" rows the reader must return no event at all, not an event with an invalid date.
    void scheduleLines() {
        QFETCH(QString, date);
        QFETCH(QString, title);
        QFETCH(QString, eventTitle);
        QFETCH(QDate, day);
        QFETCH(QDate, end);
        JbeduScheduleItem item;
        item.title = title;
        if (date != QLatin1String("<none>"))
            item.date = date;
        const std::optional<VopaCalendarEvent> e = jbeduScheduleEvent(item);
        if (eventTitle == QLatin1String("<skip>")) {
            QVERIFY(!e);
            return;
        }
        QVERIFY(e);
        QCOMPARE(e->title, eventTitle);
        QCOMPARE(e->date, day);
        // A missing end is compared as an invalid QDate, the same value the rows without an end
        // put in the table.
        QCOMPARE(e->endDate.value_or(QDate()), end);
        QCOMPARE(e->description, QString());
        QCOMPARE(e->color, QColor(0x21, 0x96, 0xF3));
    }

    // The accepted forms are a date with or without dashes, optionally followed by a blank or a T
    // and a time. Anything else must give an empty optional, never a partly read date.
    void isoDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("value");
        QTest::newRow("date") << "2026-03-04" << dt("2026-03-04T00:00:00");
        QTest::newRow("no dashes") << "20260304" << dt("2026-03-04T00:00:00");
        QTest::newRow("blank time") << "2026-03-04 09:30" << dt("2026-03-04T09:30:00");
        QTest::newRow("T time") << "2026-03-04T09:30:15" << dt("2026-03-04T09:30:15");
        // 09:00 at nine hours ahead of UTC is midnight UTC, so the offset has to be applied and
        // not dropped.
        QTest::newRow("offset") << "2026-03-04T09:00:00+09:00" << dt("2026-03-04T00:00:00Z");
        // A blank is accepted between date and time, but not on its own at the end. goeswSchedule
        // skips an event for the same reason.
        QTest::newRow("trailing blank") << "2026-03-04 " << std::optional<QDateTime>();
        // A day that doesn't exist is refused and not rolled over into March.
        QTest::newRow("bad day") << "2026-02-30" << std::optional<QDateTime>();
        QTest::newRow("text") << "내일" << std::optional<QDateTime>();
    }
    void isoDates() {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, value);
        const std::optional<QDateTime> got = boardParseIsoDate(text);
        // Whether there is a value is compared first: QCOMPARE leaves the test when it fails, so
        // the dereference below can't meet an empty optional. The milliseconds then compare the
        // instants, whatever offset each side carries.
        QCOMPARE(bool(got), bool(value));
        if (value)
            QCOMPARE(got->toMSecsSinceEpoch(), value->toMSecsSinceEpoch());
    }

    // ---- jbedu ----

    // The neighbour months are asked only after the first month's reply: on a loaded machine that
    // can be later than the page's quiet spell.
    qsizetype jbeduMonthRequests() {
        qsizetype n = 0;
        for (const QString& t : targets(sites.requests()))
            n += t.startsWith(QLatin1String("GET /higlory/M010501/list"));
        return n;
    }

    // Covers the whole start of a jbedu page: which lists and months are asked, how the cards
    // look, and how the months' events end up in one calendar.
    void jbeduStart() {
        Page p = open(QStringLiteral("49"));
        // Five is the month of the day plus four neighbours. Waiting for the count first matters
        // because settle() alone may end before the neighbours are asked.
        QVERIFY(vopa_test::waitUntil([&] { return jbeduMonthRequests() >= 5; }));
        settle(p);
        const QStringList asked = targets(sites.requests());
        const QString notice = QStringLiteral("GET /higlory/M010605/list?s_idx=1");
        const QString news = QStringLiteral("GET /higlory/MABAGAGAH/list?s_idx=1");
        QVERIFY(asked.contains(notice));
        QVERIFY(asked.contains(news));
        // The month of the day and then its neighbours by -62, -32, +32 and +62 days, once each.
        QStringList months;
        for (const QString& t : asked)
            if (t.startsWith(QLatin1String("GET /higlory/M010501/list")))
                months << t.mid(QStringLiteral("GET /higlory/M010501/list?").size());
        // Only the first month request has a fixed place among the requests. The others are sorted
        // before the comparison, so their order of arrival doesn't matter.
        QCOMPARE(months.first(), QStringLiteral("y=2026&m=3"));
        months.sort();
        // From 31 March the steps of -62, -32, +32 and +62 days land on 28 January, 27 February, 2
        // May and 1 June. April is stepped over and so is not asked at the start.
        QCOMPARE(months, QStringList({"y=2026&m=1", "y=2026&m=2", "y=2026&m=3", "y=2026&m=5", "y=2026&m=6"}));
        // Unlike the requests, the list of loaded months has a fixed order: the month of the day,
        // then the neighbours from the furthest back to the furthest ahead.
        QCOMPARE(p.st()->loadedMonths, QStringList({"2026-3", "2026-1", "2026-2", "2026-5", "2026-6"}));
        // GET without headers of our own.
        for (const vts::SiteRequest& r : sites.requests())
            QCOMPARE(r.headerNames(), QList<QByteArray>({"Host", "Connection"}));
        QVERIFY(!p.st()->isLoading);

        // Page 1 holds ten rows, one of them the posting notice that neither board shows.
        const QList<QWidget*> rows = cards(p, "noticeBoard");
        QCOMPARE(rows.size(), 9);
        // A pinned post shows a badge; ordinary rows are checked through their number, as with
        // "17" below.
        QCOMPARE(shown(rows.at(0), "boardRowBadge"), QStringList({"공지"}));
        QCOMPARE(shown(rows.at(0), "boardRowTitle"), QStringList({"[필독] 2026학년도 겨울방학 운영 계획 안내"}));
        QCOMPARE(shown(rows.at(2), "boardRowId"), QStringList({"17"}));
        QCOMPARE(shown(rows.at(2), "boardRowNew"), QStringList({"<mark>"})); // dated 14:05
        QCOMPARE(shown(rows.at(4), "boardRowNew"), QStringList({"<mark>"})); // 26.12.14 on 26.12.16
        QCOMPARE(shown(rows.at(5), "boardRowNew"), QStringList());            // 26.12.11
        QCOMPARE(shown(rows.at(3), "boardRowAuthor"), QStringList({getLocalizedLabel("author") + ": 학생부"}));
        QCOMPARE(shown(rows.at(3), "boardRowDate"), QStringList({"작성일: 26.12.15"}));
        // The same posting notice must be missing from the letters as well, so the titles are
        // searched in the state's rows and not only on the notice cards.
        for (const BoardCard& card : *p.st()->newsletterRows)
            QVERIFY(!card.title.contains(QStringLiteral("가정통신문 게재 안내(교사확인必)")));
        QCOMPARE(p.st()->newsletterRows->size(), 5);

        // The schedule of every loaded month, in one calendar.
        QVERIFY(p.st()->scheduleView);
        // The calendar widget keeps its own list of events, so it is compared with the state's
        // list to show that the last months loaded also reached the widget.
        QCOMPARE(p.st()->scheduleView->events.size(), p.st()->scheduleEvents.size());
        int march = 0;
        for (const VopaCalendarEvent& e : p.st()->scheduleEvents)
            march += e.date.month() == 3 ? 1 : 0;
        QCOMPARE(march, 7); // eight lines, one with blanks round its tilde
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_notices_390"));
        p.view->setCurrentTab(1);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_letters_390"));
        p.view->setCurrentTab(2);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_schedule_390"));
    }

    // With the last argument of open() set to false, a card has no author part at all but keeps
    // exactly one date.
    void jbeduWriterHiddenWide() {
        Page p = open(QStringLiteral("49"), {1280, 960}, false);
        const QList<QWidget*> rows = cards(p, "noticeBoard");
        // Without this check the loop below would pass on an empty board.
        QVERIFY(!rows.isEmpty());
        for (QWidget* card : rows) {
            QCOMPARE(shown(card, "boardRowAuthor"), QStringList());
            QCOMPARE(shown(card, "boardRowDate").size(), 1);
        }
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_notices_1280_no_writer"));
        p.view->setCurrentTab(1);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_letters_1280_no_writer"));
        p.view->setCurrentTab(2);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("jbedu_schedule_1280"));
    }

    // The two boards treat the end differently: a notice page past the last one empties the tab,
    // while an empty letters page keeps the rows of the page before. The checks follow turnPage()
    // directly and so rely on the page having been read when it returns.
    void jbeduPaging() {
        Page p = open(QStringLiteral("49"));
        auto* st = p.st();
        sites.clearRequests();
        turnPage(st, BoardKind::notice, +1);
        // boardTargets() is used because month requests from the start may still arrive after the
        // list was cleared.
        QCOMPARE(boardTargets(sites.requests()), QStringList({"GET /higlory/M010605/list?s_idx=2"}));
        turnPage(st, BoardKind::notice, +1); // past the last page: the board's "no posts" line
        // The page number moves on to 3 although that page has no rows.
        QCOMPARE(st->noticePage, 3);
        QCOMPARE(st->noticeRows->size(), 0);
        // Home letters: page 2, then the empty page 3 leaves page 2's rows.
        turnPage(st, BoardKind::newsletter, +1);
        // The first title of letters page 2 is kept as the mark to compare with, both after the
        // empty page 3 and after the failed request below.
        const QString second = st->newsletterRows->first().title;
        turnPage(st, BoardKind::newsletter, +1);
        QCOMPARE(st->newsletterRows->first().title, second);
        // A status other than 200: logged for the home letters, an empty notice tab.
        sites.route("GET", QStringLiteral("/higlory/MABAGAGAH/list"), [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 500;
            return page;
        });
        turnPage(st, BoardKind::newsletter, -1);
        sites.unroute("GET", QStringLiteral("/higlory/MABAGAGAH/list"));
        QVERIFY(logged(QStringLiteral("uriError : 500")));
        QCOMPARE(st->newsletterRows->first().title, second);
        // The busy mark must also go off after a failed read; jbeduTap shows that a tap made while
        // it is on is dropped.
        QVERIFY(!st->isProcessing);
    }

    // Uses a real mouse click for the first article, so the card's own event handling is covered
    // too; the letter further down calls onTap() directly.
    void jbeduTap() {
        Page p = open(QStringLiteral("49"));
        auto* st = p.st();
        sites.clearRequests();
        QWidget* card = cards(p, "noticeBoard").at(1);
        QTest::mouseClick(card, Qt::LeftButton);
        // The mark must be on as soon as the click returns, before any reply. That is what makes
        // the second click below come too late.
        QVERIFY(st->isProcessing);
        // A second tap while the first is served is ignored.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return p.host->findChild<DetailPage*>() != nullptr; }));
        QVERIFY(vopa_test::waitUntil([&] { return !st->isProcessing; }));
        // Comparing the complete list shows that two clicks sent one request. The page still
        // showing list page 1 is visible in s_idx=1.
        QCOMPARE(boardTargets(sites.requests()), QStringList({"GET /higlory/M010605/view?s_idx=1&list_no=8111"}));
        DetailPage* page = p.host->findChild<DetailPage*>();
        QCOMPARE(page->state()->boardLabel, getLocalizedLabel(QStringLiteral("announcement_general_label")));
        // The article address is the site's https base followed directly by the row's link, with
        // nothing added between them.
        QCOMPARE(page->state()->articleUrl, sites.httpsBase() + "/higlory/M010605/view?s_idx=1&list_no=8111");
        QCOMPARE(page->state()->siteHome, sites.httpsBase());
        QCOMPARE(page->state()->pageTitle, QStringLiteral("학교 누리집 개편 안내"));
        // The sheet has to be gone before the second half, because the last check looks for any
        // DetailPage under the host and would find this one.
        closeSheets(p);

        // A letter whose article is gone: logged, nothing opens, the mark goes off.
        sites.route("GET", QStringLiteral("/higlory/MABAGAGAH/view"), [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 404;
            return page;
        });
        p.view->setCurrentTab(1);
        p.st()->newsletterRows->first().onTap();
        // The text must match the log line letter for letter, including its spelling. It is the
        // sign that the reply has been handled, so the mark is checked only afterwards.
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("gustureError: 404")); }));
        QVERIFY(vopa_test::waitUntil([&] { return !st->isProcessing; }));
        sites.unroute("GET", QStringLiteral("/higlory/MABAGAGAH/view"));
        QVERIFY(!p.host->findChild<DetailPage*>());
    }

    void jbeduMonthPaging() {
        Page p = open(QStringLiteral("49"));
        auto* st = p.st();
        // The start's five month requests must be in before the list is cleared, or late ones
        // would be counted as an answer to the page change.
        QVERIFY(vopa_test::waitUntil([&] { return jbeduMonthRequests() >= 5; }));
        settle(p);
        sites.clearRequests();
        const qsizetype events = st->scheduleEvents.size();
        // The calendar reports 1 March: March is there; the neighbours are Dec, Jan, Apr and May.
        st->scheduleView->onPageChange(QDate(2026, 3, 1), 314);
        QVERIFY(vopa_test::waitUntil([&] { return jbeduMonthRequests() >= 2; }));
        settle(p);
        QVERIFY(logged(QStringLiteral("date: 2026-03-01 00:00:00.000 index: 314")));
        // From 1 March the steps lead to 29 December, 28 January, 2 April and 2 May. January,
        // March and May were loaded at the start, so only December and April are asked.
        QCOMPARE(targets(sites.requests()),
                 QStringList({"GET /higlory/M010501/list?y=2025&m=12", "GET /higlory/M010501/list?y=2026&m=4"}));
        QVERIFY(st->scheduleEvents.size() > events);
        // Loading neighbours must not move the calendar away from the month the user turned to.
        QCOMPARE(st->scheduleView->month, QDate(2026, 3, 1));
        // A month without lines leaves the calendar; paging back there asks nothing.
        sites.route("GET", QStringLiteral("/higlory/M010501/list"), [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.html = QStringLiteral("<ul class=\"tch-sch-lst\"></ul>");
            return page;
        });
        sites.clearRequests();
        const qsizetype before = st->scheduleView->events.size();
        st->scheduleView->onPageChange(QDate(2026, 9, 1), 320);
        // September's own request must be in before the list is cleared, or a late one is counted below.
        QVERIFY(vopa_test::waitUntil([&] {
            return targets(sites.requests()).contains(QStringLiteral("GET /higlory/M010501/list?y=2026&m=9"));
        }));
        settle(p);
        // Months without lines add no events, and the events already shown stay.
        QCOMPARE(st->scheduleView->events.size(), before);
        sites.clearRequests();
        st->scheduleView->onPageChange(QDate(2026, 9, 1), 320);
        settle(p);
        sites.unroute("GET", QStringLiteral("/higlory/M010501/list"));
        // An empty month still counts as loaded. Only September is looked for, so a late request
        // for another month doesn't fail the test.
        QVERIFY(!targets(sites.requests()).contains(QStringLiteral("GET /higlory/M010501/list?y=2026&m=9")));
    }

    // The notice list and the month pages get no reply while the letters do, which shows that a
    // silent board neither holds the page in its loading state nor stops the other boards.
    void noReply() {
        // Long enough for the live letters page on a loaded machine; cleared even when a check fails.
        VopaTiming::setOverride(QStringLiteral("site.request"), 8000);
        const auto clear = qScopeGuard([] { VopaTiming::clearOverrides(); });
        // Stalls are set before open(), since the page sends these requests as it starts. init()
        // lifts them before the next test.
        sites.stall(QStringLiteral("/higlory/M010605/list"));
        sites.stall(QStringLiteral("/higlory/M010501/list"), 5);
        Page p = open(QStringLiteral("49"));
        // Loading ends only when the stalled requests run into their time limit, so this wait
        // needs more time than the usual one.
        QVERIFY(vopa_test::waitUntil([&] { return !p.st()->isLoading; }, 60000));
        // No rows at all is a different state from an empty list: after a page past the end, as in
        // jbeduPaging, the rows exist and their size is 0.
        QVERIFY(!p.st()->noticeRows);
        QVERIFY(!p.st()->scheduleView);
        QVERIFY(p.st()->scheduleEvents.isEmpty());
        QVERIFY(logged(QStringLiteral("no reply")));
        // The letters come on their own, not under the page's waiting mark; a tap whose article never
        // comes leaves no mark on.
        QVERIFY(vopa_test::waitUntil([&] { return bool(p.st()->newsletterRows); }, 60000));
        // Stalled only once the letters are there, because a letter's row is needed for the tap.
        sites.stall(QStringLiteral("/higlory/MABAGAGAH/view"));
        p.st()->newsletterRows->first().onTap();
        QVERIFY(p.st()->isProcessing);
        QVERIFY(vopa_test::waitUntil([&] { return !p.st()->isProcessing; }, 60000));
    }

    void badPages_data() {
        QTest::addColumn<QString>("html");
        // The inputs are text that is no markup, a table that breaks off inside an href value, and
        // nothing at all.
        QTest::newRow("no html") << "\x01\x02 not a page {";
        QTest::newRow("cut short") << "<table><tbody><tr><td class=\"tch-num\">3</td><td class=\"tch-tit\"><a href=\"/a";
        QTest::newRow("empty") << "";
    }
    // The jbedu and icems list readers may still return rows for such pages, as long as none
    // carries a link to open. The other three readers must return nothing.
    void badPages() {
        QFETCH(QString, html);
        // Whatever the page, the readers end; no row of these pages has an article link.
        for (const Json& row : jbeduListRows(html))
            QVERIFY(!row.contains("link"));
        for (const Json& row : icemsListRows(html))
            QVERIFY(!row.contains("link"));
        QVERIFY(jbeduScheduleItems(html).isEmpty());
        QVERIFY(ggeduListRows(html, QStringLiteral("/d")).isEmpty());
        QVERIFY(ggeduAttachmentRecords(html).isEmpty());
    }

    // A row whose link leads to another host is listed like any other, but its tap must be refused
    // before a request goes out.
    void offSiteLink() {
        Page p = open(QStringLiteral("49"));
        sites.route("GET", QStringLiteral("/higlory/M010605/list"), [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.html = QStringLiteral("<table><tbody><tr><td class=\"tch-num\">1</td><td class=\"tch-tit\">"
                                       "<a href=\"@other.example/x\">다른 곳</a></td></tr></tbody></table>");
            return page;
        });
        turnPage(p.st(), BoardKind::notice, +1);
        sites.unroute("GET", QStringLiteral("/higlory/M010605/list"));
        QCOMPARE(p.st()->noticeRows->size(), 1);
        sites.clearRequests();
        p.st()->noticeRows->first().onTap();
        // There is no event to wait for when nothing should happen, so a short fixed wait gives a
        // request the time to show up before the list is checked.
        QTest::qWait(100);
        QVERIFY(sites.requests().isEmpty());
        QVERIFY(logged(QStringLiteral("article address refused")));
        QVERIFY(!p.st()->isProcessing);
    }

    // ---- icems ----

    void goViewArguments_data() {
        // The arguments are taken from the onclick text up to a closing parenthesis on the same
        // line, cut at commas, then freed of quotes and outer blanks. Text without such a call
        // gives an empty list.
        QTest::addColumn<QString>("onclick");
        QTest::addColumn<QStringList>("args");
        // The empty fifth argument stays in the list. icemsBoardRow() picks arguments by position,
        // so dropping it would move "Y" and "2".
        QTest::newRow("example") << "goView('25002', '25002','1234','0','', 'Y','2'); return false;"
                                 << QStringList({"25002", "25002", "1234", "0", "", "Y", "2"});
        // A comma inside quotes also separates, so seven arguments become eight and those after it
        // move up by one.
        QTest::newRow("quoted comma shifts") << "goView('25002','25002','12,34','0','','Y','2');"
                                             << QStringList({"25002", "25002", "12", "34", "0", "", "Y", "2"});
        // The match runs to the last parenthesis on the line, so the second piece is "'2') ; x("
        // and loses only its quotes.
        QTest::newRow("greedy to the last paren") << "goView('1','2') ; x()"
                                                  << QStringList({"1", "2) ; x("});
        QTest::newRow("no call") << "location.href='/x'" << QStringList();
        QTest::newRow("not past the line") << "goView('1','2')\nx()" << QStringList({"1", "2"});
        // The first call has no closing parenthesis before the line feed, so it doesn't match and
        // the search goes on to the call on the next line.
        QTest::newRow("no paren on the line, later call")
            << "goView('1',\n goView('3','4')" << QStringList({"3", "4"});
        // Only a line feed ends the line. The match goes on past the carriage return to the second
        // parenthesis, and the first one stays in the argument.
        QTest::newRow("carriage return is no line end") << "goView('1')\r)" << QStringList({"1)"});
        QTest::newRow("unclosed") << "goView('1'" << QStringList();
    }
    void goViewArguments() {
        QFETCH(QString, onclick);
        QFETCH(QStringList, args);
        QCOMPARE(extractArguments_for_icems(onclick), args);
    }

    // Follows the two steps of the icems reader: icemsCellRecords() collects the raw cells of each
    // table row, and icemsBoardRow() turns one record into the title, id, link and new mark.
    void icemsCells() {
        const QString html = QStringLiteral(
            "<table><tbody>"
            "<tr><td data-table=\"number\"></td><td data-table=\"subject\"><a title=\"  \" onclick=\"goView('1','1','5','0','','Y','1')\">제목</a></td>"
            "<td>가</td><td>나</td><td data-table=\"date\">2026-03-01</td><td data-table=\"date\">2026-03-02</td></tr>"
            "<tr><td data-table=\"subject\"><a onclick=\"goView('1','1','6')\"> 짧은 링크 <span class=\"new\">N</span></a></td></tr>"
            "<tr><td data-table=\"subject\"> 링크 없음 </td></tr>"
            "</tbody></table>");
        const QList<Json> records = icemsCellRecords(html);
        QCOMPARE(records.size(), 3);
        // The two cells without a data-table name share the key "unknown" and the later one wins.
        // Repeated names work the same way, so the second date replaces the first.
        QCOMPARE(s(records[0], "unknown"), QStringLiteral("나"));
        QCOMPARE(s(records[0], "date"), QStringLiteral("2026-03-02"));
        const Json row0 = icemsBoardRow(records[0]);
        // The title attribute is used as soon as it exists, even if trimming leaves it empty; the
        // link text "제목" doesn't take its place.
        QCOMPARE(s(row0, "title"), QString()); // a title attribute of blanks
        QCOMPARE(s(row0, "id"), QString());
        // The link is built from the goView arguments by position: the third, 5, becomes boardSeq
        // and the seventh, 1, becomes page.
        QCOMPARE(s(row0, "link"), QStringLiteral("/boardCnts/updateCnt.do?boardID=1&viewBoardID=1&boardSeq=5&lev=0&action="
                                                 "view&searchType=S&statusYN=Y&page=1&m=0201&s=dongsanms"));
        QCOMPARE(row0["isnew"].get<bool>(), false);
        // Works on a copy with odd characters in the third and seventh arguments. They must be
        // percent-encoded as UTF-8, since a bare "&" would start a new parameter: "a b&c" becomes
        // a%20b%26c.
        Json encoded = records[0];
        encoded["linkinfo"][6] = "a b&c";
        encoded["linkinfo"][2] = "한";
        QCOMPARE(s(icemsBoardRow(encoded), "link"),
                 QStringLiteral("/boardCnts/updateCnt.do?boardID=1&viewBoardID=1&boardSeq=%ED%95%9C&lev=0&action="
                                "view&searchType=S&statusYN=Y&page=a%20b%26c&m=0201&s=dongsanms"));
        const Json row1 = icemsBoardRow(records[1]);
        // Without a title attribute the trimmed link text is the title, and it includes the text
        // of the span that marks the row as new.
        QCOMPARE(s(row1, "title"), QStringLiteral("짧은 링크 N"));
        QVERIFY(!row1.contains("link")); // three arguments: no article
        QCOMPARE(row1["isnew"].get<bool>(), true);
        // This row has no number cell, so the key is missing. The first row has an empty number
        // cell and gives an empty id.
        QCOMPARE(s(row1, "id"), QStringLiteral("<none>"));
        // A row without a link has no new mark key at all, so code reading it must check for the
        // key first.
        QVERIFY(!icemsBoardRow(records[2]).contains("isnew"));
    }

    // Runs through an icems page in one go: the start, paging past the end and back, then opening
    // a notice and a letter.
    void icemsStartAndTap() {
        Page p = open(QStringLiteral("5"));
        auto* st = p.st();
        // Only the first two requests are compared, and in order: the notice list before the
        // letters list.
        QCOMPARE(targets(sites.requests()).mid(0, 2),
                 QStringList({"GET /boardCnts/list.do?boardID=25002&m=0201&s=dongsanms&page=1",
                              "GET /boardCnts/list.do?boardID=25151&m=0702&s=dongsanms&page=1"}));
        QCOMPARE(sites.requests().first().listener, QByteArray("http"));
        // This family has no calendar here: no view is built and no month is recorded as loaded.
        QVERIFY(!st->scheduleView);
        QVERIFY(st->loadedMonths.isEmpty());
        const QList<QWidget*> rows = cards(p, "noticeBoard");
        QCOMPARE(rows.size(), 8);
        QCOMPARE(shown(rows.at(0), "boardRowBadge"), QStringList({"공지"}));
        QCOMPARE(shown(rows.at(0), "boardRowNew"), QStringList({"<mark>"}));
        QCOMPARE(shown(rows.at(1), "boardRowNew"), QStringList());
        QCOMPARE(shown(rows.at(2), "boardRowId"), QStringList({"10"}));
        // The home letters come in EUC-KR.
        QCOMPARE(st->newsletterRows->first().title, QStringLiteral("겨울방학 가정 학습 안내"));
        vopa_test::saveGrab(p.host.get(), QStringLiteral("icems_notices_390"));
        p.view->setCurrentTab(1);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("icems_letters_390"));

        turnPage(st, BoardKind::notice, +1);
        turnPage(st, BoardKind::notice, +1);
        QCOMPARE(targets(sites.requests()).last(), QStringLiteral("GET /boardCnts/list.do?boardID=25002&m=0201&s=dongsanms&page=3"));
        QCOMPARE(st->noticeRows->size(), 0);
        // Goes from page 3 back to page 1, so that the tap below meets the first page's row and
        // its link carries page=1.
        turnPage(st, BoardKind::notice, -2);

        sites.clearRequests();
        st->noticeRows->first().onTap();
        QVERIFY(vopa_test::waitUntil([&] { return p.host->findChild<ICEMS_DetailPage*>() != nullptr; }));
        const QString link = QStringLiteral("/boardCnts/updateCnt.do?boardID=25002&viewBoardID=25002&boardSeq=8140&lev=0"
                                            "&action=view&searchType=S&statusYN=Y&page=1&m=0201&s=dongsanms");
        // The whole list is compared, so the tap must send this one request and nothing else.
        QCOMPARE(targets(sites.requests()), QStringList({"GET " + link}));
        auto* page = p.host->findChild<ICEMS_DetailPage*>();
        QCOMPARE(page->state()->articleUrl, sites.httpBase() + link);
        QCOMPARE(page->state()->attachmentNames.size(), 1);
        closeSheets(p);
        // The letters' links end the same way as the notices'.
        sites.clearRequests();
        st->newsletterRows->first().onTap();
        // The mark alone is not enough: if it were read before the tap's request went out, an idle
        // page would look finished. The request must have been recorded too.
        QVERIFY(vopa_test::waitUntil([&] { return !st->isProcessing && !sites.requests().isEmpty(); }));
        QVERIFY(sites.requests().first().target.endsWith("&m=0201&s=dongsanms"));
    }

    void icemsWide() {
        Page p = open(QStringLiteral("81"), {1280, 960}, false);
        // Makes sure the grab below shows a filled board.
        QVERIFY(!cards(p, "noticeBoard").isEmpty());
        vopa_test::saveGrab(p.host.get(), QStringLiteral("icems_notices_1280_no_writer"));
    }

    // ---- goesw ----

    qsizetype goeswMonthRequests() {
        return sites.requestsTo(QStringLiteral("/subList/31000021342/schul/module/outsideApi/selectSchulApiEventViewAjax.do"))
            .size();
    }

    // goesw lists are read by POST with a form, unlike the GET pages of the other two families, so
    // the headers and the form are checked along with the cards.
    void goeswStart() {
        Page p = open(QStringLiteral("3"));
        QVERIFY(vopa_test::waitUntil([&] { return goeswMonthRequests() >= 5; }));
        settle(p);
        auto* st = p.st();
        const QString base = sites.httpsBase();
        const QList<vts::SiteRequest> lists = sites.requestsTo(QStringLiteral("/module/ntt/unity/selectNttListAjax.do"));
        // One request for the notices and one for the letters; the loop then holds both to the
        // same form.
        QCOMPARE(lists.size(), 2);
        for (const vts::SiteRequest& r : lists) {
            QCOMPARE(r.method, QByteArray("POST"));
            // Only the first four headers and their order are fixed. Headers that follow them are
            // left open.
            QCOMPARE(r.headerNames().mid(0, 4), QList<QByteArray>({"Host", "Origin", "Referer", "Content-Type"}));
            QCOMPARE(r.header("Origin"), (base + "/").toUtf8());
            QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
            QStringList keys;
            for (const auto& f : r.form)
                keys << f.first;
            // The form fields are compared as a list, so both the set of names and their order
            // count.
            QCOMPARE(keys, QStringList({"siteSeq", "bbsSeq", "pageIndex", "tempIndex", "menuSeq", "pageMode", "nttSeq",
                                        "sitecntntsSeq", "tabTyCode", "mngrAt", "paramMapAt"}));
            QCOMPARE(r.formValue("pageIndex"), QStringLiteral("1"));
        }
        QStringList months;
        for (const vts::SiteRequest& r : sites.requestsTo(
                 QStringLiteral("/subList/31000021342/schul/module/outsideApi/selectSchulApiEventViewAjax.do")))
            months << QString::fromUtf8(r.target.mid(r.target.indexOf('?') + 1));
        // A month is asked by its first and last day, so the end depends on the month's length: 31
        // for March and, below, 28 for February 2026.
        QCOMPARE(months.first(), QStringLiteral("mlsvViewType=json&startDt=2026-03-01&endDt=2026-03-31&eventSeCode="));
        QCOMPARE(months.size(), 5);
        for (const char* m : {"startDt=2026-01-01&endDt=2026-01-31", "startDt=2026-02-01&endDt=2026-02-28",
                              "startDt=2026-05-01&endDt=2026-05-31", "startDt=2026-06-01&endDt=2026-06-30"})
            QVERIFY2(months.join(' ').contains(QLatin1String(m)), m);

        const QList<QWidget*> rows = cards(p, "noticeBoard");
        QCOMPARE(rows.size(), 6);
        QCOMPARE(shown(rows.at(0), "boardRowBadge"), QStringList({"공지"}));
        QCOMPARE(shown(rows.at(1), "boardRowId"), QStringList({"12"}));
        QCOMPARE(shown(rows.at(1), "boardRowAuthor"), QStringList({getLocalizedLabel("author") + ": 연구부"}));
        QCOMPARE(shown(rows.at(1), "boardRowDate"), QStringList({"작성일: 2026.12.16"}));
        // Events of each loaded month: five lines, every one of them read.
        QCOMPARE(st->scheduleEvents.size(), 25);
        QVERIFY(st->scheduleView);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("goesw_notices_390"));
        p.view->setCurrentTab(2);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("goesw_schedule_390"));
    }

    // The page number sent with an article differs by board: a letter opened from page 3 sends 4,
    // a notice opened from page 3 sends 3. A change to the paging must keep both.
    void goeswPageIndexes() {
        Page p = open(QStringLiteral("3"), {1280, 960});
        auto* st = p.st();
        const QString detail = QStringLiteral("/module/ntt/unity/selectNttDetailAjax.do");
        const QString list = QStringLiteral("/module/ntt/unity/selectNttListAjax.do");
        turnPage(st, BoardKind::newsletter, +1);
        turnPage(st, BoardKind::newsletter, +1);
        QCOMPARE(sites.requestsTo(list).last().formValue("pageIndex"), QStringLiteral("3"));
        QCOMPARE(sites.requestsTo(list).last().formValue("tempIndex"), QStringLiteral("3"));
        sites.clearRequests();
        st->newsletterRows->first().onTap();
        QVERIFY(vopa_test::waitUntil([&] { return p.host->findChild<GGDetailPage*>() != nullptr; }));
        const vts::SiteRequest tap = sites.requestsTo(detail).first();
        // One more than the 3 that the list request above sent, in both index fields.
        QCOMPARE(tap.formValue("pageIndex"), QStringLiteral("4"));
        QCOMPARE(tap.formValue("tempIndex"), QStringLiteral("4"));
        QCOMPARE(tap.formValue("nttSeq"), QStringLiteral("8181"));
        // The Referer names the article's own page under the letters' list, 31000021389. Notices
        // use 31000021388, as goeswArticle shows.
        QCOMPARE(tap.header("Referer"), (sites.httpsBase() + "/subList/31000021389?pmode=detail&nttSeq=8181").toUtf8());
        QCOMPARE(tap.headerNames().mid(0, 4), QList<QByteArray>({"Host", "Origin", "Referer", "Content-Type"}));
        // The wait after the next tap looks for any GGDetailPage, so the first one must be closed
        // or that wait would end at once.
        closeSheets(p);
        // A notice tapped after notice page 3 was read sends 3.
        turnPage(st, BoardKind::notice, +1);
        turnPage(st, BoardKind::notice, +1);
        QCOMPARE(st->noticeRows->size(), 2); // the last row has no number to view
        sites.clearRequests();
        st->noticeRows->first().onTap();
        QVERIFY(vopa_test::waitUntil([&] { return p.host->findChild<GGDetailPage*>() != nullptr; }));
        QCOMPARE(sites.requestsTo(detail).first().formValue("pageIndex"), QStringLiteral("3"));
        closeSheets(p);
        // A row without an fnView number is listed; its tap asks for nothing.
        sites.clearRequests();
        st->noticeRows->last().onTap();
        // As in offSiteLink, a fixed wait is needed because the expected result is that no request
        // comes.
        QTest::qWait(100);
        QVERIFY(sites.requests().isEmpty());
        QVERIFY(!st->isProcessing);
        vopa_test::saveGrab(p.host.get(), QStringLiteral("goesw_notices_1280_page3"));
    }

    // Opens a notice and checks what the detail page receives, then makes the same endpoint fail.
    void goeswArticle() {
        Page p = open(QStringLiteral("3"));
        auto* st = p.st();
        st->noticeRows->first().onTap();
        QVERIFY(vopa_test::waitUntil([&] { return p.host->findChild<GGDetailPage*>() != nullptr; }));
        GGDetailPage* page = p.host->findChild<GGDetailPage*>();
        QCOMPARE(page->state()->articleUrl, sites.httpsBase() + "/subList/31000021388?pmode=detail&nttSeq=8160");
        QCOMPARE(page->state()->boardLabel, getLocalizedLabel(QStringLiteral("announcement_general_label")));
        // Two fileInfo blocks, in page order.
        QCOMPARE(page->state()->attachmentRecords.size(), 2);
        QCOMPARE(page->state()->attachmentRecords[0].value("fileName"), QStringLiteral("겨울방학 학사 운영 계획.hwp"));
        QCOMPARE(page->state()->attachmentRecords[1].value("fileUrl"), QStringLiteral("/upload/ntt/8195"));
        QCOMPARE(page->state()->pageTitle, QStringLiteral("2026학년도 겨울방학 학사 운영 안내"));
        vopa_test::saveGrab(p.host.get(), QStringLiteral("goesw_article_390"));
        closeSheets(p);
        // The detail endpoint refuses a wrong Referer: logged, nothing opens.
        sites.route("POST", QStringLiteral("/module/ntt/unity/selectNttDetailAjax.do"), [](const vts::SiteRequest&) {
            vts::SitePage refused;
            refused.status = 403;
            return refused;
        });
        st->noticeRows->at(1).onTap();
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("gustureError: 403")); }));
        QVERIFY(vopa_test::waitUntil([&] { return !st->isProcessing; }));
        sites.unroute("POST", QStringLiteral("/module/ntt/unity/selectNttDetailAjax.do"));
        // Holds only because the first sheet was closed above; the refused article must not have
        // opened a new one.
        QVERIFY(!p.host->findChild<GGDetailPage*>());
    }

    // Each row names one header and a wrong value for it; the other three headers stay correct.
    void goeswServerChecks_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("host") << QByteArray("Host") << QByteArray("school.example");
        QTest::newRow("origin") << QByteArray("Origin") << QByteArray("https://school.example/");
        QTest::newRow("referer") << QByteArray("Referer") << QByteArray("https://school.example/subList/1");
        QTest::newRow("content type") << QByteArray("Content-Type") << QByteArray("text/plain");
    }
    // Tests the test server itself: it must accept the right headers and refuse each wrong one.
    // Without that, the page tests would also pass if the app sent bad headers.
    void goeswServerChecks() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        const QString base = sites.httpsBase();
        // The authority includes the port, which the Host header needs because the test server's
        // address carries one.
        VopaHeaderList headers = {{"Host", QUrl(base).authority().toUtf8()},
                                  {"Origin", (base + "/").toUtf8()},
                                  {"Referer", (base + "/subList/31000021388").toUtf8()},
                                  {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}};
        const VopaFormFields fields = {{"bbsSeq", "31000036548"}, {"pageIndex", "1"}};
        // Sends one request and waits for it, so the coroutine can be used like a plain function
        // in the checks below.
        auto post = [&](const VopaHeaderList& h) {
            std::optional<VopaSiteReply> out;
            // The coroutine captures nothing. Its parameters are copied into the coroutine's own
            // frame, so the headers, fields and address stay valid across co_await.
            auto run = [](VopaHeaderList hh, VopaFormFields ff, QString url,
                          std::optional<VopaSiteReply>* into) -> QCoro::Task<void> {
                *into = co_await vopaSitePost(url, hh, ff);
            };
            run(h, fields, base + "/module/ntt/unity/selectNttListAjax.do", &out);
            vopa_test::waitUntil([&] { return out.has_value(); });
            // -1 is no HTTP status, so a missing reply fails either comparison.
            return out ? out->status : -1;
        };
        // The correct set is tried first. Otherwise a server that refused everything would pass
        // the check for 403.
        QCOMPARE(post(headers), 200);
        for (auto& h : headers)
            if (h.first == name)
                h.second = value;
        QCOMPARE(post(headers), 403);
    }

    void goeswAttachments_data() {
        QTest::addColumn<QString>("scripts");
        QTest::addColumn<QStringList>("records"); // fileId|fileSn|fileName|fileSize|fileUrl
        // The address is written as two quoted parts with a plus between them, and the reader
        // joins them: '/a/' and 'b' give /a/b. Blanks round the equals sign may be missing.
        QTest::newRow("two blocks") << "<script>\nfileInfo.fileId = '11';\nfileInfo.fileSn = '1';\nfileInfo.fileName = '가.hwp';\n"
                                       "fileInfo.fileSize = '10';\nfileInfo.fileUrl = '/a/' + 'b';\n</script>"
                                       "<script>fileInfo.fileId='12'; fileInfo.fileSn='2'; fileInfo.fileName='나.pdf';"
                                       "fileInfo.fileSize=''; fileInfo.fileUrl = '/c/' + 'd';</script>"
                                    << QStringList({"11|1|가.hwp|10|/a/b", "12|2|나.pdf||/c/d"});
        QTest::newRow("none") << "<script>var x = 1;</script>" << QStringList();
        // Values are collected per field and paired by position. There are two ids but one name,
        // so the name goes to the first record, although it stands after the second id, and the
        // gaps stay empty.
        QTest::newRow("shorter lists") << "<script>fileInfo.fileId = '21';\nfileInfo.fileId = '22';\nfileInfo.fileName = '다.hwp';</script>"
                                       << QStringList({"21||다.hwp||", "22||||"});
    }
    void goeswAttachments() {
        QFETCH(QString, scripts);
        QFETCH(QStringList, records);
        QStringList got;
        for (const auto& r : ggeduAttachmentRecords(QStringLiteral("<html><body>") + scripts + QStringLiteral("</body></html>")))
            got << QStringList({r.value("fileId"), r.value("fileSn"), r.value("fileName"), r.value("fileSize"),
                                r.value("fileUrl")})
                       .join('|');
        QCOMPARE(got, records);
    }

    // The stopped column tells whether the reader gave up before the end of the reply. Entries
    // that are merely skipped leave it false.
    void goeswSchedule_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("events"); // title|date|end
        QTest::addColumn<bool>("stopped");
        // Five entries give three events: the one without a start and the one with a blank after
        // its date are skipped, and reading goes on. Dates are accepted with or without dashes,
        // and a leading tilde leaves a single day.
        QTest::newRow("cases") << QByteArray(R"({"body":{"eventListJson":[{"title":"-개교기념일","start":"2026-03-04"},)"
                                             R"({"title":"수련활동","start":"2026-03-08~2026-03-10"},)"
                                             R"({"title":"- 마감","start":"~20260312"},{"title":"없음"},)"
                                             R"({"title":"읽히지 않음","start":"2026-03-04 "}]}})")
                               << QStringList({"개교기념일|2026-03-04|", "수련활동|2026-03-08|2026-03-10", "마감|2026-03-12|"})
                               << false;
        // A null list simply means no events and is not an error, unlike a reply that is no JSON
        // or whose body is no object.
        QTest::newRow("null list") << QByteArray(R"({"body":{"eventListJson":null}})") << QStringList() << false;
        QTest::newRow("no json") << QByteArray("<html>오류</html>") << QStringList() << true;
        QTest::newRow("body no object") << QByteArray(R"({"body":[]})") << QStringList() << true;
        // A missing title ends the reading: the event before it is kept, and the valid one after
        // it is not read.
        QTest::newRow("entry without title stops") << QByteArray(R"({"body":{"eventListJson":[{"title":"가","start":"2026-03-01"},)"
                                                                 R"({"start":"2026-03-02"},{"title":"다","start":"2026-03-03"}]}})")
                                                   << QStringList({"가|2026-03-01|"}) << true;
    }
    void goeswSchedule() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, events);
        QFETCH(bool, stopped);
        const GgeduScheduleRead read = ggeduScheduleEvents(reply);
        QStringList got;
        for (const VopaCalendarEvent& e : read.events)
            got << e.title + '|' + e.date.toString(Qt::ISODate) + '|' + (e.endDate ? e.endDate->toString(Qt::ISODate) : QString());
        QCOMPARE(got, events);
        QCOMPARE(read.stopped, stopped);
    }

    // Covers the turn of the year, both in the month's limits and in the neighbours asked, and
    // then a month whose reply can't be read.
    void goeswDecember() {
        const auto [first, last] = ggeduMonthDays(QDate(2026, 12, 10));
        QCOMPARE(first, QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        QCOMPARE(last, QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        // The last day comes from the calendar, so February 2024 ends on the 29th.
        QCOMPARE(ggeduMonthDays(QDate(2024, 2, 10)).second.date(), QDate(2024, 2, 29));
        Page p = open(QStringLiteral("3"));
        QVERIFY(vopa_test::waitUntil([&] { return goeswMonthRequests() >= 5; }));
        settle(p);
        sites.clearRequests();
        p.st()->scheduleView->onPageChange(QDate(2026, 12, 1), 0);
        QVERIFY(vopa_test::waitUntil([&] { return goeswMonthRequests() >= 5; }));
        settle(p);
        QStringList asked;
        // The list was cleared after the start, so it is expected to hold month requests only. A
        // request without startDt would add an empty string and fail the comparison.
        for (const vts::SiteRequest& r : sites.requests())
            asked << r.query.queryItemValue(QStringLiteral("startDt"));
        asked.sort();
        // December, then +32 days into January of the next year (and the other neighbours).
        QCOMPARE(asked, QStringList({"2026-09-01", "2026-10-01", "2026-12-01", "2027-01-01", "2027-02-01"}));
        // The calendar stays on December although months of both years were loaded round it.
        QCOMPARE(p.st()->scheduleView->month, QDate(2026, 12, 1));
        // A bad reply is logged and leaves the months and events alone.
        sites.route("GET", QStringLiteral("/subList/31000021342/schul/module/outsideApi/selectSchulApiEventViewAjax.do"),
                    [](const vts::SiteRequest&) {
                        vts::SitePage page;
                        page.html = QStringLiteral("<html>점검 중</html>");
                        return page;
                    });
        const qsizetype events = p.st()->scheduleEvents.size();
        p.st()->scheduleView->onPageChange(QDate(2027, 6, 1), 0);
        // The reply may come after the quiet spell on a loaded machine.
        QVERIFY(vopa_test::waitUntil([&] { return logged(QStringLiteral("schedule reply not read to its end")); }, 20000));
        settle(p);
        sites.unroute("GET", QStringLiteral("/subList/31000021342/schul/module/outsideApi/selectSchulApiEventViewAjax.do"));
        QCOMPARE(p.st()->scheduleEvents.size(), events);
        // The month is recorded as loaded even though its reply could not be read, so a missing
        // month in the calendar doesn't mean a missing entry here.
        QVERIFY(p.st()->loadedMonths.contains(QStringLiteral("2027-6")));
    }

};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below it.
VOPA_TEST_MAIN(TestSiteFamilies)
#include "tst_announcement_site_families.moc"
