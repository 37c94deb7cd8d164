/*
 * Listens on the loopback address and turns what each client writes into records, which go to a
 * kept list, a signal and the handlers, in that order. Each client has an entry under its id,
 * holding its socket and the splitter that cuts its byte stream into items. The push methods write
 * to those entries. A connection can end abruptly, in an orderly half-close or by the client
 * itself, and each way decides what becomes of unread bytes.
 */
#include "testserver/signal_server.h"

#include <QTimer>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace vts {

namespace {

SignalRecord recordOf(int clientId, const QByteArray& item) {
    SignalRecord rec;
    rec.clientId = clientId;
    rec.text = item;
    // The last argument turns parse exceptions off, so text that is not JSON comes back discarded
    // and the record keeps its null json.
    auto parsed = nlohmann::ordered_json::parse(item.constData(), item.constData() + item.size(), nullptr, false);
    if (!parsed.is_discarded())
        rec.json = std::move(parsed);
    return rec;
}

} // namespace

SignalServer::SignalServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &SignalServer::onNewConnection);
}

SignalServer::~SignalServer() { close(); }

bool SignalServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

void SignalServer::close() {
    m_server.close();
    disconnectClients();
}

void SignalServer::disconnectClients() {
    // The map is emptied before any socket or slot is touched, so a slot on clientDisconnected no
    // longer finds the client. Cutting the socket's signals first keeps the lambda from
    // onNewConnection from reporting the same client again.
    const auto clients = m_clients;
    m_clients.clear();
    for (const Client& c : clients) {
        c.socket->disconnect(this);
        c.socket->disconnectFromHost();
        c.socket->deleteLater();
    }
    for (auto it = clients.keyBegin(); it != clients.keyEnd(); ++it)
        emit clientDisconnected(*it);
}

QList<SignalRecord> SignalServer::stopHard() {
    m_server.close();
    const auto clients = m_clients;
    m_clients.clear();
    QList<SignalRecord> unread;
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        QTcpSocket* socket = it->socket;
        // What the kernel and the socket hold is only looked at, never taken or handled.
        QByteArray bytes = socket->peek(socket->bytesAvailable());
        // Qt may not have fetched everything yet. FIONREAD asks how much the kernel still holds,
        // and those bytes came later, so they go after the peeked ones.
        int inKernel = 0;
        const int fd = int(socket->socketDescriptor());
        if (fd >= 0 && ::ioctl(fd, FIONREAD, &inKernel) == 0 && inKernel > 0) {
            QByteArray peeked(inKernel, Qt::Uninitialized);
            const ssize_t n = ::recv(fd, peeked.data(), size_t(inKernel), MSG_PEEK | MSG_DONTWAIT);
            bytes += peeked.left(n > 0 ? qsizetype(n) : 0);
        }
        // The peeked bytes go to a copy of the client's splitter, so they carry on from what it
        // was fed before.
        JsonStreamSplitter rest = it->splitter;
        for (const QByteArray& item : rest.feed(bytes))
            unread.append(recordOf(it.key(), item));
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    for (auto it = clients.keyBegin(); it != clients.keyEnd(); ++it)
        emit clientDisconnected(*it);
    return unread;
}

void SignalServer::shutdownGracefully() {
    m_server.close();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->halfClosed)
            continue;
        // The mark keeps push from writing once the sending side is shut. The entry stays in the
        // map, so onReadable goes on serving the client until it closes.
        it->halfClosed = true;
        it->socket->flush();
        ::shutdown(int(it->socket->socketDescriptor()), SHUT_WR);
    }
}

void SignalServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const int id = m_nextId++;
        m_clients.insert(id, Client{socket, {}, nlohmann::ordered_json::object(), false});
        connect(socket, &QIODevice::readyRead, this, [this, id] { onReadable(id); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, id] {
            onReadable(id); // what arrived together with the close
            // Looked up only now, because a handler run by onReadable may have dropped the
            // clients.
            auto it = m_clients.find(id);
            if (it == m_clients.end())
                return;
            it->socket->deleteLater();
            m_clients.erase(it);
            emit clientDisconnected(id);
        });
        emit clientConnected(id);
    }
}

void SignalServer::onReadable(int id) {
    auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    const QList<QByteArray> items = it->splitter.feed(it->socket->readAll());
    for (const QByteArray& item : items) {
        const SignalRecord rec = recordOf(id, item);
        m_records.append(rec);
        emit recordReceived(rec);
        for (const Handler& h : m_handlers)
            h(*this, rec);
    }
}

// Ids start at 1, which leaves 0 free to mean everyone.
void SignalServer::push(const QByteArray& bytes, int clientId) {
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if ((clientId == 0 || it.key() == clientId) && !it->halfClosed) {
            it->socket->write(bytes);
            it->socket->flush();
        }
}

void SignalServer::pushRecord(const nlohmann::ordered_json& record, int clientId) {
    push(QByteArray::fromStdString(record.dump(-1, ' ', false)), clientId);
}

void SignalServer::pushSplit(const QByteArray& bytes, qsizetype at, int gapMs, int clientId) {
    push(bytes.left(at), clientId);
    const QByteArray rest = bytes.mid(at);
    QTimer::singleShot(gapMs, this, [this, rest, clientId] { push(rest, clientId); });
}

void SignalServer::pushJoined(const QList<nlohmann::ordered_json>& records, int clientId) {
    QByteArray all;
    // Nothing goes between records: {"a":1} and {"b":2} leave as {"a":1}{"b":2}.
    for (const auto& r : records)
        all += QByteArray::fromStdString(r.dump(-1, ' ', false));
    push(all, clientId);
}

} // namespace vts
