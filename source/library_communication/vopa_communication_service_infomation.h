#pragma once

#include "library_communication/sub_communication_module/vopa_signal_central_state.h"
#include "library_communication/sub_communication_module/vopa_signal_record.h"
#include "library_communication/sub_communication_module/vopa_signal_stream.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_connectivity.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>

#include <memory>

// The signal service: one plain TCP connection to the signal server carrying JSON signal records both
// ways, with the send queue, the bounded reconnect-and-resend, the heartbeat and the presence signals
// that follow the application's lifecycle. One long-lived change notifier (`changed`).
class VOPA_SOCKETSERVICE_PROVIDER : public QObject {
    Q_OBJECT
public:
    // A record shared between the queue and its owner: the client-state record, once queued, goes
    // out with the values it holds when it is written.
    using SharedSignal = std::shared_ptr<VopaSignal>;

    struct Platform {
        VopaAppLifecycle* lifecycle;       // null: VopaAppLifecycle::instance()
        VopaConnectivity* connectivity;    // null: VopaConnectivity::instance()
    };

    // central null: nobody signed in until start-up installs the central state.
    explicit VOPA_SOCKETSERVICE_PROVIDER(VopaSignalCentralState* central = nullptr, Platform platform = {nullptr, nullptr},
                                         QObject* parent = nullptr);
    ~VOPA_SOCKETSERVICE_PROVIDER() override;

    void setCentralState(VopaSignalCentralState* central);

    // --- records and the send queue
    // Completes with true when the record was written (or an identical one is already waiting),
    // false when it was not and a retry was started. Never throws.
    QCoro::Task<bool> sendSignal(VopaSignal record);
    QCoro::Task<bool> sendSignal(SharedSignal record);

    VopaSignal& clientStateRecord() { return *m_clientStateRecord; }
    SharedSignal clientStateRecordShared() const { return m_clientStateRecord; }
    // The send pipeline replaces the record as a whole when it enters a room.
    void setClientStateRecord(VopaSignal record);
    // Puts back a record taken with clientStateRecordShared().
    void setClientStateRecord(SharedSignal record);
    QCoro::Task<bool> sendClientStateRecord() { return sendSignal(m_clientStateRecord); }

    int sendQueueSize() const { return int(m_sendQueue.size()); }
    QList<SharedSignal> sendQueue() const { return m_sendQueue; }
    bool isProcessingQueue() const { return m_isProcessingQueue; }
    // Whether the last run of the send queue wrote its records.
    bool lastRunResult() const { return m_lastRunResult; }
    int retryCount() const { return m_retryCount; }
    static constexpr int maxRetries = 5;

    // --- connection and heartbeat
    // Opens the connection when there is none; false at once while another attempt runs or when this
    // attempt failed (the reconnect loop then keeps trying on its own).
    QCoro::Task<bool> connectToServer(QString desc = {});
    QCoro::Task<> disconnect(QString desc);
    void startHeartbeat(const QString& desc);
    void stopHeartbeat(const QString& desc);
    void setHeartbeatInterval(int seconds);
    QCoro::Task<> heartbeat();
    QCoro::Task<> _updateConnectionStatus(QList<VopaConnectivityKind> results);
    void saveToPrefs(const QString& key, const QVariant& value);
    void loadFromPrefs();
    void dispose();

    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    bool hasSocket() const { return !m_socket.isNull(); }
    bool heartbeatRunning() const { return m_heartbeatTimer.isActive(); }
    int heartbeatInterval() const { return m_heartbeatInterval; }
    int heartbeatCount() const { return m_heartbeatCount; }
    bool fullHeartbeatRequested() const { return m_fullHeartbeatRequested; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }

    // Incoming records: the data listener hands each whole record to the handler registered for its
    // `connectionCode` ("vcm", "vic", "vts", "vtfc"); codes without a handler are ignored.
    VopaSignalIncoming& incoming() { return m_incoming; }

    // --- event words and the state of incoming records. The service sets a word and notifies; each
    // listener that acts on a word sets it back to "".
    QString shouldExecFunction_ChatInterface_Trigger;
    QString shouldExecFunction_Task_Trigger;
    QString shouldExecFunction_Call_Trigger;
    // {msgcode, members} per received chat record; the open chat room takes its entries.
    QList<VopaSignal> messageMemberSnapshots;
    // Call-control records received (and the payload of a phone hand-off); the call screen empties it.
    QList<VopaSignal> callSignals;
    // The call screen's flags: a call screen is active / a call is connected.
    bool isCalling() const { return m_isCalling; }
    void setIsCalling(bool value);
    void setisCalling() { m_isCalling = true; }
    bool isTalking() const { return m_isTalking; }
    void setIsTalking(bool value) { m_isTalking = value; }
    // The one overlay entry showing the call screen; whoever removes the entry clears it.
    QPointer<QObject> callOverlayEntry;

