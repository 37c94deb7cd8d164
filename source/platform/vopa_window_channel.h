#pragma once

#include <QCoroTask>

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Method calls between the windows (processes) of the program. Each window listens on a local
// socket in the user's own runtime directory, accessible to that user only; one call is one JSON
// line {"from", "args"} answered by one JSON line {"result"} (null for no result).
class VopaWindowChannel : public QObject {
    Q_OBJECT
public:
    // The handler answers a call's arguments (as text) from window `fromWindowId`; none for no result.
    using Handler = std::function<std::optional<QString>(const QString& args, qint64 fromWindowId)>;

    explicit VopaWindowChannel(qint64 windowId, QObject* parent = nullptr);
    ~VopaWindowChannel() override;

    // Starts listening; false when the socket cannot be made.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    qint64 windowId() const { return m_windowId; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void removeHandler() { m_handler = nullptr; }
    // The handler in place (a screen that takes the calls for a while gives it back).
    Handler handler() const { return m_handler; }

    // The socket path of window `windowId` for this user.
    static QString socketPath(qint64 windowId);
    // Calls window `windowId`; none when it does not answer (no such window, time-out, bad reply).
    static QCoro::Task<std::optional<QString>> invoke(qint64 windowId, QString args, qint64 fromWindowId);
    // The ids of the windows that answer on a socket of this user (1 to 64).
    static QList<qint64> openWindowIds();

signals:
    // Every call that reached this window, before its handler answers it.
    void called(const QString& args, qint64 fromWindowId);

private:
    void onConnection();

    qint64 m_windowId;
    QLocalServer m_server;
    Handler m_handler;
};

// Starts a sub-window: this program with "multi_window <id> <json>" as its arguments (an argument
// list, no shell). The id is the lowest one no open window uses. Returns the id, none when the
// process cannot start.
std::optional<qint64> vopaOpenSubWindow(const nlohmann::ordered_json& args, const QString& program = {});
