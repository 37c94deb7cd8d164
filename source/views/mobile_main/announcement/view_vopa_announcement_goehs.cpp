/*
 * Gives the board page its goehs_as and goesh families; each factory bundles a loader, two page
 * readers and a list builder. The loader hands its family to boardReadFirstPages(), and the list
 * builder turns a reader's rows into cards, which replace the state's notice or newsletter rows. A
 * tap on a card fetches the article for a CommonDetailPage, by form POST for goehs_as and by GET
 * for goesh. Tasks and taps can outlive the state, so they hold it by QPointer and test that
 * before using it.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_goehs.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_clock.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/local/kyunggi/goehs.h"
#include "views/mobile_main/announcement/local/kyunggi/goesh.h"
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

using Json = nlohmann::ordered_json;

namespace {

// A missing value stays missing while blank text becomes present but empty, so the tap handler can
// still recognise a row that had no link.
std::optional<QString> trimmed(const std::optional<QString>& v) {
    return v ? std::optional<QString>(v->trimmed()) : std::nullopt;
}

// Counts nothing but a JSON true: a missing key, the text "true" or the number 1 gives false.
// Testing the type first keeps get<bool>() from throwing on such values.
bool flag(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

QString boardLabel(const QString& kind) {
    return getLocalizedLabel(kind == QLatin1String("NOTICE") ? QStringLiteral("announcement_general_label")
                                                             : QStringLiteral("announcement_home_label"));
}

// Replaces the whole list of one board and asks for a redraw; once the screen is gone the cards
// are dropped. Any kind other than "NOTICE" lands in the newsletter rows.
void putCards(Announcement_Collection_ViewState& st, const QString& kind, QList<BoardCard> cards) {
    if (!st.mounted)
        return;
    (kind == QLatin1String("NOTICE") ? st.noticeRows : st.newsletterRows) = std::move(cards);
    st.setState();
}

// A task that has nothing to do, for tap lambdas that find the state gone. Those lambdas are plain
// functions that return a task: as coroutines they would read their captures from a closure that
// may be destroyed while they wait.
std::function<QCoro::Task<void>()> noTap() {
    return []() -> QCoro::Task<void> { co_return; };
}

} // namespace

// ---- goehs_as and goeas ----

QCoro::Task<void> Announcement_Collection_ViewState::goehs_as(QString groupCode) {
    if (!boardLoaderMayStart(*this))
        co_return;
    const QPointer<Announcement_Collection_ViewState> self(this);
    // Held in this coroutine's frame, so the family stays alive until the awaited reads have
    // ended, even if they refer to it.
    const BoardFamily family = goehsBoardFamily();
    co_await boardReadFirstPages(self, groupCode, family);
}

void Announcement_Collection_ViewState::genListWiget_goehs_as(const QList<Json>& rows, const QString& groupCode,
                                                              const QString& rowHurl, const QString& hdetail,
                                                              const Json& header, const Json& payload,
                                                              const QString& kind) {
    const QPointer<Announcement_Collection_ViewState> self(this);
    const QDate today = VopaClock::instance().now().date();
    // With Referer "R" and link " 42 " the article URL becomes "R42". A row without a link gets
    // the bare Referer, so the link is captured as well and lets the tap stop there.
    const QString referer = boardRowValue(header, "Referer").value_or(QString());
    QList<BoardCard> cards;
    for (const Json& row : rows) {
        // The mark is made again from the date as shown; the row's own is not read.
        BoardRowLook look = boardTrimmedRowLook(row, today);
        look.darkHighlight = true;
        const std::optional<QString> link = trimmed(boardRowValue(row, "link"));
        const QString articleUrl = referer + link.value_or(QString());
        const QString title = look.title;
        cards << boardCardFor(look, row, boardTap([self, groupCode, kind, title, articleUrl, link, rowHurl, hdetail,
                                                   header, payload]() -> QCoro::Task<void> {
            if (!self)
                return noTap()();
            return self->onRowTapGoehs(groupCode, kind, title, articleUrl, link, rowHurl, hdetail, header, payload);
        }, "onRowTapGoehs()"));
    }
    // No rows give an empty list here, which clears the board; genListWiget_goesh() keeps the old
    // cards in that case.
    putCards(*this, kind, std::move(cards));
}

QCoro::Task<void> Announcement_Collection_ViewState::onRowTapGoehs(QString groupCode, QString kind, QString title,
                                                                   QString articleUrl, std::optional<QString> link,
                                                                   QString rowHurl, QString hdetail, Json header,
                                                                   Json payload) {
    const QString what = QStringLiteral("onRowTapGoehs()");
    if (!link) {
        zorvDebugPrint(QStringLiteral("row without an article number: nothing to open"), what);
        co_return;
    }
    // Built from what the reader returned with the row, not from the state's present hurl, and put
    // to boardOnSite() before anything is sent.
    const QString address = rowHurl + hdetail;
    if (!boardOnSite(rowHurl, address, what))
        co_return;
    const QPointer<Announcement_Collection_ViewState> self(this);
    const VopaHeaderList headers = goehsArticleHeaders(header, articleUrl);
    const VopaFormFields fields = goehsArticleForm(payload, *link);
    const VopaSiteReply reply = co_await vopaSitePost(address, headers, fields);
    // The state may have been destroyed during the request, and its members are used from here on.
    if (!self)
        co_return;
    // isProcessing has not been raised yet, so the early returns down to that point have no mark
    // to take back.
    if (!reply.replied || !reply.error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, what);
        co_return;
    }
    const QString html = reply.text();
    // Comes before the status test: a body that yields no content ends the tap here, whatever the
    // status was.
    const std::optional<Json> content = goehsPreBakedContent(html, rowHurl);
    if (!content)
        co_return;
    // One article at a time: a fetch that ends while another opens, or while the page turns, is dropped.
    if (isProcessing || !mounted) {
        zorvDebugPrint(QStringLiteral("article dropped: the board is busy"), what);
        co_return;
    }
    isProcessing = true;
    setState();
    if (reply.status == 200) {
        // The sheet runs detached, so the mark goes off once the sheet has been started, not when
        // it is closed. Without a context no page is made.
        if (context)
            vopaSignalDetach(showVopaBottomSheet(context, new CommonDetailPage(html, title, articleUrl, groupCode, hurl,
                                                                               boardLabel(kind), *content)),
                             "goehs detail", zorvDebugPrint);
    } else {
        zorvDebugPrint(QStringLiteral("gustureError: ") + QString::number(reply.status));
    }
    isProcessing = false;
    setState();
}

// The kinds keep their defaults. "NOTICE" is the text that putCards() and boardLabel() compare
// with, so another noticeKind would send the notices to the newsletter rows under the wrong label.
BoardFamily goehsBoardFamily() {
    BoardFamily f;
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->goehs_as(groupCode);
    };
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString,
                        int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (!st)
            co_return std::nullopt;
        QCoro::Task<std::optional<BoardReaderResult>> read = announcement_notice_goehs_as(st->siteConfig, page);
        co_return co_await std::move(read);
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString,
                            int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
        if (!st)
            co_return std::nullopt;
        QCoro::Task<std::optional<BoardReaderResult>> read = announcement_newsletter_goehs_as(st->siteConfig, page);
        co_return co_await std::move(read);
    };
    f.listBuilder = [](Announcement_Collection_ViewState& st, const BoardReaderResult& r, const QString& groupCode,
                       const QString& kind) {
        st.genListWiget_goehs_as(r.data, groupCode, r.hurl, r.hdetail, r.header, r.payload, kind);
    };
    return f;
}

// ---- goesh ----

QCoro::Task<void> Announcement_Collection_ViewState::goesh(QString groupCode) {
    if (!boardLoaderMayStart(*this))
        co_return;
    const QPointer<Announcement_Collection_ViewState> self(this);
    const BoardFamily family = goeshBoardFamily();
    co_await boardReadFirstPages(self, groupCode, family);
}

void Announcement_Collection_ViewState::genListWiget_goesh(const QList<Json>& rows, const QString& groupCode,
                                                           const QString& kind) {
    // An empty read leaves the board as it is.
    if (rows.isEmpty())
        return;
    const QPointer<Announcement_Collection_ViewState> self(this);
    QList<BoardCard> cards;
    for (const Json& row : rows) {
        BoardRowLook look;
        look.id = boardRowValue(row, "id");
        look.badge = flag(row, "isNotice");
        // The lead column is wanted for a notice badge or a number: a notice without an id still
        // has it, a plain row without an id does not.
        look.leadColumn = look.badge || look.id.has_value();
        // Taken from the row as the reader marked it, not worked out from the date as for
        // goehs_as.
        look.isNew = flag(row, "isnew");
        look.title = boardRowValue(row, "title").value_or(QString());
        look.author = boardRowValue(row, "author");
        look.date = boardRowValue(row, "date");
        const std::optional<QString> link = boardRowValue(row, "link");
        const QString title = look.title;
        cards << boardCardFor(look, row, boardTap([self, groupCode, kind, title, link]() -> QCoro::Task<void> {
            if (!self)
                return noTap()();
            return self->onRowTapGoesh(groupCode, kind, title, link);
        }, "onRowTapGoesh()"));
    }
    putCards(*this, kind, std::move(cards));
}

QCoro::Task<void> Announcement_Collection_ViewState::onRowTapGoesh(QString groupCode, QString kind, QString title,
                                                                   std::optional<QString> link) {
    // Tested before anything else, so a tap while another article is being opened sends no
    // request.
    if (isProcessing)
        co_return;
    const QString what = QStringLiteral("onRowTapGoesh()");
    if (!link) {
        zorvDebugPrint(QStringLiteral("row without a link: nothing to open"), what);
        co_return;
    }
    const QPointer<Announcement_Collection_ViewState> self(this);
    const QString url = *link;
    // Home address and label are copied before the wait. The page lambda captures copies alone and
    // never touches the state, which may be gone by the time the HTML is there.
    const QString siteHome = hurl;
    const QString label = boardLabel(kind);
    const std::function<QWidget*(const QString&)> page = [title, url, groupCode, siteHome,
                                                          label](const QString& html) -> QWidget* {
        return new CommonDetailPage(html, title, url, groupCode, siteHome, label);
    };
    co_await boardOpenArticleByGet(self, url, what, page);
}

namespace {

// Wraps the rows of either reader as a BoardReaderResult. A failed read stays nullopt, while an
// empty list is passed on as a result. The address, header and payload members stay at their
// defaults, as this family's list builder takes just the rows.
QCoro::Task<std::optional<BoardReaderResult>> readGoeshResult(QPointer<Announcement_Collection_ViewState> st, bool notice,
                                                              int page) {
    if (!st)
        co_return std::nullopt;
    // A copy in the coroutine's frame: the read can go on using it while the state changes or goes
    // away.
    const Json config = st->siteConfig;
    QCoro::Task<std::optional<QList<Json>>> read =
        notice ? announcement_notice_goesh(config, page) : announcement_newsletter_goesh(config, page);
    std::optional<QList<Json>> rows = co_await std::move(read);
    if (!rows)
        co_return std::nullopt;
    BoardReaderResult result;
    result.data = std::move(*rows);
    co_return result;
}

} // namespace

BoardFamily goeshBoardFamily() {
    BoardFamily f;
    f.loader = [](QPointer<Announcement_Collection_ViewState> st, QString groupCode) -> QCoro::Task<void> {
        if (st)
            co_await st->goesh(groupCode);
    };
    // A plain lambda handing on the task; readGoeshResult() takes the pointer by value, so it does
    // not depend on this call's arguments.
    f.noticeReader = [](QPointer<Announcement_Collection_ViewState> st, QString, int page) {
        return readGoeshResult(st, true, page);
    };
    f.newsletterReader = [](QPointer<Announcement_Collection_ViewState> st, QString, int page) {
        return readGoeshResult(st, false, page);
    };
    f.listBuilder = [](Announcement_Collection_ViewState& st, const BoardReaderResult& r, const QString& groupCode,
                       const QString& kind) { st.genListWiget_goesh(r.data, groupCode, kind); };
    return f;
}
