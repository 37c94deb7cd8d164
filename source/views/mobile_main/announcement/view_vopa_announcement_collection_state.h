#pragma once

#include "library_widgets/lib_vopa_month_calendar.h"

#include <QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>

class QWidget;
class VOPA_INTERFACE_PROVIDER;

// Fire and forget for the board page's tasks: whatever one throws goes to the debug log.
void vopaBoardLogFailure(const char* what, const char* error);
template <typename T> void vopaBoardDetach(QCoro::Task<T> task, const char* what) {
    [](QCoro::Task<T> t, const char* name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            vopaBoardLogFailure(name, e.what());
        } catch (...) {
            vopaBoardLogFailure(name, "unknown failure");
        }
    }(std::move(task), what);
}
class Announcement_Collection_ViewState;

enum class BoardKind { notice, newsletter };

// One row of a board list as shown: what the card says and what a tap does. The family's list
// builder makes it from a board row, which it keeps beside.
struct BoardCard {
    QString title;
    QString date;
    QString writer;     // shown only with the group's show-writer setting
    QString badge;      // e.g. "공지"; empty for none
    bool attachment = false;
    bool isNew = false;
    std::function<void()> onTap;
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    // A family's own card content (the whole card stays the tap target); none: the plain card.
    std::function<QWidget*(QWidget* parent, double scale, bool showWriter)> build;
};

// What the schedule tab shows: a month calendar over these events, opening on `month`.
struct BoardScheduleView {
    QList<VopaCalendarEvent> events;
    QDate month;
    std::function<void(QDate, int)> onPageChange;
    // None: the day events sheet with the day's events (nothing on a day without events).
    std::function<void(QList<VopaCalendarEvent>, QDate)> onDayTap;
    // None: the sheet with that event alone.
    std::function<void(VopaCalendarEvent, QDate)> onEventTap;
};

// What the page readers of some families complete with.
struct BoardReaderResult {
    QList<nlohmann::ordered_json> data;
    QString hurl;
    QString hdetail;
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
};

// What a month schedule reader completes with: the board reader's members and the month asked for.
struct BoardScheduleResult {
    BoardReaderResult board;
    int year = 0;
    int month = 0;
};

// A site family's part of the board page. The loader starts the first reads and completes when all
// of them have ended; the readers read one page of a board (and, for families without a list
// builder, set the rows themselves); the list builder turns a reader result into rows.
struct BoardFamily {
    using Loader = std::function<QCoro::Task<void>(QPointer<Announcement_Collection_ViewState>, QString groupcode)>;
    using Reader = std::function<QCoro::Task<std::optional<BoardReaderResult>>(
        QPointer<Announcement_Collection_ViewState>, QString groupcode, int page)>;
    using ListBuilder = std::function<void(Announcement_Collection_ViewState&, const BoardReaderResult&,
                                           const QString& groupcode, const QString& kind)>;
    Loader loader;
    Reader noticeReader;
    Reader newsletterReader;
    ListBuilder listBuilder;
    QString noticeKind = QStringLiteral("NOTICE");
    QString newsletterKind = QStringLiteral("NEWS");
};

// The site families by tag. "goeas" is served by the entry of "goehs_as".
QHash<QString, BoardFamily>& boardFamilyTable();
void registerBoardFamily(const QString& tag, BoardFamily family);
// The families this build reads, by tag (view_vopa_announcement_families.cpp).
QHash<QString, BoardFamily> vopaSiteFamilies();
// The family that serves a tag, or none.
const BoardFamily* boardFamilyFor(const QString& tag);

// One row of the site table.
struct BoardSiteRow {
    QStringList groupCodes;
    QString family;
    QString siteKey; // the setting that holds its home URL
    QString frontPath;
    std::optional<QString> notice;
    std::optional<QString> newsletter;
    std::optional<QString> detail;
    std::optional<QString> schedule;
    QString loader;
};

const QList<BoardSiteRow>& boardSiteRows();
// The row whose group codes hold the code exactly; none otherwise.
const BoardSiteRow* boardSiteRowFor(const QString& groupcode);
// The site configuration of a row for its site home URL.
nlohmann::ordered_json boardSiteConfiguration(const BoardSiteRow& row, const QString& hurl);
// The configuration before a row is chosen.
nlohmann::ordered_json boardEmptyConfiguration();

// The state of the board page: the chosen site, the rows of both boards, the schedule and the marks.
// The families' loaders, readers and list builders write into its fields and call setState().
class Announcement_Collection_ViewState : public QObject {
    Q_OBJECT
public:
    explicit Announcement_Collection_ViewState(QObject* parent = nullptr);
    ~Announcement_Collection_ViewState() override;

    // ---- fields ----
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    QString groupcode = QStringLiteral("0");
    bool isLoading = false;
    bool isProcessing = false;
    bool landscape = false;
    QString frontUrl;
    QString hurl;
    QString family;
    nlohmann::ordered_json siteConfig = boardEmptyConfiguration();
    int noticePage = 1;
    int newsletterPage = 1;
    std::optional<QList<BoardCard>> noticeRows;
    std::optional<QList<BoardCard>> newsletterRows;
    std::optional<BoardScheduleView> scheduleView;
    QList<VopaCalendarEvent> scheduleEvents;
    QStringList tabs;
    bool showWriter = false;
    double layoutScale = 1.0;
    QSize windowSize{0, 0};
    QStringList loadedMonths;
    // The month the schedule calendar was paged to, so that a calendar rebuilt over more events
    // stays on it (none: the current month).
    QDate scheduleShownMonth;
    // The screen is still shown (false once it is gone).
    bool mounted = true;
    // Where the sheets and detail pages open.
    QPointer<QWidget> context;

