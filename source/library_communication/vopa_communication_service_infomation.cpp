/*
 * Keeps one TCP connection to the signal server and writes the client's JSON records to it in
 * queue order. A record enters through sendSignal, gets its missing fields in sendSignalQueue and
 * waits in m_sendQueue until _processQueue, the one queue writer, has flushed it; when that fails,
 * retryConnection reopens the line. Socket errors and a close by the server pass through
 * disconnect to a timer that calls connectToServer again, which then sends what is still waiting.
 * Lifecycle, connectivity and screen events become presence records built in the shared
 * m_clientStateRecord. Members can change, or the object can go, across a co_await, hence the
 * `self` tests after it.
 */
#include "library_communication/vopa_communication_service_infomation.h"

#include "library_communication/vopa_signal_dispatch.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_communication/sub_communication_module/vopa_socket_wait.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"

#include <QCoreApplication>

namespace {

// Used for the log line in didChangeAppLifecycleState. The switch has no default, so a compiler
// can warn when an enumerator is added; a value outside the enum gives an empty text.
QString lifecycleNote(VopaAppLifecycleState state) {
    switch (state) {
    case VopaAppLifecycleState::resumed:
        return QStringLiteral("앱이 다시 활성화됨");
    case VopaAppLifecycleState::inactive:
        return QStringLiteral("앱이 비활성 상태");
    case VopaAppLifecycleState::hidden:
        return QStringLiteral("앱이 숨겨짐");
    case VopaAppLifecycleState::paused:
        return QStringLiteral("앱이 백그라운드로 전환됨");
    case VopaAppLifecycleState::detached:
        return QStringLiteral("앱이 분리됨(종료)");
    }
    return {};
}

// Turns seconds into timer milliseconds: 3 looks up its own key with 3000 as the default, while 10
// would give 10000 under the general key.
int heartbeatMs(int seconds) {
    // The two intervals in use have names of their own so a test can shorten each.
    if (seconds == 3)
        return VopaTiming::ms("signal.heartbeatOpenRoom", 3000);
    return VopaTiming::ms("signal.heartbeat", seconds * 1000);
}

} // namespace

// Opens no connection. A null platform member falls back to the process-wide instance. The
// client-state record is built before the timers and platform signals are connected, because their
// handlers dereference it without a test.
VOPA_SOCKETSERVICE_PROVIDER::VOPA_SOCKETSERVICE_PROVIDER(VopaSignalCentralState* central, Platform platform,
                                                         QObject* parent)
    : QObject(parent), m_central(central),
      m_lifecycle(platform.lifecycle ? platform.lifecycle : &VopaAppLifecycle::instance()),
      m_connectivity(platform.connectivity ? platform.connectivity : &VopaConnectivity::instance()) {
    const VopaSignalCentralState& c = this->central();
    m_clientStateRecord = std::make_shared<VopaSignal>(VopaSignal::object());
    VopaSignal& r = *m_clientStateRecord;
    r["connectionCode"] = "vsc";
    r["buildnumber"] = c.buildnumber();
    r["appinfo"] = c.appinfo().toStdString();
    r["username"] = "";
    r["usercode"] = "";
    r["usergrouplist"] = VopaSignal::array();
    r["roomlist"] = VopaSignal::array();
    r["groupcode"] = "";
    r["roomcode"] = "";
    r["msgcode"] = "";
    r["recievers"] = VopaSignal::array();
    r["date"] = "";
    r["uuid"] = c.uuid().value_or(QString()).toStdString();
    r["calluuid"] = "";
    r["state"] = "online";

    // The heartbeat repeats until it is stopped. The reconnect timer below fires once per
    // scheduleReconnect call, so its isActive() tells whether an attempt is already planned.
    m_heartbeatTimer.setSingleShot(false);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { vopaSignalDetach(heartbeat(), "heartbeat()"); });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (!m_disposed)
            vopaSignalDetach(connectToServer(m_reconnectDesc), "connectToServer()");
    });

    m_incoming.setWordHandler([this](const QByteArray& word) { onServerWord(word); });

    // The change signal this emits reaches nobody, as no listener can be connected before the
    // constructor has ended.
    loadFromPrefs();
    // The connection handles are kept so that dispose() can cut the platform signals while the
    // object itself lives on.
    m_platformConnections.append(connect(m_lifecycle, &VopaAppLifecycle::lifecycleStateChanged, this,
                                         &VOPA_SOCKETSERVICE_PROVIDER::didChangeAppLifecycleState));
    m_platformConnections.append(
        connect(m_connectivity, &VopaConnectivity::changed, this, [this](const QList<VopaConnectivityKind>& kinds) {
            // Wifi wins when both kinds are reported. A list with neither, such as one holding
            // just `none`, leaves m_isWifi at its last value.
            if (kinds.contains(VopaConnectivityKind::wifi))
                m_isWifi = true;
            else if (kinds.contains(VopaConnectivityKind::mobile))
                m_isWifi = false;
            vopaSignalDetach(_updateConnectionStatus(kinds), "_updateConnectionStatus()");
        }));
    m_platformConnections.append(connect(m_lifecycle, &VopaAppLifecycle::channelMethodCalled, this,
                                         &VOPA_SOCKETSERVICE_PROVIDER::onChannelMethod));
}

