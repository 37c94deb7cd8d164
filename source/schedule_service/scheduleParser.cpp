#include "schedule_service/scheduleParser.h"

#include "platform/vopa_clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <QHash>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace {

// Case-sensitive, ASCII \d and \s: "３" or a no-break space are not digits or spaces here.
QRegularExpression compiled(const char* pattern) {
    QRegularExpression re(QString::fromUtf8(pattern));
    re.optimize();
    return re;
}

struct Patterns {
    std::array<QRegularExpression, 4> dates{
        compiled(R"((\d{4})년\s*(\d{1,2})월\s*(\d{1,2})일)"),
        compiled(R"((\d{4})[./-](\d{1,2})[./-](\d{1,2}))"),
        compiled(R"((\d{1,2})월\s*(\d{1,2})일)"),
        compiled(R"((\d{1,2})[./-](\d{1,2}))"),
    };
    QRegularExpression koreanTime = compiled(R"((오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?)");
    QRegularExpression clockTime = compiled(R"((\d{1,2}):(\d{2}))");
    QRegularExpression timeRange = compiled(
        R"((오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?\s*(부터)?\s*(~|까지)\s*(오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?)");
    QRegularExpression period = compiled(R"((\d{4}[./-]\d{1,2}[./-]\d{1,2})부터\s*(\d+)일간)");
    QRegularExpression lineBreak = compiled(R"(\r?\n)");
    QRegularExpression digitsOnly = compiled(R"(^\d{1,13}$)");
    std::array<QString, 7> uncertainty{
        QStringLiteral("미정"),         QStringLiteral("불확정"),         QStringLiteral("예정 없음"),
        QStringLiteral("정해지지 않음"), QStringLiteral("확정되지 않음"), QStringLiteral("아직"),
        QStringLiteral("검토 중"),
    };
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// An absent group or a text that is no number counts as 0.
int number(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Wall-clock time as milliseconds from the start of Julian day 0: hours past 23 roll over into the
// next day by plain addition, and comparing two of them needs no time-zone lookup.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

qint64 wallMs(const QDate& date, qint64 hour, qint64 minute) {
    return date.toJulianDay() * kDayMs + (hour * 60 + minute) * 60 * 1000;
}

qint64 wallMs(const QDateTime& t) { return t.date().toJulianDay() * kDayMs + t.time().msecsSinceStartOfDay(); }

// The local offset from UTC of a day (seconds), or none when the clock changes that day. Each
// local conversion makes the C library check its time-zone file, which costs more than a whole
// parse; a day's offset is asked twice and kept (per thread: the parser may run on a worker).
std::optional<int> dayOffset(const QDate& day) {
    thread_local QHash<qint64, std::optional<int>> offsets;
    const auto it = offsets.constFind(day.toJulianDay());
    if (it != offsets.constEnd())
        return *it;
    if (offsets.size() >= 4096)
        offsets.clear();
    const int atStart = QDateTime(day, QTime(0, 0)).offsetFromUtc();
    const int atEnd = QDateTime(day, QTime(23, 59, 59, 999)).offsetFromUtc();
    const std::optional<int> offset = atStart == atEnd ? std::optional<int>(atStart) : std::nullopt;
    offsets.insert(day.toJulianDay(), offset);
    return offset;
}

// The local date-time of a wall-clock time: at the day's fixed offset, or as a local time on a
// day whose clock changes.
QDateTime fromWall(qint64 ms) {
    const qint64 julianDay = ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0);
    const QDate day = QDate::fromJulianDay(julianDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms - julianDay * kDayMs));
    if (const std::optional<int> offset = dayOffset(day))
        return QDateTime(day, time, Qt::OffsetFromUTC, *offset);
    return QDateTime(day, time);
}

struct DateMatch {
    qsizetype start;
    qsizetype end;
    QRegularExpressionMatch match;
};

} // namespace

QString Schedule::toString() const {
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm");
    return title + QStringLiteral(": ") + start.toString(form) + QStringLiteral(" ~ ") + end.toString(form);
}

ScheduleParser::ScheduleParser() { (void)patterns(); }

int ScheduleParser::applyMarker(const QString& marker, int hour) {
    return applyMarker(QStringView(marker), hour);
}

int ScheduleParser::applyMarker(QStringView marker, int hour) {
    if (marker == u"오후" && hour < 12)
        return hour + 12;
    if (marker == u"오전" && hour == 12)
        return 0;
    return hour;
}

