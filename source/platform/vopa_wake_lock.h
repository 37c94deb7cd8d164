#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Keeps the screen from blanking while a call is shown. The desktop asks the session's screen saver
// over D-Bus (org.freedesktop.ScreenSaver) when the session has one, and otherwise says in the log
// that nothing holds the screen on.
class VopaWakeLock {
public:
    virtual ~VopaWakeLock() = default;
    virtual void enable() = 0;
    virtual void release() = 0;
    virtual bool held() const = 0;

    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaWakeLock* lock);
    static VopaWakeLock& instance();
};

class VopaDesktopWakeLock : public VopaWakeLock {
public:
    ~VopaDesktopWakeLock() override;
    void enable() override;
    void release() override;
    bool held() const override { return m_cookie.has_value(); }

private:
    std::optional<uint> m_cookie;
};

// Records each call ("enable", "release").
class VopaFakeWakeLock : public VopaWakeLock {
public:
    void enable() override {
        calls << QStringLiteral("enable");
        m_held = true;
    }
    void release() override {
        calls << QStringLiteral("release");
        m_held = false;
    }
    bool held() const override { return m_held; }
    QStringList calls;

private:
    bool m_held = false;
};
