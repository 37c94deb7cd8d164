/*
 * Brings the loopback test server up and down. start() loads the fixture into the store, resolves
 * the generated forms, registers the routes and then opens the API, signal and call ports in turn;
 * a step that fails makes it return false, with the reason in m_error. Websocket clients of the
 * call port are handed to m_relay, which wsPush() sends through and stop() drops.
 */
#include "testserver/test_server.h"

#include "testserver/generated_forms.h"
#include "testserver/routes/routes.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace vts {

TestServer::TestServer(QObject* parent) : QObject(parent) {
    connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* ws = m_ws.nextPendingConnection())
            m_relay.addClient(ws);
    });
}

TestServer::~TestServer() { stop(); }

QString TestServer::caFile() { return QStringLiteral(VOPA_TEST_CERT_DIR "/ca.pem"); }
QString TestServer::otherCaFile() { return QStringLiteral(VOPA_TEST_CERT_DIR "/other-ca.pem"); }
QString TestServer::demoFixture() { return QStringLiteral(VOPA_TESTSERVER_FIXTURES "/demo.json"); }

// An unreadable certificate or key file raises no error here; the configuration just lacks it,
// which start() tests for before it opens a port.
QSslConfiguration TestServer::serverTls() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QFile certFile(QStringLiteral(VOPA_TEST_CERT_DIR "/server.pem"));
    QFile keyFile(QStringLiteral(VOPA_TEST_CERT_DIR "/server.key"));
    if (certFile.open(QIODevice::ReadOnly))
        conf.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    if (keyFile.open(QIODevice::ReadOnly))
        conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks no client certificate
    return conf;
}

bool TestServer::start(const TestServerOptions& options) {
    const QString fixture = options.fixturePath.isEmpty() ? demoFixture() : options.fixturePath;
    if (!m_store.load(fixture, &m_error) || !resolveGeneratedForms(m_store, generatedFormsFolder(), &m_error))
        return false;
    registerAllRoutes(*this);
    const QSslConfiguration tls = serverTls();
    if (tls.localCertificate().isNull() || tls.privateKey().isNull()) {
        m_error = QStringLiteral("test certificate missing in " VOPA_TEST_CERT_DIR);
        return false;
    }
    if (!m_api.listen(tls, options.apiPort)) {
        m_error = QStringLiteral("cannot listen on the API port");
        return false;
    }
    if (!m_signal.listen(options.signalPort)) {
        m_error = QStringLiteral("cannot listen on the signal port");
        return false;
    }
    // Attached before listen(), so that the first client of the call port already finds /ws. No
    // port is opened for m_ws itself.
    m_call.setWebSocketPath(QStringLiteral("/ws"), &m_ws);
    if (!m_call.listen(tls, options.callPort)) {
        m_error = QStringLiteral("cannot listen on the call port");
        return false;
    }
    return true;
}

void TestServer::stop() {
    m_api.close();
    m_call.close();
    m_signal.close();
    m_relay.dropAll();
}

void TestServer::wsPush(const QByteArray& frame) { m_relay.pushAll(frame); }

} // namespace vts
