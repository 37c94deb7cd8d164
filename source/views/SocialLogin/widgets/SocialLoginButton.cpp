/*
 * Paints a sign-in card by hand and emits clicked() when the left mouse button is released over
 * it. The constructor only stores the icon path, label and card colour; paintEvent() works out the
 * positions from the widget's current size on each repaint.
 */
#include "views/SocialLogin/widgets/SocialLoginButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

SocialLoginButton::SocialLoginButton(const QString& iconPath, const QString& label, std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), m_icon(iconPath), m_label(label), m_background(background.value_or(QColor::fromRgba(0xFFF7F7F9))) {
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SocialLoginButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays crisp and is not
    // cut at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, m_background);
    p.setPen(QPen(QColor::fromRgba(0xFFE0E0E0), 1));
    p.drawPath(card);
    const QRect iconRect(16, (height() - 24) / 2, 24, 24);
    if (!m_icon.isEmpty()) {
        QSvgRenderer svg(m_icon);
        if (svg.isValid())
            svg.render(&p, iconRect);
    }
    QFont f = font();
    f.setPointSizeF(16);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFF1A1A1A));
    // The text starts at 52 (margin 16, icon 24, gap 12) and leaves 40 at the right for the arrow:
    // a 320-pixel card gives it 228.
    p.drawText(QRect(16 + 24 + 12, 0, width() - 16 - 24 - 12 - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    p.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), 2));
    const int x = width() - 24, y = height() / 2;
    p.drawLine(x - 4, y - 6, x + 2, y);
    p.drawLine(x + 2, y, x - 4, y + 6);
}

void SocialLoginButton::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the card before letting go cancels the press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}
