#pragma once

#include <QDateTime>
#include <QList>
#include <QRegularExpressionMatch>
#include <QString>

#include <QCoroTask>

#include <optional>

// One date and time range found in a text; the parser leaves the title empty.
struct Schedule {
    QString title;
    QDateTime start;
    QDateTime end;

    // "title: yyyy-MM-dd HH:mm ~ yyyy-MM-dd HH:mm"
    QString toString() const;
    friend bool operator==(const Schedule&, const Schedule&) = default;
};

// Finds dates and times in Korean message text by patterns, without any network call. Every message
// bubble makes its own parser, so the patterns are compiled once per process and shared; a parser
// keeps no state between calls.
class ScheduleParser {
public:
    ScheduleParser();

    // The schedules named in the text, line by line. `dateTime` is the reference (now when none):
    // a start before it is dropped. With `isFilterQustion` a text holding "?" yields nothing.
    QList<Schedule> parse(const QString& text, std::optional<QDateTime> dateTime = std::nullopt,
                          bool isFilterQustion = false) const;

    // The lines of a long text that name dates, with their neighbouring lines, joined by "\n".
    QCoro::Task<QString> extractScheduleContexts(QString text) const;

    // The date of a date match (month and day matches take the reference year); none when it
    // names no date.
    std::optional<QDate> _parseDate(const QRegularExpressionMatch& match, int referenceYear) const;
    // The start time of `date` from the first time form that matches anywhere in `rest`; 12:00
    // when none does.
    QDateTime _mergeTime(const QDate& date, const QString& rest) const;
    // One side of a time range: the hour with its morning or afternoon marker, and the minutes.
    QDateTime _extractTimeFromMatch(const QDate& date, const QString& marker, const QString& hour,
                                    const QString& minute) const;

    // The marker rule: "오후" adds 12 below noon, "오전" turns 12 into 0, anything else leaves it.
    static int applyMarker(const QString& marker, int hour);
    static int applyMarker(QStringView marker, int hour);

private:
    // The merged time of the rest of a line, as wall-clock milliseconds from Julian day 0.
    static qint64 mergedWallMs(const QDate& date, QStringView rest);
};
