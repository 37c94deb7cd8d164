/*
 * Keeps the process-wide picture source as a bare pointer, null until one is installed, and gives
 * sources a default loadImageAt built on their own loadImage.
 */
#include "platform/vopa_image_source.h"

namespace {
VopaImageSource*& imageSource() {
    static VopaImageSource* s = nullptr;
    return s;
}
} // namespace

QCoro::Task<QImage> VopaImageSource::loadImageAt(QString url, QSize shown) {
    QImage image = co_await loadImage(std::move(url));
    // Only shrinks: 400x200 for a shown size of 100x100 becomes 100x50, while 80x40 stays as it
    // is.
    if (!image.isNull() && shown.isValid() && (image.width() > shown.width() || image.height() > shown.height()))
        image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    co_return image;
}

void VopaImageSource::install(VopaImageSource* source) { imageSource() = source; }
VopaImageSource* VopaImageSource::instance() { return imageSource(); }
