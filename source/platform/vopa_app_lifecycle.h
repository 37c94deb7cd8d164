#pragma once

#include <QObject>
#include <QString>

// The application's lifecycle as the UI toolkit reports it.
enum class VopaAppLifecycleState { resumed, inactive, hidden, paused, detached };

// The lower-case word of a state ("resumed", "inactive", "hidden", "paused", "detached").
QString vopaAppLifecycleWord(VopaAppLifecycleState state);

// Lifecycle events of the host: the toolkit's state changes, and the method calls of the window host
// on its "app_lifecycle" channel (power and lock events: "onScreenLocked", "onSystemWake", ...).
class VopaAppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The process-wide source; the desktop one unless a test installed another.
    static VopaAppLifecycle& instance();
    // Does not take ownership; nullptr restores the desktop source.
    static void setInstance(VopaAppLifecycle* lifecycle);

signals:
    void lifecycleStateChanged(VopaAppLifecycleState state);
    void channelMethodCalled(const QString& method);
};

// The desktop: the toolkit's application state, and no window host on the "app_lifecycle" channel.
class VopaDesktopAppLifecycle : public VopaAppLifecycle {
    Q_OBJECT
public:
    explicit VopaDesktopAppLifecycle(QObject* parent = nullptr);
};

// For tests: reports what the test tells it to.
class VopaFakeAppLifecycle : public VopaAppLifecycle {
    Q_OBJECT
public:
    using VopaAppLifecycle::VopaAppLifecycle;
    void report(VopaAppLifecycleState state) { emit lifecycleStateChanged(state); }
    void callChannel(const QString& method) { emit channelMethodCalled(method); }
};
