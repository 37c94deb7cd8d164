/*
 * Answers the list, article, schedule and download requests of three site families with pages
 * built from the server's fixture. The install function at the end registers the routes, and each
 * handler finds its family section again, looks up the board, post or schedule named by the
 * request, and hands it to the family's page builder. The lookups return pointers into the
 * fixture, so nothing is copied until the text goes into the page. The three families share the
 * row paging, body and attachment helpers, but differ in markup, in charset handling and in how
 * strictly they check a request.
 */
#include "testserver/site/board_family_sites.h"

#include "testserver/site/site_server.h"

#include <QRegularExpression>

// The boards of the jbedu, icems and goesw sites, made from the "jbedu", "icems" and "goesw"
// sections of the board fixture. Month schedules are written for whatever month is asked: a line's
// date holds {YY}, {YYYY} and {MM}, which the month fills in.

namespace vts {

namespace {

using Json = nlohmann::ordered_json;

// An absent key and a value of another type both give an empty string, so callers can put the
// result straight into a page. A number in the fixture therefore shows as nothing; it has to be
// written as text.
QString str(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString esc(const QString& s) { return s.toHtmlEscaped(); }

// Returns a reference, so a missing section needs an object that outlives the call; the static
// empty one serves every such case. Callers can then search the result without checking it first.
const Json& section(const SchoolSiteServer& server, const char* name) {
    static const Json none = Json::object();
    const auto it = server.fixture().find(name);
    return it != server.fixture().end() && it->is_object() ? *it : none;
}

// The first board whose text under the key equals the value wins. The pointer leads into the
// fixture and holds only as long as that data stays in place.
const Json* boardAt(const Json& family, const char* key, const QString& value) {
    if (const auto boards = family.find("boards"); boards != family.end() && boards->is_array())
        for (const Json& b : *boards)
            if (str(b, key) == value)
                return &b;
    return nullptr;
}

// The rows of one page of a board, or none past the last page.
QList<const Json*> pageRows(const Json& board, int page) {
    // With 8 rows a page, page 2 covers indexes 8 to 15; a board of 10 rows gives the two at 8 and
    // 9. Page 1 is the first, and a page parameter that is missing or not a number arrives here as
    // 0 and gives no rows.
    QList<const Json*> out;
    const int per = board.value("perPage", 8);
    const auto rows = board.find("rows");
    if (page < 1 || rows == board.end() || !rows->is_array())
        return out;
    for (size_t i = size_t((page - 1) * per); i < rows->size() && i < size_t(page * per); ++i)
        out << &(*rows)[i];
    return out;
}

// Searches every board of the family and takes the first match, so a post code has to be unique
// across the family and not just within its board.
const Json* postOf(const Json& family, const QString& code) {
    if (const auto boards = family.find("boards"); boards != family.end() && boards->is_array())
        for (const Json& b : *boards)
            if (const auto rows = b.find("rows"); rows != b.end() && rows->is_array())
                for (const Json& r : *rows)
                    if (str(r, "code") == code)
                        return &r;
    return nullptr;
}

// Each text in "body" becomes one escaped paragraph, and entries that are not text are skipped.
// The image, if there is one, comes last. The base is put before its path as it stands, without
// escaping, so the caller answers for it.
QString paragraphs(const Json& post, const QString& imageBase) {
    QString out;
    if (const auto body = post.find("body"); body != post.end() && body->is_array())
        for (const Json& p : *body)
            if (p.is_string())
                out += QStringLiteral("<p>%1</p>").arg(esc(QString::fromStdString(p.get<std::string>())));
    if (const QString image = str(post, "image"); !image.isEmpty())
        out += QStringLiteral("<p><img src=\"%1%2\"></p>").arg(imageBase, esc(image));
    return out;
}

// Attachments of a post: [{"code", "name"}] from the family's "files".
QList<std::pair<QString, QString>> filesOf(const Json& family, const Json& post) {
    QList<std::pair<QString, QString>> out;
    const auto wanted = post.find("files");
    const auto files = family.find("files");
    if (wanted == post.end() || !wanted->is_array() || files == family.end() || !files->is_array())
        return out;
    // The outer loop runs over the post's own list, so attachments keep the order given there. A
    // code with no entry in the family's "files" drops out without an error.
    for (const Json& code : *wanted)
        for (const Json& f : *files)
            if (code.is_string() && str(f, "code") == QString::fromStdString(code.get<std::string>()))
                out.append({str(f, "code"), str(f, "name")});
    return out;
}

// The content is sent as bytes with no charset declared, so it is not treated as a page. The file
// name in the header is the code, not the Korean display name, which toLatin1 could not carry.
SitePage fileDownload(const Json& family, const QString& code) {
    SitePage page;
    if (const auto files = family.find("files"); files != family.end() && files->is_array())
        for (const Json& f : *files)
            if (str(f, "code") == code) {
                page.contentType = "application/octet-stream";
                page.declareCharset = false;
                page.bytes = str(f, "content").toUtf8();
                page.headers.append({"Content-Disposition", "attachment; filename=\"" + code.toLatin1() + "\""});
                return page;
            }
    page.status = 404;
    page.html = QStringLiteral("<html><body><h1>파일이 없습니다</h1></body></html>");
    return page;
}

// For March 2025, "{YYYY}-{MM}-05" becomes "2025-03-05" and "{YY}.{MM}.05" becomes "25.03.05".
// Month and short year are padded to two digits. The closing brace is part of each pattern, so
// {YY} does not match inside {YYYY} and the order of the replacements does not matter.
QString monthFilled(QString text, int year, int month) {
    text.replace(QStringLiteral("{YYYY}"), QString::number(year));
    text.replace(QStringLiteral("{YY}"), QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')));
    text.replace(QStringLiteral("{MM}"), QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    return text;
}

// The shared answer for an unknown board, post or schedule in all three families.
SitePage notFound() {
    SitePage page;
    page.status = 404;
    page.html = QStringLiteral("<html><body><h1>찾을 수 없는 페이지입니다</h1></body></html>");
    return page;
}

// ---- jbedu: UTF-8 pages that name their charset only in <meta> ----

SitePage metaUtf8(const QString& title, const QString& body) {
    // Only the title is escaped here. The body goes in as markup, so callers must have escaped the
    // fixture's text in it already.
    SitePage page;
    page.declareCharset = false;
    page.html = QStringLiteral("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"UTF-8\"><title>%1</title></head>"
                               "<body>%2</body></html>")
                    .arg(esc(title), body);
    return page;
}

SitePage jbeduList(const Json& family, const Json& board, const SiteRequest& r) {
    // In this family s_idx is the page number, not the number of a post; the post is named by
    // list_no.
    const int page = r.query.queryItemValue(QStringLiteral("s_idx")).toInt();
    QString rows;
    for (const Json* row : pageRows(board, page)) {
        // Page 2 and code 15 give "/view?s_idx=2&list_no=15" after the board's path. The whole
        // link is escaped when it goes into the attribute, which turns the & into &amp;.
        const QString link = str(board, "path") + QStringLiteral("/view?s_idx=%1&list_no=%2").arg(page).arg(str(*row, "code"));
        // All six texts go into one arg call, which fills the places in a single pass. A title
        // that itself contains something like %4 is therefore left alone, which chained calls
        // would not ensure.
        rows += QStringLiteral("<tr><td class=\"tch-num\">%1</td><td class=\"tch-tit\"><a href=\"%2\">%3</a></td>"
                               "<td class=\"tch-nme\">%4</td><td class=\"tch-dte\">%5</td><td class=\"tch-cnt\">%6</td></tr>")
                    .arg(esc(str(*row, "num")), esc(link), esc(str(*row, "title")), esc(str(*row, "author")),
                         esc(str(*row, "date")), esc(str(*row, "count")));
    }
    // Reached for an empty board, a page past the end and a missing page number alike: the answer
    // is still a normal page, with one filler row.
    if (rows.isEmpty())
        rows = QStringLiteral("<tr><td colspan=\"5\" class=\"tch-none\">등록된 게시물이 없습니다.</td></tr>");
    (void)family;
    return metaUtf8(str(board, "name"),
                    QStringLiteral("<table class=\"tch-lst\"><thead><tr><th>번호</th><th>제목</th><th>작성자</th>"
                                   "<th>작성일</th><th>조회</th></tr></thead><tbody>%1</tbody></table>")
                        .arg(rows));
}

SitePage jbeduArticle(const Json& family, const SiteRequest& r) {
    // The post is found by list_no alone; neither s_idx nor the board in the path is consulted.
    const Json* post = postOf(family, r.query.queryItemValue(QStringLiteral("list_no")));
    if (!post)
        return notFound();
    QString files;
    // The link matches the /files/ routes registered at the end of installBoardFamilySites, so
    // both have to change together.
    for (const auto& [code, name] : filesOf(family, *post))
        files += QStringLiteral("<span class=\"filename\"><a href=\"/files/%1\">%2</a></span>").arg(code, esc(name));
    return metaUtf8(str(*post, "title"),
                    QStringLiteral("<table><tr><th class=\"tch-tit\"><h5>%1</h5></th></tr><tr><td class=\"tch-ctnt\">%2"
                                   "</td></tr><tr><td>%3</td></tr></table>")
                        .arg(esc(str(*post, "title")), paragraphs(*post, {}), files));
}

SitePage jbeduSchedule(const Json& schedule, const SiteRequest& r) {
    // Year and month are taken without a check. A missing one becomes 0 and is filled into the
    // dates as such.
    const int year = r.query.queryItemValue(QStringLiteral("y")).toInt();
    const int month = r.query.queryItemValue(QStringLiteral("m")).toInt();
    QString lines;
    if (const auto all = schedule.find("lines"); all != schedule.end() && all->is_array())
        for (const Json& line : *all) {
            // A line with a "month" shows in that month alone; a line without one shows in every
            // month asked for. The number is compared as JSON, so a month written as text would
            // not match.
            if (line.contains("month") && line["month"] != month)
                continue;
            lines += QStringLiteral("<li><dl><dt>%1</dt><dd><div class=\"tch-tit-wrap\">%2</div></dd></dl></li>")
                         .arg(esc(monthFilled(str(line, "date"), year, month)), esc(str(line, "title")));
        }
    return metaUtf8(QStringLiteral("학사일정"), QStringLiteral("<ul class=\"tch-sch-lst\">%1</ul>").arg(lines));
}

// ---- icems: plain HTTP, cells named by data-table, goView links ----

SitePage icemsList(const Json& board, const SiteRequest& r) {
    // The page number is used twice: to pick the rows, and as the last argument of each row's
    // goView call.
    const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
    const QString id = str(board, "boardID");
    QString rows;
    for (const Json* row : pageRows(board, page)) {
        const QString fresh = row->value("new", false) ? QStringLiteral(" <span class=\"new\">N</span>") : QString();
        // Three arg calls fill this, each taking the lowest places still open: the four texts take
        // %1 to %4, the page number takes %5 and the last four take %6 to %9. Adding a place in
        // the middle means renumbering and moving the matching argument. The title (%2) and the
        // board id (%3) each appear twice.
        rows += QStringLiteral("<tr><td data-table=\"number\">%1</td><td data-table=\"subject\" class=\"subject\">"
                               "<a href=\"#\" title=\"%2\" onclick=\"goView('%3', '%3','%4','0','', 'Y','%5'); return false;\">"
                               "%2%6</a></td><td data-table=\"write\">%7</td><td data-table=\"date\">%8</td>"
                               "<td data-table=\"cnt\">%9</td></tr>")
                    .arg(esc(str(*row, "num")), esc(str(*row, "title")), id, str(*row, "code"))
                    .arg(page)
                    .arg(fresh, esc(str(*row, "author")), esc(str(*row, "date")), esc(str(*row, "count")));
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<tr><td colspan=\"5\">등록된 게시물이 없습니다.</td></tr>");
    SitePage out;
    // The board's fixture entry chooses the charset, with UTF-8 as the default. Only the list does
    // this; icemsArticle leaves the page's charset setting untouched.
    out.charset = str(board, "charset").isEmpty() ? QByteArray("utf-8") : str(board, "charset").toLatin1();
    out.html = QStringLiteral("<html><head><title>%1</title></head><body><table class=\"board\"><thead><tr><th>번호</th>"
                              "<th>제목</th><th>작성자</th><th>작성일</th><th>조회</th></tr></thead><tbody>%2</tbody>"
                              "</table></body></html>")
                   .arg(esc(str(board, "name")), rows);
    return out;
}

SitePage icemsArticle(const Json& family, const SiteRequest& r) {
    // The post is identified by boardSeq and searched for in all boards of the family, so no board
    // id is needed here.
    const Json* post = postOf(family, r.query.queryItemValue(QStringLiteral("boardSeq")));
    if (!post)
        return notFound();
    QString files;
    for (const auto& [code, name] : filesOf(family, *post))
        files += QStringLiteral("<p><a href=\"/files/%1\"> %2 </a></p>").arg(code, esc(name));
    SitePage out;
    // The attachments (%4) come before the text (%5), each in its own table row. The row for them
    // stays, empty, when the post has none.
    out.html = QStringLiteral("<html><body><h3 class=\"bbsTitle\">%1</h3><table class=\"bbsView\"><tbody>"
                              "<tr><td>작성자 %2</td></tr><tr><td>%3</td></tr><tr><td>%4</td></tr>"
                              "<tr><td class=\"conts\">%5</td></tr></tbody></table></body></html>")
                   .arg(esc(str(*post, "title")), esc(str(*post, "author")), esc(str(*post, "date")), files,
                        paragraphs(*post, QStringLiteral("{SITE}")));
    return out;
}

// ---- goesw: form posts checked like the real endpoints, JSON schedule ----

// The form headers a goesw endpoint insists on; the refusal names what was wrong. The Referer is
// checked once the board is known.
std::optional<QString> goeswRefusal(const SiteRequest& r, const QString& base) {
    // The base must spell out its port: QUrl::port() gives -1 when there is none, and then no Host
    // header would match. The comparison is exact, so a base on port 8080 accepts only its host
    // name followed by :8080.
    const QString host = QUrl(base).host() + QStringLiteral(":") + QString::number(QUrl(base).port());
    if (r.header("Content-Type") != "application/x-www-form-urlencoded; charset=UTF-8")
        return QStringLiteral("Content-Type");
    if (QString::fromUtf8(r.header("Host")) != host)
        return QStringLiteral("Host");
    // The base has no slash at its end, so one is added: an Origin without the closing slash is
    // refused.
    if (QString::fromUtf8(r.header("Origin")) != base + QLatin1Char('/'))
        return QStringLiteral("Origin");
    return std::nullopt;
}

// The page shows which header was wrong, so a failing client test can tell the cases apart by more
// than the status 403.
SitePage refused(const QString& what) {
    SitePage page;
    page.status = 403;
    page.html = QStringLiteral("<html><body><h1>잘못된 요청입니다 (%1)</h1></body></html>").arg(esc(what));
    return page;
}

SitePage goeswList(const SchoolSiteServer& server, const Json& family, const SiteRequest& r) {
    // Both listeners share this handler. The base of the one the request came in on is used, since
    // Host, Origin and Referer all have to name that same base.
    const QString base = r.listener == "https" ? server.httpsBase() : server.httpBase();
    if (auto why = goeswRefusal(r, base))
        return refused(*why);
    const Json* board = boardAt(family, "bbsSeq", r.formValue(QStringLiteral("bbsSeq")));
    if (!board)
        return notFound();
    // The expected Referer contains the board's menuSeq, which is known only after the lookup. An
    // unknown board thus gives 404 before its Referer is looked at. For menuSeq 3 it is the base
    // followed by /subList/3.
    if (QString::fromUtf8(r.header("Referer")) != base + QStringLiteral("/subList/") + str(*board, "menuSeq"))
        return refused(QStringLiteral("Referer"));
    const int page = r.formValue(QStringLiteral("pageIndex")).toInt();
    QString rows;
    for (const Json* row : pageRows(*board, page)) {
        // A row without a code cannot be opened: its link calls fnList() instead. With code 12 on
        // board 7 it calls fnView('12', '7').
        const QString code = str(*row, "code");
        const QString view = code.isEmpty() ? QStringLiteral("fnList();")
                                            : QStringLiteral("fnView('%1', '%2');").arg(code, str(*board, "bbsSeq"));
        // Seven cells have to match the seven headings below. The fifth place is filled with an
        // empty string to keep the unused fourth column. The attachment mark depends only on the
        // "files" key being there, so an empty list shows it too.
        rows += QStringLiteral("<tr><td>%1</td><td class=\"txt-l\"><a href=\"#\" onclick=\"%2 return false;\">%3</a></td>"
                               "<td>%4</td><td>%5</td><td>%6</td><td class=\"txt-c\">%7</td><td>%8</td></tr>")
                    .arg(esc(str(*row, "num")), esc(view), esc(str(*row, "title")),
                         row->contains("files") ? QStringLiteral("첨부") : QString(), QString(),
                         esc(str(*row, "author")), esc(str(*row, "count")), esc(str(*row, "date")));
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<tr><td colspan=\"7\">등록된 게시물이 없습니다.</td></tr>");
    SitePage out;
    // Unlike the other lists, this answer is a bare fragment without html or body tags.
    out.html = QStringLiteral("<div class=\"bbs_ListA\"><table class=\"basic-table01\"><thead><tr><th>번호</th><th>제목</th>"
                              "<th>첨부</th><th>구분</th><th>작성자</th><th>조회</th><th>등록일</th></tr></thead>"
                              "<tbody>%1</tbody></table></div>")
                   .arg(rows);
    return out;
}

SitePage goeswArticle(const SchoolSiteServer& server, const Json& family, const SiteRequest& r) {
    const QString base = r.listener == "https" ? server.httpsBase() : server.httpBase();
    if (auto why = goeswRefusal(r, base))
        return refused(*why);
    const QString seq = r.formValue(QStringLiteral("nttSeq"));
    const Json* board = boardAt(family, "bbsSeq", r.formValue(QStringLiteral("bbsSeq")));
    const Json* post = postOf(family, seq);
    if (!board || !post)
        return notFound();
    // Opening a post adds to the list's Referer: for menuSeq 3 and post 12 it must end in
    // /subList/3?pmode=detail&nttSeq=12. The number comes from the form itself, so form and header
    // have to agree.
    if (QString::fromUtf8(r.header("Referer")) !=
        base + QStringLiteral("/subList/") + str(*board, "menuSeq") + QStringLiteral("?pmode=detail&nttSeq=") + seq)
        return refused(QStringLiteral("Referer"));
    QString scripts;
    // Each attachment gets a script of its own that resets fileInfo, fills it and pushes it to
    // fileList. A client has to read the attachments out of this script text, as the page holds no
    // links to them. The size is the same fixed text for every file, whatever its content.
    for (const auto& [code, name] : filesOf(family, *post))
        scripts += QStringLiteral("<script>\nvar fileInfo = {};\nfileInfo.fileId = '%1';\nfileInfo.fileSn = '1';\n"
                                  "fileInfo.fileName = '%2';\nfileInfo.fileSize = '35500';\n"
                                  "fileInfo.fileUrl = '/upload/ntt/' + '%1';\nfileList.push(fileInfo);\n</script>")
                       .arg(code, name);
    SitePage out;
    out.html = QStringLiteral("<html><body><div class=\"board001\"><div class=\"list_tit\"><h3> %1 </h3></div>"
                              "<div class=\"list_content\"><div class=\"conM_txt\">%2</div></div></div>%3</body></html>")
                   .arg(esc(str(*post, "title")), paragraphs(*post, QStringLiteral("{SITE}")), scripts);
    return out;
}

// Only the year and month of startDt count; its day is ignored. A date not written as yyyy-MM-dd,
// or a view type other than json, gets status 400 with a JSON body, so the caller can parse the
// refusal as well.
SitePage goeswSchedule(const Json& schedule, const SiteRequest& r) {
    const QDate start = QDate::fromString(r.query.queryItemValue(QStringLiteral("startDt")), QStringLiteral("yyyy-MM-dd"));
    SitePage out;
    out.contentType = "application/json";
    if (!start.isValid() || r.query.queryItemValue(QStringLiteral("mlsvViewType")) != QLatin1String("json")) {
        out.status = 400;
        out.html = QStringLiteral("{\"result\":\"fail\"}");
        return out;
    }
    Json events = Json::array();
    if (const auto all = schedule.find("lines"); all != schedule.end() && all->is_array())
        for (const Json& line : *all) {
            if (line.contains("month") && line["month"] != start.month())
                continue;
            // The nested braces of key and value pairs make one JSON object for each event. A
            // line's date goes through monthFilled first, so "{YYYY}-{MM}-05" asked for May 2025
            // is sent as 2025-05-05.
            events.push_back({{"title", str(line, "title").toStdString()},
                              {"start", monthFilled(str(line, "date"), start.year(), start.month()).toStdString()}});
        }
    Json reply = {{"header", {{"resultCode", "success"}}}, {"body", {{"eventListJson", events}}}};
    out.html = QString::fromStdString(reply.dump(-1, ' ', false));
    return out;
}

} // namespace

// The fixture has to be loaded before this runs, because the jbedu paths, the goesw schedule paths
// and the file codes are read from it here. The handlers keep a pointer to the server, which must
// stay alive as long as they can be called.
void installBoardFamilySites(SchoolSiteServer& server) {
    SchoolSiteServer* s = &server;
    const Json& jbedu = section(server, "jbedu");
    if (const auto boards = jbedu.find("boards"); boards != jbedu.end() && boards->is_array())
        for (const Json& b : *boards) {
            const QString path = str(b, "path");
            // The handler keeps the path and not a pointer to the board. It looks the board up
            // again for each request, so it reads the fixture as it is then, and gives 404 if the
            // board is gone.
            server.route("GET", path + QStringLiteral("/list"), [s, path](const SiteRequest& r) {
                const Json& family = section(*s, "jbedu");
                const Json* board = boardAt(family, "path", path);
                return board ? jbeduList(family, *board, r) : notFound();
            });
            server.route("GET", path + QStringLiteral("/view"),
                         [s](const SiteRequest& r) { return jbeduArticle(section(*s, "jbedu"), r); });
        }
    if (const auto all = jbedu.find("schedules"); all != jbedu.end() && all->is_array())
        for (const Json& sch : *all) {
            const QString path = str(sch, "path");
            // Schedules use the same /list ending as boards, but read y and m instead of s_idx.
            server.route("GET", path + QStringLiteral("/list"), [s, path](const SiteRequest& r) {
                const Json& family = section(*s, "jbedu");
                if (const auto list = family.find("schedules"); list != family.end())
                    for (const Json& one : *list)
                        if (str(one, "path") == path)
                            return jbeduSchedule(one, r);
                return notFound();
            });
        }

    // One fixed path serves every icems board, and the boardID in the query picks among them. No
    // route depends on the fixture here.
    server.route("GET", QStringLiteral("/boardCnts/list.do"), [s](const SiteRequest& r) {
        const Json& family = section(*s, "icems");
        const Json* board = boardAt(family, "boardID", r.query.queryItemValue(QStringLiteral("boardID")));
        return board ? icemsList(*board, r) : notFound();
    });
    server.route("GET", QStringLiteral("/boardCnts/updateCnt.do"),
                 [s](const SiteRequest& r) { return icemsArticle(section(*s, "icems"), r); });

    server.route("POST", QStringLiteral("/module/ntt/unity/selectNttListAjax.do"),
                 [s](const SiteRequest& r) { return goeswList(*s, section(*s, "goesw"), r); });
    server.route("POST", QStringLiteral("/module/ntt/unity/selectNttDetailAjax.do"),
                 [s](const SiteRequest& r) { return goeswArticle(*s, section(*s, "goesw"), r); });
    const Json& goesw = section(server, "goesw");
    if (const auto all = goesw.find("schedules"); all != goesw.end() && all->is_array())
        for (const Json& sch : *all) {
            const QString path = str(sch, "path");
            // The path in the fixture is the whole route here; nothing is added to it as for
            // jbedu.
            server.route("GET", path, [s, path](const SiteRequest& r) {
                const Json& family = section(*s, "goesw");
                if (const auto list = family.find("schedules"); list != family.end())
                    for (const Json& one : *list)
                        if (str(one, "path") == path)
                            return goeswSchedule(one, r);
                return notFound();
            });
        }

    // Attachments of the three families.
    for (const char* name : {"jbedu", "icems"}) {
        const Json& family = section(server, name);
        if (const auto files = family.find("files"); files != family.end() && files->is_array())
            for (const Json& f : *files) {
                const QString code = str(f, "code");
                // One route is made for each file, with its family and code fixed in the handler.
                // The name can be kept as a bare pointer because it leads to a string literal,
                // which lives as long as the program.
                server.route("GET", QStringLiteral("/files/") + code, [s, name, code](const SiteRequest&) {
                    return fileDownload(section(*s, name), code);
                });
            }
    }
    // The goesw family names the file inside a JSON-like query value instead of the path. The
    // value is decoded first, then the pattern takes the digits: "fileId": "123" gives 123. It
    // wants exactly one space after the colon and digits only, so goesw files need numeric codes.
    server.route("GET", QStringLiteral("/crossuploader/Download/DownloadProcess.jsp"), [s](const SiteRequest& r) {
        static const QRegularExpression id(QStringLiteral("\"fileId\": \"(\\d+)\""));
        const QRegularExpressionMatch m =
            id.match(r.query.queryItemValue(QStringLiteral("CD_DOWNLOAD_FILE_INFO"), QUrl::FullyDecoded));
        return m.hasMatch() ? fileDownload(section(*s, "goesw"), m.captured(1)) : notFound();
    });
}

} // namespace vts
