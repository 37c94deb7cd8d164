/*
 * Serves a school site to test clients: board lists, posts, a month calendar and attachments, all
 * built from JSON and answered as HTML or bytes. installJneSite binds the routes to one shared
 * JnePages, whose methods read and change the state kept in JneSite. A client normally opens the
 * intro page first, because that is where session cookies are handed out and recorded. Posts to
 * the list, article and calendar pages then have to match an expected browser request in headers,
 * form fields and cookies, and are answered with 403 otherwise. GET requests to those three pages
 * skip these checks.
 */
#include "testserver/site/board_jne_site.h"

#include "testserver/site/board_fixture.h"
#include "testserver/site/site_server.h"

#include <QDate>
#include <QUrl>

// The pages of the jne school site, from the "jne" section of the board fixture.

namespace vts {

namespace {

using Json = nlohmann::ordered_json;
using boardfix::esc;
using boardfix::pageRows;
using boardfix::section;
using boardfix::str;

// These paths serve both as routes and as parts of the Referer that the posts are compared with,
// so changing one changes what a client must send.
const QString kSys = QStringLiteral("/mokpojoongang_hs");
const QString kList = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttList.do");
const QString kInfo = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttInfo.do");
const QString kCalendar = QStringLiteral("/mokpojoongang_hs/schl/sv/schdulView/schdulCalendarView.do");
const QByteArray kAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/120.0.0.0 Safari/537.36";

// The order counts as well as the names: refusal compares this list with the posted field names
// one by one, so a missing, extra, repeated or moved field is refused.
const QStringList kListFields = {"currPage",     "replyAt",    "sysId",      "adit15Column", "dtaCstdyPd", "adit18Column",
                                 "bbsTy",        "customId",   "dtaCstdyAt", "adit17Column", "newHour",    "noticeAt",
                                 "authorTy",     "deleteListAt", "answerTy", "mi",           "listUseAt",  "manageAt",
                                 "xssChk",       "cvplAt",     "confmUseAt", "adit19Column", "maxSn",      "useAt",
                                 "adit16Column", "minSn",      "bbsId"};
const QStringList kInfoFields = {"nttSn", "sysId", "mi", "bbsId"};

// The browser headers the site insists on, in order, with their values (Referer apart).
const QList<QPair<QByteArray, QByteArray>> kHeaders = {
    {"X-Requested-With", "XMLHttpRequest"},
    {"Referer", {}},
    {"User-Agent", kAgent},
    {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
    {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
               "application/signed-exchange;v=b3;q=0.7"},
    {"Accept-Language", "ko-KR,ko;q=0.9,en;q=0.8"},
    {"Accept-Encoding", "gzip, deflate, br"},
    {"Cache-Control", "no-cache"},
    {"Pragma", "no-cache"},
    {"Sec-Ch-Ua", "\"Not_A Brand\";v=\"8\", \"Chromium\";v=\"120\", \"Google Chrome\";v=\"120\""},
    {"Sec-Ch-Ua-Mobile", "?0"},
    {"Sec-Ch-Ua-Platform", "\"macOS\""},
    {"Sec-Fetch-Dest", "document"},
    {"Sec-Fetch-Mode", "navigate"},
    {"Sec-Fetch-Site", "same-origin"},
    {"Sec-Fetch-User", "?1"},
    {"Upgrade-Insecure-Requests", "1"},
};

// Only a JSON true counts. A missing key, a null, the number 1 or the string "true" all read as
// no.
bool yes(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A missing key or a value of another type reads as an empty array, so callers can loop without
// checking. The empty array is static because the function returns a reference that has to outlive
// the call.
const Json& arrayOf(const Json& o, const char* key) {
    static const Json none = Json::array();
    const auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : none;
}

// The reason is escaped here, so callers pass plain text, including text that came from the
// request.
SitePage status(int code, const QString& why) {
    SitePage page;
    page.status = code;
    page.html = QStringLiteral("<html><body><h1>%1</h1></body></html>").arg(esc(why));
    return page;
}

// The Referer has to carry the scheme and host of the listener the request came in on, so a
// request over https is measured against the https base.
QString base(const SchoolSiteServer& server, const SiteRequest& r) {
    return r.listener == "https" ? server.httpsBase() : server.httpBase();
}

// Each part is cut at its first equals sign, so "a=b=c" gives the name a and the value b=c. Parts
// with no name or no equals sign are skipped, and a repeated name keeps its last value.
QHash<QByteArray, QByteArray> cookiesOf(const SiteRequest& r) {
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray& part : r.header("Cookie").split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            out.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return out;
}

// Keeps the posted order and any duplicates, which is what lets refusal check the form by a plain
// list comparison.
QStringList fieldNames(const SiteRequest& r) {
    QStringList names;
    for (const auto& [k, v] : r.form)
        names << k;
    return names;
}

// Returns the first board whose "mi" matches, or null. The pointer refers into the loaded fixture,
// not to a copy, so it is only good while that JSON stays in place.
const Json* boardOf(const Json& site, const QString& mi) {
    for (const Json& b : arrayOf(site, "boards"))
        if (str(b, "mi") == mi)
            return &b;
    return nullptr;
}

// The key is the word key followed by the file's code, the same form that uploadCall writes into
// the article: code 77 is found by key77. Both places must change together.
const Json* fileByKey(const Json& site, const QString& key) {
    for (const Json& f : arrayOf(site, "files"))
        if (QStringLiteral("key") + str(f, "code") == key)
            return &f;
    return nullptr;
}

// The title is escaped here but the body goes in as it is, so callers must escape any text inside
// it. Both values are filled in by one arg call, so a percent sign in the title is not taken for a
// placeholder.
QString htmlPage(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"UTF-8\"><title>%1</title></head><body>"
                          "<div id=\"wrap\"><header><h1>목포중앙고등학교</h1></header><main id=\"contents\">%2</main>"
                          "<footer><p>전라남도 가상시 바다로 84</p></footer></div></body></html>")
        .arg(esc(title), body);
}

} // namespace

// The pages, with the site's state beside them.
struct JnePages {
    // A reference, so the const methods below can still change the site's counters and sessions,
    // and copies of this struct would share them. The JneSite has to outlive it.
    JneSite& site;

