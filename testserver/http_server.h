#pragma once

#include "testserver/http_types.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>

#include <deque>
#include <memory>

class QWebSocketServer;

namespace vts {

// A small HTTP/1.1 server over TLS with routes, request recording and fault injection.
// It can hand websocket upgrades on a path to a QWebSocketServer (the call port).
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QByteArray name, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QSslConfiguration& tls, quint16 port = 0);
    quint16 port() const;
    void close();

    // Exact path match; method "*" answers any method.
    void route(const QByteArray& method, const QString& path, HttpHandler handler);
    // Path prefix match, tried after the exact routes (longest prefix first).
    void routePrefix(const QByteArray& method, const QString& prefix, HttpHandler handler);
    void setWebSocketPath(const QString& path, QWebSocketServer* ws);
    // Declares the body form and required fields of a path (one line beside its route).
    void expect(const QString& path, BodyForm form, QStringList required = {});

    void injectFault(const QString& path, const HttpFault& fault, int times = 1);
    void clearFaults();

    // Filler bytes the last flood fault handed to its connection so far.
    qint64 floodSent() const { return m_floodSent; }
    // Breaks off the flood's connection (a test that has seen enough).
    void cutFlood();

    const QList<HttpRequest>& requests() const { return m_requests; }
    QList<HttpRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const vts::HttpRequest& request);

private:
    struct Conn;
    struct Route {
        QByteArray method;
        QString path;
        HttpHandler handler;
    };
    void onNewConnection();
    void onReadable(QSslSocket* socket);
    bool tryParse(QSslSocket* socket, Conn& conn);
    void dispatch(QSslSocket* socket, HttpRequest request);
    HttpResponse answer(const HttpRequest& request) const;
    void send(QSslSocket* socket, const HttpResponse& response, bool keepAlive, const std::optional<HttpFault>& fault);
    void trickle(QSslSocket* socket, const QByteArray& head, const QByteArray& body, int intervalMs);
    void flood(QSslSocket* socket, const QByteArray& head, qint64 total, bool closeAtEnd);
    std::optional<HttpFault> takeFault(const QString& path);

    QByteArray m_name;
    QSslServer m_server;
    QList<Route> m_routes;
    QList<Route> m_prefixRoutes;
    QHash<QString, RouteForm> m_forms;
    QList<HttpRequest> m_requests;
    QHash<QString, std::deque<HttpFault>> m_faults;
    QHash<QSslSocket*, std::shared_ptr<Conn>> m_conns;
    QString m_wsPath;
    QPointer<QWebSocketServer> m_ws;
    qint64 m_floodSent = 0;
    QPointer<QSslSocket> m_floodSocket;
};

} // namespace vts
