#pragma once

#include <QList>

#include <functional>
#include <memory>

// The proximity sensor of phones: each event is an integer, 1 or more meaning something is near
// (the phone held to the ear). A desktop has none: subscribing says so in the log and no event
// ever comes.
class VopaProximitySubscription {
public:
    virtual ~VopaProximitySubscription() = default;
    virtual void cancel() = 0;
};
using VopaProximitySubscriptionPtr = std::unique_ptr<VopaProximitySubscription>;

class VopaProximitySensor {
public:
    virtual ~VopaProximitySensor() = default;
    virtual VopaProximitySubscriptionPtr subscribe(std::function<void(int value)> onEvent) = 0;

    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaProximitySensor* sensor);
    static VopaProximitySensor& instance();
};

class VopaDesktopProximitySensor : public VopaProximitySensor {
public:
    VopaProximitySubscriptionPtr subscribe(std::function<void(int value)> onEvent) override;
};

// Plays the events a test gives to the subscribers still listening; counts subscriptions.
class VopaFakeProximitySensor : public VopaProximitySensor {
public:
    VopaProximitySubscriptionPtr subscribe(std::function<void(int value)> onEvent) override;
    void report(int value);
    int subscriptions = 0;
    int cancels = 0;
    int listening() const;

private:
    struct Entry {
        std::function<void(int)> onEvent;
        bool live = true;
    };
    QList<std::shared_ptr<Entry>> m_entries;
};
