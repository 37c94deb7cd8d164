#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

// The phone's incoming-call service and its media permissions. Phones show the system's incoming-call
// screen for a pushed call; this machine has none, so the desktop implementation answers that nothing
// is there to end, ask or listen to, and writes that to the log.
enum class VopaMediaPermission { camera, microphone };

// The kinds of event the system's incoming-call screen reports; `other` is any kind this client
// does not know.
enum class VopaCallEventKind {
    actionCallIncoming,
    actionCallStart,
    actionCallAccept,
    actionCallDecline,
    actionCallEnded,
    actionCallTimeout,
    actionCallCallback,
    actionCallToggleHold,
    actionCallToggleMute,
    actionCallToggleDmtf,
    actionCallToggleGroup,
    actionCallToggleAudioSession,
    actionDidUpdateDevicePushTokenVoip,
    actionCallCustom,
    other,
};

// One event: its kind and its body, whose `extra` member holds the call's push data as texts.
struct VopaCallEvent {
    VopaCallEventKind kind = VopaCallEventKind::other;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
};
// An absent event arrives as std::nullopt.
using VopaCallEventHandler = std::function<void(std::optional<VopaCallEvent>)>;

class VopaCallEventSubscription {
public:
    virtual ~VopaCallEventSubscription() = default;
    // No event reaches the handler afterwards.
    virtual void cancel() = 0;
};
using VopaCallEventSubscriptionPtr = std::unique_ptr<VopaCallEventSubscription>;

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
    // Subscribes to the incoming-call screen's events; may throw when the service refuses.
    virtual VopaCallEventSubscriptionPtr subscribeEvents(VopaCallEventHandler handler) = 0;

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
    // A desktop places calls and receives none: nothing is subscribed and no event comes.
    VopaCallEventSubscriptionPtr subscribeEvents(VopaCallEventHandler handler) override;
};

// The incoming-call screen for tests: records the permission checks and requests and the calls
// ended, and plays the events a test gives to the handlers still subscribed.
class VopaFakePhoneCalls : public VopaPhoneCalls {
public:
    bool available() const override { return true; }
    QCoro::Task<QStringList> activeCallIds() override { co_return activeIds; }
    QCoro::Task<bool> endCall(QString id) override;
    QCoro::Task<bool> isPermissionDenied(VopaMediaPermission permission) override;
    QCoro::Task<bool> requestPermission(VopaMediaPermission permission) override;
    VopaCallEventSubscriptionPtr subscribeEvents(VopaCallEventHandler handler) override;

    // Hands one event (or an absent one) to every live subscription.
    void play(std::optional<VopaCallEvent> event);
    int liveSubscriptions() const;

    QStringList asked;     // "denied? camera", "request microphone", ...
    QStringList ended;     // call ids
    QStringList activeIds;
    bool cameraDenied = false;
    bool microphoneDenied = false;
    bool grantOnRequest = false;
    bool throwOnSubscribe = false;
    int subscriptions = 0;

private:
    struct Entry {
        VopaCallEventHandler handler;
        bool live = true;
    };
    QList<std::shared_ptr<Entry>> m_entries;
};
