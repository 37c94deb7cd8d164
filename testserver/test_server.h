#pragma once

#include "testserver/call_relay.h"
#include "testserver/http_server.h"
#include "testserver/signal_server.h"
#include "testserver/test_store.h"

#include <QObject>
#include <QSslConfiguration>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace vts {

struct TestServerOptions {
    QString fixturePath;   // empty: the demo fixture
    quint16 apiPort = 0;   // 0: any free port
    quint16 signalPort = 0;
    quint16 callPort = 0;
};

// The loopback server: HTTPS API, plain TCP signal port and the call port (HTTPS + websocket /ws),
// all on 127.0.0.1 with the build's test certificate.
class TestServer : public QObject {
    Q_OBJECT
public:
    explicit TestServer(QObject* parent = nullptr);
    ~TestServer() override;

    bool start(const TestServerOptions& options = {});
    void stop();
    QString lastError() const { return m_error; }

    quint16 apiPort() const { return m_api.port(); }
    quint16 signalPort() const { return m_signal.port(); }
    quint16 callPort() const { return m_call.port(); }

    HttpServer& api() { return m_api; }
    HttpServer& call() { return m_call; }
    SignalServer& signal() { return m_signal; }
    TestStore& store() { return m_store; }

    const QList<QByteArray>& wsFrames() const { return m_relay.frames(); }
    void wsPush(const QByteArray& frame);
    CallRelay& callRelay() { return m_relay; }

    static QString caFile();        // the test CA (PEM) that clients trust through VOPA_CA_FILE
    static QString otherCaFile();   // an unrelated CA, for negative tests
    static QString demoFixture();
    static QSslConfiguration serverTls();

private:
    TestStore m_store;
    HttpServer m_api{"api"};
    HttpServer m_call{"call"};
    SignalServer m_signal;
    QWebSocketServer m_ws{QStringLiteral("vopa-call"), QWebSocketServer::NonSecureMode};
    CallRelay m_relay;
    QString m_error;
};

} // namespace vts
