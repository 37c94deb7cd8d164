#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The goesw sites: both boards from one form-posted list endpoint, articles from one detail
// endpoint, the school schedule as JSON.

// The board rows of a list page (".basic-table01 tbody tr"): title, id, seq, link, date, author, count.
QList<nlohmann::ordered_json> ggeduListRows(const QString& html, const QString& detailPath);
// New by the eight-digit yyyyMMdd difference.
bool ggeduIsNew(const std::optional<QString>& date, const QDate& today);
// The attachment records of an article: one per fileInfo.fileId of its scripts, the other four
// fields from the same place of their lists (the empty text where a list is shorter).
QList<QMap<QString, QString>> ggeduAttachmentRecords(const QString& html);
// The first and the last day of the month of `date`, at local midnight.
std::pair<QDateTime, QDateTime> ggeduMonthDays(const QDate& date);
// The events of one schedule reply; `stopped` tells that the reply could not be read to its end.
struct GgeduScheduleRead {
    QList<VopaCalendarEvent> events;
    int entries = 0;
    bool stopped = false;
};
GgeduScheduleRead ggeduScheduleEvents(const QByteArray& json);

BoardFamily goeswBoardFamily();
