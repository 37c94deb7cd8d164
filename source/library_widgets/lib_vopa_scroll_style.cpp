/*
 * Takes over painting, layout and hit testing of scroll bars and hands every other complex control
 * to the base style. The three overrides share one geometry function, so the thumb that is painted
 * is the one that is laid out and hit. The groove fills the whole bar, and the thumb and the page
 * areas before and behind it divide it among them.
 */
#include "library_widgets/lib_vopa_scroll_style.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

const QColor kTrack(0xF4, 0xF4, 0xF6);
const QColor kThumb(0xC4, 0xC4, 0xC8);
const QColor kThumbActive(0xA0, 0xA0, 0xA6);

struct BarGeometry {
    QRect groove;
    QRect thumb;
};

BarGeometry barGeometry(const QStyleOptionSlider& bar) {
    const QRect r = bar.rect;
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    // Widened first, because the span between two int limits can exceed an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int thumb = length;
    if (range > 0)
        thumb = int(qint64(length) * bar.pageStep / std::max<qint64>(1, range + bar.pageStep));
    // The thumb's share is the page's share of the content: a 200 px bar over 0 to 900 with page
    // step 100 gives 200 * 100 / 1000 = 20, raised to 24. The lower bound is capped at the bar's
    // length because std::clamp needs low <= high; a 10 px bar gets a 10 px thumb.
    thumb = std::clamp(thumb, std::min(VopaScrollStyle::kMinimumThumb, length), length);
    // The slider value is spread over the room the thumb leaves, 176 px in a 200 px bar with a
    // thumb of 24.
    const int at = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb,
                                                   bar.upsideDown);
    BarGeometry g;
    g.groove = r;
    g.thumb = horizontal ? QRect(r.x() + at, r.y(), thumb, r.height()) : QRect(r.x(), r.y() + at, r.width(), thumb);
    return g;
}

} // namespace

void VopaScrollStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const BarGeometry g = barGeometry(*bar);
    // Solid colours only: opaque fills are written straight, without the thread pool.
    painter->fillRect(g.groove, kTrack);
    // With nothing to scroll, or disabled, the bar shows its track alone.
    if (bar->maximum <= bar->minimum || !(bar->state & State_Enabled))
        return;
    // The state flags speak for the bar as a whole, so the slider must also be the active part: a
    // pointer over the page area does not darken the thumb.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) &&
                        (bar->state & (State_MouseOver | State_Sunken));
    // The inset affects painting only; hits use the full thumb. A thumb 4 px thick or less has
    // nothing left to paint.
    const QRectF thumb = QRectF(g.thumb).adjusted(2, 2, -2, -2);
    if (thumb.isEmpty())
        return;
    const qreal radius = std::min(thumb.width(), thumb.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? kThumbActive : kThumb);
    painter->drawRoundedRect(thumb, radius, radius);
    painter->restore();
}

QRect VopaScrollStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                      const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const BarGeometry g = barGeometry(*bar);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect& r = g.groove;
    const QRect& t = g.thumb;
    switch (sub) {
    case SC_ScrollBarGroove:
        return r;
    case SC_ScrollBarSlider:
        return t;
    case SC_ScrollBarSubPage:
        // QRect::right() is the last pixel inside, hence the + 1 in the area behind the thumb. In
        // a 200 px bar a thumb of 24 at 50 leaves 50 px before it and 199 - 73 = 126 behind it.
        return horizontal ? QRect(r.left(), r.top(), t.left() - r.left(), r.height())
                          : QRect(r.left(), r.top(), r.width(), t.top() - r.top());
    case SC_ScrollBarAddPage:
        return horizontal ? QRect(t.right() + 1, r.top(), r.right() - t.right(), r.height())
                          : QRect(r.left(), t.bottom() + 1, r.width(), r.bottom() - t.bottom());
    default:
        // No arrow buttons and no first/last buttons.
        return QRect();
    }
}

QStyle::SubControl VopaScrollStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                          const QPoint& pos, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(control, option, sub, widget).contains(pos))
            return sub;
    return SC_None;
}
