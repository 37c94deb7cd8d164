#pragma once

#include <QColor>

// The colour mixed into white at 20 %, opaque: the light background of the fill-in boxes.
QColor mixColors(const QColor& color);
