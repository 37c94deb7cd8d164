/*
 * Reads the list and article pages of two boards that are reached by posted forms, and turns them
 * into JSON rows and an article object. A list request runs from the two public coroutines through
 * readGoehsBoard, which writes the page number into the caller's configuration, copies what the
 * result needs, posts the form and hands the HTML to goehsListRows. The article side is separate:
 * goehsArticleForm and goehsArticleHeaders prepare the post, and goehsPreBakedContent reads the
 * page that comes back. For a list, none means the request failed or no row could be read, while
 * an empty list is a page that was read but gave no rows.
 */
#include "views/mobile_main/announcement/local/kyunggi/goehs.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

using Json = nlohmann::ordered_json;

namespace {

// Its length is used as well as its text: goehsUploadCall skips this many characters to reach the
// arguments, so it has to end with the opening parenthesis.
const QString kUploadMarker = QStringLiteral("DEXT5UPLOAD.AddUploadedFile(");

std::string u8(const QString& text) { return text.toStdString(); }

} // namespace

bool goehsIsNew(const std::optional<QString>& date, const QDate& today) {
    return boardDateNumberIsNew(date, today, QStringLiteral("yyyyMMdd"));
}

QString goehsLabelled(const QString& cellText, const QString& label) {
    // Splitting by a label that is absent gives the whole text as a single piece, so constLast()
    // has something to return and an unlabelled cell keeps its full text. "작성자 교무부" with the label
    // "작성자" gives "교무부".
    return cellText.trimmed().split(label).constLast().trimmed();
}

std::optional<QList<Json>> goehsListRows(const QString& html, const QDate& today) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    const QList<VopaHtmlElement> trs = doc.querySelectorAll(QStringLiteral("div.BD_list tbody tr"));
    QList<Json> rows;
    // Counts only rows without a title or with too few cells. Rows dropped for want of a number
    // cell are not counted, so a page made up of those gives an empty list and not none.
    qsizetype unreadable = 0;
    // Counts from 1 because p is also the row's "seq", its position among all the rows of the
    // page, skipped ones included. If the second of three rows is skipped, the others keep "1" and
    // "3".
    for (qsizetype p = 1; p <= trs.size(); ++p) {
        const VopaHtmlElement& tr = trs.at(p - 1);
        const VopaHtmlElement a = tr.querySelector(QStringLiteral("td.ta_l a"));
        const std::optional<QString> title = a ? a.firstChildText() : std::nullopt;
        const QList<VopaHtmlElement> cells = boardRowCells(tr);
        // One row that cannot be read is left out; the others are still listed.
        if (!title || cells.size() < 5) {
            ++unreadable;
            continue;
        }
        const VopaHtmlElement number = tr.querySelector(QStringLiteral("td.BD_tm_none"));
        if (!number)
            continue; // keeps its place in the positions of the rows after it
        Json row = Json::object();
        row["title"] = u8(title->trimmed());
        row["id"] = u8(number.text().trimmed());
        row["author"] = u8(goehsLabelled(cells.at(2).text(), QStringLiteral("작성자")));
        row["seq"] = std::to_string(p);
        // The key is left out, not set empty, when the title link has no data-id, so a reader of
        // the row has to allow for its absence.
        if (a.hasAttribute(QStringLiteral("data-id")))
            row["link"] = u8(a.attribute(QStringLiteral("data-id")));
        const QString date = goehsLabelled(cells.at(3).text(), QStringLiteral("등록일"));
        row["date"] = u8(date);
        row["count"] = u8(goehsLabelled(cells.at(4).text(), QStringLiteral("조회수")));
        row["isnew"] = goehsIsNew(date, today);
        row["isNotice"] = false;
        rows << std::move(row);
    }
    // With ten rows and ten unreadable the page counts as unreadable; with nine, the one good row
    // is returned. The isEmpty() test keeps a page without rows, where 0 equals 0, from being
    // taken for an unreadable one.
    if (!trs.isEmpty() && unreadable == trs.size())
        return std::nullopt;
    return rows;
}

VopaFormFields goehsArticleForm(const Json& listForm, const QString& link) {
    // Only the two board values come from the list form. A missing one is sent as an empty string,
    // so the number of fields stays the same.
    const QString mi = boardRowValue(listForm, "mi").value_or(QString());
    const QString bbsId = boardRowValue(listForm, "bbsId").value_or(QString());
    // The article's number goes in twice, as nttSn and as baseSn; both have to change together.
    return {{QStringLiteral("mi"), mi},
            {QStringLiteral("bbsId"), bbsId},
            {QStringLiteral("bbsPrpos"), QStringLiteral("HOMEPAGE")},
            {QStringLiteral("nttSn"), link},
            {QStringLiteral("chgSttus"), QString()},
            {QStringLiteral("nttSttus"), QString()},
            {QStringLiteral("nttSttusDt"), QString()},
            {QStringLiteral("reportResn"), QString()},
            {QStringLiteral("reportId"), QString()},
            {QStringLiteral("upperNttSnAt"), QStringLiteral("0")},
            {QStringLiteral("selectType"), QString()},
            {QStringLiteral("searchCate"), QString()},
            {QStringLiteral("currPage"), QString()},
            {QStringLiteral("searchType"), QStringLiteral("all")},
            {QStringLiteral("searchValue"), QString()},
            {QStringLiteral("baseSn"), link},
            {QStringLiteral("listCo"), QStringLiteral("10")}};
}

