#pragma once

#include <QObject>

// The signed-in flag that switches the root between the welcome screen and the home.
class VopaAuthProvider : public QObject {
    Q_OBJECT
public:
    static VopaAuthProvider& instance();

    bool isLoginState2() const { return m_isLoginState2; }
    // Stores the value and notifies listeners.
    void setIsLoginState2(bool value);

    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    VopaAuthProvider() = default;
    bool m_isLoginState2 = false;
};

#define VOPA_LOGIN_INTERFACE (VopaAuthProvider::instance())

// A change notifier with nothing of its own; the provider tree holds one.
class PositionProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};
