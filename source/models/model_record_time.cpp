#include "models/model_record_time.h"

#include "platform/vopa_clock.h"

#include <QRegularExpression>

namespace {

constexpr qint64 kUsecsPerMsec = 1000;
constexpr qint64 kMaxMsecs = 8'000'000'000'000'000LL; // about year 250,000

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

RecordTime RecordTime::fromUsecs(qint64 usecsSinceEpoch) {
    RecordTime t;
    t.m_usecs = usecsSinceEpoch;
    return t;
}

RecordTime RecordTime::fromDateTime(const QDateTime& time) { return fromUsecs(time.toMSecsSinceEpoch() * kUsecsPerMsec); }

RecordTime RecordTime::now() { return fromDateTime(VopaClock::instance().now()); }

std::optional<RecordTime> RecordTime::parse(QStringView text) {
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
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    qint64 msecs = 0;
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
            msecs += m.capturedView(9) == u"-" ? offset : -offset;
        }
    }
    // Far-off years would overflow the microsecond count; no record carries them.
    if (msecs > kMaxMsecs || msecs < -kMaxMsecs)
        return std::nullopt;
    return fromUsecs(msecs * kUsecsPerMsec + micros);
}

QDateTime RecordTime::toLocalTime() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, kUsecsPerMsec));
}

QString RecordTime::toUtcText() const {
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
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}
