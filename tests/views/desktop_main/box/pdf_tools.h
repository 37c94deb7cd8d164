/*
 * Runs pdfinfo and pdftotext on a PDF and turns their printed text into a page count, page sizes
 * and page text for tests to compare.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

// poppler-utils read back what our writers wrote: an independent reader catches what the writer gets wrong.
namespace pdf_tools {

// A failure comes back as a text starting with "<", so it shows up in the caller's comparison.
// Blocks for up to 60 seconds.
inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page sizes in points, in page order.
inline int pageCount(const QString& path) {
    // Without a matching line the capture is empty and toInt gives 0. The multiline option lets ^
    // match at each line start.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    return pages.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

// The page sizes in points, in page order.
inline QList<QSizeF> pageSizes(const QString& path) {
    // The page range makes pdfinfo print one size line per page, which the pattern below relies
    // on.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                         QString::number(pageCount(path)), path});
    static const QRegularExpression line(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    QList<QSizeF> sizes;
    for (auto it = line.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

inline QString pageText(const QString& path, int page, bool layout = true) {
    // First and last page are the same, so just this page, counted from 1, is extracted; the final
    // "-" sends the text to standard output.
    QStringList arguments{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
    if (layout)
        arguments << QStringLiteral("-layout");
    return run(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

} // namespace pdf_tools
