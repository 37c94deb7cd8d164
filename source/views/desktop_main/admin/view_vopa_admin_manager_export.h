#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LayoutAdminManagerViewState;

// One sheet of an exported workbook: every cell a text, the header in row 1.
struct AdminWorkbookSheet {
    QString title;
    QStringList headers;
    QList<double> widths;
    QList<QStringList> rows;
};

// The sheet of the open sheet at `index`: its checked member rows as the last search kept them, or
// an invite-code sheet's own codes.
AdminWorkbookSheet adminExportSheet(const LayoutAdminManagerViewState& state, int index);

// A name a workbook accepts for a sheet titled `title`: refused characters become "_", at most 31
// characters, never empty.
QString adminValidSheetName(const QString& title);

// Writes the sheet, then the empty "Sheet1" ("Sheet2" when the data sheet took that name), the data
// sheet active and first, to a temporary file beside `path` that then replaces it (missing folders
// are made). The reason when it failed.
std::optional<QString> writeAdminWorkbook(const QString& path, const AdminWorkbookSheet& sheet);
