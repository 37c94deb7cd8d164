/*
 * Renders the styled look into a pixmap when it differs from the stored one, and copies that
 * pixmap on each paint.
 */
#include "library_widgets/lib_vopa_picture_tool_button.h"

#include "library_widgets/lib_vopa_paint_bands.h"

#include <QPainter>
#include <QStyleOptionToolButton>

void VopaPictureToolButton::paintEvent(QPaintEvent*) {
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const qreal dpr = devicePixelRatioF();
    Look look{size(), dpr, int(opt.state), icon().cacheKey(), iconSize(), opt.text, palette().cacheKey(), styleSheet()};
    if (m_picture.isNull() || !(look == m_look)) {
        // A 40 by 40 button at ratio 2 gets 80 by 80 pixels; the ratio set on it keeps drawing in
        // logical units.
        QPixmap picture(size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        // A painter on a pixmap does not start with the widget's font and pen.
        pp.setFont(font());
        pp.setPen(palette().color(foregroundRole()));
        // A styled round background gives each row several spans.
        vopaPaintInBands(pp, QRectF(rect()), 12,
                         [&] { style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &pp, this); });
        pp.end();
        m_picture = picture;
        m_look = std::move(look);
    }
    QPainter p(this);
    // A row of the copy is one span.
    vopaPaintInBands(p, rect(), 64, [&] { p.drawPixmap(0, 0, m_picture); });
}
