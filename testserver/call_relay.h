#pragma once

#include <nlohmann/json.hpp>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;

namespace vts {

// The call port's signalling relay: "new" registers the sender's id and sends "peers" to everyone;
// "offer", "answer" and "candidate" go to data.to; "bye" goes to the other party of its session
// (learnt from the session's offer); a closed socket sends "leave" with its id to the others.
class CallRelay : public QObject {
    Q_OBJECT
public:
    explicit CallRelay(QObject* parent = nullptr) : QObject(parent) {}

    void addClient(QWebSocket* ws);
    void dropAll();
    // Closes the socket of the client registered under id; false when there is none.
    bool closeClient(const QString& id, int code = 1000, const QString& reason = QString());
    QStringList registeredIds() const { return m_ids.keys(); }
    void pushAll(const QByteArray& frame);
    // Every text frame received, in order.
    const QList<QByteArray>& frames() const { return m_frames; }

private:
    void onText(QWebSocket* ws, const QString& text);
    void sendTo(const QString& id, const nlohmann::ordered_json& frame);
    void onClosed(QWebSocket* ws);

    QList<QWebSocket*> m_clients;
    QHash<QString, QWebSocket*> m_ids;
    QHash<QWebSocket*, QString> m_idOf;
    QHash<QString, QPair<QString, QString>> m_sessions; // session id -> (offer's from, offer's to)
    QHash<QString, nlohmann::ordered_json> m_peerInfo;
    QList<QByteArray> m_frames;
};

} // namespace vts
