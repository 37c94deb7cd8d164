#pragma once

#include "views/desktop_main/box/models/model_box_main.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The files the check screen writes for the user from collected responses: the workbook of all
// completed answers, and the zip of several response PDFs. The PDFs themselves come from the
// response view's export (layout_box_response_export.h). Everything here is blocking and free of
// QObjects, so it runs on the thread pool as well.
namespace box_response_exports {

// The workbook of a box: one column per answerable item, one row per completed response.
struct ResponseWorkbook {
    QStringList headers;
    // The cells as UTF-8, as they are written.
    QList<QList<QByteArray>> rows;
};

// The text of one cell for an item map (its `type`) and the answer's value (null when absent).
QString workbookCell(const nlohmann::ordered_json& item, const nlohmann::ordered_json& value);
ResponseWorkbook responseWorkbook(const BoxMain& box);
// The sheet's column titles, then the cells of each "DONE" response's row, one row at a time.
void forEachResponseRow(const BoxMain& box, const std::function<void(const QStringList&)>& onHeaders,
                        const std::function<void(const QList<QByteArray>&)>& onRow);
// Writes the sheet "DATA" (the only one, and active) to `path`; the reason when it fails.
std::optional<QString> writeResponseWorkbook(const QString& path, const BoxMain& box);

// A response's PDF name: the title, with "[display name]" in front unless the title holds it
// already; one safe path component ending in ".pdf".
QString responsePdfName(const QString& title, const std::optional<QString>& responderName);
// `name`, or "name (2).ext", "name (3).ext", ... when `taken` holds it (compared without case, as
// the file systems the archive is opened on do); the result is added to `taken`.
QString uniqueFileName(const QString& name, QSet<QString>& taken);
// title.xlsx as one safe path component.
QString responseWorkbookName(const QString& title);
// title_yyyyMMdd.zip as one safe path component.
QString responseZipName(const QString& title, QDate day);
// Packs `files` into the zip at `zipPath` (replaced): deflate entries named by each file's name,
// with its modification time in whole seconds and its mode bits, no folders. Two files of one name
// get unique entry names. The reason when it fails.
std::optional<QString> writeResponseZip(const QString& zipPath, const QStringList& files);

} // namespace box_response_exports
