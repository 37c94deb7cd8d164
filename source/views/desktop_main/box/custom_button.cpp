/*
 * Draws a bold text button of fixed size and runs its callback on a mouse release. The label, text
 * size and horizontal padding set the width once, in the constructor, and painting uses the same
 * rounded font size and padding, so the text fits.
 */
#include "views/desktop_main/box/custom_button.h"

#include "library_widgets/lib_vopa_colors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

VopaCustomButton::VopaCustomButton(const QString& label, VopaCustomButtonOptions options, QWidget* parent)
    : QWidget(parent), m_label(label), m_options(std::move(options)) {
    setObjectName(QStringLiteral("buildCustomButton"));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(sizeHint().width());
    if (m_options.function)
        setCursor(Qt::PointingHandCursor);
}

QSize VopaCustomButton::sizeHint() const {
    const QFontMetricsF fm(vopaFont(int(std::lround(m_options.textSize)), 700));
    // A label 40.2 wide with the default padding gives 41 + 20 + 20 = 81.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + m_options.padding.left() + m_options.padding.right(),
                 32);
}

void VopaCustomButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a 1-wide border inside the widget. It leaves a height of 31, so
    // the default radius of 128 becomes 15.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius past half the height rounds the ends fully.
    const double radius = std::min(m_options.borderRadius, r.height() / 2);
    p.setPen(m_options.border ? *m_options.border : QPen(Qt::NoPen));
    p.setBrush(m_options.buttonColor);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(m_options.textColor);
    p.setFont(vopaFont(int(std::lround(m_options.textSize)), 700));
    p.drawText(QRectF(rect()).marginsRemoved(QMarginsF(m_options.padding)), Qt::AlignCenter, m_label);
}

void VopaCustomButton::mouseReleaseEvent(QMouseEvent* e) {
    // A press dragged off the button and released outside runs nothing.
    if (m_options.function && rect().contains(e->position().toPoint()))
        m_options.function();
}

QWidget* buildCustomButton(const QString& label, VopaCustomButtonOptions options, QWidget* parent) {
    return new VopaCustomButton(label, std::move(options), parent);
}