    const Json& fixture() const { return section(site.m_server, "jne"); }

    // Stamps the site's content encoding on a page. List, article and calendar answers pass
    // through here, error pages included; the intro, downloads and reset pages do not.
    SitePage finish(SitePage page) const {
        page.contentEncoding = site.m_encoding;
        return page;
    }

    // Uses up one pending reset per call. With the counter at 2, the next two requests to the
    // list, article or calendar are dropped, in whatever mix, and the third is answered.
    bool dropped() const {
        if (site.m_resets <= 0)
            return false;
        --site.m_resets;
        return true;
    }

    // Opens a session unless the mode is none, in which case the page comes without cookies and
    // the counter stays as it is.
    SitePage intro() const {
        SitePage page;
        page.html = htmlPage(QStringLiteral("목포중앙고등학교"), QStringLiteral("<p>목포중앙고등학교 누리집에 오신 것을 환영합니다.</p>"));
        if (site.m_intro == JneSite::Intro::none)
            return page;
        ++site.m_opened;
        // The counter makes each id distinct. When it reaches 1, the first part is 0x51 + 1 = 0x52
        // and the id is 52A7C3E1; the matching WAF value would be waf1e9d0.
        const QString id = QStringLiteral("%1A7C3E%2").arg(0x51 + site.m_opened, 2, 16, QLatin1Char('0')).arg(site.m_opened).toUpper();
        const QString waf = site.m_intro == JneSite::Intro::sessionAndWaf ? QStringLiteral("waf%1e9d0").arg(site.m_opened)
                                                                          : QString();
        // Records the session together with the WAF value it must come back with. An empty value
        // means that the session cookie alone is enough.
        site.m_live.insert(id, waf);
        page.setCookies << ("JSESSIONID=" + id.toLatin1() + "; Path=/mokpojoongang_hs; Secure; HttpOnly");
        if (!waf.isEmpty())
            page.setCookies << ("WAF=" + waf.toLatin1() + "; Expires=Thu, 17 Dec 2026 09:00:00 GMT; Path=/; Secure");
        return page;
    }

