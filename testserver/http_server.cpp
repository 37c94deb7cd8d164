/*
 * Serves HTTP/1.1 over TLS on the loopback address, with scripted faults for testing how clients
 * cope. Bytes go from onReadable() into a buffer for the connection, tryParse() cuts complete
 * requests out of it, and dispatch() records each one, announces it, takes a fault and gets a
 * response from answer(). send() then writes that response, or hands over to flood() or trickle()
 * when the fault asks for it. WebSocket upgrades leave this path early and pass to a
 * QWebSocketServer. Routes, body forms and faults are looked up by path when a request is handled,
 * so they can be changed while the server is listening.
 */
#include "testserver/http_server.h"

#include <QTimer>
#include <QWebSocketServer>

#include <algorithm>
#include <memory>

namespace vts {

struct HttpServer::Conn {
    // Bytes received but not yet parsed; it can hold part of a request or several in a row.
    QByteArray buffer;
    bool upgraded = false;
};

HttpServer::HttpServer(QByteArray name, QObject* parent) : QObject(parent), m_name(std::move(name)) {
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QSslConfiguration& tls, quint16 port) {
    m_server.setSslConfiguration(tls);
    m_server.setHandshakeTimeout(5000);
    // Binds to loopback only; with port 0 the system picks a free port, which port() reports
    // afterwards.
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const { return m_server.serverPort(); }

void HttpServer::close() {
    m_server.close();
    // The sockets are copied out and the map is emptied first. Each is then disconnected from this
    // object before abort(), so the closing signal can't re-enter the handlers while the loop
    // runs.
    const auto sockets = m_conns.keys();
    m_conns.clear();
    for (QSslSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void HttpServer::route(const QByteArray& method, const QString& path, HttpHandler handler) {
    // Registering the same method and path again replaces the old handler, so a test can override
    // a default.
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const Route& r) { return r.method == method && r.path == path; }),
                   m_routes.end());
    m_routes.append({method, path, std::move(handler)});
}

void HttpServer::routePrefix(const QByteArray& method, const QString& prefix, HttpHandler handler) {
    m_prefixRoutes.append({method, prefix, std::move(handler)});
    // Longest first, so "/a/b/" is tried before "/a/". The stable sort keeps registration order
    // among prefixes of equal length, where the earlier one wins.
    std::stable_sort(m_prefixRoutes.begin(), m_prefixRoutes.end(),
                     [](const Route& a, const Route& b) { return a.path.size() > b.path.size(); });
}

void HttpServer::expect(const QString& path, BodyForm form, QStringList required) {
    m_forms.insert(path, RouteForm{form, std::move(required)});
}

void HttpServer::setWebSocketPath(const QString& path, QWebSocketServer* ws) {
    m_wsPath = path;
    m_ws = ws;
}

// Queues the fault as many times as asked; each matching request uses up one entry.
void HttpServer::injectFault(const QString& path, const HttpFault& fault, int times) {
    auto& q = m_faults[path];
    for (int i = 0; i < times; ++i)
        q.push_back(fault);
}

void HttpServer::clearFaults() { m_faults.clear(); }

QList<HttpRequest> HttpServer::requestsTo(const QString& path) const {
    QList<HttpRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

std::optional<HttpFault> HttpServer::takeFault(const QString& path) {
    // Faults for the exact path go before those for "*", and a request takes at most one.
    for (const QString& key : {path, QStringLiteral("*")}) {
        auto it = m_faults.find(key);
        if (it != m_faults.end() && !it->empty()) {
            HttpFault f = it->front();
            it->pop_front();
            return f;
        }
    }
    return std::nullopt;
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* tcp = m_server.nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(tcp);
        if (!socket) {
            tcp->deleteLater();
            continue;
        }
        m_conns.insert(socket, std::make_shared<Conn>());
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            // Schedules deletion only while the socket is still in the map, meaning this server
            // still owns it.
            if (m_conns.remove(socket))
                socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no new signal is certain to
        // come for it.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void HttpServer::onReadable(QSslSocket* socket) {
    auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    // Holding a shared pointer keeps the buffer alive if parsing aborts the socket and its map
    // entry is removed.
    std::shared_ptr<Conn> conn = *it;
    if (conn->upgraded)
        return;
    // Peek first: a websocket upgrade must reach QWebSocketServer with its handshake unread.
    if (m_ws && !m_wsPath.isEmpty()) {
        const QByteArray head = socket->peek(8192);
        const int end = head.indexOf("\r\n\r\n");
        // The head is still incomplete. Its bytes stay unread in the socket, so the next readyRead
        // can peek at the whole of it.
        if (end < 0 && conn->buffer.isEmpty())
            return;
        // A non-empty buffer means that part of a request was already read, so the peeked bytes
        // don't start a new one.
        if (end >= 0 && conn->buffer.isEmpty()) {
            const QByteArray lower = head.left(end).toLower();
            const QByteArray firstLine = head.left(head.indexOf("\r\n"));
            const QList<QByteArray> parts = firstLine.split(' ');
            if (lower.contains("upgrade: websocket") && parts.size() >= 2 &&
                QUrl(QString::fromUtf8(parts[1])).path() == m_wsPath) {
                conn->upgraded = true;
                // This server's handlers must be gone before the handover, or they would read the
                // WebSocket's frames as HTTP.
                socket->disconnect(this);
                m_conns.remove(socket);
                m_ws->handleConnection(socket);
                return;
            }
        }
    }
    conn->buffer.append(socket->readAll());
    // One read may complete several requests, so parsing goes on until too few bytes are left.
    while (tryParse(socket, *conn)) {
    }
}

bool HttpServer::tryParse(QSslSocket* socket, Conn& conn) {
    const int headEnd = conn.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = conn.buffer.left(headEnd);
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        socket->abort();
        return false;
    }
    HttpRequest req;
    req.peer = m_name;
    req.method = requestLine[0];
    const QUrl url(QString::fromUtf8(requestLine[1]));
    req.path = url.path();
    req.query = QUrlQuery(url);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = req.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line ending the head: with headEnd 100 and a length of 20, the buffer
    // needs 124 bytes. Until then nothing is removed, and the head is parsed again on the next
    // read.
    if (conn.buffer.size() < headEnd + 4 + length)
        return false;
    req.rawBody = conn.buffer.mid(headEnd + 4, length);
    // Removed before dispatching, so the buffer already begins with the next request.
    conn.buffer.remove(0, headEnd + 4 + length);

    req.body = req.rawBody;
    if (req.header("content-encoding").toLower().contains("gzip")) {
        bool ok = false;
        const QByteArray inflated = gzipDecompress(req.rawBody, &ok);
        // If inflating fails, the body stays as received and gzipBody isn't set by this step.
        if (ok) {
            req.gzipBody = true;
            req.body = inflated;
        }
    }
    const QByteArray type = req.header("content-type").toLower();
    if (type.contains("application/x-www-form-urlencoded")) {
        req.form = parseFormBody(req.body);
    } else if (type.contains("json") || (!req.body.isEmpty() && (req.body.startsWith('{') || req.body.startsWith('[')))) {
        req.json = ojson::parse(req.body.constData(), req.body.constData() + req.body.size(), nullptr, false);
        req.jsonBody = !req.json.is_discarded();
        // Handlers get a plain null instead of the parser's discarded value.
        if (!req.jsonBody)
            req.json = nullptr;
    }
    dispatch(socket, std::move(req));
    return true;
}

// The body form is checked first, whatever the method, and a mismatch gives 400 without calling a
// handler. Exact routes come next, then prefixes, then 404.
HttpResponse HttpServer::answer(const HttpRequest& request) const {
    auto matches = [&](const Route& r) { return r.method == "*" || r.method == request.method; };
    const auto form = m_forms.constFind(request.path);
    if (form != m_forms.constEnd()) {
        const QString reason = bodyFormMismatch(request, *form);
        if (!reason.isEmpty())
            return HttpResponse::json(ojson{{"error", "bad_request"}, {"reason", reason.toStdString()}}, 400);
    }
    for (const Route& r : m_routes)
        if (r.path == request.path && matches(r))
            return r.handler(request);
    for (const Route& r : m_prefixRoutes)
        if (request.path.startsWith(r.path) && matches(r))
            return r.handler(request);
    return HttpResponse::json(ojson{{"error", "not_found"}}, 404);
}

void HttpServer::dispatch(QSslSocket* socket, HttpRequest request) {
    m_requests.append(request);
    // Must come before takeFault(): a directly connected slot can inject a fault that applies to
    // this very request.
    emit requestReceived(request);

    const bool keepAlive = request.header("connection").toLower() != "close";
    const std::optional<HttpFault> fault = takeFault(request.path);
    HttpResponse response;
    // A fault with a status replaces the answer, so the route's handler isn't called.
    if (fault && fault->status != 0) {
        response.status = fault->status;
        response.body = fault->body;
    } else if (!fault || (!fault->closeConnection && !fault->abortConnection && !fault->stall)) {
        // Runs before any delay, so a delayed response reflects the state at the time the request
        // came in.
        response = answer(request);
    }
    // Becomes null if the socket is deleted during the delay, and finish then does nothing.
    QPointer<QSslSocket> guard(socket);
    auto finish = [this, guard, fault, response, keepAlive] {
        if (!guard)
            return;
        if (fault && fault->stall)
            return;
        if (fault && fault->abortConnection) {
            guard->abort();
            return;
        }
        if (fault && fault->closeConnection) {
            guard->disconnectFromHost();
            return;
        }
        send(guard, response, keepAlive, fault);
    };
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, Qt::PreciseTimer, this, finish);
    else
        finish();
}

