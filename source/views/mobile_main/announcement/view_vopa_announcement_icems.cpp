/*
 * Turns the HTML list pages of a school site into announcement cards and opens an article when its
 * card is tapped. A page passes through icemsCellRecords, which reads table cells by name, and
 * icemsBoardRow, which renames them and builds the article link from the goView arguments. The two
 * board readers filter these rows, wrap them in cards and store them in the shared state's
 * noticeRows and newsletterRows. icemsBoardFamily exposes the first load and both readers as
 * callbacks. The readers are coroutines on a widget that may disappear while a request is pending,
 * so they check a QPointer after the await before touching the state.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_icems.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "views/mobile_main/announcement/detail_page_icems.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include <QRegularExpression>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

namespace {

// An absent config value becomes an empty string, so callers can concatenate without testing for
// it.
QString cfg(const Json& config, const char* key) { return boardRowValue(config, key).value_or(QString()); }

// Tells only whether the exchange itself worked. The HTTP status is no part of it, so callers test
// for 200 separately.
bool replied(const VopaSiteReply& reply) { return reply.replied && reply.error.isEmpty(); }

// The row gets the badge when it has no id or when the number cell reads "공지" (notice) in place of
// a number.
BoardCard icemsCard(const Json& row, std::function<void()> onTap) {
    BoardRowLook look;
    look.id = boardRowValue(row, "id");
    look.badge = !look.id || *look.id == QStringLiteral("공지");
    look.title = boardRowValue(row, "title").value_or(QString());
    look.author = boardRowValue(row, "author");
    look.date = boardRowValue(row, "date");
    const auto isnew = row.find("isnew");
    // The type is checked before get<bool>(), which throws on a JSON value that is not a boolean.
    // A row without the key counts as not new.
    look.isNew = isnew != row.end() && isnew->is_boolean() && isnew->get<bool>();
    look.dateAt = BoardRowLook::DateAt::rightEnd;
    return boardCardFor(look, row, std::move(onTap));
}

} // namespace

// For "goView('A','12');" the capture is "'A','12'" and the result is A, 12. An empty call,
// "goView()", gives one empty argument and not an empty list, so callers have to check the number
// of arguments.
QStringList extractArguments_for_icems(const QString& onclick) {
    static const QRegularExpression call(QStringLiteral("goView\\((.*)\\)"));
    const QRegularExpressionMatch m = call.match(onclick);
    if (!m.hasMatch())
        return {};
    QStringList out;
    for (const QString& piece : m.captured(1).split(QLatin1Char(','))) {
        QString arg = piece.trimmed();
        arg.remove(QLatin1Char('\''));
        out << arg;
    }
    return out;
}

QList<Json> icemsCellRecords(const QString& html) {
    QList<Json> records;
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    // Each table row yields a record, even one without td cells, which stays an empty object. Such
    // a record gets no title later and is dropped by the readers.
    for (const VopaHtmlElement& tr : doc.querySelectorAll(QStringLiteral("table tbody tr"))) {
        Json record = Json::object();
        for (const VopaHtmlElement& td : tr.querySelectorAll(QStringLiteral("td"))) {
            // Cells without the attribute share the key "unknown", so the last of them in a row
            // overwrites the earlier ones.
            const QString name = td.hasAttribute(QStringLiteral("data-table")) ? td.attribute(QStringLiteral("data-table"))
                                                                               : QStringLiteral("unknown");
            const VopaHtmlElement a = td.querySelector(QStringLiteral("a"));
            QString value = td.text().trimmed();
            if (a) {
                const bool marked = !a.querySelector(QStringLiteral(".new")).isNull();
                // The arguments are taken from a link in whichever cell carries an onclick. If
                // several cells have one, the last wins.
                if (a.hasAttribute(QStringLiteral("onclick"))) {
                    Json args = Json::array();
                    for (const QString& arg : extractArguments_for_icems(a.attribute(QStringLiteral("onclick"))))
                        args.push_back(arg.toStdString());
                    record["linkinfo"] = std::move(args);
                }
                // The new mark is recorded for the subject cell alone, and its link's title
                // attribute, when present, replaces the visible cell text.
                if (name == QLatin1String("subject")) {
                    record["isnew"] = marked;
                    if (a.hasAttribute(QStringLiteral("title")))
                        value = a.attribute(QStringLiteral("title")).trimmed();
                }
            }
            // Stored after the link has been examined, because the subject branch may have
            // replaced the value.
            record[name.toStdString()] = value.toStdString();
        }
        records << std::move(record);
    }
    return records;
}

// Maps the site's cell names to the keys the card code reads: subject becomes title, write becomes
// author, cnt becomes count and number becomes id.
Json icemsBoardRow(const Json& record) {
    Json row = Json::object();
    // Looks the key up with find because operator[] on a const JSON object requires the key to
    // exist. An absent cell leaves the key out of the row, which the readers rely on when they
    // test for a title.
    auto copy = [&](const char* to, const char* from) {
        const auto it = record.find(from);
        if (it != record.end())
            row[to] = *it;
    };
    copy("title", "subject");
    // Seven arguments or no article: a shorter list is never read past its end.
    const auto info = record.find("linkinfo");
    if (info != record.end() && info->is_array() && info->size() >= 7) {
        // Counts from 1, so arg(3) reads element 2 and arg(7) reads element 6, the last one the
        // size check guarantees. The elements are strings because icemsCellRecords pushes them as
        // such. The fifth argument is not used.
        auto arg = [&](size_t n) { return QString::fromStdString((*info)[n - 1].get<std::string>()); };
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("boardID"), arg(1));
        q.addQueryItem(QStringLiteral("viewBoardID"), arg(2));
        q.addQueryItem(QStringLiteral("boardSeq"), arg(3));
        q.addQueryItem(QStringLiteral("lev"), arg(4));
        q.addQueryItem(QStringLiteral("action"), QStringLiteral("view"));
        q.addQueryItem(QStringLiteral("searchType"), QStringLiteral("S"));
        q.addQueryItem(QStringLiteral("statusYN"), arg(6));
        q.addQueryItem(QStringLiteral("page"), arg(7));
        // Both boards end so, the home letters too.
        q.addQueryItem(QStringLiteral("m"), QStringLiteral("0201"));
        q.addQueryItem(QStringLiteral("s"), QStringLiteral("dongsanms"));
        // The query keeps the order of insertion. Arguments A, B, 12, 0, x, Y, 1 give
        // "boardID=A&viewBoardID=B&boardSeq=12&lev=0&action=view&searchType=S&statusYN=Y&page=1",
        // followed by the two fixed items.
        row["link"] = (QStringLiteral("/boardCnts/updateCnt.do?") + q.toString(QUrl::FullyEncoded)).toStdString();
    }
    copy("author", "write");
    copy("date", "date");
    copy("count", "cnt");
    copy("id", "number");
    copy("isnew", "isnew");
    return row;
}

// Rows without a title or link are still in the result; leaving them out is up to the readers.
QList<Json> icemsListRows(const QString& html) {
    QList<Json> rows;
    for (const Json& record : icemsCellRecords(html))
        rows << icemsBoardRow(record);
    return rows;
}

// ---- the state's icems operations ----

QCoro::Task<void> Announcement_Collection_ViewState::inchon(QString groupCode) {
    // Without a site home there is nothing to load, so the waiting state ends here and no request
    // is sent.
    if (hurl.isEmpty()) {
        isLoading = false;
        setState();
        co_return;
    }
    if (!mounted)
        co_return;
    setState();
    // Both reads run at the same time; the start ends with them, so the page waits just as long.
    QCoro::Task<void> notice = announcement_notice_icems(groupCode, siteConfig, 1);
    QCoro::Task<void> newsletter = announcement_newsletter_icems(groupCode, siteConfig, 1);
    // A QCoro task starts running when it is created, so both requests are already under way here.
    // Awaiting the first before creating the second would run them one after the other.
    co_await std::move(notice);
    co_await std::move(newsletter);
}

// The parameters are taken by value because the coroutine outlives the caller's expression; its
// frame keeps these copies across the await.
QCoro::Task<void> Announcement_Collection_ViewState::announcement_notice_icems(QString groupCode, Json config, int page) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const QString notice = cfg(config, "notice");
    const QString siteHome = cfg(config, "hurl");
    const QString url = notice + QString::number(page);
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    // The widget may have been destroyed during the request. From here on members may be used only
    // after this test.
    if (!self)
        co_return;
    // A failed exchange keeps the rows shown so far and just ends the waiting state.
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_notice_icems()"));
        if (mounted && isLoading) {
            isLoading = false;
            setState();
        }
        co_return;
    }
    QList<BoardCard> entries;
    if (reply.status == 200) {
        const QString label = getLocalizedLabel(QStringLiteral("announcement_general_label"));
        for (const Json& row : icemsListRows(reply.text())) {
            const std::optional<QString> link = boardRowValue(row, "link");
            if (!boardRowValue(row, "title") || !link)
                continue; // the board's "no posts" line, or a link that is no goView call
            // The full address is formed now, from the home in the config passed to this read. The
            // newsletter reader instead joins the link to the state's hurl at the time of the tap.
            const QString articleUrl = siteHome + *link;
            // The card can outlive the state, so the tap tests self first and returns an already
            // finished task if it is gone.
            entries << icemsCard(row, boardTap([self, groupCode, label, articleUrl]() -> QCoro::Task<void> {
                if (!self)
                    return []() -> QCoro::Task<void> { co_return; }();
                return self->onRowTapIcems(groupCode, label, articleUrl);
            }, "onRowTapIcems()"));
        }
    }
    // The page replaces the earlier rows and is not appended to them. A status other than 200
    // arrives here with an empty list, which clears the board.
    if (mounted) {
        noticeRows = entries;
        isLoading = false;
        setState();
    }
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_newsletter_icems(QString groupCode, Json config,
                                                                                   int page) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const QString newsletter = cfg(config, "newsletter");
    const QString url = newsletter + QString::number(page);
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    if (!self)
        co_return;
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_newsletter_icems()"));
        co_return;
    }
    // Unlike the notice reader, this one leaves the current rows in place on another status. It
    // does not touch isLoading either, which is the notice reader's task.
    if (reply.status != 200) {
        zorvDebugPrint(QStringLiteral("uriError : ") + QString::number(reply.status));
        co_return;
    }
    const QString label = getLocalizedLabel(QStringLiteral("announcement_home_label"));
    QList<BoardCard> entries;
    for (const Json& row : icemsListRows(reply.text())) {
        const std::optional<QString> link = boardRowValue(row, "link");
        if (!boardRowValue(row, "title") || !link)
            continue;
        entries << icemsCard(row, boardTap([self, groupCode, label, link = *link]() -> QCoro::Task<void> {
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return self->onRowTapIcems(groupCode, label, self->hurl + link);
        }, "onRowTapIcems()"));
    }
    // An empty page does not replace the rows already shown.
    if (entries.isEmpty() || !mounted)
        co_return;
    newsletterRows = entries;
    setState();
}

QCoro::Task<void> Announcement_Collection_ViewState::onRowTapIcems(QString groupCode, QString boardLabel,
                                                                   QString articleUrl) {
    // A tap is ignored while isProcessing is set, so a second tap does not open another article
    // meanwhile.
    if (isProcessing)
        co_return;
    const QString siteHome = hurl;
    // The check comes before the request, so an address it refuses is not fetched.
    if (!boardOnSite(siteHome, articleUrl, QStringLiteral("onRowTapIcems()")))
        co_return;
    // Every argument a named value: temporaries in a co_await call are not safe with this compiler.
    const QPointer<Announcement_Collection_ViewState> self(this);
    const QString what = QStringLiteral("onRowTapIcems()");
    // Runs once the article's HTML is there, so it captures copies and no reference to this
    // coroutine's locals. The page is created without a parent, so whoever receives the pointer
    // has to take ownership.
    const std::function<QWidget*(const QString&)> page = [groupCode, boardLabel, articleUrl,
                                                          siteHome](const QString& html) -> QWidget* {
        return new ICEMS_DetailPage(groupCode, boardLabel, articleUrl, siteHome, html);
    };
    co_await boardOpenArticleByGet(self, articleUrl, what, page);
}

BoardFamily icemsBoardFamily() {
    BoardFamily f;
    // The lambdas capture nothing and take everything as by-value parameters. Parameters are
    // copied into the coroutine frame, whereas captures would live in the lambda object and could
    // be gone after a suspension.
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->inchon(groupCode);
    };
    // The result is always nullopt because the reader has already written its rows into the state.
    // A null state skips the read and gives the same result.
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                        int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_notice_icems(groupCode, st->siteConfig, page);
        co_return std::nullopt;
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                            int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_newsletter_icems(groupCode, st->siteConfig, page);
        co_return std::nullopt;
    };
    return f;
}
