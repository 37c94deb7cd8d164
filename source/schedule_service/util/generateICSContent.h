#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// Calendar (ICS) text as RFC 5545 asks: CRLF line ends, lines folded at 75 octets (never inside a
// UTF-8 sequence) and TEXT values escaped.
namespace vopa_ics {
// The date-time in UTC as yyyyMMddTHHmmssZ.
QString dateTime(const QDateTime& value);
// Backslash, semicolon and comma escaped; every line break (CRLF, CR or LF) written as "\n".
QString escapeText(const QString& value);
// The content lines joined, each folded and ended with CRLF.
QString joinLines(const QStringList& lines);
// An end that is not after the start is written as the start plus one hour.
QDateTime endAfterStart(const QDateTime& start, const QDateTime& end);
} // namespace vopa_ics

// The desktop calendar text of one event: without an end it lasts one hour.
QString generateICSContent(const QString& title, const QDateTime& start, const std::optional<QDateTime>& end,
                           const std::optional<QString>& location, const std::optional<QString>& description);

// Writes the text to "schedule_event.ics" in the program's private temporary folder (replacing an
// earlier one) and opens it with the system's application for the file type; false when either
// step failed.
QCoro::Task<bool> saveAndOpenICS(QString icsContent);
