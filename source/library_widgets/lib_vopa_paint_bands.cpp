/*
 * Repeats one draw callback under a moving clip, so a large fill is rasterised one strip of device
 * rows at a time. The strips are cut in device pixels, and each is mapped back to the painter's
 * own coordinates to serve as its clip.
 */
#include "library_widgets/lib_vopa_paint_bands.h"

#include <QPainter>

#include <cmath>

void vopaPaintInBands(QPainter& p, const QRectF& area, int rows, const std::function<void()>& draw) {
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || rows <= 0 || area.isEmpty()) {
        draw();
        return;
    }
    // Whole device pixels: a fill covers only pixels inside its rectangle's outer pixel bounds.
    const QRectF device = t.mapRect(area);
    const double left = std::floor(device.left()), right = std::ceil(device.right());
    const double top = std::floor(device.top()), bottom = std::ceil(device.bottom());
    if (bottom - top <= rows) {
        draw();
        return;
    }
    const QTransform back = t.inverted();
    // The last band takes what is left: 100 rows in bands of 64 give 64 and 36.
    for (double y = top; y < bottom; y += rows) {
        p.save();
        p.setClipRect(back.mapRect(QRectF(left, y, right - left, std::min<double>(rows, bottom - y))), Qt::IntersectClip);
        draw();
        p.restore();
    }
}
