/*
 * Draws a controller's canvas in a widget and turns mouse and wheel input into strokes, pans and
 * zooms. The controller holds the transformation, the mode and the strokes; the view keeps only
 * the running gesture and the last pan point. Painting and stroke input share viewTransform, so a
 * stroke lands where the pointer is seen. A press chooses between pan and stroke, moves feed the
 * chosen one and the release ends it. The controller's changed signal brings the result back as a
 * refit and a repaint.
 */
#include "platform/widgets/vopa_free_hand_canvas_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

VopaFreeHandCanvasView::VopaFreeHandCanvasView(VopaFreeHandController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    // The refit calls setCanvasSize from inside the controller's own signal, so that setter must
    // not emit changed for an unchanged size, or the two would call each other without end.
    connect(controller, &VopaFreeHandController::changed, this, [this] {
        updateCanvasSize();
        update();
    });
}

QRectF VopaFreeHandCanvasView::canvasRect() const {
    const QRectF area = rect();
    if (!m_controller || m_controller->background().isNull() || area.isEmpty())
        return area;
    // A 400x200 background in an 800x600 widget is fitted to 800x400 and centred, which puts its
    // top left corner at (0, 100).
    const QSizeF fitted = QSizeF(m_controller->background().size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QTransform VopaFreeHandCanvasView::viewTransform() const {
    const QRectF canvas = canvasRect();
    QTransform t = m_controller ? m_controller->transformation() : QTransform();
    // Qt applies the left factor first: zoom and pan act in the canvas's own frame, then the
    // result is shifted to the canvas corner. Swapped, the zoom would scale that margin too.
    return t * QTransform::fromTranslate(canvas.x(), canvas.y());
}

QPointF VopaFreeHandCanvasView::toCanvas(const QPointF& widgetPoint) const {
    return viewTransform().inverted().map(widgetPoint);
}

void VopaFreeHandCanvasView::updateCanvasSize() {
    if (m_controller)
        m_controller->setCanvasSize(canvasRect().size());
}

void VopaFreeHandCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCanvasSize();
}

void VopaFreeHandCanvasView::paintEvent(QPaintEvent*) {
    if (!m_controller)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform t = viewTransform();
    const QRectF canvas(QPointF(0, 0), m_controller->canvasSize());
    // Only the part in sight is drawn, so a deep zoom never builds a huge layer.
    const QRectF shown = t.mapRect(canvas).intersected(QRectF(rect()));
    if (shown.isEmpty())
        return;
    p.setClipRect(shown);
    m_controller->paint(p, shown, t.inverted().mapRect(shown));
}

void VopaFreeHandCanvasView::mousePressEvent(QMouseEvent* event) {
    if (onPointerDown)
        onPointerDown(event);
    if (!m_controller || event->button() != Qt::LeftButton)
        return;
    const bool drawing = m_controller->freeStyleMode() != VopaFreeStyleMode::none;
    // A drawing mode takes the left drag without asking panAllowed; the owner is asked only when
    // the mode is none.
    if (!drawing && (!panAllowed || panAllowed())) {
        m_panning = true;
        m_lastPan = event->position();
        return;
    }
    if (drawing) {
        m_drawing = true;
        m_controller->beginStroke(toCanvas(event->position()), event->timestamp());
    }
}

void VopaFreeHandCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (onPointerMove)
        onPointerMove(event);
    if (!m_controller)
        return;
    if (m_panning) {
        const QPointF delta = event->position() - m_lastPan;
        m_lastPan = event->position();
        // Multiplied on the right, the shift comes after the zoom, so a 10 pixel drag moves the
        // picture 10 pixels at any scale.
        m_controller->setTransformation(m_controller->transformation() * QTransform::fromTranslate(delta.x(), delta.y()));
        if (onInteractionUpdate)
            onInteractionUpdate();
        return;
    }
    if (m_drawing)
        m_controller->extendStroke(toCanvas(event->position()), event->timestamp());
}

void VopaFreeHandCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drawing && m_controller) {
        m_controller->extendStroke(toCanvas(event->position()), event->timestamp());
        m_controller->endStroke();
    }
    m_drawing = false;
    if (onPointerUp)
        onPointerUp(event);
    if (m_panning) {
        m_panning = false;
        if (onInteractionEnd)
            onInteractionEnd();
    }
}

void VopaFreeHandCanvasView::wheelEvent(QWheelEvent* event) {
    if (!m_controller || (zoomAllowed && !zoomAllowed())) {
        event->ignore();
        return;
    }
    const QTransform current = m_controller->transformation();
    const double scale = current.m11();
    // Exponential steps make zooming in and back out cancel: a usual wheel notch of 120 multiplies
    // the scale by about 1.197, and one of -120 divides by the same.
    const double wanted = scale * std::pow(1.0015, event->angleDelta().y());
    const double next = std::clamp(wanted, m_controller->minScale(), m_controller->maxScale());
    if (next == scale)
        return;
    // Zoom about the pointer: the canvas point under it stays under it.
    const QPointF at = event->position() - canvasRect().topLeft();
    const QPointF canvasPoint = current.inverted().map(at);
    // The transformation is rebuilt from scale and shift alone. From identity to scale 2 with the
    // pointer at x 100, the canvas point 100 would move to 200, so the shift is -100 and it stays
    // at 100.
    QTransform t = QTransform::fromScale(next, next);
    const QPointF moved = t.map(canvasPoint);
    t *= QTransform::fromTranslate(at.x() - moved.x(), at.y() - moved.y());
    m_controller->setTransformation(t);
    // A wheel step is a whole gesture, so update and end are reported together.
    if (onInteractionUpdate)
        onInteractionUpdate();
    if (onInteractionEnd)
        onInteractionEnd();
}