std::optional<QDate> ScheduleParser::_parseDate(const QRegularExpressionMatch& match, int referenceYear) const {
    int year = referenceYear;
    int month = 0;
    int day = 0;
    if (match.capturedLength(1) == 4) {
        year = number(match.capturedView(1));
        month = number(match.capturedView(2));
        day = number(match.capturedView(3));
    } else {
        month = number(match.capturedView(1));
        day = number(match.capturedView(2));
    }
    // The roll-over of the local date-time helper, on the date alone: month 13 is January of the
    // next year, day 31 of a 30-day month the 1st of the next.
    const int monthIndex = month - 1;
    const int yearShift = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const QDate first(year + yearShift, monthIndex - yearShift * 12 + 1, 1);
    const QDate date = first.addDays(qint64(day) - 1);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDateTime ScheduleParser::_extractTimeFromMatch(const QDate& date, const QString& marker, const QString& hour,
                                                const QString& minute) const {
    return fromWall(wallMs(date, applyMarker(marker, number(hour)), number(minute)));
}

QDateTime ScheduleParser::_mergeTime(const QDate& date, const QString& rest) const {
    return fromWall(mergedWallMs(date, rest));
}

qint64 ScheduleParser::mergedWallMs(const QDate& date, QStringView rest) {
    const Patterns& p = patterns();
    // The forms in list order, not in the order they appear in the text. Each needs a character
    // that a plain search rules out faster than the pattern can.
    if (rest.contains(u'시')) {
        const QRegularExpressionMatch korean = p.koreanTime.match(rest);
        if (korean.hasMatch())
            return wallMs(date, applyMarker(korean.capturedView(1), number(korean.capturedView(2))),
                          number(korean.capturedView(3)));
    }
    if (rest.contains(u':')) {
        const QRegularExpressionMatch clock = p.clockTime.match(rest);
        if (clock.hasMatch())
            return wallMs(date, number(clock.capturedView(1)), number(clock.capturedView(2)));
    }
    return wallMs(date, 12, 0);
}

QList<Schedule> ScheduleParser::parse(const QString& text, std::optional<QDateTime> dateTime,
                                      bool isFilterQustion) const {
    QList<Schedule> out;
    if (isFilterQustion && text.contains(QLatin1Char('?')))
        return out;
    const Patterns& p = patterns();
    const QDateTime now = VopaClock::instance().now();
    const QDateTime reference = dateTime.value_or(now);
    const qint64 nowMs = wallMs(now);
    const qint64 referenceMs = wallMs(reference);
    const int referenceYear = reference.date().year();

    std::vector<std::tuple<qint64, qint64, int>> seen;
    std::vector<DateMatch> dates;
    int lineIndex = -1;
    const QStringView all(text);
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype newline = all.indexOf(u'\n', from);
        if (newline < 0)
            newline = all.size();
        const QStringView line = all.mid(from, newline - from);
        from = newline + 1;
        if (line.trimmed().isEmpty())
            continue;
        ++lineIndex;
        if (std::any_of(p.uncertainty.begin(), p.uncertainty.end(),
                        [line](const QString& word) { return line.contains(word); }))
            continue;
        // A period names a span of days, not a time: the line yields nothing.
        if (line.contains(u"일간") && p.period.match(line).hasMatch())
            continue;

        // Each form needs characters that a plain search rules out faster than the pattern can.
        const bool hasDay = line.contains(u'일');
        const bool hasSeparator = line.contains(u'.') || line.contains(u'/') || line.contains(u'-');
        const std::array<bool, 4> worthScanning{hasDay && line.contains(u'년'), hasSeparator,
                                                hasDay && line.contains(u'월'), hasSeparator};
        dates.clear();
        for (size_t f = 0; f < p.dates.size(); ++f) {
            if (!worthScanning[f])
                continue;
            QRegularExpressionMatchIterator it = p.dates[f].globalMatch(line);
            while (it.hasNext()) {
                QRegularExpressionMatch m = it.next();
                dates.push_back({m.capturedStart(0), m.capturedEnd(0), std::move(m)});
            }
        }
        // By position, the longer of two matches at one place first, so that a shorter form found
        // inside a longer date ("3월 5일" in "2025년 3월 5일", "24.03" in "2024.03.05") is dropped.
        std::sort(dates.begin(), dates.end(), [](const DateMatch& a, const DateMatch& b) {
            return a.start != b.start ? a.start < b.start : a.end > b.end;
        });
        qsizetype coveredTo = -1;
        for (const DateMatch& d : dates) {
            if (d.end <= coveredTo)
                continue;
            coveredTo = d.end;
            const std::optional<QDate> date = _parseDate(d.match, referenceYear);
            if (!date)
                continue;
            const QStringView rest = line.mid(d.end);
            qint64 start = 0;
            qint64 end = 0;
            QRegularExpressionMatch range;
            if (rest.contains(u'시') && (rest.contains(u'~') || rest.contains(u"까지")))
                range = p.timeRange.match(rest);
            if (range.hasMatch()) {
                start = wallMs(*date, applyMarker(range.capturedView(1), number(range.capturedView(2))),
                               number(range.capturedView(3)));
                const QStringView endMarker = range.capturedLength(6) > 0 ? range.capturedView(6) : range.capturedView(1);
                end = wallMs(*date, applyMarker(endMarker, number(range.capturedView(7))), number(range.capturedView(8)));
            } else {
                start = mergedWallMs(*date, rest);
                end = start + 60 * 60 * 1000;
            }
            if (start < referenceMs)
                continue;
            if (!(start > nowMs) && !(end > nowMs))
                continue;
            const std::tuple<qint64, qint64, int> key{start, end, lineIndex};
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
            const QDateTime startTime = fromWall(start);
            const QDateTime endTime = fromWall(end);
            if (!startTime.isValid() || !endTime.isValid())
                continue;
            out.append({QString(), startTime, endTime});
        }
    }
    return out;
}

QCoro::Task<QString> ScheduleParser::extractScheduleContexts(QString text) const {
    const Patterns& p = patterns();
    QStringList lines;
    for (const QString& raw : text.split(p.lineBreak)) {
        QString line = raw.trimmed();
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    std::vector<bool> selected(size_t(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (selected[size_t(i)])
            continue;
        if (p.digitsOnly.match(lines[i]).hasMatch())
            continue;
        if (parse(lines[i]).isEmpty())
            continue;
        selected[size_t(i)] = true;
        if (i > 0)
            selected[size_t(i - 1)] = true;
        if (i + 1 < lines.size())
            selected[size_t(i + 1)] = true;
    }
    QStringList picked;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (selected[size_t(i)])
            picked.append(lines[i]);
    co_return picked.join(QLatin1Char('\n')).trimmed();
}
