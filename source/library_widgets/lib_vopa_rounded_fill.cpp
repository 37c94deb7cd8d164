#include "library_widgets/lib_vopa_rounded_fill.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <bit>
#include <cmath>

void vopaDrawRoundedFill(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QPen& pen) {
    const QTransform t = p.transform();
    const bool plainPen = pen.style() == Qt::NoPen || (pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern);
    if (t.type() > QTransform::TxTranslate || p.device()->devicePixelRatioF() != 1.0 || !plainPen ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 ||
        !p.testRenderHint(QPainter::Antialiasing) || r.width() <= 0 || r.height() <= 0) {
        p.save();
        p.setPen(pen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.restore();
        return;
    }
    // The picture holds the shape at the same fraction of a pixel as on the device, so its edges
    // come out as they would drawn in place.
    const double penWidth = pen.style() == Qt::NoPen ? 0 : std::max(1.0, pen.widthF());
    const double margin = std::ceil(penWidth / 2) + 1;
    const QPointF at = t.map(r.topLeft()) - QPointF(margin, margin);
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPointF offset = at - whole + QPointF(margin, margin);
    // The values' bits, not their text: a list asks for the key on every row it paints.
    const double values[] = {r.width(), r.height(), offset.x(), offset.y(), radius, pen.widthF()};
    const quint32 colors[] = {fill.rgba(), pen.style() == Qt::NoPen ? 0u : pen.color().rgba()};
    QString key = QStringLiteral("vopaRoundedFill|");
    key.reserve(key.size() + int(sizeof(values) + sizeof(colors)) / 2);
    for (const double v : values) {
        const auto bits = std::bit_cast<quint64>(v);
        for (int i = 0; i < 4; ++i)
            key += QChar(char16_t(bits >> (16 * i)));
    }
    for (const quint32 c : colors) {
        key += QChar(char16_t(c));
        key += QChar(char16_t(c >> 16));
    }
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(int(std::ceil(offset.x() + r.width() + margin)), int(std::ceil(offset.y() + r.height() + margin)));
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        pp.setRenderHints(p.renderHints());
        pp.setPen(pen);
        pp.setBrush(fill);
        pp.drawRoundedRect(QRectF(offset, r.size()), radius, radius);
        pp.end();
        QPixmapCache::insert(key, picture);
    }
    // Drawn at a whole device pixel: a plain copy.
    p.drawPixmap(r.topLeft() - offset, picture);
}
