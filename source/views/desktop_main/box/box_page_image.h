#pragma once

#include <QImage>
#include <QSize>

// A page picture drawn on white and area-averaged to `size`, opaque (RGB32). The page may be a
// render (clear where the page has nothing, premultiplied or not) or an opaque picture; work goes
// only where the page is not white, in bands of rows on the pool's threads (or in the calling
// thread when `parallel` is off). A page already opaque at `size` is given back as it is. Plain
// image data: safe on any thread.
QImage boxPageOnWhite(const QImage& page, QSize size, bool parallel = true);
// The same, and into `smaller` that picture averaged again to `smallerSize`, exactly as
// boxPageOnWhite(picture, smallerSize) makes it, but alongside, while each band's rows are at hand.
QImage boxPageOnWhite(const QImage& page, QSize size, QImage& smaller, QSize smallerSize,
                      bool parallel = true);
