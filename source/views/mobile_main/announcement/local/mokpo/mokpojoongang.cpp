/*
 * Fetches the notice and newsletter lists, the articles and the month calendar of one school site,
 * and turns their HTML into JSON records. Each getter hands a path, a referer, a form and a page
 * test to send, which opens a session when none is held, posts the form, tries a plain fetch if
 * the post gets no reply, and renews the session once after a 401 or 403. The session values are
 * static, so all crawlers share them and a renewal by one request affects the next. The getters
 * log request failures and return an empty list or none, so a caller cannot tell a failed list
 * from an empty one.
 */
#include "views/mobile_main/announcement/local/mokpo/mokpojoongang.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <stdexcept>

using Json = nlohmann::ordered_json;

// The session id decides whether send opens a session; the WAF value alone does not. Both stay
// unset until a reply to the opening request brings cookies.
std::optional<QString> MokpoJoongangCrawler::s_sessionId;
std::optional<QString> MokpoJoongangCrawler::s_wafToken;

namespace {

const QString kSys = QStringLiteral("/mokpojoongang_hs");
const QString kListPath = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttList.do");
const QString kInfoPath = QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttInfo.do");
const QString kSchedulePath = QStringLiteral("/mokpojoongang_hs/schl/sv/schdulView/schdulCalendarView.do");
const QByteArray kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/120.0.0.0 Safari/537.36";

using Board = MokpoJoongangCrawler::Board;

// Used for both "mi" and "bbsId", in the forms as well as in the addresses, so one change here
// reaches all of them.
QString boardNumber(Board b) { return b == Board::notice ? QStringLiteral("110212") : QStringLiteral("110213"); }
QString boardType(Board b) { return b == Board::notice ? QStringLiteral("NOTICE") : QStringLiteral("HOME"); }
QString boardWord(Board b) { return b == Board::notice ? QStringLiteral("공지사항") : QStringLiteral("가정통신문"); }

std::string u8(const QString& text) { return text.toStdString(); }

void trace(const QString& line) { zorvDebugPrint(QStringLiteral("========> ") + line); }

// Digits with an optional sign; 0 for anything else.
qlonglong integerOr0(const QString& text) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // Digits too long for a qlonglong pass the pattern but fail the conversion, and they give 0 as
    // well.
    return ok ? v : 0;
}

QString listCleanText(const VopaHtmlElement& cell) { return MokpoJoongangCrawler::trimmed(cell.textWithoutFirstEm()); }

QString bodyText(const VopaSiteReply& reply) { return reply.text(); }

// The month a calendar page states of itself ("year" and "month" fields); none when it states none.
std::optional<std::pair<int, int>> statedMonth(const VopaHtmlDocument& doc) {
    const VopaHtmlElement y = doc.querySelector(QStringLiteral("input#schdulYear"));
    const VopaHtmlElement m = doc.querySelector(QStringLiteral("input#schdulMonth"));
    if (!y || !m)
        return std::nullopt;
    bool okY = false, okM = false;
    const int year = y.attribute(QStringLiteral("value")).trimmed().toInt(&okY);
    const int month = m.attribute(QStringLiteral("value")).trimmed().toInt(&okM);
    // Fields that are there but hold no number give 0 and 0, not none. No real month equals that,
    // so parseCalendar turns the page down, while a page without the fields is accepted.
    if (!okY || !okM)
        return std::pair<int, int>{0, 0};
    return std::pair<int, int>{year, month};
}

} // namespace

