#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include <functional>

class QPainter;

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

// Steps that must follow one another, each of `bands` bands any thread may take: the calling
// thread and `helpers` threads of the global pool take the next band in turn, and a band of a step
// waits until every band of the steps before it is done. The pool's threads are woken once for all
// the steps; one that comes late finds less or nothing left, and a step never waits for a thread
// that has not started, as the caller does every band no one else took.
void boxInSteps(int steps, int bands, int helpers, const std::function<void(int step, int band)>& work);

// Fills `ground` with `color` and draws the opaque (RGB32) `page` with its top left at `at`, both
// in the painter's current coordinates, as fillRect over each rectangle and drawImage would.
// Into a raster picture of the page's kind (or premultiplied ARGB32) under a plain whole-pixel
// translation, no clip of the painter's own and full opacity, the rows are filled and copied
// straight within the paint's system clip, in bands over a few pool threads when there are enough
// of them; otherwise, or with `direct` off, through the painter. The pixels are the same either way;
// true when the rows were written straight.
bool boxDrawOpaquePage(QPainter& painter, const QRegion& ground, const QColor& color, const QImage& page,
                       QPoint at, bool direct = true);
