#include "platform/vopa_phone_calls.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
VopaPhoneCalls* g_installed = nullptr;

QString permissionName(VopaMediaPermission p) {
    return p == VopaMediaPermission::camera ? QString::fromLatin1("camera") : QString::fromLatin1("microphone");
}
} // namespace

void VopaPhoneCalls::install(VopaPhoneCalls* calls) { g_installed = calls; }

VopaPhoneCalls& VopaPhoneCalls::instance() {
    static VopaDesktopPhoneCalls desktop;
    return g_installed ? *g_installed : desktop;
}

QCoro::Task<QStringList> VopaDesktopPhoneCalls::activeCallIds() {
    zorvDebugSOCKET(QString::fromLatin1("phone calls: this desktop has no incoming-call screen, so no active calls"));
    co_return QStringList{};
}

QCoro::Task<bool> VopaDesktopPhoneCalls::endCall(QString id) {
    zorvDebugSOCKET(QString::fromLatin1("phone calls: no incoming-call screen on this desktop; nothing to end for ") + id);
    co_return false;
}

QCoro::Task<bool> VopaDesktopPhoneCalls::isPermissionDenied(VopaMediaPermission permission) {
    // The desktop grants the media devices to the program as a whole.
    zorvDebugSOCKET(QString::fromLatin1("phone calls: desktop has no ") + permissionName(permission) +
                    QString::fromLatin1(" permission to ask"));
    co_return false;
}

QCoro::Task<bool> VopaDesktopPhoneCalls::requestPermission(VopaMediaPermission permission) {
    zorvDebugSOCKET(QString::fromLatin1("phone calls: desktop has no ") + permissionName(permission) +
                    QString::fromLatin1(" permission to ask"));
    co_return true;
}

void VopaDesktopPhoneCalls::listenIncomingCalls(VopaIncomingCallListener listener) {
    if (listener)
        zorvDebugSOCKET(QString::fromLatin1("phone calls: no incoming-call screen on this desktop; no call events will come"));
}
