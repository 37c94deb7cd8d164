#include "views/shopping/shop_fade_animation.h"

#include "platform/vopa_timing.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>

#include <cmath>

FadeAnimation::FadeAnimation(double delay, QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("FadeAnimation"));
    if (m_child) {
        // The effect sits on the child: on a window, as this wrapper can be, an effect does not
        // paint. So the child carries no effect of its own.
        m_child->setParent(this);
        m_effect = new QGraphicsOpacityEffect(m_child);
        m_effect->setOpacity(0);
        m_child->setGraphicsEffect(m_effect);
        setSizePolicy(m_child->sizePolicy());
        setMinimumSize(m_child->minimumSize());
        setMaximumSize(m_child->maximumSize());
    }
    m_delay.setSingleShot(true);
    // Round the scaled delay like the unscaled one: 0.25 × 500 = 125 ms.
    m_delay.setInterval(int(std::lround(VopaTiming::ms("shop.fadeDelayUnit", 500) * delay)));
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setDuration(VopaTiming::ms("shop.fadeDuration", 1000));
    connect(&m_delay, &QTimer::timeout, this, [this] {
        m_started = true;
        m_anim.start();
    });
    connect(&m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { apply(v.toDouble()); });
    connect(&m_anim, &QVariantAnimation::finished, this, [this] {
        apply(1.0);
        m_done = true;
        // Played: the child goes on without the effect, so a settled page holds no nested effects
        // (they paint badly) and costs no off-screen drawing.
        if (m_child)
            m_child->setGraphicsEffect(nullptr);
        m_effect = nullptr;
    });
}

int FadeAnimation::delayMs(double delay) {
    return int(std::lround(delay * 500));
}

double FadeAnimation::opacity() const {
    return m_effect ? m_effect->opacity() : 1.0;
}


QSize FadeAnimation::sizeHint() const {
    return m_child ? m_child->sizeHint().expandedTo(m_child->minimumSize()).boundedTo(m_child->maximumSize())
                   : QSize();
}

QSize FadeAnimation::minimumSizeHint() const {
    return m_child ? m_child->minimumSizeHint().expandedTo(m_child->minimumSize()) : QSize();
}

void FadeAnimation::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_armed) { // once, at the first showing
        m_armed = true;
        m_delay.start();
    }
}

void FadeAnimation::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void FadeAnimation::apply(double t) {
    if (t <= 0.5) {
        if (m_effect)
            m_effect->setOpacity(t / 0.5);
        m_offset = 30;
    } else {
        if (m_effect)
            m_effect->setOpacity(1.0);
        m_offset = 30 * (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress((t - 0.5) / 0.5));
    }
    place();
}

void FadeAnimation::place() {
    if (m_child)
        m_child->setGeometry(0, int(std::lround(-m_offset)), width(), height());
}
