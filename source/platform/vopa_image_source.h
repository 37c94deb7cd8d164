#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <QCoroTask>

// Network pictures for the widget kit. The long-lived file cache installs itself here; without it
// every picture counts as failed and the default picture shows.
class VopaImageSource {
public:
    virtual ~VopaImageSource() = default;
    // The decoded picture of `url`; a null image when it cannot be had.
    virtual QCoro::Task<QImage> loadImage(QString url) = 0;
    // The same picture decoded to fit inside `shown` device pixels (an empty size: its own size).
    virtual QCoro::Task<QImage> loadImageAt(QString url, QSize shown);

    // Not owned; nullptr uninstalls.
    static void install(VopaImageSource* source);
    static VopaImageSource* instance();
};
