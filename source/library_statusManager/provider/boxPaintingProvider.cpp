#include "library_statusManager/provider/boxPaintingProvider.h"

namespace {
constexpr QRgb kSketchRed = 0xFFF44336;
}

BOX_PAINTING_PROVIDER::BOX_PAINTING_PROVIDER() : painterController(std::make_unique<VopaFreeHandController>()) {
    painterController->setFreeStyleMode(VopaFreeStyleMode::none);
    painterController->setFreeStyleColor(Qt::black);
    painterController->setFreeStyleStrokeWidth(1.0);
    painterController->setZoom(false, 1.0, 5.0);
}

BOX_PAINTING_PROVIDER& BOX_PAINTING_PROVIDER::instance() {
    static BOX_PAINTING_PROVIDER holder;
    return holder;
}

BOX_PAINTING_PROVIDER& BOX_PAINTING_PROVIDER::create() {
    BOX_PAINTING_PROVIDER& holder = instance();
    holder.initialize();
    return holder;
}

void BOX_PAINTING_PROVIDER::initialize() {
    shapePaint = QPen(QColor::fromRgba(kSketchRed), 5.0, Qt::SolidLine, Qt::RoundCap);
    // The controller is reset in place rather than replaced, so screens that listen to it (the
    // response check follows its zoom) keep listening; its background stays the holder's.
    painterController->resetDrawing();
    painterController->setFreeStyleMode(VopaFreeStyleMode::none);
    painterController->setFreeStyleColor(QColor::fromRgba(kSketchRed));
    painterController->setFreeStyleStrokeWidth(5.0);
    painterController->setZoom(true, 0.2, 5.0);
    painterController->setBackground(backgroundImage.value_or(QImage()));
}

void BOX_PAINTING_PROVIDER::setBackgroundImage(std::optional<QImage> image) {
    if (image && image->isNull())
        image.reset();
    backgroundImage = std::move(image);
    painterController->setBackground(backgroundImage.value_or(QImage()));
}

void BOX_PAINTING_PROVIDER::setFreeStyleStrokeWidth(double width) {
    painterController->setFreeStyleStrokeWidth(width);
    emit changed();
}
