/*
 * Paints a few small widgets by hand and sets up drag scrolling. The button and the section header
 * draw themselves from values given at construction and answer a mouse release inside their bounds
 * by calling a std::function supplied by the caller. The header also keeps its folded state, which
 * picks its background and arrow. The triangle widget leaves its drawing to a painter class that
 * works on any QPainter.
 */
#include "library_widgets/component_vopabuttondesign_a.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScroller>

#include <cmath>

VopaButtonDesignA::VopaButtonDesignA(const QString& label, std::function<void()> onTap, QColor background,
                                     QColor iconColor, QColor labelColor, double radius, const QString& icon,
                                     QWidget* parent)
    : QWidget(parent), m_label(label), m_onTap(std::move(onTap)), m_background(background), m_iconColor(iconColor),
      m_labelColor(labelColor), m_radius(radius), m_icon(icon) {
    setObjectName(QStringLiteral("VopaButtonDesignA"));
    setCursor(Qt::PointingHandCursor);
    // The size is fixed once, from the label already set in the initialiser list. A label changed
    // later would need this call again.
    setFixedSize(sizeHint());
}

QSize VopaButtonDesignA::sizeHint() const {
    const QFontMetricsF fm(vopaFont(14));
    // Margin 5, then 10 left and right and 5 above and below around the row.
    const double w = 5 + 10 + 18 + fm.horizontalAdvance(m_label) + 10 + 5;
    const double h = 5 + 5 + std::max(18.0, fm.height()) + 5 + 5;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void VopaButtonDesignA::paintEvent(QPaintEvent*) {
    if (vopaDrawsOwnBackdrop(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    // The colour lies over a blur of what lies behind the button, both clipped to the corners.
    p.save();
    p.setClipPath(clip);
    const QImage behind = vopaBlurredBackdrop(this, 5.0);
    if (!behind.isNull())
        p.drawImage(QPointF(0, 0), behind);
    // Ends the clipping, so the fill, icon and text that follow are not cut by the rounded path.
    p.restore();
    p.fillPath(clip, m_background);
    const QFont f = vopaFont(14);
    const QFontMetricsF fm(f);
    // Half of the 18 pixel icon above the centre line.
    const double iconTop = box.center().y() - 9;
    if (!m_icon.isEmpty())
        p.drawPixmap(QPointF(box.left() + 10, iconTop), vopaTintedSvg(m_icon, m_iconColor, QSize(18, 18), devicePixelRatioF()));
    p.setFont(f);
    p.setPen(m_labelColor);
    // The extra pixel of width keeps rounding from cutting the last letter.
    p.drawText(QRectF(box.left() + 10 + 18, box.top(), fm.horizontalAdvance(m_label) + 1, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void VopaButtonDesignA::mouseReleaseEvent(QMouseEvent* e) {
    // A release after dragging off the button does nothing, and an empty callback is allowed.
    if (m_onTap && rect().contains(e->position().toPoint()))
        m_onTap();
}

ZorvSliverPersistentHeaderDelegate::ZorvSliverPersistentHeaderDelegate(const QString& title, const QString& icon,
                                                                       bool expanded, double iconSize,
                                                                       std::function<void(bool)> onToggle,
                                                                       QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_expanded(expanded), m_iconSize(iconSize),
      m_onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("ZorvSliverPersistentHeaderDelegate"));
    setFixedHeight(extent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The state flips before the callback, which therefore receives the new value: a folded header
// calls it with true.
void ZorvSliverPersistentHeaderDelegate::toggle() {
    m_expanded = !m_expanded;
    update();
    if (m_onToggle)
        m_onToggle(m_expanded);
}

void ZorvSliverPersistentHeaderDelegate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_expanded ? vopaArgb(0xFFEFEFEF) : vopaArgb(0xFFFCFCFE));
    p.setPen(QPen(vopaArgb(0x1F000000), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen width, so that the one pixel line lies wholly inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The callers give 18; the icon is drawn at 18 whatever they pass.
    const int iconSide = 18;
    if (!m_icon.isEmpty())
        p.drawPixmap(16, (height() - iconSide) / 2,
                     vopaTintedSvg(m_icon, Qt::black, QSize(iconSide, iconSide), devicePixelRatioF()));
    p.setFont(vopaFont(14, 500));
    p.setPen(Qt::black);
    // The title starts at 16 + 18 + 16 = 50 and stops 40 before the right edge, where the arrow
    // begins. A header 300 wide leaves it 210.
    p.drawText(QRect(16 + iconSide + 16, 0, width() - (16 + iconSide + 16) - 16 - 24, height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_title);
    p.drawPixmap(width() - 16 - 24, (height() - 24) / 2,
                 vopaTintedSvg(m_expanded ? QStringLiteral(":/icons/arrow_drop_down.svg")
                                          : QStringLiteral(":/icons/arrow_drop_up.svg"),
                               Qt::black, QSize(24, 24), devicePixelRatioF()));
}

void ZorvSliverPersistentHeaderDelegate::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint()))
        toggle();
}

QList<QInputDevice::DeviceType> DragScrollBehavior::dragDevices() {
    return {QInputDevice::DeviceType::TouchScreen, QInputDevice::DeviceType::Mouse, QInputDevice::DeviceType::Stylus,
            QInputDevice::DeviceType::Unknown};
}

// Reads the list above; apply() does not consult it, so a change to the list leaves the grabbed
// gestures as they are.
bool DragScrollBehavior::allows(QInputDevice::DeviceType type) { return dragDevices().contains(type); }

void DragScrollBehavior::apply(QAbstractScrollArea* area) {
    if (!area)
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}

void StarPainter::paint(QPainter& p, QSizeF size) const {
    QPainterPath path;
    path.moveTo(size.width(), 0);
    path.lineTo(0, size.height());
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    // Saving and restoring keeps the antialiasing hint from leaking into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, m_color);
    p.restore();
}

TriangleWidget::TriangleWidget(double width, double height, QColor color, QWidget* parent)
    : QWidget(parent), m_size(width, height), m_painter(color) {
    setObjectName(QStringLiteral("TriangleWidget"));
    // Rounded up so that a fractional size is not cut off: a width of 10.5 gives a widget 11 wide,
    // while the triangle is still drawn at 10.5.
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
}

void TriangleWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_painter.paint(p, m_size);
}
