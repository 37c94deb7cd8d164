/*
 * Moves files between the local disk and the server. An upload reads the file whole, names it by
 * its SHA-256 digest and posts it as a multipart form; a download either fetches the bytes
 * directly or listens to a stream of the file cache and copies what it reports to a target. Cached
 * downloads share one run object: the stream's signals settle it, and the waiting coroutine reads
 * its result. The screen that started a transfer may vanish while it runs, so it is held only
 * through a QPointer across each wait. Failures are logged and come back as empty values or an
 * error text.
 */
#include "lib_data/transfer_helper.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "lib_data/transfer_progress.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_timing.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace {

using ojson = nlohmann::ordered_json;

const QString kReadFailureText = QStringLiteral(
    "파일 확인 중 읽기에 실패했습니다. 경로명에 특수문자('_', '-' 제외)가 포함되었거나 및 파일이 손상되지는 않았는지 "
    "확인해주세요. ");

// The value ends up in setTransferTimeout, which counts milliseconds; 600000 is ten minutes.
int transferLimitMs() { return VopaTiming::ms("transfer.limit", 600000); }

// Creates the folder on each call, so callers can write into it without checking that it exists.
QString documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}

struct UploadSource {
    QString digest;
    QByteArray bytes;
};

// The bytes that are hashed are the bytes that are sent, so a stored name always names its content.
QCoro::Task<std::optional<UploadSource>> readForUpload(QString path) {
    // A path may arrive percent-encoded: "a%20b.txt" is read as "a b.txt" if that file exists.
    // Otherwise the path is used as given, which keeps names with a real percent sign readable.
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    zorvDebugDIO(decoded, QStringLiteral("calculateFileHash"));
    const QString readPath = QFileInfo::exists(decoded) ? decoded : path;
    QFile file(readPath);
    if (file.open(QIODevice::ReadOnly)) {
        UploadSource source;
        source.bytes = file.readAll();
        // readAll() returns whatever it got before an error, so without this check a partly read
        // file would be hashed and sent as if complete.
        if (file.error() == QFileDevice::NoError) {
            source.digest = QString::fromLatin1(QCryptographicHash::hash(source.bytes, QCryptographicHash::Sha256).toHex());
            co_return source;
        }
    }
    if (VopaTransferOverlay* overlay = VopaTransferOverlay::instance()) {
        const QString notice = kReadFailureText + QStringLiteral("\n ") + path;
        const QString button = getLocalizedLabel(QStringLiteral("ok"));
        // The coroutine waits for the notice before it returns, so callers get nullopt only after
        // that and need not tell the user again.
        co_await overlay->showNotice(notice, button);
    }
    zorvDebugDIO(path, QStringLiteral("파일 해싱 실패"));
    co_return std::nullopt;
}

QString extensionWithDot(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Keeps the dot and takes only the last extension: "a.tar.gz" gives ".gz" and "README" gives
    // nothing. Working on the file name alone stops a dot in a folder name from counting.
    return dot < 0 ? QString() : name.mid(dot);
}

// Header values carry only what the multipart form allows.
QByteArray quotedHeaderValue(const QString& text) {
    QByteArray out = text.toUtf8();
    // Backslashes are doubled first; done after the quotes, that step would double the ones just
    // added. A name a"b becomes a\"b. Line breaks are dropped because they would end the header
    // line.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "").replace('\n', "");
    return out;
}

void addTextPart(QHttpMultiPart* multi, const char* name, const QString& value) {
    QHttpPart part;
    // The name goes into the header unescaped, so pass only fixed field names, as the callers here
    // do.
    part.setRawHeader("Content-Disposition", QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    multi->append(part);
}

void addFilePart(QHttpMultiPart* multi, const QString& fileName, const QByteArray& mediaType, const QByteArray& bytes) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"file\"; filename=\"" + quotedHeaderValue(fileName) + '"');
    part.setRawHeader("Content-Type", mediaType);
    part.setBody(bytes);
    multi->append(part);
}

