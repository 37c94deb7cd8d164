#pragma once

#include "support/fake_signal_central_state.h"
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "testserver/test_server.h"

#include <QCoroTask>

#include <memory>

// The signal service against the loopback signal server, with a fake central state, lifecycle
// source and connectivity, a clock that stands still and short waits.
struct SignalFixture {
    vts::TestServer server;
    FakeSignalCentralState central;
    VopaFakeAppLifecycle lifecycle;
    VopaFakeConnectivity connectivity;
    std::unique_ptr<VOPA_SOCKETSERVICE_PROVIDER> service;
    quint16 port = 0;
    std::shared_ptr<VopaPreferenceStore> prefs;
    static inline int storeCount = 0;

    static QDateTime fixedNow() { return QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0)); }

    // The service's debug lines are kept for the checks and shown when a test fails.
    SignalFixture() {
        DEBUGFLAG = true;
        debug_reports.clear();
    }
    static int countLog(const QString& part) {
        int n = 0;
        for (const QString& line : std::as_const(debug_reports))
            n += line.contains(part) ? 1 : 0;
        return n;
    }

    bool start() {
        if (!server.start())
            return false;
        port = server.signalPort();
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = port;
        VopaSettings::setInstance(s);
        VopaClock::install(std::make_unique<VopaFakeClock>(fixedNow()));
        prefs = std::make_shared<VopaPreferenceStore>(vopa_test::sandboxDir() + QStringLiteral("/signal-prefs-") +
                                                      QString::number(++storeCount) + QStringLiteral(".ini"));
        setVopaPreferenceStore(prefs);
        VopaTiming::clearOverrides();
        VopaTiming::setOverride(QStringLiteral("signal.connectTimeout"), 2000);
        VopaTiming::setOverride(QStringLiteral("signal.reconnectWait"), 20);
        VopaTiming::setOverride(QStringLiteral("signal.retryWait"), 20);
        VopaTiming::setOverride(QStringLiteral("signal.flushTimeout"), 3000);
        VopaTiming::setOverride(QStringLiteral("signal.closeTimeout"), 1000);
        // Heartbeats only where a test asks for them.
        VopaTiming::setOverride(QStringLiteral("signal.heartbeat"), 600000);
        VopaTiming::setOverride(QStringLiteral("signal.heartbeatOpenRoom"), 600000);
        makeService();
        return true;
    }

    void makeService() {
        service = std::make_unique<VOPA_SOCKETSERVICE_PROVIDER>(
            &central, VOPA_SOCKETSERVICE_PROVIDER::Platform{&lifecycle, &connectivity});
    }

    ~SignalFixture() {
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
        service.reset();
        QCoreApplication::processEvents();
        VopaClock::install(nullptr);
        setVopaPreferenceStore(nullptr);
        VopaTiming::clearOverrides();
    }

    template <typename T> T run(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // The JSON records (not bare words) the server received, optionally of one kind.
    QList<vts::SignalRecord> received(const char* code = nullptr) {
        QList<vts::SignalRecord> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && (!code || r.json.value("connectionCode", std::string()) == code))
                out.append(r);
        return out;
    }
    QByteArrayList receivedTexts(const char* code = nullptr) {
        QByteArrayList out;
        for (const vts::SignalRecord& r : received(code))
            out.append(r.text);
        return out;
    }
};

// JSON written with single quotes for readability.
inline QByteArray J(const char* text) { return QByteArray(text).replace('\'', '"'); }

// An independent FNV-1a, so the tests do not take the service's own hash on trust.
inline qint64 expectedQid(const QByteArray& text) {
    quint32 h = 2166136261u;
    for (char c : text) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return qint64(h);
}
