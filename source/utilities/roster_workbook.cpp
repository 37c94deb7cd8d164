/*
 * Unpacks a workbook held in memory and turns its XML parts into sheets of text cells.
 * Workbook::open hands the bytes to libzip, maps relationship ids to part names, then reads the
 * sheet list and the shared texts; Workbook::sheet later streams one sheet part and looks texts up
 * in that shared list. A part flows from its zip entry through an EntryDevice into a
 * QXmlStreamReader, so size limits and damage are noticed while parsing. Failures met there go
 * through failPart or xmlFailed, which put a damaged entry ahead of the XML trouble it caused.
 * Rows and cells are accepted only in strictly rising order, which Sheet::cell needs.
 */
#include "utilities/roster_workbook.h"

#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace xlsx_read {

// Lives on the heap behind Workbook::m_zip, so moving a Workbook moves only the pointer and the
// archive keeps reading from the same buffer. The destructor body runs before the members go, so
// the archive is closed while `bytes` still exists.
struct Workbook::Zip {
    QByteArray bytes; // libzip reads from these without copying them
    zip_t* archive = nullptr;
    ~Zip() {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

// The message belongs to the error object, so it is copied into a QString here, before a caller
// runs zip_error_fini.
QString zipErrorText(zip_error_t* e) { return QString::fromUtf8(zip_error_strerror(e)); }

// One entry inflated as the XML reader asks for it, counting the bytes as they come: the size in the
// entry's header is not trusted. The reader decodes it piece by piece, so no whole copy of a large
// sheet is made and the work stays in the cache.
class EntryDevice final : public QIODevice {
public:
    EntryDevice(zip_file_t* file, QString name) : m_file(file), m_name(std::move(name)) {
        // Unbuffered, so the XML reader's requests reach readData directly and QIODevice keeps no
        // second copy of the data.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~EntryDevice() override {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_done; }
    // Reads what the reader left (a damaged entry shows only at its end); false with the reason in
    // `error` when the entry could not be read whole within the limit.
    bool finish(QString* error) {
        char rest[16 * 1024];
        // This ends for any entry: each call either adds bytes towards kMaxEntryBytes or sets
        // m_done at the end, on a read error or over the limit.
        while (!m_done)
            readData(rest, sizeof rest);
        if (m_failure.isEmpty())
            return true;
        *error = m_failure;
        return false;
    }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_done)
            return 0;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(max));
        if (got < 0)
            return stop(QStringLiteral("%1: %2").arg(m_name, zipErrorText(zip_file_get_error(m_file))));
        if (got == 0) {
            m_done = true;
            return 0;
        }
        m_total += got;
        // Tested after each chunk, so the excess is at most the one chunk just read. The message
        // spells the limit out; change it together with kMaxEntryBytes.
        if (m_total > kMaxEntryBytes)
            return stop(QStringLiteral("%1 inflates to more than 64 MiB").arg(m_name));
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Keeps the reason for finish() and marks the entry done, so later reads return 0 and do not
    // touch the failed file again.
    qint64 stop(const QString& why) {
        m_failure = why;
        m_done = true;
        return -1;
    }
    zip_file_t* m_file;
    QString m_name;
    qint64 m_total = 0;
    bool m_done = false;
    QString m_failure;
};

// Sets `missing` only when the archive has no entry of that name; an entry that exists but cannot
// be opened leaves it alone. Workbook::open uses the difference to accept a workbook without
// shared texts. The returned device owns the open file and must be destroyed before the archive is
// closed.
std::unique_ptr<EntryDevice> openEntry(zip_t* archive, const QString& name, QString* error, bool* missing = nullptr) {
    const QByteArray n = name.toUtf8();
    const zip_int64_t index = zip_name_locate(archive, n.constData(), 0);
    if (index < 0) {
        if (missing)
            *missing = true;
        *error = QStringLiteral("%1 is missing").arg(name);
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        *error = QStringLiteral("%1: %2").arg(name, zipErrorText(zip_get_error(archive)));
        return nullptr;
    }
    return std::make_unique<EntryDevice>(file, name);
}

// Stops reading a part for `why`, unless its entry cannot be read whole: that failure comes first,
// as it would if the entry had been inflated before reading it.
void failPart(QXmlStreamReader& xml, QString* error, const QString& why) {
    // The cast holds because the readers in this file are all built on an EntryDevice. finish()
    // drains that device and writes its own reason to `error`, so the caller must stop parsing
    // after this call.
    auto* entry = static_cast<EntryDevice*>(xml.device());
    if (!entry || entry->finish(error))
        *error = why;
}

// A reader that refuses document type declarations (no entity expansion, ever).
bool refusesDtd(QXmlStreamReader& xml, QString* error, const QString& part) {
    if (xml.tokenType() == QXmlStreamReader::DTD) {
        failPart(xml, error, QStringLiteral("%1: a DOCTYPE is not allowed").arg(part));
        return true;
    }
    return false;
}

// Called after a parse loop ends, even when the XML looked complete: finish() reads on to the end
// of the entry, where damage such as a wrong checksum shows up.
bool xmlFailed(QXmlStreamReader& xml, QString* error, const QString& part) {
    // A reading failure of the entry is the cause of whatever the reader then saw.
    if (auto* entry = static_cast<EntryDevice*>(xml.device()); entry && !entry->finish(error))
        return true;
    if (xml.hasError()) {
        *error = QStringLiteral("%1: %2").arg(part, xml.errorString());
        return true;
    }
    return false;
}

// The text of an <si> or <is>: its <t> and the <t> of its runs, phonetic runs left out.
bool readRichText(QXmlStreamReader& xml, QStringView endName, QString* out, QString* error, const QString& part) {
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (refusesDtd(xml, error, part))
            return false;
        if (t == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t") {
                // Read inside a phonetic run too, to move the reader past the element; only the
                // appending is skipped there.
                const QString text = xml.readElementText();
                if (!phonetic)
                    out->append(text);
                if (out->size() > kMaxCellChars) {
                    failPart(xml, error, QStringLiteral("%1: a text longer than %2 characters").arg(part).arg(kMaxCellChars));
                    return false;
                }
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                return true;
        }
    }
    return !xmlFailed(xml, error, part);
}