QCoro::Task<HttpReply> postMultipart(QString path, QHttpMultiPart* multi, QPointer<VopaTransferProgress> holder) {
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(vopa_http::apiUrl(path));
    send.request.setTransferTimeout(transferLimitMs());
    // The header must name the very boundary that multi writes between its parts, or the receiver
    // cannot split the body.
    send.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + multi->boundary());
    send.multiPart = multi;
    send.onStarted = [holder](QNetworkReply* reply) {
        // Using reply as the context object ends the connection together with the reply. The total
        // can be 0 or unknown, and then the bar is left alone; 512 of 2048 bytes sets it to 0.25.
        // The holder turns null when its progress object is destroyed.
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [holder](qint64 sent, qint64 total) {
            if (holder && total > 0)
                holder->setValue(double(sent) / double(total));
        });
    };
    HttpClientWithTimeout client(transferLimitMs());
    co_return co_await client.sendAndRead(std::move(send));
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed or
    // short write leaves an existing file at the path as it was.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

// An empty file gives an empty array; nullopt means that opening or reading failed.
std::optional<QByteArray> readFile(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Completion of a cached download: the first report or failure decides, later ones only copy.
struct CachedRun : QObject {
    Q_OBJECT
public:
    // Set by settle before the signal goes out, so awaitRun can tell a finished run from one it
    // still has to wait for.
    bool done = false;
    ZorvDownloadResult result;
    // Fixed in advance when the user chose a place, otherwise filled by the first copyOut that
    // finds one. Later reports then replace that same file and do not add another.
    QString target;
    std::unique_ptr<VopaTransferSnack> snack;
    void settle(ZorvDownloadResult r) {
        if (done)
            return;
        // done and result must be in place before the signal, because emitting it can resume the
        // waiting coroutine at once, and that reads result.
        done = true;
        result = std::move(r);
        if (snack)
            snack->finish();
        emit settled();
    }
signals:
    void settled();
};

ZorvDownloadResult failure(const QString& error) {
    ZorvDownloadResult r;
    r.error = error;
    return r;
}

// Copies the cached file to the run's target (a fresh name in `folder` unless a target is fixed).
std::optional<ZorvDownloadReply> copyOut(CachedRun& run, const VopaCachedFile& file, const QString& folder,
                                         const QString& name, QString* error) {
    const std::optional<QByteArray> bytes = readFile(file.path);
    if (!bytes) {
        *error = QStringLiteral("cannot read ") + file.path;
        return std::nullopt;
    }
    // The name is brought to composed form before it is used, and the choice is remembered in the
    // run. An empty answer means no place was found and ends in an error.
    if (run.target.isEmpty())
        run.target = vopa_safe_name::freshPathInside(folder, normalizeNFD2NFC(name), &*bytes);
    if (run.target.isEmpty()) {
        *error = QStringLiteral("no safe place for ") + name;
        return std::nullopt;
    }
    // The folder may have gone since the place was chosen.
    const QString into = QFileInfo(run.target).absolutePath();
    if (!QFileInfo(into).isDir() && !QDir().mkpath(into)) {
        *error = QStringLiteral("cannot make the folder ") + into;
        return std::nullopt;
    }
    if (!writeAtomically(run.target, *bytes, error))
        return std::nullopt;
    ZorvDownloadReply reply;
    reply.data = *bytes;
    // The reply's path is the place where the copy was saved, not the address it came from.
    reply.requestPath = run.target;
    return reply;
}

QCoro::Task<ZorvDownloadResult> awaitRun(std::shared_ptr<CachedRun> run) {
    // A run can settle before anyone waits, for example during the pause before the transfer. Its
    // signal would then be missed and the wait would never end, so done is checked first. Taking
    // run by value keeps it alive while suspended.
    if (!run->done)
        co_await qCoro(run.get(), &CachedRun::settled);
    co_return run->result;
}

void followProgress(VopaFileStream* stream, const std::shared_ptr<CachedRun>& run) {
    QObject::connect(stream, &VopaFileStream::progress, stream, [run](qint64 done, qint64 total) {
        // Reports without a usable total, or with more bytes done than the total, are skipped, so
        // the value stays within 0 to 1.
        if (run->snack && total > 0 && done <= total)
            run->snack->setProgress(double(done) / double(total));
    });
}

} // namespace