QString MokpoJoongangCrawler::homeUrl() {
    QString url = VopaSettings::instance().boardSite(QStringLiteral("JNE84"));
    // The paths appended to this address begin with a slash, so every slash at its end is removed
    // to avoid a double one.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

std::optional<QString> MokpoJoongangCrawler::sessionId() { return s_sessionId; }
std::optional<QString> MokpoJoongangCrawler::wafToken() { return s_wafToken; }

// The two values belong to the same session and are dropped together. With the id gone, the next
// pass through send opens a new session.
void MokpoJoongangCrawler::_dropSession() {
    s_sessionId.reset();
    s_wafToken.reset();
}

QString MokpoJoongangCrawler::trimmed(const QString& text) {
    // U+FEFF, the byte order mark, is not a space to QChar, so QString::trimmed() would leave it
    // at the ends of a text.
    auto space = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype from = 0, to = text.size();
    while (from < to && space(text.at(from)))
        ++from;
    // The lower bound is where the first loop stopped, so a text of nothing but spaces ends with
    // both positions equal and gives an empty string.
    while (to > from && space(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString MokpoJoongangCrawler::encodeURIComponent(const QString& text) {
    // The characters named here stay unencoded, as in the JavaScript function of the same name: "a
    // b/(1)" becomes "a%20b%2F(1)".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

// Takes the present values and overwrites only those found in the lines, so a reply that sets one
// cookie leaves the other as it was.
MokpoJoongangCrawler::CookieValues MokpoJoongangCrawler::readSetCookies(const QList<QByteArray>& lines,
                                                                       CookieValues current) {
    // Joining the lines and splitting at commas treats separate header lines and several cookies
    // folded into one line alike. The date of an Expires attribute is cut as well, but that does
    // not touch a value standing before it in its piece.
    const QString joined = QString::fromUtf8(lines.join(','));
    for (const QString& piece : joined.split(QLatin1Char(','))) {
        const qsizetype s = piece.indexOf(QStringLiteral("JSESSIONID="));
        if (s >= 0) {
            // 11 is the length of "JSESSIONID=". In "JSESSIONID=AB12; Path=/" the value starts at
            // 11, the semicolon is at 15, and the four characters between them are taken. Without
            // a semicolon the rest of the piece is the value.
            const qsizetype from = s + 11;
            const qsizetype end = piece.indexOf(QLatin1Char(';'), from);
            current.sessionId = end < 0 ? piece.mid(from) : piece.mid(from, end - from);
        }
        const qsizetype w = piece.indexOf(QStringLiteral("WAF="));
        if (w >= 0) {
            // 4 is the length of "WAF=".
            const qsizetype from = w + 4;
            const qsizetype end = piece.indexOf(QLatin1Char(';'), from);
            // Unlike the session id, this value has to be closed by a semicolon. The exception
            // ends the reading, and _initializeSession then stores neither value.
            if (end < 0)
                throw std::runtime_error("WAF cookie without ';'");
            current.wafToken = piece.mid(from, end - from);
        }
    }
    return current;
}

// Failures are logged and not passed on, so send has to cope with there still being no session
// afterwards: it posts without a cookie.
QCoro::Task<void> MokpoJoongangCrawler::_initializeSession() {
    try {
        VopaSiteRequest request;
        request.url = QUrl(homeUrl() + kSys + QStringLiteral("/intro.do"));
        request.headers << qMakePair(QByteArray("User-Agent"), kUserAgent);
        const VopaSiteReply reply = co_await vopaSiteFetch(request);
        if (!reply.replied || !reply.error.isEmpty())
            throw std::runtime_error(reply.error.isEmpty() ? "no reply" : reply.error.toStdString());
        // A reply without cookies leaves the stored values untouched.
        if (reply.setCookies.isEmpty())
            co_return;
        // The values are stored only once every piece has been read.
        const CookieValues read = readSetCookies(reply.setCookies, {s_sessionId, s_wafToken});
        s_sessionId = read.sessionId;
        s_wafToken = read.wafToken;
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("세션 초기화 실패: ") + QString::fromUtf8(e.what()));
    }
}

// Passes on the address alone, without the form, the headers or the session cookie. The reply may
// therefore be a different page from the one the post asked for, which is why send checks it
// before use. The address is taken by value so that it lives as long as the coroutine.
QCoro::Task<VopaSiteReply> MokpoJoongangCrawler::_makeProxyRequest(QString url) {
    VopaSiteRequest request;
    request.url = QUrl(url);
    co_return co_await vopaSiteFetch(request);
}

VopaHeaderList MokpoJoongangCrawler::requestHeaders(const QString& referer, const std::optional<QString>& session,
                                                    const std::optional<QString>& waf) {
    VopaHeaderList h = {
        {"X-Requested-With", "XMLHttpRequest"},
        {"Referer", referer.toUtf8()},
        {"User-Agent", kUserAgent},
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
    // The WAF value is sent only along with a session id, in one header: "JSESSIONID=AB12;
    // WAF=x9". Without a session there is no Cookie header at all.
    if (session) {
        QByteArray cookie = "JSESSIONID=" + session->toUtf8();
        if (waf)
            cookie += "; WAF=" + waf->toUtf8();
        h << qMakePair(QByteArray("Cookie"), cookie);
    }
    return h;
}

VopaFormFields MokpoJoongangCrawler::listForm(Board b, int page) {
    // The board decides the type and the number, each of which fills two fields, and the page goes
    // into currPage. The remaining fields are the same for every list request.
    const QString type = boardType(b), number = boardNumber(b), sys = QStringLiteral("mokpojoongang_hs");
    return {{"currPage", QString::number(page)},
            {"replyAt", "N"},
            {"sysId", sys},
            {"adit15Column", type},
            {"dtaCstdyPd", "60"},
            {"adit18Column", sys},
            {"bbsTy", type},
            {"customId", ""},
            {"dtaCstdyAt", "N"},
            {"adit17Column", "hgschl"},
            {"newHour", "24"},
            {"noticeAt", "N"},
            {"authorTy", "writAuthor"},
            {"deleteListAt", "N"},
            {"answerTy", "N"},
            {"mi", number},
            {"listUseAt", "Y"},
            {"manageAt", "N"},
            {"xssChk", "N"},
            {"cvplAt", "N"},
            {"confmUseAt", "N"},
            {"adit19Column", sys},
            {"maxSn", "10"},
            {"useAt", "Y"},
            {"adit16Column", "849"},
            {"minSn", "0"},
            {"bbsId", number}};
}

VopaFormFields MokpoJoongangCrawler::detailForm(Board b, const QString& serial) {
    // The serial number picks the article, and the board number goes in as both "mi" and "bbsId",
    // as in the list form.
    return {{"nttSn", serial}, {"sysId", "mokpojoongang_hs"}, {"mi", boardNumber(b)}, {"bbsId", boardNumber(b)}};
}

VopaFormFields MokpoJoongangCrawler::scheduleForm(int year, int month) {
    // The site shows the month it is asked for by these two; without them, its current month.
    return {{"mi", "10205208"}, {"schdulYear", QString::number(year)}, {"schdulMonth", QString::number(month)}};
}

QString MokpoJoongangCrawler::listReferer(Board b) {
    // One arg() call fills both places marked %1, so the notice board gives
    // "?mi=110212&bbsId=110212".
    return homeUrl() + kListPath + QStringLiteral("?mi=%1&bbsId=%1").arg(boardNumber(b));
}

QString MokpoJoongangCrawler::scheduleReferer() { return homeUrl() + kSchedulePath + QStringLiteral("?mi=10205208"); }

// Returns either a reply or an error text. A reply from the post can have any status, so callers
// must check for 200 themselves; one from the plain fetch has already passed that check and the
// page test. The arguments are taken by value because the coroutine still needs them after its
// waits.
QCoro::Task<MokpoJoongangCrawler::Exchange> MokpoJoongangCrawler::send(QString path, QString referer,
                                                                      VopaFormFields form,
                                                                      std::function<bool(const QString&)> isPage) {
    const QString url = homeUrl() + path;
    // One renewal: a refused session is dropped, a new one opened and the request sent once more.
    for (int attempt = 0;; ++attempt) {
        // Runs on the first request and again after a renewal, since _dropSession has cleared the
        // id by then.
        if (!s_sessionId)
            co_await _initializeSession();
        // Built inside the loop and after the session step, so that the repeated request carries
        // the new cookie and not the refused one.
        const VopaHeaderList headers = requestHeaders(referer, s_sessionId, s_wafToken);
        // The wait comes before every post, the repeated one included.
        co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("jne.postWait", 1000)));
        const VopaSiteReply reply = co_await vopaSitePost(url, headers, form);
        // Only a missing or broken reply leads to the plain fetch. A reply with an error status,
        // such as 500, goes back to the caller as it is.
        if (!reply.replied || !reply.error.isEmpty()) {
            const QString error = reply.error.isEmpty() ? QStringLiteral("no reply") : reply.error;
            zorvDebugPrint(QStringLiteral("직접 요청 실패, 프록시 사용: ") + error);
            const VopaSiteReply proxied = co_await _makeProxyRequest(url);
            QString why;
            // The checks run from the transport to the status to the content, and the first that
            // fails supplies the reason. The page test matters most here, because a reply with
            // status 200 can still be some other page.
            if (!proxied.replied || !proxied.error.isEmpty())
                why = proxied.error.isEmpty() ? QStringLiteral("no reply") : proxied.error;
            else if (proxied.status != 200)
                why = QStringLiteral("status ") + QString::number(proxied.status);
            else if (!isPage(proxied.text()))
                why = QStringLiteral("not the page asked for");
            if (!why.isEmpty()) {
                zorvDebugPrint(QStringLiteral("프록시 요청 실패: ") + why);
                co_return Exchange{std::nullopt, why};
            }
            co_return Exchange{proxied, {}};
        }
        trace(QStringLiteral("응답 상태: ") + QString::number(reply.status));
        // Only the first attempt may renew. A 401 at attempt 0 drops the session and goes round
        // again; a second 401 at attempt 1 is returned as an ordinary reply, so the loop ends
        // after two posts at most.
        if ((reply.status == 401 || reply.status == 403) && attempt == 0) {
            zorvDebugPrint(QStringLiteral("세션 만료: 새 세션으로 다시 요청합니다 (") + QString::number(reply.status) +
                           QLatin1Char(')'));
            _dropSession();
            continue;
        }
        co_return Exchange{reply, {}};
    }
}

// ---- lists ----

bool MokpoJoongangCrawler::isListPage(const QString& html) {
    // A table body without rows is enough, so a board with no posts still counts as a list page.
    return bool(VopaHtmlDocument::parse(html).querySelector(QStringLiteral("table tbody")));
}

QList<Json> MokpoJoongangCrawler::parseList(const QString& html, Board board) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    QList<Json> rows;
    for (const VopaHtmlElement& tr : doc.querySelectorAll(QStringLiteral("table tbody tr"))) {
        // The try block is inside the loop, so a row that throws is logged and lost while the rows
        // after it are still read.
        try {
            const QList<VopaHtmlElement> cells = boardRowCells(tr);
            // Cells 0 to 4 are read below, so a shorter row, such as a single cell spanning the
            // table, is skipped before it is indexed.
            if (cells.size() < 5)
                continue;
            const QString number = listCleanText(cells.at(0));
            // Rows marked "공지" in place of a number, and rows without a number, are left out, so
            // the list holds only the numbered posts.
            if (number == QStringLiteral("공지") || number.isEmpty())
                continue;
            const VopaHtmlElement a = cells.at(1).querySelector(QStringLiteral("a"));
            Json row = Json::object();
            row["number"] = integerOr0(number);
            // A row without a link is still listed, with a placeholder as its title and an empty
            // "link".
            row["title"] = u8(a ? trimmed(a.text()) : QStringLiteral("제목 없음"));
            row["author"] = u8(listCleanText(cells.at(2)));
            row["date"] = u8(listCleanText(cells.at(3)));
            row["views"] = integerOr0(listCleanText(cells.at(4)));
            row["link"] = u8(a ? a.attribute(QStringLiteral("data-id")) : QString());
            rows << std::move(row);
        } catch (const std::exception& e) {
            zorvDebugPrint(boardWord(board) + QStringLiteral(" 파싱 오류: ") + QString::fromUtf8(e.what()));
        }
    }
    return rows;
}

QCoro::Task<QList<Json>> MokpoJoongangCrawler::getList(Board board, int page) {
    const QString word = boardWord(board);
    try {
        const Exchange x = co_await send(kListPath, listReferer(board), listForm(board, page), &isListPage);
        // Thrown only to reach the handler below, so that a failed exchange and a failure while
        // parsing are logged in the same way.
        if (!x.reply)
            throw std::runtime_error(x.error.toStdString());
        // A refusal that outlasted the renewal in send also ends here, with its status and body
        // logged.
        if (x.reply->status != 200) {
            zorvDebugPrint(word + QStringLiteral(" 목록 요청 실패: ") + QString::number(x.reply->status));
            zorvDebugPrint(QStringLiteral("응답 내용: ") + bodyText(*x.reply));
            co_return {};
        }
        co_return parseList(x.reply->text(), board);
    } catch (const std::exception& e) {
        zorvDebugPrint(word + QStringLiteral(" 크롤링 오류: ") + QString::fromUtf8(e.what()));
    }
    co_return {};
}

QCoro::Task<QList<Json>> MokpoJoongangCrawler::getNoticeList(int page) { return getList(Board::notice, page); }
QCoro::Task<QList<Json>> MokpoJoongangCrawler::getNewsletterList(int page) { return getList(Board::newsletter, page); }

// ---- articles ----

bool MokpoJoongangCrawler::isArticlePage(const QString& html) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    // Either the body or the article frame is enough, so an article that lacks one of them is
    // still accepted.
    return bool(doc.querySelector(QStringLiteral(".bbsV_cont"))) || bool(doc.querySelector(QStringLiteral(".bbs_ViewA")));
}

Json MokpoJoongangCrawler::parseArticle(const QString& html, Board board, const QString& serial) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    // Reads the quoted arguments of an upload call by position: the second is the name, the third
    // the path and the fifth the key, while the first and fourth may be empty and are ignored. The
    // comma at the end requires a further argument after the key. A call with an empty name, path
    // or key does not match and gives no attachment.
    static const QRegularExpression call(
        QStringLiteral("RAONKUPLOAD\\.AddUploadedFile\\(\\s*'[^']*'\\s*,\\s*'([^']+)'\\s*,\\s*'([^']+)'\\s*,\\s*'[^']*'"
                       "\\s*,\\s*'([^']+)'\\s*,"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString home = homeUrl();
    Json labels = Json::array(), links = Json::array();
    for (const VopaHtmlElement& script : doc.querySelectorAll(QStringLiteral("script"))) {
        auto it = call.globalMatch(script.text());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString name = m.captured(1), path = m.captured(2), key = m.captured(3);
            // Label and link are added as a pair, so the same index in both arrays means the same
            // file.
            labels.push_back(u8(name));
            // Each value is encoded on its own, so a slash, "&" or "=" inside it cannot break up
            // the query. The path "/up/1.hwp" is sent as "%2Fup%2F1.hwp".
            links.push_back(u8(home + QStringLiteral("/common/file/fileDown.do?filePath=") + encodeURIComponent(path) +
                               QStringLiteral("&fileName=") + encodeURIComponent(name) + QStringLiteral("&fileKey=") +
                               encodeURIComponent(key)));
        }
    }
    const VopaHtmlElement title = doc.querySelector(QStringLiteral(".bbs_ViewA h3"));
    const VopaHtmlElement content = doc.querySelector(QStringLiteral(".bbsV_cont"));
    // Anchored to the start, so only the leading label and the spaces after it are removed: "작성자
    // 교무부" leaves "교무부", and the same word later in the value stays.
    static const QRegularExpression label(QStringLiteral("^(작성자|등록일|조회수)\\s*"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString author, date, views;
    for (const VopaHtmlElement& li : doc.querySelectorAll(QStringLiteral(".bbsV_data li"))) {
        const QString text = trimmed(li.text());
        QString value = text;
        value.remove(label);
        // The first label found decides the field and items without a known label are ignored. A
        // field that no item names stays an empty string.
        if (text.contains(QStringLiteral("작성자")))
            author = value;
        else if (text.contains(QStringLiteral("등록일")))
            date = value;
        else if (text.contains(QStringLiteral("조회수")))
            views = value;
    }
    Json record = Json::object();
    // A missing title or body gives an empty string, so the record has the same keys for every
    // article.
    record["title"] = u8(title ? trimmed(title.text()) : QString());
    record["contenturl"] = u8(home + kInfoPath + QStringLiteral("?mi=%1&bbsId=%1&nttSn=").arg(boardNumber(board)) + serial);
    record["content"] = u8(content ? content.innerHtml() : QString());
    record["date"] = u8(date);
    record["author"] = u8(author);
    record["views"] = u8(views);
    record["attachmentlabels"] = std::move(labels);
    record["attachmentlinks"] = std::move(links);
    // Taken after the exchange, so a session renewed by send is the one recorded. A value that is
    // not held is stored as JSON null, which differs from an empty string.
    record["sessionid"] = s_sessionId ? Json(u8(*s_sessionId)) : Json();
    record["waftoken"] = s_wafToken ? Json(u8(*s_wafToken)) : Json();
    return record;
}

// None means that the request failed or reading the page threw. A page that lacks some parts still
// gives a record, with those fields empty.
QCoro::Task<std::optional<Json>> MokpoJoongangCrawler::getDetail(Board board, QString serial) {
    const QString word = boardWord(board);
    try {
        const Exchange x = co_await send(kInfoPath, listReferer(board), detailForm(board, serial), &isArticlePage);
        if (!x.reply)
            throw std::runtime_error(x.error.toStdString());
        if (x.reply->status != 200) {
            zorvDebugPrint(word + QStringLiteral(" 상세 요청 실패: ") + QString::number(x.reply->status));
            co_return std::nullopt;
        }
        Json record = parseArticle(x.reply->text(), board, serial);
        if (board == Board::newsletter) {
            zorvDebugPrint(QString::fromStdString(record["attachmentlabels"].dump()));
            zorvDebugPrint(QString::fromStdString(record["attachmentlinks"].dump()));
        }
        co_return record;
    } catch (const std::exception& e) {
        zorvDebugPrint(word + QStringLiteral(" 상세 크롤링 오류: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> MokpoJoongangCrawler::getNoticeDetail(QString serial) {
    return getDetail(Board::notice, std::move(serial));
}
QCoro::Task<std::optional<Json>> MokpoJoongangCrawler::getNewsletterDetail(QString serial) {
    return getDetail(Board::newsletter, std::move(serial));
}

// ---- the month calendar ----

bool MokpoJoongangCrawler::isCalendarPage(const QString& html) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    // A page that states its month counts even without day cells. Whether the month is the right
    // one is left to parseCalendar.
    return bool(doc.querySelector(QStringLiteral("td.selectDay"))) || statedMonth(doc).has_value();
}

// Records carry the asked year and month, so a page stating another month is refused as a whole. A
// page that states none is taken to be the one asked for.
QList<Json> MokpoJoongangCrawler::parseCalendar(const QString& html, int year, int month) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    trace(QStringLiteral("페이지 길이: ") + QString::number(html.size()));
    // A page of another month would put its days under the asked month's name.
    if (const auto stated = statedMonth(doc); stated && (stated->first != year || stated->second != month)) {
        zorvDebugPrint(QStringLiteral("학사일정: 요청한 달(%1-%2)이 아닌 달력(%3-%4)은 쓰지 않습니다")
                           .arg(year)
                           .arg(month)
                           .arg(stated->first)
                           .arg(stated->second));
        return {};
    }
    const QList<VopaHtmlElement> cells = doc.querySelectorAll(QStringLiteral("td.selectDay"));
    trace(QStringLiteral("날짜 셀 수: ") + QString::number(cells.size()));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    QList<Json> records;
    for (const VopaHtmlElement& cell : cells) {
        const VopaHtmlElement em = cell.querySelector(QStringLiteral("em"));
        if (!em)
            continue;
        const QString dayText = trimmed(em.text());
        if (dayText.isEmpty())
            continue;
        // The pattern rejects texts such as "12일", and toInt then clears the flag for digits too
        // large for an int. Either way the cell is logged and skipped, and the remaining days are
        // still read.
        bool ok = decimal.match(dayText).hasMatch();
        const int day = ok ? dayText.toInt(&ok) : 0;
        if (!ok) {
            zorvDebugPrint(QStringLiteral("학사일정 파싱 오류: FormatException: ") + dayText);
            continue;
        }
        trace(QStringLiteral("날짜: ") + QString::number(day));
        Json events = Json::array();
        for (const VopaHtmlElement& link : cell.querySelectorAll(QStringLiteral(".calLink"))) {
            // Looks at the first button and then the first span of each link, so one link can add
            // up to two events.
            for (const QString& tag : {QStringLiteral("button"), QStringLiteral("span")}) {
                const VopaHtmlElement e = link.querySelector(tag);
                if (!e)
                    continue;
                const QString text = trimmed(e.text());
                // Only texts beginning with a middle dot (U+00B7) are events; other texts in the
                // link are passed over. "·개교기념일" becomes "개교기념일" once the dot is cut off.
                if (text.isEmpty() || !text.startsWith(QChar(0x00B7)))
                    continue;
                const QString title = trimmed(text.mid(1));
                trace(QStringLiteral("일정 추가: ") + title);
                events.push_back(u8(title));
            }
        }
        // Days without events get no record, which is why "hasEvent" can be a constant true below.
        if (events.empty())
            continue;
        Json record = Json::object();
        record["year"] = year;
        record["month"] = month;
        record["day"] = day;
        record["events"] = std::move(events);
        record["hasEvent"] = true;
        trace(QStringLiteral("일정 기록 추가: ") + QString::number(day));
        records << std::move(record);
    }
    return records;
}

// An empty result can mean a failed request, a calendar of another month or a month without
// events; only the log tells them apart.
QCoro::Task<QList<Json>> MokpoJoongangCrawler::getScheduleList(int year, int month) {
    try {
        trace(QStringLiteral("요청 연월: %1년 %2월").arg(year).arg(month));
        const Exchange x = co_await send(kSchedulePath, scheduleReferer(), scheduleForm(year, month), &isCalendarPage);
        if (!x.reply)
            throw std::runtime_error(x.error.toStdString());
        if (x.reply->status != 200) {
            zorvDebugPrint(QStringLiteral("학사일정 요청 실패: ") + QString::number(x.reply->status));
            zorvDebugPrint(QStringLiteral("응답 내용: ") + bodyText(*x.reply));
            co_return {};
        }
        co_return parseCalendar(x.reply->text(), year, month);
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("학사일정 크롤링 오류: ") + QString::fromUtf8(e.what()));
    }
    co_return {};
}
