/*
 * Words a schedule's timing in Korean, as a coloured status tag and as a subtitle of dates. The
 * tag comes from a chain of questions to the schedule, where the first match wins: over, today,
 * running since an earlier day, still to come. The subtitle looks only at the stored start and
 * end, plus the current year. Both are built from small helpers that join date, hour and minute,
 * and the current time is read from VopaClock wherever it is needed.
 */
#include "schedule_service/commonWidget_for_VopaSchedule.h"

#include "platform/vopa_clock.h"

#include <QStringList>

using namespace std::chrono;
namespace colors = vopa_schedule_colors;

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// Negative once the time has passed. The clock's milliseconds are raised to microseconds first, so
// the subtraction keeps the schedule's finer digits; the division then cuts towards zero.
qint64 msUntil(const VopaScheduleTime& t) {
    return (t.usecs() - VopaClock::instance().now().toMSecsSinceEpoch() * 1000) / 1000;
}

// "1 시간  5분 <suffix>" / "5분 <suffix>" / "1시간 <suffix>"; `zero` when under a minute.
QString hoursAndMinutes(qint64 h, qint64 m, const QString& suffix, const QString& zero) {
    if (h >= 1 && m >= 1)
        return QString::number(h) + QStringLiteral(" 시간 ") + QStringLiteral("%1").arg(m, 2) + QStringLiteral("분 ") +
               suffix;
    if (h == 0)
        return m > 0 ? QString::number(m) + QStringLiteral("분 ") + suffix : zero;
    return QString::number(h) + QStringLiteral("시간 ") + suffix;
}

QString datePart(const QDateTime& t) {
    const QDate d = t.date();
    const QString md = QString::number(d.month()) + QStringLiteral("월 ") + QString::number(d.day()) + QStringLiteral("일");
    if (d.year() == VopaClock::instance().now().toLocalTime().date().year())
        return md;
    return QString::number(d.year()) + QStringLiteral("년 ") + md;
}

QString dateHourPart(const QDateTime& t) {
    const int hour = t.time().hour();
    // Hour 0 gives 오전 12시, 12 gives 오후 12시 and 14 gives 오후 2시.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return datePart(t) + (hour < 12 ? QStringLiteral(" 오전 ") : QStringLiteral(" 오후 ")) + QString::number(h12) +
           QStringLiteral("시");
}

QString dateHourMinutePart(const QDateTime& t) {
    return dateHourPart(t) + QLatin1Char(' ') + QString::number(t.time().minute()) + QStringLiteral("분");
}

// The reader in the model writes 23:59 for an end that names a whole day, so the subtitle treats
// that minute as a date without a time.
bool isLastMinute(const QDateTime& t) { return t.time().hour() == 23 && t.time().minute() == 59; }

QString startOfTimed(const QDateTime& t) {
    if (t.time().hour() == 0)
        return datePart(t);
    return t.time().minute() == 0 ? dateHourPart(t) : dateHourMinutePart(t);
}

} // namespace

QString formatRelativeDuration(milliseconds duration) {
    const qint64 ms = duration.count();
    if (ms < kMinuteMs)
        return QStringLiteral("방금 전");
    // Each part is the whole count less what the larger units hold: 183,900,000 ms is 2 days, 51
    // hours less 48 is 3, and 3065 minutes less 3060 is 5, giving "2일 3시간 5분 전".
    const qint64 days = ms / kDayMs;
    const qint64 hours = ms / kHourMs - days * 24;
    const qint64 minutes = ms / kMinuteMs - (ms / kHourMs) * 60;
    QStringList parts;
    if (days > 0)
        parts << QString::number(days) + QStringLiteral("일");
    if (hours > 0)
        parts << QString::number(hours) + QStringLiteral("시간");
    if (minutes > 0)
        parts << QString::number(minutes) + QStringLiteral("분");
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" 전");
}

