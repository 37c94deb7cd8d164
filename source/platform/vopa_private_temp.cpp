/*
 * Creates, tightens and then verifies a cache subfolder, returning its path only if the final
 * check passes.
 */
#include "platform/vopa_private_temp.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vopa_private_temp {

namespace {
bool ownedByUs(const QFileInfo& info) {
#ifdef Q_OS_UNIX
    return info.ownerId() == uint(::getuid());
#else
    return info.isWritable();
#endif
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

QString folder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString path = QDir(base).filePath(QStringLiteral("tmp"));
    QFileInfo info(path);
    if (!info.exists())
        QDir().mkpath(path);
    // Read afresh because QFileInfo caches what it saw before mkpath().
    info = QFileInfo(path);
    // Only a real folder of ours is narrowed, since setPermissions() would follow a link and
    // change its target. A folder made as 0755 has group and other bits, so it becomes 0700.
    if (!info.isSymLink() && info.isDir() && ownedByUs(info) && (info.permissions() & kOthers))
        QFile::setPermissions(path, kOwnerOnly);
    // This fresh look decides: if narrowing failed, a leftover group or other bit refuses the
    // folder.
    info = QFileInfo(path);
    if (info.isSymLink() || !info.isDir() || !ownedByUs(info) || (info.permissions() & kOthers)) {
        zorvDebugPrint(QStringLiteral("private temporary folder refused: ") + path);
        return {};
    }
    return path;
}

QString filePath(const QString& name) {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
}

} // namespace vopa_private_temp
