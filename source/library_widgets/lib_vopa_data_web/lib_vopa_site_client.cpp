/*
 * Sends one HTTP/1.1 request over its own socket and returns the outcome as a value, so a failure
 * is read from the reply's error text. The fetch coroutine owns an exchange object, starts it and
 * waits for its done signal. Socket events fill one buffer, from which first the head and then the
 * body are taken. Success, time limit, socket error and bad data all end in the same finishing
 * step, which closes the socket, undoes the content encoding and signals done. The remaining
 * functions turn configuration maps into headers and fields, encode forms and decode compressed
 * data.
 */
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "platform/vopa_timing.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <brotli/decode.h>
#include <zlib.h>

#include <memory>

namespace {

// zlib inflate; windowBits 15+32 reads gzip and zlib, -15 raw deflate.
std::optional<QByteArray> inflateWith(const QByteArray& data, int windowBits, qint64 maxBytes, bool* truncated) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buf[32768];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Runs until zlib reports the end of the stream. Output is taken in blocks of up to 32768
    // bytes, so a small input that expands greatly is stopped by the cap below and not by memory.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            return std::nullopt;
        }
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        // The cap is tested after the append, so out can pass maxBytes by at most one block before
        // the result is dropped. A negative maxBytes means no cap.
        if (maxBytes >= 0 && out.size() > maxBytes) {
            inflateEnd(&zs);
            if (truncated)
                *truncated = true;
            return std::nullopt;
        }
        // Spare room in the output block shows that zlib has nothing pending, so with no input
        // left the stream is cut short. The check after the loop then returns none and discards
        // the partial output.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            break; // input ended before the stream did
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Decodes a brotli stream under the same cap and truncated rules as inflateWith. The whole input
// is offered at once, so a decoder that asks for more input has met a cut stream, and the result
// is none.
std::optional<QByteArray> brotliDecode(const QByteArray& data, qint64 maxBytes, bool* truncated) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st)
        return std::nullopt;
    QByteArray out;
    size_t availIn = size_t(data.size());
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data.constData());
    uint8_t buf[32768];
    BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t availOut = sizeof buf;
        uint8_t* nextOut = buf;
        // The decoder advances nextIn and lowers availIn itself, so each round continues where the
        // last one stopped; only the output block is reset.
        rc = BrotliDecoderDecompressStream(st, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buf), qsizetype(sizeof buf - availOut));
        if (maxBytes >= 0 && out.size() > maxBytes) {
            BrotliDecoderDestroyInstance(st);
            if (truncated)
                *truncated = true;
            return std::nullopt;
        }
    }
    BrotliDecoderDestroyInstance(st);
    if (rc != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}

// Accepts the visible ASCII characters 33 to 126 except the colon. A header name holding a blank,
// a control character or a byte above 126 is therefore not sent.
bool isTokenChar(char c) { return c > 32 && c < 127 && c != ':'; }

// One request on one connection (HTTP/1.1, Connection: close).
class SiteExchange : public QObject {
    Q_OBJECT
public:
    SiteExchange(VopaSiteRequest request, QObject* parent = nullptr) : QObject(parent), m_req(std::move(request)) {}

    void start();
    // Filled in while the exchange runs and complete once done() is emitted; vopaSiteFetch then
    // moves it out.
    VopaSiteReply reply;

signals:
    void done();

private:
    void onReadable();
    void finish(const QString& error = {});
    bool parseHead();
    bool parseBody(bool closed);

    VopaSiteRequest m_req;
    QSslSocket m_socket{this};
    QTimer m_timer{this};
    // Bytes received but not yet consumed: the head until parseHead removes it, then body bytes or
    // chunks that are still incomplete.
    QByteArray m_buffer;
    bool m_headDone = false;
    // Set once by finish(). Later events and parse calls test it, so the first outcome stands.
    bool m_finished = false;
    bool m_chunked = false;
    // Body length from Content-Length. -1 means unknown, and then the body runs until the
    // connection closes.
    qint64 m_length = -1;
    QByteArray m_body;
};

