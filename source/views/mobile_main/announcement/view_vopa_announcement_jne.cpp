/*
 * Reads one school site's notices, newsletters and monthly schedule through MokpoJoongangCrawler
 * and turns them into the cards and calendar events of the announcement page. The loader
 * mokpojoongang starts the three reads together and passes each result to
 * genListWiget_mokpojoongang or genScheduleWidget_mokpojoongang, which store it in the page state
 * and call setState. A failed or empty read becomes nullopt, and then the builder is not called.
 * The page can be destroyed during any wait, so the coroutines that use it afterwards hold a
 * QPointer and test it again after the co_await. jneBoardFamily offers the same loader, readers
 * and list builder as callables.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_jne.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/local/mokpo/mokpojoongang.h"
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// The trailing space separates the name from the words that the log lines append to it.
const QString kSchool = QStringLiteral("목포중앙고등학교 ");

// Throws on a missing entry or one of another type instead of returning an empty text. The board
// and schedule readers call it inside their try blocks, so a gap in the configuration ends as
// nullopt there.
QString textOf(const Json& config, const char* key) {
    const auto it = config.find(key);
    if (it == config.end() || !it->is_string())
        throw std::runtime_error(std::string("configuration entry ") + key + " is no text");
    return QString::fromStdString(it->get<std::string>());
}

Json mapOf(const Json& config, const char* key) {
    const auto it = config.find(key);
    if (it == config.end() || !it->is_object())
        throw std::runtime_error(std::string("configuration entry ") + key + " is no map");
    return *it;
}

// All four entries must be present: one missing entry throws, and the rows already read are
// dropped with it. The paging callback of the schedule rebuilds a configuration with exactly these
// four keys, so a key added here has to be added there too.
BoardReaderResult resultOf(const Json& config, QList<Json> data) {
    BoardReaderResult r;
    r.data = std::move(data);
    r.hurl = textOf(config, "hurl");
    r.hdetail = textOf(config, "hdetail");
    r.header = mapOf(config, "notice_headers2");
    r.payload = mapOf(config, "notice_payload");
    return r;
}

// Keeps two cases apart: an absent value stays nullopt, while a value of blanks becomes an empty
// string. The list builder folds the second into the first for author and date.
std::optional<QString> trimmedValue(const Json& row, const char* key) {
    const std::optional<QString> v = boardRowValue(row, key);
    return v ? std::optional<QString>(MokpoJoongangCrawler::trimmed(*v)) : std::nullopt;
}

// A missing or null link gives an empty string, which the row tap takes as "nothing to open". A
// value that is no string is written as its JSON text, so the number 42 becomes "42".
QString linkText(const Json& row) {
    const auto it = row.find("link");
    if (it == row.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// A missing key or a value that is no array gives an empty list, so an article without attachments
// needs no special case.
QStringList texts(const Json& record, const char* key) {
    QStringList out;
    if (const auto it = record.find(key); it != record.end() && it->is_array())
        for (const Json& v : *it)
            if (v.is_string())
                out << QString::fromStdString(v.get<std::string>());
    return out;
}

// The common body of the notice and newsletter readers; the flag picks both the crawler call and
// the word in the log lines. No rows and an exception both return nullopt, so only the log tells
// them apart. The configuration is taken by value because the coroutine still needs it after the
// wait.
QCoro::Task<std::optional<BoardReaderResult>> readBoard(Json config, int page, bool notice) {
    const QString word = notice ? QStringLiteral("공지사항") : QStringLiteral("가정통신문");
    try {
        zorvDebugPrint(kSchool + word + QStringLiteral(" 크롤링 시작..."));
        QCoro::Task<QList<Json>> read =
            notice ? MokpoJoongangCrawler::getNoticeList(page) : MokpoJoongangCrawler::getNewsletterList(page);
        const QList<Json> rows = co_await std::move(read);
        zorvDebugPrint(kSchool + word + QStringLiteral(" 크롤링 결과: ") + QString::number(rows.size()) +
                       (notice ? QStringLiteral("개") : QStringLiteral("개 가정통신문")));
        if (rows.isEmpty()) {
            zorvDebugPrint(kSchool + word + QStringLiteral("이 없습니다."));
            co_return std::nullopt;
        }
        // The empty case has returned above, so first() has a row to read here.
        zorvDebugPrint(kSchool + QStringLiteral("첫 번째 ") + word + QStringLiteral(": ") +
                       boardRowValue(rows.first(), "title").value_or(QString()));
        // Still inside the try: resultOf throws when the configuration lacks an entry, and that is
        // logged like a failed read.
        co_return resultOf(config, rows);
    } catch (const std::exception& e) {
        zorvDebugPrint(kSchool + word + QStringLiteral(" 크롤링 오류: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

} // namespace

// Makes one event per text, not per record: with year 2024 and month 3, a record with day 5 and
// the texts "A" and "B" gives two events on 2024-03-05. Records without an integer day or an event
// array are skipped, as are list entries that are no strings, so one malformed record does not
// cost the rest of the month.
QList<VopaCalendarEvent> jneCalendarEvents(const QList<Json>& records, int year, int month) {
    QList<VopaCalendarEvent> events;
    for (const Json& record : records) {
        const auto day = record.find("day");
        const auto list = record.find("events");
        if (day == record.end() || !day->is_number_integer() || list == record.end() || !list->is_array())
            continue;
        // The day comes from the site and is checked against the real month: day 30 with February
        // 2024 gives an invalid date and the record is skipped.
        const QDate date(year, month, day->get<int>());
        if (!date.isValid())
            continue; // a day the month does not have
        for (const Json& text : *list) {
            if (!text.is_string())
                continue;
            VopaCalendarEvent e;
            e.title = QString::fromStdString(text.get<std::string>());
            e.description = e.title;
            e.date = date;
            // Midnight in local time, as no time specification is given.
            e.startTime = QDateTime(date, QTime(0, 0));
            e.color = QColor(0x21, 0x96, 0xF3);
            events << e;
        }
    }
    return events;
}

QCoro::Task<void> Announcement_Collection_ViewState::mokpojoongang(QString groupCode) {
    if (!boardLoaderMayStart(*this))
        co_return;
    // From here on the work goes through self and local copies, not through members. The three
    // reads share one copy of the configuration, and the date is taken once, so the month
    // requested cannot change between the calls.
    const QPointer<Announcement_Collection_ViewState> self(this);
    const Json config = siteConfig;
    const QDate today = VopaClock::instance().now().date();
    // All three at once; each builds its part of the tab as it comes.
    auto list = [](QPointer<Announcement_Collection_ViewState> st, Json c, QString code, bool notice) -> QCoro::Task<void> {
        // The lambda captures nothing and gets everything as by-value parameters, which live in
        // the coroutine frame. A captured value would live in the closure object instead and could
        // be gone when the coroutine resumes.
        if (!st)
            co_return;
        QCoro::Task<std::optional<BoardReaderResult>> read =
            notice ? st->announcement_notice_mokpojoongang(c, 1) : st->announcement_newsletter_mokpojoongang(c, 1);
        const std::optional<BoardReaderResult> r = co_await std::move(read);
        // The page may have been destroyed during the wait, so the pointer is tested again.
        // Without a result the list keeps its present cards, and this path does not clear
        // isLoading.
        if (st && r)
            st->genListWiget_mokpojoongang(r->data, code, notice ? QStringLiteral("NOTICE") : QStringLiteral("NEWSLETTER"));
    };
    auto schedule = [](QPointer<Announcement_Collection_ViewState> st, Json c, int year, int month) -> QCoro::Task<void> {
        if (!st)
            co_return;
        const std::optional<BoardScheduleResult> r = co_await st->announcement_schedule_mokpojoongang(c, year, month);
        if (st && r)
            st->genScheduleWidget_mokpojoongang(r->board.data, r->board.hurl, r->board.hdetail, r->board.header,
                                                r->board.payload, r->year, r->month);
    };
    // QCoro tasks start running when they are called, so these three lines set all reads going
    // before the first co_await. Awaiting each call directly would run them one after the other.
    QCoro::Task<void> notice = list(self, config, groupCode, true);
    QCoro::Task<void> newsletter = list(self, config, groupCode, false);
    QCoro::Task<void> month = schedule(self, config, today.year(), today.month());
    // The awaits only hold the loader open until all three are done; their order does not decide
    // which part of the page fills first.
    co_await std::move(notice);
    co_await std::move(newsletter);
    co_await std::move(month);
}

// Touches no member and works on its own copy of the configuration, so the read does not depend on
// the page staying alive.
QCoro::Task<std::optional<BoardReaderResult>> Announcement_Collection_ViewState::announcement_notice_mokpojoongang(
    Json config, int page) {
    return readBoard(std::move(config), page, true);
}

QCoro::Task<std::optional<BoardReaderResult>> Announcement_Collection_ViewState::announcement_newsletter_mokpojoongang(
    Json config, int page) {
    return readBoard(std::move(config), page, false);
}

// Returns the year and month along with the records, because the builder compares them with the
// month on display when the reply arrives. A month without records gives nullopt, so the builder
// is not run for it.
QCoro::Task<std::optional<BoardScheduleResult>> Announcement_Collection_ViewState::announcement_schedule_mokpojoongang(
    Json config, int year, int month) {
    try {
        QList<Json> records = co_await MokpoJoongangCrawler::getScheduleList(year, month);
        if (records.isEmpty())
            co_return std::nullopt;
        BoardScheduleResult r;
        // Throws when the configuration lacks an entry; the catch below turns that into nullopt as
        // well, here without a log line.
        r.board = resultOf(config, std::move(records));
        r.year = year;
        r.month = month;
        co_return r;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// Builds all cards first and only then touches the page state. The kind also decides the target:
// "NOTICE" fills noticeRows, any other value fills newsletterRows.
void Announcement_Collection_ViewState::genListWiget_mokpojoongang(const QList<Json>& rows, const QString& groupCode,
                                                                   const QString& kind) {
    const QPointer<Announcement_Collection_ViewState> self(this);
    const QDate today = VopaClock::instance().now().date();
    QList<BoardCard> cards;
    int position = 0;
    for (const Json& row : rows) {
        ++position;
        BoardRowLook look;
        // An integer number from the site serves as the id; otherwise the row's place counted from
        // 1 does. The third row without a number gets "3", and position also counts the rows that
        // do have one.
        const auto number = row.find("number");
        look.id = number != row.end() && number->is_number_integer() ? QString::number(number->get<qlonglong>())
                                                                      : QString::number(position);
        look.title = trimmedValue(row, "title").value_or(QString());
        if (look.title.isEmpty())
            look.title = QStringLiteral("제목 없음");
        look.author = trimmedValue(row, "author");
        // An empty author is made absent, so the card code sees one form of "no author"; the date
        // below is treated the same way.
        if (look.author && look.author->isEmpty())
            look.author.reset();
        look.date = trimmedValue(row, "date");
        if (look.date && look.date->isEmpty())
            look.date.reset();
        look.isNew = boardDateNumberIsNew(look.date, today, QStringLiteral("yyyyMMdd"));
        look.darkHighlight = true;
        // Link and title are copied into the tap handler, because the tap comes long after this
        // loop and the rows passed in may no longer exist.
        const QString link = linkText(row);
        const QString title = look.title;
        cards << boardCardFor(look, row, boardTap([self, groupCode, kind, title, link]() -> QCoro::Task<void> {
            // The handler has to return a task even when the page is gone, so it returns one that
            // finishes at once.
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return self->onRowTapMokpojoongang(groupCode, kind, title, link);
        }, "onRowTapMokpojoongang()"));
    }
    if (!mounted)
        return;
    // An empty list leaves the cards already shown in place, but the loading state below still
    // ends.
    if (!cards.isEmpty())
        (kind == QLatin1String("NOTICE") ? noticeRows : newsletterRows) = std::move(cards);
    isLoading = false;
    setState();
}

// Loads the article first and claims isProcessing only once it has arrived. Several taps can
// therefore load side by side, and the first reply to arrive opens its sheet. The arguments are by
// value since they are used after the wait.
QCoro::Task<void> Announcement_Collection_ViewState::onRowTapMokpojoongang(QString groupCode, QString kind,
                                                                           QString rowTitle, QString link) {
    if (link.isEmpty())
        co_return;
    const QPointer<Announcement_Collection_ViewState> self(this);
    const bool notice = kind == QLatin1String("NOTICE");
    QCoro::Task<std::optional<Json>> read =
        notice ? MokpoJoongangCrawler::getNoticeDetail(link) : MokpoJoongangCrawler::getNewsletterDetail(link);
    const std::optional<Json> record = co_await std::move(read);
    // The page is tested before any member is read, as isProcessing and mounted belong to it.
    if (!self || !record)
        co_return;
    // One article at a time: one that arrives while another is open, or while the page turns, is dropped.
    if (isProcessing || !mounted)
        co_return;
    // Stays set until the sheet has closed, since the co_await below returns only then.
    isProcessing = true;
    setState();
    const QString label = getLocalizedLabel(notice ? QStringLiteral("announcement_general_label")
                                                   : QStringLiteral("announcement_home_label"));
    // Without a site session the page opens all the same; its downloads then go without cookies.
    auto* page = new MokPoJungangCommonDetailPage(
        texts(*record, "attachmentlabels"), texts(*record, "attachmentlinks"), rowTitle,
        boardRowValue(*record, "contenturl").value_or(QString()), boardRowValue(*record, "content").value_or(QString()),
        groupCode, hurl, boardRowValue(*record, "sessionid").value_or(QString()), label,
        boardRowValue(*record, "waftoken").value_or(QString()));
    // The detail page is created without a parent, so when there is no context to show it in, it
    // has to be deleted here.
    if (context) {
        co_await showVopaBottomSheet(context, page);
    } else {
        delete page;
    }
    // The sheet may have outlasted the page; the flag is reset only on a page that still exists
    // and is mounted.
    if (self && mounted) {
        isProcessing = false;
        setState();
    }
}

void Announcement_Collection_ViewState::genScheduleWidget_mokpojoongang(const QList<Json>& records,
                                                                        const QString& rowHurl, const QString& hdetail,
                                                                        const Json& header, const Json& payload,
                                                                        int year, int month) {
    if (!mounted)
        return;
    const QDate today = VopaClock::instance().now().date();
    // scheduleShownMonth is invalid until the user pages for the first time; until then the
    // calendar stands on the current month. If the user pages from March to April while March is
    // loading, shown is April 1 and the March reply is dropped below.
    const QDate shown = scheduleShownMonth.isValid() ? scheduleShownMonth : QDate(today.year(), today.month(), 1);
    // A reply that comes after the user paged on belongs to a month no longer shown.
    if (shown.year() != year || shown.month() != month) {
        zorvDebugPrint(QStringLiteral("schedule of %1-%2 dropped: the calendar shows %3-%4")
                           .arg(year)
                           .arg(month)
                           .arg(shown.year())
                           .arg(shown.month()),
                       QStringLiteral("genScheduleWidget_mokpojoongang()"));
        return;
    }
    const QPointer<Announcement_Collection_ViewState> self(this);
    BoardScheduleView view;
    view.events = jneCalendarEvents(records, year, month);
    view.month = QDate(year, month, 1);
    // The view keeps its own copies of the request data, so each page turn can load its month
    // without the arguments of this call.
    view.onPageChange = [self, rowHurl, hdetail, header, payload](QDate first, int) {
        if (!self)
            return;
        // Must be set before the read starts: the builder compares the reply with it, and would
        // otherwise drop the month just asked for.
        self->scheduleShownMonth = first;
        Json config = Json::object();
        config["hurl"] = rowHurl.toStdString();
        config["hdetail"] = hdetail.toStdString();
        config["notice_headers2"] = header;
        config["notice_payload"] = payload;
        auto read = [](QPointer<Announcement_Collection_ViewState> st, Json c, int y, int m, QString h, QString d,
                       Json hd, Json pl) -> QCoro::Task<void> {
            if (!st)
                co_return;
            const std::optional<BoardScheduleResult> r = co_await st->announcement_schedule_mokpojoongang(c, y, m);
            if (st && r)
                st->genScheduleWidget_mokpojoongang(r->board.data, h, d, hd, pl, y, m);
        };
        // The page-change callback is no coroutine and cannot wait, so the read is detached. When
        // it succeeds it calls this builder again, which installs a new view with a new callback
        // for the next page turn.
        vopaBoardDetach(read(self, config, first.year(), first.month(), rowHurl, hdetail, header, payload),
                        "announcement_schedule_mokpojoongang()");
    };
    // A tap on one event does nothing; a day tap opens the day's events.
    view.onEventTap = [](VopaCalendarEvent, QDate) {};
    scheduleEvents = view.events;
    scheduleView = view;
    isLoading = false;
    setState();
}

// The asynchronous callables take a QPointer and do nothing, or return nullopt, once the page is
// gone. The list builder takes a reference and needs a live page. Both readers use siteConfig as
// it stands at the time of the call and ignore their text argument.
BoardFamily jneBoardFamily() {
    BoardFamily f;
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->mokpojoongang(groupCode);
    };
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString,
                        int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (!st)
            co_return std::nullopt;
        co_return co_await st->announcement_notice_mokpojoongang(st->siteConfig, page);
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString,
                            int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (!st)
            co_return std::nullopt;
        co_return co_await st->announcement_newsletter_mokpojoongang(st->siteConfig, page);
    };
    f.listBuilder = [](Announcement_Collection_ViewState& st, const BoardReaderResult& r, const QString& groupCode,
                       const QString& kind) { st.genListWiget_mokpojoongang(r.data, groupCode, kind); };
    // These two texts must match the ones the loader passes, because the list builder and the row
    // tap compare the kind with "NOTICE".
    f.noticeKind = QStringLiteral("NOTICE");
    f.newsletterKind = QStringLiteral("NEWSLETTER");
    return f;
}