// The signals are cut before abort(), since abort() can emit disconnected and would start
// onStreamEnd on an object that is being destroyed. The socket is a child of this object, so
// QObject deletes it afterwards.
VOPA_SOCKETSERVICE_PROVIDER::~VOPA_SOCKETSERVICE_PROVIDER() {
    m_disposed = true;
    for (const auto& c : std::as_const(m_platformConnections))
        QObject::disconnect(c);
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void VOPA_SOCKETSERVICE_PROVIDER::setCentralState(VopaSignalCentralState* central) { m_central = central; }

// Returns a reference that is valid even before a central state is set, so callers need no null
// test.
VopaSignalCentralState& VOPA_SOCKETSERVICE_PROVIDER::central() const {
    static VopaSignalNoCentralState none;
    return m_central ? *m_central : none;
}

// The sub window of a desktop gets an id of its own: uuid "ab12" becomes "ab12_desktop_sub" there
// and stays "ab12" in the main window. A missing or empty uuid gives an empty text without the
// suffix.
QString VOPA_SOCKETSERVICE_PROVIDER::deviceUuidForRecords() const {
    const std::optional<QString> uuid = central().uuid();
    if (!uuid || uuid->isEmpty())
        return {};
    return central().issubwindow() ? *uuid + QStringLiteral("_desktop_sub") : *uuid;
}

void VOPA_SOCKETSERVICE_PROVIDER::notifyListeners() {
    if (!m_disposed)
        emit changed();
}

void VOPA_SOCKETSERVICE_PROVIDER::setIsCalling(bool value) {
    m_isCalling = value;
    // Only the phones' incoming-call screens follow the flag.
    if (central().isPhone())
        notifyListeners();
}

// Puts a new object in place instead of changing the old one, so a former record that still waits
// in the queue goes out with its own contents.
void VOPA_SOCKETSERVICE_PROVIDER::setClientStateRecord(VopaSignal record) {
    m_clientStateRecord = std::make_shared<VopaSignal>(std::move(record));
}

// Shares the object with the caller. Null is ignored, which keeps m_clientStateRecord non-null for
// heartbeat() and refreshForPresence().
void VOPA_SOCKETSERVICE_PROVIDER::setClientStateRecord(SharedSignal record) {
    if (record)
        m_clientStateRecord = std::move(record);
}

// ---------------------------------------------------------------- records and the send queue

QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::sendSignal(VopaSignal record) {
    // The copy gets an object of its own, so isWaiting() cannot match it to an earlier send; an
    // equal record already in the queue is found by its text instead.
    return sendSignal(std::make_shared<VopaSignal>(std::move(record)));
}

// True means the record was written or an equal one already waits. False after a failed first run
// does not mean it is lost: retryConnection may have written it since, or it still waits in the
// queue.
QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::sendSignal(SharedSignal record) {
    if (!record || !record->is_object())
        co_return false;
    // The qid is made while the description is still filled in, and the description is blanked
    // afterwards. A record that already has a qid keeps it when it is sent again.
    if (!record->contains("qid"))
        (*record)["qid"] = vopaSignalQid(vopaSignalText(*record));
    if (record->contains("description"))
        (*record)["description"] = "";
    co_return co_await sendSignalQueue(std::move(record), StateRule::Apply);
}

// Expects a non-null JSON object; sendSignal tests for that. It completes the record, queues it
// and runs the queue, and falls back to retryConnection if this record was not written.
QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::sendSignalQueue(SharedSignal record, StateRule rule) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    VopaSignal& r = *record;
    if (!r.contains("qid"))
        r["qid"] = vopaSignalQid(vopaSignalText(r));

    // Brings the state in line with the app: "online" goes out as "offline" while the app is
    // paused or detached, and "offline" as "online" otherwise. "terminate" matches neither case
    // and passes unchanged, and "inactive" and "hidden" do not count as away.
    if (rule == StateRule::Apply) {
        const QString state = vopaSignalString(r, "state");
        const bool away = m_strAppLifecycleState == QLatin1String("paused") ||
                          m_strAppLifecycleState == QLatin1String("detached");
        if (away && state == QLatin1String("online"))
            r["state"] = "offline";
        else if (!away && state == QLatin1String("offline"))
            r["state"] = "online";
    }
    // These three are filled in only where the key is missing, so a value set by the sender wins,
    // even an empty one.
    if (!r.contains("uuid"))
        r["uuid"] = central().uuid().value_or(QString()).toStdString();
    if (!r.contains("usercode"))
        r["usercode"] = central().usercode().toStdString();
    if (!r.contains("buildnumber"))
        r["buildnumber"] = central().buildnumber();

    // Must come after the fields are filled in, because the text comparison needs the record as it
    // will be written. The pointer test catches the shared client-state record sent twice, the
    // text test a separate but equal object.
    if (isWaiting(record) || isTextWaiting(vopaSignalText(r)))
        co_return true;

    // Appended before the run starts, so a writer that is already at work finds it too: its loop
    // tests the queue again after each record.
    m_sendQueue.append(record);
    const bool ran = co_await _processQueue();
    if (!self)
        co_return false;
    // The caller's own record decides: a run that wrote others and then failed on this one has not
    // sent it.
    if (ran && !isWaiting(record))
        co_return true;
    // The retry is awaited, so the caller is held through the reconnect and its pauses before it
    // gets false.
    co_await retryConnection(record);
    co_return false;
}

// Compares the pointer, not the contents: it answers whether this very object is still queued.
bool VOPA_SOCKETSERVICE_PROVIDER::isWaiting(const SharedSignal& record) const {
    for (const SharedSignal& r : m_sendQueue)
        if (r == record)
            return true;
    return false;
}

bool VOPA_SOCKETSERVICE_PROVIDER::isTextWaiting(const std::string& text) const {
    for (const SharedSignal& r : m_sendQueue)
        if (vopaSignalText(*r) == text)
            return true;
    return false;
}

