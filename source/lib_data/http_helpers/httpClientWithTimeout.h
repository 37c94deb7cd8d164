#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;

// One complete reply as an endpoint sees it. Time-outs and network failures arrive here as well,
// as synthetic replies, so an endpoint always has a status code to look at.
struct HttpReply {
    int statusCode = 0;
    QByteArray bodyBytes;
    QString body; // decoded in the charset the Content-Type names, Latin-1 when it names none
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkRequest request;
    QByteArray method;
    bool synthetic = false;

    QByteArray header(const QByteArray& name) const; // case-insensitive, empty when absent
    // The bytes to read JSON from: the body as sent when it names no charset or UTF-8 (JSON is
    // UTF-8 on this API), otherwise the decoded text re-encoded as UTF-8.
    QByteArray jsonBytes() const;
};

// The most an API reply's body may hold, as much as an inflated gzip reply: past it the call ends
// with the synthetic failure reply instead of growing without end.
inline constexpr qint64 kMaxApiReplyBytes = qint64(64) * 1024 * 1024;

// What to send: the verb, the request with its headers, and either a byte body or a multipart body.
struct HttpSendRequest {
    QByteArray method = "GET";
    QNetworkRequest request;
    QByteArray body;
    // Ownership passes to the client; the multipart lives as long as the network reply.
    QHttpMultiPart* multiPart = nullptr;
    // Called right after the request has been handed to the network, before its headers arrive,
    // e.g. to follow upload progress.
    std::function<void(QNetworkReply*)> onStarted;
    // A file rather than an API reply: its body is neither capped nor held to the time limit; the
    // request's own transfer time-out watches it instead.
    bool fileBody = false;
};

struct DeleteLaterReply {
    void operator()(QNetworkReply* reply) const;
};

// A reply whose status line and headers have arrived (or a synthetic one). The body is read
// afterwards without a time limit.
class HttpStreamedReply {
public:
    HttpStreamedReply() = default;
    HttpStreamedReply(QNetworkReply* live, QByteArray method);
    static HttpStreamedReply synthetic(HttpReply reply);

    int statusCode() const;
    bool isSynthetic() const { return !m_live; }
    // The live network reply (e.g. for download progress), none for a synthetic reply.
    QNetworkReply* networkReply() const { return m_live.get(); }
    QNetworkRequest request() const;

    // Waits for the whole body. A connection that breaks while the body is read becomes the
    // synthetic network-failure reply: a truncated body never passes for a complete one.
    // With a limit (ms) a body that takes longer gives the synthetic time-out reply; with a cap
    // (bytes) a longer body gives the synthetic failure reply, and no more of it is kept.
    QCoro::Task<HttpReply> readAll(int limitMs = -1, qint64 maxBytes = -1);

private:
    std::unique_ptr<QNetworkReply, DeleteLaterReply> m_live;
    QByteArray m_method;
    HttpReply m_synthetic;
};

// The time-limited HTTP client: every request goes through one send operation that waits at most
// the time limit for the reply's headers and turns failures into synthetic JSON replies. A call
// that reads the whole reply keeps the limit over the whole exchange, headers and body:
// time-out 408 {"error": "timeout"}, network failure 503 {"error": "network_error"},
// anything else 500 {"error": "unknown_error"}.
class HttpClientWithTimeout {
public:
    // The limit is fixed when the client is made; the default comes from the timing table.
    explicit HttpClientWithTimeout(int timeLimitMs = defaultTimeLimitMs());

    static int defaultTimeLimitMs();
    int timeLimitMs() const { return m_timeLimitMs; }

    // The process's one network access manager; it takes its TLS settings from the process
    // default (VopaTls::install).
    static QNetworkAccessManager* inner();
    // Releases finished replies and the manager while the application still exists. Qt waits only
    // five seconds for the manager's network thread and leaks it past that, so this runs before the
    // application object goes away, not from its destructor.
    static void shutdown();

    // Never fails: failures come back as synthetic replies. Safe to call on a temporary client.
    QCoro::Task<HttpStreamedReply> send(HttpSendRequest request) const;
    // send() and the whole body within the client's limit, the body capped at kMaxApiReplyBytes
    // (neither for a file body).
    QCoro::Task<HttpReply> sendAndRead(HttpSendRequest request) const;
    // send() and the whole body within one limit (ms): the body gets only the time the headers
    // left, so the request never takes longer than the limit.
    QCoro::Task<HttpReply> sendAndReadWithin(HttpSendRequest request, int limitMs) const;
    QCoro::Task<HttpReply> get(QNetworkRequest request) const;
    QCoro::Task<HttpReply> post(QNetworkRequest request, QByteArray body) const;

    static HttpReply _generateFakeResponse(const QNetworkRequest& request, const QByteArray& method,
                                           int statusCode, const QString& body);

private:
    int m_timeLimitMs;
};