// Builds the complete request, connects the handlers and opens the connection. It returns at once;
// the outcome comes through done().
void SiteExchange::start() {
    reply.url = m_req.url;
    const QUrl& url = m_req.url;
    const bool tls = url.scheme() == QLatin1String("https");
    if ((!tls && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(QStringLiteral("not an http or https address")); });
        return;
    }
    const int timeout = m_req.timeoutMs >= 0 ? m_req.timeoutMs : VopaTiming::ms("site.request", 30000);
    // Single-shot and not restarted when data arrives, so the limit covers the whole exchange from
    // connecting to the last body byte.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this, timeout] {
        reply.timedOut = true;
        finish(QStringLiteral("time limit of %1 ms passed").arg(timeout));
    });
    m_timer.start(timeout);

    QByteArray payload = m_req.body;
    // A form takes precedence over a raw body, even when its field list is empty.
    if (m_req.form)
        payload = vopaFormEncode(*m_req.form);
    // The request line carries only the encoded path and query; a fragment is not sent. An address
    // with no path but the query a=1 asks for "/?a=1".
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = m_req.method + ' ' + target + " HTTP/1.1\r\n";
    bool hasHost = false, hasLength = false, hasConnection = false;
    for (const auto& [name, value] : std::as_const(m_req.headers)) {
        hasHost |= name.compare("Host", Qt::CaseInsensitive) == 0;
        hasLength |= name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        hasConnection |= name.compare("Connection", Qt::CaseInsensitive) == 0;
    }
    if (!hasHost) {
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // The port is named only when it differs from the scheme's default: 8443 under https is
        // appended to the host, 443 is not. QUrl gives -1 when the address has no port.
        if (url.port() > 0 && url.port() != (tls ? 443 : 80))
            host += ':' + QByteArray::number(url.port());
        head += "Host: " + host + "\r\n";
    }
    for (const auto& [name, value] : std::as_const(m_req.headers)) {
        // A line break in a header would start a header of its own.
        if (name.isEmpty() || value.contains('\r') || value.contains('\n') ||
            !std::all_of(name.begin(), name.end(), isTokenChar))
            continue;
        head += name + ": " + value + "\r\n";
    }
    // An empty POST still gets "Content-Length: 0", which tells the server that no body follows.
    if (!hasLength && (!payload.isEmpty() || m_req.method == "POST"))
        head += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n";
    if (!hasConnection)
        head += "Connection: close\r\n";
    head += "\r\n";
    // The handlers below capture this by copy, because they run after start() has returned.
    const QByteArray wire = head + payload;

    connect(&m_socket, &QIODevice::readyRead, this, &SiteExchange::onReadable);
    // The close can be the regular end of a body of unknown length, so the last bytes are read and
    // parsed before the outcome is decided. If parseHead() has already finished with an error of
    // its own, the finish() call here changes nothing.
    connect(&m_socket, &QAbstractSocket::disconnected, this, [this] {
        m_buffer += m_socket.readAll();
        if (!m_headDone) {
            if (!parseHead()) {
                finish(m_headDone ? QString() : QStringLiteral("connection closed before the reply"));
                return;
            }
        }
        if (!parseBody(true))
            finish(QStringLiteral("connection closed inside the body"));
    });
    // Ending on a remote close here would lose a reply that is delimited by that close.
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // the disconnected handler reads what came
        finish(m_socket.errorString());
    });
    // Any TLS error ends the exchange with the first error as its text; none is ignored.
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        finish(QStringLiteral("TLS: ") + (errors.isEmpty() ? QString() : errors.first().errorString()));
    });
    if (tls) {
        // The request is written only once the handshake is complete. A TLS error ends the
        // exchange first and removes this connection.
        connect(&m_socket, &QSslSocket::encrypted, this, [this, wire] { m_socket.write(wire); });
        m_socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        connect(&m_socket, &QAbstractSocket::connected, this, [this, wire] { m_socket.write(wire); });
        m_socket.connectToHost(url.host(), quint16(url.port(80)));
    }
}

void SiteExchange::onReadable() {
    if (m_finished)
        return;
    m_buffer += m_socket.readAll();
    if (!m_headDone && !parseHead())
        return;
    // The result can be ignored, since parseBody returns false only when it is told that the
    // connection has closed.
    parseBody(false);
}

