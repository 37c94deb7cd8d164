#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Parses the ISO 8601 forms the server sends ("2023-03-05T01:02:00Z", "2023-03-05 01:02:00.123",
// "2023-03-05", "+09:00" offsets). A text with a zone comes back in UTC, one without in local time.
std::optional<QDateTime> vopaParseDateTime(const QString& text);

// Formats the wall-clock fields of a value with the usual date-pattern letters (yyyy, MM, MMM, M,
// dd, d, EEE, HH, H, hh, h, mm, ss, a; quoted '...' stays literal) in the given locale's language.
QString vopaFormatDatePattern(const QDateTime& value, const QString& pattern, const QLocale& locale);

// A date-time text in the style of the window's country, or "Invalid date format".
QString getLocalTimeFormatString(const std::optional<QString>& text,
                                 const QString& defaultFormat = QStringLiteral("yyyy년 MM월 dd일 aa hh시 mm분"));

// A server text in Korea time: the parsed value (now when it does not parse) advanced by 9 hours.
QDateTime GetDateTimeFromString(const QString& text);

// The Korean date of a chat's date line.
QString vopaChatDateFormat(const QDateTime& value);

// The time label of a room's last message in the room list.
QString vopaChatListTimeFormat(const QDateTime& value);

// The time label beside a message, or "pass" when the following message shows the same minute.
QString vopaChatTimeFormat(const QDateTime& value, const std::optional<QDateTime>& following = std::nullopt);

// The Korean date-time of the administration tables, or "Invalid date format".
QString getDateTimeFormatStringKRForAdmin(const QString& text);

// Minutes left of a 60-minute validity that began at start.
int expiredRemainTime_Detail(const QDateTime& start);

// The text padded with blanks on the right to 20 characters.
QString formatString(const QString& text);
