/*
 * Finds out which charset a web reply is in and turns its bytes into text. The choice goes from
 * the content type header to the page's own meta element, then to the window's locale and at last
 * to UTF-8; the first that gives a name wins. The meta element is found by a bounded byte scan, in
 * which metaCharset() moves one index through the bytes and nextAttribute() advances the same
 * index over a tag's attributes. decodeBody() and utf8Body() then make the same Korean-or-UTF-8
 * decision, so the label chosen before should go to both unchanged.
 */
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// Where a page names its charset itself, it does so in its first bytes.
constexpr qsizetype kCharsetScanBytes = 4096;

// The capture ends at the next ";", so parameters behind the charset do not leak into the name:
// text/html; charset="EUC-KR"; x=1 gives euc-kr. Empty when no charset is named.
QString charsetInContentType(const QString& contentType) {
    static const QRegularExpression pattern(QStringLiteral("charset=([^;]*)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(contentType);
    if (!m.hasMatch())
        return {};
    QString name = m.captured(1).trimmed().toLower();
    // charset="euc-kr" is as valid as charset=euc-kr.
    if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\''))) &&
        name.back() == name.front())
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

// A fixed set instead of the C library's test, which depends on the locale, also takes the
// vertical tab and is undefined for negative char values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// One attribute of a tag from i on (the prescan's rules: names lower case, values quoted or bare).
// False at the tag's ">" (i stays on it) or at the end of the bytes (i == size).
bool nextAttribute(const char* data, qsizetype size, qsizetype& i, QByteArray& name, QByteArray& value) {
    name.clear();
    value.clear();
    // A slash between attributes separates like a blank, so "/>" ends the tag and a slash right
    // after the tag name does no harm.
    while (i < size && (isSpace(data[i]) || data[i] == '/'))
        ++i;
    if (i >= size || data[i] == '>')
        return false;
    for (;; ++i) {
        if (i >= size)
            return false;
        const char c = data[i];
        // An "=" only ends a name that has begun; as the very first character it becomes part of
        // the name.
        if (c == '=' && !name.isEmpty()) {
            ++i;
            break;
        }
        if (isSpace(c)) {
            while (i < size && isSpace(data[i]))
                ++i;
            if (i >= size)
                return false;
            if (data[i] != '=')
                return true; // a name without value; i is on what follows
            ++i;
            break;
        }
        // A name without value at the tag's end. The index stays on "/" or ">", so the next call
        // skips the slash or reports the end.
        if (c == '/' || c == '>')
            return true;
        name += asciiLower(c);
    }
    while (i < size && isSpace(data[i]))
        ++i;
    if (i >= size)
        return false;
    if (data[i] == '"' || data[i] == '\'') {
        const char quote = data[i++];
        const qsizetype from = i;
        while (i < size && data[i] != quote)
            ++i;
        // The quote never closes within the bytes. The index is now at size, which tells the
        // caller that the tag is cut off.
        if (i >= size)
            return false;
        value = QByteArray(data + from, i - from);
        // Step over the closing quote, or the next call would read it as the start of a name.
        ++i;
        return true;
    }
    // charset=> has an empty value; the ">" is left for the next call, which ends the tag there.
    if (data[i] == '>')
        return true;
    const qsizetype from = i;
    while (i < size && !isSpace(data[i]) && data[i] != '>')
        ++i;
    if (i >= size)
        return false;
    value = QByteArray(data + from, i - from);
    return true;
}

} // namespace

bool isKoreanCharset(const QString& label) {
    // Every name under which pages and mail declare the Korean code page.
    static const QSet<QString> labels = {"euc-kr",   "euc_kr",        "euckr",         "cseuckr",        "ks_c_5601-1987",
                                         "ks_c_5601-1989", "ks_c_5601", "ksc5601",      "ksc_5601",       "csksc56011987",
                                         "iso-ir-149", "korean",      "cp949",         "ms949",          "windows-949",
                                         "x-windows-949", "uhc"};
    return labels.contains(label.trimmed().toLower());
}

