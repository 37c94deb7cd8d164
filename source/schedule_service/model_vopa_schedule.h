#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

class VopaChatData;

// A date-time as a schedule holds it: local wall-clock time (or UTC, for the server's modification
// time as it was sent), with the microseconds that QDateTime cannot keep.
struct VopaScheduleTime {
    QDateTime value;
    int micros = 0; // 0..999 beyond the milliseconds

    static VopaScheduleTime of(const QDateTime& value) { return {value, 0}; }
    // ISO 8601 with or without zone; a zone makes a UTC value. None when the text is no date-time.
    static std::optional<VopaScheduleTime> parse(const QString& text);

    qint64 usecs() const { return value.toMSecsSinceEpoch() * 1000 + micros; }
    bool isUtc() const { return value.timeSpec() == Qt::UTC; }
    // "yyyy-MM-ddTHH:mm:ss.mmm", three more digits when the microseconds are not zero, "Z" when UTC.
    QString toIso() const;

    friend bool operator<(const VopaScheduleTime& a, const VopaScheduleTime& b) { return a.usecs() < b.usecs(); }
    friend bool operator>(const VopaScheduleTime& a, const VopaScheduleTime& b) { return b < a; }
    friend bool operator==(const VopaScheduleTime& a, const VopaScheduleTime& b) { return a.usecs() == b.usecs(); }
};

// The span of the message text a schedule was taken from, in UTF-16 code units, end exclusive.
struct VopaScheduleTextRange {
    qint64 start = 0;
    qint64 end = 0;
    friend bool operator==(const VopaScheduleTextRange&, const VopaScheduleTextRange&) = default;
};

// What the calendar-app facility takes for one schedule.
struct VopaScheduleEvent {
    QString title;
    QString description;
    QString location;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
};

// One schedule: an event with a title, a start and an optional end, belonging to a chat message.
// Times are local wall-clock times of the device except `updatedAt`, which stays as the server sent
// it. Records are shared: the store's pool, the messages and the screens hold the same object.
class VopaSchedule {
public:
    using Json = nlohmann::ordered_json;

    std::optional<qint64> id;
    QString userCode;
    std::optional<QString> parentType;
    std::optional<qint64> parentCode;
    std::optional<QString> groupCode;
    std::optional<qint64> originCode;
    QString title;
    VopaScheduleTime start;
    std::optional<VopaScheduleTime> end;
    std::optional<QString> location;
    std::optional<QString> description;
    bool allday = false;
    bool isDeleted = false;
    std::optional<VopaScheduleTextRange> textRange;
    std::optional<VopaScheduleTime> updatedAt;
    // Once found past, past for the life of the object.
    mutable bool pastMemo = false;

    // None, with the reason in `error`, when "start" is missing or unparsable or "end" or
    // "paren_type" holds a value of the wrong kind.
    static std::optional<VopaSchedule> fromJson(const Json& json, QString* error = nullptr);
    static std::shared_ptr<VopaSchedule> fromJsonShared(const Json& json, QString* error = nullptr);
    Json toJson() const;
    static std::optional<VopaScheduleTextRange> _parseTextRange(const Json& json);

    static bool isSameDay(const QDateTime& a, const QDateTime& b);

    bool checkPastSchedule() const;
    bool isPastSchedule() const { return checkPastSchedule(); }
    bool _checkIsTodaySchedule() const;
    bool _checkIsUpcomingSchedule() const;
    bool _checkIsTodayTerminatedSchedule() const;
    bool _isOngoingOnToday() const;
    std::optional<int> daysUntilStart() const;
    std::optional<int> daysUntilEnd() const;
    std::chrono::milliseconds durationPassedSinceCompletion() const;

    // The chat data of the schedule's room, or none.
    std::shared_ptr<VopaChatData> _getChatDriver() const;

    // Every field of `other` but the past memo.
    void setData(const VopaSchedule& other);
    // Written and read back: a deep copy that passes through the reader again.
    std::shared_ptr<VopaSchedule> copy() const;

    VopaScheduleEvent toEvent() const;
    QString toShareMessage() const;

    // The codes of rooms and messages travel as texts; a text that is no integer becomes none.
    static std::optional<qint64> codeNumber(const QString& code);
};

using VopaSchedulePtr = std::shared_ptr<VopaSchedule>;
