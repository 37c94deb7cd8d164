#include "schedule_service/scheduleParser.h"

#include "platform/vopa_clock.h"
#include "schedule_service/schedule_date_time.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <set>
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
    if (marker == QStringLiteral("오후") && hour < 12)
        return hour + 12;
    if (marker == QStringLiteral("오전") && hour == 12)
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
    const QDateTime date = vopaLocalDateTime(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date.date();
}

QDateTime ScheduleParser::_extractTimeFromMatch(const QDate& date, const QString& marker, const QString& hour,
                                                const QString& minute) const {
    return vopaLocalDateTime(date.year(), date.month(), date.day(), applyMarker(marker, number(hour)),
                             number(minute));
}

QDateTime ScheduleParser::_mergeTime(const QDate& date, const QString& rest) const {
    const Patterns& p = patterns();
    // The forms in list order, not in the order they appear in the text.
    const QRegularExpressionMatch korean = p.koreanTime.match(rest);
    if (korean.hasMatch())
        return _extractTimeFromMatch(date, korean.captured(1), korean.captured(2), korean.captured(3));
    const QRegularExpressionMatch clock = p.clockTime.match(rest);
    if (clock.hasMatch())
        return _extractTimeFromMatch(date, QString(), clock.captured(1), clock.captured(2));
    return vopaLocalDateTime(date.year(), date.month(), date.day(), 12, 0);
}

QList<Schedule> ScheduleParser::parse(const QString& text, std::optional<QDateTime> dateTime,
                                      bool isFilterQustion) const {
    QList<Schedule> out;
    if (isFilterQustion && text.contains(QLatin1Char('?')))
        return out;
    const Patterns& p = patterns();
    const QDateTime now = VopaClock::instance().now();
    const QDateTime reference = dateTime.value_or(now);

    std::set<std::tuple<qint64, qint64, int>> seen;
    std::vector<DateMatch> dates;
    int lineIndex = -1;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        ++lineIndex;
        if (std::any_of(p.uncertainty.begin(), p.uncertainty.end(),
                        [&line](const QString& word) { return line.contains(word); }))
            continue;
        // A period names a span of days, not a time: the line yields nothing.
        if (p.period.match(line).hasMatch())
            continue;

        dates.clear();
        for (const QRegularExpression& form : p.dates) {
            QRegularExpressionMatchIterator it = form.globalMatch(line);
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
            const std::optional<QDate> date = _parseDate(d.match, reference.date().year());
            if (!date)
                continue;
            const QString rest = line.mid(d.end);
            QDateTime start;
            QDateTime end;
            const QRegularExpressionMatch range = p.timeRange.match(rest);
            if (range.hasMatch()) {
                start = _extractTimeFromMatch(*date, range.captured(1), range.captured(2), range.captured(3));
                const QString endMarker = range.capturedLength(6) > 0 ? range.captured(6) : range.captured(1);
                end = _extractTimeFromMatch(*date, endMarker, range.captured(7), range.captured(8));
            } else {
                start = _mergeTime(*date, rest);
                end = start.addSecs(3600);
            }
            if (!start.isValid() || !end.isValid())
                continue;
            if (start < reference)
                continue;
            if (!(start > now) && !(end > now))
                continue;
            if (!seen.emplace(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), lineIndex).second)
                continue;
            out.append({QString(), start, end});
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
