#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// What the signal service reads of the central state and asks of it. Every value is read at the
// moment of use. Start-up installs the real central state; until then the service sees nobody
// signed in.
class VopaSignalCentralState {
public:
    virtual ~VopaSignalCentralState() = default;

    // The signed-in user; "0" while nobody is signed in.
    virtual QString usercode() const = 0;
    virtual QString username() const = 0;
    // The group the user works in.
    virtual QString usergroupcode() const = 0;
    // The device identity; none until the platform information has been read.
    virtual std::optional<QString> uuid() const = 0;
    virtual int buildnumber() const = 0;
    virtual QString appinfo() const = 0;
    virtual bool issubwindow() const = 0;
    // A phone build (pausing and detaching send presence there, not on the desktop).
    virtual bool isPhone() const = 0;

    // Registers the device with the server.
    virtual QCoro::Task<> saveFMCToken(QString usercode, QString uuid) = 0;
    // Reloads the signed-in user's room structure, post-processes it and refreshes the badges.
    virtual QCoro::Task<> reloadRoomStructure() = 0;
};

// The central state before start-up has installed one: nobody signed in, no device identity; the
// requests are refused with a log line.
class VopaSignalNoCentralState : public VopaSignalCentralState {
public:
    QString usercode() const override { return QStringLiteral("0"); }
    QString username() const override { return {}; }
    QString usergroupcode() const override { return {}; }
    std::optional<QString> uuid() const override { return std::nullopt; }
    int buildnumber() const override { return 0; }
    QString appinfo() const override { return {}; }
    bool issubwindow() const override { return false; }
    bool isPhone() const override;
    QCoro::Task<> saveFMCToken(QString usercode, QString uuid) override;
    QCoro::Task<> reloadRoomStructure() override;
};
