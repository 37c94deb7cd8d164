/*
 * Reads the list pages of two boards by a plain GET and turns their table rows into JSON rows.
 * Both public coroutines go through readGoesh, which builds the address from the configuration,
 * fetches the page and passes the HTML to goeshListRows. There the pinned rows are put first,
 * cellMap gathers the cells of each row under their class names, and the wanted values are copied
 * out under the keys of the result. The configuration is taken by value, so the caller's own is
 * left unchanged.
 */
#include "views/mobile_main/announcement/local/kyunggi/goesh.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

// Accepts "27" and "+3", but not an empty text or "1,234".
bool wholeNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    return number.match(text).hasMatch();
}

// One row's cells gathered into the cell map, later cells over earlier ones.
Json cellMap(const VopaHtmlElement& tr, bool pinned, const QString& hurl, const QDate& today, bool logNumbers,
             bool* hasCells) {
    Json map = Json::object();
    *hasCells = false;
    for (const VopaHtmlElement& td : tr.children()) {
        if (td.tagName() != QLatin1String("td"))
            continue;
        *hasCells = true;
        // The whole class attribute becomes the key, so a title is found only in a cell whose
        // class is exactly "title". Cells without a class share the name "unknown" and are told
        // apart by their text.
        const QString cls = td.hasAttribute(QStringLiteral("class")) ? td.attribute(QStringLiteral("class"))
                                                                      : QStringLiteral("unknown");
        const QString txt = td.text().trimmed();
        // A whole number is the row's index and any other text its writer: "27" goes to "index",
        // "교무부" to "writer". With several such cells the last one wins.
        if (cls == QLatin1String("unknown") && !txt.isEmpty())
            map[wholeNumber(txt) ? "index" : "writer"] = txt.toStdString();
        const VopaHtmlElement a = td.querySelector(QStringLiteral("a"));
        // An href of "#none" leads nowhere, so it must not become the row's link.
        if (a && a.hasAttribute(QStringLiteral("href")) && a.attribute(QStringLiteral("href")) != QLatin1String("#none")) {
            const QString address = hurl + a.attribute(QStringLiteral("href"));
            // Joined as text, so checked as an address: another scheme or host gives no link.
            if (boardOnSite(hurl, address, QStringLiteral("goesh list")))
                map["linkinfo"] = address.toStdString();
        }
        map["isNotice"] = pinned;
        if (cls != QLatin1String("unknown"))
            map[cls.toStdString()] = txt.toStdString();
    }
    bool isNew = false;
    if (const std::optional<QString> date = boardRowValue(map, "date")) {
        // A date cell with a colon, such as "09:30", shows a time of day and counts as new without
        // any arithmetic.
        if (date->contains(QLatin1Char(':'))) {
            isNew = true;
        } else {
            const std::optional<qlonglong> d = boardDateNumber(*date);
            const qlonglong t = today.toString(QStringLiteral("yyyyMMdd")).toLongLong();
            if (logNumbers) {
                zorvDebugPrint(QString::number(t));
                zorvDebugPrint(d ? QString::number(*d) : QStringLiteral("null"));
            }
            // With today as 20240312, a date number of 20240310 gives 2 and is new, while 20240309
            // gives 3 and is not. A date that cannot be read as a number is not new.
            isNew = d && t - *d < 3;
        }
    }
    // Set even when the row has no date, because goeshListRows reads it with at(), which throws on
    // a missing key.
    map["isnew"] = isNew;
    return map;
}

} // namespace

std::optional<QList<Json>> goeshListRows(const QString& html, const QString& hurl, const QDate& today, bool logNumbers) {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    const QList<VopaHtmlElement> all = doc.querySelectorAll(QStringLiteral("table.boardList tbody tr"));
    // Two passes over the rows bring the pinned ones to the front and keep the page's order within
    // each group. The size after the first pass is then the border: indexes below it are pinned.
    QList<VopaHtmlElement> order;
    for (const VopaHtmlElement& tr : all)
        if (tr.hasClass(QStringLiteral("notice")))
            order << tr;
    const qsizetype pinnedCount = order.size();
    for (const VopaHtmlElement& tr : all)
        if (!tr.hasClass(QStringLiteral("notice")))
            order << tr;
    QList<Json> rows;
    qsizetype unreadable = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const bool pinned = i < pinnedCount;
        bool hasCells = false;
        const Json map = cellMap(order.at(i), pinned, hurl, today, logNumbers, &hasCells);
        const std::optional<QString> title = boardRowValue(map, "title");
        // A row without cells or without a title is left out; the others are still listed.
        if (!hasCells || !title) {
            ++unreadable;
            continue;
        }
        Json row = Json::object();
        row["title"] = title->toStdString();
        // Copies a value only when the row had it, so "id", "author", "link", "date" and "count"
        // can be missing from the result.
        auto copy = [&](const char* to, const char* from) {
            if (const auto it = map.find(from); it != map.end())
                row[to] = *it;
        };
        copy("id", "index");
        copy("author", "writer");
        copy("link", "linkinfo");
        copy("date", "date");
        copy("count", "count");
        row["isnew"] = map.at("isnew");
        // The text is matched without its opening bracket, so "[공지]" and "[긴급공지]" both mark an
        // unpinned row as a notice.
        row["isNotice"] = pinned || title->contains(QStringLiteral("공지]"));
        rows << std::move(row);
    }
    // A table without rows gives an empty list; none is kept for a page where every row failed.
    if (!order.isEmpty() && unreadable == order.size())
        return std::nullopt;
    return rows;
}

namespace {

// The coroutine holds its own copy of the configuration, so it does not depend on the caller's
// object while it waits for the reply.
QCoro::Task<std::optional<QList<Json>>> readGoesh(Json config, bool notice, int page) {
    const char* what = notice ? "announcement_notice_goesh()" : "announcement_newsletter_goesh()";
    // The board's list path has to be there, though it is not used further.
    if (!boardRowValue(config, notice ? "hnotice" : "hnews"))
        co_return std::nullopt;
    const QString hurl = boardRowValue(config, "hurl").value_or(QString());
    // The number is appended directly, so the configured address has to end where the page number
    // belongs: "list?page=" and 3 give "list?page=3".
    const QString url = boardRowValue(config, notice ? "notice" : "newsletter").value_or(QString()) + QString::number(page);
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    if (!reply.replied || !reply.error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QString::fromLatin1(what));
        co_return std::nullopt;
    }
    if (reply.status != 200) {
        if (!notice)
            zorvDebugPrint(QStringLiteral("uriError : ") + QString::number(reply.status));
        co_return std::nullopt;
    }
    const QDate today = VopaClock::instance().now().date();
    // Only the newsletter board asks for the numbers of the new test to be logged.
    co_return goeshListRows(reply.text(), hurl, today, !notice);
}

} // namespace

QCoro::Task<std::optional<QList<Json>>> announcement_notice_goesh(Json config, int page) {
    return readGoesh(std::move(config), true, page);
}

QCoro::Task<std::optional<QList<Json>>> announcement_newsletter_goesh(Json config, int page) {
    return readGoesh(std::move(config), false, page);
}