// Writes the queue from the head until it is empty or a write fails. The result is true as soon as
// one record went out, even if a later one failed, so a caller must also ask isWaiting() about its
// own record.
QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::_processQueue() {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    // Heartbeats are left out of the log, so a run that holds nothing else stays silent.
    QStringList codes;
    for (const SharedSignal& r : std::as_const(m_sendQueue)) {
        const QString code = vopaSignalString(*r, "connectionCode");
        if (code != QLatin1String("heartbeat"))
            codes.append(code);
    }
    const bool logged = !codes.isEmpty();
    if (logged)
        zorvDebugSOCKET(QStringLiteral("_processQueue.request.") +
                        (m_isProcessingQueue ? QStringLiteral("passed") : QStringLiteral("do")) +
                        QStringLiteral("  _sendQueue:") + QString::number(codes.size()) + QStringLiteral(" [") +
                        codes.join(QStringLiteral(", ")) + QStringLiteral("]"));

    // One writer at a time keeps the records in queue order on the wire, also when a write fails
    // and its record goes back to the head: the running writer takes this caller's record too.
    if (m_isProcessingQueue) {
        VopaSocketWait wait(this, -1);
        wait.wakeOn(this, &VOPA_SOCKETSERVICE_PROVIDER::queueRunFinished);
        if (co_await wait.until() != VopaSocketWait::Outcome::Event || !self)
            co_return false;
        co_return m_lastRunResult;
    }

    // Each way out of the loop has to reach the reset below, except when the object is gone. If
    // the flag stayed set, later callers would wait for a run that never finishes.
    m_isProcessingQueue = true;
    bool result = false;
    while (!m_sendQueue.isEmpty()) {
        // The record is out of the queue during its write, so isWaiting() is false for it until a
        // failure puts it back.
        SharedSignal record = m_sendQueue.takeFirst();
        if (!m_socket) {
            m_isConnected = false;
            m_sendQueue.prepend(record);
            zorvDebugSOCKET(QStringLiteral("_processQueue.request.error #2 socket.is null "));
            break;
        }
        QString error;
        const bool written = co_await writeAndFlush(m_socket, QByteArray::fromStdString(vopaSignalText(*record)), &error);
        if (!self)
            co_return false;
        if (written) {
            m_isConnected = true;
            result = true;
            continue;
        }
        // Back to the head, not the tail: if A fails while B and C wait, the next run still sends
        // A, B, C.
        m_sendQueue.prepend(record);
        m_isConnected = false;
        // connectToServer() takes an existing m_socket as a working connection, so the failed one
        // has to go before a retry can open a new one.
        destroySocket();
        zorvDebugSOCKET(QStringLiteral("_processQueue.request.error #1 socket.is destroyed ") + error);
        break;
    }
    // Cleared before queueRunFinished is emitted, so a caller woken by it can start a run of its
    // own.
    m_isProcessingQueue = false;
    if (logged)
        zorvDebugSOCKET(QStringLiteral("_processQueue.request.result ") +
                        (m_sendQueue.isEmpty() ? QStringLiteral("ALL DONE")
                                               : QStringLiteral("IT`S NOT COMPLETED ") +
                                                     QString::fromStdString(vopaSignalText(*m_sendQueue.first()))));
    // Stored before the signal, as the callers that waited for this run return this value as their
    // own result.
    m_lastRunResult = result;
    emit queueRunFinished();
    co_return result;
}

// True means Qt's write buffer has been emptied into the system, not that the server has read the
// record. `error` must not be null and has to stay valid while the caller awaits.
QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes,
                                                             QString* error) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        *error = QStringLiteral("socket not connected");
        co_return false;
    }
    // The protocol has no acknowledgement: a record written after the server's close would be lost,
    // so one that can still know of the close goes back to the queue instead.
    if (vopaPeerHasClosed(*socket)) {
        *error = QStringLiteral("closed by the server");
        co_return false;
    }
    if (socket->write(bytes) != bytes.size()) {
        *error = socket->errorString();
        co_return false;
    }
    // flush() may hand over just a part of the bytes; the loop waits for the rest.
    socket->flush();
    while (socket && socket->bytesToWrite() > 0) {
        // A closing socket is accepted as well, because Qt still writes out its buffer after
        // disconnectFromHost().
        if (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::ClosingState) {
            *error = socket->errorString();
            co_return false;
        }
        // A flush that never ends would hold every later record back, so it has a limit.
        VopaSocketWait wait(this, VopaTiming::ms("signal.flushTimeout", 10000));
        // Any of these signals ends the wait. The loop then looks at the buffer and the state
        // again and does not rely on which signal came.
        wait.wakeOn(socket.data(), &QIODevice::bytesWritten);
        wait.wakeOn(socket.data(), &QAbstractSocket::disconnected);
        wait.wakeOn(socket.data(), &QAbstractSocket::errorOccurred);
        wait.wakeOn(socket.data(), &QObject::destroyed);
        const VopaSocketWait::Outcome outcome = co_await wait.until();
        if (!self)
            co_return false;
        if (outcome == VopaSocketWait::Outcome::Timeout) {
            *error = QStringLiteral("flush timed out");
            co_return false;
        }
    }
    // The loop also ends when the socket was deleted during the wait. That is a failure, not an
    // empty buffer.
    if (!socket) {
        *error = QStringLiteral("socket destroyed");
        co_return false;
    }
    co_return true;
}

// Drops the connection at once, without the orderly close of disconnect(). The member is cleared
// and the signals are cut before abort(), so its disconnected signal cannot start onStreamEnd and
// plan a reconnect. deleteLater() is used because a slot of this socket may still be running.
void VOPA_SOCKETSERVICE_PROVIDER::destroySocket() {
    if (!m_socket)
        return;
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    QObject::disconnect(s, nullptr, this, nullptr);
    s->abort();
    s->deleteLater();
}

