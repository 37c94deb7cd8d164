#pragma once

#include <memory>

// Phone haptics. The desktop has no haptic engine and does nothing.
class VopaHaptics {
public:
    enum class Impact { selection, light, medium, heavy };
    virtual ~VopaHaptics() = default;
    static VopaHaptics& instance();
    // Takes ownership; nullptr restores the desktop implementation.
    static void install(std::unique_ptr<VopaHaptics> haptics);
    virtual void impact(Impact kind) = 0;
};
