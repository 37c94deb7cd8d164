/*
 * Turns any given name into a usable file name and places it inside a folder. component() cleans
 * the name, pathInside() joins it to the resolved folder, and freshPathInside() goes on to look
 * for a path that is not taken. An empty result from the last two means no path was found, so
 * callers must test for it before writing. No file is created here.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vopa_safe_name {

namespace {

// Counted in UTF-8 bytes, not characters: a Hangul syllable takes three, so 66 of them fit.
constexpr int kMaxUtf8Bytes = 200;

// Compares only what stands before the first dot, trimmed and in lower case, so "CON.tar.gz" is
// tested as "con".
bool isReservedDeviceName(const QString& name) {
    // Windows refuses these with any extension ("con.txt" too).
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toLower();
    static const QStringList fixed = {QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                                      QStringLiteral("nul"), QStringLiteral("conin$"), QStringLiteral("conout$")};
    if (fixed.contains(stem))
        return true;
    // Windows takes the superscript digits for device numbers too ("COM¹.txt").
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("com")) || stem.startsWith(QLatin1String("lpt")))) {
        const char16_t d = stem.at(3).unicode();
        return (d >= u'0' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

QString shortened(const QString& name) {
    if (name.toUtf8().size() <= kMaxUtf8Bytes)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name, not an extension. An extension over 32 bytes is
    // dropped as such and cut like the rest of the name.
    QString ext = dot > 0 ? name.mid(dot) : QString();
    if (ext.toUtf8().size() > 32)
        ext.clear();
    QString stem = dot > 0 && !ext.isEmpty() ? name.left(dot) : name;
    // For 250 letters and ".pdf", the stem is cut to 196 bytes and the extension survives.
    while (!stem.isEmpty() && (stem + ext).toUtf8().size() > kMaxUtf8Bytes) {
        stem.chop(1);
        // Removing the second half of a surrogate pair leaves the first half alone, which is not a
        // valid character, so it goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ext;
}

QString resolvedFolder(const QString& folder) {
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    // The canonical path is empty when the folder does not exist; the absolute path then stands in
    // for it.
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

QString component(const QString& name, const QString& fallback) {
    // Composed form makes equal-looking names equal and shorter: a decomposed Hangul syllable of
    // three parts takes nine bytes instead of three.
    QString text = name.normalized(QString::NormalizationForm_C);
    // Keep only the last component of anything that looks like a path, in either convention.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    // "a/b\c.txt" becomes "c.txt"; a name ending in a separator becomes empty and later takes the
    // fallback.
    if (cut >= 0)
        text = text.mid(cut + 1);
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7F || c == QLatin1Char(':') || c == QLatin1Char('*') ||
                         c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<') ||
                         c == QLatin1Char('>') || c == QLatin1Char('|') || (u >= 0x80 && u < 0xA0) ||
                         // direction embeddings, overrides and isolates disguise extensions
                         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        out.append(bad ? QLatin1Char('_') : c);
    }
    out = out.trimmed();
    // Windows drops trailing dots and spaces, so the stored name would differ from this one. The
    // loop also empties "..".
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = fallback;
    // Checked after the fallback is chosen, so that a reserved fallback is caught too, and before
    // shortening, since the underscore adds a byte.
    if (isReservedDeviceName(out))
        out.prepend(QLatin1Char('_'));
    out = shortened(out);
    return out.isEmpty() ? QStringLiteral("download") : out;
}

bool isLexicallyInside(const QString& base, const QString& full) {
    // The closing slash keeps "/data/ab" from counting as inside "/data/a". The comparison is
    // plain text, so both paths must already be cleaned.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return full.startsWith(prefix) && full.size() > prefix.size();
}

bool isInside(const QString& folder, const QString& path) {
    const QString base = resolvedFolder(folder);
    if (base.isEmpty())
        return false;
    // An absolute path is kept as it is and a relative one starts at the folder; cleaning resolves
    // "..", so "../x" fails the test below.
    const QString full = QDir::cleanPath(QDir(base).absoluteFilePath(path));
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!isLexicallyInside(base, full))
        return false;
    // A symbolic link planted at the target may point elsewhere.
    const QFileInfo target(full);
    if (target.isSymLink()) {
        const QString real = target.canonicalFilePath();
        // A link whose target does not exist has no canonical path and is refused.
        return !real.isEmpty() && real.startsWith(prefix);
    }
    return true;
}

QString pathInside(const QString& folder, const QString& name) {
    const QString base = resolvedFolder(folder);
    if (base.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QDir(base).filePath(component(name)));
    return isLexicallyInside(base, path) ? path : QString();
}

QString freshPathInside(const QString& folder, const QString& name, const QByteArray* sameBytes) {
    const QString first = pathInside(folder, name);
    if (first.isEmpty())
        return {};
    const QFileInfo info(first);
    auto taken = [&](const QString& path) {
        const QFileInfo f(path);
        // exists() follows links and is false for a broken one, so the link itself is tested as
        // well.
        return f.exists() || f.isSymLink();
    };
    if (!taken(first))
        return first;
    // Saving the same content again returns the existing file instead of a numbered copy.
    // Comparing sizes first avoids reading a file that cannot match.
    if (sameBytes && info.isFile() && !info.isSymLink() && info.size() == sameBytes->size()) {
        QFile existing(first);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == *sameBytes)
            return first;
    }
    const QString dir = info.absolutePath();
    const QString file = info.fileName();
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? file.left(dot) : file;
    const QString ext = dot > 0 ? file.mid(dot) : QString();
    // Leave room for the counter, so shortening never eats it.
    while (!stem.isEmpty() && (stem + QStringLiteral(" (9999)") + ext).toUtf8().size() > kMaxUtf8Bytes)
        stem.chop(1);
    // "report.pdf" is tried as "report (1).pdf", then "report (2).pdf", up to 9999; if all are
    // taken, the result is empty.
    for (int i = 1; i < 10000; ++i) {
        const QString candidate = QDir(dir).filePath(stem + QStringLiteral(" (%1)").arg(i) + ext);
        if (!taken(candidate) && isInside(dir, candidate))
            return candidate;
    }
    return {};
}

} // namespace vopa_safe_name