    // Why the site refuses a board post, or nothing.
    std::optional<QString> refusal(const SiteRequest& r, const QString& referer, const QStringList& fields) const {
        // Host, Content-Length, Connection and Cookie are left out of the comparison, since HTTP
        // clients usually add them on their own and in their own place. The cookies are checked
        // separately below.
        QList<QPair<QByteArray, QByteArray>> sent;
        for (const auto& h : r.headers)
            if (h.first.compare("Host", Qt::CaseInsensitive) != 0 && h.first.compare("Content-Length", Qt::CaseInsensitive) != 0 &&
                h.first.compare("Connection", Qt::CaseInsensitive) != 0 && h.first.compare("Cookie", Qt::CaseInsensitive) != 0)
                sent << h;
        // The count is checked first, which also keeps the index into kHeaders within range in the
        // loop below.
        if (sent.size() != kHeaders.size())
            return QStringLiteral("headers");
        // Names must match in exact case and position. The Referer entry in kHeaders is empty and
        // only holds the place; its value comes from the caller. For a wrong value the header's
        // name is returned, so the 403 page tells which one differed.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (sent.at(i).first != kHeaders.at(i).first)
                return QStringLiteral("header order");
            const QByteArray want = kHeaders.at(i).first == "Referer" ? referer.toUtf8() : kHeaders.at(i).second;
            if (sent.at(i).second != want)
                return QString::fromLatin1(kHeaders.at(i).first);
        }
        if (fieldNames(r) != fields)
            return QStringLiteral("form");
        const QHash<QByteArray, QByteArray> cookies = cookiesOf(r);
        const QString id = QString::fromUtf8(cookies.value("JSESSIONID"));
        if (id.isEmpty() || !site.m_live.contains(id))
            return QStringLiteral("session");
        // Runs only after the session is known to be live. A session recorded without a WAF value
        // skips this test.
        if (const QString waf = site.m_live.value(id); !waf.isEmpty() && QString::fromUtf8(cookies.value("WAF")) != waf)
            return QStringLiteral("WAF");
        return std::nullopt;
    }

    // A pinned row shows the notice label in place of its number. A row marked noLink has a bare
    // title with no data-id, so a client cannot learn its code from the list. The file icon
    // depends only on the "files" array being non-empty, not on whether its codes are known.
    QString row(const Json& r) const {
        const QString number = yes(r, "pinned") ? QStringLiteral("<span class=\"bbs_notice\">공지</span>") : esc(str(r, "num"));
        const QString title = yes(r, "noLink")
                                  ? esc(str(r, "title"))
                                  : QStringLiteral("<a href=\"#\" data-id=\"%1\" onclick=\"return false;\">%2</a>")
                                        .arg(esc(str(r, "code")), esc(str(r, "title")));
        const QString files = arrayOf(r, "files").empty() ? QString() : QStringLiteral(" <img src=\"/img/file.gif\" alt=\"첨부파일\">");
        return QStringLiteral("<tr%1><td class=\"num\">%2</td><td class=\"subject\">%3%4</td><td><em>작성자</em> %5</td>"
                              "<td><em>등록일</em> %6</td><td><em>조회수</em> %7</td></tr>")
            .arg(yes(r, "pinned") ? QStringLiteral(" class=\"notice\"") : QString(), number, title, files,
                 esc(str(r, "author")), esc(str(r, "date")), esc(str(r, "count")));
    }

    SitePage listPage(const Json& board, int page) const {
        QString rows;
        for (const Json* r : pageRows(board, page))
            rows += row(*r);
        // A page without rows still gets one table row, spanning the five columns, that says there
        // are no posts.
        if (rows.isEmpty())
            rows = QStringLiteral("<tr><td colspan=\"5\" class=\"empty\">등록된 게시물이 없습니다.</td></tr>");
        SitePage p;
        p.html = htmlPage(str(board, "name"), QStringLiteral("<div class=\"bbs_ListA\"><table><caption>%1 목록</caption><thead>"
                                                             "<tr><th>번호</th><th>제목</th><th>작성자</th><th>등록일</th>"
                                                             "<th>조회수</th></tr></thead><tbody>%2</tbody></table></div>")
                                                  .arg(esc(str(board, "name")), rows));
        return p;
    }

