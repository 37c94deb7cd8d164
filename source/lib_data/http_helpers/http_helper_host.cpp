#include "lib_data/http_helpers/http_helper_host.h"

#include "models/model_user.h"

#include <QCoreApplication>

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

HttpHelperHost::PackageInfo HttpHelperHost::packageInfo() {
    PackageInfo& info = heldPackage();
    if (info.version == QLatin1String("Unknown")) {
        const QString version = QCoreApplication::applicationVersion();
        if (!version.isEmpty()) {
            // "1.2.3+57" carries the build number after the "+".
            const qsizetype plus = version.indexOf(QLatin1Char('+'));
            info.version = plus < 0 ? version : version.left(plus);
            info.buildNumber = plus < 0 ? QString() : version.mid(plus + 1);
        }
    }
    return info;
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

QCoro::Task<QList<nlohmann::ordered_json>> HttpHelperHost::storeBoxes(QList<nlohmann::ordered_json> boxes) {
    co_return boxes;
}

HttpHelperHost& HttpHelperHost::instance() { return installed ? *installed : defaultHost(); }

void HttpHelperHost::install(HttpHelperHost* host) { installed = host; }