std::optional<VopaScheduleTag> buildScheduleTag(const VopaSchedule& s) {
    // Must come first: a schedule without an end that began earlier today still counts as today's
    // and would get the today tag below.
    if (s.checkPastSchedule()) {
        const milliseconds passed = s.durationPassedSinceCompletion();
        // Whole days are compared, so 5 days 23 hours still has a tag and 6 full days has none.
        if (passed.count() / kDayMs < 6)
            return VopaScheduleTag{formatRelativeDuration(passed) + QStringLiteral(" 종료"), colors::grey};
        return std::nullopt;
    }
    if (s._checkIsTodaySchedule()) {
        if (s._checkIsUpcomingSchedule()) {
            const qint64 d = msUntil(s.start);
            const qint64 h = d / kHourMs;
            const qint64 m = d / kMinuteMs - h * 60;
            // The countdown covers starts up to 11 hours 59 minutes away; from 12 hours on only
            // the day is named.
            if (h < 12)
                return VopaScheduleTag{hoursAndMinutes(h, m, QStringLiteral("전"), QStringLiteral("지금")), colors::pink};
            return VopaScheduleTag{QStringLiteral("🕒 오늘"), colors::blue};
        }
        // Running since today. With 3 hours 5 minutes left the tag reads "🕒 진행 중 3 시간  5분 남음";
        // from 12 hours the countdown is dropped. No end, or one at least a day away, falls
        // through to the plain today tag.
        if (s.end && msUntil(*s.end) > 0) {
            const qint64 r = msUntil(*s.end);
            if (r < kDayMs) {
                const qint64 h = r / kHourMs;
                if (h > 11)
                    return VopaScheduleTag{QStringLiteral("🕒 진행 중"), colors::red};
                const qint64 m = r / kMinuteMs - h * 60;
                return VopaScheduleTag{QStringLiteral("🕒 진행 중 ") +
                                           hoursAndMinutes(h, m, QStringLiteral("남음"), QStringLiteral("종료되었습니다.")),
                                       colors::red};
            }
        }
        return VopaScheduleTag{QStringLiteral("🕒 오늘"), colors::blue};
    }
    // What is left here began on an earlier day and has its end ahead, so no value from
    // daysUntilEnd means it ends today, not that the end is missing.
    if (!s._checkIsUpcomingSchedule()) {
        const std::optional<int> n = s.daysUntilEnd();
        if (!n)
            return VopaScheduleTag{QStringLiteral("⏰ 오늘 종료"), colors::red};
        if (*n == 1)
            return VopaScheduleTag{QStringLiteral("내일 종료"), colors::red};
        return VopaScheduleTag{QStringLiteral("진행 중 (D-") + QString::number(*n) + QLatin1Char(')'),
                               *n > 2 ? colors::blue : colors::red};
    }
    const std::optional<int> n = s.daysUntilStart();
    if (!n)
        return std::nullopt;
    // Two days ahead is still pink, three is blue.
    const quint32 color = *n > 2 ? colors::blue : colors::pink;
    if (*n > 1)
        return VopaScheduleTag{QStringLiteral("D-") + QString::number(*n), color};
    return VopaScheduleTag{s.end ? QStringLiteral("내일 시작") : QStringLiteral("내일"), color};
}

QString formatScheduleSubtitle(const VopaSchedule& s) {
    const QDateTime start = s.start.value;
    if (s.allday) {
        if (!s.end || VopaSchedule::isSameDay(start, s.end->value)) {
            const bool midnight = start.time().hour() == 0 && start.time().minute() == 0;
            return midnight ? datePart(start) : dateHourPart(start);
        }
        const QDateTime end = s.end->value;
        const QString from = start.time().hour() != 0 ? dateHourPart(start) : datePart(start);
        // An end at 23:59 or in the hour after midnight is shown as a date alone.
        const QString to = isLastMinute(end) || end.time().hour() == 0 ? datePart(end) : dateHourPart(end);
        return from + QStringLiteral(" ~ ") + to;
    }
    const QString from = startOfTimed(start);
    if (!s.end)
        return from;
    const QDateTime end = s.end->value;
    QString to;
    if (isLastMinute(end) || end.time().hour() == 0)
        to = datePart(end);
    else
        to = end.time().minute() == 0 ? dateHourPart(end) : dateHourMinutePart(end);
    return from + QStringLiteral(" ~ ") + to;
}
