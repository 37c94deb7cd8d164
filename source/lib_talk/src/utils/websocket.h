#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

// The call signalling websocket. The endpoint is given as https://host:port/path and opened as wss
// with the process's TLS configuration; QWebSocket checks the 101 reply and Sec-WebSocket-Accept.
class SimpleWebSocket : public QObject {
    Q_OBJECT
public:
    explicit SimpleWebSocket(QString url, QObject* parent = nullptr);
    ~SimpleWebSocket() override;

    QString url;
    std::function<void()> openCallback;
    std::function<void(const QString& message)> messageCallback;
    std::function<void(int code, const QString& reason)> closeCallback;

    // Completes once the socket is open, or once a failed handshake was reported through
    // closeCallback with the code 500; an opening not finished within the timing table's
    // "call.socketConnect" (10 s) counts as failed.
    QCoro::Task<void> connect();
    // One text message while connected, else nothing.
    void send(const QString& text);
    void close();
    bool isOpen() const;

signals:
    void settled();

private:
    QPointer<QWebSocket> webSocket;
    bool m_opened = false;
    bool m_closedReported = false;
};
