#pragma once

#include "platform/vopa_image_source.h"

// Where the widget kit gets its network pictures and the signal service's state in the running
// program: pictures through the long-lived file cache, the monitor state and Wi-Fi flag from the
// one signal service.
class VopaForeverCacheImageSource : public VopaImageSource {
public:
    QCoro::Task<QImage> loadImage(QString url) override;
};

// Installs both for the whole process (start-up calls it once, before the first screen).
void installVopaKitDataSources();