void HttpServer::send(QSslSocket* socket, const HttpResponse& response, bool keepAlive, const std::optional<HttpFault>& fault) {
    const int bodyDelayMs = fault ? fault->bodyDelayMs : 0;
    QByteArray body = response.body;
    // Both flags compress the body, but only gzip adds the Content-Encoding header below;
    // gzipNoHeader leaves the client to find out from the bytes.
    if (response.gzip || response.gzipNoHeader)
        body = gzipCompress(body);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    if (fault && fault->floodBytes > 0) {
        // Without a declared length the client can tell the end of the body only by the connection
        // closing, hence the matching Connection header and closeAtEnd.
        if (!fault->floodUndeclared)
            out += "Content-Length: " + QByteArray::number(fault->floodBytes) + "\r\n";
        out += fault->floodUndeclared ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        flood(socket, out, fault->floodBytes, fault->floodUndeclared);
        return;
    }
    if (fault && fault->trickleMs > 0) {
        // Announces more than it will ever send, so the body never completes.
        out += "Content-Length: " + QByteArray::number(body.size() + 1000000) + "\r\nConnection: keep-alive\r\n\r\n";
        trickle(socket, out, body, fault->trickleMs);
        return;
    }
    // Counted after compression, since the length must describe the bytes on the wire.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (response.gzip)
        out += "Content-Encoding: gzip\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (bodyDelayMs > 0) {
        socket->write(out);
        // Pushes the head out now, so the client sees headers first and then waits for the body.
        socket->flush();
        QPointer<QSslSocket> guard(socket);
        QTimer::singleShot(bodyDelayMs, this, [guard, body, keepAlive] {
            if (!guard)
                return;
            guard->write(body);
            if (!keepAlive)
                guard->disconnectFromHost();
        });
        return;
    }
    out += body;
    socket->write(out);
    // Qt sends data still waiting to be written before it closes, so the body isn't cut off.
    if (!keepAlive)
        socket->disconnectFromHost();
}

