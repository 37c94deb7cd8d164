#pragma once

#include "schedule_service/model_vopa_schedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

// Moves schedules into the phone's calendars: a choice of calendar apps for each schedule, or an
// ICS file. Static operations only; nothing is kept.
class VopaScheduleCalendarService {
public:
    struct Entry {
        QString label;
        std::function<void()> action;
    };

    // One selector per schedule, in list order, none waiting for the one before.
    static void registerSchedules(QPointer<QObject> context, const QList<VopaSchedulePtr>& schedules);
    static QCoro::Task<void> showCalendarAppSelector(QPointer<QObject> context, VopaSchedulePtr schedule);
    // The selector's entries in order, by what the platform reports it can open.
    static QList<Entry> calendarEntries(const VopaSchedulePtr& schedule);
    // Writes the phone ICS text to "<title>.ics" in the program's private temporary folder and opens it.
    static QCoro::Task<bool> shareIcs(VopaSchedulePtr schedule);

    static QString phoneIcsContent(const VopaSchedule& schedule);
    static QUrl googleAppLink(const VopaSchedule& schedule);
    // Empty without a web calendar host.
    static QUrl googleWebLink(const VopaSchedule& schedule);

    static QDateTime calculateEndDate(const VopaSchedule& schedule);
    static bool isFullDayInferred(const VopaSchedule& schedule);
    static QString _safeFileName(const QString& title);
    // The ISO-8601 text of a UTC date-time in the ICS form.
    static QString _formatDateTimeAsIcs(const QString& isoUtc);
};
