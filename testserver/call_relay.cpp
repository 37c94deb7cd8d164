/*
 * Passes call-signalling messages between connected WebSocket clients and keeps a record of what
 * they sent. addClient() wires a socket to onText(), which registers ids and forwards frames, and
 * to onClosed(), which undoes the registration. m_ids and m_idOf map id to socket and back, and
 * forwarding looks its target up in the first. A client must send "new" before others can reach it
 * by id, though broadcasts go to unregistered sockets too.
 */
#include "testserver/call_relay.h"

#include <QWebSocket>

namespace vts {

using ojson = nlohmann::ordered_json;

namespace {

// Gives an empty string for a non-object, a missing key or a value that isn't a string, so callers
// need no checks of their own.
QString textOf(const ojson& map, const char* key) {
    return map.is_object() && map.contains(key) && map[key].is_string() ? QString::fromStdString(map[key].get<std::string>())
                                                                        : QString();
}

// Invalid UTF-8 is replaced, where the default handler would throw.
QString dump(const ojson& j) { return QString::fromStdString(j.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

} // namespace

void CallRelay::addClient(QWebSocket* ws) {
    m_clients.append(ws);
    connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) { onText(ws, text); });
    connect(ws, &QWebSocket::disconnected, this, [this, ws] { onClosed(ws); });
}

void CallRelay::dropAll() {
    for (QWebSocket* ws : std::as_const(m_clients)) {
        // Comes before abort(), whose disconnected signal would otherwise run onClosed() and
        // change m_clients during this loop.
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    }
    m_clients.clear();
    m_ids.clear();
    m_idOf.clear();
}

bool CallRelay::closeClient(const QString& id, int code, const QString& reason) {
    QWebSocket* ws = m_ids.value(id);
    if (!ws)
        return false;
    // Only starts the close; the maps are updated in onClosed() once the socket has disconnected.
    ws->close(QWebSocketProtocol::CloseCode(code), reason);
    return true;
}

void CallRelay::pushAll(const QByteArray& frame) {
    for (QWebSocket* ws : std::as_const(m_clients))
        ws->sendTextMessage(QString::fromUtf8(frame));
}

void CallRelay::sendTo(const QString& id, const ojson& frame) {
    if (QWebSocket* ws = m_ids.value(id))
        ws->sendTextMessage(dump(frame));
}

void CallRelay::onText(QWebSocket* ws, const QString& text) {
    // Recorded before parsing, so malformed frames are kept as well.
    m_frames.append(text.toUtf8());
    const ojson frame = ojson::parse(text.toStdString(), nullptr, false);
    if (frame.is_discarded() || !frame.is_object())
        return;
    const QString type = textOf(frame, "type");
    const ojson data = frame.contains("data") ? frame["data"] : ojson();
    if (type == QLatin1String("new")) {
        const QString id = textOf(data, "id");
        if (id.isEmpty())
            return;
        // A repeated id moves to the newer socket.
        m_ids.insert(id, ws);
        m_idOf.insert(ws, id);
        ojson info = ojson::object();
        info["id"] = id.toStdString();
        info["name"] = textOf(data, "name").toStdString();
        info["user_agent"] = textOf(data, "user_agent").toStdString();
        m_peerInfo.insert(id, info);
        ojson peers = ojson::array();
        for (const QString& peer : m_ids.keys())
            peers.push_back(m_peerInfo.value(peer));
        const ojson out{{"type", "peers"}, {"data", peers}};
        for (QWebSocket* client : std::as_const(m_clients))
            client->sendTextMessage(dump(out));
    } else if (type == QLatin1String("offer") || type == QLatin1String("answer") || type == QLatin1String("candidate")) {
        const QString to = textOf(data, "to");
        if (type == QLatin1String("offer"))
            m_sessions.insert(textOf(data, "session_id"), {textOf(data, "from"), to});
        sendTo(to, frame);
    } else if (type == QLatin1String("bye")) {
        const QString sessionId = textOf(data, "session_id");
        if (!m_sessions.contains(sessionId))
            return;
        // If A offered to B, a bye from A goes to B and one from B goes to A. The session stays
        // stored, so a bye from the second party is still relayed.
        const auto [offerFrom, offerTo] = m_sessions.value(sessionId);
        const QString from = textOf(data, "from");
        sendTo(from == offerFrom ? offerTo : offerFrom, frame);
    }
}

void CallRelay::onClosed(QWebSocket* ws) {
    m_clients.removeAll(ws);
    const QString id = m_idOf.take(ws);
    // When a newer socket has taken over the id, closing the old one must neither unregister it
    // nor announce a leave.
    if (!id.isEmpty() && m_ids.value(id) == ws) {
        m_ids.remove(id);
        const ojson leave{{"type", "leave"}, {"data", id.toStdString()}};
        for (QWebSocket* client : std::as_const(m_clients))
            client->sendTextMessage(dump(leave));
    }
    ws->deleteLater();
}

} // namespace vts
