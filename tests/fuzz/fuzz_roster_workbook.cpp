// The roster workbook reader over arbitrary bytes: every sheet read, then the whole import with its
// checks. Limits must hold whatever the archive claims about itself.
#include "models/model_roster_import.h"
#include "utilities/roster_workbook.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    if (std::optional<xlsx_read::Workbook> book = xlsx_read::Workbook::open(input, &error)) {
        for (const QString& name : book->sheetNames())
            if (std::optional<xlsx_read::Sheet> sheet = book->sheet(name, &error)) {
                // The bound is checked on the finished sheet, so it holds for what was really read
                // and not for a size the archive states.
                if (sheet->rows.size() > size_t(xlsx_read::kMaxRows))
                    __builtin_trap();
                // Columns count from 1, so column 0 traps just as one past kMaxColumns does.
                for (const xlsx_read::Row& row : sheet->rows)
                    for (const xlsx_read::Cell& cell : row.cells)
                        if (cell.column < 1 || cell.column > xlsx_read::kMaxColumns ||
                            cell.text.size() > xlsx_read::kMaxCellChars)
                            __builtin_trap();
            }
    } else if (error.isEmpty())
        __builtin_trap();
    // The import gets the raw bytes, not the opened book, so it also runs on input that open()
    // refused.
    const RosterReadResult r = importRosterWorkbook(input, QStringLiteral("1"), QDateTime(QDate(2026, 3, 2), QTime(9, 0)),
                                                    QStringLiteral("명"));
    // Every result needs a message, and the kind is records exactly when the list has entries.
    if (r.message.isEmpty() || (r.kind == RosterReadResult::Kind::records) == r.records.isEmpty())
        __builtin_trap();
    return 0;
}