    // The pending reset is taken before anything else, so even a request that would be refused
    // uses one up. Any method other than GET is treated as a post.
    SitePage list(const SiteRequest& r) const {
        if (dropped())
            return resetPage();
        if (r.method == "GET") {
            // Without its form the address shows the first page of the notices.
            const Json* board = boardOf(fixture(), QStringLiteral("110212"));
            return finish(board ? listPage(*board, 1) : status(404, QStringLiteral("게시판이 없습니다")));
        }
        const QString mi = r.formValue(QStringLiteral("mi"));
        // The expected Referer is built from the posted mi, used twice: for 110212 it ends in
        // ?mi=110212&bbsId=110212.
        const QString referer = base(site.m_server, r) + kList + QStringLiteral("?mi=%1&bbsId=%1").arg(mi);
        if (auto why = refusal(r, referer, kListFields))
            return finish(status(403, QStringLiteral("접근이 거부되었습니다 (%1)").arg(*why)));
        const Json* board = boardOf(fixture(), mi);
        // The board is named by mi, but bbsId has to repeat it, and both bbsTy and adit15Column
        // have to carry the board's type. A mismatch gives the same 404 as an unknown board.
        if (!board || r.formValue(QStringLiteral("bbsId")) != mi || r.formValue(QStringLiteral("bbsTy")) != str(*board, "type") ||
            r.formValue(QStringLiteral("adit15Column")) != str(*board, "type"))
            return finish(status(404, QStringLiteral("게시판이 없습니다")));
        // A currPage that is not a number becomes 0 here and is passed on as such.
        return finish(listPage(*board, r.formValue(QStringLiteral("currPage")).toInt()));
    }

    // For code 77 the call carries the path /upload/mokpojoongang_hs/77.bin and the key key77, and
    // fileDown later expects exactly these, along with the name. A single arg call fills all the
    // places, so a name containing %3 is left alone.
    static QString uploadCall(const Json& f) {
        // Script text: the names go in as they are (a script is not HTML-escaped).
        return QStringLiteral("RAONKUPLOAD.AddUploadedFile('%1', '%2', '/upload/mokpojoongang_hs/%1.bin', '%3', 'key%1', 'raonk1');")
            .arg(str(f, "code"), str(f, "name"), str(f, "size"));
    }

    const Json* fileOf(const QString& code) const {
        for (const Json& f : arrayOf(fixture(), "files"))
            if (str(f, "code") == code)
                return &f;
        return nullptr;
    }

    SitePage article(const SiteRequest& r) const {
        if (dropped())
            return resetPage();
        // A plain GET gets an error text with status 200, so a client cannot tell from the status
        // alone that it received no article.
        if (r.method == "GET")
            return finish(status(200, QStringLiteral("잘못된 접근입니다.")));
        const QString mi = r.formValue(QStringLiteral("mi"));
        // The article expects the list's address as Referer, not its own, as if the reader had
        // come from the board.
        const QString referer = base(site.m_server, r) + kList + QStringLiteral("?mi=%1&bbsId=%1").arg(mi);
        if (auto why = refusal(r, referer, kInfoFields))
            return finish(status(403, QStringLiteral("접근이 거부되었습니다 (%1)").arg(*why)));
        const Json* board = boardOf(fixture(), mi);
        const QString sn = r.formValue(QStringLiteral("nttSn"));
        const Json* post = nullptr;
        // There is no early exit, so if two rows share a code the last one is shown. An unknown
        // board leaves post null and ends in the same 404 as an unknown post.
        if (board)
            for (const Json& p : arrayOf(*board, "rows"))
                if (str(p, "code") == sn)
                    post = &p;
        if (!post)
            return finish(status(404, QStringLiteral("게시물이 없습니다")));
        QString body;
        for (const Json& p : arrayOf(*post, "body"))
            if (p.is_string())
                body += QStringLiteral("<p>%1</p>").arg(esc(QString::fromStdString(p.get<std::string>())));
        if (const QString image = str(*post, "image"); !image.isEmpty())
            body += QStringLiteral("<p><img src=\"%1\" alt=\"\"></p>").arg(esc(image));
        // The post lists file codes, and the details come from the fixture's "files" array. Codes
        // not found there, and entries that are not strings, are left out.
        QStringList calls;
        for (const Json& code : arrayOf(*post, "files"))
            if (const Json* f = code.is_string() ? fileOf(QString::fromStdString(code.get<std::string>())) : nullptr)
                calls << uploadCall(*f);
        QString scripts;
        // Two layouts for clients to cope with: all calls in one script after Init, or one script
        // per file without Init. With no files the first still writes its script, while the second
        // writes nothing.
        if (yes(*post, "oneScript"))
            scripts = QStringLiteral("<script>\nRAONKUPLOAD.Init();\n%1\n</script>").arg(calls.join(QStringLiteral("\n")));
        else
            for (const QString& c : calls)
                scripts += QStringLiteral("<script>\n%1\n</script>").arg(c);
        // The body and scripts are already markup and go in unescaped; the other fields are
        // escaped here. One arg call fills all six, so percent signs in a post's text stay as they
        // are.
        const QString view = QStringLiteral("<div class=\"bbs_ViewA\"><h3>%1</h3><ul class=\"bbsV_data\"><li><strong>작성자</strong> %2</li>"
                                            "<li><strong>등록일</strong> %3</li><li><strong>조회수</strong> %4</li></ul>"
                                            "<div class=\"bbsV_cont\">%5</div><div class=\"bbsV_file\">%6</div></div>")
                                 .arg(esc(str(*post, "title")), esc(str(*post, "author")), esc(str(*post, "date")),
                                      esc(str(*post, "count")), body, scripts);
        SitePage page;
        page.html = htmlPage(str(*post, "title"), view);
        return finish(page);
    }

