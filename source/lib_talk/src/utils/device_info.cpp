/*
 * Builds the device label, with the system name fixed at compile time on Windows and macOS.
 */
#include "lib_talk/src/utils/device_info.h"

#include <QSysInfo>

namespace {

QString operatingSystem() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    // Qt's kernel name, for example "linux".
    return QSysInfo::kernelType();
#endif
}

} // namespace

QString DeviceInfo::label() {
    return QStringLiteral("vopa ") + operatingSystem() + u'(' + QSysInfo::machineHostName() + u')';
}