// Takes the reply head off the buffer and sets how the body is delimited. False means either that
// more data is needed or that finish() was called with an error; m_finished tells the two apart.
bool SiteExchange::parseHead() {
    while (!m_headDone) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > 256 * 1024)
                finish(QStringLiteral("reply head too long"));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. After the removal the buffer starts at the first body byte, or at the next head
        // after an interim reply.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QByteArray status = lines.first().trimmed();
        const QList<QByteArray> parts = status.split(' ');
        bool ok = false;
        const int code = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!status.startsWith("HTTP/") || !ok) {
            finish(QStringLiteral("no HTTP status line"));
            return false;
        }
        if (code >= 100 && code < 200)
            continue; // an interim reply; the real one follows
        reply.replied = true;
        reply.status = code;
        // The reason is what follows the second blank: "HTTP/1.1 404 Not Found" gives "Not Found".
        // Without a second blank the search yields -1 and mid(0) would return the whole line, so
        // the reason is cleared just below.
        reply.reason = status.mid(status.indexOf(' ', status.indexOf(' ') + 1) + 1);
        if (parts.size() < 3)
            reply.reason.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            reply.headers.append({name, value});
            // Cookies are collected separately because header() returns only the first line of a
            // name, while a reply may set several.
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                reply.setCookies.append(value);
        }
        m_headDone = true;
        m_chunked = reply.header("Transfer-Encoding").toLower().contains("chunked");
        const QByteArray length = reply.header("Content-Length");
        // Chunked transfer wins over Content-Length. A length that is unreadable or negative
        // counts as unknown.
        if (!m_chunked && !length.isEmpty()) {
            m_length = length.toLongLong(&ok);
            if (!ok || m_length < 0)
                m_length = -1;
        }
        // These replies carry no body, even when Content-Length states the size one would have
        // had, so zero replaces it.
        if (m_req.method == "HEAD" || code == 204 || code == 304)
            m_length = 0;
    }
    return true;
}

// Moves what has arrived into the body; finishes when the body is complete. False when the
// connection closed before a body of known length was complete.
bool SiteExchange::parseBody(bool closed) {
    if (m_finished)
        return true;
    if (m_chunked) {
        // Takes as many complete chunks as the buffer holds. For "5\r\nhello\r\n" eol is 1 and the
        // size 5, so 1 + 2 + 5 + 2 = 10 bytes must be present; "hello" goes to the body and all 10
        // are removed.
        for (;;) {
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0)
                break;
            bool ok = false;
            QByteArray sizeText = m_buffer.left(eol);
            // Anything after a semicolon is a chunk extension and is not part of the hexadecimal
            // size.
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                sizeText.truncate(semi);
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                finish(QStringLiteral("bad chunk"));
                return true;
            }
            // The zero chunk ends the body; trailer lines after it are not read.
            if (size == 0) {
                finish();
                return true;
            }
            // A partial chunk stays in the buffer whole, size line included, and is parsed again
            // when more data has come.
            if (m_buffer.size() < eol + 2 + size + 2)
                break;
            m_body += m_buffer.mid(eol + 2, size);
            m_buffer.remove(0, eol + 2 + size + 2);
            if (m_req.maxBytes >= 0 && m_body.size() > m_req.maxBytes) {
                reply.truncated = true;
                finish(QStringLiteral("body beyond %1 bytes").arg(m_req.maxBytes));
                return true;
            }
        }
        return !closed;
    }
    m_body += m_buffer;
    m_buffer.clear();
    if (m_req.maxBytes >= 0 && m_body.size() > m_req.maxBytes) {
        reply.truncated = true;
        finish(QStringLiteral("body beyond %1 bytes").arg(m_req.maxBytes));
        return true;
    }
    // Bytes beyond the stated length are dropped.
    if (m_length >= 0 && m_body.size() >= m_length) {
        m_body.truncate(m_length);
        finish();
        return true;
    }
    // A close is an error when the length was known and not reached; with an unknown length it
    // completes the body.
    if (closed) {
        if (m_length >= 0)
            return false;
        finish();
    }
    return true;
}

// The single end of every exchange; only the first call counts. On an error the body received so
// far is still handed back, without its content encoding being removed.
void SiteExchange::finish(const QString& error) {
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    // Disconnecting comes before abort(), whose own signals would otherwise run the handlers of
    // this object again.
    m_socket.disconnect(this);
    m_socket.abort();
    reply.error = error;
    reply.rawBody = m_body;
    reply.body = m_body;
    if (error.isEmpty()) {
        // Codings apply in the order listed; they are removed last first.
        QList<QByteArray> codings = reply.header("Content-Encoding").toLower().split(',');
        // For "gzip, br" brotli is undone first and gzip second. The size cap applies to each
        // step's output, and a failed step leaves reply.body as the step before it produced it.
        for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
            const QByteArray coding = it->trimmed();
            if (coding.isEmpty() || coding == "identity")
                continue;
            const std::optional<QByteArray> decoded =
                vopaDecodeContent(coding, reply.body, m_req.maxBytes, &reply.truncated);
            if (!decoded) {
                reply.error = QStringLiteral("cannot decode content encoding %1").arg(QString::fromLatin1(coding));
                break;
            }
            reply.body = *decoded;
        }
    }
    // done() is emitted from a later turn of the event loop, after the handler that called
    // finish() has returned and after the fetch has begun to wait.
    QTimer::singleShot(0, this, &SiteExchange::done);
}

} // namespace

