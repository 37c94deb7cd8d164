#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// A record's date: one instant kept to the microsecond, because the server writes microseconds and
// QDateTime keeps only milliseconds. Shown as local time; written as UTC text.
class RecordTime {
public:
    RecordTime() = default;
    static RecordTime fromUsecs(qint64 usecsSinceEpoch);
    static RecordTime fromDateTime(const QDateTime& time);
    // The clock's current time.
    static RecordTime now();

    // ISO 8601: a date ("2026-12-01" or "20261201"), optionally "T" or a blank and a time with an
    // optional fraction, then optionally "Z" or an offset; no zone means local time. None when the text
    // is not such a date.
    static std::optional<RecordTime> parse(QStringView text);

    qint64 usecsSinceEpoch() const { return m_usecs; }
    QDateTime toLocalTime() const;

    // "2026-12-01 09:00:00.000Z", or "...00.000123Z" when the microseconds are not zero.
    QString toUtcText() const;

    auto operator<=>(const RecordTime&) const = default;

private:
    qint64 m_usecs = 0;
};
