/*
 * Normalises month and time of day by floor division, then adds whole days to the first of the
 * month, so each overflow carries upward.
 */
#include "schedule_service/schedule_date_time.h"

namespace {

// Rounds toward minus infinity where C++ division truncates: month 0 gives index -1 and year shift
// -1, hence December.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

QDateTime vopaLocalDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const qint64 monthIndex = qint64(month) - 1;
    const qint64 yearShift = floorDiv(monthIndex, 12);
    const int normalMonth = int(monthIndex - yearShift * 12) + 1;
    const QDate first(int(year + yearShift), normalMonth, 1);
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    const qint64 timeMs = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    const qint64 dayShift = floorDiv(timeMs, kDayMs);
    const QDate date = first.addDays(qint64(day) - 1 + dayShift);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(timeMs - dayShift * kDayMs));
    return QDateTime(date, time);
}