// Names are compared without regard to case and the first match wins; an absent header gives an
// empty value.
QByteArray VopaSiteReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString VopaSiteReply::charset(const std::optional<QLocale>& windowLocale) const {
    return pageCharset(contentType(), body, windowLocale);
}

QString VopaSiteReply::charset() const { return charset(cachedWindowLocale()); }

QString VopaSiteReply::text(const std::optional<QLocale>& windowLocale) const {
    return decodeBody(body, charset(windowLocale));
}

QString VopaSiteReply::text() const { return text(cachedWindowLocale()); }

QByteArray VopaSiteReply::htmlBytes() const { return utf8Body(body, charset()); }

QByteArray vopaFormEncode(const VopaFormFields& form) {
    QByteArray out;
    for (const auto& [key, value] : form) {
        if (!out.isEmpty())
            out += '&';
        // Blanks are exempted from percent encoding so that they can become '+', while a real plus
        // sign is already %2B by then: "a b+c" becomes "a+b%2Bc".
        out += key.toUtf8().toPercentEncoding(" ").replace(' ', '+');
        out += '=';
        out += value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    }
    return out;
}

// *truncated is only ever set, never cleared, so the caller must pass it in as false; a leftover
// true would suppress the raw deflate attempt.
std::optional<QByteArray> vopaDecodeContent(const QByteArray& coding, const QByteArray& data, qint64 maxBytes,
                                            bool* truncated) {
    const QByteArray c = coding.trimmed().toLower();
    if (c.isEmpty() || c == "identity")
        return data;
    if (c == "gzip" || c == "x-gzip")
        return inflateWith(data, 15 + 16, maxBytes, truncated);
    if (c == "deflate") {
        // The name says zlib; some servers send raw deflate under it.
        if (auto z = inflateWith(data, 15, maxBytes, truncated))
            return z;
        // The zlib attempt hit the cap, so the data was valid zlib and a raw attempt makes no
        // sense.
        if (truncated && *truncated)
            return std::nullopt;
        return inflateWith(data, -15, maxBytes, truncated);
    }
    if (c == "br")
        return brotliDecode(data, maxBytes, truncated);
    return std::nullopt;
}

// Members that are not strings are skipped, and anything but an object gives an empty list.
VopaHeaderList vopaHeadersFrom(const nlohmann::ordered_json& map) {
    VopaHeaderList out;
    if (!map.is_object())
        return out;
    for (const auto& [key, value] : map.items())
        if (value.is_string())
            out.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value.get<std::string>())});
    return out;
}

// Unlike the headers, values that are not strings are kept as their JSON text: 5 becomes "5" and
// true becomes "true".
VopaFormFields vopaFieldsFrom(const nlohmann::ordered_json& map) {
    VopaFormFields out;
    if (!map.is_object())
        return out;
    for (const auto& [key, value] : map.items())
        out.append({QString::fromStdString(key),
                    value.is_string() ? QString::fromStdString(value.get<std::string>())
                                      : QString::fromStdString(value.dump())});
    return out;
}

QCoro::Task<VopaSiteReply> vopaSiteFetch(VopaSiteRequest request) {
    auto exchange = std::make_unique<SiteExchange>(std::move(request));
    // Starting before the wait begins loses no signal, because finish() defers done() to the event
    // loop.
    exchange->start();
    co_await qCoro(exchange.get(), &SiteExchange::done);
    VopaSiteReply reply = std::move(exchange->reply);
    // The query is left out of the logged address; the caller finds the failure in reply.error.
    if (!reply.error.isEmpty())
        zorvDebugPrint(QStringLiteral("site request %1: %2").arg(reply.url.toString(QUrl::RemoveQuery), reply.error),
                       QStringLiteral("vopaSiteFetch()"));
    co_return reply;
}

QCoro::Task<VopaSiteReply> vopaSiteGet(QString url, VopaHeaderList headers) {
    VopaSiteRequest request;
    request.url = QUrl(url);
    request.headers = std::move(headers);
    co_return co_await vopaSiteFetch(std::move(request));
}

// start() adds no Content-Type, so the form's type has to be among the headers given here.
QCoro::Task<VopaSiteReply> vopaSitePost(QString url, VopaHeaderList headers, VopaFormFields form) {
    VopaSiteRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.headers = std::move(headers);
    request.form = std::move(form);
    co_return co_await vopaSiteFetch(std::move(request));
}

#include "lib_vopa_site_client.moc"