// Some systems hand over Korean names split into single letters: U+1100 with U+1161 becomes the
// one character U+AC00. Composing them keeps the saved names uniform.
QString normalizeNFD2NFC(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

bool isExecutableOrScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Four bytes are enough for the longest start that is compared below; a shorter file simply
    // cannot equal one of the four-byte entries.
    const QByteArray head = file.read(4);
    static const QByteArray machO[] = {QByteArray::fromHex("feedface"), QByteArray::fromHex("feedfacf"),
                                       QByteArray::fromHex("cefaedfe"), QByteArray::fromHex("cffaedfe"),
                                       QByteArray::fromHex("cafebabe")};
    for (const QByteArray& magic : machO)
        if (head == magic)
            return true;
    // The literal is split after \x7f because the E that follows is itself a hex digit and would
    // be read as part of the escape. The permission test also catches programs whose first bytes
    // match nothing here.
    return head.startsWith("MZ") || head.startsWith("\x7f" "ELF") || head.startsWith("#!") ||
           QFileInfo(path).isExecutable();
}

bool mayOpenWithViewer(const QString& path) {
    // Plain documents, pictures, audio and video only: installers, disk images, archives, pages,
    // vector drawings and documents with macros can all run something, so they are revealed.
    static const QSet<QString> viewable = {
        // documents
        "pdf", "txt", "rtf", "csv", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "hwp", "hwpx", "odt", "ods", "odp",
        // pictures
        "png", "jpg", "jpeg", "gif", "bmp", "webp", "heic", "heif", "tif", "tiff",
        // audio
        "mp3", "wav", "m4a", "aac", "ogg", "oga", "flac", "opus",
        // video
        "mp4", "m4v", "mov", "avi", "mkv", "webm", "wmv", "3gp"};
    // Only the last suffix counts, in lower case: "REPORT.PDF" passes, while "photo.jpg.exe" and a
    // name without a suffix do not.
    if (!viewable.contains(QFileInfo(path).suffix().toLower()))
        return false;
    // A program under a document's name is still a program.
    return !isExecutableOrScript(path);
}

// Reads the whole file and shows the same notice on failure as an upload does, then keeps only the
// digest, a text of 64 hex digits.
QCoro::Task<std::optional<QString>> calculateFileHash(QString path) {
    std::optional<UploadSource> source = co_await readForUpload(path);
    if (!source)
        co_return std::nullopt;
    co_return source->digest;
}

// Equal content with an equal extension gives the same name, whatever the file was called locally.
QString uploadFileName(const QString& digest, const QString& path) { return digest + extensionWithDot(path); }

QCoro::Task<QString> uploadFile(QObject* context, QString path, QString type) {
    QPointer<QObject> screen(context);
    // Read before the snack is created, so an unreadable file ends with the notice alone and an
    // empty result.
    const std::optional<UploadSource> source = co_await readForUpload(path);
    if (!source)
        co_return QString();
    VopaTransferSnack snack(screen, getLocalizedLabel(QStringLiteral("uploading")));
    co_await snack.pauseBeforeTransfer();

    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    addTextPart(multi, "type", type);
    addTextPart(multi, "content_type", QString());
    addTextPart(multi, "content_data", QString());
    addTextPart(multi, "hash", source->digest);
    addFilePart(multi, uploadFileName(source->digest, path), "application/octet-stream", source->bytes);
    const QPointer<VopaTransferProgress> holder = snack.holder();
    const QString endpoint = QStringLiteral("upload_content");
    const HttpReply reply = co_await postMultipart(endpoint, multi, holder);

    QString result;
    std::optional<ojson> body;
    if (reply.statusCode >= 200 && reply.statusCode < 300)
        body = vopa_http::parseJson(reply.jsonBytes());
    // A 2xx status is not enough: a reply without a filename, or with a null or empty one, counts
    // as failed and leaves result empty. The checks run left to right, so the field is read only
    // after it is known to exist.
    if (body && body->is_object() && body->contains("filename") && !(*body)["filename"].is_null() &&
        !vopa_http::valueText((*body)["filename"]).isEmpty()) {
        result = vopa_http::valueText((*body)["filename"]);
        zorvDebugDIO(QStringLiteral("업로드 완료"));
    } else {
        zorvDebugDIO(QStringLiteral("업로드 실패: ") + QString::number(reply.statusCode) + QLatin1Char(' ') + reply.body.left(500));
    }
    snack.finish();
    co_return result;
}