QString metaCharset(const QByteArray& body) {
    // A byte scan of the first bytes in the manner of the HTML encoding prescan: a parse of the head
    // would cost as much as reading the page itself.
    const qsizetype size = std::min(body.size(), kCharsetScanBytes);
    // Every read below is bounded by `size`, which may be smaller than the body.
    const char* const data = body.constData();
    qsizetype i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        if (i + 4 <= size && std::memcmp(data + i, "<!--", 4) == 0) {
            // Searching from i + 2 lets the dashes of the opening also close the comment: in
            // "<!-->" the match is at 2 and the scan goes on at 5. A comment that does not close
            // within the scanned bytes ends the search, as whatever follows would still be comment
            // text.
            const qsizetype close = body.left(size).indexOf("-->", i + 2);
            if (close < 0)
                return {};
            i = close + 3;
            continue;
        }
        // The byte after the name must be a blank or a slash, so a longer tag name that merely
        // begins with "meta" is not taken for one.
        if (i + 6 <= size && qstrnicmp(data + i, "<meta", 5) == 0 && (isSpace(data[i + 5]) || data[i + 5] == '/')) {
            i += 5;
            QByteArray charset, httpEquiv, content;
            bool hasCharset = false, hasEquiv = false, hasContent = false;
            QByteArray name, value;
            while (nextAttribute(data, size, i, name, value)) {
                // Of an attribute given twice the first counts, hence the flags; they also tell an
                // empty value from a missing attribute.
                if (name == "charset" && !hasCharset) {
                    hasCharset = true;
                    charset = value;
                } else if (name == "http-equiv" && !hasEquiv) {
                    hasEquiv = true;
                    httpEquiv = value;
                } else if (name == "content" && !hasContent) {
                    hasContent = true;
                    content = value;
                }
            }
            if (i >= size)
                return {}; // the tag is cut off
            // Decided only after the whole tag is read, because http-equiv and content may come in
            // either order. A charset attribute, even an empty one, rules out the http-equiv form
            // in the same tag; when nothing usable is found, the scan moves on to the next tag.
            if (hasCharset) {
                if (const QString found = QString::fromLatin1(charset).trimmed().toLower(); !found.isEmpty())
                    return found;
            } else if (hasEquiv && hasContent &&
                       QString::fromLatin1(httpEquiv).trimmed().compare(QLatin1String("content-type"),
                                                                        Qt::CaseInsensitive) == 0) {
                if (const QString found = charsetInContentType(QString::fromLatin1(content)); !found.isEmpty())
                    return found;
            }
            // The index stands on the tag's ">" here.
            ++i;
            continue;
        }
        if (i + 1 < size && (isAsciiLetter(data[i + 1]) || (data[i + 1] == '/' && i + 2 < size && isAsciiLetter(data[i + 2])))) {
            // Another tag: its name, then its attributes, so that a ">" inside a quoted value is skipped.
            while (i < size && !isSpace(data[i]) && data[i] != '>')
                ++i;
            QByteArray name, value;
            // The attributes are read only to move the index to the tag's ">".
            while (nextAttribute(data, size, i, name, value)) {
            }
            ++i;
            continue;
        }
        // End tags without a letter, doctypes and processing instructions run to the next ">",
        // with no regard for quotes.
        if (i + 1 < size && (data[i + 1] == '!' || data[i + 1] == '/' || data[i + 1] == '?')) {
            while (i < size && data[i] != '>')
                ++i;
            ++i;
            continue;
        }
        // A "<" that opens nothing is plain text; go on one byte later.
        ++i;
    }
    return {};
}

// With an empty body the meta scan finds nothing at once, which leaves the header and the locale.
QString getCharset(const QByteArray& contentType, const std::optional<QLocale>& windowLocale) {
    return pageCharset(contentType, QByteArray(), windowLocale);
}

QString pageCharset(const QByteArray& contentType, const QByteArray& body, const std::optional<QLocale>& windowLocale) {
    if (!contentType.isEmpty()) {
        const QString name = charsetInContentType(QString::fromLatin1(contentType));
        if (!name.isEmpty())
            return name;
    }
    // The page's own declaration comes before any guess from the locale.
    if (const QString declared = metaCharset(body); !declared.isEmpty())
        return declared;
    // Only the full names count, and without a window locale the answer is UTF-8.
    if (windowLocale) {
        const QString tag = windowLocale->name().toLower(); // "ko_kr"
        if (tag == QLatin1String("ko_kr"))
            return QStringLiteral("euc-kr");
        if (tag == QLatin1String("ja_jp"))
            return QStringLiteral("shift_jis");
    }
    return QStringLiteral("utf-8");
}

QString getCharset(const VopaFetchResult& reply) {
    return pageCharset(reply.header("content-type"), reply.body, cachedWindowLocale());
}

QString decodeBody(const QByteArray& bytes, const QString& charset) {
    if (isKoreanCharset(charset)) {
        // ICU's "cp949" is IBM's table; the Windows code page (unified Hangul) is "windows-949".
        QStringDecoder cp949("windows-949", QStringDecoder::Flag::Stateless);
        if (cp949.isValid()) {
            // The result must be stored as a QString before hasError() is asked: decode() returns
            // a lazy object, and the conversion runs only on assignment. Stateless makes a
            // sequence cut off at the end an error instead of keeping it for a next call.
            QString text = cp949.decode(bytes);
            if (!cp949.hasError())
                return text;
        }
    } else {
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = strict.decode(bytes);
        if (!strict.hasError())
            return text;
    }
    // Reached when the strict pass met a bad sequence or the Korean decoder is not available. A
    // new decoder is used because the earlier one remembers its error.
    QStringDecoder lenient(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return lenient.decode(bytes);
}

QByteArray utf8Body(const QByteArray& bytes, const QString& charset) {
    // The same test as in decodeBody(): Korean text is converted only if it decodes without error,
    // otherwise the raw bytes go on as UTF-8.
    if (isKoreanCharset(charset)) {
        QStringDecoder cp949("windows-949", QStringDecoder::Flag::Stateless);
        if (cp949.isValid()) {
            const QString text = cp949.decode(bytes);
            if (!cp949.hasError())
                return text.toUtf8();
        }
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    return bytes;
}
