/*
 * Draws live video by marking and fetching: a signal from the sink raises a pending flag and asks
 * for a repaint, and the paint then replaces the cached image with the sink's frame. Repaints for
 * other reasons, such as a resize, draw the cached image again.
 */
#include "views/mobile_main/view_vopa_phone_screen_renderer.h"

#include "lib_talk/src/webrtc/vopa_media_stream.h"

#include <QPaintEvent>
#include <QPainter>

VopaVideoRenderer::VopaVideoRenderer(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so each paint has to cover the whole
    // widget. The black fill in paintFrame does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VopaVideoRenderer::~VopaVideoRenderer() = default;

QCoro::Task<void> VopaVideoRenderer::initialize() {
    m_initialized = true;
    co_return;
}

QCoro::Task<void> VopaVideoRenderer::dispose() {
    setSource(nullptr);
    m_initialized = false;
    co_return;
}

void VopaVideoRenderer::setSource(VopaVideoSink* sink) {
    // A null sink is not cut short even if the source is already null: the sink may have been
    // destroyed, and its last image still has to be cleared.
    if (m_source == sink && sink)
        return;
    QObject::disconnect(m_connection);
    m_source = sink;
    m_frame = QImage();
    m_pending = false;
    m_received = 0;
    if (sink) {
        m_connection = connect(sink, &VopaVideoSink::frameArrived, this, &VopaVideoRenderer::onFrameArrived);
        // A sink that already has frames may not signal again soon, so its current frame is
        // announced by hand. It counts as one received frame, however many came before.
        if (sink->frames() > 0)
            onFrameArrived();
    }
    update();
}

void VopaVideoRenderer::setMirror(bool mirror) {
    m_mirror = mirror;
    update();
}

void VopaVideoRenderer::onFrameArrived() {
    ++m_received;
    m_pending = true;
    update(); // repeated updates before the next paint fold into one
}

QImage VopaVideoRenderer::currentFrame() {
    if (m_pending && m_source) {
        m_frame = m_source->takeFrame();
        m_pending = false;
    }
    return m_frame;
}

void VopaVideoRenderer::paintFrame(QPainter& painter, const QRect& target) {
    painter.fillRect(target, Qt::black);
    const QImage frame = currentFrame();
    if (frame.isNull() || target.isEmpty())
        return;
    // Cover: the frame's middle part with the target's aspect ratio fills the whole target.
    const QSizeF size = frame.size();
    // A 640x480 frame in a 300x400 target gives max(0.47, 0.83) = 0.83, so a 360x480 part is
    // shown, starting at x = (640 - 360) / 2 = 140.
    const qreal scale = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirror) {
        // Together with the scale this maps x to 2 * left + width - x. With left 10 and width 100,
        // 10 becomes 110 and 110 becomes 10, so the picture flips in place.
        painter.translate(target.x() * 2 + target.width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(QRectF(target), frame, source);
    painter.restore();
    ++m_painted;
}

void VopaVideoRenderer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter, rect());
}
