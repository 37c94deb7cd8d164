#include "vopa_startup.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_package_info.h"

#include <cstdio>
#include <exception>

namespace {

using Json = nlohmann::ordered_json;

QCoro::Task<void> sendLaunchRecord() {
    try {
        co_await VOPA_SOCKETSERVICE_INSTANCE().sendClientStateRecord();
    } catch (const std::exception& e) {
        zorvDebugSOCKET(QStringLiteral("launch record not sent: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> packageInfoInBackground() {
    try {
        co_await vopaInitPackageInfo();
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("_initPackageInfo() failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

QCoro::Task<void> vopaInitPackageInfo() {
    const std::optional<VopaPackageInfo> info = co_await VopaPackageInfoReader::instance().read();
    if (!info)
        co_return;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    central.packageInfo = *info;
    central.buildNumber = vopaParseBuildNumber(info->buildNumber, 352);
    std::printf("VERSION: %s\n", qPrintable(info->toString()));
    std::fflush(stdout);
}

QCoro::Task<nlohmann::ordered_json> vopaStartMainWindowState() {
    packageInfoInBackground(); // races the load; the launch record carries 352 if it loses
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    co_await central.loadAppInitData(QStringLiteral("main()"));

    const UserPtr& user = central.currentUser;
    Json record = vopaLaunchRecord(central.buildNumber, central.deviceUuid,
                                   user ? user->userCode : QStringLiteral("0"), user ? user->userName : QString());
    VOPA_SOCKETSERVICE_PROVIDER& service = VOPA_SOCKETSERVICE_INSTANCE();
    service.setClientStateRecord(record);
    // Awaited, so that the record goes out as the launch announcement before the first frame (whose
    // lifecycle events rewrite the base record); an unreachable server answers false at once and the
    // service keeps retrying on its own.
    co_await sendLaunchRecord();
    co_return record;
}

QCoro::Task<nlohmann::ordered_json> vopaStartSubWindowState(nlohmann::ordered_json args3) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    co_await central.loadAppInitData(QStringLiteral("sub_window main()"), /*isSubWindowFlag=*/true);
    if (!central.acceptSubWindowArguments(args3))
        co_return Json::object();
    co_return args3;
}