// The value kinds of a cell's "t"; anything else is read as a number.
enum class CellType { number, shared, inlineText, formulaText, boolean, error };
// A missing "t" arrives as an empty view and so counts as a number. An unlisted kind does too, and
// numberText then leaves text that is no number as it is, apart from trimming.
CellType cellType(QStringView t) {
    if (t == u"s")
        return CellType::shared;
    if (t == u"inlineStr")
        return CellType::inlineText;
    if (t == u"str")
        return CellType::formulaText;
    if (t == u"b")
        return CellType::boolean;
    if (t == u"e")
        return CellType::error;
    return CellType::number;
}

// The texts of the small whole numbers met in one sheet (grades, classes, numbers), each made once.
struct SmallNumbers {
    static constexpr int kCount = 1024;
    std::array<QString, kCount> texts;
    // The shared text of `t` when it is a plain number below kCount, else none.
    const QString* find(QStringView t) {
        // Only the exact form QString::number would give may share a text: "0" passes, while "00"
        // and "07" do not, as the cached text must equal the input. Four characters are enough for
        // 1023, and they keep `n` far from overflow.
        if (t.isEmpty() || t.size() > 4 || (t.size() > 1 && t[0] == u'0'))
            return nullptr;
        int n = 0;
        for (const QChar c : t) {
            if (c < u'0' || c > u'9')
                return nullptr;
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n >= kCount)
            return nullptr;
        QString& text = texts[size_t(n)];
        // A null string marks a number not met before. Later cells copy the stored QString, which
        // shares its data, so a repeated grade costs no allocation.
        if (text.isNull())
            text = t.toString();
        return &text;
    }
};

