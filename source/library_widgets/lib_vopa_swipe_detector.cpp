/*
 * Turns a leftward mouse drag over a message bubble into a swipe that shifts the bubble, may call
 * the swipe action on release, and then lets the bubble glide back. Events of the bubble's widget
 * tree arrive through the event filter, those on bare areas through the detector's own handlers;
 * both lead to pointer(), which drops repeats and drives tapDown, dragStart, dragUpdate and
 * dragEnd in that order. These steps share the offset, which placeChild turns into a position of
 * the child, or of the detector when it is its own bubble.
 */
#include "library_widgets/lib_vopa_swipe_detector.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reals in their usual decimal form: 50.0, 12.5.
QString realText(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

VopaSwipeDetector::VopaSwipeDetector(nlohmann::ordered_json message, QWidget* child,
                                     std::function<void(const nlohmann::ordered_json&)> onSwipe,
                                     std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_child(child), m_onSwipe(std::move(onSwipe)),
      m_onTap(std::move(onTap)) {
    setObjectName(u"vopaSwipeDetector"_s);
    // Pointer events count over the whole area, also where the bubble draws nothing.
    setAttribute(Qt::WA_NoMousePropagation);
    if (m_child) {
        m_child->setParent(this);
        watchTree(m_child);
        setMinimumSize(m_child->sizeHint());
    }
    // The return run at creation would leave the zero offset as it is: the animation is made at
    // the first drag end, so a list of many rows runs no animations while it scrolls.
}

// m_rest gets a value here even though its rectangle is empty: having a value at all is what makes
// placeChild, setRestGeometry and resizeEvent treat the detector as its own bubble.
VopaSwipeDetector::VopaSwipeDetector(QWidget* parent, nlohmann::ordered_json message,
                                     std::function<void(const nlohmann::ordered_json&)> onSwipe,
                                     std::function<void()> onTap)
    : QWidget(parent), m_message(std::move(message)), m_onSwipe(std::move(onSwipe)), m_onTap(std::move(onTap)),
      m_rest(QRect()) {
    setAttribute(Qt::WA_NoMousePropagation);
    // Its own events pass the watch first, as a wrapped bubble's do; the children it gets later
    // are watched as they come.
    installEventFilter(this);
}

bool VopaSwipeDetector::isPhonePlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

void VopaSwipeDetector::tapDown() {
    // Forgets the last move of the previous drag, so the dragStart after this press adds no old
    // delta to the offset.
    m_lastUpdate.reset();
    if (m_onTap)
        m_onTap();
}

void VopaSwipeDetector::dragStart(const QPointF& globalPosition, qint64 timeStampMs) {
    m_dragStart = DragReport{globalPosition, 0, timeStampMs};
    if (m_lastUpdate) {
        m_offset = std::clamp(m_offset + m_lastUpdate->deltaX, -100.0, 0.0);
        placeChild();
    }
}

void VopaSwipeDetector::dragUpdate(const QPointF& globalPosition, double deltaX, qint64 timeStampMs) {
    m_lastUpdate = DragReport{globalPosition, deltaX, timeStampMs};
    // From -70 a move of -15 gives -85, which is held at -80 and counts as past the trigger point;
    // moves to the right stop at 0.
    m_offset = std::clamp(m_offset + deltaX, -80.0, 0.0);
    if (m_offset < -79) {
        if (isPhonePlatform() && !m_triggered)
            ++m_hapticPulses; // the phone's medium impact
        m_triggered = true;
    }
    placeChild();
}

void VopaSwipeDetector::dragEnd() {
    // Having passed the point once is not enough: a bubble dragged to -80 and back to -60 before
    // the release calls nothing.
    if (m_triggered && m_offset < -79 && m_onSwipe)
        m_onSwipe(m_message);
    m_triggered = false;
    if (!m_return) {
        m_return = new QVariantAnimation(this);
        m_return->setDuration(300);
        m_return->setStartValue(1.0);
        m_return->setEndValue(0.0);
        m_return->setEasingCurve(QEasingCurve::InOutExpo);
        connect(m_return, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (!isVisible())
                return;
            // Each tick scales the offset left by the one before, so the steps compound: factors
            // 0.9 and 0.5 take -80 to -72 and then to -36. The last factor, 0, brings it to rest.
            m_offset *= v.toDouble();
            placeChild();
        });
    }
    // start() does nothing on a running animation, so it is stopped first to begin again from 1.
    m_return->stop();
    m_return->start();
    if (m_dragStart && m_lastUpdate)
        writeDiagnostics();
}

// Only logs; the swipe action has been decided by then. The checks stop at the first that fails:
// 100 left and 20 down in 500 ms is long enough and straight enough (20 against a limit of 75),
// but 200 per second is below 300 and is reported as slow.
void VopaSwipeDetector::writeDiagnostics() {
    const double dx = m_lastUpdate->globalPosition.x() - m_dragStart->globalPosition.x();
    const double dy = m_lastUpdate->globalPosition.y() - m_dragStart->globalPosition.y();
    const double mainD = std::max(std::fabs(dx), std::fabs(dy));
    const double crossD = std::min(std::fabs(dx), std::fabs(dy));
    if (mainD < 50) {
        zorvDebugPrint(u"SWIPE DEBUG | Displacement too short. Real: "_s + realText(mainD) + u" - Min: "_s +
                       realText(50.0));
        return;
    }
    if (crossD > 0.75 * mainD) {
        zorvDebugPrint(u"SWIPE DEBUG | Cross axis displacemnt bigger than limit. Real: "_s + realText(crossD) +
                       u" - Limit: "_s + realText(0.75 * mainD));
        return;
    }
    const qint64 elapsed = m_lastUpdate->timeStampMs - m_dragStart->timeStampMs;
    // Reports within one millisecond count as infinitely fast.
    if (elapsed <= 0)
        return;
    const double speed = 1000.0 * mainD / double(elapsed);
    if (speed < 300)
        zorvDebugPrint(u"SWIPE DEBUG | Swipe velocity too slow. Real: "_s + realText(speed) + u" - Min: "_s +
                       realText(300.0));
}

void VopaSwipeDetector::placeChild() {
    if (m_rest) {
        setGeometry(m_rest->translated(int(std::lround(m_offset)), 0));
        return;
    }
    if (!m_child)
        return;
    m_child->setGeometry(int(std::lround(m_offset)), 0, width(), height());
}

void VopaSwipeDetector::setRestGeometry(const QRect& rest) {
    if (!m_rest) {
        setGeometry(rest);
        return;
    }
    // The current offset is applied again, so a layout change during a swipe or its return keeps
    // the shift.
    m_rest = rest;
    placeChild();
}

void VopaSwipeDetector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // As its own bubble, the detector would set its own geometry again from inside its resize.
    if (!m_rest)
        placeChild();
}