// Reopens the connection for one record and gets it written, through the queue if it waits there.
// The count is shared by all sends: at the limit this call resets it and gives up, and the next
// one starts again from 0. A queued record stays queued then and goes out with a later run.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::retryConnection(SharedSignal record) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (m_retryCount >= maxRetries) {
        m_retryCount = 0;
        co_return;
    }
    ++m_retryCount;
    // A record that waits in the queue is written by a queue run; only one that is not queued is
    // written directly.
    const bool queued = isWaiting(record);

    // A connection that another send has just opened is healthy; only an unusable one is closed.
    if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
        co_await disconnect(QStringLiteral("retryConnection sendSignalQueue() #1"));
    if (!self)
        co_return;
    // The result is not used: false can also mean that another attempt is still under way. What
    // counts is whether m_socket is set afterwards.
    co_await connectToServer(QStringLiteral("retryConnection() #1 desc:sendSignalQueue() #1"));
    if (!self)
        co_return;

    if (queued && !isWaiting(record))
        co_return; // a queue run wrote it while the connection opened
    if (!m_socket) {
        zorvDebugSOCKET(QStringLiteral("sendSignal() 서버 재연결 실패 (null, true)"));
        co_await sleep(VopaTiming::ms("signal.retryWait", 1000));
        if (!self)
            co_return;
    } else if (queued) {
        // Written through the queue, so it leaves the queue and goes out once, after the records
        // queued before it.
        co_await _processQueue();
        // If the run wrote the record the work is done; otherwise the pause below keeps failing
        // sends from following each other without a gap.
        if (!self || !isWaiting(record))
            co_return;
        co_await sleep(VopaTiming::ms("signal.retryWait", 1000));
        if (!self)
            co_return;
    } else {
        // This path is for a record that is not in the queue. It hands the bytes to the socket
        // without waiting for them to drain, unlike writeAndFlush().
        const QByteArray bytes = QByteArray::fromStdString(vopaSignalText(*record));
        if (!vopaPeerHasClosed(*m_socket) && m_socket->write(bytes) == bytes.size()) {
            m_socket->flush();
            m_isConnected = true;
            co_return;
        }
        zorvDebugSOCKET(QStringLiteral("sendSignal() 재연결 후 메시지 전송 중 오류 발생: ") + m_socket->errorString());
        co_await sleep(VopaTiming::ms("signal.retryWait", 1000));
        if (!self)
            co_return;
    }

    // A queued record that still waits goes out with the next queue run; one that left the queue
    // meanwhile was written by another run and must not be queued again (it would go out twice,
    // after records sent later).
    if (queued || isWaiting(record) || isTextWaiting(vopaSignalText(*record)))
        co_return;
    // Reached only by a record that was not queued and that the direct write could not send. It
    // now joins the queue, and the recursion below is bounded by maxRetries.
    m_sendQueue.append(record);
    co_await _processQueue();
    if (!self)
        co_return;
    if (isWaiting(record))
        co_await retryConnection(record);
}

// No wake signal is set, so the time limit is what ends this wait. The owner may be gone by then,
// which is why callers test `self` next.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::sleep(int ms) {
    VopaSocketWait wait(this, ms);
    co_await wait.until();
}

// ---------------------------------------------------------------- connection and heartbeat

QCoro::Task<bool> VOPA_SOCKETSERVICE_PROVIDER::connectToServer(QString desc) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    // False here means that another attempt is running, not that one has failed.
    if (m_isConnecting)
        co_return false;
    // The state of the socket is not looked at, so retryConnection closes an unusable one before
    // it calls this. If the heartbeat is already running, startHeartbeat also sends a beat at
    // once.
    if (m_socket) {
        startHeartbeat(QStringLiteral("connectToServer()"));
        co_return true;
    }
    m_isConnected = false;
    stopHeartbeat(QStringLiteral("connectToServer()"));
    // Set before the first co_await, so a second caller cannot open a socket in parallel.
    m_isConnecting = true;

    const VopaSettings& settings = VopaSettings::instance();
    // Kept in a local until it is connected: while m_socket is null, _processQueue leaves the
    // records in the queue and does not write to a half-open socket.
    QPointer<QTcpSocket> socket = new QTcpSocket(this);
    socket->connectToHost(settings.apiHost, quint16(settings.signalPort));
    if (socket->state() != QAbstractSocket::ConnectedState) {
        VopaSocketWait wait(this, VopaTiming::ms("signal.connectTimeout", 3000));
        wait.wakeOn(socket.data(), &QAbstractSocket::connected);
        // A refused connection ends the wait right away and does not use up the whole time limit.
        wait.wakeOn(socket.data(), &QAbstractSocket::errorOccurred);
        co_await wait.until();
        if (!self)
            co_return false;
    }
    m_isConnecting = false;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        // UnknownSocketError is what error() returns when no error has occurred, so here the wait
        // ran out.
        const QString error = !socket ? QStringLiteral("socket destroyed")
                              : socket->error() == QAbstractSocket::UnknownSocketError
                                  ? QStringLiteral("connect timed out")
                                  : socket->errorString();
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        m_isConnected = false;
        zorvDebugSOCKET(QStringLiteral("[ERROR] Socket.catch(error) ") + error);
        stopHeartbeat(QStringLiteral("connectToServer().error()"));
        // Every failed attempt plans the next one, so the tries go on until one succeeds or the
        // service is disposed. With the default times, a server that does not answer is tried
        // about every 3500 ms: 3000 for the attempt and 500 for the pause.
        scheduleReconnect(QStringLiteral("connectToServer().error()"));
        co_return false;
    }
    if (m_socket) {
        // Another path opened a connection while this one waited: keep that one.
        socket->abort();
        socket->deleteLater();
        co_return true;
    }

    m_socket = socket;
    // Each record goes out as it is written. Held back behind an unanswered one (the small-segment
    // delay), records pile up in the kernel, and a close by the server takes all of them with it.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // What is left of an unfinished piece from the former connection must not be joined to the
    // first bytes of this one.
    m_incoming.reset();
    QTcpSocket* s = socket.data();
    // The handlers carry the socket they were connected for, so a late signal from a replaced
    // socket is told apart from one of the current m_socket.
    connect(s, &QIODevice::readyRead, this, [this, s] { onSocketData(s); });
    connect(s, &QAbstractSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        vopaSignalDetach(onSocketError(s, s->errorString()), "socket.onError");
    });
    // The end of the stream is a close by the server: noticed here at once, not at the next write.
    connect(s, &QIODevice::readChannelFinished, this, [this, s] { vopaSignalDetach(onStreamEnd(s), "socket.onDone"); });
    // A close can raise both signals. The first one clears m_socket in disconnect(), and the
    // second then finds nothing to do.
    connect(s, &QAbstractSocket::disconnected, this, [this, s] { vopaSignalDetach(onStreamEnd(s), "socket.onDone"); });
    m_reconnectTimer.stop();
    zorvDebugSOCKET(QStringLiteral("<<< VOPA_SOCKET_SERVICE_LAUNCHED!!! >>> ") + desc);
    startHeartbeat(QStringLiteral("connectToServer()"));
    // Detached, so the caller gets its result without waiting for the whole queue. A caller that
    // runs the queue next joins this run.
    if (!m_sendQueue.isEmpty())
        vopaSignalDetach(flushAfterConnect(), "flushAfterConnect()");
    co_return true;
}

QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::flushAfterConnect() {
    // The callers whose retry gave up while the server was away are not waiting any more; their
    // records go out as soon as the connection is back.
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    co_await _processQueue();
    // A failed write destroys the socket but plans no reconnect, and no sender is waiting here to
    // retry, so the reconnect is planned now.
    if (self && !m_sendQueue.isEmpty() && !m_socket)
        scheduleReconnect(QStringLiteral("connectToServer().flush()"));
}

// At most one attempt is planned at a time. A call while the timer runs neither moves its time nor
// replaces the description.
void VOPA_SOCKETSERVICE_PROVIDER::scheduleReconnect(const QString& desc) {
    if (m_disposed || m_reconnectTimer.isActive())
        return;
    m_reconnectDesc = desc;
    m_reconnectTimer.start(VopaTiming::ms("signal.reconnectWait", 500));
}

// Closes in order and waits for the end, up to a limit. It plans no reconnect itself; callers that
// want one do so afterwards. The name hides QObject::disconnect, so signal connections in this
// class are cut with the qualified call.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::disconnect(QString desc) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (!m_socket)
        co_return;
    // Forgotten at once, so no record is written to a connection that is closing; our own close is
    // not a close by the server.
    QPointer<QTcpSocket> socket = m_socket;
    m_socket = nullptr;
    m_isConnected = false;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->disconnectFromHost();
    // disconnectFromHost() first writes out what is still buffered, so the socket may not be
    // closed yet when it returns.
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        VopaSocketWait wait(this, VopaTiming::ms("signal.closeTimeout", 3000));
        wait.wakeOn(socket.data(), &QAbstractSocket::disconnected);
        wait.wakeOn(socket.data(), &QObject::destroyed);
        co_await wait.until();
        if (!self)
            co_return;
    }
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        zorvDebugSOCKET(QStringLiteral("disconnect() 소켓 종료 중 오류 발생: close timed out desc:") + desc);
        socket->abort();
    } else {
        zorvDebugSOCKET(QStringLiteral("disconnect() 소켓 종료 완료 desc:") + desc);
        stopHeartbeat(desc);
    }
    if (socket)
        socket->deleteLater();
    m_isConnected = false;
}

// Passes the received bytes on to m_incoming, which may get a record in several pieces as TCP
// keeps no message borders. Bytes of a socket that is no longer current are left unread.
void VOPA_SOCKETSERVICE_PROVIDER::onSocketData(QTcpSocket* socket) {
    if (socket != m_socket)
        return;
    const QByteArray bytes = socket->readAll();
    const VopaSignalIncoming::FeedResult result = m_incoming.feed(bytes);
    if (result.utf8Items > 0)
        m_isConnected = true;
}

void VOPA_SOCKETSERVICE_PROVIDER::onServerWord(const QByteArray& word) {
    if (word == "req_deviceInfo") {
        vopaSignalDetach(central().saveFMCToken(central().usercode(), central().uuid().value_or(QString())), "saveFMCToken()");
    } else if (word == "REQINFO") {
        // Set before the call, because heartbeat() reads it before it first suspends. With an
        // empty groupcode heartbeat() returns earlier, and the request stays set for the next beat
        // that goes out.
        m_fullHeartbeatRequested = true;
        vopaSignalDetach(heartbeat(), "heartbeat()");
    } else {
        zorvDebugSOCKET(QStringLiteral("오르바네: 시그널 (RAW)info: ") + QString::fromUtf8(word));
    }
}

// Closes the failed connection and plans a new one. disconnect() clears m_socket, so the
// disconnected signal that can follow an error does not plan a second reconnect.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::onSocketError(QPointer<QTcpSocket> socket, QString error) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (!socket || socket != m_socket)
        co_return;
    zorvDebugSOCKET(QStringLiteral("Socket Error: ") + error);
    stopHeartbeat(QStringLiteral("socket.onError"));
    co_await disconnect(QStringLiteral("socket.onError"));
    if (!self)
        co_return;
    m_isConnected = false;
    scheduleReconnect(QStringLiteral("connectToServer().onError()"));
}

