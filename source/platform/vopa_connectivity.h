#pragma once

#include <QList>
#include <QObject>

// A kind of network connection the platform reports as available.
enum class VopaConnectivityKind { none, mobile, wifi, ethernet, bluetooth, vpn, other };

// The platform's connectivity: what is available now, and a notice on every change.
class VopaConnectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The kinds available now; an empty list when the platform cannot tell.
    virtual QList<VopaConnectivityKind> current() const = 0;

    // The process-wide source; the desktop one unless a test installed another.
    static VopaConnectivity& instance();
    // Does not take ownership; nullptr restores the desktop source.
    static void setInstance(VopaConnectivity* connectivity);

signals:
    void changed(const QList<VopaConnectivityKind>& kinds);
};

// Reads QNetworkInformation where a backend is available; otherwise reports nothing, and says so.
class VopaNetworkInformationConnectivity : public VopaConnectivity {
    Q_OBJECT
public:
    explicit VopaNetworkInformationConnectivity(QObject* parent = nullptr);
    QList<VopaConnectivityKind> current() const override;

private:
    bool m_available = false;
};

// For tests: reports what the test sets.
class VopaFakeConnectivity : public VopaConnectivity {
    Q_OBJECT
public:
    using VopaConnectivity::VopaConnectivity;
    QList<VopaConnectivityKind> current() const override { return m_kinds; }
    void set(const QList<VopaConnectivityKind>& kinds) {
        m_kinds = kinds;
        emit changed(kinds);
    }

private:
    QList<VopaConnectivityKind> m_kinds{VopaConnectivityKind::ethernet};
};
