/*
 * Parses record dates into a microsecond count since 1970 UTC and formats that count back as UTC
 * text. Parsing tries a fast reader for the usual written form first and falls back to a regular
 * expression for the other forms. QDateTime holds only milliseconds, so the microseconds are split
 * off and added back separately, with rounding towards the past so that the remainder stays
 * between 0 and 999.
 */
#include "models/model_record_time.h"

#include "platform/vopa_clock.h"

#include <QRegularExpression>

namespace {

constexpr qint64 kUsecsPerMsec = 1000;
// Times 1000 this is 8e18, still below the qint64 limit of about 9.22e18, which leaves room for
// the added microseconds.
constexpr qint64 kMaxMsecs = 8'000'000'000'000'000LL; // about year 250,000

// Plain division rounds towards zero: -1 / 1000 is 0, but the millisecond containing microsecond
// -1 is -1, which this returns.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The form the records write, "2026-12-01 09:00:00.000Z", read without the pattern: a room's
// messages are read by the thousand. Any other form goes through the pattern.
std::optional<std::optional<RecordTime>> parseWritten(QStringView t) {
    // Accepts ASCII digits only and does no bounds check; the length test below must come before
    // any call.
    const auto digits = [&](qsizetype at, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + int(c - u'0');
        }
        return true;
    };
    const qsizetype n = t.size();
    // The shortest match, "2026-12-01 09:00:00Z", has 20 characters, and testing the length first
    // keeps the fixed indexes in range. An outer none means "not this form, try the pattern"; an
    // inner none means the form fits but the date does not exist, which is final.
    if (n < 20 || t[4] != u'-' || t[7] != u'-' || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' ||
        t[16] != u':' || (t[n - 1] != u'Z' && t[n - 1] != u'z'))
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second))
        return std::nullopt;
    if (n > 20) {
        if ((t[19] != u'.' && t[19] != u',') || n == 21)
            return std::nullopt;
        // ".123Z" adds 100000, 20000 and 3000 for 123000 microseconds. After six digits `place` is
        // 0, so further digits are checked but add nothing.
        int place = 100000;
        for (qsizetype i = 20; i < n - 1; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            micros += int(c - u'0') * place;
            place /= 10;
        }
    }
    if (year < 1)
        return std::optional<RecordTime>();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::optional<RecordTime>();
    // Day arithmetic in UTC needs no time zone lookup: 1970-01-02 00:00:01 is 1 * 86,400,000 +
    // 1000 milliseconds.
    const qint64 msecs = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86'400'000LL +
                         qint64(time.msecsSinceStartOfDay());
    return std::optional<RecordTime>(RecordTime::fromUsecs(msecs * kUsecsPerMsec + micros));
}

} // namespace

RecordTime RecordTime::fromUsecs(qint64 usecsSinceEpoch) {
    RecordTime t;
    t.m_usecs = usecsSinceEpoch;
    return t;
}

RecordTime RecordTime::fromDateTime(const QDateTime& time) { return fromUsecs(time.toMSecsSinceEpoch() * kUsecsPerMsec); }

RecordTime RecordTime::now() { return fromDateTime(VopaClock::instance().now()); }

std::optional<RecordTime> RecordTime::parse(QStringView text) {
    if (const std::optional<std::optional<RecordTime>> written = parseWritten(text))
        return *written;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})-?([0-9][0-9])-?([0-9][0-9])(?:[T ]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;

    bool ok = false;
    const int year = m.capturedView(1).toInt(&ok);
    // Years outside 1 to 9999 are no record's dates, and would not come back from the written form.
    if (!ok || year < 1 || year > 9999)
        return std::nullopt;
    const QDate date(year, m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const int hour = m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt();
    const int minute = m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt();
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    // The fraction counts to the microsecond; further digits are dropped.
    const QString fraction = (m.capturedView(7).toString() + QStringLiteral("000000")).left(6);
    // A fraction of "5" is padded and cut to "500000", half a second; a missing one gives 0.
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    qint64 msecs = 0;
    // Group 8 is the whole zone part and group 9 only the sign of an offset, so "Z" fills the
    // first and leaves the second empty.
    if (m.capturedView(8).isEmpty()) {
        const QDateTime local(date, time);
        if (!local.isValid())
            return std::nullopt;
        msecs = local.toMSecsSinceEpoch();
    } else {
        msecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
        if (!m.capturedView(9).isEmpty()) {
            const int offsetHours = m.capturedView(10).toInt();
            const int offsetMinutes = m.capturedView(11).isEmpty() ? 0 : m.capturedView(11).toInt();
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            const qint64 offset = (qint64(offsetHours) * 60 + offsetMinutes) * 60 * 1000;
            // Local time ahead of UTC means an earlier instant, so "+" subtracts: 09:00+09:00
            // loses 32,400,000 ms and becomes 00:00 UTC.
            msecs += m.capturedView(9) == u"-" ? offset : -offset;
        }
    }
    // Far-off years would overflow the microsecond count; no record carries them.
    if (msecs > kMaxMsecs || msecs < -kMaxMsecs)
        return std::nullopt;
    return fromUsecs(msecs * kUsecsPerMsec + micros);
}

// Drops the microseconds below the millisecond, so the result can be slightly earlier than the
// record's instant and does not convert back exactly.
QDateTime RecordTime::toLocalTime() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, kUsecsPerMsec));
}

QString RecordTime::toUtcText() const {
    // For -1 this gives millisecond -1 and 999 microseconds, written as "1969-12-31
    // 23:59:59.999999Z".
    const qint64 msecs = floorDiv(m_usecs, kUsecsPerMsec);
    const int micros = int(m_usecs - msecs * kUsecsPerMsec);
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    const QDate d = utc.date();
    const QTime t = utc.time();
    QString out = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                      .arg(d.year(), 4, 10, QLatin1Char('0'))
                      .arg(d.month(), 2, 10, QLatin1Char('0'))
                      .arg(d.day(), 2, 10, QLatin1Char('0'))
                      .arg(t.hour(), 2, 10, QLatin1Char('0'))
                      .arg(t.minute(), 2, 10, QLatin1Char('0'))
                      .arg(t.second(), 2, 10, QLatin1Char('0'))
                      .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // The zero padding matters: 5 microseconds must follow ".000" as "005", since ".0005" would
    // read back as 500.
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}
