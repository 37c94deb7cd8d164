/*
 * Gives the API clients one place to reach the signed-in user, the package information and the
 * record writers. instance() returns the installed host, or a shared default whose writers store
 * nothing. The package information is held outside the objects, so it outlives a change of host.
 */
#include "lib_data/http_helpers/http_helper_host.h"

#include "models/model_user.h"

#include "platform/vopa_package_info.h"

namespace {
HttpHelperHost* installed = nullptr;
HttpHelperHost& defaultHost() {
    static HttpHelperHost host;
    return host;
}
HttpHelperHost::PackageInfo& heldPackage() {
    static HttpHelperHost::PackageInfo info;
    return info;
}
} // namespace

QString HttpHelperHost::signedInUserCode() const { return VopaUserDirectory::instance().signedInUser().userCode; }

QList<GroupMain> HttpHelperHost::userGroups() const { return {}; }

QCoro::Task<HttpHelperHost::PackageInfo> HttpHelperHost::packageInfo() {
    // A failed read leaves the version at Unknown, so the next call asks the platform again; once
    // a real version is held, it is returned without a wait.
    if (heldPackage().version == QLatin1String("Unknown")) {
        const std::optional<VopaPackageInfo> read = co_await VopaPackageInfoReader::instance().read();
        if (read) {
            heldPackage().version = read->version;
            heldPackage().buildNumber = read->buildNumber;
        }
    }
    co_return heldPackage();
}

bool HttpHelperHost::isStaffAccount() const { return false; }

void HttpHelperHost::showStaffNoticeOnce(const QString&) {}

QCoro::Task<QList<ChatMessage>> HttpHelperHost::recordMessege(QList<ChatMessage> messages, QString description, bool enable_update, bool isLoginTime) {
    Q_UNUSED(description);
    Q_UNUSED(enable_update);
    Q_UNUSED(isLoginTime);
    co_return messages;
}

QCoro::Task<void> HttpHelperHost::recordRoomInfo(QList<RoomMain> rooms, QString description, bool enable_update, bool isLaunchTime,
                                                 bool isLoginTime) {
    Q_UNUSED(rooms);
    Q_UNUSED(description);
    Q_UNUSED(enable_update);
    Q_UNUSED(isLaunchTime);
    Q_UNUSED(isLoginTime);
    co_return;
}

// Looked up at each call, so a reference kept from before install still points to the earlier
// host.
HttpHelperHost& HttpHelperHost::instance() { return installed ? *installed : defaultHost(); }

void HttpHelperHost::install(HttpHelperHost* host) { installed = host; }
