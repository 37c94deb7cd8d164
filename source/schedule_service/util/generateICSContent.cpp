/*
 * Builds the text of a one-event calendar and hands it to the desktop. generateICSContent settles
 * the end time and collects plain content lines with the user's text escaped; joinLines then folds
 * them into the final bytes. saveAndOpenICS takes that finished text, writes it and opens it.
 * Escaping has to come before folding, because the fold counts the bytes that are really written.
 */
#include "schedule_service/util/generateICSContent.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_private_temp.h"

#include <QDir>
#include <QSaveFile>

namespace vopa_ics {

QString dateTime(const QDateTime& value) {
    // The quoted T and Z are literal letters, so the conversion to UTC beforehand is what makes
    // the Z true.
    return value.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString escapeText(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case ';':
            out += QLatin1String("\\;");
            break;
        case ',':
            out += QLatin1String("\\,");
            break;
        case '\r':
            // Skips the LF of a CRLF pair, so the pair gives one escaped break and not two.
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {
// Length of the UTF-8 sequence that starts with `lead`.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    // A stray continuation byte counts as one, so the folding loop still moves forward.
    return 1;
}

void appendFolded(QByteArray& out, const QByteArray& line) {
    constexpr int limit = 75;
    int used = 0;
    for (qsizetype i = 0; i < line.size();) {
        // Capped at the bytes left, so a sequence cut short at the end is not read past the line.
        const int n = std::min<qsizetype>(sequenceLength(static_cast<unsigned char>(line.at(i))), line.size() - i);
        // The limit leaves out the CRLF, but the space that opens a continuation line counts,
        // hence the restart at 1. A line of 80 ASCII letters becomes 75 letters, then a space and
        // 5 letters.
        if (used + n > limit) {
            out += "\r\n ";
            used = 1;
        }
        out.append(line.constData() + i, n);
        used += n;
        i += n;
    }
    out += "\r\n";
}
} // namespace

QString joinLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        appendFolded(out, line.toUtf8());
    return QString::fromUtf8(out);
}

QDateTime endAfterStart(const QDateTime& start, const QDateTime& end) {
    return end > start ? end : start.addSecs(3600);
}

} // namespace vopa_ics

QString generateICSContent(const QString& title, const QDateTime& start, const std::optional<QDateTime>& end,
                           const std::optional<QString>& location, const std::optional<QString>& description) {
    const QDateTime now = VopaClock::instance().now();
    const QDateTime until = vopa_ics::endAfterStart(start, end.value_or(start.addSecs(3600)));
    QStringList lines{
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Brenvo Corp.//Vopa Schedule//EN"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:%1@com.brenvo.vopa.app").arg(now.toMSecsSinceEpoch()),
        QStringLiteral("DTSTAMP:") + vopa_ics::dateTime(now),
        QStringLiteral("DTSTART:") + vopa_ics::dateTime(start),
        QStringLiteral("DTEND:") + vopa_ics::dateTime(until),
        QStringLiteral("SUMMARY:") + vopa_ics::escapeText(title),
    };
    // Tests only for presence: a location that is set but empty still writes an empty LOCATION
    // line.
    if (location)
        lines << QStringLiteral("LOCATION:") + vopa_ics::escapeText(*location);
    if (description)
        lines << QStringLiteral("DESCRIPTION:") + vopa_ics::escapeText(*description);
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    return vopa_ics::joinLines(lines);
}

QCoro::Task<bool> saveAndOpenICS(QString icsContent) {
    const QString path = vopa_private_temp::filePath(QStringLiteral("schedule_event.ics"));
    if (path.isEmpty()) {
        zorvDebugSCHEDULE(QStringLiteral("saveAndOpenICS: no private temporary folder"));
        co_return false;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit, so a failed write leaves an earlier file as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(icsContent.toUtf8()) < 0 || !file.commit()) {
        zorvDebugSCHEDULE(QStringLiteral("saveAndOpenICS: cannot write ") + path);
        co_return false;
    }
    const bool opened = VopaFileHost::instance().openFile(path);
    if (!opened)
        zorvDebugSCHEDULE(QStringLiteral("saveAndOpenICS: cannot open ") + path);
    co_return opened;
}