QCoro::Task<ojson> uploadFiles(QObject* context, QStringList paths, QString type, QList<ojson> maps, QString contentType) {
    QPointer<QObject> screen(context);
    VopaTransferSnack snack(screen, getLocalizedLabel(QStringLiteral("uploading")));
    co_await snack.pauseBeforeTransfer();

    QList<UploadSource> sources;
    for (const QString& path : std::as_const(paths)) {
        std::optional<UploadSource> source = co_await readForUpload(path);
        // One unreadable file stops the whole batch before anything is sent. Past this loop each
        // path has its source at the same index, which the part loop below relies on.
        if (!source) {
            zorvDebugDIO(QStringLiteral("업로드 실패: ") + QStringLiteral("파일 해싱 실패"));
            co_return ojson::array();
        }
        sources.append(std::move(*source));
    }
    ojson dataList = ojson::array();
    for (const ojson& m : std::as_const(maps))
        dataList.push_back(m);
    QStringList digests;
    for (const UploadSource& s : std::as_const(sources))
        digests.append(s.digest);

    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    addTextPart(multi, "type", type);
    addTextPart(multi, "content_type", contentType);
    addTextPart(multi, "content_data", vopa_http::jsonText(dataList));
    // The digests are joined in the order of paths, the same order in which the file parts follow.
    // They consist of hex digits, so the comma cannot occur inside one.
    addTextPart(multi, "hashs", digests.join(QLatin1Char(',')));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString ext = extensionWithDot(paths[i]);
        // For "IMAGE" the media type is built from the extension: "photo.PNG" gives "image/png". A
        // file without an extension, or of another content type, is sent as plain bytes.
        const QByteArray media = contentType == QLatin1String("IMAGE") && !ext.isEmpty()
                                     ? "image/" + ext.mid(1).toLower().toUtf8()
                                     : QByteArray("application/octet-stream");
        addFilePart(multi, uploadFileName(sources[i].digest, paths[i]), media, sources[i].bytes);
    }
    const QPointer<VopaTransferProgress> holder = snack.holder();
    const QString endpoint = QStringLiteral("upload_multiple_content");
    const HttpReply reply = co_await postMultipart(endpoint, multi, holder);

    std::optional<ojson> body;
    if (reply.statusCode >= 200 && reply.statusCode < 300)
        body = vopa_http::parseJson(reply.jsonBytes());
    ojson result = ojson::array();
    // Only a JSON array is passed on. A failure gives an empty array, which a caller cannot tell
    // from an empty list sent by the server.
    if (body && body->is_array()) {
        result = *body;
        zorvDebugDIO(QStringLiteral("업로드 완료 ") + vopa_http::jsonText(result));
    } else {
        zorvDebugDIO(QStringLiteral("업로드 실패: ") + QString::number(reply.statusCode) + QLatin1Char(' ') + reply.body.left(500));
    }
    snack.finish();
    co_return result;
}

