/*
 * Builds roster workbooks in memory as byte arrays, by two routes. xlsx() lets libxlsxwriter write
 * cells from rows of text, while handMade() puts given XML parts into an archive through zipOf().
 * Both write to a temporary folder and read the file back before the folder is deleted. A failed
 * write gives an empty array, so callers should check for that.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

// Roster workbooks for the import's tests: plain ones written by libxlsxwriter, and hand-made
// zip archives for what it does not write (inline strings, phonetic runs, missing cached values).
namespace roster_books {

struct SheetRows {
    QString name;
    // Row 1 first, column A first. A null text is no cell; "#123" is the number 123.
    QList<QStringList> rows;
};

// An unreadable file and an empty file both give an empty array.
inline QByteArray readBack(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray xlsx(const QList<SheetRows>& sheets) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.xlsx"));
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    for (const SheetRows& s : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.toUtf8().constData());
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows.at(r).size(); ++c) {
                // A null text skips the cell but still takes up its column, so later values keep
                // their place.
                const QString v = s.rows.at(r).at(c);
                if (v.isNull())
                    continue;
                if (v.startsWith(u'#') && v.size() > 1)
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.mid(1).toDouble(), nullptr);
                else
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), nullptr);
            }
    }
    // Closing is what writes the file and frees the book, so it must come before the read.
    if (workbook_close(book) != LXW_NO_ERROR)
        return {};
    return readBack(path);
}

inline QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.zip"));
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    // libzip does not copy these buffers and reads them only in zip_close, so the list must keep
    // the bytes alive until then. The last argument 0 tells it not to free them.
    QList<QByteArray> keep = {};
    for (const auto& e : entries) {
        keep << e.second;
        zip_source_t* src = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        zip_file_add(z, e.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    if (zip_close(z) != 0) {
        // After a failed close the archive is still open, and discarding it releases the handle.
        zip_discard(z);
        return {};
    }
    return readBack(path);
}

// A one-sheet workbook whose sheet part is given as it stands.
inline QByteArray handMade(const QString& sheetName, const QByteArray& sheetXml, const QByteArray& sharedXml = {},
                           const QByteArray& workbookPr = {}) {
    // The sheet name goes into the XML as it is, so it must not contain characters that need
    // escaping, such as & or a double quote.
    QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + workbookPr +
             "<sheets><sheet name=\"" + sheetName.toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    };
    // The relationships above name the shared strings part in either case; without sharedXml the
    // archive simply lacks it.
    if (!sharedXml.isEmpty())
        entries << qMakePair(QStringLiteral("xl/sharedStrings.xml"), sharedXml);
    return zipOf(entries);
}

// The null first entry leaves column A without a cell, so the titles start in column B.
inline QStringList staffTitles() {
    return {QString(), "부서", "이름", "담당업무", "담임반", "과목", "전년도 부서", "전년도 담당업무"};
}
inline QStringList studentTitles() { return {QString(), "학년", "반", "번호", "이름", "작년 반(2024)", "작년 번호(2024)"}; }

// Rows 1-3 blank, the titles in row 4, then the data rows (each without its column A).
inline SheetRows rosterSheet(const QString& name, const QStringList& titles, const QList<QStringList>& data) {
    // Row 1 has only the text roster in A1, and rows 2 and 3 have no cells. Data starts in row 5,
    // shifted one column right to line up with the titles: {"1", "2"} lands in B5 and C5.
    SheetRows s{name, {{"roster"}, {}, {}, titles}};
    for (const QStringList& d : data)
        s.rows << (QStringList{QString()} + d);
    return s;
}

} // namespace roster_books
