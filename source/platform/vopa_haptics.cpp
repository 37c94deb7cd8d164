/*
 * Hands out the installed haptics or, while the slot is empty, a static desktop object whose
 * impact does nothing, so instance always has a target.
 */
#include "platform/vopa_haptics.h"

namespace {
class DesktopHaptics : public VopaHaptics {
public:
    void impact(Impact) override {}
};

std::unique_ptr<VopaHaptics>& slot() {
    static std::unique_ptr<VopaHaptics> haptics;
    return haptics;
}
} // namespace

VopaHaptics& VopaHaptics::instance() {
    static DesktopHaptics desktop;
    return slot() ? *slot() : desktop;
}

void VopaHaptics::install(std::unique_ptr<VopaHaptics> haptics) { slot() = std::move(haptics); }
