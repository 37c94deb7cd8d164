/*
 * Checks how two families of school notice boards, goehs and goesh, are read, shown and opened.
 * The first tests feed small hand-written HTML pages to the reading functions. The later ones open
 * a board page against a local test site and follow it from list request to rows, cards, tap,
 * article request and detail sheet. The goehs boards post forms over HTTPS, while the goesh board
 * uses plain GET requests over HTTP. The tests share one site, one log and one set of timing
 * overrides, which init() clears before each run, and a clock held on one day, so the "new" marks
 * come out the same on any date.
 */
#include "support/board_page_harness.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/local/kyunggi/goehs.h"
#include "views/mobile_main/announcement/local/kyunggi/goesh.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

QString s(const Json& row, const char* key) { return boardRowValue(row, key).value_or(QStringLiteral("<none>")); }

// The fake clock in initTestCase() is set to this same date, so direct calls to the readers and
// pages opened against the site judge "new" from one day. Moving it changes the expected marks in
// goehsCards and goeshStart.
const QDate kToday(2026, 12, 16);

// These two paths belong to group 42. Group 53 has another system name in its path, so goehsStart
// builds the list path from its data row instead.
const QString kJanganList = QStringLiteral("/jangan-m/na/ntt/selectNttList.do");
const QString kJanganInfo = QStringLiteral("/jangan-m/na/ntt/selectNttInfo.do");