// The text of the element that has just started, as readElementText gives it, without a new string
// for a small number.
void readValueText(QXmlStreamReader& xml, SmallNumbers& small, QString* out) {
    *out = QString();
    bool first = true;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Only the first piece is looked up. Text split by a comment or an entity continues
            // with append, which detaches the copy in `out` and leaves the cached string
            // unchanged.
            if (first) {
                const QString* known = small.find(xml.text());
                *out = known ? *known : xml.text().toString();
                first = false;
            } else {
                out->append(xml.text());
            }
            break;
        // A child element is an error below, so the first end tag met is that of the element
        // itself.
        case QXmlStreamReader::EndElement:
            return;
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Comment:
            break;
        default:
            // Raising an error makes atEnd() true, so the caller's loops finish and xmlFailed
            // reports it. An error the reader already has is kept, since it is the earlier cause.
            if (!xml.hasError())
                xml.raiseError(QStringLiteral("Expected character data."));
            return;
        }
    }
}

// "AB12" → (12, 28); false when it is no cell reference within the limits.
bool parseReference(QStringView ref, int* row, int* column) {
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z'; ++i) {
        // Base 26 with digits 1 to 26: for "AB", A gives 1 and B gives 1 * 26 + 2 = 28. Testing
        // the limit at each letter keeps a long run of letters from overflowing `c`; the row
        // digits below are bounded the same way.
        c = c * 26 + (ref[i].unicode() - u'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    // Letters and digits must both be present, so "12" and "AB" are refused. `row` and `column`
    // are written only on success.
    if (i == 0 || i == ref.size())
        return false;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < u'0' || ref[i] > u'9')
            return false;
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > kMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    *row = int(r);
    *column = c;
    return true;
}

// A stored number's text: whole numbers as integers, others in their shortest form.
QString numberText(const QString& raw) {
    // Most stored numbers are already plain whole numbers ("12", "-3"): kept as they are.
    const qsizetype n = raw.size();
    if (n > 0 && n < 16) {
        qsizetype i = raw.at(0) == u'-' ? 1 : 0;
        // "007" and "-0" must take the slow path, which turns them into "7" and "0"; a lone "0" is
        // already in its final form. "-0.5" also counts as a leading zero here and comes out of
        // the double branch as "-0.5".
        const bool leadingZero = i < n && raw.at(i) == u'0' && (n - i > 1 || i == 1);
        bool digits = i < n && !leadingZero;
        for (; digits && i < n; ++i)
            digits = raw.at(i) >= u'0' && raw.at(i) <= u'9';
        if (digits)
            return raw;
    }
    // toLongLong takes whole numbers exactly, so a long one that fits 64 bits never passes through
    // a double and loses no digits.
    const QString v = raw.trimmed();
    bool ok = false;
    const qlonglong whole = v.toLongLong(&ok);
    if (ok)
        return QString::number(whole);
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return v;
    // Below 9.0e15 a double holds every whole number exactly, so "3.0" becomes "3" and "1.5E3"
    // becomes "1500" without an exponent.
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QString::number(qlonglong(d));
    // The shortest text that reads back as the same double: a stored 0.10000000000000001 becomes
    // "0.1".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Targets are relative to the folder of the workbook part, "xl": "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml", and "../a.xml" becomes "a.xml". A leading slash means the archive
// root and is dropped, because entry names carry none. A ".." above the root is ignored.
QString resolveTarget(const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = QStringLiteral("xl").split(u'/');
    for (const QString& p : target.split(u'/')) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            parts << p;
    }
    return parts.join(u'/');
}

} // namespace

// Two binary searches, first by row and then by column. They rely on the strictly rising order
// that Workbook::sheet enforces; a Sheet filled in another way must keep it. The pointer stays
// good only while the sheet's vectors are unchanged.
const Cell* Sheet::cell(int row, int column) const {
    auto r = std::lower_bound(rows.begin(), rows.end(), row, [](const Row& a, int b) { return a.row < b; });
    if (r == rows.end() || r->row != row)
        return nullptr;
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                              [](const Cell& a, int b) { return a.column < b; });
    if (c == r->cells.end() || c->column != column)
        return nullptr;
    return &*c;
}

