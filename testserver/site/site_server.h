#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>

class QTcpSocket;

namespace vts {

// One request to a school site as it arrived: headers in arrival order with their names as sent,
// form fields in the order sent.
struct SiteRequest {
    QByteArray listener; // "https" or "http"
    QByteArray method;
    QByteArray target;   // path and query as sent
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QList<QPair<QString, QString>> form;

    QByteArray header(const QByteArray& name) const; // first of that name, any case
    bool hasHeader(const QByteArray& name) const;
    QList<QByteArray> headerNames() const;
    QString formValue(const QString& key) const;
};

// What a site page answers. The body is text; `charset` says how it goes on the wire ("utf-8" or
// "cp949") and `declareCharset` whether the Content-Type names it.
struct SitePage {
    int status = 200;
    QString html;
    QByteArray contentType = "text/html";
    QByteArray charset = "utf-8";
    bool declareCharset = true;
    QList<QByteArray> setCookies;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool chunked = false;
    // Sent as they are instead of `html` when set (pictures, attachments).
    QByteArray bytes;
    // The content coding to use when the request offers it (empty: the first the request offers).
    QByteArray contentEncoding;
    // The connection is dropped without an answer.
    bool resetConnection = false;
};

using SiteHandler = std::function<SitePage(const SiteRequest&)>;

// The school web sites of the board page: one HTTPS and one plain-HTTP listener on 127.0.0.1.
// Pages come from the board fixture (testserver/fixtures/boards.json) and from routes that the
// site families register. Bodies are compressed with gzip, deflate or br when the request offers it.
class SchoolSiteServer : public QObject {
    Q_OBJECT
public:
    explicit SchoolSiteServer(QObject* parent = nullptr);
    ~SchoolSiteServer() override;

    // Loads the fixture (empty: the board fixture) and listens on both ports (0: any free port).
    bool start(const QString& fixturePath = {}, quint16 httpsPort = 0, quint16 httpPort = 0);
    void stop();
    QString lastError() const { return m_error; }

    quint16 httpsPort() const { return m_tls.serverPort(); }
    quint16 httpPort() const { return m_plain.serverPort(); }
    QString httpsBase() const; // "https://127.0.0.1:<port>"
    QString httpBase() const;

    // Exact path; method "*" answers any method. Routes win over fixture pages.
    void route(const QByteArray& method, const QString& path, SiteHandler handler);
    // Takes back the latest route of the method and path (a test's own page).
    void unroute(const QByteArray& method, const QString& path);
    // The next `times` requests to the path (or "*") are never answered.
    void stall(const QString& path, int times = 1);
    void clearStalls() { m_stalls.clear(); }

    const QList<SiteRequest>& requests() const { return m_requests; }
    QList<SiteRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    const nlohmann::ordered_json& fixture() const { return m_fixture; }

    static QString boardsFixture();
    // The page of a fixture entry (title, paragraphs or html, charset, declare, cookies, status).
    static SitePage pageFromFixture(const nlohmann::ordered_json& entry);
    // The encoding the server uses for an Accept-Encoding value: the first of the list it knows.
    static QByteArray chooseEncoding(const QByteArray& acceptEncoding);
    static QByteArray encodeBody(const QByteArray& coding, const QByteArray& body);
    // The attachment download of the jne sites: only with the fixture's session cookies and a
    // User-Agent, else 403.
    SitePage fileDown(const SiteRequest& request) const;

signals:
    void requestReceived(const vts::SiteRequest& request);

private:
    struct Conn {
        QByteArray listener;
        QByteArray buffer;
    };
    void accept(QTcpServer& server, const QByteArray& listener);
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const SiteRequest& request);

    QSslServer m_tls;
    QTcpServer m_plain;
    nlohmann::ordered_json m_fixture = nlohmann::ordered_json::object();
    QList<QPair<QPair<QByteArray, QString>, SiteHandler>> m_routes;
    QHash<QString, int> m_stalls;
    QHash<QTcpSocket*, Conn> m_conns;
    QList<SiteRequest> m_requests;
    QString m_error;
};

} // namespace vts
