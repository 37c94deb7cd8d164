#pragma once

#include "testserver/json_stream.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <functional>

namespace vts {

// One record (or bare word) received from a client of the signal port.
struct SignalRecord {
    int clientId = 0;
    QByteArray text;
    nlohmann::ordered_json json; // null for a bare word or text that is not JSON
    bool isJson() const { return !json.is_null(); }
};

// The plain TCP signal server: unframed UTF-8 JSON records both ways.
class SignalServer : public QObject {
    Q_OBJECT
public:
    explicit SignalServer(QObject* parent = nullptr);
    ~SignalServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void close();

    QList<int> clients() const { return m_clients.keys(); }
    const QList<SignalRecord>& records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

    // Sends bytes as they stand to one client (0: every client).
    void push(const QByteArray& bytes, int clientId = 0);
    void pushRecord(const nlohmann::ordered_json& record, int clientId = 0);
    // Sends bytes in two writes split at `at`, the second after `gapMs`.
    void pushSplit(const QByteArray& bytes, qsizetype at, int gapMs = 20, int clientId = 0);
    // Several records in one write.
    void pushJoined(const QList<nlohmann::ordered_json>& records, int clientId = 0);
    void disconnectClients();
    // A server going down the orderly way: stops accepting, half-closes every connection (the
    // clients see the end of the stream) and still reads what they send until they close.
    void shutdownGracefully();
    // A server that dies: stops listening and drops every connection at once, reading nothing more
    // (what the clients wrote and it had not read yet is gone). For the tests' accounting it returns
    // what died that way: the items still in the receive buffers, looked at but never handled.
    QList<SignalRecord> stopHard();
    bool isListening() const { return m_server.isListening(); }
    // What a client last said about itself (from the records it sent): usercode, groupcode,
    // roomcode, state, uuid. Kept by the relay rules.
    nlohmann::ordered_json& clientInfo(int clientId) { return m_clients[clientId].info; }
    bool hasClient(int clientId) const { return m_clients.contains(clientId); }

    // Called for every record received; relay rules of later areas hook in here.
    using Handler = std::function<void(SignalServer&, const SignalRecord&)>;
    void addHandler(Handler handler) { m_handlers.append(std::move(handler)); }

signals:
    void clientConnected(int clientId);
    void clientDisconnected(int clientId);
    void recordReceived(const vts::SignalRecord& record);

private:
    struct Client {
        QTcpSocket* socket = nullptr;
        JsonStreamSplitter splitter;
        nlohmann::ordered_json info = nlohmann::ordered_json::object();
        bool halfClosed = false;
    };
    void onNewConnection();
    void onReadable(int id);

    QTcpServer m_server;
    QHash<int, Client> m_clients;
    QList<SignalRecord> m_records;
    QList<Handler> m_handlers;
    int m_nextId = 1;
};

} // namespace vts
