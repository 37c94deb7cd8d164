/*
 * Builds a device record with the member names of the Windows one from what Qt, the environment
 * and /proc/meminfo tell, and keeps the one reader that hands it out. The record is filled in a
 * single pass without awaiting anything. The slot starts empty and is filled on the first
 * instance() call.
 */
#include "platform/vopa_device_info.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

namespace {

std::unique_ptr<VopaDeviceInfoReader>& slot() {
    static std::unique_ptr<VopaDeviceInfoReader> reader;
    return reader;
}

// The raw machine id must not leave the machine; the client sends an id derived from it for this
// application alone (stable per machine, not linkable to other programs' ids).
QString appSpecificDeviceId() {
    // An HMAC-SHA256 with a fixed key gives 32 bytes, of which the first 16 are written as an
    // upper-case UUID. Changing the key text would give every machine a new id. Without a machine
    // id the result is empty.
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(machine, QByteArrayLiteral("vopa-desktop-device-id"),
                                                            QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(mac.left(16)).toString(QUuid::WithoutBraces).toUpper();
}

qint64 memoryInMegabytes() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Only the first line is read; the sample below splits into three parts, and 16318540 / 1024
    // gives 15936. A file that cannot be opened or a line without a second part gives 0.
    const QByteArray line = f.readLine();
    // "MemTotal:       16318540 kB"
    const QList<QByteArray> parts = line.simplified().split(' ');
    return parts.size() >= 2 ? parts.at(1).toLongLong() / 1024 : 0;
}

} // namespace

QCoro::Task<std::optional<nlohmann::ordered_json>> VopaDeviceInfoReader::windowsInfo() {
    using ojson = nlohmann::ordered_json;
    const auto s = [](const QString& v) { return v.toStdString(); };
    ojson m = ojson::object();
    m["numberOfCores"] = QThread::idealThreadCount();
    m["computerName"] = s(QSysInfo::machineHostName());
    m["systemMemoryInMegabytes"] = memoryInMegabytes();
    m["userName"] = s(qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")));
    const QStringList version = QSysInfo::kernelVersion().split(u'.');
    // Missing parts count as 0, since value() gives an empty text past the end. "6.5.13-1" becomes
    // 6, 5 and 13: the build number is cut at the first dash, because toInt() would turn "13-1"
    // into 0.
    m["majorVersion"] = version.value(0).toInt();
    m["minorVersion"] = version.value(1).toInt();
    m["buildNumber"] = version.value(2).section(u'-', 0, 0).toInt();
    m["platformId"] = 0;
    m["csdVersion"] = "";
    m["servicePackMajor"] = 0;
    m["servicePackMinor"] = 0;
    m["suitMask"] = 0;
    m["productType"] = 0;
    m["reserved"] = 0;
    m["buildLab"] = s(QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion());
    m["buildLabEx"] = s(QSysInfo::buildAbi());
    m["digitalProductId"] = ojson::array();
    m["displayVersion"] = s(QSysInfo::productVersion());
    m["editionId"] = s(QSysInfo::productType());
    m["installDate"] = "";
    m["productId"] = "";
    m["productName"] = s(QSysInfo::prettyProductName());
    m["registeredOwner"] = "";
    m["releaseId"] = s(QSysInfo::productVersion());
    m["deviceId"] = s(appSpecificDeviceId());
    co_return m;
}

VopaDeviceInfoReader& VopaDeviceInfoReader::instance() {
    if (!slot())
        slot() = std::make_unique<VopaDeviceInfoReader>();
    return *slot();
}

void VopaDeviceInfoReader::install(std::unique_ptr<VopaDeviceInfoReader> reader) {
    // The previous reader is destroyed here, so a reference from instance() must not be kept
    // across an install. A null leaves the slot empty, and the next instance() call makes a new
    // default reader.
    slot() = std::move(reader);
}
