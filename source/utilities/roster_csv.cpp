/*
 * Reads a UTF-8 CSV file into records of text fields, character by character with a small quote
 * state machine. Unquoted fields pass through numberOrText(), which brings plain numbers to one
 * spelling, while quoted fields stay exactly as written. An oversized file, bad encoding or an
 * unclosed quote rejects the whole file, so no partial list is returned.
 */
#include "utilities/roster_csv.h"

#include <QStringDecoder>

namespace roster_csv {

// Examples: "007.50" becomes "7.5", "+5" becomes "5" and "2.00" becomes "2.0". "5.", ".5" and
// "010-1234" come back unchanged.
QString numberOrText(const QString& field) {
    // Only [+-]digits[.digits]: anything else (spaces, exponents, "1,000") stays text.
    qsizetype i = 0;
    const qsizetype n = field.size();
    bool negative = false;
    if (i < n && (field[i] == u'-' || field[i] == u'+'))
        negative = field[i++] == u'-';
    const qsizetype wholeStart = i;
    // isDigit() also accepts the digits of other scripts; the second test limits the run to ASCII.
    while (i < n && field[i].isDigit() && field[i].unicode() < 128)
        ++i;
    const qsizetype wholeEnd = i;
    if (wholeEnd == wholeStart)
        return field;
    qsizetype fracStart = -1, fracEnd = -1;
    if (i < n && field[i] == u'.') {
        fracStart = ++i;
        while (i < n && field[i].isDigit() && field[i].unicode() < 128)
            ++i;
        fracEnd = i;
        if (fracEnd == fracStart)
            return field;
    }
    // Characters left over, as in "12a", mean the field is not a number.
    if (i != n)
        return field;
    QString whole = field.mid(wholeStart, wholeEnd - wholeStart);
    // Keeps at least one digit, so "000" becomes "0".
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    QString text = whole;
    if (fracStart >= 0) {
        QString frac = field.mid(fracStart, fracEnd - fracStart);
        while (frac.size() > 1 && frac.back() == u'0')
            frac.chop(1);
        text += QStringLiteral(".") + frac;
    }
    // After the trimming above, zero has only these two spellings. The sign is dropped for them,
    // so "-0.00" becomes "0.0".
    const bool zero = text == QStringLiteral("0") || text == QStringLiteral("0.0");
    return negative && !zero ? QStringLiteral("-") + text : text;
}

std::optional<QList<QStringList>> parse(const QByteArray& bytes, QString* error) {
    QString ignored;
    // Lets the code below write a message without testing for null each time.
    if (!error)
        error = &ignored;
    if (bytes.size() > kMaxFileBytes) {
        *error = QStringLiteral("the file is larger than 32 MiB");
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("not UTF-8");
        return std::nullopt;
    }
    // A mark left in place would become part of the first field and keep a quote after it from
    // opening a quoted field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;  // the field began with a quote
    bool inQuotes = false; // inside that quote
    // Separates a field that has begun from an untouched one even when its text is empty, as with
    // "" in quotes.
    bool fieldStarted = false;
    auto endField = [&] {
        record << (quoted ? field : numberOrText(field));
        field.clear();
        quoted = inQuotes = fieldStarted = false;
    };
    // A blank line also ends a record, giving one with a single empty field.
    auto endRecord = [&] {
        endField();
        records << record;
        record.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote stands for one quote character: "a""b" in quotes gives a"b.
                // Commas and line breaks inside quotes are ordinary text.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else
                    inQuotes = false;
            } else
                field += c;
            continue;
        }
        if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break; without the skip each such line would be followed by an
            // extra blank record.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
        } else if (c == u'"' && !fieldStarted) {
            quoted = inQuotes = fieldStarted = true;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) {
        *error = QStringLiteral("a quoted field is not closed");
        return std::nullopt;
    }
    // A last record without its line break.
    if (fieldStarted || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

} // namespace roster_csv
