#include "platform/vopa_app_lifecycle.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoreApplication>
#include <QGuiApplication>

QString vopaAppLifecycleWord(VopaAppLifecycleState state) {
    switch (state) {
    case VopaAppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case VopaAppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case VopaAppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case VopaAppLifecycleState::paused:
        return QStringLiteral("paused");
    case VopaAppLifecycleState::detached:
        return QStringLiteral("detached");
    }
    return QStringLiteral("detached");
}

namespace {
VopaAppLifecycle* g_installed = nullptr;
}

VopaAppLifecycle& VopaAppLifecycle::instance() {
    if (g_installed)
        return *g_installed;
    static VopaDesktopAppLifecycle* desktop = new VopaDesktopAppLifecycle(QCoreApplication::instance());
    return *desktop;
}

void VopaAppLifecycle::setInstance(VopaAppLifecycle* lifecycle) { g_installed = lifecycle; }

VopaDesktopAppLifecycle::VopaDesktopAppLifecycle(QObject* parent) : VopaAppLifecycle(parent) {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            switch (s) {
            case Qt::ApplicationActive:
                emit lifecycleStateChanged(VopaAppLifecycleState::resumed);
                break;
            case Qt::ApplicationInactive:
                emit lifecycleStateChanged(VopaAppLifecycleState::inactive);
                break;
            case Qt::ApplicationHidden:
                emit lifecycleStateChanged(VopaAppLifecycleState::hidden);
                break;
            case Qt::ApplicationSuspended:
                emit lifecycleStateChanged(VopaAppLifecycleState::paused);
                break;
            }
        });
        connect(gui, &QCoreApplication::aboutToQuit, this,
                [this] { emit lifecycleStateChanged(VopaAppLifecycleState::detached); });
    }
    // The window host that reports locks, monitor power and sleep is a separate program on the
    // platforms that have one; this desktop build has none, so the channel stays silent.
    zorvDebugPrint(QStringLiteral("app_lifecycle: no window host on this desktop; lock, monitor and sleep "
                                  "events are not delivered"));
}
