#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// The raster engine fills a draw of up to about 95 spans (a row of a copy is one span, a row of an
// antialiased edge several) on the painting thread; a larger one it splits over Qt's GUI thread
// pool and waits for, and on a busy machine that wait is most of the paint. This runs `draw` once
// per band of `rows` device rows of `area`, clipped to the band, so each fill stays on the painting
// thread. Every pixel is computed as in one draw, so the result is the same, provided `draw` paints
// nothing outside `area`. Painters that turn or shear draw once.
void vopaPaintInBands(QPainter& p, const QRectF& area, int rows, const std::function<void()>& draw);