QString cellName(int row, int column) {
    QString letters;
    // There is no zero digit, hence c - 1 at each step: 28 gives 27 % 26 = 1, "B", then 27 / 26 =
    // 1 gives "A", so the name starts with "AB".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

// Zip is complete only in this source file, so the destructor and the moves are defined here. The
// moved-from object is left with a null m_zip, which makes this delete harmless.
Workbook::~Workbook() { delete m_zip; }
Workbook::Workbook(Workbook&& other) noexcept
    : m_zip(std::exchange(other.m_zip, nullptr)), m_names(std::move(other.m_names)), m_paths(std::move(other.m_paths)),
      m_shared(std::move(other.m_shared)), m_date1904(other.m_date1904) {}
Workbook& Workbook::operator=(Workbook&& other) noexcept {
    // Without this test a self-move would delete the archive it is about to keep.
    if (this != &other) {
        delete m_zip;
        m_zip = std::exchange(other.m_zip, nullptr);
        m_names = std::move(other.m_names);
        m_paths = std::move(other.m_paths);
        m_shared = std::move(other.m_shared);
        m_date1904 = other.m_date1904;
    }
    return *this;
}

std::optional<Workbook> Workbook::open(const QByteArray& bytes, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    if (bytes.size() > kMaxFileBytes) {
        *error = QStringLiteral("the file is larger than 64 MiB");
        return std::nullopt;
    }
    Workbook book;
    book.m_zip = new Zip;
    // Held for as long as the archive is open, because libzip is given only a raw pointer into
    // this buffer. The 0 passed below tells it not to free that memory.
    book.m_zip->bytes = bytes;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = zip_source_buffer_create(book.m_zip->bytes.constData(),
                                                    zip_uint64_t(book.m_zip->bytes.size()), 0, &ze);
    if (!source) {
        *error = zipErrorText(&ze);
        zip_error_fini(&ze);
        return std::nullopt;
    }
    // On success the archive takes over the source, and from here on each early return closes both
    // through the destructor of `book`. On failure the source is still ours, so it is freed by
    // hand.
    book.m_zip->archive = zip_open_from_source(source, ZIP_RDONLY, &ze);
    if (!book.m_zip->archive) {
        *error = QStringLiteral("not a zip archive (%1)").arg(zipErrorText(&ze));
        zip_source_free(source);
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_error_fini(&ze);
    zip_t* archive = book.m_zip->archive;
    if (zip_get_num_entries(archive, 0) > kMaxEntries) {
        *error = QStringLiteral("more than %1 entries").arg(kMaxEntries);
        return std::nullopt;
    }

    // Relationships: which part each sheet's id names.
    const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    // Filled before the workbook part is read, since the sheets there name their parts only by
    // relationship id.
    QHash<QString, QString> targets;
    QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    {
        const std::unique_ptr<EntryDevice> rels = openEntry(archive, relsPart, error);
        if (!rels)
            return std::nullopt;
        QXmlStreamReader xml(rels.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (refusesDtd(xml, error, relsPart))
                return std::nullopt;
            if (xml.isStartElement() && xml.name() == u"Relationship") {
                const QXmlStreamAttributes a = xml.attributes();
                const QString target = resolveTarget(a.value(QLatin1String("Target")).toString());
                targets.insert(a.value(QLatin1String("Id")).toString(), target);
                // Only the end of the type is compared, so the namespace in front of it does not
                // matter. Without such a relationship the usual part name set above stays in use.
                if (a.value(QLatin1String("Type")).endsWith(u"/sharedStrings"))
                    sharedPart = target;
            }
        }
        if (xmlFailed(xml, error, relsPart))
            return std::nullopt;
    }

    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    {
        const std::unique_ptr<EntryDevice> wb = openEntry(archive, workbookPart, error);
        if (!wb)
            return std::nullopt;
        QXmlStreamReader xml(wb.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (refusesDtd(xml, error, workbookPart))
                return std::nullopt;
            if (!xml.isStartElement())
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"workbookPr") {
                const QStringView v = a.value(QLatin1String("date1904"));
                // Only recorded for the caller: date cells still come out of sheet() as plain
                // serial numbers, with no shift applied.
                book.m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                QString id;
                // Compared by local name, so any namespace prefix on "id" is accepted, while
                // "sheetId" is a different name and is not taken for it.
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == u"id")
                        id = attr.value().toString();
                const QString path = targets.value(id);
                if (path.isEmpty()) {
                    failPart(xml, error,
                             QStringLiteral("%1: sheet '%2' names no part").arg(workbookPart, a.value(QLatin1String("name"))));
                    return std::nullopt;
                }
                // The two lists grow together; sheet() uses the index of a name as the index of
                // its path.
                book.m_names << a.value(QLatin1String("name")).toString();
                book.m_paths << path;
            }
        }
        if (xmlFailed(xml, error, workbookPart))
            return std::nullopt;
    }

    bool missing = false;
    const std::unique_ptr<EntryDevice> shared = openEntry(archive, sharedPart, error, &missing);
    // A workbook without any shared text may lack this part, so only an entry that exists and
    // cannot be opened is fatal. The "is missing" text left in `error` is cleared at the end.
    if (!shared && !missing)
        return std::nullopt;
    if (shared) {
        QXmlStreamReader xml(shared.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (refusesDtd(xml, error, sharedPart))
                return std::nullopt;
            if (xml.isStartElement() && xml.name() == u"si") {
                QString text;
                if (!readRichText(xml, u"si", &text, error, sharedPart))
                    return std::nullopt;
                // Cells refer to these by position, so an empty <si> is stored as well to keep the
                // later indexes right.
                book.m_shared << text;
            }
        }
        if (xmlFailed(xml, error, sharedPart))
            return std::nullopt;
    }
    error->clear();
    return book;
}

