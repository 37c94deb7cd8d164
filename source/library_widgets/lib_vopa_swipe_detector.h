#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

class QVariantAnimation;

// Wraps one message bubble: a leftward drag moves it up to 80 to the left, and a drag that ends
// past 79 calls the swipe action (the reply) with the message; then the bubble slides back.
// Clicks, presses and text selection reach the bubble: the detector watches the bubble's events
// and takes only the moves of a leftward drag.
// A subclass may be the bubble itself (the protected constructor): then the detector moves itself
// from its rest place, so a list row needs no wrapping widget of its own.
class VopaSwipeDetector : public QWidget {
    Q_OBJECT
public:
    struct DragReport {
        QPointF globalPosition;
        double deltaX = 0;
        qint64 timeStampMs = 0;
    };

    VopaSwipeDetector(nlohmann::ordered_json message, QWidget* child,
                      std::function<void(const nlohmann::ordered_json&)> onSwipe,
                      std::function<void()> onTap = {}, QWidget* parent = nullptr);

    double offset() const { return m_offset; }
    bool triggered() const { return m_triggered; }
    QWidget* child() const { return m_child; }
    int hapticPulses() const { return m_hapticPulses; }

    // The gesture steps, as the pointer reports them.
    void tapDown();
    void dragStart(const QPointF& globalPosition, qint64 timeStampMs);
    void dragUpdate(const QPointF& globalPosition, double deltaX, qint64 timeStampMs);
    void dragEnd();

    // Whether this build asks for haptic pulses (phones only).
    static bool isPhonePlatform();

    // Where the detector rests when it is its own bubble (its geometry otherwise).
    void setRestGeometry(const QRect& rest);

protected:
    VopaSwipeDetector(QWidget* parent, nlohmann::ordered_json message,
                      std::function<void(const nlohmann::ordered_json&)> onSwipe, std::function<void()> onTap);
    // No press, key or menu has reached the detector or its tree since it was made or last retargeted.
    bool untouched() const { return !m_touched; }
    // Takes another message and actions, as a new detector would (a subclass that is a list row
    // reused for another message; only while untouched, so no gesture is under way).
    void retarget(nlohmann::ordered_json message, std::function<void(const nlohmann::ordered_json&)> onSwipe,
                  std::function<void()> onTap);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChild();
    void writeDiagnostics();
    void watchTree(QWidget* widget);
    // One pointer report, from the bubble's own widgets or from the detector itself; a report
    // seen twice (an event that the bubble passed on to its parents) counts once. Returns whether
    // the report belongs to the swipe and goes no further.
    bool pointer(QWidget* target, QMouseEvent* event);

    nlohmann::ordered_json m_message;
    QPointer<QWidget> m_child;
    std::function<void(const nlohmann::ordered_json&)> m_onSwipe;
    std::function<void()> m_onTap;
    // Set when the detector is its own bubble.
    std::optional<QRect> m_rest;

    std::optional<DragReport> m_dragStart;
    std::optional<DragReport> m_lastUpdate;
    double m_offset = 0;
    bool m_triggered = false;
    bool m_touched = false;
    int m_hapticPulses = 0;
    QVariantAnimation* m_return = nullptr;

    // Mouse tracking: the press point until the drag starts.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_pressTarget;
    struct Seen {
        int type = 0;
        quint64 timestamp = 0;
        QPointF global;
    } m_seen;
};
