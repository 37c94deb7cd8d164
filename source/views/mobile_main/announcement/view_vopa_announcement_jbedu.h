#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The jbedu sites: one host, a path per school, plain HTML lists paged by s_idx and HTML month pages.

// The rows of a list page that both boards show: every "table tbody tr" as a board row (title, link,
// author, date, count, id; untrimmed, absent without their element), without the rows whose title
// holds the home-letter posting notice.
QList<nlohmann::ordered_json> jbeduListRows(const QString& html);
// New by the six-digit yyMMdd difference.
bool jbeduIsNew(const std::optional<QString>& date, const QDate& today);

struct JbeduScheduleItem {
    std::optional<QString> title; // trimmed
    std::optional<QString> date;  // trimmed
};
QList<JbeduScheduleItem> jbeduScheduleItems(const QString& html);
// The event of one line; none without a date or a readable start.
std::optional<VopaCalendarEvent> jbeduScheduleEvent(const JbeduScheduleItem& item);
// The month page address: the first {YEAR} and then the first {MONTH} of the template filled in.
QString jbeduScheduleAddress(QString schedule, int year, int month);

BoardFamily jbeduBoardFamily();
