/*
 * Serves test pages over one TLS and one plain listener, with control over charset, cookies,
 * coding, stalls and dropped connections. start() parses the fixture, lets the site installers add
 * their routes and then listens. accept() gives a socket its receive buffer, onReadable() fills it
 * until a whole request is there, and answer() sends the reply of the newest matching route, else
 * of a fixture page, else a 404. Requests are recorded before they are answered, so stalled and
 * reset ones show up in requests() too.
 */
#include "testserver/site/site_server.h"

#include "testserver/site/board_family_sites.h"
#include "testserver/site/board_goehs_sites.h"
#include "testserver/site/board_jne_site.h"

#include "testserver/http_types.h"
#include "testserver/test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTcpSocket>

#include <brotli/encode.h>
#include <zlib.h>

namespace vts {

namespace {

// Gives the zlib format, which is what the HTTP coding named deflate means. compressBound() is the
// worst case for the input length; compress2() then overwrites size with the real length, to which
// the buffer is cut.
QByteArray zlibCompress(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QByteArray brotliCompress(const QByteArray& data) {
    size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
    if (size == 0)
        size = 64;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size_t(data.size()),
                               reinterpret_cast<const uint8_t*>(data.constData()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.resize(qsizetype(size));
    return out;
}

// A missing key and a value that is no string both give an empty string, so callers treat empty as
// not given and need no type check.
QString text(const nlohmann::ordered_json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString escapeHtml(const QString& s) { return s.toHtmlEscaped(); }

} // namespace

// A missing header and one sent with an empty value both give empty bytes; hasHeader() tells them
// apart.
QByteArray SiteRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool SiteRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QByteArray> SiteRequest::headerNames() const {
    QList<QByteArray> out;
    for (const auto& h : headers)
        out << h.first;
    return out;
}

QString SiteRequest::formValue(const QString& key) const {
    for (const auto& [k, v] : form)
        if (k == key)
            return v;
    return {};
}

SchoolSiteServer::SchoolSiteServer(QObject* parent) : QObject(parent) {
    // QSslServer queues a socket after its TLS handshake, and pendingConnectionAvailable reports
    // that moment; newConnection can come before there is a socket to take.
    connect(&m_tls, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(m_tls, "https"); });
    connect(&m_plain, &QTcpServer::newConnection, this, [this] { accept(m_plain, "http"); });
    route("GET", QStringLiteral("/common/file/fileDown.do"), [this](const SiteRequest& r) { return fileDown(r); });
}

// Checks in a fixed order: no fileDown section gives a bare 404, a request without the session
// gives 403 even for an unknown file, and then the id is looked up.
SitePage SchoolSiteServer::fileDown(const SiteRequest& request) const {
    SitePage page;
    const auto down = m_fixture.find("fileDown");
    if (down == m_fixture.end() || !down->is_object()) {
        page.status = 404;
        return page;
    }
    // Every cookie the session handed out must come back, with a browser's User-Agent.
    QHash<QByteArray, QByteArray> sent;
    // Splitting at the first equals sign keeps values that contain more of them: a=b=c is stored
    // as a with the value b=c. Of two cookies with one name the later stays.
    for (const QByteArray& part : request.header("Cookie").split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            sent.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    bool allowed = !request.header("User-Agent").isEmpty();
    // Cookies that the fixture does not list are ignored. A listed value that is no string refuses
    // every request.
    if (const auto c = down->find("cookies"); c != down->end() && c->is_object())
        for (const auto& [name, value] : c->items())
            if (!value.is_string() || sent.value(QByteArray::fromStdString(name)) != QByteArray::fromStdString(value.get<std::string>()))
                allowed = false;
    if (!allowed) {
        page.status = 403;
        page.html = QStringLiteral("<html><body><h1>접근이 거부되었습니다</h1></body></html>");
        return page;
    }
    const QString id = request.query.queryItemValue(QStringLiteral("atchFileId"));
    if (const auto files = down->find("files"); files != down->end() && files->is_array())
        for (const auto& f : *files)
            if (f.is_object() && text(f, "id") == id) {
                page.contentType = "application/octet-stream";
                page.declareCharset = false;
                const QString b64 = text(f, "base64");
                page.bytes = b64.isEmpty() ? text(f, "content").toUtf8() : QByteArray::fromBase64(b64.toLatin1());
                page.headers.append({"Content-Disposition", "attachment; filename=\"" + id.toLatin1() + "\""});
                return page;
            }
    page.status = 404;
    page.html = QStringLiteral("<html><body><h1>파일이 없습니다</h1></body></html>");
    return page;
}

SchoolSiteServer::~SchoolSiteServer() { stop(); }

QString SchoolSiteServer::boardsFixture() {
    return QFileInfo(TestServer::demoFixture()).dir().filePath(QStringLiteral("boards.json"));
}

bool SchoolSiteServer::start(const QString& fixturePath, quint16 httpsPort, quint16 httpPort) {
    QFile f(fixturePath.isEmpty() ? boardsFixture() : fixturePath);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the board fixture ") + f.fileName();
        return false;
    }
    // Parsing without exceptions turns broken JSON into a discarded value, which is no object
    // either, so the one check below covers both cases.
    m_fixture = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
    if (!m_fixture.is_object()) {
        m_error = QStringLiteral("the board fixture is no JSON object");
        return false;
    }
    // The installers come after the parse, when fixture() already holds the data, and before
    // listen(), so that the first client finds the routes in place.
    installBoardFamilySites(*this);
    installGoehsGoeshSites(*this);
    installJneSite(*this);
    m_tls.setSslConfiguration(TestServer::serverTls());
    m_tls.setHandshakeTimeout(5000);
    if (!m_tls.listen(QHostAddress::LocalHost, httpsPort) || !m_plain.listen(QHostAddress::LocalHost, httpPort)) {
        m_error = QStringLiteral("cannot listen on the school-site ports");
        return false;
    }
    return true;
}

void SchoolSiteServer::stop() {
    m_tls.close();
    m_plain.close();
    // The table is emptied and the signals are cut before abort(), because abort() emits
    // disconnected and that handler would also delete the socket. A second stop(), such as the
    // destructor's, finds no sockets left.
    const auto sockets = m_conns.keys();
    m_conns.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

QString SchoolSiteServer::httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(httpsPort()); }
QString SchoolSiteServer::httpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(httpPort()); }

void SchoolSiteServer::route(const QByteArray& method, const QString& path, SiteHandler handler) {
    // Putting new routes in front makes the latest one win, since answer() stops at the first
    // match. A page can so be covered and uncovered again with unroute().
    m_routes.prepend({{method, path}, std::move(handler)});
}

void SchoolSiteServer::unroute(const QByteArray& method, const QString& path) {
    // Scanning from the front removes the newest entry with exactly this method and path, and an
    // older one it covered answers again. Taking back GET leaves a * route in place.
    for (qsizetype i = 0; i < m_routes.size(); ++i)
        if (m_routes.at(i).first == qMakePair(method, path)) {
            m_routes.removeAt(i);
            return;
        }
}

// Calls add up: stalling a path once and then once more leaves two requests unanswered.
void SchoolSiteServer::stall(const QString& path, int times) { m_stalls[path] += times; }

QList<SiteRequest> SchoolSiteServer::requestsTo(const QString& path) const {
    QList<SiteRequest> out;
    for (const SiteRequest& r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

void SchoolSiteServer::accept(QTcpServer& server, const QByteArray& listener) {
    // One signal can stand for several queued connections, so the queue is emptied. The table
    // entry must exist before readyRead fires, as onReadable() ignores sockets it does not find
    // there.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        m_conns.insert(socket, Conn{listener, {}});
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            // remove() succeeds once per socket, so deleteLater() is called once, and not at all
            // for a socket that stop() has already taken out.
            if (m_conns.remove(socket))
                socket->deleteLater();
        });
    }
}

// Runs again whenever data arrives and parses the collected buffer from its start, so a request
// may come in pieces. Nothing is taken out or recorded until the headers and the whole body are
// there.
void SchoolSiteServer::onReadable(QTcpSocket* socket) {
    auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    it->buffer += socket->readAll();
    const qsizetype end = it->buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = it->buffer.left(end).split('\n');
    SiteRequest request;
    request.listener = it->listener;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() < 3)
        return socket->abort();
    request.method = first.at(0);
    request.target = first.at(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // end is where the blank line begins and 4 is the size of its two line breaks: with end 120
    // and a length of 10, the request is complete at 134 bytes.
    if (it->buffer.size() < end + 4 + length)
        return; // the body is still coming
    request.body = it->buffer.mid(end + 4, length);
    // Last use of the iterator: a slot of requestReceived or an abort() in answer() can take the
    // socket out of m_conns, which would leave it dangling.
    it->buffer.remove(0, end + 4 + length);
    const qsizetype q = request.target.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path. Routes and stalls are compared with this decoded form.
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? request.target : request.target.left(q)));
    if (q >= 0)
        request.query = QUrlQuery(QString::fromUtf8(request.target.mid(q + 1)));
    if (request.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        request.form = parseFormBody(request.body);
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

// Goes by the order of the list and cuts off the q weights: "br;q=0.1, gzip" gives br. Without a
// known coding the result is empty and the body is sent plain.
QByteArray SchoolSiteServer::chooseEncoding(const QByteArray& acceptEncoding) {
    for (const QByteArray& part : acceptEncoding.split(',')) {
        const QByteArray coding = part.split(';').first().trimmed().toLower();
        if (coding == "gzip" || coding == "deflate" || coding == "br")
            return coding;
    }
    return {};
}

QByteArray SchoolSiteServer::encodeBody(const QByteArray& coding, const QByteArray& body) {
    if (coding == "gzip")
        return gzipCompress(body);
    if (coding == "deflate")
        return zlibCompress(body);
    if (coding == "br")
        return brotliCompress(body);
    return body;
}

// Fields that are missing or of the wrong type keep the SitePage defaults. The body comes from
// base64 if given, then from html, then from the generator.
SitePage SchoolSiteServer::pageFromFixture(const nlohmann::ordered_json& entry) {
    SitePage page;
    if (const auto s = entry.find("status"); s != entry.end() && s->is_number_integer())
        page.status = s->get<int>();
    if (const QString cs = text(entry, "charset"); !cs.isEmpty())
        page.charset = cs.toLatin1();
    if (const auto d = entry.find("declare"); d != entry.end() && d->is_boolean())
        page.declareCharset = d->get<bool>();
    if (const auto c = entry.find("cookies"); c != entry.end() && c->is_array())
        for (const auto& cookie : *c)
            if (cookie.is_string())
                page.setCookies << QByteArray::fromStdString(cookie.get<std::string>());
    if (const auto ch = entry.find("chunked"); ch != entry.end() && ch->is_boolean())
        page.chunked = ch->get<bool>();
    page.html = text(entry, "html");
    if (const QString b64 = text(entry, "base64"); !b64.isEmpty()) {
        page.bytes = QByteArray::fromBase64(b64.toLatin1());
        page.contentType = text(entry, "type").toLatin1();
        page.declareCharset = false;
        return page;
    }
    if (page.html.isEmpty()) {
        // The generator: a plain school page of a title and paragraphs.
        QString body = QStringLiteral("<h1 class=\"title\">%1</h1>").arg(escapeHtml(text(entry, "title")));
        if (const auto ps = entry.find("paragraphs"); ps != entry.end() && ps->is_array())
            for (const auto& p : *ps)
                if (p.is_string())
                    body += QStringLiteral("<p>%1</p>").arg(escapeHtml(QString::fromStdString(p.get<std::string>())));
        // Both values go in with one arg() call, so a %1 in the page text is not taken for a
        // placeholder.
        page.html = QStringLiteral("<!DOCTYPE html><html lang=\"ko\"><head><title>%1</title></head><body>%2</body></html>")
                        .arg(escapeHtml(text(entry, "title")), body);
    }
    return page;
}

void SchoolSiteServer::answer(QTcpSocket* socket, const SiteRequest& request) {
    // A stall on the path itself is used up before one on *, and a request uses up just one of
    // them. The socket stays in m_conns until the client leaves or stop() runs.
    for (const QString& key : {request.path, QStringLiteral("*")}) {
        auto s = m_stalls.find(key);
        if (s != m_stalls.end() && *s > 0) {
            --*s;
            return; // never answered; the client's time limit ends it
        }
    }
    std::optional<SitePage> page;
    for (const auto& [key, handler] : std::as_const(m_routes))
        if ((key.first == "*" || key.first == request.method) && key.second == request.path) {
            page = handler(request);
            break;
        }
    if (!page)
        if (const auto pages = m_fixture.find("pages"); pages != m_fixture.end() && pages->is_array())
            for (const auto& entry : *pages)
                if (entry.is_object() && text(entry, "path") == request.path) {
                    page = pageFromFixture(entry);
                    break;
                }
    if (!page) {
        page = SitePage{};
        page->status = 404;
        page->html = QStringLiteral("<html><body><h1>찾을 수 없는 페이지입니다</h1></body></html>");
    }

    if (page->resetConnection)
        return socket->abort();
    // Article pages name the site they are served from as {SITE}.
    page->html.replace(QStringLiteral("{SITE}"), request.listener == "https" ? httpsBase() : httpBase());
    QByteArray body;
    // Both names select the windows-949 encoder and are declared as euc-kr. Any other charset name
    // changes just the Content-Type, while html still goes out as UTF-8.
    const bool korean = page->charset.toLower() == "cp949" || page->charset.toLower() == "euc-kr";
    if (!page->bytes.isEmpty()) {
        body = page->bytes;
    } else if (korean) {
        QStringEncoder encoder("windows-949");
        body = encoder.encode(page->html);
    } else {
        body = page->html.toUtf8();
    }
    QByteArray type = page->contentType;
    if (page->declareCharset)
        type += "; charset=" + (korean ? QByteArray("euc-kr") : page->charset);
    // The page's own choice replaces this one when the request lists it too. It is compared with
    // the lower-cased offer, so contentEncoding must itself be lower case.
    QByteArray coding = chooseEncoding(request.header("Accept-Encoding"));
    if (!page->contentEncoding.isEmpty())
        for (const QByteArray& part : request.header("Accept-Encoding").split(','))
            if (part.split(';').first().trimmed().toLower() == page->contentEncoding)
                coding = page->contentEncoding;
    if (!coding.isEmpty())
        body = encodeBody(coding, body);

    QByteArray out = "HTTP/1.1 " + QByteArray::number(page->status) + ' ' + reasonPhrase(page->status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    if (!coding.isEmpty())
        out += "Content-Encoding: " + coding + "\r\n";
    for (const QByteArray& cookie : std::as_const(page->setCookies))
        out += "Set-Cookie: " + cookie + "\r\n";
    for (const auto& [k, v] : std::as_const(page->headers))
        out += k + ": " + v + "\r\n";
    if (page->chunked) {
        out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        // Chunk sizes are written in hex: 2500 bytes go out as chunks of 3e8, 3e8 and 1f4. An
        // empty body leaves just the closing 0 chunk.
        for (qsizetype at = 0; at < body.size(); at += 1000) {
            const QByteArray piece = body.mid(at, 1000);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        out += "0\r\n\r\n";
    } else {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(out);
    // Closes after the written bytes have been sent; the disconnected handler from accept() then
    // frees the socket.
    socket->disconnectFromHost();
}

} // namespace vts