    // ---- operations ----
    void initState();
    void dispose();
    // Build step 1: measure the window.
    void measure(const QSize& window);
    static double scaleFor(int width);
    QCoro::Task<void> loadDataAndPrint();
    QCoro::Task<void> loadData();
    // Header cell of week day `index` (Monday = 0) for the families' month calendars.
    QWidget* weekDayBuilder(int index, QWidget* parent = nullptr) const;
    static QString weekDayText(int index);
    QCoro::Task<void> onHeaderTitleTap(QDate date);
    QCoro::Task<void> pagerAction(BoardKind board, int step);
    // The pager's home button: the front page in the system browser, http and https only.
    bool openFrontPage() const;
    // The status panel's text: waiting while loading, else nothing to show.
    QString statusText() const;
    // Rows of a board as the builders hand them on; the list inset.
    double listInset() const { return 8 * layoutScale; }
    // Month key such as "2026-3".
    static QString monthKey(const QDate& date);
    // Starts a family's loader with the code, without waiting; the loading mark goes off when its
    // first reads have all ended.
    void startLoader(const BoardFamily::Loader& loader, const QString& code);
    // The schedule day tap and event tap without a family's own.
    void openDayEvents(const QList<VopaCalendarEvent>& events) const;

    // Rebuild the screen (the families call it after changing fields).
    void setState();

    // ---- jbedu family (view_vopa_announcement_jbedu.cpp) ----
    QCoro::Task<void> kunsan(QString groupCode);
    QCoro::Task<void> announcement_notice_jbedu(QString groupCode, nlohmann::ordered_json config, int page);
    QCoro::Task<void> announcement_newsletter_jbedu(QString groupCode, nlohmann::ordered_json config, int page);
    QCoro::Task<void> onSchedulePageChangeJbedu(QDateTime date, int index, bool isSelfProcess = false);
    QCoro::Task<void> announcement_schedule_jbedu(nlohmann::ordered_json config, int year, int month);
    QCoro::Task<void> onRowTapJbedu(QString groupCode, QString boardLabel, QString articleUrl);

    // ---- icems family (view_vopa_announcement_icems.cpp) ----
    QCoro::Task<void> inchon(QString groupCode);
    QCoro::Task<void> announcement_notice_icems(QString groupCode, nlohmann::ordered_json config, int page);
    QCoro::Task<void> announcement_newsletter_icems(QString groupCode, nlohmann::ordered_json config, int page);
    QCoro::Task<void> onRowTapIcems(QString groupCode, QString boardLabel, QString articleUrl);

    // ---- goesw family (view_vopa_announcement_goesw.cpp). The readers write the page and post
    // numbers into the payload maps of `siteConfig` itself, so every later request of a board sends
    // what was written last. ----
    QCoro::Task<void> suwon(QString groupCode);
    QCoro::Task<void> announcement_notice_ggedu(QString groupCode, int page);
    QCoro::Task<void> announcement_newsletter_ggedu(QString groupCode, int page);
    QCoro::Task<void> onSchedulePageChangeSuwon(QDateTime date, bool isSelfProcess = false);
    QCoro::Task<void> announcement_schedule_ggedu(nlohmann::ordered_json config, QDateTime firstDay, QDateTime lastDay);
    QCoro::Task<void> onRowTapGgedu(QString groupCode, BoardKind board, nlohmann::ordered_json row, int newsPage);

    // ---- goehs_as and goeas family (view_vopa_announcement_goehs.cpp) ----
    QCoro::Task<void> goehs_as(QString groupCode);
    void genListWiget_goehs_as(const QList<nlohmann::ordered_json>& rows, const QString& groupCode, const QString& rowHurl,
                               const QString& hdetail, const nlohmann::ordered_json& header,
                               const nlohmann::ordered_json& payload, const QString& kind);
    QCoro::Task<void> onRowTapGoehs(QString groupCode, QString kind, QString title, QString articleUrl,
                                    std::optional<QString> link, QString rowHurl, QString hdetail,
                                    nlohmann::ordered_json header, nlohmann::ordered_json payload);

    // ---- goesh family (view_vopa_announcement_goehs.cpp) ----
    QCoro::Task<void> goesh(QString groupCode);
    void genListWiget_goesh(const QList<nlohmann::ordered_json>& rows, const QString& groupCode, const QString& kind);
    QCoro::Task<void> onRowTapGoesh(QString groupCode, QString kind, QString title, std::optional<QString> link);

    // ---- jne family (view_vopa_announcement_jne.cpp); the site is read by MokpoJoongangCrawler ----
    QCoro::Task<void> mokpojoongang(QString groupCode);
    QCoro::Task<std::optional<BoardReaderResult>> announcement_notice_mokpojoongang(nlohmann::ordered_json config, int page);
    QCoro::Task<std::optional<BoardReaderResult>> announcement_newsletter_mokpojoongang(nlohmann::ordered_json config,
                                                                                        int page);
    QCoro::Task<std::optional<BoardScheduleResult>> announcement_schedule_mokpojoongang(nlohmann::ordered_json config,
                                                                                       int year, int month);
    void genListWiget_mokpojoongang(const QList<nlohmann::ordered_json>& rows, const QString& groupCode,
                                    const QString& kind);
    void genScheduleWidget_mokpojoongang(const QList<nlohmann::ordered_json>& records, const QString& rowHurl,
                                         const QString& hdetail, const nlohmann::ordered_json& header,
                                         const nlohmann::ordered_json& payload, int year, int month);
    QCoro::Task<void> onRowTapMokpojoongang(QString groupCode, QString kind, QString rowTitle, QString link);

signals:
    void redraw();

private:
    bool m_disposed = false;
};
