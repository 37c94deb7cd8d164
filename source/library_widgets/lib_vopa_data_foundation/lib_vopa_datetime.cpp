/*
 * Parses server date texts and renders them as labels for chats, room lists, administration tables
 * and country-specific displays. Most formatters shift a parsed value by a fixed number of hours
 * and pass it to vopaFormatDatePattern, which reads the date and time fields as they stand and
 * converts no zone. Shifts must therefore happen before formatting. The current time comes from
 * VopaClock, and the am/pm and "yesterday" labels from getLocalizedLabel.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_localization.h"
#include "platform/vopa_clock.h"

#include <QRegularExpression>

namespace {

const QString kInvalid = QStringLiteral("Invalid date format");

// The wall-clock fields of a value, as a plain value that compares and moves without time zones.
QDateTime wallClock(const QDateTime& value) { return QDateTime(value.date(), value.time(), Qt::UTC); }

QDateTime nowLocal() { return VopaClock::instance().now().toLocalTime(); }

QString amPmLabel(int hour) {
    return getLocalizedLabel(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

// Maps 0 and 12 to 12, and 13 to 1.
int hour12(int hour) {
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

struct CountryStyle {
    QString pattern;
    int offsetHours;
    bool replaceAmPm;
};

// Pattern, whole-hour shift and am/pm handling for a two-letter territory code; nullopt leaves the
// caller to its own defaults.
std::optional<CountryStyle> countryStyle(const QString& country) {
    static const QHash<QString, CountryStyle> styles = {
        {QStringLiteral("KR"), {QStringLiteral("yyyy년 MM월 dd일 aa hh시 mm분"), 9, true}},
        {QStringLiteral("VN"), {QStringLiteral("dd/MM/yyyy HH:mm"), 7, false}},
        {QStringLiteral("MN"), {QStringLiteral("yyyy-MM-dd HH:mm"), 8, false}},
        {QStringLiteral("TH"), {QStringLiteral("dd MMM yyyy HH:mm"), 7, false}},
        {QStringLiteral("US"), {QStringLiteral("MMM dd, yyyy hh:mm a"), -5, true}},
        {QStringLiteral("GB"), {QStringLiteral("dd MMM yyyy HH:mm"), 0, false}},
        {QStringLiteral("FR"), {QStringLiteral("dd/MM/yyyy HH:mm"), 1, false}},
        {QStringLiteral("JP"), {QStringLiteral("yyyy年MM月dd日 HH:mm"), 9, false}},
    };
    const auto it = styles.constFind(country);
    if (it == styles.constEnd())
        return std::nullopt;
    return *it;
}

// The match is case-sensitive, so a marker that the locale writes in another script or case stays
// as it is.
QString replaceAmPm(QString text) {
    text.replace(QStringLiteral("AM"), getLocalizedLabel(QStringLiteral("am")));
    text.replace(QStringLiteral("PM"), getLocalizedLabel(QStringLiteral("pm")));
    return text;
}

// Keeps the language and drops the territory, so month and day names follow the window's language,
// not its country.
QLocale languageLocale(const QLocale& locale) { return QLocale(locale.language()); }

} // namespace

std::optional<QDateTime> vopaParseDateTime(const QString& text) {
    const std::optional<vopa_http::DateMark> mark = vopa_http::parseDateMark(text);
    if (!mark)
        return std::nullopt;
    return mark->value;
}

// Walks the pattern left to right: quoted text is copied, a run of one repeated letter becomes one
// field, and any other character is copied as often as it occurs. Non-ASCII text such as 년
// therefore needs no quotes.
QString vopaFormatDatePattern(const QDateTime& value, const QString& pattern, const QLocale& locale) {
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // An unclosed quote takes the rest of the pattern as literal text; i then passes n and
            // ends the loop.
            qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                end = n;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run) == c)
            ++run;
        // The run length is a minimum width: month 3 gives "3" for M and "03" for MM, while 12 is
        // never cut.
        const auto padded = [run](int v) { return QStringLiteral("%1").arg(v, int(run), 10, QLatin1Char('0')); };
        switch (c.unicode()) {
        case 'y':
            out += run == 2 ? twoDigits(date.year() % 100) : padded(date.year());
            break;
        case 'M':
            if (run >= 4)
                out += locale.monthName(date.month(), QLocale::LongFormat);
            else if (run == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += padded(date.month());
            break;
        case 'd':
            out += padded(date.day());
            break;
        case 'E':
            out += locale.dayName(date.dayOfWeek(), run >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            break;
        case 'H':
            out += padded(time.hour());
            break;
        case 'h':
            out += padded(hour12(time.hour()));
            break;
        case 'm':
            out += padded(time.minute());
            break;
        case 's':
            out += padded(time.second());
            break;
        case 'a':
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            break;
        default:
            out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

// Without a country style, the default pattern is used with no shift and with am/pm replacement.
QString getLocalTimeFormatString(const std::optional<QString>& text, const QString& defaultFormat) {
    if (!text)
        return kInvalid;
    const QLocale window = vopaWindowLocale();
    const std::optional<CountryStyle> style = countryStyle(QLocale::territoryToCode(window.territory()));
    QString pattern = style ? style->pattern : defaultFormat;
    const int offset = style ? style->offsetHours : 0;
    const bool replace = style ? style->replaceAmPm : true;

    const std::optional<QDateTime> parsed = vopaParseDateTime(*text);
    if (!parsed)
        return kInvalid;
    const QDateTime value = parsed->addSecs(offset * 3600);
    // Now gets the same shift as the value, so both years are judged on the same clock. With +9,
    // 2023-12-31T16:00Z already counts as 2024.
    const QDateTime nowThere = VopaClock::instance().nowUtc().addSecs(offset * 3600);
    if (value.date().year() == nowThere.date().year() && pattern.contains(QLatin1String("yyyy"))) {
        // Without Unicode properties \w covers ASCII only, so the match also takes the 년 and the
        // blank after the year: "yyyy년 MM월 dd일" becomes "MM월 dd일".
        static const QRegularExpression yearField(QStringLiteral("yyyy[^\\w]*"));
        const QRegularExpressionMatch m = yearField.match(pattern);
        if (m.hasMatch())
            pattern.remove(m.capturedStart(), m.capturedLength());
    }
    QString out = vopaFormatDatePattern(value, pattern, languageLocale(window));
    if (replace)
        out = replaceAmPm(out);
    return out.trimmed();
}

// A failed parse is not signalled; a caller that must tell it apart has to use vopaParseDateTime.
QDateTime GetDateTimeFromString(const QString& text) {
    const std::optional<QDateTime> parsed = vopaParseDateTime(text);
    return (parsed ? *parsed : nowLocal()).addSecs(9 * 3600);
}

QString vopaChatDateFormat(const QDateTime& value) {
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // Only now is shifted here. The value's own year is read as it stands, so it should already
    // carry the 9 hours, as results of GetDateTimeFromString do.
    const int yearThere = wallClock(nowLocal()).addSecs(9 * 3600).date().year();
    const QString pattern =
        value.date().year() == yearThere ? QStringLiteral("MM월 dd일") : QStringLiteral("yyyy년 MM월 dd일");
    return vopaFormatDatePattern(value, pattern, korean);
}

// The order of the tests decides the label. The year comes first, so on 1 January a message from
// the evening before shows its full date, not "yesterday". Both times are reduced to wall-clock
// fields so that their zones play no part in the comparison.
QString vopaChatListTimeFormat(const QDateTime& value) {
    const QDateTime v = wallClock(value);
    const QDateTime now = wallClock(nowLocal());
    const QDate d = v.date();
    if (d.year() != now.date().year())
        return QStringLiteral("%1. %2. %3").arg(d.year()).arg(twoDigits(d.month()), twoDigits(d.day()));
    if (d == now.date())
        return amPmLabel(v.time().hour()) + QLatin1Char(' ') + twoDigits(hour12(v.time().hour())) +
               QLatin1Char(':') + twoDigits(v.time().minute());
    // A rolling 24 hours, not the calendar day: at 15:00 on 10 March, 16:00 on the 9th is
    // "yesterday", but 14:00 on the 9th shows "03. 09".
    if (v > now.addSecs(-24 * 3600))
        return getLocalizedLabel(QStringLiteral("yesterday"));
    return QStringLiteral("%1. %2").arg(twoDigits(d.month()), twoDigits(d.day()));
}

// "pass" is a marker the caller must check for, not a text to display. Otherwise the hour is
// unpadded, as in 3:05, where the room list shows 03:05.
QString vopaChatTimeFormat(const QDateTime& value, const std::optional<QDateTime>& following) {
    // Only the minute field is compared: the following message of the same sender carries the time.
    if (following && following->time().minute() == value.time().minute())
        return QStringLiteral("pass");
    const int hour = value.time().hour();
    return amPmLabel(hour) + QLatin1Char(' ') + QString::number(hour12(hour)) + QLatin1Char(':') +
           twoDigits(value.time().minute());
}

QString getDateTimeFormatStringKRForAdmin(const QString& text) {
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const std::optional<QDateTime> parsed = vopaParseDateTime(text);
    if (!parsed)
        return kInvalid;
    // Single-letter fields print without leading zeros: 2023-03-05T01:02:00Z becomes 3월 5일 with
    // 10시2분.
    const QString out =
        vopaFormatDatePattern(parsed->addSecs(9 * 3600), QStringLiteral("yyyy년 M월 d일 a h시m분"), korean);
    return replaceAmPm(out);
}

int expiredRemainTime_Detail(const QDateTime& start) {
    const qint64 elapsedMs = start.msecsTo(VopaClock::instance().now());
    // Division drops the started minute: 59 seconds after start still gives 60, and 90 seconds
    // gives 59. The result is not clamped, so 61 minutes gives -1.
    return 60 - static_cast<int>(elapsedMs / 60000);
}

// Longer texts are returned whole, since leftJustified does not truncate by default.
QString formatString(const QString& text) { return text.leftJustified(20, QLatin1Char(' ')); }
