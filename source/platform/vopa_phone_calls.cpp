/*
 * Gives access to the phone's incoming-call service through an installed object or, without one, a
 * static desktop object. The desktop answers at once: no active calls, nothing ended, no
 * permission denied and a subscription that never delivers. The fake keeps its calls, permissions
 * and subscribers in memory, records what it is asked and sends events to its subscribers when
 * play is called.
 */
#include "platform/vopa_phone_calls.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <stdexcept>

namespace {
// Not owned: whoever installs an object keeps it alive until another one or nullptr takes its
// place.
VopaPhoneCalls* g_installed = nullptr;

QString permissionName(VopaMediaPermission p) {
    return p == VopaMediaPermission::camera ? QString::fromLatin1("camera") : QString::fromLatin1("microphone");
}

// Lets the desktop return a real object, so a subscriber can call cancel without a null check.
struct NoSubscription : VopaCallEventSubscription {
    void cancel() override {}
};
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

VopaCallEventSubscriptionPtr VopaDesktopPhoneCalls::subscribeEvents(VopaCallEventHandler) {
    zorvDebugSOCKET(QString::fromLatin1("phone calls: no incoming-call screen on this desktop; no call events will come"));
    return std::make_unique<NoSubscription>();
}

// ---- the fake

QCoro::Task<bool> VopaFakePhoneCalls::endCall(QString id) {
    ended << id;
    // Removes every occurrence of the id; an id that is not active is still recorded as ended and
    // answered with true.
    activeIds.removeAll(id);
    co_return true;
}

QCoro::Task<bool> VopaFakePhoneCalls::isPermissionDenied(VopaMediaPermission p) {
    asked << QString::fromLatin1("denied? ") + permissionName(p);
    co_return p == VopaMediaPermission::camera ? cameraDenied : microphoneDenied;
}

QCoro::Task<bool> VopaFakePhoneCalls::requestPermission(VopaMediaPermission p) {
    asked << QString::fromLatin1("request ") + permissionName(p);
    // A granted request clears the denied flag of the requested device only, so a later
    // isPermissionDenied agrees with it. A refused request leaves both flags as they were.
    if (grantOnRequest)
        (p == VopaMediaPermission::camera ? cameraDenied : microphoneDenied) = false;
    co_return grantOnRequest;
}

VopaCallEventSubscriptionPtr VopaFakePhoneCalls::subscribeEvents(VopaCallEventHandler handler) {
    // Thrown before anything is recorded, so a refused subscription changes neither the counter
    // nor the list.
    if (throwOnSubscribe)
        throw std::runtime_error("incoming-call service refused the subscription");
    ++subscriptions;
    auto entry = std::make_shared<Entry>(Entry{std::move(handler)});
    m_entries.append(entry);
    struct Sub : VopaCallEventSubscription {
        // Weak, so cancelling after the fake has released its entries does nothing.
        std::weak_ptr<Entry> entry;
        void cancel() override {
            if (auto e = entry.lock())
                e->live = false;
        }
    };
    auto sub = std::make_unique<Sub>();
    sub->entry = entry;
    return sub;
}

void VopaFakePhoneCalls::play(std::optional<VopaCallEvent> event) {
    // Works on a copy because a handler may subscribe while it runs, which would change the list
    // under the loop. Such a newcomer misses the current event. The entries themselves are shared,
    // so one cancelled by an earlier handler is skipped when its turn comes.
    const auto entries = m_entries;
    for (const auto& e : entries)
        if (e->live && e->handler)
            e->handler(event);
}

int VopaFakePhoneCalls::liveSubscriptions() const {
    int n = 0;
    for (const auto& e : m_entries)
        n += e->live ? 1 : 0;
    return n;
}
