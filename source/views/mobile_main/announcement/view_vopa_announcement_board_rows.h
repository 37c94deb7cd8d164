#pragma once

#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_month_calendar.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QWidget;

// What the site families' list readers and schedule readers share: board row values, the new-post
// number test, schedule line pieces, article addresses and the row card.

// The text of a row key; none when the key is absent or holds no text.
std::optional<QString> boardRowValue(const nlohmann::ordered_json& row, const char* key);
// The td children of a table row, in order.
QList<VopaHtmlElement> boardRowCells(const VopaHtmlElement& tr);
// The text of the first element under `scope` matching `selector`; none without one.
std::optional<QString> boardFirstText(const VopaHtmlElement& scope, const QString& selector);

// The new test of the families that compare dates as numbers: no date is not new, a time of day
// (":") is new, otherwise the dots go and today's number in `todayFormat` less the date's number is
// below 3. The difference is between the numbers, not in days.
bool boardDateNumberIsNew(const std::optional<QString>& date, const QDate& today, const QString& todayFormat);
// A date without its dots read as a whole number (ASCII digits, an optional sign); none otherwise.
std::optional<qlonglong> boardDateNumber(const QString& date);

// A schedule title: split at "-", the first empty piece dropped, joined again and trimmed.
QString boardScheduleTitle(const QString& title);
// A schedule date: split at "~" with the first empty piece dropped; the pieces are not trimmed.
QStringList boardSchedulePieces(const QString& date);
// An ISO 8601 date or date-time (dashes optional, a blank or T before the time, an optional offset);
// none when it does not read. Nothing is trimmed.
std::optional<QDateTime> boardParseIsoDate(const QString& text);
// The calendar event of a schedule line: description empty, time of day dropped from the days, blue.
VopaCalendarEvent boardCalendarEvent(const QString& title, const QDateTime& start, const std::optional<QDateTime>& end);

// True when an article address (`hurl` + a row's link) stays on the site's scheme, host and port;
// a refusal is logged under `what`.
bool boardOnSite(const QString& hurl, const QString& address, const QString& what);

// The row card of the families: a leading column (the post number, or the "공지" badge) with the
// new mark under it, then the title and a line of author and date.
struct BoardRowLook {
    enum class DateAt { rightEnd, afterAuthor };
    std::optional<QString> id;       // shown as it stands unless the badge is
    bool badge = false;              // "공지" in place of the id: a pinned post
    bool isNew = false;
    QString title;
    std::optional<QString> author;
    std::optional<QString> date;
    DateAt dateAt = DateAt::rightEnd;
    bool pressHighlight = false;     // the darker press highlight of some boards
    bool darkHighlight = false;      // black at 0x75 on hover and focus
    bool leadColumn = true;          // false: no leading column at all (no id, no badge, no mark)
};
// The look of a row whose values are shown trimmed: the id, or the badge when it is absent or
// empty; the new mark made from the trimmed date by the eight-digit yyyyMMdd difference.
BoardRowLook boardTrimmedRowLook(const nlohmann::ordered_json& row, const QDate& today);
QWidget* buildBoardRowCard(const BoardRowLook& look, QWidget* parent, double scale, bool showWriter);
// The board page's row of a card: its texts, the board row and the tap, drawn by buildBoardRowCard.
BoardCard boardCardFor(const BoardRowLook& look, const nlohmann::ordered_json& row, std::function<void()> onTap);

// A row tap of the families that fetch the article by GET: ignored while the processing mark is on;
// the mark is on while the article is fetched; a 200 opens `page(html)` as a sheet, another status
// logs "gustureError: " and the status. The mark goes off whatever came back.
QCoro::Task<void> boardOpenArticleByGet(QPointer<Announcement_Collection_ViewState> self, QString url, QString what,
                                        std::function<QWidget*(const QString& html)> page);
// The start of every family's loader: without a site home URL the page stops waiting (and says it
// has nothing to show); true when the loader may go on, the page being still shown.
bool boardLoaderMayStart(Announcement_Collection_ViewState& st);
// The loader of the families with a list builder: page 1 of both boards by the family's readers at
// the same time, each result handed to the list builder as it comes; ends when both have ended.
QCoro::Task<void> boardReadFirstPages(QPointer<Announcement_Collection_ViewState> self, QString groupCode,
                                      BoardFamily family);
// The card's tap of a row: runs the task without waiting for it.
std::function<void()> boardTap(std::function<QCoro::Task<void>()> tap, const char* what);
