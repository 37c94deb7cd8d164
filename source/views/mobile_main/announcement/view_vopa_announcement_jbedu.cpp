/*
 * Loads a school site's notices, home letters and monthly schedule from HTML and puts them into
 * the announcement state. The free functions turn pages into rows, schedule items and calendar
 * events; the state's coroutines fetch the pages, call them and store the results. kunsan starts
 * the first reads, and onSchedulePageChangeJbedu decides which months still have to be fetched,
 * with loadedMonths as the shared record. Events of the loaded months gather in scheduleEvents,
 * from which the calendar view is rebuilt after a month that brought items. Coroutines that use
 * the state after an await first check a QPointer, as the widget may have been destroyed.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_jbedu.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

using Json = nlohmann::ordered_json;

namespace {

// Rows whose title contains this text, an instruction about posting home letters, are left out by
// jbeduListRows on both boards.
const QString kPostingNotice = QStringLiteral("가정통신문 게재 안내(교사확인必)");

QString cfg(const Json& config, const char* key) { return boardRowValue(config, key).value_or(QString()); }

// An absent value leaves the key out instead of storing an empty text, so a later lookup can tell
// an absent cell from an empty one.
void put(Json& row, const char* key, const std::optional<QString>& value) {
    if (value)
        row[key] = value->toStdString();
}

// Covers the exchange alone; the HTTP status is tested separately by the callers.
bool replied(const VopaSiteReply& reply) { return reply.replied && reply.error.isEmpty(); }

QString dateText(const QDateTime& date) { return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// The date position is a parameter because the boards differ: notices show it at the right end,
// home letters after the author.
BoardCard jbeduCard(const Json& row, BoardRowLook::DateAt dateAt, std::function<void()> onTap) {
    BoardRowLook look;
    look.id = boardRowValue(row, "id");
    // A number cell that is absent or empty marks the row with the badge.
    look.badge = !look.id || look.id->isEmpty();
    look.title = boardRowValue(row, "title").value_or(QString());
    look.author = boardRowValue(row, "author");
    look.date = boardRowValue(row, "date");
    // The site's rows are judged by their date here, against the current day of the app's clock,
    // and not by a mark in the page.
    look.isNew = jbeduIsNew(look.date, VopaClock::instance().now().date());
    look.dateAt = dateAt;
    return boardCardFor(look, row, std::move(onTap));
}

} // namespace

QList<Json> jbeduListRows(const QString& html) {
    QList<Json> rows;
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    for (const VopaHtmlElement& tr : doc.querySelectorAll(QStringLiteral("table tbody tr"))) {
        Json row = Json::object();
        // A row without this link, such as the board's line for an empty list, gets neither title
        // nor link. It stays in the result and the readers skip it.
        const VopaHtmlElement a = tr.querySelector(QStringLiteral(".tch-tit a"));
        if (a) {
            row["title"] = a.text().toStdString();
            if (a.hasAttribute(QStringLiteral("href")))
                row["link"] = a.attribute(QStringLiteral("href")).toStdString();
        }
        put(row, "author", boardFirstText(tr, QStringLiteral(".tch-nme")));
        put(row, "date", boardFirstText(tr, QStringLiteral(".tch-dte")));
        put(row, "count", boardFirstText(tr, QStringLiteral(".tch-cnt")));
        put(row, "id", boardFirstText(tr, QStringLiteral(".tch-num")));
        // The title is optional, so it is tested before the text search. The search matches
        // anywhere in the title, not just the whole of it.
        const std::optional<QString> title = boardRowValue(row, "title");
        if (title && title->contains(kPostingNotice))
            continue;
        rows << std::move(row);
    }
    return rows;
}

// Dates are handled with a two-digit year: in this pattern 15 March 2024 reads 240315.
bool jbeduIsNew(const std::optional<QString>& date, const QDate& today) {
    return boardDateNumberIsNew(date, today, QStringLiteral("yyMMdd"));
}

// Each dl of the list becomes an item, even when its title or date is absent. Undated items are
// sorted out later by jbeduScheduleEvent.
QList<JbeduScheduleItem> jbeduScheduleItems(const QString& html) {
    QList<JbeduScheduleItem> items;
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(html);
    for (const VopaHtmlElement& dl : doc.querySelectorAll(QStringLiteral("ul.tch-sch-lst li dl"))) {
        JbeduScheduleItem item;
        if (auto t = boardFirstText(dl, QStringLiteral("dd div.tch-tit-wrap")))
            item.title = t->trimmed();
        if (auto d = boardFirstText(dl, QStringLiteral("dt")))
            item.date = d->trimmed();
        items << item;
    }
    return items;
}

// Gives no event when the date is absent or its first piece cannot be read. An absent title does
// not prevent the event; it is treated as an empty text.
std::optional<VopaCalendarEvent> jbeduScheduleEvent(const JbeduScheduleItem& item) {
    if (!item.date)
        return std::nullopt;
    const QStringList pieces = boardSchedulePieces(*item.date);
    // The site writes dates with dots and a two-digit year, so "24.03.15" becomes "24-03-15" and
    // then "2024-03-15" before parsing. The fixed "20" places every date in the years 2000 to
    // 2099.
    auto read = [](const QString& piece) {
        QString iso = piece;
        iso.replace(QLatin1Char('.'), QLatin1Char('-'));
        return boardParseIsoDate(QStringLiteral("20") + iso);
    };
    const std::optional<QDateTime> start = pieces.isEmpty() ? std::nullopt : read(pieces.at(0));
    if (!start)
        return std::nullopt;
    // The second piece, if there is one, is the end. An absent or unreadable end is passed on as
    // nullopt and does not discard the event.
    const std::optional<QDateTime> end = pieces.size() > 1 ? read(pieces.at(1)) : std::nullopt;
    return boardCalendarEvent(boardScheduleTitle(item.title.value_or(QString())), *start, end);
}

// Fills the first {YEAR} and the first {MONTH} of the address pattern; a pattern without one of
// them is left as it is there. The month has no leading zero: "y={YEAR}&m={MONTH}" with 2024 and 3
// gives "y=2024&m=3". The pattern is taken by value, so the caller's text does not change.
QString jbeduScheduleAddress(QString schedule, int year, int month) {
    const qsizetype y = schedule.indexOf(QStringLiteral("{YEAR}"));
    // The counts 6 and 7 in the two replacements are the lengths of "{YEAR}" and "{MONTH}", braces
    // included. They must change together with the placeholder texts.
    if (y >= 0)
        schedule.replace(y, 6, QString::number(year));
    const qsizetype m = schedule.indexOf(QStringLiteral("{MONTH}"));
    if (m >= 0)
        schedule.replace(m, 7, QString::number(month));
    return schedule;
}

// ---- the state's jbedu operations ----

QCoro::Task<void> Announcement_Collection_ViewState::kunsan(QString groupCode) {
    // Without a site home no request is sent, and the waiting state is ended at once.
    if (hurl.isEmpty()) {
        isLoading = false;
        setState();
        co_return;
    }
    if (!mounted)
        co_return;
    // The three first reads run at the same time; the start also waits for the notices, so the
    // page's waiting mark ends with them.
    QCoro::Task<void> notice = announcement_notice_jbedu(groupCode, siteConfig, 1);
    // Detached, so a slow home-letter page does not hold up the end of the start.
    vopaBoardDetach(announcement_newsletter_jbedu(groupCode, siteConfig, 1), "announcement_newsletter_jbedu()");
    const QDateTime today = VOPA_INTERFACE_PROVIDER::_todayObject();
    // Passing false also starts the loading of nearby months, but those calls are detached and
    // only the current month is awaited. After this await just the local notice task is used, so
    // no check of the state is needed here.
    co_await onSchedulePageChangeJbedu(today, 0, false);
    co_await std::move(notice);
}

// The group code and config are by-value parameters, so the coroutine frame holds its own copies
// while the request is pending.
QCoro::Task<void> Announcement_Collection_ViewState::announcement_notice_jbedu(QString groupCode, Json config, int page) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const QString notice = cfg(config, "notice");
    const QString siteHome = cfg(config, "hurl");
    const QString url = notice + QString::number(page);
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    // Tested before the first use of a member after the await, since the state may have been
    // destroyed meanwhile.
    if (!self)
        co_return;
    if (!replied(reply)) {
        // Nothing came back: the rows stay, only the wait ends.
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_notice_jbedu()"));
        if (mounted && isLoading) {
            isLoading = false;
            setState();
        }
        co_return;
    }
    QList<BoardCard> entries;
    if (reply.status == 200) {
        const QString label = getLocalizedLabel(QStringLiteral("announcement_general_label"));
        for (const Json& row : jbeduListRows(reply.text())) {
            const std::optional<QString> link = boardRowValue(row, "link");
            if (!boardRowValue(row, "title") || !link)
                continue; // the board's "no posts" line
            // The tap carries the site home from this read's config along with the link. If the
            // state is gone when the card is tapped, it returns a finished task and does nothing.
            entries << jbeduCard(row, BoardRowLook::DateAt::rightEnd,
                                 boardTap([self, groupCode, label, siteHome, link = *link]() -> QCoro::Task<void> {
                                     if (!self)
                                         return []() -> QCoro::Task<void> { co_return; }();
                                     return self->onRowTapJbedu(groupCode, label, siteHome + link);
                                 }, "onRowTapJbedu()"));
        }
    }
    // The new page takes the place of the old rows. With a status other than 200 the list is empty
    // at this point, so the board is cleared, while a failed exchange has returned earlier and
    // kept the rows.
    if (mounted) {
        noticeRows = entries;
        isLoading = false;
        setState();
    }
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_newsletter_jbedu(QString groupCode, Json config,
                                                                                   int page) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const QString newsletter = cfg(config, "newsletter");
    const QString url = newsletter + QString::number(page);
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    if (!self)
        co_return;
    // None of the early exits here touch isLoading; the notice read ends the waiting state.
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_newsletter_jbedu()"));
        co_return;
    }
    if (reply.status != 200) {
        zorvDebugPrint(QStringLiteral("uriError : ") + QString::number(reply.status));
        co_return;
    }
    const QString label = getLocalizedLabel(QStringLiteral("announcement_home_label"));
    QList<BoardCard> entries;
    for (const Json& row : jbeduListRows(reply.text())) {
        const std::optional<QString> link = boardRowValue(row, "link");
        if (!boardRowValue(row, "title") || !link)
            continue;
        // The home-letter address is formed from the screen's own site home when tapped.
        entries << jbeduCard(row, BoardRowLook::DateAt::afterAuthor,
                             boardTap([self, groupCode, label, link = *link]() -> QCoro::Task<void> {
                                 if (!self)
                                     return []() -> QCoro::Task<void> { co_return; }();
                                 return self->onRowTapJbedu(groupCode, label, self->hurl + link);
                             }, "onRowTapJbedu()"));
    }
    // An empty result keeps the home letters already on screen, where the notice reader would
    // clear its board.
    if (entries.isEmpty() || !mounted)
        co_return;
    newsletterRows = entries;
    setState();
}

QCoro::Task<void> Announcement_Collection_ViewState::onRowTapJbedu(QString groupCode, QString boardLabel,
                                                                   QString articleUrl) {
    // Ignores taps while isProcessing is set, so that two articles are not opened at once.
    if (isProcessing)
        co_return;
    const QString siteHome = hurl;
    // An address that fails this check is dropped before a request is made.
    if (!boardOnSite(siteHome, articleUrl, QStringLiteral("onRowTapJbedu()")))
        co_return;
    // Every argument a named value: temporaries in a co_await call are not safe with this compiler.
    const QPointer<Announcement_Collection_ViewState> self(this);
    const QString what = QStringLiteral("onRowTapJbedu()");
    // Called after the article has been fetched, so it holds copies of the texts it needs. The new
    // page has no parent, and the receiver of the pointer must take it over.
    const std::function<QWidget*(const QString&)> page = [groupCode, boardLabel, articleUrl,
                                                          siteHome](const QString& html) -> QWidget* {
        return new DetailPage(groupCode, boardLabel, articleUrl, siteHome, html);
    };
    co_await boardOpenArticleByGet(self, articleUrl, what, page);
}

// Loads the month of the given date unless it is already recorded, then, for a call from outside,
// the months around it. The index is written to the debug output and has no effect on the loading.
QCoro::Task<void> Announcement_Collection_ViewState::onSchedulePageChangeJbedu(QDateTime date, int index,
                                                                               bool isSelfProcess) {
    QPointer<Announcement_Collection_ViewState> self(this);
    zorvDebugPrint(QStringLiteral("date: ") + dateText(date) + QStringLiteral(" index: ") + QString::number(index));
    const QString key = monthKey(date.date());
    if (!loadedMonths.contains(key)) {
        // Recorded before the request, so two loadings never ask for the same month.
        loadedMonths << key;
        if (mounted) {
            co_await announcement_schedule_jbedu(siteConfig, date.date().year(), date.date().month());
            // setState and the member calls below need a living state, so the check must directly
            // follow the await.
            if (!self)
                co_return;
            setState();
        }
    }
    // The offsets are 32 and 62 days to either side (2764800 / 86400 = 32, 5356800 / 86400 = 62).
    // From 1 July the later two fall on 2 August and 1 September. These calls pass true, so they
    // load their own month and start no further ones; with false they would spread without end.
    // This also runs when the month itself was loaded before, so paging keeps loading ahead.
    if (!isSelfProcess)
        for (const qint64 seconds : {-5356800LL, -2764800LL, 2764800LL, 5356800LL})
            vopaBoardDetach(onSchedulePageChangeJbedu(date.addSecs(seconds), 0, true), "onSchedulePageChangeJbedu()");
}

QCoro::Task<void> Announcement_Collection_ViewState::announcement_schedule_jbedu(Json config, int year, int month) {
    QPointer<Announcement_Collection_ViewState> self(this);
    const QString address = jbeduScheduleAddress(cfg(config, "schedule"), year, month);
    const VopaSiteReply reply = co_await vopaSiteGet(address);
    if (!self)
        co_return;
    if (!replied(reply)) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, QStringLiteral("announcement_schedule_jbedu()"));
        co_return;
    }
    if (reply.status != 200) {
        zorvDebugPrint(QStringLiteral("uriError : ") + QString::number(reply.status));
        co_return;
    }
    const QList<JbeduScheduleItem> items = jbeduScheduleItems(reply.text());
    // Events are added to those of earlier months. This relies on loadedMonths: reading the same
    // month twice would put its events in the list twice.
    for (const JbeduScheduleItem& item : items)
        if (const std::optional<VopaCalendarEvent> event = jbeduScheduleEvent(item))
            scheduleEvents << *event;
    // Tests the items found and not the events made from them, so a page whose items have no
    // readable date still rebuilds the view.
    if (items.isEmpty() || !mounted)
        co_return;
    BoardScheduleView view;
    // The view receives the events of the months loaded so far, not just those of this reply, so
    // months visited earlier keep theirs.
    view.events = scheduleEvents;
    // The calendar stays on the month it was paged to.
    const QDate today = VOPA_INTERFACE_PROVIDER::_todayObject().date();
    // Before the first paging scheduleShownMonth is invalid, and the calendar opens on the first
    // day of the current month.
    view.month = scheduleShownMonth.isValid() ? scheduleShownMonth : QDate(today.year(), today.month(), 1);
    view.onPageChange = [self](QDate first, int index) {
        if (!self)
            return;
        // Set before the loading starts, because the view built at the end of that loading takes
        // its month from here. In the other order the calendar could jump back to the earlier
        // month.
        self->scheduleShownMonth = first;
        vopaBoardDetach(self->onSchedulePageChangeJbedu(QDateTime(first, QTime(0, 0)), index, false),
                        "onSchedulePageChangeJbedu()");
    };
    // No setState here: onSchedulePageChangeJbedu awaits this read and then requests the redraw.
    scheduleView = view;
}

BoardFamily jbeduBoardFamily() {
    BoardFamily f;
    // No captures: the state and group code come as by-value parameters, which the coroutine frame
    // keeps. Captures would belong to the lambda object and might not last through a suspension.
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->kunsan(groupCode);
    };
    // The rows go straight into the state, so the callback always answers nullopt, also when the
    // state is already gone and nothing is read.
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                        int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_notice_jbedu(groupCode, st->siteConfig, page);
        co_return std::nullopt;
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode,
                            int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (st)
            co_await st->announcement_newsletter_jbedu(groupCode, st->siteConfig, page);
        co_return std::nullopt;
    };
    return f;
}