// The remaining bytes have to be read before disconnect(), because onSocketData ignores a socket
// that is no longer m_socket.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::onStreamEnd(QPointer<QTcpSocket> socket) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (!socket || socket != m_socket)
        co_return;
    // Whatever arrived with the close is still a whole record or word.
    onSocketData(socket);
    zorvDebugSOCKET(QStringLiteral("Socket closed by the server"));
    stopHeartbeat(QStringLiteral("socket.onDone"));
    co_await disconnect(QStringLiteral("socket.onDone"));
    if (!self)
        co_return;
    m_isConnected = false;
    scheduleReconnect(QStringLiteral("connectToServer().onDone()"));
}

// The text argument is not used. A running timer is restarted and a beat goes out at once; a
// stopped one is just started, so its first beat comes after a full interval. Going to 3 seconds
// while it runs thus sends a beat now and then one every 3 seconds.
void VOPA_SOCKETSERVICE_PROVIDER::startHeartbeat(const QString&) {
    if (m_heartbeatTimer.isActive()) {
        m_heartbeatTimer.stop();
        vopaSignalDetach(heartbeat(), "heartbeat()");
    }
    m_heartbeatTimer.start(heartbeatMs(m_heartbeatInterval));
}

void VOPA_SOCKETSERVICE_PROVIDER::stopHeartbeat(const QString&) { m_heartbeatTimer.stop(); }

// Starts the heartbeat as well if it was stopped.
void VOPA_SOCKETSERVICE_PROVIDER::setHeartbeatInterval(int seconds) {
    m_heartbeatInterval = seconds;
    startHeartbeat(QStringLiteral("setHeartbeatInterval() : ") + QString::number(seconds));
}

// Refreshes the shared client-state record and sends a separate, smaller record made from it.
// Nothing is sent until the client-state record has a groupcode. The state is set to "online"
// here, and sendSignalQueue turns it into "offline" if the app is away.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::heartbeat() {
    VopaSignal& r = *m_clientStateRecord;
    if (vopaSignalString(r, "groupcode").isEmpty())
        co_return;
    const VopaSignalCentralState& c = central();
    r["appinfo"] = "";
    r["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    r["state"] = "online";
    r["usercode"] = c.usercode().toStdString();
    r["username"] = c.username().toStdString();
    r["issubwindow"] = c.issubwindow();
    r["uuid"] = deviceUuidForRecords().toStdString();
    ++m_heartbeatCount;

    VopaSignal hb = VopaSignal::object();
    hb["connectionCode"] = "heartbeat";
    // The long form answers one request of the server and clears it; later beats are short again.
    // A key that the client-state record lacks is sent as null.
    if (m_fullHeartbeatRequested) {
        m_fullHeartbeatRequested = false;
        for (const char* key :
             {"appinfo", "date", "state", "groupcode", "roomcode", "usercode", "username", "issubwindow", "uuid"})
            hb[key] = r.contains(key) ? r[key] : VopaSignal();
    } else {
        for (const char* key : {"usercode", "uuid", "state"})
            hb[key] = r[key];
    }
    // The number reaches the qid but not the wire: for the third beat sendSignal makes the qid
    // from a text containing "HB-3" and then blanks the description.
    hb["description"] = "HB-" + std::to_string(m_heartbeatCount);
    co_await sendSignal(std::move(hb));
}

QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::_updateConnectionStatus(QList<VopaConnectivityKind> results) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    if (results.isEmpty())
        co_return;
    // Just the first kind decides, so a list of wifi followed by mobile takes the default branch
    // and does nothing.
    switch (results.first()) {
    case VopaConnectivityKind::mobile:
        if (!m_isConnected && m_socket) {
            co_await connectToServer(QStringLiteral("_updateConnectionStatus()"));
            if (!self)
                co_return;
            vopaSignalDetach(sendInitialSignalToServer(QStringLiteral("recent")), "sendInitialSignalToServer()");
        }
        break;
    case VopaConnectivityKind::none:
        zorvDebugSOCKET(QStringLiteral("_updateConnectionStatus(*) 네트워크 없음....."));
        break;
    default:
        break;
    }
}

// Takes bool and text values; other types are dropped without a message, and so is everything
// while there is no store.
void VOPA_SOCKETSERVICE_PROVIDER::saveToPrefs(const QString& key, const QVariant& value) {
    // Plain keys, straight into the store the central state holds (not the composed keys).
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return;
    if (value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString)
        store->setValue(key, value);
}

void VOPA_SOCKETSERVICE_PROVIDER::loadFromPrefs() {
    const VopaPreferenceStore* store = vopaPreferenceStore();
    const QString key = QStringLiteral("socketisConnected");
    // Without a store or a stored value the flag is false.
    m_isConnected = store && store->contains(key) && store->value(key).toBool();
    notifyListeners();
}

// Ends the service while the object still exists; a second call does nothing.
void VOPA_SOCKETSERVICE_PROVIDER::dispose() {
    if (m_disposed)
        return;
    // A sub window drops its connection at once. The main window closes in order, and that close
    // goes on in the event loop after this method has returned.
    if (central().issubwindow()) {
        if (m_socket) {
            destroySocket();
            m_isConnected = false;
        }
    } else {
        vopaSignalDetach(disconnect(QStringLiteral("VOPA_SOCKETSERVICE_PROVIDER.dispose()")), "disconnect()");
    }
    zorvDebugSOCKET(QStringLiteral("VOPA_SOCKETSERVICE_PROVIDER dispose()"));
    for (const auto& c : std::as_const(m_platformConnections))
        QObject::disconnect(c);
    m_platformConnections.clear();
    m_reconnectTimer.stop();
    saveToPrefs(QStringLiteral("lastUsedIcomSignal"), QString());
    saveToPrefs(QStringLiteral("socketisConnected"), false);
    saveToPrefs(QStringLiteral("socketisClosed"), true);
    // From here on the change signal, scheduleReconnect and the reconnect timer's handler do
    // nothing.
    m_disposed = true;
}

