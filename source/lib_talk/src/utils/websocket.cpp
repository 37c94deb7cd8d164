/*
 * Wraps one QWebSocket and reports its life through callbacks. connect wires the handlers, starts
 * the opening and waits for settled, which is emitted whether the opening succeeds, fails or times
 * out. m_opened and m_closedReported are shared by the handlers, so that closeCallback runs at
 * most once though several signals can announce the same failure.
 */
#include "lib_talk/src/utils/websocket.h"

#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"

#include <QCoroSignal>
#include <QTimer>
#include <QWebSocket>

SimpleWebSocket::SimpleWebSocket(QString endpoint, QObject* parent) : QObject(parent), url(std::move(endpoint)) {}

SimpleWebSocket::~SimpleWebSocket() {
    if (webSocket) {
        // Cut the handlers first, or abort could call them while this object is being destroyed.
        webSocket->disconnect(this);
        webSocket->abort();
        delete webSocket;
    }
}

QCoro::Task<void> SimpleWebSocket::connect() {
    // webSocket is not reset after a close, so a later call returns at once and does not
    // reconnect.
    if (webSocket)
        co_return;
    QUrl endpoint(url);
    if (endpoint.scheme() == QLatin1String("https"))
        endpoint.setScheme(QStringLiteral("wss"));
    else if (endpoint.scheme() == QLatin1String("http"))
        endpoint.setScheme(QStringLiteral("ws"));
    auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    webSocket = ws;
    ws->setSslConfiguration(VopaTls::configuration(VopaSettings::instance().caFile));
    QObject::connect(ws, &QWebSocket::connected, this, [this] {
        m_opened = true;
        if (openCallback)
            openCallback();
        emit settled();
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
        if (messageCallback)
            messageCallback(message);
    });
    // Handles failures before the opening only; once open, the loss is left to the disconnected
    // handler, which has the close code.
    QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, ws](QAbstractSocket::SocketError) {
        if (m_opened || m_closedReported)
            return;
        m_closedReported = true;
        const QString text = ws->errorString();
        if (closeCallback)
            closeCallback(500, text);
        emit settled();
    });
    QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        if (m_closedReported)
            return;
        m_closedReported = true;
        // A socket that never opened has no close code from the server, so 500 and the socket's
        // error text are reported.
        const int code = m_opened ? int(ws->closeCode()) : 500;
        const QString reason = m_opened ? ws->closeReason() : ws->errorString();
        if (closeCallback)
            closeCallback(code, reason);
        // After a successful opening the connected handler has already emitted settled.
        if (!m_opened)
            emit settled();
    });
    // A server that takes the connection but never finishes the handshake must not hold the call
    // screen in its ringing state for good: the opening fails like any other failed handshake.
    auto* limit = new QTimer(ws);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, this, [this, ws] {
        if (m_opened || m_closedReported)
            return;
        m_closedReported = true;
        // With the handlers cut, neither a late connected nor the abort itself can report again.
        ws->disconnect(this);
        ws->abort();
        if (closeCallback)
            closeCallback(500, QStringLiteral("websocket opening timed out"));
        emit settled();
    });
    QObject::connect(ws, &QWebSocket::connected, limit, &QTimer::stop);
    limit->start(VopaTiming::ms("call.socketConnect", 10000));
    QPointer<SimpleWebSocket> self(this);
    ws->open(endpoint);
    // Returning does not mean the socket is open; isOpen tells.
    co_await qCoro(this, &SimpleWebSocket::settled);
    (void)self;
}

void SimpleWebSocket::send(const QString& text) {
    // Text sent before the opening or after the close is dropped without notice, not queued.
    if (webSocket && m_opened && webSocket->state() == QAbstractSocket::ConnectedState)
        webSocket->sendTextMessage(text);
}

void SimpleWebSocket::close() {
    if (webSocket)
        webSocket->close();
}

bool SimpleWebSocket::isOpen() const { return webSocket && m_opened && webSocket->state() == QAbstractSocket::ConnectedState; }
