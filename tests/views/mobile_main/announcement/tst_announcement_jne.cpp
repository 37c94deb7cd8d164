/*
 * Checks the MokpoJoongang board crawler at two levels: its parsers are fed literal HTML, and its
 * requests go to a test site that records them for inspection. The page tests then follow the same
 * rows on into cards, the article sheet and the month calendar. The fake clock, the test site, the
 * log in debug_reports and the crawler's session are shared by the whole run. Setup at the start
 * of the run installs the first two, and setup before each test empties the log and drops the
 * session. The fixed day and the site's routes are put back by the tests that change them.
 */
#include "support/board_page_harness.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_month_calendar.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/site/board_jne_site.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "views/mobile_main/announcement/local/mokpo/mokpojoongang.h"
#include "views/mobile_main/announcement/detail_page_view.h"
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"
#include "views/mobile_main/announcement/viewCommonDetails.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"
#include "views/mobile_main/announcement/view_vopa_announcement_jne.h"

#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QTest>

using Json = nlohmann::ordered_json;
using Crawler = MokpoJoongangCrawler;

namespace {

// The new marks in firstStart and the December 2026 calendar expectations are counted from this
// day, so moving it means working those values out again.
const QDate kToday(2026, 12, 16);
const QString kList = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttList.do");
const QString kInfo = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttInfo.do");
const QString kIntro = QStringLiteral("/mokpojoongang_hs/intro.do");
const QString kCalendar = QStringLiteral("/mokpojoongang_hs/schl/sv/schdulView/schdulCalendarView.do");

QString s(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end())
        return QStringLiteral("<none>");
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// The headers the caller set, in order (the client adds Host, Content-Length and Connection).
QList<QByteArray> ownHeaders(const vts::SiteRequest& r) {
    QList<QByteArray> out;
    for (const QByteArray& n : r.headerNames())
        if (n != "Host" && n != "Content-Length" && n != "Connection")
            out << n;
    return out;
}

QStringList titlesOf(const QList<Json>& rows) {
    QStringList out;
    for (const Json& r : rows)
        out << s(r, "title");
    return out;
}

// Spins an event loop until the task ends, so network replies and timers are still handled while
// the test waits.
template <typename T> T run(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }

QString listPage(const QString& rows) {
    return QStringLiteral("<html><body><table><tbody>%1</tbody></table></body></html>").arg(rows);
}

} // namespace

// Each private slot is one test. A slot ending in _data fills the table that its partner reads
// with QFETCH, and the partner runs once per row, with init before each of those runs.
class TestJne : public BoardPageHarness {
    Q_OBJECT

    vts::JneSite* site() { return vts::JneSite::of(sites); }
    // Borrowed: VopaClock takes over the object when it is installed, and this pointer only serves
    // to change the time later.
    VopaFakeClock* clock = nullptr;

