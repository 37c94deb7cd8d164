/*
 * Gives endpoint tests a running loopback server, a recording host and small readers for what each
 * of them saw. start() has to succeed first, because reset() takes the port from the started
 * server. A client call goes through run() to the port in the global settings; the request is then
 * read back with last(), formOf() and count(), and the log lines with logHas(). Settings, timing
 * overrides and debug_reports are shared by the whole process, so reset() belongs before each
 * test.
 */
#pragma once

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QTcpServer>
#include <QTest>

#include <QCoroTask>

// The API endpoint tests: the loopback server, the settings that point at it, and a host that
// stands in for the central state and the row writers, recording what it was handed.
namespace api_test {

struct RecordingHost : HttpHelperHost {
    QString userCode = QStringLiteral("2001");
    QList<GroupMain> groups;
    bool staff = false;
    QStringList notices;
    QStringList recorded; // "messages:<n>:<description>:<enable_update>:<isLoginTime>", "rooms:..."
    QStringList blockedSenders;

    QString signedInUserCode() const override { return userCode; }
    QList<GroupMain> userGroups() const override { return groups; }
    QCoro::Task<PackageInfo> packageInfo() override { co_return PackageInfo{QStringLiteral("2.1.0"), QStringLiteral("57")}; }
    bool isStaffAccount() const override { return staff; }
    void showStaffNoticeOnce(const QString& text) override { notices << text; }
    QCoro::Task<QList<ChatMessage>> recordMessege(QList<ChatMessage> messages, QString description, bool enable_update,
                                                  bool isLoginTime) override {
        // Recorded before the filter below, so the number is what was handed in: three messages
        // with one from a blocked sender are noted as 3, and two are returned.
        recorded << QStringLiteral("messages:%1:%2:%3:%4")
                        .arg(messages.size())
                        .arg(description)
                        .arg(enable_update)
                        .arg(isLoginTime);
        messages.removeIf([this](const ChatMessage& m) { return blockedSenders.contains(m.usercode); });
        co_return messages;
    }
    QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool enable_update, bool isLaunchTime,
                                     bool isLoginTime) override {
        recorded << QStringLiteral("rooms:%1:%2:%3:%4:%5")
                        .arg(rooms.size())
                        .arg(description)
                        .arg(enable_update)
                        .arg(isLaunchTime)
                        .arg(isLoginTime);
        co_return;
    }
};

// Replaces the whole settings object, so fields other than host and port fall back to their
// defaults.
inline void pointAt(int port) {
    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    s.apiPort = port;
    VopaSettings::setInstance(s);
}

// Port 0 lets the system pick a free port. It is released again before returning, so a connection
// to it finds no listener as long as nothing else takes it.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

inline bool logHas(const QString& part) {
    for (const QString& line : debug_reports)
        if (line.contains(part))
            return true;
    return false;
}

inline QString logText() { return debug_reports.join(QLatin1Char('\n')); }

// waitFor spins an event loop until the task ends, which lets a plain test function call a
// coroutine.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// The form fields of a recorded request, in order, as "key=value".
inline QStringList formOf(const vts::HttpRequest& r) {
    QStringList out;
    for (const auto& [k, v] : r.form)
        out << k + QLatin1Char('=') + v;
    return out;
}

// Anything but an object gives an empty list, as key() is valid for object iterators only.
inline QStringList keysOf(const vts::ojson& object) {
    QStringList out;
    if (object.is_object())
        for (auto it = object.begin(); it != object.end(); ++it)
            out << QString::fromStdString(it.key());
    return out;
}

// Common set-up of each test object.
struct Base {
    vts::TestServer server;
    RecordingHost host;

    bool start() {
        if (!server.start())
            return false;
        VopaTls::install(vts::TestServer::caFile());
        DEBUGFLAG = true;
        HttpHelperHost::install(&host);
        return true;
    }
    void reset() {
        pointAt(server.apiPort());
        server.api().clearRequests();
        server.api().clearFaults();
        VopaTiming::clearOverrides();
        debug_reports.clear();
        // Overwritten in place, because start() installed the address of this very object.
        host = RecordingHost();
    }
    // Needs at least one recorded request; use count() where none may have been sent.
    const vts::HttpRequest& last() { return server.api().requests().last(); }
    int count() { return int(server.api().requests().size()); }
};

} // namespace api_test
