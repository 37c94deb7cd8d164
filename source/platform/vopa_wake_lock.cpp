/*
 * Keeps the screen on by holding a cookie from the session's screen saver service. Enabling
 * obtains the cookie and releasing hands it back; the stored cookie is the only record that the
 * lock is held. When the service is absent or refuses, the lock stays unheld and a later enable
 * tries again.
 */
#include "platform/vopa_wake_lock.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
VopaWakeLock* g_installed = nullptr;
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

void VopaWakeLock::install(VopaWakeLock* lock) { g_installed = lock; }

VopaWakeLock& VopaWakeLock::instance() {
    static VopaDesktopWakeLock desktop;
    return g_installed ? *g_installed : desktop;
}

VopaDesktopWakeLock::~VopaDesktopWakeLock() { release(); }

void VopaDesktopWakeLock::enable() {
    // A second Inhibit would overwrite the cookie, and the first inhibition could then no longer
    // be undone from here.
    if (m_cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        zorvDebugPrint(QStringLiteral("wake lock: no session screen saver on D-Bus; the screen may blank during the call"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("call in progress");
    // Blocks the calling thread for up to 2 seconds, because the cookie comes only with the reply.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        zorvDebugPrint(QStringLiteral("wake lock: screen saver refused the inhibit: ") + reply.error().message());
        return;
    }
    m_cookie = reply.value();
}

void VopaDesktopWakeLock::release() {
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    // The cookie is already copied into the message, so held() turns false at once without waiting
    // for the service.
    m_cookie.reset();
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}
