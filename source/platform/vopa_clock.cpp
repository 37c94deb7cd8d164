/*
 * Holds the process-wide clock, and the slot is never empty, because installing null puts a fresh
 * system clock there.
 */
#include "platform/vopa_clock.h"

#include <typeinfo>

namespace {
std::unique_ptr<VopaClock>& current() {
    static std::unique_ptr<VopaClock> clock = std::make_unique<VopaClock>();
    return clock;
}
} // namespace

QDateTime VopaClock::nowUtc() const {
    // A subclass goes through its own now(), so a pinned time also holds in UTC.
    return typeid(*this) == typeid(VopaClock) ? QDateTime::currentDateTimeUtc() : now().toUTC();
}

const VopaClock& VopaClock::instance() { return *current(); }

void VopaClock::install(std::unique_ptr<VopaClock> clock) {
    current() = clock ? std::move(clock) : std::make_unique<VopaClock>();
}
