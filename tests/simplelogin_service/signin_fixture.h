/*
 * Brings the process-wide services the sign-in tests touch into a known state and lets plain test
 * slots wait for coroutines. start() is meant to run once per test class: it starts the server and
 * only then writes its ports into the settings. reset() follows before each test and replaces or
 * empties the shared clock, database, preferences, login state, request log and debug log, so no
 * test sees what an earlier one left.
 */
#pragma once

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_device_info.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "support/fake_signal_central_state.h"
#include "support/vopa_test.h"
#include "testserver/test_server.h"

#include <QCoroTask>
#include <QTest>

// The sign-in tests: the loopback server, settings pointing at it, a fresh central state with a
// fixed device, the signal service pointed at the server's signal port, and a fake clock.
namespace signin_test {

class FakeDevice : public VopaDeviceInfoReader {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> windowsInfo() override {
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        m["computerName"] = "test-pc";
        m["deviceId"] = "TEST-DEVICE";
        co_return m;
    }
};

struct Fixture {
    vts::TestServer server;
    FakeSignalCentralState signalState;
    // Borrowed: the object is handed to VopaClock in reset(), and each reset() makes a new one, so
    // don't keep a copy of this pointer between tests. It is null before the first reset().
    VopaFakeClock* clock = nullptr;

    bool start() {
        if (!server.start())
            return false;
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        s.webBase = QStringLiteral("https://127.0.0.1:%1").arg(server.apiPort());
        VopaSettings::setInstance(s);
        // The service receives the address of a member, so the Fixture has to outlive its use of
        // that state.
        VOPA_SOCKETSERVICE_INSTANCE().setCentralState(&signalState);
        return true;
    }

    void reset() {
        VopaTiming::clearOverrides();
        auto c = std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        clock = c.get();
        VopaClock::install(std::move(c));
        VopaDeviceInfoReader::install(std::make_unique<FakeDevice>());
        VopaDatabaseHelper::instance().resetDatabase();
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        central.resetToInitialState();
        central.initialize();
        if (VopaPreferenceStore* p = vopaPreferenceStore())
            p->clear();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        server.api().clearRequests();
        server.api().clearFaults();
        DEBUGFLAG = true;
        // Emptied last, so that lines logged by the steps above don't turn up in logText().
        debug_reports.clear();
    }

    int count(const QString& path) { return int(server.api().requestsTo(path).size()); }
};

// waitFor() runs a nested event loop until the task ends, so timers and sockets go on working
// while a test blocks here.
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

inline QString logText() { return debug_reports.join(QLatin1Char('\n')); }

} // namespace signin_test