// ---------------------------------------------------------------- lifecycle and presence

void VOPA_SOCKETSERVICE_PROVIDER::setStrAppLifecycleState(const QString& word) {
    // sendSignalQueue compares this word with "paused" and "detached" to choose between "online"
    // and "offline", so it has to be set before a presence record is sent.
    m_strAppLifecycleState = word;
    saveToPrefs(QStringLiteral("appLifecycleState"), word);
    notifyListeners();
}

void VOPA_SOCKETSERVICE_PROVIDER::setMonitorState(const QString& state) {
    m_monitorState = state;
    notifyListeners();
}

// Changes the shared record in place and leaves state, group and room alone; sendPresence sets the
// first two. As uuid and usercode are set here, sendSignalQueue does not fill them in, and the sub
// window suffix is kept.
void VOPA_SOCKETSERVICE_PROVIDER::refreshForPresence() {
    VopaSignal& r = *m_clientStateRecord;
    const VopaSignalCentralState& c = central();
    r["appinfo"] = "";
    r["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    r["username"] = c.username().toStdString();
    r["usercode"] = c.usercode().toStdString();
    r["issubwindow"] = c.issubwindow();
    r["uuid"] = deviceUuidForRecords().toStdString();
}

// Builds the presence in the shared client-state record and sends that object. `groupcode` is a
// real code or the word "recent", which stands for the signed-in user's own group.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::sendPresence(QString state, QString groupcode, QString desc,
                                                        bool recentKeepsOwnGroup) {
    refreshForPresence();
    VopaSignal& r = *m_clientStateRecord;
    r["state"] = state.toStdString();
    // Both ways out of this method blank the description again, so the text itself is not sent.
    if (!desc.isEmpty())
        r["description"] = desc.toStdString();
    if (groupcode == QLatin1String("recent")) {
        const QString own = central().usergroupcode();
        // With recentKeepsOwnGroup set, an own group of "" or "0" does not overwrite the record:
        // if it holds "G7", "G7" stays. Without the flag, "0" would be written over it.
        if (!recentKeepsOwnGroup || (!own.isEmpty() && own != QLatin1String("0")))
            r["groupcode"] = own.toStdString();
    } else {
        r["groupcode"] = groupcode.toStdString();
    }
    if (state == QLatin1String("online")) {
        // The queue holds this very object and its text is made at the time of writing, so a
        // change made while it waits is part of what goes out.
        co_await sendSignal(m_clientStateRecord);
        co_return;
    }
    // Offline and terminate go out as built: turning them into "online" would announce a locked
    // desktop as present.
    SharedSignal record = m_clientStateRecord;
    // The same preparation as in sendSignal, which cannot be used here because it applies the
    // state rule. A change to one belongs in the other too.
    if (!record->contains("qid"))
        (*record)["qid"] = vopaSignalQid(vopaSignalText(*record));
    if (record->contains("description"))
        (*record)["description"] = "";
    co_await sendSignalQueue(record, StateRule::KeepAsBuilt);
}

QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::sendInitialSignalToServer(QString groupcode, QString desc, bool) {
    // Usercode "0" sends no presence. The unnamed last argument has no effect.
    if (central().usercode() == QLatin1String("0"))
        co_return;
    co_await sendPresence(QStringLiteral("online"), groupcode, desc, true);
}

// The record is awaited before the close, because disconnect() forgets the socket at once and the
// record could no longer be written to it. With usercode "0" nothing is sent, but the connection
// is closed all the same.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::sendOfflineSignalToServer(QString groupcode, QString desc) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    zorvDebugSOCKET(QStringLiteral("sendOfflineSignalToServer() ") + desc);
    if (central().usercode() != QLatin1String("0")) {
        co_await sendPresence(QStringLiteral("offline"), groupcode, desc, false);
        if (!self)
            co_return;
    }
    vopaSignalDetach(disconnect(QStringLiteral("sendOfflineSignalToServer")), "disconnect()");
}

// Works like sendOfflineSignalToServer with the state "terminate", which the state rule would not
// change in any case.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::sendTerminateSignalToServer(QString groupcode, QString desc) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    zorvDebugSOCKET(QStringLiteral("sendTerminateSignalToServer() ") + desc);
    if (central().usercode() != QLatin1String("0")) {
        co_await sendPresence(QStringLiteral("terminate"), groupcode, desc, false);
        if (!self)
            co_return;
    }
    vopaSignalDetach(disconnect(QStringLiteral("sendTerminateSignalToServer")), "disconnect()");
}

