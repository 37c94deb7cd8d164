/*
 * Reads the goesw sites: both boards as HTML tables fetched by form POST, and the schedule as JSON
 * fetched month by month. suwon() starts the three first reads; the board readers put cards
 * straight into the state's rows, so this family has no list builder. Requests are built from
 * siteConfig, whose payload maps are shared between list reads and article taps. Schedule events
 * pile up in scheduleEvents, with loadedMonths telling which months were already asked for. The
 * parsing functions work on their arguments alone and touch no state.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_goesw.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/announcement/detail_page_gg.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

// A missing key and an empty setting look the same to the caller: both give empty text.
QString cfg(const Json& config, const char* key) { return boardRowValue(config, key).value_or(QString()); }

// Says just that an answer arrived without error. A 404 counts as replied too, so callers test the
// status separately.
bool replied(const VopaSiteReply& reply) { return reply.replied && reply.error.isEmpty(); }

// A missing value leaves the key out instead of storing null or empty text, so readers of the row
// can tell that the cell was not found.
void put(Json& row, const char* key, const std::optional<QString>& value) {
    if (value)
        row[key] = value->toStdString();
}

// The list read and the article tap both pick their map through this key, so the two boards never
// write into each other's payload.
const char* payloadKey(BoardKind board) { return board == BoardKind::notice ? "notice_payload" : "news_payload"; }

std::optional<QString> trimmed(const std::optional<QString>& v) {
    return v ? std::optional<QString>(v->trimmed()) : std::nullopt;
}

BoardCard ggeduCard(const Json& row, BoardKind board, std::function<void()> onTap) {
    BoardRowLook look = boardTrimmedRowLook(row, VopaClock::instance().now().date());
    look.dateAt = BoardRowLook::DateAt::rightEnd;
    look.pressHighlight = board == BoardKind::notice;
    return boardCardFor(look, row, std::move(onTap));
}

// Writes the page in place as text, the same in both fields: page 3 gives "3" twice. Call it
// before the form fields are made from the payload, or they carry the earlier page.
void setPage(Json& payload, int page) {
    payload["pageIndex"] = std::to_string(page);
    payload["tempIndex"] = std::to_string(page);
}

} // namespace

QList<Json> ggeduListRows(const QString& html, const QString& detailPath) {
    return ggeduListRows(VopaHtmlDocument::parse(html), detailPath);
}

QList<Json> ggeduListRows(const VopaHtmlDocument& doc, const QString& detailPath) {
    // Captures the digits of the call's first argument: onclick text holding fnView('1234', gives
    // "1234".
    static const QRegularExpression view(QStringLiteral("fnView\\('(\\d+)',"));
    QList<Json> rows;
    for (const VopaHtmlElement& tr : doc.querySelectorAll(QStringLiteral(".basic-table01 tbody tr"))) {
        Json row = Json::object();
        put(row, "title", boardFirstText(tr, QStringLiteral("td.txt-l a")));
        // Cells are found by their position in the row: first the number, fifth the author,
        // seventh the date. A table with another column order would fill the wrong keys.
        put(row, "id", trimmed(boardFirstText(tr, QStringLiteral(":nth-child(1)"))));
        const VopaHtmlElement a = tr.querySelector(QStringLiteral(".txt-l a"));
        // A row whose link has no matching onclick stays in the list without "seq"; it is shown,
        // but onRowTapGgedu() does nothing for it.
        if (a && a.hasAttribute(QStringLiteral("onclick"))) {
            const QRegularExpressionMatch m = view.match(a.attribute(QStringLiteral("onclick")));
            if (m.hasMatch())
                row["seq"] = m.captured(1).toStdString();
        }
        // The same path for each row; the post number in "seq" is what tells the articles apart.
        row["link"] = detailPath.toStdString();
        put(row, "date", trimmed(boardFirstText(tr, QStringLiteral(":nth-child(7)"))));
        put(row, "author", trimmed(boardFirstText(tr, QStringLiteral(":nth-child(5)"))));
        put(row, "count", boardFirstText(tr, QStringLiteral("td.txt-c")));
        rows << std::move(row);
    }
    return rows;
}

bool ggeduIsNew(const std::optional<QString>& date, const QDate& today) {
    return boardDateNumberIsNew(date, today, QStringLiteral("yyyyMMdd"));
}

// Gathers the file details that the article's scripts assign to fileInfo: one list per property
// over all script elements, then one record per position. This relies on each file assigning all
// five properties, as the n-th match of every pattern is taken to belong to the n-th file.
QList<QMap<QString, QString>> ggeduAttachmentRecords(const QString& html) {
    using RE = QRegularExpression;
    static const RE ids(QStringLiteral("fileInfo\\.fileId\\s*=\\s*'(\\d+)'"), RE::MultilineOption);
    static const RE sns(QStringLiteral("fileInfo\\.fileSn\\s*=\\s*'(\\d+)'"), RE::MultilineOption);
    static const RE names(QStringLiteral("fileInfo\\.fileName\\s*=\\s*'([^']*)'"), RE::MultilineOption);
    static const RE sizes(QStringLiteral("fileInfo\\.fileSize\\s*=\\s*'([^']*)'"), RE::MultilineOption);
    // The address is written as two quoted pieces with a plus between them, joined again below:
    // '/files/' + 'a.pdf' becomes "/files/a.pdf".
    static const RE urls(QStringLiteral("fileInfo\\.fileUrl\\s*=\\s*'([^']+)' \\+ '([^']+)'"), RE::MultilineOption);
    QStringList id, sn, name, size, url;
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    for (const VopaHtmlElement& script : doc.querySelectorAll(QStringLiteral("script"))) {
        const QString code = script.innerHtml();
        auto collect = [&code](const RE& re, QStringList& into, bool joined) {
            for (auto it = re.globalMatch(code); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                into << (joined ? m.captured(1) + m.captured(2) : m.captured(1));
            }
        };
        collect(ids, id, false);
        collect(sns, sn, false);
        collect(names, name, false);
        collect(sizes, size, false);
        collect(urls, url, true);
    }
    QList<QMap<QString, QString>> records;
    // The ids decide how many records there are. value() gives empty text where another list is
    // shorter, while at() would be out of range there.
    for (qsizetype j = 0; j < id.size(); ++j) {
        QMap<QString, QString> r;
        r.insert(QStringLiteral("fileId"), id.at(j));
        r.insert(QStringLiteral("fileSn"), sn.value(j));
        r.insert(QStringLiteral("fileName"), name.value(j));
        r.insert(QStringLiteral("fileSize"), size.value(j));
        r.insert(QStringLiteral("fileUrl"), url.value(j));
        records << r;
    }
    return records;
}

// First and last day of the date's month, both at midnight: 10 February 2024 gives 1 and 29
// February 2024. The end is the start of the last day, which is enough as the request sends the
// dates without times.
std::pair<QDateTime, QDateTime> ggeduMonthDays(const QDate& date) {
    const QDate first(date.year(), date.month(), 1);
    // December ends on the 31st of the same year; every other month on day 0 of the next.
    const QDate last = date.month() == 12 ? QDate(date.year(), 12, 31) : QDate(date.year(), date.month() + 1, 1).addDays(-1);
    return {QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))};
}

// Reads the events out of a schedule reply. `stopped` reports a reply of the wrong shape,
// `entries` counts the titled entries, and `events` holds those with a readable start. Events read
// before a stop are kept.
GgeduScheduleRead ggeduScheduleEvents(const QByteArray& bytes) {
    GgeduScheduleRead out;
    const Json reply = vopaParseOutsideJson(std::string_view(bytes.constData(), size_t(bytes.size())), "board reply");
    const auto body = reply.is_object() ? reply.find("body") : Json::const_iterator();
    // is_object() has to be tested first: for any other reply `body` is a default iterator that
    // must not be compared or dereferenced.
    if (!reply.is_object() || body == reply.end() || !body->is_object()) {
        out.stopped = true;
        return out;
    }
    const auto list = body->find("eventListJson");
    // A missing or null list means a month without events, not a broken reply, so `stopped` stays
    // false.
    if (list == body->end() || list->is_null())
        return out;
    if (!list->is_array()) {
        out.stopped = true;
        return out;
    }
    for (const Json& entry : *list) {
        const auto title = entry.is_object() ? entry.find("title") : Json::const_iterator();
        if (!entry.is_object() || title == entry.end() || !title->is_string()) {
            out.stopped = true;
            break;
        }
        // Counted before the start is looked at, so entries can exceed events: three titled
        // entries, one of them with an unreadable start, give 3 and 2.
        ++out.entries;
        const auto start = entry.find("start");
        if (start == entry.end() || !start->is_string())
            continue;
        const QStringList pieces = boardSchedulePieces(QString::fromStdString(start->get<std::string>()));
        const std::optional<QDateTime> from = pieces.isEmpty() ? std::nullopt : boardParseIsoDate(pieces.at(0));
        if (!from)
            continue;
        // An end that is missing or unreadable does not cost the event; it is then built from its
        // start alone.
        const std::optional<QDateTime> to = pieces.size() > 1 ? boardParseIsoDate(pieces.at(1)) : std::nullopt;
        out.events << boardCalendarEvent(boardScheduleTitle(QString::fromStdString(title->get<std::string>())), *from, to);
    }
    return out;
}

// ---- the state's goesw operations ----

QCoro::Task<void> Announcement_Collection_ViewState::suwon(QString groupCode) {
    if (!boardLoaderMayStart(*this))
        co_return;
    // The three first reads run at the same time; the start also waits for the notices, so the
    // page's waiting mark ends with them.
    QCoro::Task<void> notice = announcement_notice_ggedu(groupCode, 1);
    // Detached, so slow home letters do not hold up the end of the start. The notice read has
    // already put its own page into its payload by now, as a QCoro task runs at once up to its
    // first wait.
    vopaBoardDetach(announcement_newsletter_ggedu(groupCode, 1), "announcement_newsletter_ggedu()");
    const QDateTime today = VOPA_INTERFACE_PROVIDER::_todayObject();
    // False makes this call load the surrounding months too, not just the current one.
    co_await onSchedulePageChangeSuwon(today, false);
    co_await std::move(notice);
}

// Both boards read the same endpoint with their own headers and payload.
static QCoro::Task<void> readGgeduBoard(QPointer<Announcement_Collection_ViewState> self, QString groupCode,
                                        BoardKind board, int page) {
    // The caller passes a live state. This reference is used before the wait alone: headers,
    // fields and addresses are copied out first, because the state may be gone afterwards.
    Json& config = self->siteConfig;
    const bool notice = board == BoardKind::notice;
    setPage(config[payloadKey(board)], page);
    const VopaHeaderList headers = vopaHeadersFrom(config[notice ? "notice_headers" : "news_headers"]);
    const VopaFormFields fields = vopaFieldsFrom(config[payloadKey(board)]);
    const QString detailPath = cfg(config, "hnotice_detail");
    const char* what = notice ? "announcement_notice_ggedu()" : "announcement_newsletter_ggedu()";
    const QString url = cfg(config, "notice");
    const VopaSiteReply reply = co_await vopaSitePost(url, headers, fields);
    if (!self)
        co_return;
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QString::fromLatin1(what));
        // The waiting mark belongs to the notices, so a failed newsletter read leaves it alone.
        // The rows shown so far stay in both cases.
        if (notice && self->mounted && self->isLoading) {
            self->isLoading = false;
            self->setState();
        }
        co_return;
    }
    QList<BoardCard> entries;
    // With another status the list stays empty and still replaces the board's rows below, unlike a
    // read without a reply, which keeps them.
    if (reply.status == 200) {
        // A home-letter row's article is asked for with the page after its list's.
        const int newsPage = page + 1;
        for (const Json& row : ggeduListRows(VopaHtmlDocument::parse(reply.htmlBytes()), detailPath))
            entries << ggeduCard(row, board, boardTap([self, groupCode, board, row, newsPage]() -> QCoro::Task<void> {
                // The lambda is no coroutine itself, so this branch has to return a finished task,
                // not co_return.
                if (!self)
                    return []() -> QCoro::Task<void> { co_return; }();
                return self->onRowTapGgedu(groupCode, board, row, newsPage);
            }, "onRowTapGgedu()"));
    }
    if (!self->mounted)
        co_return;
    (notice ? self->noticeRows : self->newsletterRows) = entries;
    if (notice)
        self->isLoading = false;
    self->setState();
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_notice_ggedu(QString groupCode, int page) {
    return readGgeduBoard(QPointer<Announcement_Collection_ViewState>(this), groupCode, BoardKind::notice, page);
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_newsletter_ggedu(QString groupCode, int page) {
    return readGgeduBoard(QPointer<Announcement_Collection_ViewState>(this), groupCode, BoardKind::newsletter, page);
}

// Fetches the tapped row's article by POST and opens it in a sheet. In contrast to
// onRowTapGoehs(), the busy mark is raised before the request and held until the reply has been
// dealt with, so a second tap in between ends at the first test.
QCoro::Task<void> Announcement_Collection_ViewState::onRowTapGgedu(QString groupCode, BoardKind board, Json row,
                                                                   int newsPage) {
    const std::optional<QString> seq = boardRowValue(row, "seq");
    // Without its post number a row has nothing to ask for.
    if (isProcessing || !seq)
        co_return;
    QPointer<Announcement_Collection_ViewState> self(this);
    // Copied before the wait, so the page gets the same home address the request was made with,
    // even if hurl changes meanwhile.
    const QString siteHome = hurl;
    const QString address = siteHome + boardRowValue(row, "link").value_or(QString());
    if (!boardOnSite(siteHome, address, QStringLiteral("onRowTapGgedu()")))
        co_return;
    isProcessing = true;
    setState();
    const bool notice = board == BoardKind::notice;
    const Json& map = siteConfig[notice ? "notice_headers2" : "news_headers2"];
    // The post number is appended to the configured text: "R" and 1234 give "R1234". The detail
    // page later gets the same referer.
    const QString referer = boardRowValue(map, "Referer").value_or(QString()) + *seq;
    const VopaHeaderList headers = {
        {"Host", boardRowValue(map, "Host").value_or(QString()).toUtf8()},
        {"Origin", boardRowValue(map, "Origin").value_or(QString()).toUtf8()},
        {"Referer", referer.toUtf8()},
        {"Content-Type", boardRowValue(map, "Content-Type").value_or(QString()).toUtf8()},
    };
    // `map` is not used past this line: ordered_json keeps its members in a vector, so [] adding a
    // missing key could move what it refers to.
    Json& payload = siteConfig[payloadKey(board)];
    // A letter from list page 1 is asked for with page 2. A notice sends the page that its last
    // list read wrote.
    if (!notice)
        setPage(payload, newsPage);
    payload["nttSeq"] = seq->toStdString();
    const VopaFormFields fields = vopaFieldsFrom(payload);
    const VopaSiteReply reply = co_await vopaSitePost(address, headers, fields);
    if (!self)
        co_return;
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("onRowTapGgedu()"));
    } else if (reply.status == 200) {
        const QString html = reply.text();
        const QString label = getLocalizedLabel(notice ? QStringLiteral("announcement_general_label")
                                                       : QStringLiteral("announcement_home_label"));
        if (context)
            vopaSignalDetach(showVopaBottomSheet(context, new GGDetailPage(groupCode, label, referer, siteHome, html,
                                                                           ggeduAttachmentRecords(html))),
                             "ggedu detail", zorvDebugPrint);
    } else {
        zorvDebugPrint(QStringLiteral("gustureError: ") + QString::number(reply.status));
    }
    // A missing reply, a bad status and an opened article all come through here, so the board is
    // free for the next tap. A new early return after the mark was raised would have to clear it
    // as well.
    if (mounted) {
        isProcessing = false;
        setState();
    }
}

// Loads the month of `date` unless it was asked for before, then starts reads for dates around it.
// Those calls pass isSelfProcess as true, which keeps them from starting further ones without end.
QCoro::Task<void> Announcement_Collection_ViewState::onSchedulePageChangeSuwon(QDateTime date, bool isSelfProcess) {
    QPointer<Announcement_Collection_ViewState> self(this);
    zorvDebugPrint(QStringLiteral("date: ") + date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                   QStringLiteral(" index: 0"));
    const auto [first, last] = ggeduMonthDays(date.date());
    const QString key = monthKey(date.date());
    if (!loadedMonths.contains(key)) {
        // Marked before the read starts, so a call for the same month that arrives during the wait
        // sends no second request.
        loadedMonths << key;
        if (mounted) {
            co_await announcement_schedule_ggedu(siteConfig, first, last);
            if (!self)
                co_return;
            setState();
        }
    }
    if (!isSelfProcess)
        for (const qint64 seconds : {-5356800LL, -2764800LL, 2764800LL, 5356800LL})
            vopaBoardDetach(onSchedulePageChangeSuwon(date.addSecs(seconds), true), "onSchedulePageChangeSuwon()");
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_schedule_ggedu(Json config, QDateTime firstDay,
                                                                                 QDateTime lastDay) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const std::optional<QString> schedule = boardRowValue(config, "schedule");
    // Nothing is asked for unless both settings are there; "hurl" is merely tested, the address
    // comes from "schedule".
    if (!schedule || !boardRowValue(config, "hurl"))
        co_return;
    // For February 2026 the query asks for startDt=2026-02-01 and endDt=2026-02-28.
    const QString address = *schedule + QStringLiteral("?mlsvViewType=json&startDt=") +
                            firstDay.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("&endDt=") +
                            lastDay.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("&eventSeCode=");
    const VopaSiteReply reply = co_await vopaSiteGet(address);
    if (!self)
        co_return;
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_schedule_ggedu()"));
        co_return;
    }
    if (reply.status != 200) {
        zorvDebugPrint(QStringLiteral("uriError : ") + QString::number(reply.status));
        co_return;
    }
    // The decoded text is encoded again as UTF-8, the encoding the JSON parser expects.
    const GgeduScheduleRead read = ggeduScheduleEvents(reply.text().toUtf8());
    if (read.stopped)
        zorvDebugPrint(QStringLiteral("schedule reply not read to its end (no JSON object with body, or an entry "
                                      "without title)"),
                       QStringLiteral("announcement_schedule_ggedu()"));
    // Added to the events of months read earlier, also when the reply was read in part.
    scheduleEvents << read.events;
    // A month without entries leaves the present calendar as it is.
    if (read.entries == 0 || !mounted)
        co_return;
    BoardScheduleView view;
    view.events = scheduleEvents;
    // The calendar stays on the month it shows.
    const QDate today = VOPA_INTERFACE_PROVIDER::_todayObject().date();
    view.month = scheduleShownMonth.isValid() ? scheduleShownMonth : QDate(today.year(), today.month(), 1);
    // The calendar can call this after the state is gone, hence the QPointer. The month is noted
    // before the reads start, so a view built when they end opens on it.
    view.onPageChange = [self](QDate first, int) {
        if (!self)
            return;
        self->scheduleShownMonth = first;
        vopaBoardDetach(self->onSchedulePageChangeSuwon(QDateTime(first, QTime(0, 0)), false),
                        "onSchedulePageChangeSuwon()");
    };
    // No redraw here: onSchedulePageChangeSuwon() calls setState() after this task has ended.
    scheduleView = view;
}

// The list builder stays unset and both readers complete with nullopt, because readGgeduBoard()
// has already put the cards into the state. A nullopt from them therefore does not mean that the
// read failed.
BoardFamily goeswBoardFamily() {
    BoardFamily f;
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->suwon(groupCode);
    };
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                        int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_notice_ggedu(groupCode, page);
        co_return std::nullopt;
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                            int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_newsletter_ggedu(groupCode, page);
        co_return std::nullopt;
    };
    return f;
}