// The readers are tested against this nesting: a BD_list block, then a table and its rows.
QString goehsPage(const QString& rows) {
    return QStringLiteral("<html><body><div class=\"BD_list\"><table><tbody>%1</tbody></table></div></body></html>").arg(rows);
}
// The first argument is the markup of the whole first cell, not a bare number, so a test can hand
// in a blank cell or one of another class. The labels in front of writer, date and count are there
// to be stripped: the count cell below must read as "5", and data-id gives the row's link "77".
QString goehsRow(const QString& number, const QString& title, const QString& writer = QStringLiteral("작성자 교무부"),
                 const QString& date = QStringLiteral("등록일 2026.12.15")) {
    return QStringLiteral("<tr>%1<td class=\"ta_l\"><a href=\"#\" data-id=\"77\">%2</a></td><td>%3</td><td>%4</td>"
                          "<td>조회수 5</td></tr>")
        .arg(number, title, writer, date);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The helpers above the slots are ordinary
// members and are not run as tests.
class TestGoehsGoesh : public BoardPageHarness {
    Q_OBJECT

    static QStringList titles(const std::optional<QList<BoardCard>>& rows) {
        // No list and an empty list both give no titles here. Tests that must tell a board never
        // filled from a board emptied look at the optional itself.
        QStringList out;
        if (rows)
            for (const BoardCard& c : *rows)
                out << c.title;
        return out;
    }
    static QList<CommonDetailPage*> sheets(const Page& p) {
        // Dialogs are searched for below the page's host widget, and those whose content is not a
        // detail page are passed over. A sheet left open would be counted again after the next
        // tap, so the tests call closeSheets() before they count anew.
        QList<CommonDetailPage*> out;
        for (VopaGeneralDialog* sheet : p.host->findChildren<VopaGeneralDialog*>())
            if (auto* page = qobject_cast<CommonDetailPage*>(sheet->content()))
                out << page;
        return out;
    }
    // One tap on a card, waited for until the site has answered and the marks are off.
    void tap(Page& p, const BoardCard& card) {
        card.onTap();
        settle(p);
    }
    const vts::SiteRequest* last(const QString& path) const {
        // requestsTo() gives a local list that is gone on return, so the last request is copied
        // into a static. The pointer therefore shows the newest request found by the latest call:
        // a second successful call overwrites what an earlier pointer shows. Null means the path
        // was not asked for.
        const QList<vts::SiteRequest> all = sites.requestsTo(path);
        static vts::SiteRequest kept;
        if (all.isEmpty())
            return nullptr;
        kept = all.last();
        return &kept;
    }

private slots:
    void initTestCase() {
        userCode = QStringLiteral("4600");
        userName = QStringLiteral("도교사");
        groupName = QStringLiteral("장안중학교");
        quietMs = 600;
        // The clock and the test server's CA file are put in place before the site starts and
        // before any page sends a request.
        auto fake = std::make_unique<VopaFakeClock>(QDateTime(kToday, QTime(10, 0)));
        VopaClock::install(std::move(fake));
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
        VopaSettings settings;
        // The base addresses are read after sites.start() has succeeded. Groups without an entry
        // of their own take the HTTPS base, while GOESH51 is given the plain HTTP one, which
        // goeshStart confirms through the listener each request came in on.
        settings.boardSiteDefault = sites.httpsBase();
        settings.boardSites.insert(QStringLiteral("GOESH51"), sites.httpBase());
        VopaSettings::setInstance(settings);
        DEBUGFLAG = true;
        // A reply that names no charset is read by the locale's default. With Korean that is
        // euc-kr, which the goesh home-letter page depends on.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }
    void init() {
        // Qt Test calls init() before every test function and before every data row, so counts and
        // log checks start from nothing. There is no call for routes here: a test that adds one
        // with sites.route() takes it off again itself.
        sites.clearRequests();
        sites.clearStalls();
        debug_reports.clear();
        VopaTiming::clearOverrides();
    }

    // ---- pure rules ----

    void newMarks_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date"); // "<none>": no date
        QTest::addColumn<bool>("isNew");
        // The expected marks fit a subtraction of yyyyMMdd numbers rather than of calendar days.
        // 20240307 - 20240305 = 2 is new and 20240308 - 20240305 = 3 is not. 20240301 - 20240229 =
        // 72 is not new either, though the dates are one day apart. A date to come gives a
        // negative difference and so counts as new.
        const QDate d0307(2024, 3, 7), d0308(2024, 3, 8), d0301(2024, 3, 1);
        for (const char* f : {"goehs", "goesh"}) {
            const QByteArray n(f);
            // A cell holding a time in place of a date counts as new, whatever the hour.
            QTest::newRow(n + " time") << f << d0307 << (n == "goehs" ? "14:05" : "09:30") << true;
            QTest::newRow(n + " two days") << f << d0307 << "2024.03.05" << true;
            QTest::newRow(n + " three days") << f << d0308 << "2024.03.05" << false;
            QTest::newRow(n + " month turn") << f << d0301 << "2024.02.29" << false;
            // Only the dotted form is taken as a date: with slashes even today's date gives no
            // mark.
            QTest::newRow(n + " slashes") << f << d0307 << "2024/03/07" << false;
            QTest::newRow(n + " future") << f << d0307 << "2024.04.01" << true;
            QTest::newRow(n + " no date") << f << d0307 << "<none>" << false;
        }
    }
    void newMarks() {
        QFETCH(QString, family);
        QFETCH(QDate, today);
        QFETCH(QString, date);
        QFETCH(bool, isNew);
        const bool none = date == QLatin1String("<none>");
        if (family == QLatin1String("goehs")) {
            QCOMPARE(goehsIsNew(none ? std::nullopt : std::optional<QString>(date), today), isNew);
            return;
        }
        // goesh marks its rows while reading them.
        const QString dateCell = none ? QString() : QStringLiteral("<td class=\"date\">%1</td>").arg(date);
        const auto rows = goeshListRows(QStringLiteral("<table class=\"boardList\"><tbody><tr><td>3</td><td class=\"title\">"
                                                       "<a href=\"/board.read?idx=3\">글</a></td>%1</tr></tbody></table>")
                                            .arg(dateCell),
                                        QStringLiteral("http://127.0.0.1:1"), today);
        QVERIFY(rows && rows->size() == 1);
        QCOMPARE(rows->first()["isnew"].get<bool>(), isNew);
    }

    void uploadCalls_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("pieces"); // empty: no call
        // The first piece comes back without its leading character: '1201' gives "201", as '8280'
        // gives "280" and '99' gives "9" in the other rows. The file name and path, in second and
        // third place, come back whole.
        const QStringList six = {"201", "안내문.hwp", "/jangan-m/file/8280", "35500", "k8280", "dext5upload"};
        QTest::newRow("one call") << "\n DEXT5UPLOAD.AddUploadedFile('8280', '안내문.hwp', '/jangan-m/file/8280', '35500', "
                                     "'k8280', 'dext5upload');" << QStringList({"280", "안내문.hwp", "/jangan-m/file/8280",
                                                                                 "35500", "k8280", "dext5upload"});
        QTest::newRow("first of two") << " DEXT5UPLOAD.AddUploadedFile('1201', '안내문.hwp', '/jangan-m/file/8280', '35500', "
                                         "'k8280', 'dext5upload');\n DEXT5UPLOAD.AddUploadedFile('1202', 'b', 'c', 'd', 'e', 'f');"
                                      << six;
        // The marker has to have something in front of it, if only a space, so a script that opens
        // with the call gives nothing. This is why the sample scripts in the other rows and in
        // preBaked() begin with a blank or a line break.
        QTest::newRow("marker at the very start") << "DEXT5UPLOAD.AddUploadedFile('8280', 'a', 'b', 'c', 'd', 'e');"
                                                  << QStringList();
        QTest::newRow("five pieces") << " DEXT5UPLOAD.AddUploadedFile('8280', 'a', 'b', 'c', 'd');" << QStringList();
        // A call needs at least six pieces. Further ones are cut off, and the closing bracket may
        // be missing: this text still gives its first six.
        QTest::newRow("seventh piece dropped, no end")
            << " DEXT5UPLOAD.AddUploadedFile('99', 'a', 'b', 'c', 'd', 'e', 'f'" << QStringList({"9", "a", "b", "c", "d", "e"});
        QTest::newRow("marker at the end") << " x DEXT5UPLOAD.AddUploadedFile(" << QStringList();
        QTest::newRow("no marker") << " var a = 1;" << QStringList();
    }
    void uploadCalls() {
        QFETCH(QString, script);
        QFETCH(QStringList, pieces);
        const std::optional<QStringList> call = goehsUploadCall(script);
        // "No call" is turned into an empty list so that one column can hold both outcomes. A
        // found call has six pieces and so cannot be mistaken for it.
        QCOMPARE(call.value_or(QStringList()), pieces);
    }

    void goehsListReading() {
        const QString pinned = QStringLiteral("<td class=\"BD_tm_none\"> </td>");
        // Six rows go in and three come out, from positions 2, 3 and 6. The first lacks the
        // BD_tm_none cell, the fourth has no title link and the fifth has too few cells. A
        // left-out row still uses up its position, so the last one must have seq "6" and not "3".
        const QString html =
            goehsPage(goehsRow(QStringLiteral("<td class=\"num\">0</td>"), QStringLiteral("번호 칸 없는 글")) +
                      goehsRow(pinned, QStringLiteral("  고정 글 <span>새글</span>"), QStringLiteral(" 작성자 교무부 "),
                               QStringLiteral("등록일 2026.12.14")) +
                      goehsRow(QStringLiteral("<td class=\"BD_tm_none\">12</td>"), QStringLiteral("보통 글"),
                               QStringLiteral("행정실"), QStringLiteral("2026.12.13")) +
                      QStringLiteral("<tr><td class=\"BD_tm_none\">11</td><td class=\"ta_l\">링크 없음</td><td></td><td></td>"
                                     "<td></td></tr><tr><td class=\"BD_tm_none\">10</td><td class=\"ta_l\"><a data-id=\"5\">"
                                     "짧은 줄</a></td></tr>") +
                      goehsRow(QStringLiteral("<td class=\"BD_tm_none\">9</td>"), QStringLiteral("마지막 글")));
        const auto rows = goehsListRows(html, kToday);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 3);
        const Json& first = rows->at(0);
        // The title leaves out the text of the nested span and the blanks around it.
        QCOMPARE(s(first, "title"), QStringLiteral("고정 글"));
        // The pinned row's number cell holds a blank, which gives an empty id rather than a
        // missing one.
        QCOMPARE(s(first, "id"), QString());
        QCOMPARE(s(first, "seq"), QStringLiteral("2"));
        QCOMPARE(s(first, "author"), QStringLiteral("교무부"));
        QCOMPARE(s(first, "date"), QStringLiteral("2026.12.14"));
        QCOMPARE(s(first, "count"), QStringLiteral("5"));
        QCOMPARE(s(first, "link"), QStringLiteral("77"));
        // 20261216 - 20261214 = 2 still counts as new. The next row, dated the 13th, gives 3 and
        // does not.
        QCOMPARE(first["isnew"].get<bool>(), true);
        // isNotice stays false even for the pinned row. What shows on its card is the badge,
        // checked in goehsCards.
        QCOMPARE(first["isNotice"].get<bool>(), false);
        QCOMPARE(s(rows->at(1), "author"), QStringLiteral("행정실"));
        QCOMPARE(rows->at(1)["isnew"].get<bool>(), false);
        // The two odd rows are left out and still count for the positions.
        QCOMPARE(s(rows->at(2), "seq"), QStringLiteral("6"));
        // Every row odd: nothing; no rows: an empty list.
        QVERIFY(!goehsListRows(goehsPage(QStringLiteral("<tr><td class=\"ta_l\">x</td></tr>")), kToday));
        // The fallback list has one element on purpose: if the reader returned nothing, the size
        // would be 1 and the check would fail. The two answers must stay apart, since an empty
        // list empties the board while nothing leaves the old cards standing.
        QCOMPARE(goehsListRows(goehsPage({}), kToday).value_or(QList<Json>{Json()}).size(), 0);
        // The label is removed as often as it occurs, not just once at the front.
        QCOMPARE(goehsLabelled(QStringLiteral(" 작성자 작성자 교무부 "), QStringLiteral("작성자")), QStringLiteral("교무부"));
    }

    void preBaked() {
        const QString hurl = QStringLiteral("https://127.0.0.1:9");
        // With area set to false the outer block loses the class subContent_body. The article text
        // is then still found, but the upload scripts are not.
        auto page = [](const QString& block, const QString& scripts, bool area = true) {
            return QStringLiteral("<html><body><div class=\"%1\">%2%3</div></body></html>")
                .arg(area ? QStringLiteral("subContent_body") : QStringLiteral("x"), block, scripts);
        };
        // The three images cover a path on the site, a tag without src, and a src that starts with
        // "@". Put straight behind the base address, an "@" would turn that address into the user
        // part of the URL and make what follows the host, so such a link would leave the site.
        const QString block = QStringLiteral("<div class=\"bbsV_cont\"> <p>본문 <b>굵게</b></p><img src=\"/upload/1.png\">"
                                             "<img alt=\"없음\"><img src=\"@evil.example/x.png\"> </div>");
        const QString call1 = QStringLiteral(" DEXT5UPLOAD.AddUploadedFile('11', '가.hwp', '/f/1', '1', 'k', 'u');");
        const QString call2 = QStringLiteral(" DEXT5UPLOAD.AddUploadedFile('12', '나.pdf', '/f/2', '1', 'k', 'u');");
        // Two calls in one script: the first only.
        std::optional<Json> one = goehsPreBakedContent(page(block, "<script>" + call1 + call2 + "</script>"), hurl);
        QVERIFY(one);
        // The name is the call's second piece and the link its third, put behind the base address.
        // The two arrays run in parallel, so entry n of one belongs to entry n of the other.
        QVERIFY((*one)["downloadFilenames"] == Json::array({"가.hwp"}));
        QVERIFY((*one)["downloadLinks"] == Json::array({"https://127.0.0.1:9/f/1"}));
        QVERIFY((*one)["content"] == Json("본문 굵게"));
        QVERIFY(QString::fromStdString((*one)["content_html"].get<std::string>()).contains("<b>굵게</b>"));
        // The image without src and the one off the site are left out.
        QVERIFY((*one)["content_images"] == Json::array({"https://127.0.0.1:9/upload/1.png"}));
        // Json is nlohmann's ordered_json, which lists keys in the order they were added. The
        // comparison therefore checks the order of the keys as well as their names.
        QStringList keys;
        for (const auto& [k, v] : one->items())
            keys << QString::fromStdString(k);
        QCOMPARE(keys, QStringList({"content", "content_html", "content_images", "downloadFilenames", "downloadLinks"}));
        // One call per script: both, in page order; a short call is left out.
        std::optional<Json> two = goehsPreBakedContent(
            page(block, "<script>" + call1 + "</script><script>" + call2 +
                            "</script><script> DEXT5UPLOAD.AddUploadedFile('13', 'x');</script>"),
            hurl);
        // The limit of one call holds per script, not per page. The third script's call has two
        // pieces, so it adds neither a name nor a link and leaves a log entry instead.
        QVERIFY((*two)["downloadFilenames"] == Json::array({"가.hwp", "나.pdf"}));
        QVERIFY((*two)["downloadLinks"].size() == size_t(2));
        QVERIFY(logged(QStringLiteral("fewer than six pieces")));
        // Without the upload area: no attachments; without the article block: nothing.
        std::optional<Json> bare = goehsPreBakedContent(page(block, "<script>" + call1 + "</script>", false), hurl);
        QVERIFY(bare);
        // Without the upload area the list is present and empty, so whoever reads the content
        // finds the key in either case.
        QVERIFY((*bare)["downloadFilenames"] == Json::array());
        QVERIFY(!goehsPreBakedContent(page(QStringLiteral("<div class=\"bbsV\">x</div>"), {}), hurl));
    }

    void articleForm() {
        Json listForm = Json::object();
        // currPage is set to 3 here to show that it is not carried over: the article form sends
        // that field empty. Only mi and bbsId come from the list form.
        listForm["currPage"] = "3";
        listForm["mi"] = "15740";
        listForm["bbsId"] = "8641";
        const VopaFormFields form = goehsArticleForm(listForm, QStringLiteral("8212"));
        QCOMPARE(names(form), QStringList({"mi", "bbsId", "bbsPrpos", "nttSn", "chgSttus", "nttSttus", "nttSttusDt",
                                           "reportResn", "reportId", "upperNttSnAt", "selectType", "searchCate", "currPage",
                                           "searchType", "searchValue", "baseSn", "listCo"}));
        QStringList values;
        for (const auto& [k, v] : form)
            values << v;
        // The article number goes in twice, as nttSn and as baseSn. The rest are constants, many
        // of them empty, and the empty ones are sent too, so the form has its 17 fields whatever
        // the article.
        QCOMPARE(values, QStringList({"15740", "8641", "HOMEPAGE", "8212", "", "", "", "", "", "0", "", "", "", "all", "",
                                      "8212", "10"}));
        // The Referer is replaced where it stands and not added at the end, so Origin must still
        // be third afterwards.
        Json headers = Json::object();
        headers["Host"] = "a";
        headers["Referer"] = "r?nttSn=";
        headers["Origin"] = "o";
        const VopaHeaderList h = goehsArticleHeaders(headers, QStringLiteral("r?nttSn=8212"));
        QCOMPARE(h.at(1), (QPair<QByteArray, QByteArray>("Referer", "r?nttSn=8212")));
        QCOMPARE(h.at(2).first, QByteArray("Origin"));
    }

    // ---- goehs_as / goeas against the site ----

    void goehsStart_data() {
        // Each row names one identifier per board, mi for the notices and bbsId for the home
        // letters. Finding both shows that the two lists of the right school were asked for.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("sys");
        QTest::addColumn<QString>("noticeMi");
        QTest::addColumn<QString>("newsBbs");
        QTest::newRow("goehs_as") << "42" << "jangan-m" << "15740" << "8645";
        QTest::newRow("goeas") << "53" << "asgs-h" << "3406" << "1217";
    }
    void goehsStart() {
        QFETCH(QString, group);
        QFETCH(QString, sys);
        QFETCH(QString, noticeMi);
        QFETCH(QString, newsBbs);
        Page p = open(group);
        Announcement_Collection_ViewState* st = p.st();
        QVERIFY(!st->isLoading);
        const QString listPath = QLatin1Char('/') + sys + QStringLiteral("/na/ntt/selectNttList.do");
        const QList<vts::SiteRequest> lists = sites.requestsTo(listPath);
        // Opening the page sends one list request for each of the two boards. Which one arrives
        // first is left open, so the loop collects the identifiers and the checks after it use
        // contains().
        QCOMPARE(lists.size(), 2);
        const QString base = sites.httpsBase();
        QStringList mis, bbs;
        for (const vts::SiteRequest& r : lists) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(names(r.form).size(), 18);
            QCOMPARE(r.formValue(QStringLiteral("currPage")), QStringLiteral("1"));
            // The order of the headers is checked as well as their presence. goehsServerChecks
            // relies on it when it changes the header at index 2.
            QCOMPARE(r.headerNames().mid(0, 4), QList<QByteArray>({"Host", "Origin", "Referer", "Content-Type"}));
            // The expected Referer is built from the same request's own mi and bbsId, so a request
            // carrying the other board's Referer would fail here.
            QCOMPARE(QString::fromUtf8(r.header("Referer")),
                     base + listPath + QStringLiteral("?mi=%1&bbsId=%2")
                                           .arg(r.formValue(QStringLiteral("mi")), r.formValue(QStringLiteral("bbsId"))));
            mis << r.formValue(QStringLiteral("mi"));
            bbs << r.formValue(QStringLiteral("bbsId"));
        }
        QVERIFY(mis.contains(noticeMi));
        QVERIFY(bbs.contains(newsBbs));
        QVERIFY(st->noticeRows && !st->noticeRows->isEmpty());
        QVERIFY(st->newsletterRows && !st->newsletterRows->isEmpty());
        QCOMPARE(cards(p, "noticeBoard").size() + cards(p, "newsletterBoard").size() > 0, true);
        // The result's form is the configuration's, after the reader wrote the page into it.
        QCOMPARE(s(st->siteConfig["notice_payload"], "currPage"), QStringLiteral("1"));
    }

    void goehsCards() {
        Page p = open(QStringLiteral("42"), {390, 844}, true);
        // This is a reference into the page's state, not a copy. The direct calls to
        // genListWiget_goehs_as() further down rebuild only the home letters ("NEWS"), so the
        // notice rows it points to stay as they are.
        const QList<BoardCard>& rows = *p.st()->noticeRows;
        // 8200 has no number cell: left out, and 8201 (pinned) keeps position 2.
        QCOMPARE(titles(p.st()->noticeRows),
                 QStringList({"2026학년도 겨울방학 방과후학교 수강 신청 안내", "12월 학교 급식 식단표 및 알레르기 유발 식품 안내",
                              "겨울철 감염병 예방 수칙 안내", "학교폭력 예방 교육 결과 안내",
                              "2학기 기말고사 결과 확인 방법 안내"}));
        QCOMPARE(s(rows.at(0).row, "seq"), QStringLiteral("2"));
        QCOMPARE(rows.at(0).badge, QStringLiteral("공지"));
        QCOMPARE(rows.at(1).badge, QString());
        QCOMPARE(rows.at(0).writer, QStringLiteral("교무부"));
        // New marks on 16 December: 15th, a time, 14th yes; 13th and 12th no.
        QList<bool> fresh;
        for (const BoardCard& c : rows)
            fresh << c.isNew;
        QCOMPARE(fresh, QList<bool>({true, true, true, false, false}));
        // The builder makes the mark again from the date: the row's own is not read.
        QList<Json> changed = {rows.at(3).row};
        // The flag and the date contradict each other on purpose: 20261216 - 20261210 = 6 is too
        // old to be new, so the card must come out unmarked although the row says true. The blanks
        // around the date show that the card trims it.
        changed[0]["isnew"] = true;
        changed[0]["date"] = " 2026.12.10 ";
        p.st()->genListWiget_goehs_as(changed, QStringLiteral("42"), sites.httpsBase(), QStringLiteral("/x"),
                                      Json::object(), Json::object(), QStringLiteral("NEWS"));
        QCOMPARE(p.st()->newsletterRows->size(), 1);
        QVERIFY(!p.st()->newsletterRows->first().isNew);
        QCOMPARE(p.st()->newsletterRows->first().date, QStringLiteral("2026.12.10"));
        // An empty row list empties the board.
        p.st()->genListWiget_goehs_as({}, QStringLiteral("42"), {}, {}, Json::object(), Json::object(),
                                      QStringLiteral("NEWS"));
        // goehs takes an empty list as "this page has no articles" and clears the board. goesh
        // leaves its cards alone in the same case, as goeshStart shows.
        QVERIFY(p.st()->newsletterRows && p.st()->newsletterRows->isEmpty());
    }

    void goehsArticle() {
        Page p = open(QStringLiteral("42"));
        Announcement_Collection_ViewState* st = p.st();
        const QList<BoardCard> rows = *st->noticeRows;
        sites.clearRequests();
        tap(p, rows.at(0)); // 8201: one upload call per script, one image
        const vts::SiteRequest* r = last(kJanganInfo);
        QVERIFY(r);
        QCOMPARE(names(r->form).size(), 17);
        QCOMPARE(r->formValue(QStringLiteral("nttSn")), QStringLiteral("8201"));
        QCOMPARE(r->formValue(QStringLiteral("baseSn")), QStringLiteral("8201"));
        QCOMPARE(r->formValue(QStringLiteral("mi")), QStringLiteral("15740"));
        // The configured Referer ends in an empty "nttSn=", and the tapped article's number is put
        // behind it for that one request. Were it written back into the configuration, the next
        // tap would add its own number to the previous one.
        const QString referer = sites.httpsBase() + kJanganInfo + QStringLiteral("?mi=15740&bbsId=8641&nttSn=");
        QCOMPARE(QString::fromUtf8(r->header("Referer")), referer + QStringLiteral("8201"));
        // The configured headers keep their empty serial number.
        QCOMPARE(s(st->siteConfig["notice_headers2"], "Referer"), referer);
        QList<CommonDetailPage*> open = sheets(p);
        QCOMPARE(open.size(), 1);
        _CommonDetailPageState* page = open.first()->state();
        // A goehs tap reads the article itself and hands the finished content to the sheet. goesh
        // sheets leave preBakedContent unset, as goeshTaps checks.
        QVERIFY(page->preBakedContent);
        QCOMPARE(page->pageTitle, rows.at(0).title);
        QCOMPARE(page->articleUrl, referer + QStringLiteral("8201"));
        QCOMPARE(page->attachmentNames,
                 QStringList({"2026학년도 겨울방학 방과후학교 수강 신청서.hwp", "방과후학교 프로그램 안내.pdf"}));
        QCOMPARE(page->attachmentUrls, QStringList({sites.httpsBase() + "/jangan-m/na/ntt/file/8280",
                                                    sites.httpsBase() + "/jangan-m/na/ntt/file/8281"}));
        QCOMPARE(page->contentImages, QStringList({sites.httpsBase() + "/upload/8001.png"}));
        QVERIFY(page->contentText.contains(QStringLiteral("수강 신청 안내에 대하여")));
        QVERIFY(!st->isProcessing);
        closeSheets(p);

        tap(p, rows.at(2)); // 8203: both calls in one script
        QCOMPARE(sheets(p).size(), 1);
        QCOMPARE(sheets(p).first()->state()->attachmentNames, QStringList({"감염병 예방 수칙.hwp"}));
        closeSheets(p);

        // 8204 has no article number: nothing is asked, the tap logs.
        sites.clearRequests();
        tap(p, rows.at(3));
        QVERIFY(sites.requestsTo(kJanganInfo).isEmpty());
        QVERIFY(logged(QStringLiteral("row without an article number")));

        // 8205's page has no article block: fetched, nothing opens, nothing logged.
        debug_reports.clear();
        tap(p, rows.at(4));
        // On a loaded machine the tap's request can come after the quiet spell the tap waits for.
        QVERIFY(vopa_test::waitUntil([&] { return sites.requestsTo(kJanganInfo).size() == 1; }));
        settle(p);
        QCOMPARE(sites.requestsTo(kJanganInfo).size(), 1);
        QVERIFY(sheets(p).isEmpty());
        QVERIFY(!logged(QStringLiteral("gustureError")));
        QVERIFY(!st->isProcessing);

        // A page with the block but another status: logged, nothing opens, the mark goes off.
        sites.route("POST", kJanganInfo, [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 500;
            page.html = QStringLiteral("<div class=\"bbsV_cont\">오류</div>");
            return page;
        });
        tap(p, rows.at(1));
        // The route is taken off before the checks, because a failing QVERIFY returns from the
        // test at once and would leave the 500 page in place for the tests that follow.
        sites.unroute("POST", kJanganInfo);
        QVERIFY(logged(QStringLiteral("gustureError: 500")));
        QVERIFY(sheets(p).isEmpty());
        QVERIFY(!st->isProcessing);
    }

    void goehsPagingForm() {
        Page p = open(QStringLiteral("42"));
        Announcement_Collection_ViewState* st = p.st();
        turnPage(st, BoardKind::notice, +1);
        turnPage(st, BoardKind::notice, +1);
        settle(p);
        QCOMPARE(sites.requestsTo(kJanganList).last().formValue(QStringLiteral("currPage")), QStringLiteral("3"));
        // The current page number lives in the configuration's list form, so each turn counts on
        // from there: 1 + 1 + 1 = 3 here, 3 - 1 = 2 and 2 + 2 = 4 further down.
        QCOMPARE(s(st->siteConfig["notice_payload"], "currPage"), QStringLiteral("3"));
        QCOMPARE(titles(st->noticeRows), QStringList({"교내 안전 점검 실시 안내", "2학기 학부모 상담 주간 운영 결과"}));
        // 8206 (page 2) has no upload area: it opened without attachments before; now page 3's row.
        tap(p, st->noticeRows->first());
        const vts::SiteRequest* r = last(kJanganInfo);
        QVERIFY(r);
        QCOMPARE(r->formValue(QStringLiteral("currPage")), QString());
        QCOMPARE(r->formValue(QStringLiteral("mi")), QStringLiteral("15740"));
        QCOMPARE(r->formValue(QStringLiteral("bbsId")), QStringLiteral("8641"));
        QCOMPARE(sheets(p).size(), 1);
        closeSheets(p);
        // Page 2's row without an upload area opens with no attachments.
        turnPage(st, BoardKind::notice, -1);
        settle(p);
        QCOMPARE(st->noticeRows->first().title, QStringLiteral("학교 도서관 방학 중 개방 안내"));
        tap(p, st->noticeRows->first());
        QCOMPARE(sheets(p).size(), 1);
        QVERIFY(sheets(p).first()->state()->attachmentNames.isEmpty());
        closeSheets(p);
        // An empty page empties the board.
        turnPage(st, BoardKind::notice, +2);
        settle(p);
        // Page 4 reads as an empty list. The board must hold that empty list, not lose its list
        // altogether, so both halves are checked.
        QVERIFY(st->noticeRows && st->noticeRows->isEmpty());
    }

    void goehsBusyDropsArticles() {
        Page p = open(QStringLiteral("42"));
        Announcement_Collection_ViewState* st = p.st();
        const QList<BoardCard> rows = *st->noticeRows;
        // The home letters' page never answers: the pager holds the processing mark meanwhile.
        VopaTiming::setOverride(QStringLiteral("site.request"), 2500);
        sites.clearRequests();
        sites.stall(kJanganList);
        bool paged = false;
        // The coroutine captures nothing and takes what it needs as arguments, since arguments are
        // copied into its own frame while captures would live in the lambda object. QPointer
        // becomes null should the view state be destroyed.
        auto run = [](QPointer<Announcement_Collection_ViewState> state, bool* flag) -> QCoro::Task<void> {
            co_await state->pagerAction(BoardKind::newsletter, +1);
            *flag = true;
        };
        run(QPointer<Announcement_Collection_ViewState>(st), &paged);
        // A QCoro::Task starts running at the call and returns at its first suspension, so the
        // mark is already on here without any wait.
        QVERIFY(st->isProcessing);
        // Two quick taps: both articles are fetched, and both come while the mark is on.
        rows.at(0).onTap();
        rows.at(1).onTap();
        QVERIFY(vopa_test::waitUntil([&] { return sites.requestsTo(kJanganInfo).size() == 2; }, 8000));
        QVERIFY(vopa_test::waitUntil([&] { return paged; }, 8000));
        // A goehs tap does not hold back its request while the mark is on: it fetches the article
        // and then drops it. goesh differs and sends nothing in that case, see goeshTaps.
        QVERIFY(logged(QStringLiteral("article dropped")));
        QVERIFY(sheets(p).isEmpty());
        QVERIFY(!st->isProcessing);
        // The pager got no reply: the letters stay.
        QVERIFY(st->newsletterRows && !st->newsletterRows->isEmpty());
        VopaTiming::clearOverrides();
        // The same row opens once the mark is off, which shows that the drop came from the mark
        // and not from the article.
        tap(p, rows.at(1));
        QCOMPARE(sheets(p).size(), 1);
        closeSheets(p);
    }

    void goehsServerChecks() {
        // The site refuses a list form whose fields stand in another order, and a wrong Referer.
        Json config = boardSiteConfiguration(*boardSiteRowFor(QStringLiteral("42")), sites.httpsBase());
        // Form and headers come from the board's own configuration, so the first post is a correct
        // one, and each of the two refusals below can be put down to a single change.
        VopaFormFields fields = vopaFieldsFrom(config["notice_payload"]);
        const VopaHeaderList headers = vopaHeadersFrom(config["notice_headers"]);
        const QString url = sites.httpsBase() + kJanganList;
        // Turns the asynchronous post into a plain call that waits and gives the status. No reply
        // within the wait gives -1, which cannot be taken for a real status such as 403.
        auto post = [&](const VopaHeaderList& h, const VopaFormFields& f) {
            std::optional<VopaSiteReply> out;
            auto run = [](QString u, VopaHeaderList hh, VopaFormFields ff, std::optional<VopaSiteReply>* into) -> QCoro::Task<void> {
                *into = co_await vopaSitePost(u, hh, ff);
            };
            run(url, h, f, &out);
            vopa_test::waitUntil([&] { return out.has_value(); }, 8000);
            return out ? out->status : -1;
        };
        QCOMPARE(post(headers, fields), 200);
        std::swap(fields[0], fields[1]);
        QCOMPARE(post(headers, fields), 403);
        // The swap is undone first, so that the last post differs from the accepted one in its
        // Referer alone.
        std::swap(fields[0], fields[1]);
        VopaHeaderList wrong = headers;
        // Index 2 is the Referer: the configured order is Host, Origin, Referer, Content-Type.
        wrong[2].second = "https://elsewhere.example/";
        QCOMPARE(post(wrong, fields), 403);
    }

    void goehsOddPages() {
        Page p = open(QStringLiteral("42"));
        Announcement_Collection_ViewState* st = p.st();
        const QStringList before = titles(st->noticeRows);
        // Rows without title links: the board keeps its cards.
        sites.route("POST", kJanganList, [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.html = goehsPage(QStringLiteral("<tr><td class=\"BD_tm_none\">1</td><td class=\"ta_l\">링크 없음</td>"
                                                 "<td></td><td></td><td></td></tr>"));
            return page;
        });
        turnPage(st, BoardKind::notice, +1);
        QCOMPARE(titles(st->noticeRows), before);
        // Bytes that are no CP949 and a page cut short: the rows it has, with replacement characters.
        sites.unroute("POST", kJanganList);
        sites.route("POST", kJanganList, [](const vts::SiteRequest&) {
            // The page breaks off inside the second row's first tag, so that row has no cells to
            // read and one card is left. The undecodable bytes stand in the first row's title and
            // must not cost the row.
            vts::SitePage page;
            page.charset = "cp949";
            page.bytes = "<div class=\"BD_list\"><table><tbody><tr><td class=\"BD_tm_none\">1</td><td class=\"ta_l\">"
                         "<a data-id=\"3\">\xff\xfe\x81 \xb0\xa1</a></td><td>a</td><td>b</td><td>c</td></tr><tr><td class=\"BD_tm";
            page.contentType = "text/html; charset=euc-kr";
            return page;
        });
        turnPage(st, BoardKind::notice, +1);
        sites.unroute("POST", kJanganList);
        QCOMPARE(st->noticeRows->size(), 1);
        QVERIFY(st->noticeRows->first().title.contains(QChar(0xFFFD)));
    }

    void noReply() {
        VopaTiming::setOverride(QStringLiteral("site.request"), 1500);
        // Two stalls are needed because opening the page sends two list requests, and they must be
        // in place before open() sends them.
        sites.stall(kJanganList, 2);
        Page p = open(QStringLiteral("42"));
        QVERIFY(!p.st()->isLoading);
        // No reply leaves the optional unset, unlike an empty page, which would give an empty
        // list. Loading still has to end, or the page would wait forever.
        QVERIFY(!p.st()->noticeRows);
        QVERIFY(!p.st()->newsletterRows);
        QVERIFY(logged(QStringLiteral("no reply")));
        sites.stall(QStringLiteral("/board.list"), 2);
        Page q = open(QStringLiteral("51"));
        QVERIFY(!q.st()->isLoading);
        QVERIFY(!q.st()->noticeRows);
        VopaTiming::clearOverrides();
    }

    // ---- goesh against the site ----

    void goeshStart() {
        Page p = open(QStringLiteral("51"));
        Announcement_Collection_ViewState* st = p.st();
        QVERIFY(!st->isLoading);
        // The two requests may arrive in either order, so the targets are sorted before they are
        // compared.
        QStringList targets;
        for (const vts::SiteRequest& r : sites.requestsTo(QStringLiteral("/board.list"))) {
            targets << QString::fromUtf8(r.method + ' ' + r.target);
            QCOMPARE(r.listener, QByteArray("http"));
            QVERIFY(!r.hasHeader("Referer") && !r.hasHeader("Origin") && !r.hasHeader("Cookie"));
        }
        targets.sort();
        QCOMPARE(targets, QStringList({"GET /board.list?mcode=1312&page=1", "GET /board.list?mcode=1410&page=1"}));
        // Pinned rows first, wherever they stand; the two-class title row is left out. The notice
        // page names "euc-kr", the home-letter page nothing: both read as Korean.
        QCOMPARE(titles(st->noticeRows),
                 QStringList({"2027학년도 신입생 입학 안내", "학교 운영위원회 회의록 공개", "학생 건강검진 결과 통보",
                              "[공지] 겨울방학 중 학교 시설 개방 안내", "공지 사항 게시판 이용 안내", "링크 없는 안내 글",
                              "겨울방학 방과후학교 운영 안내"}));
        QCOMPARE(st->newsletterRows->first().title, QStringLiteral("가정통신문 제2026-61호 겨울방학 생활 안내"));
        QStringList badges;
        for (const BoardCard& c : *st->noticeRows)
            badges << c.badge;
        // The first two badges belong to the pinned rows. The fourth row is not among those at the
        // top, but its title opens with the word in square brackets. The fifth title has the same
        // word without brackets and gets no badge.
        QCOMPARE(badges, QStringList({"공지", "공지", "", "공지", "", "", ""}));
        const QList<BoardCard>& rows = *st->noticeRows;
        QCOMPARE(s(rows.at(1).row, "id"), QStringLiteral("10"));
        // A pinned goesh row without a number has no id key at all, where goehs would give an
        // empty string.
        QCOMPARE(s(rows.at(0).row, "id"), QStringLiteral("<none>"));
        QCOMPARE(s(rows.at(2).row, "author"), QStringLiteral("보건실"));
        QCOMPARE(s(rows.at(2).row, "count"), QStringLiteral("41"));
        QCOMPARE(s(rows.at(2).row, "link"), sites.httpBase() + QStringLiteral("/board.read?mcode=1410&idx=8240"));
        QCOMPARE(s(rows.at(5).row, "link"), QStringLiteral("<none>"));
        QVERIFY(!rows.at(2).row.contains("seq"));
        QList<bool> fresh;
        for (const BoardCard& c : rows)
            fresh << c.isNew;
        // The notice marks follow the same rule as in newMarks. The home letter logged below shows
        // the sum at its limit: 20261216 - 20261213 = 3, one too many to be new.
        QCOMPARE(fresh, QList<bool>({true, false, true, true, false, false, false}));
        // The home-letter reader logs today's number and the date's.
        QVERIFY(logged(QStringLiteral("20261216")));
        QVERIFY(logged(QStringLiteral("20261216")) && logged(QStringLiteral("20261213")));
        // An empty row list changes nothing.
        const QStringList before = titles(st->noticeRows);
        st->genListWiget_goesh({}, QStringLiteral("51"), QStringLiteral("NOTICE"));
        QCOMPARE(titles(st->noticeRows), before);
    }

    void goeshCellMap() {
        // A base address of its own lets the test compare full links without a running site.
        const QString hurl = QStringLiteral("http://127.0.0.1:7");
        const auto rows = goeshListRows(
            QStringLiteral("<table class=\"boardList\"><tbody>"
                           "<tr><td>15</td><td>김선생</td><td>이선생</td><td class=\"title\"><a href=\"/a?1\">제목</a></td>"
                           "<td class=\"date\">2026.12.15</td><td class=\"file\"><a href=\"/b?2\">첨부</a></td></tr>"
                           "<tr><td>14</td><td class=\"title subject\"><a href=\"/a?2\">두 갈래</a></td></tr>"
                           "<tr><td>13</td><td class=\"title\"><a href=\"@evil.example/x\">다른 곳</a></td></tr>"
                           "<tr><th>머리</th></tr>"
                           "</tbody></table>"),
            hurl, kToday);
        QVERIFY(rows);
        // The rows numbered 15 and 13 stay. Row 14 goes because its title cell has two classes,
        // and the heading row has no title cell.
        QCOMPARE(rows->size(), 2);
        const Json& r = rows->at(0);
        QCOMPARE(s(r, "id"), QStringLiteral("15"));
        // Two plain cells stand between number and title, and the later one wins as the author.
        QCOMPARE(s(r, "author"), QStringLiteral("이선생"));
        QCOMPARE(s(r, "link"), hurl + QStringLiteral("/b?2")); // the last cell with a usable link
        QCOMPARE(r["isNotice"].get<bool>(), false);
        // This is the row numbered 13. Its address starts with "@" and is refused, but only the
        // link is dropped: the row itself stays and can still be shown.
        QCOMPARE(s(rows->at(1), "link"), QStringLiteral("<none>"));
        QVERIFY(logged(QStringLiteral("article address refused")));
        // Every row without a title: nothing; no rows at all: an empty list.
        QVERIFY(!goeshListRows(QStringLiteral("<table class=\"boardList\"><tbody><tr><td class=\"title subject\">x</td></tr>"
                                              "</tbody></table>"),
                               hurl, kToday));
        QCOMPARE(goeshListRows(QStringLiteral("<table class=\"boardList\"><tbody></tbody></table>"), hurl, kToday)->size(), 0);
    }

    void goeshTaps() {
        Page p = open(QStringLiteral("51"));
        Announcement_Collection_ViewState* st = p.st();
        const QList<BoardCard> rows = *st->noticeRows;
        sites.clearRequests();
        tap(p, rows.at(2));
        // Tap and sheet together ask for the article once, not once each.
        QCOMPARE(sites.requestsTo(QStringLiteral("/board.read")).size(), 1);
        const vts::SiteRequest r = sites.requestsTo(QStringLiteral("/board.read")).first();
        QCOMPARE(r.target, QByteArray("/board.read?mcode=1410&idx=8240"));
        QVERIFY(!r.hasHeader("Referer"));
        QCOMPARE(sheets(p).size(), 1);
        _CommonDetailPageState* page = sheets(p).first()->state();
        QVERIFY(!page->preBakedContent);
        QCOMPARE(page->pageTitle, QStringLiteral("학생 건강검진 결과 통보"));
        QCOMPARE(page->articleUrl, sites.httpBase() + QStringLiteral("/board.read?mcode=1410&idx=8240"));
        QCOMPARE(page->attachmentNames, QStringList({"건강검진 결과 안내문.hwp", "검진 기관 목록.pdf"}));
        QVERIFY(page->contentText.contains(QStringLiteral("결과 통보에 대하여")));
        closeSheets(p);
        // "#none": no link; the tap asks nothing and leaves the mark clear.
        sites.clearRequests();
        tap(p, rows.at(5));
        QVERIFY(sites.requests().isEmpty());
        QVERIFY(!st->isProcessing);
        // While an article is being fetched, another tap sends nothing at all.
        VopaTiming::setOverride(QStringLiteral("site.request"), 1500);
        sites.stall(QStringLiteral("/board.read"));
        rows.at(0).onTap();
        // The mark is on as soon as onTap() returns, before any reply. The second tap below meets
        // it and gives up before sending, so the site counts one request and not two.
        QVERIFY(st->isProcessing);
        rows.at(1).onTap();
        QVERIFY(vopa_test::waitUntil([&] { return !st->isProcessing; }, 8000));
        QCOMPARE(sites.requestsTo(QStringLiteral("/board.read")).size(), 1);
        QVERIFY(sheets(p).isEmpty());
        VopaTiming::clearOverrides();
        // Another status: logged, nothing opens.
        sites.route("GET", QStringLiteral("/board.read"), [](const vts::SiteRequest&) {
            vts::SitePage page;
            page.status = 404;
            return page;
        });
        tap(p, rows.at(1));
        sites.unroute("GET", QStringLiteral("/board.read"));
        QVERIFY(logged(QStringLiteral("gustureError: 404")));
        QVERIFY(sheets(p).isEmpty());
        // The home letters' page without a charset: read by the Korean locale's default.
        QCOMPARE(getCharset(QByteArray("text/html"), QLocale(QLocale::Korean, QLocale::SouthKorea)), QStringLiteral("euc-kr"));
        tap(p, st->newsletterRows->first());
        QCOMPARE(sheets(p).size(), 1);
        QCOMPARE(sheets(p).first()->state()->attachmentNames, QStringList({"겨울방학 생활 안내문.hwp"}));
        closeSheets(p);
    }

    void goeshFailures() {
        Page p = open(QStringLiteral("51"));
        Announcement_Collection_ViewState* st = p.st();
        const QStringList notices = titles(st->noticeRows), letters = titles(st->newsletterRows);
        // A page with no rows changes nothing; a home-letter page of another status logs.
        sites.route("GET", QStringLiteral("/board.list"), [](const vts::SiteRequest& r) {
            vts::SitePage page;
            // One route answers both boards, as they share a path and differ in mcode: 1312, the
            // home letters, gets the 503 and the notices get a good status with an empty table.
            if (r.query.queryItemValue(QStringLiteral("mcode")) == QLatin1String("1312"))
                page.status = 503;
            page.html = QStringLiteral("<table class=\"boardList\"><tbody></tbody></table>");
            return page;
        });
        turnPage(st, BoardKind::notice, +1);
        turnPage(st, BoardKind::newsletter, +1);
        // From here the site serves its own pages again. The notices had already moved to page 2
        // although their cards stayed, so the turn by 0 below asks for that same page once more
        // and now gets its rows.
        sites.unroute("GET", QStringLiteral("/board.list"));
        QCOMPARE(titles(st->noticeRows), notices);
        QCOMPARE(titles(st->newsletterRows), letters);
        QVERIFY(logged(QStringLiteral("uriError : 503")));
        // Page 2 of the notices: the rest of the board.
        turnPage(st, BoardKind::notice, +0);
        QCOMPARE(titles(st->noticeRows), QStringList({"동아리 발표회 개최 결과", "교복 물려주기 행사 결과"}));
    }

    // ---- how it looks ----

    void renderings_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("showWriter");
        // Between them the rows cover three groups, two window sizes, and cards with and without
        // the writer.
        QTest::newRow("goehs phone") << "42" << QSize(390, 844) << true;
        QTest::newRow("goehs wide no writer") << "42" << QSize(1280, 960) << false;
        QTest::newRow("goeas phone") << "53" << QSize(390, 844) << true;
        QTest::newRow("goesh phone") << "51" << QSize(390, 844) << true;
        QTest::newRow("goesh wide") << "51" << QSize(1280, 960) << false;
    }
    void renderings() {
        QFETCH(QString, group);
        QFETCH(QSize, size);
        QFETCH(bool, showWriter);
        Page p = open(group, size, showWriter);
        // The data row's name becomes part of the file name, so its blanks are replaced: "goehs
        // phone" gives board_goehs_phone.png in the temporary directory. The next run writes over
        // it.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(p.host->grab().save(QDir::temp().filePath(QStringLiteral("board_%1.png").arg(tag))));
        QList<QWidget*> shown = cards(p, "noticeBoard");
        QVERIFY(!shown.isEmpty());
        // The writer's label must be absent when it is switched off, not just empty. The first
        // card is taken as a sample for the board.
        const bool anyAuthor = !shown.first()->findChildren<QWidget*>(QStringLiteral("boardRowAuthor")).isEmpty();
        QCOMPARE(anyAuthor, showWriter);
        if (group == QLatin1String("42")) {
            tap(p, p.st()->noticeRows->first());
            QCOMPARE(sheets(p).size(), 1);
            QCoreApplication::processEvents();
            // The open sheet gets 300 ms in the event loop before the picture is taken.
            QTest::qWait(300);
            QVERIFY(p.host->window()->grab().save(QDir::temp().filePath(QStringLiteral("board_%1_article.png").arg(tag))));
            closeSheets(p);
        }
    }
};

// The test class sits in a .cpp file and uses Q_OBJECT, so the moc file made from it has to be
// included after the class, as the next line does. Without it the class's meta-object, through
// which Qt Test finds the slots, would be missing at link time.
VOPA_TEST_MAIN(TestGoehsGoesh)
#include "tst_announcement_goehs_goesh.moc"
