#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoroTask>

// The form editor's step that turns pictures (photos or scans of a paper form) into the box's PDF
// document: one page per picture, in the given order.

// The written file, or the reason why none was written.
struct GeneratedPdfFile {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty() && !path.isEmpty(); }
};

// The page of a picture of that size in pixels: one point per pixel, fitted into 2048 points wide.
QSizeF pictureToPdfPageSize(const QSizeF& pixels);

// Writes the pages to `target`, decoding one picture at a time; the file is replaced only when every
// picture was read. The reason on failure, the empty text on success. Blocking: for the thread pool.
QString writePdfFromImages(const QStringList& paths, const QString& target);

// "사진.pdf" in the application's documents folder, in composed Unicode; every run replaces it.
QCoro::Task<GeneratedPdfFile> generatePdfFromImages(QStringList paths);
