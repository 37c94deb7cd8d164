#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>

// The phone's incoming-call service and its media permissions. Phones show the system's incoming-call
// screen for a pushed call; this machine has none, so the desktop implementation answers that nothing
// is there to end or ask and writes that to the log.
enum class VopaMediaPermission { camera, microphone };

// What the user did with a pushed call on the system's incoming-call screen, with the push payload.
enum class VopaIncomingCallAction { accepted, declined };
using VopaIncomingCallListener = std::function<void(VopaIncomingCallAction, nlohmann::ordered_json payload)>;

class VopaPhoneCalls {
public:
    virtual ~VopaPhoneCalls() = default;

    // Whether the host has an incoming-call service at all (phones only).
    virtual bool available() const = 0;
    // The ids of the calls the system's incoming-call screen holds.
    virtual QCoro::Task<QStringList> activeCallIds() = 0;
    virtual QCoro::Task<bool> endCall(QString id) = 0;
    virtual QCoro::Task<bool> isPermissionDenied(VopaMediaPermission permission) = 0;
    virtual QCoro::Task<bool> requestPermission(VopaMediaPermission permission) = 0;
    // The one listener of the incoming-call screen's events; an empty function stops listening.
    virtual void listenIncomingCalls(VopaIncomingCallListener listener) = 0;

    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaPhoneCalls* calls);
    static VopaPhoneCalls& instance();
};

class VopaDesktopPhoneCalls : public VopaPhoneCalls {
public:
    bool available() const override { return false; }
    QCoro::Task<QStringList> activeCallIds() override;
    QCoro::Task<bool> endCall(QString id) override;
    QCoro::Task<bool> isPermissionDenied(VopaMediaPermission permission) override;
    QCoro::Task<bool> requestPermission(VopaMediaPermission permission) override;
    // No incoming-call screen, so no events ever come; the listener is not kept.
    void listenIncomingCalls(VopaIncomingCallListener listener) override;
};