// Parses the sheet part afresh on each call; only the shared texts are kept from open(). It is
// const but reads through the workbook's one archive handle, so calls on the same Workbook must
// not run at the same time.
std::optional<Sheet> Workbook::sheet(const QString& name, QString* error) const {
    QString ignored;
    if (!error)
        error = &ignored;
    // The match is exact and case-sensitive; with equal names the first one wins.
    const qsizetype at = m_names.indexOf(name);
    if (at < 0 || !m_zip) {
        *error = QStringLiteral("no sheet '%1'").arg(name);
        return std::nullopt;
    }
    const QString part = m_paths.at(at);
    const std::unique_ptr<EntryDevice> entry = openEntry(m_zip->archive, part, error);
    if (!entry)
        return std::nullopt;
    Sheet sheet;
    sheet.name = name;
    SmallNumbers smallNumbers;
    QXmlStreamReader xml(entry.get());
    int nextRow = 1;
    auto fail = [&](const QString& why) {
        failPart(xml, error, QStringLiteral("%1: %2").arg(part, why));
        return std::nullopt;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (refusesDtd(xml, error, part))
            return std::nullopt;
        if (!xml.isStartElement() || xml.name() != u"row")
            continue;
        Row row;
        // Rows of a sheet mostly hold as many cells as the one before.
        if (!sheet.rows.empty())
            row.cells.reserve(std::min<size_t>(sheet.rows.back().cells.size(), 64));
        const QStringView r = xml.attributes().value(QLatin1String("r"));
        if (r.isEmpty())
            row.row = nextRow;
        else {
            bool ok = false;
            row.row = r.toInt(&ok);
            if (!ok || row.row < 1)
                return fail(QStringLiteral("a row number '%1'").arg(r));
        }
        if (row.row > kMaxRows)
            return fail(QStringLiteral("more than %1 rows").arg(kMaxRows));
        // Refuses repeated rows as well as falling ones, since the search in Sheet::cell needs
        // strictly rising numbers.
        if (!sheet.rows.empty() && row.row <= sheet.rows.back().row)
            return fail(QStringLiteral("row %1 out of order").arg(row.row));
        // A row without a number follows the last one: after row 5 it becomes row 6. Columns work
        // the same way below.
        nextRow = row.row + 1;
        int nextColumn = 1;
        // The cells of the row.
        while (!xml.atEnd()) {
            xml.readNext();
            if (refusesDtd(xml, error, part))
                return std::nullopt;
            if (xml.isEndElement() && xml.name() == u"row")
                break;
            if (!xml.isStartElement() || xml.name() != u"c")
                continue;
            Cell cell;
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            int cellRow = row.row;
            // A given reference must also name the row it stands in: "B3" inside row 4 fails.
            if (ref.isEmpty())
                cell.column = nextColumn;
            else if (!parseReference(ref, &cellRow, &cell.column) || cellRow != row.row)
                return fail(QStringLiteral("a cell reference '%1'").arg(ref));
            // Matters for cells without a reference, because parseReference has already refused
            // columns beyond the limit.
            if (cell.column > kMaxColumns)
                return fail(QStringLiteral("more than %1 columns").arg(kMaxColumns));
            if (!row.cells.empty() && cell.column <= row.cells.back().column)
                return fail(QStringLiteral("cell %1 out of order").arg(cellName(row.row, cell.column)));
            nextColumn = cell.column + 1;
            const CellType type = cellType(a.value(QLatin1String("t")));
            QString value;
            bool hasV = false, hasF = false, hasInline = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (refusesDtd(xml, error, part))
                    return std::nullopt;
                if (xml.isEndElement() && xml.name() == u"c")
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == u"v") {
                    readValueText(xml, smallNumbers, &value);
                    hasV = true;
                } else if (xml.name() == u"f") {
                    hasF = true;
                    // The formula itself is not kept; only its cached <v> can become the cell's
                    // text.
                    xml.skipCurrentElement();
                } else if (xml.name() == u"is") {
                    hasInline = true;
                    if (!readRichText(xml, u"is", &value, error, part))
                        return std::nullopt;
                } else
                    xml.skipCurrentElement();
            }
            // The order of these cases matters. Inline text has no <v>, so it must come before the
            // tests on hasV, and a formula without a result must be caught before a missing value
            // counts as an empty cell. Error cells keep hasValue false.
            if (type == CellType::inlineText) {
                cell.hasValue = hasInline;
                cell.text = value;
            } else if (hasF && !hasV) {
                cell.error = true;
                cell.text = QStringLiteral("a formula without a cached value");
            } else if (type == CellType::error) {
                cell.error = true;
                cell.text = value;
            } else if (!hasV) {
                // The cell is still stored, so Sheet::cell returns it without a value, not
                // nullptr.
                cell.hasValue = false;
            } else if (type == CellType::shared) {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= m_shared.size())
                    return fail(QStringLiteral("cell %1 names no shared text").arg(cellName(row.row, cell.column)));
                cell.text = m_shared.at(index);
                cell.hasValue = true;
            } else if (type == CellType::boolean) {
                cell.text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                cell.hasValue = true;
            } else if (type == CellType::formulaText) {
                // Kept as it stands: a formula giving the text "01" keeps its zero, while a number
                // would pass through numberText and become "1".
                cell.text = value;
                cell.hasValue = true;
            } else {
                cell.text = numberText(value);
                cell.hasValue = true;
            }
            if (cell.text.size() > kMaxCellChars)
                return fail(QStringLiteral("cell %1 holds more than %2 characters")
                                .arg(cellName(row.row, cell.column))
                                .arg(kMaxCellChars));
            row.cells.push_back(std::move(cell));
        }
        // Rows only rise, so the latest is the highest.
        sheet.lastRow = row.row;
        sheet.rows.push_back(std::move(row));
    }
    // A part that breaks off ends the loops early and may have stored half a row; this check
    // discards the whole sheet in that case.
    if (xmlFailed(xml, error, part))
        return std::nullopt;
    error->clear();
    return sheet;
}

} // namespace xlsx_read
