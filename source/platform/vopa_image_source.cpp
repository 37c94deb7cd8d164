#include "platform/vopa_image_source.h"

namespace {
VopaImageSource*& imageSource() {
    static VopaImageSource* s = nullptr;
    return s;
}
} // namespace

void VopaImageSource::install(VopaImageSource* source) { imageSource() = source; }
VopaImageSource* VopaImageSource::instance() { return imageSource(); }