QCoro::Task<std::optional<QString>> downloadAndSaveFile(QObject* context, QString url, QString name) {
    QPointer<QObject> screen(context);
    const QString folder = documentsFolder();
    VopaTransferSnack snack(screen, getLocalizedLabel(QStringLiteral("downloading")));
    co_await snack.pauseBeforeTransfer();

    HttpSendRequest send;
    send.method = "GET";
    send.request.setUrl(QUrl(url));
    // Qt then does not follow redirects by itself, and a reply that still carries a 3xx status
    // ends in the failure branch below.
    send.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    send.request.setTransferTimeout(transferLimitMs());
    send.fileBody = true;
    QPointer<VopaTransferProgress> holder = snack.holder();
    send.onStarted = [holder](QNetworkReply* reply) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [holder](qint64 received, qint64 total) {
            if (holder && total > 0)
                holder->setValue(double(received) / double(total));
        });
    };
    HttpClientWithTimeout client(transferLimitMs());
    const HttpReply reply = co_await client.sendAndRead(std::move(send));

    // Only a 2xx body is a file; an error page saved under the file's name would pass for it.
    if (reply.synthetic || reply.statusCode < 200 || reply.statusCode >= 300) {
        zorvDebugDIO(QStringLiteral("다운로드 실패: ") + QString::number(reply.statusCode) + QLatin1Char(' ') + url);
        snack.finish();
        co_return std::nullopt;
    }
    const QString target = vopa_safe_name::freshPathInside(folder, normalizeNFD2NFC(name), &reply.bodyBytes);
    // Filled in advance for the case that target is empty: the write is then not tried and cannot
    // set a text. A failed write replaces it with its own reason.
    QString error = QStringLiteral("no safe place for ") + name;
    if (target.isEmpty() || !writeAtomically(target, reply.bodyBytes, &error)) {
        zorvDebugDIO(QStringLiteral("다운로드 실패: ") + error);
        snack.finish();
        co_return std::nullopt;
    }
    zorvDebugDIO(QStringLiteral("다운로드 완료"));
    snack.finish();
    co_return target;
}

QCoro::Task<ZorvDownloadResult> downloadAndSaveFile_with_Caching(QObject* context, QString url, QString name) {
    QPointer<QObject> screen(context);
    const QString folder = documentsFolder();
    VopaFileCache& cache = VopaFileCache::defaultInstance();
    VopaFileStream* stream = cache.getFileStream(url, &cache);
    auto run = std::make_shared<CachedRun>();
    zorvDebugDIO(QStringLiteral("#2 downloadAndSaveFile_with_Caching()showVopaCommonTextSnack()"));
    run->snack = std::make_unique<VopaTransferSnack>(screen, getLocalizedLabel(QStringLiteral("downloading")));
    followProgress(stream, run);
    // The handlers are connected before the first wait, so no report that comes during the pause
    // is lost. They hold run, which keeps it alive until the stream is gone.
    QObject::connect(stream, &VopaFileStream::file, stream, [run, folder, name](const VopaCachedFile& file, bool) {
        QString error;
        std::optional<ZorvDownloadReply> reply = copyOut(*run, file, folder, name, &error);
        if (!reply) {
            zorvDebugDIO(QStringLiteral("파일 저장 중 오류 발생: ") + error);
            run->settle(failure(error));
            return;
        }
        zorvDebugDIO(QStringLiteral("파일 저장 위치: ") + run->target);
        ZorvDownloadResult ok;
        ok.reply = std::move(reply);
        run->settle(std::move(ok));
    });
    QObject::connect(stream, &VopaFileStream::failed, stream, [run](const QString& error) {
        zorvDebugDIO(QStringLiteral("ERROR downloadAndSaveFile_with_Caching: ") + error);
        run->settle(failure(error));
    });
    QObject::connect(stream, &VopaFileStream::finished, stream, [run, stream] {
        // Has an effect only if neither a file nor a failure came first; without it a stream that
        // ends with no report would leave the caller waiting for good.
        run->settle(failure(QStringLiteral("no file")));
        // The stream is still sending this signal, so it is deleted later from the event loop and
        // not here.
        stream->deleteLater();
    });
    co_await run->snack->pauseBeforeTransfer();
    co_return co_await awaitRun(run);
}

