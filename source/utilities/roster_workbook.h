#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A small reader of OOXML workbooks (.xlsx) over the bytes in memory: the sheet names in workbook
// order and each sheet's cells as text. Nothing is written to disk, and every size is bounded while
// reading, so a hostile file stops at a limit instead of filling memory.
namespace xlsx_read {

inline constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
inline constexpr qsizetype kMaxEntryBytes = 64 * 1024 * 1024;
inline constexpr qint64 kMaxEntries = 10000;
inline constexpr int kMaxRows = 100000;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxCellChars = 32767;

struct Cell {
    int column = 0; // 1 = A
    QString text;   // the value's text form (a number as its decimal text)
    bool hasValue = false;
    // An error value, or a formula without a cached value; `text` then says which.
    bool error = false;
};

struct Row {
    int row = 0; // 1-based
    std::vector<Cell> cells; // in column order
};

struct Sheet {
    QString name;
    int lastRow = 0; // the highest row number the sheet stores
    std::vector<Row> rows; // in row order
    // The stored cell at (row, column), 1-based; nullptr when the workbook does not store it.
    const Cell* cell(int row, int column) const;
};

class Workbook {
public:
    // Reads the workbook's parts; none with the reason in `error`.
    static std::optional<Workbook> open(const QByteArray& bytes, QString* error);
    ~Workbook();
    Workbook(Workbook&& other) noexcept;
    Workbook& operator=(Workbook&& other) noexcept;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    QStringList sheetNames() const { return m_names; }
    bool date1904() const { return m_date1904; }
    // Reads one sheet by its name; none with the reason in `error`.
    std::optional<Sheet> sheet(const QString& name, QString* error) const;

private:
    Workbook() = default;
    struct Zip;
    Zip* m_zip = nullptr;
    QStringList m_names;
    QStringList m_paths; // the sheet part of each name
    QStringList m_shared;
    bool m_date1904 = false;
};

// "C12" for (12, 3).
QString cellName(int row, int column);

} // namespace xlsx_read