    // Expects a valid year and month; calendar checks posted ones before calling.
    SitePage calendarPage(int year, int month) const {
        const QDate first(year, month, 1);
        QHash<int, QList<const Json*>> byDay;
        for (const Json& d : arrayOf(fixture(), "schedule")) {
            // A date that cannot be read gives year 0, which matches no valid month, so such an
            // entry is skipped.
            const QDate date = QDate::fromString(str(d, "date"), Qt::ISODate);
            if (date.year() == year && date.month() == month)
                byDay[date.day()] << &d;
        }
        QString weeks = QStringLiteral("<tr>");
        // Qt counts Monday as 1 and Sunday as 7, so the remainder gives the blank cells before day
        // 1: none for a Sunday, three for a Wednesday.
        const int lead = first.dayOfWeek() % 7; // weeks from Sunday
        for (int i = 0; i < lead; ++i)
            weeks += QStringLiteral("<td class=\"blank\"></td>");
        for (int day = 1; day <= first.daysInMonth(); ++day) {
            QString links;
            for (const Json* d : byDay.value(day)) {
                QString inner;
                // An entry may have a button, a span, both or neither; its calLink div is written
                // in each case.
                if (d->contains("button"))
                    inner += QStringLiteral("<button type=\"button\">%1</button>").arg(esc(str(*d, "button")));
                if (d->contains("span"))
                    inner += QStringLiteral("<span>%1</span>").arg(esc(str(*d, "span")));
                links += QStringLiteral("<div class=\"calLink\">%1</div>").arg(inner);
            }
            weeks += QStringLiteral("<td class=\"selectDay\"><em>%1</em>%2</td>").arg(day).arg(links);
            // With three blank cells, day 4 fills the seventh and a new row starts. The last day
            // is excluded so that a month ending on a Saturday does not leave an empty row.
            if ((lead + day) % 7 == 0 && day != first.daysInMonth())
                weeks += QStringLiteral("</tr><tr>");
        }
        weeks += QStringLiteral("</tr>");
        SitePage page;
        // These arg calls are chained, and each one scans the text again, so the weeks go in last:
        // a %2 inside an event name would otherwise be replaced. The month appears twice, as 3 in
        // the hidden field and as 03 in the heading.
        page.html = htmlPage(QStringLiteral("학사일정"),
                             QStringLiteral("<div class=\"calendar\"><form id=\"calForm\"><input type=\"hidden\" id=\"schdulYear\" "
                                            "name=\"schdulYear\" value=\"%1\"><input type=\"hidden\" id=\"schdulMonth\" "
                                            "name=\"schdulMonth\" value=\"%2\"></form><h3 class=\"calTit\">%1.%3</h3><table>"
                                            "<thead><tr><th>일</th><th>월</th><th>화</th><th>수</th><th>목</th><th>금</th>"
                                            "<th>토</th></tr></thead><tbody>%4</tbody></table></div>")
                                 .arg(year)
                                 .arg(month)
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(weeks));
        return page;
    }

