/*
 * Day helpers for the calendar: a number that identifies a date, a day comparison, and the list of
 * days between two instants; today is read once, and the year's last day is derived from it.
 */
#include "views/mobile_main/calendar_utils.h"

#include "platform/vopa_clock.h"

#include <QTimeZone>

int getHashCode(const QDate& date) { return date.day() * 1000000 + date.month() * 10000 + date.year(); }

bool isSameDay(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (!a || !b)
        return !a && !b;
    return a->date() == b->date();
}

const QDateTime& kToday() {
    static const QDateTime today = VopaClock::instance().now().toLocalTime();
    return today;
}

const QDateTime& kLastDay() {
    static const QDateTime last(QDate(kToday().date().year(), 12, 31), QTime(0, 0));
    return last;
}

QDate vopaCalendarFirstDay() { return QDate(2024, 1, 1); }

QList<QDateTime> daysInRange(const QDateTime& first, const QDateTime& last) {
    const qint64 ms = first.msecsTo(last);
    if (ms < 0)
        return {};
    // 86,400,000 ms make a day: 36 hours give 1 + 1 = 2 days, equal instants give 1.
    const qint64 count = ms / 86400000 + 1;
    QList<QDateTime> out;
    out.reserve(count);
    const QDate start = first.date();
    for (qint64 i = 0; i < count; ++i)
        out.append(QDateTime(start.addDays(i), QTime(0, 0), Qt::UTC));
    return out;
}
