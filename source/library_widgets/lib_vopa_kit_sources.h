#pragma once

#include "platform/vopa_image_source.h"

#include <QSize>

// Where the widget kit gets its network pictures and the signal service's state in the running
// program: pictures through the long-lived file cache, the monitor state and Wi-Fi flag from the
// one signal service.
class VopaForeverCacheImageSource : public VopaImageSource {
public:
    QCoro::Task<QImage> loadImage(QString url) override;
    QCoro::Task<QImage> loadImageAt(QString url, QSize shown) override;
};

// Decodes a picture file on the thread pool, fitted inside `shown` device pixels (an empty size:
// its own size; vector pictures are drawn at it), into a bounded cache of decoded pictures. A null
// image when the file is no picture.
QCoro::Task<QImage> vopaDecodeImageFile(QString path, QSize shown);
// The decoded picture of a file at that size when the cache holds it (a null image otherwise).
QImage vopaDecodedImageFromCache(const QString& path, QSize shown);

// Installs both for the whole process (start-up calls it once, before the first screen).
void installVopaKitDataSources();