// An event passes the filters of the widget it is sent to, so each descendant needs this filter.
// Installing it again on the same widget does not make it run twice.
void VopaSwipeDetector::watchTree(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* w : widget->findChildren<QWidget*>())
        w->installEventFilter(this);
}

void VopaSwipeDetector::retarget(nlohmann::ordered_json message,
                                 std::function<void(const nlohmann::ordered_json&)> onSwipe, std::function<void()> onTap) {
    m_message = std::move(message);
    m_onSwipe = std::move(onSwipe);
    m_onTap = std::move(onTap);
    m_touched = false;
}

bool VopaSwipeDetector::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watchTree(w);
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
        m_touched = true;
        break;
    case QEvent::MouseButtonPress:
        m_touched = true;
        if (watched->isWidgetType())
            return pointer(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched->isWidgetType())
            return pointer(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool VopaSwipeDetector::pointer(QWidget* target, QMouseEvent* event) {
    const Seen seen{int(event->type()), event->timestamp(), event->globalPosition()};
    // An event the bubble ignores is offered to its parent, where it turns up again with the same
    // type, time and position. A repeated move in a drag is still consumed, as the first one was.
    const bool repeated = seen.type == m_seen.type && seen.timestamp == m_seen.timestamp && seen.global == m_seen.global;
    m_seen = seen;
    if (repeated)
        return m_dragging && event->type() == QEvent::MouseMove;
    const QPointF pos = event->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        m_dragging = false;
        m_pressGlobal = pos;
        m_lastGlobal = pos;
        m_pressTarget = target;
        // The tap action runs at the press, so it also runs for presses that become drags.
        tapDown();
        return false;
    case QEvent::MouseMove:
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return false;
        if (!m_dragging) {
            // Only a leftward drag is a swipe; other moves (a selection to the right, or down)
            // stay the bubble's.
            if (m_pressGlobal.x() - pos.x() < QApplication::startDragDistance())
                return false;
            m_dragging = true;
            // The pressed button lets go, so the release after the swipe clicks nothing.
            if (auto* button = qobject_cast<QAbstractButton*>(m_pressTarget.data()))
                button->setDown(false);
            // The drag starts at the press point but with the time of this move, so the logged
            // speed leaves out the time the button was held before.
            dragStart(m_pressGlobal, qint64(event->timestamp()));
        }
        // On the first move of a drag m_lastGlobal is still the press point: pressed at x 200 and
        // recognised at 188, the bubble jumps by -12 at once.
        dragUpdate(pos, pos.x() - m_lastGlobal.x(), qint64(event->timestamp()));
        m_lastGlobal = pos;
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_pressed || event->button() != Qt::LeftButton)
            return false;
        m_pressed = false;
        m_pressTarget = nullptr;
        if (m_dragging) {
            m_dragging = false;
            dragEnd();
        }
        return false;
    default:
        return false;
    }
}

// Pointer events stop here for the swipe, but the wheel belongs to the list that holds the row:
// it goes on up as Qt would send it, until a widget takes it.
void VopaSwipeDetector::wheelEvent(QWheelEvent* event) {
    event->ignore();
    QPointF at = event->position();
    for (QWidget* w = this; !w->isWindow() && w->parentWidget();) {
        // Positions are relative to the receiver: (5, 10) in a widget placed at (20, 100) is (25,
        // 110) in its parent.
        at += w->pos();
        w = w->parentWidget();
        QWheelEvent up(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                       event->modifiers(), event->phase(), event->inverted(), event->source(), event->pointingDevice());
        up.setTimestamp(event->timestamp());
        up.ignore();
        if (QCoreApplication::sendEvent(w, &up) && up.isAccepted()) {
            event->accept();
            return;
        }
        if (w->testAttribute(Qt::WA_NoMousePropagation))
            return;
    }
}

// Where the bubble draws nothing the events come to the detector itself.
void VopaSwipeDetector::mousePressEvent(QMouseEvent* event) {
    // A left press stays accepted here; QWidget's handler would mark it ignored. When the filter
    // has already counted this event, pointer() treats it as a repeat.
    if (!pointer(this, event) && event->button() != Qt::LeftButton)
        QWidget::mousePressEvent(event);
}

void VopaSwipeDetector::mouseMoveEvent(QMouseEvent* event) {
    if (!pointer(this, event))
        QWidget::mouseMoveEvent(event);
}

void VopaSwipeDetector::mouseReleaseEvent(QMouseEvent* event) {
    if (!pointer(this, event) && event->button() != Qt::LeftButton)
        QWidget::mouseReleaseEvent(event);
}
