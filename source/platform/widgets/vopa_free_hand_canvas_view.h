#pragma once

#include "platform/vopa_free_hand_canvas.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Shows a free-hand controller and draws on it with the pointer. The canvas is laid out in the
// widget (the background's proportions when it has one, the whole widget otherwise) and shown
// through the controller's transformation; the wheel zooms and a drag pans when the owner allows,
// otherwise a drag draws in the controller's mode.
class VopaFreeHandCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit VopaFreeHandCanvasView(VopaFreeHandController* controller, QWidget* parent = nullptr);

    VopaFreeHandController* controller() const { return m_controller; }
    // The canvas's place in the widget at identity zoom.
    QRectF canvasRect() const;
    // Widget point to canvas units, through the zoom and pan.
    QPointF toCanvas(const QPointF& widgetPoint) const;

    // The owner's say over the viewer; both allowed when unset.
    std::function<bool()> panAllowed;
    std::function<bool()> zoomAllowed;
    // The raw pointer events, before the canvas acts on them.
    std::function<void(QMouseEvent*)> onPointerDown;
    std::function<void(QMouseEvent*)> onPointerMove;
    std::function<void(QMouseEvent*)> onPointerUp;
    // A zoom or pan step, and the end of a zoom or pan gesture.
    std::function<void()> onInteractionUpdate;
    std::function<void()> onInteractionEnd;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTransform viewTransform() const;
    void updateCanvasSize();

    QPointer<VopaFreeHandController> m_controller;
    bool m_panning = false;
    bool m_drawing = false;
    QPointF m_lastPan;
};
