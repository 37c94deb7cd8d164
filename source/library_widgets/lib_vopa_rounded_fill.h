#pragma once

#include <QColor>
#include <QPen>
#include <QRectF>

class QPainter;

// Draws an antialiased rounded rectangle as QPainter::drawRoundedRect does, from a picture kept by
// its size, colours and place within the pixel: a list paints the same bubbles on every scroll
// step, and the raster engine hands every antialiased fill taller than about a hundred lines to its
// thread pool. Painters that scale or turn draw directly.
void vopaDrawRoundedFill(QPainter& p, const QRectF& r, double radius, const QColor& fill,
                         const QPen& pen = QPen(Qt::NoPen));
