/*
 * Gives out the installed proximity sensor or a silent desktop one, and implements a test sensor
 * whose subscriptions share entries with its list.
 */
#include "platform/vopa_proximity_sensor.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
VopaProximitySensor* g_installed = nullptr;

struct NoSubscription : VopaProximitySubscription {
    void cancel() override {}
};
} // namespace

void VopaProximitySensor::install(VopaProximitySensor* sensor) { g_installed = sensor; }

VopaProximitySensor& VopaProximitySensor::instance() {
    static VopaDesktopProximitySensor desktop;
    return g_installed ? *g_installed : desktop;
}

VopaProximitySubscriptionPtr VopaDesktopProximitySensor::subscribe(std::function<void(int)>) {
    zorvDebugPrint(QStringLiteral("proximity sensor: none on this desktop; the call screen stays lit"));
    return std::make_unique<NoSubscription>();
}

VopaProximitySubscriptionPtr VopaFakeProximitySensor::subscribe(std::function<void(int)> onEvent) {
    ++subscriptions;
    auto entry = std::make_shared<Entry>(Entry{std::move(onEvent)});
    m_entries.append(entry);
    struct Sub : VopaProximitySubscription {
        // The sensor's list owns the entry, so cancelling after the sensor is gone finds nothing
        // and leaves the cancels pointer alone.
        std::weak_ptr<Entry> entry;
        int* cancels;
        void cancel() override {
            // A second cancel() finds live false and is not counted.
            if (auto e = entry.lock(); e && e->live) {
                e->live = false;
                ++*cancels;
            }
        }
    };
    auto sub = std::make_unique<Sub>();
    sub->entry = entry;
    sub->cancels = &cancels;
    return sub;
}

void VopaFakeProximitySensor::report(int value) {
    // Works on a copy, so handlers may subscribe while it runs; newcomers miss this value, and one
    // cancelled midway is skipped because live is read at its turn.
    const auto entries = m_entries;
    for (const auto& e : entries)
        if (e->live && e->onEvent)
            e->onEvent(value);
}

int VopaFakeProximitySensor::listening() const {
    int n = 0;
    for (const auto& e : m_entries)
        n += e->live ? 1 : 0;
    return n;
}