void HttpServer::trickle(QSslSocket* socket, const QByteArray& head, const QByteArray& body, int intervalMs) {
    socket->write(head);
    // Owned by the socket, so the ticking ends when the socket is deleted.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
        // Sends one byte per tick, then spaces without end: "ok" at 50 ms gives "o" at 50, "k" at
        // 100 and a space every 50 ms after that.
        socket->write(*sent < body.size() ? body.mid((*sent)++, 1) : QByteArray(" "));
    });
    timer->start(intervalMs);
}

void HttpServer::cutFlood() {
    if (m_floodSocket)
        m_floodSocket->abort();
}

void HttpServer::flood(QSslSocket* socket, const QByteArray& head, qint64 total, bool closeAtEnd) {
    // The count and the socket are members, so they follow one flood at a time: a new flood resets
    // the count, and cutFlood() reaches only the latest socket.
    m_floodSent = 0;
    m_floodSocket = socket;
    socket->write(head);
    // Written as the peer drains it, so the server never holds more than a few chunks itself.
    static const QByteArray chunk(256 * 1024, ' ');
    auto refill = [this, socket, total, closeAtEnd] {
        // Both halves count: what waits to be encrypted and what waits for the network.
        while (m_floodSent < total && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * chunk.size()) {
            // The last chunk is cut to fit: a total of 600000 goes out as 262144, 262144 and 75712
            // bytes.
            const qint64 n = std::min<qint64>(chunk.size(), total - m_floodSent);
            socket->write(chunk.constData(), n);
            m_floodSent += n;
        }
        // Closes only after both buffers have drained, so the peer has been sent the full total.
        if (m_floodSent >= total && closeAtEnd && socket->bytesToWrite() + socket->encryptedBytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
    // Writes the first chunks right away; later ones follow as encryptedBytesWritten reports
    // progress.
    refill();
}

} // namespace vts
