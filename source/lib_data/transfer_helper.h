#pragma once

#include "lib_data/transfer_helper_media.h"
#include "lib_data/vopa_file_cache.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// Uploads to the service's server and downloads from it, with the one global progress overlay.
// `context` is the screen that asked (the overlay does nothing once it is gone); it may be null.

// Lower-case hex SHA-256 of the file's bytes; none when the file cannot be read (the user is told
// with a dialog in the root screen, "파일 해싱 실패" is logged).
QCoro::Task<std::optional<QString>> calculateFileHash(QString path);

// The stored name of an upload: the digest followed by the path's extension with its dot, case kept.
QString uploadFileName(const QString& digest, const QString& path);

// POST upload_content; the stored file name, or the empty text on failure.
QCoro::Task<QString> uploadFile(QObject* context, QString path, QString type);
// POST upload_multiple_content; the server's records of the files, an empty list on failure.
QCoro::Task<nlohmann::ordered_json> uploadFiles(QObject* context, QStringList paths, QString type,
                                                QList<nlohmann::ordered_json> maps, QString contentType);

// A saved download as the callers read it.
struct ZorvDownloadReply {
    QByteArray data;
    int statusCode = 200;
    QString statusMessage = QStringLiteral("OK");
    QString requestPath; // the local file it was saved to
};

struct ZorvDownloadResult {
    std::optional<ZorvDownloadReply> reply; // set on success
    bool cancelled = false;                 // the user cancelled the save dialog
    QString error;                          // set on failure
    bool ok() const { return reply.has_value(); }
};

struct ZorvFileData {
    ZorvDownloadReply response;
    VopaCachedFile cachedFile;
};

// GET into the documents folder under a safe form of `name`; only a 2xx body is saved. The path
// of the saved file, or none.
QCoro::Task<std::optional<QString>> downloadAndSaveFile(QObject* context, QString url, QString name);
// Through the default cache into the documents folder.
QCoro::Task<ZorvDownloadResult> downloadAndSaveFile_with_Caching(QObject* context, QString url, QString name);
// Through the default cache to a path the user picks (no path: the save dialog), then opened with
// its application when `afterLaunch` (executables and scripts are revealed instead, never run).
QCoro::Task<ZorvDownloadResult> downloadAndSaveFile_desktop_with_Caching(QObject* context,
                                                                          std::optional<QString> savePath,
                                                                          QString url, QString suggestedName,
                                                                          bool afterLaunch = true);
// Opens an attachment {file, infomation: {filename}}: the desktop save and open.
QCoro::Task<ZorvDownloadResult> CachedDownloadProcessor(QObject* context, nlohmann::ordered_json attachment);
// Through the default cache into the documents folder, without overlay; the bytes and the entry.
QCoro::Task<std::optional<ZorvFileData>> downloadAndSaveFile_with_Caching2(QString url, QString name);
// The default cache's file of the address (stale or not), downloading it when missing.
QCoro::Task<std::optional<VopaCachedFile>> getCachedFileFromUrl(QString url);
// Saves the bytes into the documents folder and hands them to the share sheet.
QCoro::Task<bool> SaveFile(QObject* context, QByteArray bytes, QString name);

// Unicode form C, so a name whose Hangul arrived decomposed is stored composed.
QString normalizeNFD2NFC(const QString& text);

// Programs and scripts by their first bytes or the executable bit.
bool isExecutableOrScript(const QString& path);
// True only for the document, picture, audio and video types whose content is no program: the
// files that may be handed to the system's viewer. Everything else is revealed instead.
bool mayOpenWithViewer(const QString& path);
