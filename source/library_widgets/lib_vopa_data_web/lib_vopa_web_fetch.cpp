/*
 * Waits for a running QNetworkReply under a time limit and turns it into a plain result value.
 * Signal handlers move arriving data into a shared state or a caller's sink while the coroutine is
 * suspended; afterwards the status, headers, errors and collected body are copied into the result
 * and the reply is scheduled for deletion. An HTTP error status counts as a reply, so callers tell
 * it from a transport failure by the status. The result can also name its failure as a fixed kind
 * of exception.
 */
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"

#include <QCoroNetworkReply>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include <memory>

QByteArray VopaFetchResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The order matters. A timed-out result has replied set to false and a certificate failure has no
// status, so both must be tested before the socket case; a failed sink comes with a 2xx status and
// would otherwise end as unknown.
QString VopaFetchResult::failureKind() const {
    if (timedOut)
        return QStringLiteral("TimeoutException");
    if (certificateError)
        return QStringLiteral("HandshakeException");
    if (sinkFailed)
        return QStringLiteral("FileSystemException");
    if (!replied)
        return QStringLiteral("SocketException");
    if (status < 200 || status >= 300)
        return QStringLiteral("HttpException");
    return QStringLiteral("Unknown exception");
}

namespace {

// Held by shared pointer, since the handlers connected to the reply keep using it independently of
// the coroutine's own variables.
struct FetchState {
    QByteArray body;
    bool truncated = false;
    bool sinkFailed = false;
    bool certificateError = false;
};

bool isCertificateFailure(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::SslHandshakeFailedError;
}

} // namespace

// Takes over the reply: it must not be null, and the caller must not use it after the result has
// arrived, since it is deleted here.
QCoro::Task<VopaFetchResult> vopaAwaitReply(QNetworkReply* reply, VopaFetchOptions options) {
    VopaFetchResult result;
    QPointer<QNetworkReply> guard(reply);
    auto state = std::make_shared<FetchState>();
    const std::function<bool(QByteArray)> sink = options.sink;
    const qint64 cap = options.maxBytes;

    auto drain = [state, sink, cap](QNetworkReply* r) {
        // The final drain below also runs after an abort, and this keeps it from adding to a body
        // that was already cut or refused.
        if (state->truncated || state->sinkFailed)
            return;
        // Only a 2xx body goes to the sink; anything else is kept (capped) for the log.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool toSink = sink && status >= 200 && status < 300;
        // Everything buffered at once: when that is one received block, it is handed over uncopied.
        QByteArray chunk = r->read(r->bytesAvailable());
        if (toSink) {
            if (!sink(std::move(chunk))) {
                state->sinkFailed = true;
                r->abort();
            }
            return;
        }
        // With a sink, a body kept for the log is limited to 64 KiB whatever maxBytes says.
        // Without one the caller's cap applies, and a negative cap means none.
        const qint64 limit = sink ? 64 * 1024 : cap;
        if (limit >= 0 && state->body.size() + chunk.size() > limit) {
            // Fills up to exactly the limit: with a limit of 100 and 90 bytes held, a chunk of 20
            // adds 10.
            state->body.append(chunk.left(limit - state->body.size()));
            state->truncated = true;
            r->abort();
            return;
        }
        state->body.append(chunk);
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, drain] { drain(reply); });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [state](const QList<QSslError>&) { state->certificateError = true; });
    if (options.onDownloadProgress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, options.onDownloadProgress);
    if (options.onUploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, options.onUploadProgress);

    // A reply that has already finished is not waited for; the drain further down collects what it
    // has buffered.
    bool finished = reply->isFinished();
    if (!finished) {
        finished = co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(options.timeoutMs));
    }
    // The reply may have been deleted during the wait, so the guard is tested before the pointer
    // is used again.
    if (!guard) {
        result.errorText = QStringLiteral("reply vanished");
        co_return result;
    }
    if (!finished) {
        result.timedOut = true;
        // Disconnecting first keeps the signals of abort() from reaching the sink and the progress
        // callbacks.
        reply->disconnect();
        reply->abort();
    } else {
        // Picks up data that no readyRead handler has taken yet.
        drain(reply);
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status that arrived before the time limit does not count as a reply, though its number is
    // still recorded.
    result.replied = statusValue.isValid() && !result.timedOut;
    result.status = statusValue.toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    result.headers = reply->rawHeaderPairs();
    result.contentType = reply->rawHeader("Content-Type");
    result.url = reply->url();
    // For a 404 Qt reports a content error; the range test at the end resets it to NoError while
    // status stays 404. After a cut body or a failed sink the error is kept.
    result.error = reply->error();
    result.errorText = result.timedOut ? QStringLiteral("time limit of %1 ms passed").arg(options.timeoutMs)
                                       : reply->errorString();
    result.certificateError = state->certificateError || isCertificateFailure(result.error);
    result.truncated = state->truncated;
    result.sinkFailed = state->sinkFailed;
    result.body = std::move(state->body);
    // An HTTP error status is a reply, not a transport failure.
    if (result.replied && result.error != QNetworkReply::NoError && !result.truncated && !result.sinkFailed &&
        ((result.error >= QNetworkReply::ContentAccessDenied && result.error <= QNetworkReply::UnknownContentError) ||
         (result.error >= QNetworkReply::InternalServerError && result.error <= QNetworkReply::UnknownServerError)))
        result.error = QNetworkReply::NoError;
    reply->deleteLater();
    co_return result;
}