    SitePage calendar(const SiteRequest& r) const {
        if (dropped())
            return resetPage();
        // The site's own month: the fixture's "current" (yyyy-MM).
        const QDate current = QDate::fromString(str(fixture(), "currentMonth") + QStringLiteral("-01"), Qt::ISODate);
        if (r.method == "GET")
            return finish(calendarPage(current.year(), current.month()));
        const QString referer = base(site.m_server, r) + kCalendar + QStringLiteral("?mi=10205208");
        const QStringList names = fieldNames(r);
        // Two forms are accepted: mi alone for the current month, or mi with year and month. Any
        // other number of fields is held against the three names and so refused.
        const QStringList fields = names.size() == 1 ? QStringList{"mi"} : QStringList{"mi", "schdulYear", "schdulMonth"};
        if (auto why = refusal(r, referer, fields))
            return finish(status(403, QStringLiteral("접근이 거부되었습니다 (%1)").arg(*why)));
        if (r.formValue(QStringLiteral("mi")) != QLatin1String("10205208"))
            return finish(status(404, QStringLiteral("메뉴가 없습니다")));
        int year = current.year(), month = current.month();
        if (names.size() == 3) {
            year = r.formValue(QStringLiteral("schdulYear")).toInt();
            month = r.formValue(QStringLiteral("schdulMonth")).toInt();
            // Text that is not a number becomes 0, so it fails here just as month 13 does.
            if (!QDate(year, month, 1).isValid())
                return finish(status(400, QStringLiteral("잘못된 달입니다")));
        }
        return finish(calendarPage(year, month));
    }

    static SitePage resetPage() {
        SitePage page;
        page.resetConnection = true;
        return page;
    }

    // An attachment of an article: the session's cookies and a User-Agent, else 403.
    SitePage fileDown(const SiteRequest& r) const {
        // The server has a download handler of its own for requests without a fileKey, so those
        // are passed on to it untouched. Only keyed downloads are checked against this site's
        // sessions.
        const QString key = r.query.queryItemValue(QStringLiteral("fileKey"), QUrl::FullyDecoded);
        if (key.isEmpty())
            return site.m_server.fileDown(r);
        const QHash<QByteArray, QByteArray> cookies = cookiesOf(r);
        const QString id = QString::fromUtf8(cookies.value("JSESSIONID"));
        // The same session and WAF rule as for posts, but without the header order: any non-empty
        // User-Agent will do.
        const bool live = !id.isEmpty() && site.m_live.contains(id) &&
                          (site.m_live.value(id).isEmpty() || QString::fromUtf8(cookies.value("WAF")) == site.m_live.value(id));
        if (!live || r.header("User-Agent").isEmpty())
            return status(403, QStringLiteral("접근이 거부되었습니다"));
        const Json* f = fileByKey(fixture(), key);
        // Key, name and path must all belong to the same file. The values are compared fully
        // decoded, because the fixture holds names in plain text while the query carries them
        // percent-encoded.
        if (!f || r.query.queryItemValue(QStringLiteral("fileName"), QUrl::FullyDecoded) != str(*f, "name") ||
            r.query.queryItemValue(QStringLiteral("filePath"), QUrl::FullyDecoded) !=
                QStringLiteral("/upload/mokpojoongang_hs/%1.bin").arg(str(*f, "code")))
            return status(404, QStringLiteral("파일이 없습니다"));
        SitePage page;
        page.contentType = "application/octet-stream";
        page.declareCharset = false;
        page.bytes = str(*f, "content").toUtf8();
        // The suggested name is built from the code, such as 77.bin, so the real name has to be
        // taken from the article.
        page.headers.append({"Content-Disposition", "attachment; filename=\"" + str(*f, "code").toLatin1() + ".bin\""});
        return page;
    }
};

// The server is the QObject parent and so deletes this object. The object name is what of()
// searches by, so the two strings must stay equal.
JneSite::JneSite(SchoolSiteServer& server) : QObject(&server), m_server(server) {
    setObjectName(QStringLiteral("jneSite"));
}

// Returns null if the site has not been installed on this server.
JneSite* JneSite::of(SchoolSiteServer& server) { return server.findChild<JneSite*>(QStringLiteral("jneSite")); }

void installJneSite(SchoolSiteServer& server) {
    JneSite* site = JneSite::of(server);
    // An existing site is kept, so installing again does not lose its sessions or settings.
    if (!site)
        site = new JneSite(server);
    // The handlers share ownership of the pages, which therefore live as long as any of them is
    // registered.
    auto pages = std::make_shared<JnePages>(JnePages{*site});
    server.route("GET", kSys + QStringLiteral("/intro.do"), [pages](const SiteRequest&) { return pages->intro(); });
    server.route("*", kList, [pages](const SiteRequest& r) { return pages->list(r); });
    server.route("*", kInfo, [pages](const SiteRequest& r) { return pages->article(r); });
    server.route("*", kCalendar, [pages](const SiteRequest& r) { return pages->calendar(r); });
    server.route("GET", QStringLiteral("/common/file/fileDown.do"), [pages](const SiteRequest& r) { return pages->fileDown(r); });
}

} // namespace vts
