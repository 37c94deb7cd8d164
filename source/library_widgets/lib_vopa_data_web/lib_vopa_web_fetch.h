#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

// Waiting for one started QNetworkReply with the limits the transfers and the previews need: an
// overall time limit, a cap on the bytes kept, an optional receiver that takes the body as it
// arrives, and progress. Never throws; the result says what happened.
struct VopaFetchOptions {
    int timeoutMs = -1;      // whole request, from start to the last byte; -1: none
    qint64 maxBytes = -1;    // keep at most this many body bytes; more aborts the reply (truncated)
    // When set, a 2xx body goes here as it arrives, block by block, instead of into `body`; a
    // false return fails the fetch (sinkFailed).
    std::function<bool(QByteArray block)> sink;
    std::function<void(qint64 done, qint64 total)> onDownloadProgress;
    std::function<void(qint64 done, qint64 total)> onUploadProgress;
};

struct VopaFetchResult {
    bool replied = false;  // the server answered with a status line
    int status = 0;
    QString reason;
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool timedOut = false;
    bool certificateError = false; // the TLS peer could not be verified
    bool truncated = false;        // the body passed maxBytes and the rest was not read
    bool sinkFailed = false;       // writing to the sink failed
    QUrl url;

    bool ok2xx() const { return replied && status >= 200 && status < 300 && !sinkFailed && !timedOut &&
                                (error == QNetworkReply::NoError || truncated); }
    QByteArray header(const QByteArray& name) const;
    // One word for the log: "TimeoutException", "HandshakeException", "SocketException", ...
    QString failureKind() const;
};

// Takes ownership of the reply (deleted before the task completes).
QCoro::Task<VopaFetchResult> vopaAwaitReply(QNetworkReply* reply, VopaFetchOptions options);
