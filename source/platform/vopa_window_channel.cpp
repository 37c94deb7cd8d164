/*
 * Lets the program's window processes call each other over local sockets whose paths derive from
 * the window id. The receiver reads a connection line by line, turns each JSON object into a
 * signal and then a handler call, and writes one answer line per call line. The caller uses a
 * fresh socket for a single call. The sockets also show which windows are open: probing them finds
 * the ids in use, from which a new sub-window gets the lowest free one.
 */
#include "platform/vopa_window_channel.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"

#include <QCoreApplication>
#include <QCoroIODevice>
#include <QCoroLocalSocket>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace {

using ojson = nlohmann::ordered_json;

// The user's own runtime directory (XDG_RUNTIME_DIR, mode 0700); a private folder of the user's
// temporary directory where there is none.
QString runtimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/vopa-runtime-") + qEnvironmentVariable("USER", QStringLiteral("user"));
    QDir().mkpath(dir);
    // mkpath() leaves the mode of a new folder to the process's umask, so owner-only access is set
    // afterwards, again on each call.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

constexpr qint64 kMaxWindows = 64;
constexpr qint64 kMaxLine = 1 << 20;

} // namespace

VopaWindowChannel::VopaWindowChannel(qint64 windowId, QObject* parent) : QObject(parent), m_windowId(windowId) {
    // Has to be set before listen(), since the access rights are applied when the socket is
    // created.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &VopaWindowChannel::onConnection);
}

VopaWindowChannel::~VopaWindowChannel() { m_server.close(); }

QString VopaWindowChannel::socketPath(qint64 windowId) {
    return runtimeDir() + QStringLiteral("/vopa-window-%1.sock").arg(windowId);
}

bool VopaWindowChannel::listen() {
    const QString path = socketPath(m_windowId);
    if (!m_server.listen(path)) {
        // A socket left behind by a window that ended without closing it.
        QLocalSocket probe;
        probe.connectToServer(path);
        // Only a connection made within 200 ms shows that a live window owns the path. Removing
        // the socket file before this test would cut a running window off from new callers.
        if (probe.waitForConnected(200)) {
            zorvDebugPrint(QStringLiteral("window channel: window %1 is already open").arg(m_windowId));
            return false;
        }
        QLocalServer::removeServer(path);
        if (!m_server.listen(path)) {
            zorvDebugPrint(QStringLiteral("window channel: cannot listen: ") + m_server.errorString());
            return false;
        }
    }
    return true;
}

void VopaWindowChannel::onConnection() {
    // Several connections may be waiting by the time this slot runs, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // More than 1 MiB without a line end cannot become an acceptable call, so the
            // connection is dropped instead of buffering further.
            if (socket->bytesAvailable() > kMaxLine && !socket->canReadLine()) {
                socket->abort();
                return;
            }
            // One readyRead may bring several lines or part of one; an unfinished line stays in
            // the socket's buffer until more data arrives.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxLine);
                ojson call = vopaParseOutsideJson(line.toStdString(), "window call");
                ojson answer = ojson::object();
                // Null goes out when the line is no object, no handler is set or the handler gives
                // nothing. The caller thus gets an answer at once instead of waiting for its
                // time-out.
                answer["result"] = nullptr;
                if (call.is_object()) {
                    const QString args = call.contains("args") && call["args"].is_string()
                                             ? QString::fromStdString(call["args"].get<std::string>())
                                             : QStringLiteral("null");
                    const qint64 from = call.contains("from") && call["from"].is_number_integer()
                                            ? call["from"].get<qint64>()
                                            : 0;
                    // Emitted before m_handler is tested, so a directly connected slot can still
                    // put a handler in place for this very call.
                    emit called(args, from);
                    if (m_handler)
                        if (std::optional<QString> r = m_handler(args, from))
                            answer["result"] = r->toStdString();
                }
                // The compact dump holds no raw line break, since JSON escapes those inside
                // strings, so the added one reliably ends the message.
                socket->write(QByteArray::fromStdString(answer.dump(-1, ' ', false)) + '\n');
                socket->flush();
            }
        });
    }
}

QCoro::Task<std::optional<QString>> VopaWindowChannel::invoke(qint64 windowId, QString args, qint64 fromWindowId) {
    // The limit applies to the connection and to each read separately, so an answer arriving in
    // pieces may take longer than 3000 ms in all.
    const int limit = VopaTiming::ms("window.methodCall", 3000);
    QLocalSocket socket;
    const QString path = socketPath(windowId);
    const bool connected = co_await qCoro(socket).connectToServer(path, QIODevice::ReadWrite, std::chrono::milliseconds(limit));
    if (!connected)
        co_return std::nullopt;
    ojson call = ojson::object();
    call["from"] = fromWindowId;
    call["args"] = args.toStdString();
    socket.write(QByteArray::fromStdString(call.dump(-1, ' ', false)) + '\n');
    socket.flush();
    QByteArray buffer;
    while (!buffer.contains('\n')) {
        const QByteArray chunk = co_await qCoro(socket).read(kMaxLine, std::chrono::milliseconds(limit));
        // An empty chunk means the wait ran out or the peer closed the connection.
        if (chunk.isEmpty() || buffer.size() > kMaxLine)
            co_return std::nullopt;
        buffer += chunk;
    }
    const ojson answer = vopaParseOutsideJson(buffer.left(buffer.indexOf('\n')).toStdString(), "window answer");
    if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(answer["result"].get<std::string>());
}

QList<qint64> VopaWindowChannel::openWindowIds() {
    QList<qint64> out;
    for (qint64 id = 1; id <= kMaxWindows; ++id) {
        const QString path = socketPath(id);
        if (!QFile::exists(path))
            continue;
        // The file alone proves nothing, as a window that crashed leaves its socket behind; only
        // an accepted connection counts.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(100))
            out << id;
    }
    return out;
}

std::optional<qint64> vopaOpenSubWindow(const ojson& args, const QString& program) {
    const QList<qint64> open = VopaWindowChannel::openWindowIds();
    qint64 id = 1;
    // With windows 1, 2 and 4 open, this stops at 3.
    while (open.contains(id))
        ++id;
    const QString exe = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const QStringList arguments{QStringLiteral("multi_window"), QString::number(id),
                                QString::fromStdString(args.dump(-1, ' ', false))};
    // Success means that the process was started, not that its window is listening yet.
    if (!QProcess::startDetached(exe, arguments)) {
        zorvDebugPrint(QStringLiteral("vopaOpenSubWindow(): the sub-window could not start"));
        return std::nullopt;
    }
    return id;
}
