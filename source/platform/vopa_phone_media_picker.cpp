/*
 * Hands out the installed picker or, when the slot is null, a desktop one whose coroutines log and
 * finish at once with an empty answer.
 */
#include "platform/vopa_phone_media_picker.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {
VopaPhoneMediaPicker*& slot() {
    static VopaPhoneMediaPicker* installed = nullptr;
    return installed;
}
} // namespace

VopaPhoneMediaPicker& VopaPhoneMediaPicker::instance() {
    static VopaDesktopPhoneMediaPicker desktop;
    return slot() ? *slot() : desktop;
}

void VopaPhoneMediaPicker::install(VopaPhoneMediaPicker* picker) { slot() = picker; }

QCoro::Task<VopaGalleryPick> VopaDesktopPhoneMediaPicker::pickImages(VopaGalleryLabels) {
    zorvDebugPrint(QStringLiteral("pickImages: the desktop has no photo gallery; nothing picked"));
    // No paths and no error: the caller sees an empty pick, not a failure.
    co_return VopaGalleryPick{};
}

QCoro::Task<std::optional<QString>> VopaDesktopPhoneMediaPicker::takePicture(int) {
    zorvDebugPrint(QStringLiteral("takePicture: the desktop has no camera picker; nothing taken"));
    co_return std::nullopt;
}
