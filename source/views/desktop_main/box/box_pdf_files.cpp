/*
 * Finds the folders and font the PDF code needs, moves whole files between disk and memory, and
 * owns the drawing pool. The read and write functions signal failure by their return value and
 * fill in the error text only if the caller passes a string. The pool is made on first request and
 * shared by later callers until the application shuts down.
 */
#include "views/desktop_main/box/box_pdf_files.h"

#include "lib_data/transfer_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace box_pdf_files {

QString applicationDocumentsFolder() {
    const QString folder =
        normalizeNFD2NFC(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents"));
    QDir().mkpath(folder);
    return folder;
}

QString exportFontPath() {
    const QString relative = QStringLiteral("assets/fonts/NanumGothic.ttf");
    const QDir programFolder(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {programFolder.filePath(relative), programFolder.filePath(QStringLiteral("../") + relative)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    // With no font in either place, the path beside the program is still returned, so callers
    // can't take a result as proof that the file exists.
    return programFolder.filePath(relative);
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    // readAll() returns whatever it got before an error, so only this check tells a cut-off read
    // from a complete one. An empty file gives an empty array, not nullopt.
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    return bytes;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make the folder ") + info.absolutePath();
        return false;
    }
    // The bytes go to a temporary file that replaces the target only on commit(); a short write
    // leaves the old file as it was.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

namespace {
QThreadPool* g_drawing = nullptr;
// Stopped as the application stops the global pool: its font engines go before the fonts do.
void stopDrawingThread() {
    // The destructor waits for running work to finish.
    delete g_drawing;
    g_drawing = nullptr;
}
} // namespace

QThreadPool* drawingThreads() {
    if (!g_drawing) {
        g_drawing = new QThreadPool;
        // Rounds half up: 3 cores give 2 threads, 16 give 8, cut to 4.
        g_drawing->setMaxThreadCount(std::clamp((QThread::idealThreadCount() + 1) / 2, 1, 4));
        g_drawing->setExpiryTimeout(-1);
        qAddPostRoutine(stopDrawingThread);
    }
    return g_drawing;
}

} // namespace box_pdf_files
