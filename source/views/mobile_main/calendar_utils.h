#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One calendar event: its title.
struct Event {
    QString title;
    explicit Event(QString t = {}) : title(std::move(t)) {}
    QString toString() const { return title; }
};

// day × 1,000,000 + month × 10,000 + year, from the date's own fields.
int getHashCode(const QDate& date);
inline int getHashCode(const QDateTime& date) { return getHashCode(date.date()); }

// Same calendar day: equal year, month and day fields; an absent date matches only nothing.
bool isSameDay(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

// A key of the events map: any time of a day, in UTC or local time, finds that day.
struct VopaCalendarDay {
    QDate date;
    VopaCalendarDay() = default;
    VopaCalendarDay(const QDate& d) : date(d) {}
    VopaCalendarDay(const QDateTime& dt) : date(dt.date()) {}
    friend bool operator==(const VopaCalendarDay& a, const VopaCalendarDay& b) { return a.date == b.date; }
};
inline size_t qHash(const VopaCalendarDay& d, size_t seed = 0) { return ::qHash(getHashCode(d.date), seed); }

using VopaEventMap = QHash<VopaCalendarDay, QList<Event>>;

// The local date and time at first use, kept for the process.
const QDateTime& kToday();
// 31 December of kToday's year.
const QDateTime& kLastDay();
// The first day the calendar offers.
QDate vopaCalendarFirstDay();

// The days from first to last, both included, each a UTC date at midnight. The count is the whole
// days between the two instants (cut toward zero) plus one; a last day before the first yields none.
QList<QDateTime> daysInRange(const QDateTime& first, const QDateTime& last);
