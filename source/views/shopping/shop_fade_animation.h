#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

// The shop's entry animation: after delay × 500 ms the child fades in 30 px above its place
// (first half), then slides down to it with an ease-out (second half). Invisible before it starts;
// plays once per instance.
class FadeAnimation : public QWidget {
    Q_OBJECT
public:
    FadeAnimation(double delay, QWidget* child, QWidget* parent = nullptr);

    // delay × 500 ms, to the nearest millisecond.
    static int delayMs(double delay);
    double opacity() const;
    double offset() const { return m_offset; }
    bool started() const { return m_started; }
    bool done() const { return m_done; }
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_child && m_child->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return m_child ? m_child->heightForWidth(w) : -1; }
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void apply(double t);
    void place();

    QPointer<QWidget> m_child;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QTimer m_delay;
    QVariantAnimation m_anim;
    double m_offset = 30;
    bool m_started = false;
    bool m_done = false;
    bool m_armed = false;
};