QCoro::Task<ZorvDownloadResult> downloadAndSaveFile_desktop_with_Caching(QObject* context, std::optional<QString> savePath,
                                                                          QString url, QString suggestedName, bool afterLaunch) {
    QPointer<QObject> screen(context);
    // A path given by the caller skips the dialog. A dismissed dialog or an empty answer comes
    // back with the cancelled flag and no error, before the cache is asked for anything.
    if (!savePath) {
        const QString title = QStringLiteral("저장할 위치와 파일명을 선택하세요");
        const QString suggestion = vopa_safe_name::component(suggestedName);
        const QString initial;
        savePath = co_await VopaFileHost::instance().askSavePath(title, suggestion, initial);
        if (!savePath || savePath->isEmpty()) {
            zorvDebugDIO(QStringLiteral("파일 저장이 취소되었습니다."));
            ZorvDownloadResult cancelled;
            cancelled.cancelled = true;
            co_return cancelled;
        }
    }
    const QString target = normalizeNFD2NFC(*savePath);
    VopaFileCache& cache = VopaFileCache::defaultInstance();
    VopaFileStream* stream = cache.getFileStream(url, &cache);
    auto run = std::make_shared<CachedRun>();
    run->target = target; // the user chose it, replacing is what they asked for
    run->snack = std::make_unique<VopaTransferSnack>(screen, getLocalizedLabel(QStringLiteral("downloading")));
    followProgress(stream, run);
    QObject::connect(stream, &VopaFileStream::file, stream, [run, afterLaunch](const VopaCachedFile& file, bool) {
        if (run->snack)
            run->snack->setProgress(1.0);
        QString error;
        // Folder and name can stay empty because the run already has its target, so copyOut does
        // not look for a place.
        std::optional<ZorvDownloadReply> reply = copyOut(*run, file, QString(), QString(), &error);
        if (!reply) {
            zorvDebugDIO(QStringLiteral("파일 저장 중 오류 발생: ") + error);
            run->settle(failure(error));
            return;
        }
        // Must come before settle, which sets done. That way the first successful copy is opened
        // or revealed once, and later reports only refresh the saved file. A failed launch is
        // logged but the download still counts as successful.
        if (afterLaunch && !run->done) {
            const QString fileUrl = QUrl::fromLocalFile(run->target).toString();
            if (!QFileInfo::exists(run->target)) {
                zorvDebugDIO(fileUrl + QStringLiteral(" does not exist!"));
            } else if (!mayOpenWithViewer(run->target)) {
                // Only what a viewer shows is opened; anything else is shown where it is.
                zorvDebugDIO(fileUrl, QStringLiteral("saved file revealed, not opened:"));
                VopaFileHost::instance().revealFile(run->target);
            } else if (!VopaFileHost::instance().openFile(run->target)) {
                zorvDebugDIO(QStringLiteral("Could not launch ") + fileUrl);
            }
        }
        zorvDebugDIO(QStringLiteral("파일 저장 위치1: ") + run->target);
        ZorvDownloadResult ok;
        ok.reply = std::move(reply);
        run->settle(std::move(ok));
    });
    QObject::connect(stream, &VopaFileStream::failed, stream, [run](const QString& error) {
        zorvDebugDIO(QStringLiteral("ERROR downloadAndSaveFile_desktop_with_Caching: ") + error);
        run->settle(failure(error));
    });
    QObject::connect(stream, &VopaFileStream::finished, stream, [run, stream] {
        run->settle(failure(QStringLiteral("no file")));
        stream->deleteLater();
    });
    co_await run->snack->pauseBeforeTransfer();
    co_return co_await awaitRun(run);
}

QCoro::Task<ZorvDownloadResult> CachedDownloadProcessor(QObject* context, ojson attachment) {
    QString url;
    QString name;
    if (attachment.is_object()) {
        if (attachment.contains("file"))
            url = vopa_http::valueText(attachment["file"]);
        // The key is spelled "infomation" in the data, so the spelling must stay. Each level is
        // checked before it is read; a missing entry leaves the name empty.
        if (attachment.contains("infomation") && attachment["infomation"].is_object() &&
            attachment["infomation"].contains("filename"))
            name = vopa_http::valueText(attachment["infomation"]["filename"]);
    }
    zorvDebugDIO(QStringLiteral("#1 isDesktop method CachedDownloadProcessor()"));
    const std::optional<QString> noPath;
    // Without a path the save dialog is shown, and true asks for the saved file to be opened or
    // revealed afterwards.
    co_return co_await downloadAndSaveFile_desktop_with_Caching(context, noPath, url, name, true);
}

