#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

// Network pictures for the widget kit. The long-lived file cache installs itself here; without it
// every picture counts as failed and the default picture shows.
class VopaImageSource {
public:
    virtual ~VopaImageSource() = default;
    // The decoded picture of `url`; a null image when it cannot be had.
    virtual QCoro::Task<QImage> loadImage(QString url) = 0;

    // Not owned; nullptr uninstalls.
    static void install(VopaImageSource* source);
    static VopaImageSource* instance();
};
