/*
 * Sends HTTP requests over one shared QNetworkAccessManager and reports failures as ordinary
 * replies. send() starts a request and waits for its headers; the HttpStreamedReply it returns
 * holds either the live reply or a made-up one, and readAll() then takes the body under time and
 * size limits. sendAndRead() and sendAndReadWithin() join both steps. A timeout becomes status
 * 408, a connection failure 503 and other failures 500, each with a short JSON body. shutdown()
 * destroys the manager with its replies, which waiting coroutines notice through their QPointer
 * guards.
 */
#include "lib_data/http_helpers/httpClientWithTimeout.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <limits>

#include <QCoroNetworkReply>
#include <QCoroTimer>

namespace {

QString headersText(const QNetworkRequest& request) {
    QStringList parts;
    for (const QByteArray& name : request.rawHeaderList()) {
        // Bearer keys and cookies are secrets: the line names them but never shows them.
        const bool secret = name.compare("authorization", Qt::CaseInsensitive) == 0 ||
                            name.compare("cookie", Qt::CaseInsensitive) == 0;
        parts << QString::fromLatin1(name) + QStringLiteral(": ") +
                     (secret ? QStringLiteral("***") : QString::fromLatin1(request.rawHeader(name)));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString urlText(const QNetworkRequest& request) { return request.url().toString(QUrl::RemoveUserInfo); }

// Socket-level failures (refused, reset, host not found, TLS, proxy) against everything else.
bool isNetworkFailure(QNetworkReply::NetworkError error) {
    // Qt's ContentNotFoundError, set for a 404, is 203 and lies above this range, so such a reply
    // keeps its own status and body. OperationCanceledError, which abort() sets, is 5 and lies
    // inside it.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The charset parameter without surrounding quotes, empty when there is none: text/html;
// Charset="UTF-8" gives UTF-8. The parameter's name is matched in any letter case, and the value
// keeps its own.
QByteArray charsetOf(const QByteArray& contentType) {
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray value = part.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// Without a charset, or with one that Qt cannot decode, each byte becomes one Latin-1 character.
// UTF-8 text sent without a charset is therefore garbled here, which is why jsonBytes() goes back
// to the raw bytes.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

HttpReply completeReply(QNetworkReply* reply, const QByteArray& method, QByteArray body) {
    HttpReply out;
    out.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.bodyBytes = std::move(body);
    out.headers = reply->rawHeaderPairs();
    out.request = reply->request();
    out.method = method;
    // Must come last: it reads the bytes and the Content-Type header that the lines above have
    // just stored.
    out.body = decodeBody(out.bodyBytes, out.header("Content-Type"));
    return out;
}

HttpReply networkFailure(const QNetworkRequest& request, const QByteArray& method, const QString& why) {
    zorvDebugPrint(QStringLiteral("네트워크 오류: ") + urlText(request) + QStringLiteral(" | 내용: ") + why);
    return HttpClientWithTimeout::_generateFakeResponse(request, method, 503,
                                                        QStringLiteral(R"({"error": "network_error"})"));
}

HttpReply timeoutReply(const QNetworkRequest& request, const QByteArray& method) {
    zorvDebugPrint(QStringLiteral("서버 응답 없음 (Timeout): ") + urlText(request) + QLatin1Char(' ') +
                   QString::fromLatin1(method) + QLatin1Char(' ') + headersText(request));
    return HttpClientWithTimeout::_generateFakeResponse(request, method, 408, QStringLiteral(R"({"error": "timeout"})"));
}

HttpReply otherFailure(const QNetworkRequest& request, const QByteArray& method, const QString& why) {
    zorvDebugPrint(QStringLiteral("기타 오류: ") + urlText(request) + QStringLiteral(" | 내용: ") + why);
    return HttpClientWithTimeout::_generateFakeResponse(request, method, 500,
                                                        QStringLiteral(R"({"error": "unknown_error"})"));
}

HttpReply tooLarge(const QNetworkRequest& request, const QByteArray& method, qint64 maxBytes) {
    return otherFailure(request, method, QStringLiteral("the reply's body passes %1 MiB").arg(maxBytes >> 20));
}

// What the network layer may hold for a capped read before it is taken.
constexpr qint64 kCappedReadBuffer = 1024 * 1024;

// Qt does not take ownership of a multipart body, and it must outlive the transfer. Its parent
// becomes the reply, which deletes it along with itself, and the request's pointer is cleared
// because it no longer owns it.
QNetworkReply* issue(QNetworkAccessManager* nam, HttpSendRequest& send) {
    QNetworkReply* reply = nullptr;
    if (send.multiPart) {
        reply = nam->sendCustomRequest(send.request, send.method, send.multiPart);
        send.multiPart->setParent(reply);
        send.multiPart = nullptr;
    } else if (send.method == "GET") {
        reply = nam->get(send.request);
    } else if (send.method == "POST") {
        reply = nam->post(send.request, send.body);
    } else {
        reply = nam->sendCustomRequest(send.request, send.method, send.body);
    }
    return reply;
}

// A request that fails before any status line never gets the attribute, so a finished reply also
// ends the wait.
bool headersArrived(QNetworkReply* reply) {
    return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// JSON bytes in UTF-8: the raw body when the charset is missing or already UTF-8, else the decoded
// text encoded again.
QByteArray HttpReply::jsonBytes() const {
    const QByteArray charset = charsetOf(header("Content-Type")).toLower();
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return bodyBytes;
    return body.toUtf8();
}

// Deletion is left to the event loop, since Qt forbids deleting a reply directly inside a slot of
// its finished signal.
void DeleteLaterReply::operator()(QNetworkReply* reply) const {
    if (reply)
        reply->deleteLater();
}

HttpStreamedReply::HttpStreamedReply(QNetworkReply* live, QByteArray method)
    : m_live(live), m_method(std::move(method)) {}

// Leaves m_live null, and that null is what makes the other methods answer from m_synthetic.
HttpStreamedReply HttpStreamedReply::synthetic(HttpReply reply) {
    HttpStreamedReply out;
    out.m_synthetic = std::move(reply);
    return out;
}

int HttpStreamedReply::statusCode() const {
    return m_live ? m_live->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : m_synthetic.statusCode;
}

QNetworkRequest HttpStreamedReply::request() const {
    return m_live ? m_live->request() : m_synthetic.request;
}

// A live reply can be read once: it moves out of this object, and later calls here, statusCode()
// included, see only m_synthetic. A negative limitMs means no time limit, a negative maxBytes no
// size limit.
QCoro::Task<HttpReply> HttpStreamedReply::readAll(int limitMs, qint64 maxBytes) {
    if (!m_live)
        co_return m_synthetic;
    // Hold the reply in the frame: the caller may drop this object while we wait.
    std::unique_ptr<QNetworkReply, DeleteLaterReply> live = std::move(m_live);
    // Copied for the same reason as the reply is held: no member may be touched after the first
    // wait.
    const QByteArray method = m_method;
    QNetworkReply* raw = live.get();
    QPointer<QNetworkReply> guard = raw;
    const QNetworkRequest sent = raw->request();
    QElapsedTimer clock;
    clock.start();

    if (maxBytes >= 0) {
        // A length past the cap is refused before a byte of it is read.
        const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
        // A reply that declares no length passes here and is caught by the count in take()
        // instead.
        if (declared.isValid() && declared.toLongLong() > maxBytes) {
            raw->abort();
            co_return tooLarge(sent, method, maxBytes);
        }
    }

    // The body is taken as it comes, so a cap is seen as soon as it is passed.
    QList<QByteArray> chunks;
    qint64 held = 0;
    bool overCap = false;
    const auto take = [&] {
        while (guard && !overCap && raw->bytesAvailable() > 0) {
            // Asks for at most one byte more than the cap allows, enough to prove it was passed.
            // With a cap of 10, 8 held and 5 waiting, it reads 3, held becomes 11 and the chunk is
            // dropped.
            QByteArray chunk = raw->read(maxBytes < 0 ? raw->bytesAvailable() : std::min(raw->bytesAvailable(), maxBytes - held + 1));
            held += chunk.size();
            overCap = maxBytes >= 0 && held > maxBytes;
            // An empty chunk means the read gave nothing, and without this break the loop could
            // spin on it.
            if (chunk.isEmpty() || overCap)
                break;
            chunks.append(std::move(chunk));
        }
    };

    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // New data or the end restarts the timer at zero, so the single wait below wakes for data, end
    // or time limit alike.
    QObject::connect(raw, &QIODevice::readyRead, &wake, [&wake] { wake.start(0); });
    QObject::connect(raw, &QNetworkReply::finished, &wake, [&wake] { wake.start(0); });
    bool timedOut = false;
    for (;;) {
        take();
        if (!guard || overCap || raw->isFinished())
            break;
        // The limit covers the whole body, counted from the start of this call, and is not renewed
        // by each chunk.
        const qint64 left = limitMs < 0 ? std::numeric_limits<int>::max() : limitMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        wake.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        co_await qCoro(wake).waitForTimeout();
    }
    if (!guard) {
        // The reply is already destroyed, so the pointer is given up without a deleteLater() on
        // freed memory.
        live.release();
        co_return networkFailure(sent, method, QStringLiteral("reply destroyed"));
    }
    // This last take can itself pass the cap, so overCap is tested after it.
    take();
    if (overCap) {
        raw->abort();
        chunks.clear();
        co_return tooLarge(sent, method, maxBytes);
    }
    if (timedOut) {
        // Abandoned: nobody waits for it any more.
        raw->abort();
        co_return timeoutReply(sent, method);
    }
    // The branches that call abort() have returned by now; its error would otherwise be read here
    // as a network failure. A connection lost in mid-body ends here as 503, and the part already
    // read is dropped.
    if (isNetworkFailure(raw->error()))
        co_return networkFailure(raw->request(), method, raw->errorString());
    QByteArray body;
    if (chunks.size() == 1) {
        body = std::move(chunks.first());
    } else {
        // Without an overrun, held is exactly the sum of the chunks, so one allocation is enough.
        // With no chunks the body stays empty.
        body.reserve(held);
        for (const QByteArray& chunk : std::as_const(chunks))
            body.append(chunk);
    }
    chunks.clear();
    co_return completeReply(raw, method, std::move(body));
}

HttpClientWithTimeout::HttpClientWithTimeout(int timeLimitMs) : m_timeLimitMs(timeLimitMs) {}

int HttpClientWithTimeout::defaultTimeLimitMs() { return VopaTiming::ms("http.replyHeaders", 30000); }

namespace {
// A QPointer turns null when the manager is deleted, by the application or by shutdown(), so
// inner() then makes a new one instead of using a dead pointer.
QPointer<QNetworkAccessManager>& sharedManager() {
    static QPointer<QNetworkAccessManager> nam;
    return nam;
}
} // namespace

QNetworkAccessManager* HttpClientWithTimeout::inner() {
    QPointer<QNetworkAccessManager>& nam = sharedManager();
    if (!nam)
        nam = new QNetworkAccessManager(QCoreApplication::instance());
    return nam;
}

void HttpClientWithTimeout::shutdown() {
    // Replies handed to deleteLater hold their halves in the network thread until deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<QNetworkAccessManager>& nam = sharedManager();
    if (!nam)
        return;
    // The manager is the parent of its replies, so this finds those still open. Aborting them
    // makes them finish, and the second round of deferred deletes clears those released in
    // response.
    const auto replies = nam->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete nam.data();
}

HttpReply HttpClientWithTimeout::_generateFakeResponse(const QNetworkRequest& request, const QByteArray& method,
                                                       int statusCode, const QString& body) {
    HttpReply reply;
    reply.statusCode = statusCode;
    reply.bodyBytes = body.toUtf8();
    reply.body = body;
    reply.headers = {{QByteArray("Content-Type"), QByteArray("application/json")}};
    reply.request = request;
    reply.method = method;
    // Tells this reply from a real one of the same status, as a server can send 503 or 408 itself.
    reply.synthetic = true;
    return reply;
}

QCoro::Task<HttpStreamedReply> HttpClientWithTimeout::send(HttpSendRequest request) const {
    // Copied before the first wait, so the client object may go away meanwhile.
    const int limitMs = m_timeLimitMs;
    const QByteArray method = request.method;
    const QNetworkRequest sent = request.request;

    QNetworkReply* raw = issue(inner(), request);
    // Set before the first byte comes: the network thread then holds back what is not taken yet
    // instead of queueing all of it for us.
    if (!request.fileBody)
        raw->setReadBufferSize(kCappedReadBuffer);
    std::unique_ptr<QNetworkReply, DeleteLaterReply> reply(raw);
    QPointer<QNetworkReply> guard = raw;
    // Called before any wait, so the callback can connect to the reply before its signals arrive.
    // Ownership stays here.
    if (request.onStarted)
        request.onStarted(raw);

    bool arrived = headersArrived(raw);
    if (!arrived) {
        // Headers, an early finish or the limit, whichever comes first, fire the one timer.
        QTimer wake;
        wake.setSingleShot(true);
        // A coarse timer may fire 5% late, past an answer that came just after the limit.
        wake.setTimerType(Qt::PreciseTimer);
        const auto onHeaders = QObject::connect(raw, &QNetworkReply::metaDataChanged, &wake, [&wake] { wake.start(0); });
        const auto onFinish = QObject::connect(raw, &QNetworkReply::finished, &wake, [&wake] { wake.start(0); });
        // If neither signal comes, the timer fires at the limit; a signal restarts it at zero.
        wake.start(limitMs);
        co_await qCoro(wake).waitForTimeout();
        if (!guard) {
            reply.release();
            co_return HttpStreamedReply::synthetic(networkFailure(sent, method, QStringLiteral("reply destroyed")));
        }
        QObject::disconnect(onHeaders);
        QObject::disconnect(onFinish);
        // The reply's state is asked again, not which signal fired, so headers that arrive
        // together with the limit still count.
        arrived = headersArrived(raw);
    }

    if (!arrived) {
        // Abandoned: nobody waits for it any more.
        raw->abort();
        co_return HttpStreamedReply::synthetic(timeoutReply(sent, method));
    }

    // Any HTTP status counts as an answer, 404 and 500 included. Errors that strike while the body
    // is still coming are left to readAll().
    if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_return HttpStreamedReply(reply.release(), method);

    if (isNetworkFailure(raw->error()))
        co_return HttpStreamedReply::synthetic(networkFailure(sent, method, raw->errorString()));

    // Finished without a status and outside the network range, for example with an unknown URL
    // scheme.
    co_return HttpStreamedReply::synthetic(otherFailure(sent, method, raw->errorString()));
}

QCoro::Task<HttpReply> HttpClientWithTimeout::sendAndRead(HttpSendRequest request) const {
    if (request.fileBody) {
        HttpStreamedReply streamed = co_await send(std::move(request));
        co_return co_await streamed.readAll();
    }
    co_return co_await sendAndReadWithin(std::move(request), m_timeLimitMs);
}

QCoro::Task<HttpReply> HttpClientWithTimeout::sendAndReadWithin(HttpSendRequest request, int limitMs) const {
    QElapsedTimer elapsed;
    elapsed.start();
    // Read before the request is moved into send() on the next line.
    const qint64 cap = request.fileBody ? -1 : kMaxApiReplyBytes;
    HttpStreamedReply streamed = co_await send(std::move(request));
    if (streamed.isSynthetic())
        co_return co_await streamed.readAll();
    // The body gets what the headers left over: with a limit of 30000 ms and headers after 2000
    // ms, 28000 remain. The floor of 1 matters because readAll() takes a negative limit as no
    // limit at all.
    co_return co_await streamed.readAll(int(std::max<qint64>(1, limitMs - elapsed.elapsed())), cap);
}

// Not a coroutine itself: it passes on the task of sendAndRead(), whose frame owns the request by
// value.
QCoro::Task<HttpReply> HttpClientWithTimeout::get(QNetworkRequest request) const {
    HttpSendRequest send;
    send.method = "GET";
    send.request = std::move(request);
    return sendAndRead(std::move(send));
}

QCoro::Task<HttpReply> HttpClientWithTimeout::post(QNetworkRequest request, QByteArray body) const {
    HttpSendRequest send;
    send.method = "POST";
    send.request = std::move(request);
    send.body = std::move(body);
    return sendAndRead(std::move(send));
}