VopaHeaderList goehsArticleHeaders(const Json& articleHeaders, const QString& articleUrl) {
    VopaHeaderList headers = vopaHeadersFrom(articleHeaders);
    // Replaces the value in place, so the order of the headers is kept. A Referer is not added
    // when the configuration has none.
    for (auto& [name, value] : headers)
        if (name.compare("Referer", Qt::CaseInsensitive) == 0)
            value = articleUrl.toUtf8();
    return headers;
}

std::optional<QStringList> goehsUploadCall(const QString& script) {
    const qsizetype at = script.indexOf(kUploadMarker);
    if (at <= 0)
        return std::nullopt; // none, or one at the very start, which does not count
    // Two characters past the marker: they belong to the file id, which is not used.
    QString call = script.mid(at + kUploadMarker.size() + 2);
    // Without a closing ");" the rest of the script is kept, and the piece count below decides
    // whether it is usable.
    const qsizetype end = call.indexOf(QStringLiteral(");"));
    if (end >= 0)
        call.truncate(end);
    // For the arguments 'a1','n.hwp','/up/1','20','k','u' the text starts at "1'" after the two
    // skipped characters. Without its quotes it reads 1,n.hwp,/up/1,20,k,u, so piece 1 is the name
    // and piece 2 the path.
    call.remove(QLatin1Char('\''));
    const QStringList pieces = call.split(QLatin1Char(','));
    if (pieces.size() < 6)
        return std::nullopt;
    QStringList six;
    for (qsizetype i = 0; i < 6; ++i)
        six << pieces.at(i).trimmed();
    return six;
}

std::optional<Json> goehsPreBakedContent(const QString& html, const QString& hurl) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    const VopaHtmlElement block = doc.querySelector(QStringLiteral("div.bbsV_cont"));
    if (!block)
        return std::nullopt;
    const QString what = QStringLiteral("goehs article");
    Json names = Json::array(), links = Json::array(), images = Json::array();
    // Without the upload area the article opens without attachments.
    if (const VopaHtmlElement area = doc.querySelector(QStringLiteral("div.subContent_body")))
        for (const VopaHtmlElement& script : area.querySelectorAll(QStringLiteral("script"))) {
            const QString code = script.text();
            const std::optional<QStringList> call = goehsUploadCall(code);
            if (!call) {
                // Uses the same "after the first character" test as goehsUploadCall, so scripts
                // that have nothing to do with uploads pass silently and only a call with too few
                // pieces is logged.
                if (code.indexOf(kUploadMarker) > 0)
                    zorvDebugPrint(QStringLiteral("upload call left out: fewer than six pieces"), what);
                continue;
            }
            const QString address = hurl + call->at(2);
            if (!boardOnSite(hurl, address, what))
                continue;
            // Name and link are added together, and only after the address check, so that the same
            // index in both arrays means the same file.
            names.push_back(u8(call->at(1)));
            links.push_back(u8(address));
        }
    for (const VopaHtmlElement& img : block.querySelectorAll(QStringLiteral("img"))) {
        if (!img.hasAttribute(QStringLiteral("src"))) {
            zorvDebugPrint(QStringLiteral("image without src left out"), what);
            continue;
        }
        const QString address = hurl + img.attribute(QStringLiteral("src"));
        if (boardOnSite(hurl, address, what))
            images.push_back(u8(address));
    }
    Json content = Json::object();
    content["content"] = u8(block.text().trimmed());
    content["content_html"] = u8(block.innerHtml());
    content["content_images"] = std::move(images);
    content["downloadFilenames"] = std::move(names);
    content["downloadLinks"] = std::move(links);
    return content;
}

namespace {

QCoro::Task<std::optional<BoardReaderResult>> readGoehsBoard(Json& config, bool notice, int page) {
    // Everything is taken from the configuration before the request goes out.
    Json& form = config[notice ? "notice_payload" : "news_payload"];
    // Written through the reference, so the number stays in the caller's configuration after the
    // call. It has to come before the form is copied into the payload and the fields, or both
    // would carry the previous page.
    form["currPage"] = std::to_string(page);
    BoardReaderResult result;
    result.hurl = boardRowValue(config, "hurl").value_or(QString());
    result.hdetail = boardRowValue(config, "hdetail").value_or(QString());
    result.header = config[notice ? "notice_headers2" : "news_headers2"];
    result.payload = form;
    const QString url = boardRowValue(config, "notice").value_or(QString());
    const VopaHeaderList headers = vopaHeadersFrom(config[notice ? "notice_headers" : "news_headers"]);
    const VopaFormFields fields = vopaFieldsFrom(form);
    const QString what = notice ? QStringLiteral("announcement_notice_goehs_as()")
                                : QStringLiteral("announcement_newsletter_goehs_as()");
    const VopaSiteReply reply = co_await vopaSitePost(url, headers, fields);
    // A failed exchange is logged with its error; a reply with a status other than 200 gives none
    // without a log line.
    if (!reply.replied || !reply.error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, what);
        co_return std::nullopt;
    }
    if (reply.status != 200)
        co_return std::nullopt;
    std::optional<QList<Json>> rows = goehsListRows(reply.text(), VopaClock::instance().now().date());
    if (!rows)
        co_return std::nullopt;
    result.data = std::move(*rows);
    co_return result;
}

} // namespace

QCoro::Task<std::optional<BoardReaderResult>> announcement_notice_goehs_as(Json& config, int page) {
    return readGoehsBoard(config, true, page);
}

QCoro::Task<std::optional<BoardReaderResult>> announcement_newsletter_goehs_as(Json& config, int page) {
    return readGoehsBoard(config, false, page);
}