    // Searches every dialog below the host and keeps those whose content is an article page; the
    // cast drops other sheets. An empty list therefore means that no article is open.
    static QList<MokPoJungangCommonDetailPage*> articles(const Page& p) {
        QList<MokPoJungangCommonDetailPage*> out;
        for (VopaGeneralDialog* sheet : p.host->findChildren<VopaGeneralDialog*>())
            if (auto* page = qobject_cast<MokPoJungangCommonDetailPage*>(sheet->content()))
                out << page;
        return out;
    }
    // An unset list and a list with no cards both give an empty result, so a test that must tell
    // them apart has to look at the optional itself.
    static QStringList cardTitles(const std::optional<QList<BoardCard>>& rows) {
        QStringList out;
        if (rows)
            for (const BoardCard& c : *rows)
                out << c.title;
        return out;
    }
    // Writes a screenshot to VOPA_TEST_OUTPUT_DIR, or to the temp folder when that is unset. A
    // failed QVERIFY in here marks the test as failed but returns only from this helper, so the
    // calling test runs on.
    void save(QWidget* w, const QString& name) {
        const QString dir = qEnvironmentVariable("VOPA_TEST_OUTPUT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(w->grab().save(QDir(dir).filePath(name)));
    }

private slots:
    void initTestCase() {
        userCode = QStringLiteral("4960");
        userName = QStringLiteral("남교사");
        groupName = QStringLiteral("목포중앙고등학교");
        quietMs = 500;
        auto fake = std::make_unique<VopaFakeClock>(QDateTime(kToday, QTime(10, 0)));
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        clock = fake.get();
        VopaClock::install(std::move(fake));
        // The site is reached over https, so its CA file has to be in place before the first
        // request.
        VopaTls::install(vts::TestServer::caFile());
        // A failure inside initTestCase makes Qt Test skip all the test functions, so no test runs
        // against a site that did not start.
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
        QVERIFY(site());
        VopaSettings settings;
        // Points the board address at the test site. The tests build the URLs they expect from the
        // same httpsBase.
        settings.boardSiteDefault = sites.httpsBase();
        VopaSettings::setInstance(settings);
        DEBUGFLAG = true;
    }
    void init() {
        // The tests count requests per address, so the requests of the previous test or data row
        // have to be gone first.
        sites.clearRequests();
        debug_reports.clear();
        VopaTiming::clearOverrides();
        // Has to follow clearOverrides, which would otherwise remove it again.
        VopaTiming::setOverride(QStringLiteral("jne.postWait"), 5);
        site()->setIntro(vts::JneSite::Intro::sessionAndWaf);
        site()->preferEncoding({});
        // Cancels drops that an earlier test asked for but did not use up.
        site()->resetNext(0);
        // Without a session the first read of each test has to fetch the intro page, and the intro
        // counts below rely on that.
        Crawler::_dropSession();
    }

    // ---- the rules ----

    void setCookies_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("session"); // "<none>": none
        QTest::addColumn<QString>("waf");
        QTest::addColumn<bool>("throws");
        // The value ends at the first semicolon, so WAF gives "w9", and the comma inside the
        // Expires date must not split the line.
        QTest::newRow("both, Expires with a comma")
            << QList<QByteArray>{"JSESSIONID=AB12; Path=/mokpojoongang_hs; HttpOnly",
                                 "WAF=w9; Expires=Thu, 17 Dec 2026 09:00:00 GMT; Path=/"}
            << "AB12" << "w9" << false;
        // A JSESSIONID line without a semicolon is read to its end, giving "CD34".
        QTest::newRow("session only, to the end") << QList<QByteArray>{"JSESSIONID=CD34"} << "CD34" << "<none>" << false;
        QTest::newRow("later piece wins") << QList<QByteArray>{"JSESSIONID=A1; Path=/", "JSESSIONID=B2; Path=/"} << "B2"
                                          << "<none>" << false;
        QTest::newRow("none of ours") << QList<QByteArray>{"lang=ko; Path=/"} << "<none>" << "<none>" << false;
        // The two cookies follow different rules: a WAF line without a semicolon throws, although
        // the JSESSIONID line before it is complete. The session and waf columns are not compared
        // in this row.
        QTest::newRow("WAF without ;") << QList<QByteArray>{"JSESSIONID=EF56; Path=/", "WAF=w1"} << "<none>" << "<none>"
                                       << true;
    }
    void setCookies() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, session);
        QFETCH(QString, waf);
        QFETCH(bool, throws);
        try {
            // A row that should throw but does not is caught by the check right after this call; a
            // row that throws unexpectedly is caught in the handler.
            const Crawler::CookieValues v = Crawler::readSetCookies(lines, {});
            QVERIFY(!throws);
            QCOMPARE(v.sessionId.value_or(QStringLiteral("<none>")), session);
            QCOMPARE(v.wafToken.value_or(QStringLiteral("<none>")), waf);
        } catch (const std::exception&) {
            QVERIFY(throws);
        }
    }

    void listRules() {
        // The arguments fill the number, title and views cells. The author and date cells are
        // fixed, each starting with a label in an em that must not reach the parsed value.
        const QString row = QStringLiteral("<tr><td>%1</td><td>%2</td><td><em>작성자</em> 교무부</td><td><em>등록일</em> "
                                           "2026.12.15</td><td>%3</td></tr>");
        // All pinned, or a short row only: nothing.
        QVERIFY(Crawler::parseList(listPage(row.arg("공지", "<a data-id=\"1\">가</a>", "3") +
                                            row.arg("<em>new</em>공지", "<a data-id=\"2\">나</a>", "3")),
                                   Crawler::Board::notice)
                    .isEmpty());
        // The message for an empty board is a single cell spanning the table, which is too few
        // cells for a row.
        QVERIFY(Crawler::parseList(listPage(QStringLiteral("<tr><td colspan=\"5\">등록된 게시물이 없습니다.</td></tr>")),
                                   Crawler::Board::notice)
                    .isEmpty());
        // Four rows go in and three come out: the row with the empty number cell is left out,
        // although it has a title and an anchor.
        const QList<Json> rows = Crawler::parseList(
            listPage(row.arg("", "<a data-id=\"0\">빈 번호</a>", "1") + row.arg("7", "제목만 있는 칸", "+5") +
                     row.arg("<em>N</em> 6", "<a data-id=\"8306\"> 급식 <b>안내</b> </a>", "1,204") +
                     row.arg("x5", "<a>   </a>", "-2")),
            Crawler::Board::newsletter);
        // A title cell without an anchor gets the placeholder title and an empty link, while an
        // anchor that holds only spaces gives an empty title and not the placeholder.
        QCOMPARE(titlesOf(rows), QStringList({"제목 없음", "급식 안내", ""}));
        QCOMPARE(s(rows[0], "link"), QString());
        QCOMPARE(s(rows[0], "number"), QStringLiteral("7"));
        // A leading plus sign is accepted, so "+5" reads as 5.
        QCOMPARE(s(rows[0], "views"), QStringLiteral("5"));
        QCOMPARE(s(rows[0], "author"), QStringLiteral("교무부")); // the cell's first em left out
        QCOMPARE(s(rows[0], "date"), QStringLiteral("2026.12.15"));
        // The em in the number cell is left out, so "<em>N</em> 6" reads as 6.
        QCOMPARE(s(rows[1], "number"), QStringLiteral("6"));
        QCOMPARE(s(rows[1], "link"), QStringLiteral("8306"));
        QCOMPARE(s(rows[1], "views"), QStringLiteral("0")); // a thousands separator is no integer
        // "x5" is not an integer and falls back to 0, but the row stays in the list.
        QCOMPARE(s(rows[2], "number"), QStringLiteral("0"));
        QCOMPARE(s(rows[2], "views"), QStringLiteral("-2"));
        // A page cut short: the rows before the cut; the cut row has too few cells.
        const QString whole = listPage(row.arg("3", "<a data-id=\"3\">셋</a>", "1") + row.arg("2", "<a data-id=\"2\">둘</a>", "1"));
        QCOMPARE(titlesOf(Crawler::parseList(whole.left(whole.indexOf(QStringLiteral("둘")) + 1), Crawler::Board::notice)),
                 QStringList({"셋"}));
    }

    void articleRules() {
        // The article names its author twice and registers files in two scripts. The second call
        // has spaces around its arguments and must still match.
        const QString html = QStringLiteral(
            "<div class=\"bbs_ViewA\"><h3> 상담 안내 </h3><ul class=\"bbsV_data\"><li>작성자 교무부</li><li>등록일 "
            "2026.12.12</li><li>조회수 31</li><li>작성자  행정실</li></ul><div class=\"bbsV_cont\"><p>본문 "
            "<b>굵게</b></p></div></div><script>RAONKUPLOAD.Init();\nRAONKUPLOAD.AddUploadedFile('1', '학부모 상담 신청서 & "
            "안내 (수정본).pdf', '/upload/a b.pdf', '10', 'k/1', 'x');\nRAONKUPLOAD.AddUploadedFile( '2' , '도서*목록.hwp' ,"
            " '/upload/2.hwp' , '' , 'k2' , 'x');</script><script>RAONKUPLOAD.AddUploadedFile('3', '', '/p', '', 'k3', 'x');"
            "</script>");
        const Json r = Crawler::parseArticle(html, Crawler::Board::newsletter, QStringLiteral("8321"));
        const QString home = Crawler::homeUrl();
        QCOMPARE(s(r, "title"), QStringLiteral("상담 안내"));
        // The content is what stands inside the bbsV_cont element, with its markup kept and the
        // element itself left out.
        QCOMPARE(s(r, "content"), QStringLiteral("<p>본문 <b>굵게</b></p>"));
        QCOMPARE(s(r, "author"), QStringLiteral("행정실")); // the later item wins
        QCOMPARE(s(r, "date"), QStringLiteral("2026.12.12"));
        QCOMPARE(s(r, "views"), QStringLiteral("31"));
        // The address is built from the board's own mi and bbsId, 110213 for newsletters, and the
        // article number passed in, not from anything in the page.
        QCOMPARE(s(r, "contenturl"), home + kInfo + QStringLiteral("?mi=110213&bbsId=110213&nttSn=8321"));
        // Two calls in one script, in order; a call with an empty name does not match.
        QVERIFY(r["attachmentlabels"] == Json::array({"학부모 상담 신청서 & 안내 (수정본).pdf", "도서*목록.hwp"}));
        // The link takes its path, name and key from the call's third, second and fifth arguments.
        // Each is percent-encoded: "/upload/a b.pdf" becomes "%2Fupload%2Fa%20b.pdf". The
        // ampersand in the name has to become %26, or it would start a new query parameter;
        // parentheses stay as they are.
        QCOMPARE(QString::fromStdString(r["attachmentlinks"][0].get<std::string>()),
                 home + QStringLiteral("/common/file/fileDown.do?filePath=%2Fupload%2Fa%20b.pdf&fileName=%ED%95%99%EB%B6%80"
                                       "%EB%AA%A8%20%EC%83%81%EB%8B%B4%20%EC%8B%A0%EC%B2%AD%EC%84%9C%20%26%20%EC%95%88%EB"
                                       "%82%B4%20(%EC%88%98%EC%A0%95%EB%B3%B8).pdf&fileKey=k%2F1"));
        // The asterisk is left unencoded too.
        QVERIFY(QString::fromStdString(r["attachmentlinks"][1].get<std::string>()).contains("fileName=%EB%8F%84%EC%84%9C*"));
        // No session yet: none for both.
        QVERIFY(r["sessionid"].is_null() && r["waftoken"].is_null());
        const Json bare = Crawler::parseArticle(QStringLiteral("<p>다른 쪽</p>"), Crawler::Board::notice, "1");
        QCOMPARE(s(bare, "title"), QString());
        QCOMPARE(s(bare, "content"), QString());
        QVERIFY(bare["attachmentlabels"].empty() && bare["attachmentlinks"].empty());
    }

    void calendarRules() {
        // Seven day cells: 3 with two events, 4 with two calLink blocks, 5 with a bare dot, one
        // whose day is a word, one whose day is blank, 9 without events, and one with no day
        // element.
        const QString html = QStringLiteral(
            "<table><tr><td class=\"selectDay\"><em>3</em><div class=\"calLink\"><button>· 기말고사</button><span>· 상담"
            "</span></div></td><td class=\"selectDay\"><em> 4 </em><div class=\"calLink\"><button>·   체험학습</button>"
            "</div><div class=\"calLink\"><span>방학식 준비</span></div></td><td class=\"selectDay\"><em>5</em><div "
            "class=\"calLink\"><button>·</button></div></td><td class=\"selectDay\"><em>여섯</em><div class=\"calLink\">"
            "<button>· 건너뜀</button></div></td><td class=\"selectDay\"><em> </em><div class=\"calLink\"><button>· 빈 칸"
            "</button></div></td><td class=\"selectDay\"><em>9</em></td><td class=\"selectDay\"><div class=\"calLink\">"
            "<button>· 날 없음</button></div></td></tr></table>");
        const QList<Json> days = Crawler::parseCalendar(html, 2027, 1);
        // Only days 3, 4 and 5 come out. A day that is no number, blank or absent gives nothing,
        // and neither does a day without events, yet the logged cell count still covers all seven.
        QCOMPARE(days.size(), 3);
        QVERIFY(days[0] == Json({{"year", 2027}, {"month", 1}, {"day", 3}, {"events", {"기말고사", "상담"}}, {"hasEvent", true}}));
        // The dot and the spaces after it are stripped. The second block of day 4, a lone span
        // without a dot, adds no event.
        QVERIFY(days[1]["events"] == Json::array({"체험학습"}));
        QVERIFY(days[2]["events"] == Json::array({""})); // the dot alone
        QVERIFY(logged(QStringLiteral("학사일정 파싱 오류: ")));
        QVERIFY(logged(QStringLiteral("========> 날짜 셀 수: 7")));
        // A page that states another month gives nothing.
        debug_reports.clear();
        // The hidden fields state the month the page really shows. The check applies only when
        // they are present, as the same table without them was accepted for January 2027 above.
        const QString stated = QStringLiteral("<input type=\"hidden\" id=\"schdulYear\" value=\"2026\"><input type=\"hidden\" "
                                              "id=\"schdulMonth\" value=\"12\">") + html;
        QVERIFY(Crawler::parseCalendar(stated, 2027, 1).isEmpty());
        QVERIFY(logged(QStringLiteral("2027-1")));
        // The same page is read in full once the month asked for is the one it states.
        QCOMPARE(Crawler::parseCalendar(stated, 2026, 12).size(), 3);
    }

    void newMarks_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("isNew");
        // The expected values match a difference of dates written as yyyymmdd numbers: 20240605 -
        // 20240603 = 2 counts as new, and a difference of 3 does not.
        QTest::newRow("two days") << QDate(2024, 6, 5) << "2024.06.03" << true;
        QTest::newRow("three days") << QDate(2024, 6, 5) << "2024.06.02" << false;
        // A time in place of a date counts as new.
        QTest::newRow("time of day") << QDate(2024, 6, 5) << "14:05" << true;
        // Across a month end the difference jumps: 20240701 - 20240630 = 71, which is above the
        // limit of 2.
        QTest::newRow("month turn, 71") << QDate(2024, 7, 1) << "2024.06.30" << false;
        // A later date gives a negative difference, 20240605 - 20240701 = -96, and counts as new.
        QTest::newRow("future") << QDate(2024, 6, 5) << "2024.07.01" << true;
        // Only the form with dots is read as a date, so even today's date written with dashes is
        // not new.
        QTest::newRow("dashes") << QDate(2024, 6, 5) << "2024-06-05" << false;
        QTest::newRow("no date") << QDate(2024, 6, 5) << "" << false;
    }
    void newMarks() {
        QFETCH(QDate, today);
        QFETCH(QString, date);
        QFETCH(bool, isNew);
        clock->set(QDateTime(today, QTime(9, 0)));
        Announcement_Collection_ViewState st;
        st.genListWiget_mokpojoongang({Json{{"number", 3}, {"title", " 가 "}, {"date", date.toStdString()}, {"link", "1"}}},
                                      QStringLiteral("84"), QStringLiteral("NOTICE"));
        // The clock goes back before the first check, because a failing QVERIFY leaves the
        // function at once and later tests would run on the wrong day.
        clock->set(QDateTime(kToday, QTime(10, 0)));
        QVERIFY(st.noticeRows && st.noticeRows->size() == 1);
        QCOMPARE(st.noticeRows->first().isNew, isNew);
        QCOMPARE(st.noticeRows->first().title, QStringLiteral("가"));
    }

    // ---- against the site ----

    void firstStart() {
        Page p = open(QStringLiteral("84"));
        Announcement_Collection_ViewState* st = p.st();
        // Three reads at once, each without a session: three intro pages.
        QCOMPARE(sites.requestsTo(kIntro).size(), 3);
        for (const vts::SiteRequest& r : sites.requestsTo(kIntro))
            QCOMPARE(ownHeaders(r), QList<QByteArray>({"User-Agent"}));
        // Three sessions were handed out, and the one the crawler kept has to be one the site
        // still accepts.
        QVERIFY(Crawler::sessionId() && site()->isLive(*Crawler::sessionId()));
        const QList<vts::SiteRequest> lists = sites.requestsTo(kList);
        QCOMPARE(lists.size(), 2);
        QStringList types;
        for (const vts::SiteRequest& r : lists) {
            QCOMPARE(names(r.form).size(), 27);
            QCOMPARE(r.form.first(), qMakePair(QStringLiteral("currPage"), QStringLiteral("1")));
            QCOMPARE(r.header("Cookie").startsWith("JSESSIONID="), true);
            QVERIFY(r.header("Cookie").contains("; WAF="));
            QCOMPARE(ownHeaders(r).first(), QByteArray("X-Requested-With"));
            types << r.formValue(QStringLiteral("bbsTy"));
        }
        // The two lists are read at the same time and may arrive in either order.
        types.sort();
        QCOMPARE(types, QStringList({"HOME", "NOTICE"}));
        const QList<vts::SiteRequest> months = sites.requestsTo(kCalendar);
        QCOMPARE(months.size(), 1);
        QCOMPARE(names(months.first().form), QStringList({"mi", "schdulYear", "schdulMonth"}));
        QCOMPARE(months.first().formValue(QStringLiteral("schdulMonth")), QStringLiteral("12"));
        QVERIFY(!st->isLoading);
        // Pinned rows left out; "제목 없음" for the row without a link; the number column.
        QCOMPARE(cardTitles(st->noticeRows).mid(0, 5),
                 QStringList({"2학기 기말고사 성적 확인 안내", "겨울철 학생 안전 교육 실시 안내", "2027학년도 신입생 입학 설명회 안내",
                              "제목 없음", "12월 학교 급식 식단표 안내"}));
        QList<bool> fresh;
        for (const BoardCard& c : *st->noticeRows)
            fresh << c.isNew;
        // One mark per card in the order shown, so this also fixes the number of notice cards on
        // the first page at eight.
        QCOMPARE(fresh, QList<bool>({true, true, false, false, false, true, false, false}));
        QCOMPARE(cardTitles(st->newsletterRows).size(), 5);
        QVERIFY(logged(QStringLiteral("목포중앙고등학교 공지사항 크롤링 결과: 8개")));
        QVERIFY(logged(QStringLiteral("목포중앙고등학교 가정통신문 크롤링 결과: 5개 가정통신문")));
        QVERIFY(logged(QStringLiteral("목포중앙고등학교 첫 번째 공지사항: 2학기 기말고사 성적 확인 안내")));
        // The session's values never reach the log.
        for (const QString& line : std::as_const(debug_reports)) {
            // The session can be dereferenced here because it was checked above. The WAF value is
            // optional, so the next line tests for it first.
            QVERIFY2(!line.contains(*Crawler::sessionId()), qPrintable(line));
            QVERIFY2(!Crawler::wafToken() || !line.contains(*Crawler::wafToken()), qPrintable(line));
        }
        save(p.host.get(), QStringLiteral("jne_notices_390.png"));
        // A later read goes with the session it has.
        sites.clearRequests();
        // Turning to page 2 must send one list request and no intro request; that page holds two
        // notices.
        turnPage(st, BoardKind::notice, +1);
        QCOMPARE(sites.requestsTo(kIntro).size(), 0);
        QCOMPARE(sites.requestsTo(kList).size(), 1);
        QCOMPARE(cardTitles(st->noticeRows), QStringList({"교복 물려주기 나눔 행사 안내", "진로 체험의 날 운영 안내"}));
    }

    void cookieForms_data() {
        QTest::addColumn<int>("intro");
        QTest::addColumn<bool>("cookie");
        QTest::addColumn<bool>("waf");
        QTest::newRow("both") << int(vts::JneSite::Intro::sessionAndWaf) << true << true;
        QTest::newRow("session only") << int(vts::JneSite::Intro::sessionOnly) << true << false;
        QTest::newRow("none") << int(vts::JneSite::Intro::none) << false << false;
    }
    void cookieForms() {
        QFETCH(int, intro);
        QFETCH(bool, cookie);
        QFETCH(bool, waf);
        site()->setIntro(vts::JneSite::Intro(intro));
        const QList<Json> rows = run(Crawler::getNewsletterList(1));
        // The list is requested even when the intro page gave no session; the request then simply
        // has no Cookie header.
        const vts::SiteRequest r = sites.requestsTo(kList).first();
        QCOMPARE(r.hasHeader("Cookie"), cookie);
        if (cookie)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")),
                     QStringLiteral("JSESSIONID=") + *Crawler::sessionId() +
                         (waf ? QStringLiteral("; WAF=") + *Crawler::wafToken() : QString()));
        QCOMPARE(Crawler::wafToken().has_value(), waf);
        // The header set, in order.
        QList<QByteArray> expected = {"X-Requested-With", "Referer", "User-Agent", "Content-Type", "Accept",
                                      "Accept-Language", "Accept-Encoding", "Cache-Control", "Pragma", "Sec-Ch-Ua",
                                      "Sec-Ch-Ua-Mobile", "Sec-Ch-Ua-Platform", "Sec-Fetch-Dest", "Sec-Fetch-Mode",
                                      "Sec-Fetch-Site", "Sec-Fetch-User", "Upgrade-Insecure-Requests"};
        if (cookie)
            expected << "Cookie";
        // The comparison covers order as well as names, with Cookie last when there is one.
        QCOMPARE(ownHeaders(r), expected);
        QCOMPARE(QString::fromUtf8(r.header("Referer")), sites.httpsBase() + kList + "?mi=110213&bbsId=110213");
        QCOMPARE(r.header("Sec-Ch-Ua-Platform"), QByteArray("\"macOS\""));
        if (cookie) {
            QCOMPARE(rows.size(), 5);
            return;
        }
        // Without a session the site refuses; the refusal is renewed once, and every request asks again.
        QVERIFY(rows.isEmpty());
        // One read costs two intro pages here: one before the first post and one after the 403,
        // before the single repeat.
        QCOMPARE(sites.requestsTo(kIntro).size(), 2);
        QVERIFY(logged(QStringLiteral("가정통신문 목록 요청 실패: 403")));
        QVERIFY(logged(QStringLiteral("응답 내용: ")));
        QVERIFY(!run(Crawler::getNoticeDetail(QStringLiteral("8302"))));
        // The article read adds another two, 2 + 2 = 4, because no session was ever kept.
        QCOMPARE(sites.requestsTo(kIntro).size(), 4);
        QVERIFY(logged(QStringLiteral("공지사항 상세 요청 실패: 403")));
    }

    void detailForm() {
        const std::optional<Json> r = run(Crawler::getNewsletterDetail(QStringLiteral("8321")));
        QVERIFY(r);
        const vts::SiteRequest req = sites.requestsTo(kInfo).first();
        // The fields are compared as a list of pairs, so their order counts too.
        QCOMPARE(req.form, (QList<QPair<QString, QString>>{{"nttSn", "8321"}, {"sysId", "mokpojoongang_hs"},
                                                             {"mi", "110213"}, {"bbsId", "110213"}}));
        QCOMPARE(QString::fromUtf8(req.header("Referer")), sites.httpsBase() + kList + "?mi=110213&bbsId=110213");
        QVERIFY((*r)["attachmentlabels"] == Json::array({"겨울방학 권장 도서 목록.hwp", "학부모 상담 신청서 & 안내 (수정본).pdf"}));
        QCOMPARE(s(*r, "sessionid"), *Crawler::sessionId());
        QCOMPARE(s(*r, "author"), QStringLiteral("교무기획부"));
        // The download address works with the session's cookies, and not without them.
        const QString link = QString::fromStdString((*r)["attachmentlinks"][1].get<std::string>());
        // Fetches the link of the second attachment, whose name holds spaces, an ampersand and
        // parentheses, as a real download.
        VopaSiteRequest get;
        get.url = QUrl(link);
        get.headers = {{"User-Agent", "Mozilla/5.0"},
                       {"Cookie", ("JSESSIONID=" + *Crawler::sessionId() + "; WAF=" + *Crawler::wafToken()).toUtf8()}};
        const VopaSiteReply file = run(vopaSiteFetch(get));
        QCOMPARE(file.status, 200);
        QVERIFY(file.body.startsWith("%PDF-1.4"));
        // Cookie is the last header in the list, so this leaves the same request without it.
        get.headers.removeLast();
        QCOMPARE(run(vopaSiteFetch(get)).status, 403);
        // 404 on an unknown article, and on a list.
        QVERIFY(!run(Crawler::getNoticeDetail(QStringLiteral("99999"))));
        QVERIFY(logged(QStringLiteral("공지사항 상세 요청 실패: 404")));
        // This handler answers in place of the site's own list page until unroute is called.
        sites.route("POST", kList, [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 404;
            page.html = QStringLiteral("<h1>없는 게시판</h1>");
            return page;
        });
        QVERIFY(run(Crawler::getNoticeList(1)).isEmpty());
        sites.unroute("POST", kList);
        QVERIFY(logged(QStringLiteral("공지사항 목록 요청 실패: 404")));
        QVERIFY(logged(QStringLiteral("응답 내용: <h1>없는 게시판</h1>")));
    }

    void fallback() {
        // With a session already in place, the next request is the list post, so that is the one
        // dropped.
        run(Crawler::_initializeSession());
        // The post is dropped: the plain GET of the address stands in, when it is the page asked for.
        site()->resetNext(1);
        QCOMPARE(run(Crawler::getNoticeList(1)).size(), 8);
        QVERIFY(logged(QStringLiteral("직접 요청 실패, 프록시 사용: ")));
        const vts::SiteRequest get = sites.requestsTo(kList).last();
        QCOMPARE(get.method, QByteArray("GET"));
        QVERIFY(!get.hasHeader("Cookie") && !get.hasHeader("Referer") && get.body.isEmpty());
        // Both dropped: the failure path.
        debug_reports.clear();
        // Two drops take out both the post and the GET that would replace it.
        site()->resetNext(2);
        QVERIFY(run(Crawler::getNewsletterList(1)).isEmpty());
        QVERIFY(logged(QStringLiteral("프록시 요청 실패: ")));
        QVERIFY(logged(QStringLiteral("가정통신문 크롤링 오류: ")));
        // An article's address answers a GET with another page: not shown.
        debug_reports.clear();
        // Only the post is dropped here. The GET does get an answer, but it is refused because it
        // is not the article, and the caller receives no value.
        site()->resetNext(1);
        QVERIFY(!run(Crawler::getNoticeDetail(QStringLiteral("8302"))));
        QVERIFY(logged(QStringLiteral("프록시 요청 실패: not the page asked for")));
        QVERIFY(logged(QStringLiteral("공지사항 상세 크롤링 오류: ")));
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("br") << QByteArray("br");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("deflate") << QByteArray("deflate");
    }
    void encodings() {
        QFETCH(QByteArray, coding);
        site()->preferEncoding(coding);
        // The session is needed up front, since the headers below are put together by hand from
        // its values.
        run(Crawler::_initializeSession());
        const QString url = sites.httpsBase() + kList;
        // Posts directly with the crawler's own headers and form, because getNoticeList returns
        // only rows and the Content-Encoding of the reply could not be seen.
        const VopaSiteReply reply = run(vopaSitePost(
            url, Crawler::requestHeaders(Crawler::listReferer(Crawler::Board::notice), Crawler::sessionId(), Crawler::wafToken()),
            Crawler::listForm(Crawler::Board::notice, 1)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Encoding"), coding);
        QCOMPARE(Crawler::parseList(reply.text(), Crawler::Board::notice).size(), 8);
        // Four days in December have events: 3, 4, 17 and 24. The calendar test lists them.
        QCOMPARE(run(Crawler::getScheduleList(2026, 12)).size(), 4);
    }

    void renewal() {
        QCOMPARE(run(Crawler::getNoticeList(1)).size(), 8);
        const QString first = *Crawler::sessionId();
        // The site forgets its sessions while the crawler still holds the old one, so the next
        // read is refused at first.
        site()->expireSessions();
        sites.clearRequests();
        QCOMPARE(run(Crawler::getNoticeList(2)).size(), 2);
        // Refused, a new session, sent again once.
        QCOMPARE(sites.requestsTo(kList).size(), 2);
        QCOMPARE(sites.requestsTo(kIntro).size(), 1);
        QVERIFY(*Crawler::sessionId() != first && site()->isLive(*Crawler::sessionId()));
        QVERIFY(logged(QStringLiteral("(403)")));
    }

    void scheduleMonths() {
        const QList<Json> jan = run(Crawler::getScheduleList(2027, 1));
        QCOMPARE(jan.size(), 2);
        QCOMPARE(s(jan[0], "day"), QStringLiteral("5"));
        QCOMPARE(s(jan[0], "month"), QStringLiteral("1"));
        QVERIFY(logged(QStringLiteral("========> 요청 연월: 2027년 1월")));
        // A site that shows its own month whatever is asked: nothing for another month.
        sites.route("POST", kCalendar, [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.html = QStringLiteral("<input type=\"hidden\" id=\"schdulYear\" value=\"2026\"><input type=\"hidden\" "
                                       "id=\"schdulMonth\" value=\"12\"><table><tr><td class=\"selectDay\"><em>3</em>"
                                       "<div class=\"calLink\"><button>· 기말고사</button></div></td></tr></table>");
            return page;
        });
        QVERIFY(run(Crawler::getScheduleList(2027, 2)).isEmpty());
        QCOMPARE(run(Crawler::getScheduleList(2026, 12)).size(), 1);
        sites.unroute("POST", kCalendar);
    }

    void calendar() {
        Page p = open(QStringLiteral("84"), {1280, 960});
        Announcement_Collection_ViewState* st = p.st();
        QVERIFY(st->scheduleView);
        // The shown month is held as its first day.
        QCOMPARE(st->scheduleView->month, QDate(2026, 12, 1));
        QStringList dec;
        for (const VopaCalendarEvent& e : st->scheduleView->events) {
            QCOMPARE(e.description, e.title);
            QCOMPARE(e.startTime, QDateTime(e.date, QTime(0, 0)));
            dec << QStringLiteral("%1 %2").arg(e.date.day()).arg(e.title);
        }
        // Each event of a day becomes an entry of its own, so four days give 2 + 1 + 2 + 1 = 6
        // entries. An exam over two days appears once per day.
        QCOMPARE(dec, QStringList({"3 2학기 기말고사", "3 학부모 상담 주간", "4 2학기 기말고사", "17 겨울 체험학습",
                                   "17 학생회 임원 선거", "24 겨울방학식"}));
        p.view->setCurrentTab(2);
        p.view->rebuild();
        auto* cal = p.view->findChild<VopaMonthCalendar*>();
        QVERIFY(cal);
        save(p.host.get(), QStringLiteral("jne_calendar_1280.png"));
        // A day of two events opens the day sheet; a tap on one event does nothing.
        cal->tapEvent(st->scheduleView->events.first(), QDate(2026, 12, 3));
        // Gives a sheet the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(p.host->findChildren<VopaEventListSheet*>().isEmpty());
        cal->tapDay(QDate(2026, 12, 3));
        QTRY_COMPARE(p.host->findChildren<VopaEventListSheet*>().size(), 1);
        QCOMPARE(p.host->findChildren<VopaEventListSheet*>().first()->rowCount(), 2);
        QTest::qWait(400);
        save(p.host.get(), QStringLiteral("jne_day_sheet.png"));
        qDeleteAll(p.host->findChildren<VopaEventListSheet*>());
        // Each page change reads its month: January has its own events, February none.
        sites.clearRequests();
        cal->nextPage();
        QTRY_COMPARE(st->scheduleView->month, QDate(2027, 1, 1));
        QCOMPARE(st->scheduleView->events.size(), 2);
        p.view->rebuild();
        // Looked up again after the rebuild, since the earlier pointer may belong to a calendar
        // that has been replaced.
        cal = p.view->findChild<VopaMonthCalendar*>();
        cal->nextPage();
        // Two requests in all, one per page change.
        QTRY_COMPARE(sites.requestsTo(kCalendar).size(), 2);
        QTest::qWait(300);
        // February brings no events, so the view keeps January's data. The recorded request is
        // what shows that February was asked for.
        QCOMPARE(st->scheduleView->month, QDate(2027, 1, 1));
        QCOMPARE(sites.requestsTo(kCalendar).last().formValue(QStringLiteral("schdulMonth")), QStringLiteral("2"));
        // A late reply of a month no longer shown is dropped.
        const QList<VopaCalendarEvent> before = st->scheduleView->events;
        // Hands over a December reply directly, after the calendar has moved on, and the events
        // held must stay as they were.
        st->genScheduleWidget_mokpojoongang({Json{{"day", 9}, {"events", {"늦은 답"}}}}, sites.httpsBase(), kInfo,
                                            Json::object(), Json::object(), 2026, 12);
        QCOMPARE(st->scheduleView->events, before);
    }

    void rowTap() {
        Page p = open(QStringLiteral("84"), {390, 844}, false);
        Announcement_Collection_ViewState* st = p.st();
        // Show-writer off: no writer on the card.
        QWidget* card = st->noticeRows->first().build(nullptr, 1.0, st->showWriter);
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("boardRowAuthor")));
        QCOMPARE(card->findChild<VopaLinesLabel*>(QStringLiteral("boardRowId"))->text(), QStringLiteral("12"));
        delete card;
        // A row without a link asks nothing.
        sites.clearRequests();
        // The fourth notice is the one titled "제목 없음", which has no link.
        st->noticeRows->at(3).onTap();
        // A request would go out only after the tap returns, so the test waits before it checks
        // that there was none.
        settle(p);
        QVERIFY(sites.requestsTo(kInfo).isEmpty());
        // A row: read, the processing mark on while the sheet is open, off when it closes.
        st->newsletterRows->at(1).onTap();
        QTRY_COMPARE(articles(p).size(), 1);
        QVERIFY(st->isProcessing);
        _MokPoJungangCommonDetailPageState* page = articles(p).first()->state();
        QCOMPARE(page->rowTitle, QStringLiteral("가정통신문 제2026-60호 학부모 상담 주간 운영 안내"));
        QCOMPARE(page->contentUrl, sites.httpsBase() + kInfo + "?mi=110213&bbsId=110213&nttSn=8321");
        QCOMPARE(page->attachmentLabels,
                 QStringList({"겨울방학 권장 도서 목록.hwp", "학부모 상담 신청서 & 안내 (수정본).pdf"}));
        QCOMPARE(page->attachmentLinks.size(), 2);
        // The sheet gets the session's values along with the article, as the attachment links
        // answer only with those cookies.
        QCOMPARE(page->sessionCookie, *Crawler::sessionId());
        QCOMPARE(page->wafCookie, *Crawler::wafToken());
        QCOMPARE(page->boardLabel, getLocalizedLabel(QStringLiteral("announcement_home_label")));
        QVERIFY(page->articleContent.contains(QStringLiteral("학부모 상담 주간 운영 안내에 대하여")));
        // The pager does nothing while it is open.
        turnPage(st, BoardKind::newsletter, +1);
        QCOMPARE(st->newsletterPage, 1);
        QTest::qWait(400);
        save(p.host->window(), QStringLiteral("jne_article_390.png"));
        closeSheets(p);
        // The mark goes off some time after the sheet closes, so this polls instead of checking
        // once.
        QTRY_VERIFY(!st->isProcessing);
        // An article that cannot be read opens nothing and leaves the mark alone.
        sites.route("POST", kInfo, [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 500;
            return page;
        });
        st->noticeRows->at(0).onTap();
        settle(p);
        sites.unroute("POST", kInfo);
        QVERIFY(articles(p).isEmpty());
        QVERIFY(!st->isProcessing);
    }

    void nothingComes() {
        // No session and no rows anywhere: the tab still stops waiting.
        site()->setIntro(vts::JneSite::Intro::none);
        Page p = open(QStringLiteral("84"));
        // Every read fails here, and the loading state must still end.
        QVERIFY(!p.st()->isLoading);
        // After failed reads the notices and the schedule stay unset; they do not become empty
        // lists.
        QVERIFY(!p.st()->noticeRows && !p.st()->scheduleView);
        QVERIFY(logged(QStringLiteral("목포중앙고등학교 공지사항이 없습니다.")));
    }
};

// The include of the .moc file is needed because a class with Q_OBJECT is defined in this .cpp;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestJne)
#include "tst_announcement_jne.moc"
