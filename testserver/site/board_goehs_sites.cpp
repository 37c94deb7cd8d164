/*
 * Serves two groups of school boards from the fixture: one answers form posts and checks their
 * fields and headers strictly, the other answers plain GET requests by query. Each request goes
 * from its route to a list or article builder, which finds the board or post, renders it and
 * passes the markup on with the board's charset settings. Flags on the fixture's rows and posts
 * switch single parts of the markup, so one builder can produce the variants a client has to cope
 * with. File links written into the articles lead back to download routes registered by the same
 * install function.
 */
#include "testserver/site/board_goehs_sites.h"

#include "testserver/site/board_fixture.h"
#include "testserver/site/site_server.h"

#include <QUrl>

// The boards of the goehs_as / goeas sites (form posts answered by board and page, EUC-KR pages) and
// of the goesh sites (plain list pages by GET), made from the "goehs" and "goesh" sections of the
// board fixture.

namespace vts {

namespace {

using Json = nlohmann::ordered_json;
using boardfix::esc;
using boardfix::pageRows;
using boardfix::section;
using boardfix::str;

// Only a real JSON true counts. An absent key, a 1 or the text "true" all mean no, so a flag can
// be left out of the fixture.
bool yes(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Gives an empty array when the section has no boards, so callers can loop over the result without
// a check. It is static because a reference to it is returned.
const Json& boardsOf(const Json& family) {
    static const Json none = Json::array();
    const auto it = family.find("boards");
    return it != family.end() && it->is_array() ? *it : none;
}

// Returns the board along with the post, since the article pages need the board's charset and
// goehsArticle also compares it. Either both pointers are set or both are null. The first match
// over all boards wins, so codes have to be unique within the family.
std::pair<const Json*, const Json*> postOf(const Json& family, const QString& code) {
    for (const Json& b : boardsOf(family))
        if (const auto rows = b.find("rows"); rows != b.end() && rows->is_array())
            for (const Json& r : *rows)
                if (str(r, "code") == code)
                    return {&b, &r};
    return {nullptr, nullptr};
}

// Null means the code is unknown, and the callers treat that differently: download answers 404,
// goeshArticle leaves the file out and uploadCall writes empty texts.
const Json* fileOf(const Json& family, const QString& code) {
    if (const auto files = family.find("files"); files != family.end() && files->is_array())
        for (const Json& f : *files)
            if (str(f, "code") == code)
                return &f;
    return nullptr;
}

SitePage status(int code, const QString& why) {
    SitePage page;
    page.status = code;
    page.html = QStringLiteral("<html><body><h1>%1</h1></body></html>").arg(esc(why));
    return page;
}

// Takes finished markup and adds the board's charset, UTF-8 if none is given. "declare" has three
// states: true or false sets whether the charset is declared, and leaving it out keeps the page's
// default.
SitePage korean(const Json& board, QString html) {
    SitePage page;
    page.charset = str(board, "charset").isEmpty() ? QByteArray("utf-8") : str(board, "charset").toLatin1();
    if (const auto d = board.find("declare"); d != board.end() && d->is_boolean())
        page.declareCharset = d->get<bool>();
    page.html = std::move(html);
    return page;
}

// The image path is used as the fixture gives it, with no base put in front, and follows the text.
QString paragraphs(const Json& post) {
    QString out;
    if (const auto body = post.find("body"); body != post.end() && body->is_array())
        for (const Json& p : *body)
            if (p.is_string())
                out += QStringLiteral("<p>%1</p>").arg(esc(QString::fromStdString(p.get<std::string>())));
    if (const QString image = str(post, "image"); !image.isEmpty())
        out += QStringLiteral("<p><img src=\"%1\" alt=\"\"></p>").arg(esc(image));
    return out;
}

// Collects the codes in the post's order without looking them up, so a code may turn out to have
// no file behind it.
QStringList fileCodes(const Json& post) {
    QStringList out;
    if (const auto files = post.find("files"); files != post.end() && files->is_array())
        for (const Json& f : *files)
            if (f.is_string())
                out << QString::fromStdString(f.get<std::string>());
    return out;
}

// The content goes out as raw bytes with no charset, under the file's code as its name rather than
// its display name.
SitePage download(const Json& family, const QString& code) {
    const Json* f = fileOf(family, code);
    if (!f)
        return status(404, QStringLiteral("파일이 없습니다"));
    SitePage page;
    page.contentType = "application/octet-stream";
    page.declareCharset = false;
    page.bytes = str(*f, "content").toUtf8();
    page.headers.append({"Content-Disposition", "attachment; filename=\"" + code.toLatin1() + "\""});
    return page;
}

// ---- goehs_as / goeas ----

const QStringList kListFields = {"currPage", "listUseAt", "excpClsdrMberId", "manageAt", "xssChk",  "confmUseAt",
                                 "sysId",    "menuTy",    "cntntsId",        "bbsTy",    "newHour", "maxSn",
                                 "noticeAt", "menuId",    "mi",              "useAt",    "minSn",   "bbsId"};
// These names are compared as a whole list with the ones sent, so a field that is missing, extra,
// repeated or out of order refuses the request. Changing the order here changes what a client has
// to send.
const QStringList kArticleFields = {"mi",         "bbsId",        "bbsPrpos",   "nttSn",      "chgSttus", "nttSttus",
                                    "nttSttusDt", "reportResn",   "reportId",   "upperNttSnAt", "selectType",
                                    "searchCate", "currPage",     "searchType", "searchValue", "baseSn",   "listCo"};

// Keeps the order and any repeats, and leaves the values out: the form check is about which fields
// are sent, not what they hold.
QStringList fieldNames(const SiteRequest& r) {
    QStringList names;
    for (const auto& [k, v] : r.form)
        names << k;
    return names;
}

// The headers a goehs endpoint insists on; the refusal names what was wrong.
std::optional<QString> goehsRefusal(const SiteRequest& r, const QString& base, const QString& referer) {
    // The base needs an explicit port, because QUrl::port() returns -1 without one and Host would
    // then never match. The checks run in a fixed order and the first failure is the one named, so
    // a request with a wrong Host and a wrong Referer reports only Host.
    const QUrl url(base);
    if (r.header("Content-Type") != "application/x-www-form-urlencoded; charset=UTF-8")
        return QStringLiteral("Content-Type");
    if (QString::fromUtf8(r.header("Host")) != url.host() + QLatin1Char(':') + QString::number(url.port()))
        return QStringLiteral("Host");
    if (QString::fromUtf8(r.header("Origin")) != base + QLatin1Char('/'))
        return QStringLiteral("Origin");
    if (QString::fromUtf8(r.header("Referer")) != referer)
        return QStringLiteral("Referer");
    return std::nullopt;
}

// All three values have to fit the same board. A valid mi with the bbsId of another board finds
// nothing.
const Json* goehsBoard(const Json& family, const QString& sysId, const QString& mi, const QString& bbsId) {
    for (const Json& b : boardsOf(family))
        if (str(b, "sysId") == sysId && str(b, "mi") == mi && str(b, "bbsId") == bbsId)
            return &b;
    return nullptr;
}

QString goehsRow(const Json& row) {
    // The flag changes only the class of the number cell and leaves the cell in place, so the
    // columns still line up. The %1 left in the text is filled further down.
    const QString number = yes(row, "noNumberCell") ? QStringLiteral("<td class=\"num\">%1</td>")
                                                    : QStringLiteral("<td class=\"BD_tm_none\">%1</td>");
    // The post's code appears in the row only as data-id, as the link itself leads nowhere. With
    // "noLink" a client sees a title but has no number to open it with.
    const QString id = yes(row, "noLink") ? QString() : QStringLiteral(" data-id=\"%1\"").arg(esc(str(row, "code")));
    const QString fresh = yes(row, "new") ? QStringLiteral("<span class=\"ico_new\">새글</span>") : QString();
    // A row with an empty number is a notice and gets the BD_notice class. All the values go into
    // one arg call, so a percent sign with a digit in a title is not taken for a place to fill.
    return QStringLiteral("<tr%1>%2<td class=\"ta_l\"><a href=\"#\"%3 onclick=\"return false;\">%4%5</a></td>"
                          "<td><span class=\"label\">작성자</span> %6</td><td><span class=\"label\">등록일</span> %7</td>"
                          "<td><span class=\"label\">조회수</span> %8</td></tr>")
        .arg(str(row, "num").isEmpty() ? QStringLiteral(" class=\"BD_notice\"") : QString(),
             number.arg(esc(str(row, "num"))), id, esc(str(row, "title")), fresh, esc(str(row, "author")),
             esc(str(row, "date")), esc(str(row, "count")));
}

SitePage goehsList(const SchoolSiteServer& server, const QString& sysId, const SiteRequest& r) {
    const QString base = r.listener == "https" ? server.httpsBase() : server.httpBase();
    // The form is judged before the headers and the board, so a wrong field list gives 403 even
    // for a board that does not exist.
    if (fieldNames(r) != kListFields)
        return status(403, QStringLiteral("잘못된 요청입니다 (form)"));
    const QString mi = r.formValue(QStringLiteral("mi")), bbsId = r.formValue(QStringLiteral("bbsId"));
    // Built from the values in the form, so the header has to agree with the body. For system abc,
    // mi 10 and bbsId 20 it is the base followed by /abc/na/ntt/selectNttList.do?mi=10&bbsId=20.
    const QString referer = base + QLatin1Char('/') + sysId + QStringLiteral("/na/ntt/selectNttList.do?mi=%1&bbsId=%2").arg(mi, bbsId);
    if (auto why = goehsRefusal(r, base, referer))
        return status(403, QStringLiteral("잘못된 요청입니다 (%1)").arg(*why));
    const Json* board = goehsBoard(section(server, "goehs"), sysId, mi, bbsId);
    if (!board)
        return status(404, QStringLiteral("게시판이 없습니다"));
    QString rows;
    // A currPage that is missing a number reads as 0 and gives no rows. The page then has an empty
    // table body; no filler row is added.
    for (const Json* row : pageRows(*board, r.formValue(QStringLiteral("currPage")).toInt()))
        rows += goehsRow(*row);
    return korean(*board, QStringLiteral("<html lang=\"ko\"><head><title>%1</title></head><body><div class=\"subContent_body\">"
                                         "<div class=\"BD_list\"><table><caption>%1 목록</caption><thead><tr><th>번호</th>"
                                         "<th>제목</th><th>작성자</th><th>등록일</th><th>조회수</th></tr></thead><tbody>%2"
                                         "</tbody></table></div></div></body></html>")
                              .arg(esc(str(*board, "name")), rows));
}

// Writes one line of JavaScript for one attachment. For code 55 in system abc, the address is
// /abc/na/ntt/file/55 and the key k55. That address must keep matching the file routes set up in
// installGoehsGoeshSites. A code without a file entry still gets its line, with name and size
// empty.
QString uploadCall(const Json& family, const QString& sysId, const QString& code) {
    const Json* f = fileOf(family, code);
    return QStringLiteral("DEXT5UPLOAD.AddUploadedFile('%1', '%2', '/%3/na/ntt/file/%1', '%4', 'k%1', 'dext5upload');")
        .arg(code, f ? str(*f, "name") : QString(), sysId, f ? str(*f, "size") : QString());
}

SitePage goehsArticle(const SchoolSiteServer& server, const QString& sysId, const SiteRequest& r) {
    const QString base = r.listener == "https" ? server.httpsBase() : server.httpBase();
    if (fieldNames(r) != kArticleFields)
        return status(403, QStringLiteral("잘못된 요청입니다 (form)"));
    const QString mi = r.formValue(QStringLiteral("mi")), bbsId = r.formValue(QStringLiteral("bbsId"));
    const QString sn = r.formValue(QStringLiteral("nttSn"));
    // Differs from the list's Referer in the page name and in the added nttSn, so a client has to
    // send the address of the post it is opening.
    const QString referer = base + QLatin1Char('/') + sysId +
                            QStringLiteral("/na/ntt/selectNttInfo.do?mi=%1&bbsId=%2&nttSn=%3").arg(mi, bbsId, sn);
    if (auto why = goehsRefusal(r, base, referer))
        return status(403, QStringLiteral("잘못된 요청입니다 (%1)").arg(*why));
    const Json& family = section(server, "goehs");
    const auto [board, post] = postOf(family, sn);
    // The post was found by its number alone, so its board is compared with the one that system,
    // mi and bbsId name. Comparing pointers is enough, as both lead into the same fixture array. A
    // post asked for through another board gives 404.
    if (!board || !post || board != goehsBoard(family, sysId, mi, bbsId))
        return status(404, QStringLiteral("게시물이 없습니다"));
    // Attachments: one upload call per script, or all of them in one script.
    const QStringList codes = fileCodes(*post);
    QString scripts;
    // Both forms hold the same calls in the same order. A client that expects one call in each
    // script would miss files in the joined form.
    if (yes(*post, "oneScript")) {
        QString calls;
        for (const QString& code : codes)
            calls += QStringLiteral("\n    ") + uploadCall(family, sysId, code);
        scripts = QStringLiteral("<script type=\"text/javascript\">%1\n</script>").arg(calls);
    } else {
        for (const QString& code : codes)
            scripts += QStringLiteral("<script type=\"text/javascript\">\n    %1\n</script>").arg(uploadCall(family, sysId, code));
    }
    // With "noBlock" the text is still there but under another class, so a client that looks for
    // bbsV_cont does not find it.
    const QString block = yes(*post, "noBlock") ? QStringLiteral("<div class=\"bbsV_none\">%1</div>")
                                                : QStringLiteral("<div class=\"bbsV_cont\">%1</div>");
    // The page is put together from the inside out: the text fills the block, the block and
    // scripts fill the article, and the article fills the area. Only plain texts are escaped,
    // since the finished pieces are markup.
    const QString article = QStringLiteral("<div class=\"bbsV_title\"><h4>%1</h4></div>%2<div class=\"bbsV_file\">%3</div>")
                                .arg(esc(str(*post, "title")), block.arg(paragraphs(*post)), scripts);
    // Works like the block above, one level further out: "noArea" swaps the class around the whole
    // article, title and files included.
    const QString area = yes(*post, "noArea") ? QStringLiteral("<div class=\"sub_body\">%1</div>")
                                              : QStringLiteral("<div class=\"subContent_body\">%1</div>");
    return korean(*board, QStringLiteral("<html lang=\"ko\"><head><title>%1</title></head><body><div id=\"container\">%2"
                                         "</div></body></html>")
                              .arg(esc(str(*post, "title")), area.arg(article)));
}

// ---- goesh ----

const Json* goeshBoard(const Json& family, const QString& mcode) {
    // In this family the mcode alone identifies a board.
    for (const Json& b : boardsOf(family))
        if (str(b, "mcode") == mcode)
            return &b;
    return nullptr;
}

QString goeshRow(const Json& row, const QString& mcode) {
    const bool pinned = yes(row, "pinned");
    // An "href" in the row replaces the built link entirely, even when it is empty. Otherwise
    // board 5 and post 12 give /board.read?mcode=5&idx=12, which the route below answers.
    const QString href = row.contains("href") ? str(row, "href")
                                              : QStringLiteral("/board.read?mcode=%1&idx=%2").arg(mcode, str(row, "code"));
    // A pinned row shows the notice icon only if it has no number; with one it shows the number
    // like other rows. This text is inserted as markup, which is why the number is escaped here
    // and not in the arg call.
    const QString number = pinned && str(row, "num").isEmpty() ? QStringLiteral("<img src=\"/img/icon_notice.gif\" alt=\"\">")
                                                                 : esc(str(row, "num"));
    // Lets a single row carry another class on its title cell, while the rest of the row stays the
    // same.
    const QString titleClass = row.contains("titleClass") ? str(row, "titleClass") : QStringLiteral("title");
    return QStringLiteral("<tr%1><td>%2</td><td class=\"%3\"><a href=\"%4\">%5</a></td><td>%6</td>"
                          "<td class=\"date\">%7</td><td class=\"count\">%8</td></tr>")
        .arg(pinned ? QStringLiteral(" class=\"notice\"") : QString(), number, esc(titleClass), esc(href),
             esc(str(row, "title")), esc(str(row, "author")), esc(str(row, "date")), esc(str(row, "count")));
}

SitePage goeshList(const SchoolSiteServer& server, const SiteRequest& r) {
    const QString mcode = r.query.queryItemValue(QStringLiteral("mcode"));
    const Json* board = goeshBoard(section(server, "goesh"), mcode);
    if (!board)
        return status(404, QStringLiteral("게시판이 없습니다"));
    QString rows;
    // The page has to be given: without it the number is 0 and the table comes back with no rows.
    for (const Json* row : pageRows(*board, r.query.queryItemValue(QStringLiteral("page")).toInt()))
        rows += goeshRow(*row, mcode);
    return korean(*board, QStringLiteral("<html><head><title>%1</title></head><body><div id=\"board\"><table class=\"boardList\">"
                                         "<caption>%1</caption><thead><tr><th>번호</th><th>제목</th><th>작성자</th>"
                                         "<th>등록일</th><th>조회</th></tr></thead><tbody>%2</tbody></table></div></body></html>")
                              .arg(esc(str(*board, "name")), rows));
}

SitePage goeshArticle(const SchoolSiteServer& server, const SiteRequest& r) {
    const Json& family = section(server, "goesh");
    // The file links below are absolute, so they need the base of the listener the request came in
    // on; a page fetched over https then links to https files.
    const QString base = r.listener == "https" ? server.httpsBase() : server.httpBase();
    // Only idx is read. The mcode that the list puts into its links has no influence on which post
    // is shown.
    const auto [board, post] = postOf(family, r.query.queryItemValue(QStringLiteral("idx")));
    if (!board || !post)
        return status(404, QStringLiteral("게시물이 없습니다"));
    QString files;
    // A code with no file entry is left out here, while the goehs articles still write a line for
    // it. The code is used twice, in the download link and in the preview call; the preview is
    // only a script call without a route of its own here.
    for (const QString& code : fileCodes(*post))
        if (const Json* f = fileOf(family, code))
            files += QStringLiteral("<tr><td><a href=\"%4/files/%1\">%2 (%3)</a> <a href=\"javascript:preview('%1')\">"
                                    "[ 바로보기 ]</a></td></tr>")
                         .arg(code, esc(str(*f, "name")), esc(str(*f, "size")), base);
    return korean(*board, QStringLiteral("<html><head><title>%1</title></head><body><div class=\"boardRead\"><h3>%1</h3>"
                                         "<div class=\"boardReadBody\"><article>%2</article></div><div class=\"boradReadFooter\">"
                                         "<table><tbody><tr><td><table><tbody>%3</tbody></table></td></tr></tbody></table>"
                                         "</div></div></body></html>")
                              .arg(esc(str(*post, "title")), paragraphs(*post), files));
}

} // namespace

// The fixture must be loaded before this call, since systems and file codes are read from it now.
// The handlers look their data up again for each request through the kept pointer, so the server
// has to outlive them.
void installGoehsGoeshSites(SchoolSiteServer& server) {
    SchoolSiteServer* s = &server;
    // Several boards can share a system, and the list and article paths contain only the system.
    // Collecting each one once gives one pair of routes for each system.
    QStringList systems;
    for (const Json& b : boardsOf(section(server, "goehs")))
        if (const QString sys = str(b, "sysId"); !systems.contains(sys))
            systems << sys;
    for (const QString& sys : systems) {
        server.route("POST", QLatin1Char('/') + sys + QStringLiteral("/na/ntt/selectNttList.do"),
                     [s, sys](const SiteRequest& r) { return goehsList(*s, sys, r); });
        server.route("POST", QLatin1Char('/') + sys + QStringLiteral("/na/ntt/selectNttInfo.do"),
                     [s, sys](const SiteRequest& r) { return goehsArticle(*s, sys, r); });
        // Both calls to section return a reference to the same object, which is what makes the two
        // iterators comparable. With no section it is the shared empty object and the loop is
        // skipped.
        if (const auto files = section(server, "goehs").find("files"); files != section(server, "goehs").end())
            for (const Json& f : *files) {
                const QString code = str(f, "code");
                // Every file is offered under every system, because files belong to the family as
                // a whole and uploadCall puts the current system into the address.
                server.route("GET", QLatin1Char('/') + sys + QStringLiteral("/na/ntt/file/") + code,
                             [s, code](const SiteRequest&) { return download(section(*s, "goehs"), code); });
            }
    }
    // The goesh paths are fixed and the board comes from the query, so one route for each kind of
    // page serves all boards.
    server.route("GET", QStringLiteral("/board.list"), [s](const SiteRequest& r) { return goeshList(*s, r); });
    server.route("GET", QStringLiteral("/board.read"), [s](const SiteRequest& r) { return goeshArticle(*s, r); });
    if (const auto files = section(server, "goesh").find("files"); files != section(server, "goesh").end())
        for (const Json& f : *files) {
            const QString code = str(f, "code");
            // These are the addresses goeshArticle writes after the base. Each handler keeps only
            // the code and finds the file again when asked, so a file no longer in the fixture
            // gives 404.
            server.route("GET", QStringLiteral("/files/") + code,
                         [s, code](const SiteRequest&) { return download(section(*s, "goesh"), code); });
        }
}

} // namespace vts