    // --- lifecycle and presence
    QCoro::Task<> sendInitialSignalToServer(QString groupcode, QString desc = QStringLiteral("self"),
                                            bool isResme = false);
    QCoro::Task<> sendOfflineSignalToServer(QString groupcode, QString desc = QStringLiteral("self"));
    QCoro::Task<> sendTerminateSignalToServer(QString groupcode, QString desc = {});
    void didChangeAppLifecycleState(VopaAppLifecycleState state);

    QString strAppLifecycleState() const { return m_strAppLifecycleState; }
    void setStrAppLifecycleState(const QString& word);
    VopaAppLifecycleState lifecycleState() const { return m_lifecycleState; }
    QString monitorState() const { return m_monitorState; }
    void setMonitorState(const QString& state);
    // Set by Wi-Fi reports, cleared by mobile-data reports; other reports leave it as it is.
    bool isWifi() const { return m_isWifi; }

    // What the record builders read: the central state, the device identity as records carry it (with
    // the sub-window suffix, "" when there is none), and the change notice.
    VopaSignalCentralState& central() const;
    QString deviceUuidForRecords() const;
    void notifyListeners();

signals:
    void changed();
    // A queue run ended (internal: a second run waits for the first instead of writing beside it).
    void queueRunFinished();

private:
    enum class StateRule { Apply, KeepAsBuilt };


    QCoro::Task<bool> sendSignalQueue(SharedSignal record, StateRule rule);
    QCoro::Task<bool> _processQueue();
    QCoro::Task<> retryConnection(SharedSignal record);
    QCoro::Task<bool> writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes, QString* error);
    bool isWaiting(const SharedSignal& record) const;
    bool isTextWaiting(const std::string& text) const;
    void destroySocket();

    void scheduleReconnect(const QString& desc);
    void onSocketData(QTcpSocket* socket);
    QCoro::Task<> onSocketError(QPointer<QTcpSocket> socket, QString error);
    QCoro::Task<> onStreamEnd(QPointer<QTcpSocket> socket);
    void onServerWord(const QByteArray& word);
    QCoro::Task<> flushAfterConnect();

    void refreshForPresence();
    QCoro::Task<> sendPresence(QString state, QString groupcode, QString desc, bool recentKeepsOwnGroup);
    void onChannelMethod(const QString& method);
    QCoro::Task<> resume();
    QCoro::Task<> sleep(int ms);

    VopaSignalCentralState* m_central = nullptr;
    VopaAppLifecycle* m_lifecycle = nullptr;
    VopaConnectivity* m_connectivity = nullptr;
    QList<QMetaObject::Connection> m_platformConnections;

    SharedSignal m_clientStateRecord;
    QPointer<QTcpSocket> m_socket;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    QList<SharedSignal> m_sendQueue;
    bool m_isProcessingQueue = false;
    bool m_lastRunResult = false;
    int m_retryCount = 0;

    QTimer m_heartbeatTimer;
    int m_heartbeatInterval = 10;
    int m_heartbeatCount = 0;
    bool m_fullHeartbeatRequested = false;

    QTimer m_reconnectTimer;
    QString m_reconnectDesc;

    QString m_strAppLifecycleState = QStringLiteral("resumed");
    VopaAppLifecycleState m_lifecycleState = VopaAppLifecycleState::detached;
    QString m_monitorState = QStringLiteral("MONITOR_ON");
    bool m_isWifi = false;

    VopaSignalIncoming m_incoming;
    bool m_disposed = false;
    bool m_isCalling = false;
    bool m_isTalking = false;
};

// Fire and forget: the task runs on by itself; whatever it throws is written under `topic`, with `what`.
template <typename T>
void vopaSignalDetach(QCoro::Task<T> task, const char* what, VopaDebugTopic topic = zorvDebugSOCKET) {
    [](QCoro::Task<T> t, const char* name, VopaDebugTopic log) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            log(QString::fromUtf8(e.what()), QString::fromUtf8(name));
        } catch (...) {
            log(QString::fromLatin1("unknown failure"), QString::fromUtf8(name));
        }
    }(std::move(task), what, topic);
}

// The one signal service of the process, created on first use.
VOPA_SOCKETSERVICE_PROVIDER& VOPA_SOCKETSERVICE_INSTANCE();