QCoro::Task<std::optional<ZorvFileData>> downloadAndSaveFile_with_Caching2(QString url, QString name) {
    const QString folder = documentsFolder();
    zorvDebugDIO(QStringLiteral("파일 경로: ") + QDir(folder).filePath(vopa_safe_name::component(normalizeNFD2NFC(name))));
    VopaFileCache& cache = VopaFileCache::defaultInstance();
    VopaFileStream* stream = cache.getFileStream(url, &cache);
    auto run = std::make_shared<CachedRun>();
    // Carries the file data out of the handler, since the run's result has no room for the cache
    // entry. It stays empty on failure, and this is what the caller gets.
    auto data = std::make_shared<std::optional<ZorvFileData>>();
    QObject::connect(stream, &VopaFileStream::file, stream, [run, data, folder, name, stream](const VopaCachedFile& file, bool) {
        if (run->done)
            return;
        QString error;
        std::optional<ZorvDownloadReply> reply = copyOut(*run, file, folder, name, &error);
        if (!reply) {
            zorvDebugDIO(QStringLiteral("캐시에서 파일 불러오기 중 오류 발생: ") + error);
            run->settle(failure(error));
        } else {
            zorvDebugDIO(QStringLiteral("파일 저장 성공: ") + file.path);
            *data = ZorvFileData{std::move(*reply), file};
            ZorvDownloadResult ok;
            ok.reply = (*data)->response;
            run->settle(std::move(ok));
        }
        // Drops all handlers, including the one for finished, so nothing more is copied for this
        // call.
        stream->disconnect();
        stream->deleteLater(); // stop listening after the first report
    });
    QObject::connect(stream, &VopaFileStream::failed, stream, [run](const QString& error) {
        zorvDebugDIO(QStringLiteral("캐시에서 파일 불러오기 중 오류 발생: ") + error);
        run->settle(failure(error));
    });
    QObject::connect(stream, &VopaFileStream::finished, stream, [run, stream] {
        // Checked before settle, which would set done and hide that no file came.
        if (!run->done)
            zorvDebugDIO(QStringLiteral("파일이 저장되지 않았습니다."));
        run->settle(failure(QStringLiteral("no file")));
        stream->deleteLater();
    });
    co_await awaitRun(run);
    co_return *data;
}

QCoro::Task<std::optional<VopaCachedFile>> getCachedFileFromUrl(QString url) {
    if (url.isEmpty())
        co_return std::nullopt;
    VopaFileCache& cache = VopaFileCache::defaultInstance();
    // The cache is asked first, then up to two downloads are tried; the second one's outcome is
    // returned whatever it is.
    if (std::optional<VopaCachedFile> stored = cache.getFileFromCache(url))
        co_return stored;
    if (std::optional<VopaCachedFile> fresh = co_await cache.downloadFile(url))
        co_return fresh;
    co_return co_await cache.downloadFile(url);
}

QCoro::Task<bool> SaveFile(QObject* context, QByteArray bytes, QString name) {
    Q_UNUSED(context);
    const QString target = vopa_safe_name::freshPathInside(documentsFolder(), normalizeNFD2NFC(name), &bytes);
    QString error;
    // An empty target stops here before any write is tried, and nothing is shared unless the file
    // was written completely.
    if (target.isEmpty() || !writeAtomically(target, bytes, &error)) {
        zorvDebugDIO(QStringLiteral("SaveFile failed: ") + error);
        co_return false;
    }
    const QString mime = getMimeType(target);
    const QString subject = target.section(QLatin1Char('\\'), -1);
    VopaFileHost::instance().shareFile(target, mime, subject);
    zorvDebugDIO(QStringLiteral("파일 저장 위치: ") + target);
    // True says that the file was saved; how sharing went does not change the result.
    co_return true;
}

#include "transfer_helper.moc"