void VOPA_SOCKETSERVICE_PROVIDER::didChangeAppLifecycleState(VopaAppLifecycleState state) {
    // The timer is stopped first, as a beat sent later would go through retryConnection and open
    // the connection again.
    if (state == VopaAppLifecycleState::paused || state == VopaAppLifecycleState::detached)
        stopHeartbeat(QStringLiteral("didChangeAppLifecycleState()"));
    m_lifecycleState = state;
    const QString word = vopaAppLifecycleWord(state);
    // Has to come before the switch: with the word still at "paused", the "online" record that
    // resume() sends would be turned into "offline".
    setStrAppLifecycleState(word);
    zorvDebugSOCKET(QStringLiteral("VSOCP_[") + word + QStringLiteral("] ") + lifecycleNote(state));
    switch (state) {
    case VopaAppLifecycleState::resumed:
        vopaSignalDetach(resume(), "didChangeAppLifecycleState(resumed)");
        break;
    case VopaAppLifecycleState::paused:
        // Only a phone reports itself offline and closes the connection here. Elsewhere the
        // presence follows the screen and sleep events in onChannelMethod.
        if (central().isPhone())
            vopaSignalDetach(sendOfflineSignalToServer(central().usergroupcode()), "sendOfflineSignalToServer()");
        break;
    case VopaAppLifecycleState::detached:
        if (central().isPhone())
            vopaSignalDetach(sendTerminateSignalToServer(central().usergroupcode()), "sendTerminateSignalToServer()");
        break;
    case VopaAppLifecycleState::inactive:
    case VopaAppLifecycleState::hidden:
        break;
    }
}

// Brings heartbeat, connection and presence back, then reloads the rooms. Listeners are told last,
// so they see the reloaded structure.
QCoro::Task<> VOPA_SOCKETSERVICE_PROVIDER::resume() {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(this);
    loadFromPrefs();
    const QList<VopaConnectivityKind> kinds = m_connectivity->current();
    if (!kinds.isEmpty() && !m_heartbeatTimer.isActive())
        startHeartbeat(QStringLiteral("resumed"));
    const QString desc = QStringLiteral("VOPA_SOCKETSERVICE_INSTANCE resumed");
    // With a socket, or with no network as the first kind, no connection is opened from here. The
    // presence then goes through the queue, and the room reload does not wait for it. An empty
    // list counts as unknown, and a connection is tried.
    if (m_socket || (!kinds.isEmpty() && kinds.first() == VopaConnectivityKind::none)) {
        vopaSignalDetach(sendInitialSignalToServer(QStringLiteral("recent"), desc), "sendInitialSignalToServer()");
    } else {
        co_await connectToServer(QStringLiteral("didChangeAppLifecycleState() AppLifecycleState.resumed"));
        if (!self)
            co_return;
        co_await sendInitialSignalToServer(QStringLiteral("recent"), desc);
        if (!self)
            co_return;
    }
    co_await central().reloadRoomStructure();
    if (!self)
        co_return;
    notifyListeners();
}

// Turns window, screen and power events, given by name, into presence. Locking, monitor off and
// sleep send "offline" and close the connection; their opposites send "online" for the own group.
void VOPA_SOCKETSERVICE_PROVIDER::onChannelMethod(const QString& method) {
    const QString prefix = QStringLiteral("=========[_setupAppLifecycleListener]>>");
    zorvDebugSOCKET(method == QLatin1String("onMonitorOff") ? prefix + method : prefix + QLatin1Char(' ') + method);
    const QString group = central().usergroupcode();
    if (method == QLatin1String("onAppDeactivated") || method == QLatin1String("onAppMinimized") ||
        method == QLatin1String("onAppRestored")) {
        // Losing the focus, minimising and restoring do not change the presence.
        return;
    }
    if (method == QLatin1String("onScreenLocked")) {
        // "inactive" does not count as away in sendSignalQueue, where the state rule would turn
        // "offline" back into "online". The offline record passes because sendPresence uses
        // KeepAsBuilt.
        setStrAppLifecycleState(QStringLiteral("inactive"));
        vopaSignalDetach(sendOfflineSignalToServer(group, method), "sendOfflineSignalToServer()");
        setMonitorState(QStringLiteral("MONITOR_OFF"));
    } else if (method == QLatin1String("onMonitorOff") || method == QLatin1String("onSystemSleep")) {
        setMonitorState(QStringLiteral("MONITOR_OFF"));
        setStrAppLifecycleState(QStringLiteral("inactive"));
        vopaSignalDetach(sendOfflineSignalToServer(group, method), "sendOfflineSignalToServer()");
    } else if (method == QLatin1String("onScreenUnlocked") || method == QLatin1String("onSystemWake")) {
        setMonitorState(QStringLiteral("MONITOR_ON"));
        // Set before the presence is sent, so its "online" is not changed if the word was "paused"
        // until now.
        setStrAppLifecycleState(QStringLiteral("resumed"));
        vopaSignalDetach(sendInitialSignalToServer(QStringLiteral("recent"), method), "sendInitialSignalToServer()");
    } else if (method == QLatin1String("onMonitorOn")) {
        setStrAppLifecycleState(QStringLiteral("resumed"));
        vopaSignalDetach(sendInitialSignalToServer(QStringLiteral("recent"), method), "sendInitialSignalToServer()");
        setMonitorState(QStringLiteral("MONITOR_ON"));
    } else {
        zorvDebugSOCKET(QStringLiteral("=========[_setupAppLifecycleListener]>> 알 수 없는 라이프사이클 이벤트: ") + method);
    }
}

// Creates the one service on the first call and returns the same object later. The application
// object must exist by then, because it becomes the parent; it also deletes the service, so the
// reference must not be used after that. The service starts without a central state, which
// setCentralState supplies.
VOPA_SOCKETSERVICE_PROVIDER& VOPA_SOCKETSERVICE_INSTANCE() {
    static VOPA_SOCKETSERVICE_PROVIDER* instance = [] {
        auto* service = new VOPA_SOCKETSERVICE_PROVIDER(nullptr, {}, QCoreApplication::instance());
        // Done inside the initialiser, so it runs once and no caller gets the service before the
        // dispatch is installed.
        installVopaSignalDispatch(*service);
        return service;
    }();
    return *instance;
}
