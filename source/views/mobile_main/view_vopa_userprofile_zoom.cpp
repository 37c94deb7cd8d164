/*
 * Shows pictures, movies or child widgets that zoom and pan, and turns between them sideways. The
 * pages share one zoom controller and one scale-state controller, and only the page marked active
 * answers their signals. The controllers signal real changes only, which ends the chain when a
 * page corrects the pan or state while handling such a signal. The pager keeps the current page
 * and its neighbours, receives the drags a page does not use for panning, and marks the new page
 * active before it reports a change.
 */
#include "views/mobile_main/view_vopa_userprofile_zoom.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The largest scale drawn, with 1 as the contained fit. The controller itself may hold more.
constexpr double kMaxRelative = 5.0;
} // namespace

QString vopaScaleStateName(VopaScaleState s) {
    switch (s) {
    case VopaScaleState::initial: return QStringLiteral("PhotoViewScaleState.initial");
    case VopaScaleState::covering: return QStringLiteral("PhotoViewScaleState.covering");
    case VopaScaleState::originalSize: return QStringLiteral("PhotoViewScaleState.originalSize");
    case VopaScaleState::zoomedIn: return QStringLiteral("PhotoViewScaleState.zoomedIn");
    case VopaScaleState::zoomedOut: return QStringLiteral("PhotoViewScaleState.zoomedOut");
    }
    return {};
}

void VopaZoomController::setPosition(QPointF p) {
    if (p == m_position)
        return;
    m_position = p;
    emit changed();
}

// An empty scale differs from 1.0, so the first setScale(1.0) does signal.
void VopaZoomController::setScale(std::optional<double> s) {
    if (s == m_scale)
        return;
    m_scale = s;
    emit changed();
}

// Setting the present state does nothing, so asking for initial twice does not reset the scale a
// second time.
void VopaScaleStateController::setState(VopaScaleState s) {
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged(s);
}

// ---- page ----

VopaZoomPage::VopaZoomPage(VopaZoomController* zoom, VopaScaleStateController* scaleState, QWidget* parent)
    : QWidget(parent), m_zoom(zoom), m_scaleState(scaleState) {
    setObjectName(QStringLiteral("vopaZoomPage"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* spin = new QTimer(this);
    spin->setInterval(40);
    connect(spin, &QTimer::timeout, this, [this, spin] {
        // The spinner ends for good once loading is over or byte counts arrive, because the ring
        // then shows progress and setProgress repaints it. A full turn takes 30 ticks of 40 ms, or
        // 1.2 seconds.
        if (!m_loading || m_loaded >= 0) {
            spin->stop();
            return;
        }
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    spin->start();
    connect(zoom, &VopaZoomController::changed, this, [this] {
        if (!m_active)
            return;
        if (m_scaleState) {
            const double s = effectiveScale();
            // Scale moves the state only between initial and zoomedIn; covering stays as it is.
            // The margin of 0.001 absorbs rounding near the contained fit.
            if (s > 1.001 && m_scaleState->state() == VopaScaleState::initial)
                m_scaleState->setState(VopaScaleState::zoomedIn);
            else if (s <= 1.001 && m_scaleState->state() == VopaScaleState::zoomedIn)
                m_scaleState->setState(VopaScaleState::initial);
        }
        // A smaller scale leaves less room to pan, so the position is corrected before the child
        // is placed by it. resizeEvent does not read its argument, so null is fine.
        clampPosition();
        resizeEvent(nullptr);
        update();
    });
    connect(scaleState, &VopaScaleStateController::stateChanged, this, [this](VopaScaleState s) {
        if (m_active)
            stateChanged(s);
    });
}

VopaZoomPage::~VopaZoomPage() = default;

// Turns a state into scale and pan. The callback comes last, so a listener that reads the
// controllers sees the new values. States other than initial and covering leave the zoom alone.
void VopaZoomPage::stateChanged(VopaScaleState s) {
    if (s == VopaScaleState::initial) {
        m_zoom->setScale(1.0);
        m_zoom->setPosition({});
    } else if (s == VopaScaleState::covering) {
        m_zoom->setScale(coveringScale());
        m_zoom->setPosition({});
    }
    if (onScaleStateChanged)
        onScaleStateChanged(s);
}

void VopaZoomPage::setImage(const QImage& image) {
    m_image = image;
    m_loading = false;
    // Painting puts the error first, so an old one would hide the new picture.
    m_error.clear();
    update();
}

void VopaZoomPage::setMovie(QMovie* movie) {
    // The movie held so far is deleted before the new one is stored, so the same movie must not be
    // passed twice. Null just removes it. The page owns the movie from here on.
    delete m_movie;
    m_movie = movie;
    m_loading = false;
    if (movie) {
        movie->setParent(this);
        connect(movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        movie->start();
    }
    update();
}

void VopaZoomPage::setChild(QWidget* child) {
    m_child = child;
    m_loading = false;
    if (child) {
        child->setParent(this);
        child->show();
    }
    // Adding a child does not resize the page, so its geometry has to be set here.
    resizeEvent(nullptr);
}

void VopaZoomPage::setError(const QString& text) {
    m_error = text.isEmpty() ? QStringLiteral("!") : text;
    m_loading = false;
    update();
}

void VopaZoomPage::setProgress(qint64 loaded, qint64 expected) {
    m_loaded = loaded;
    m_expected = expected;
    update();
}

void VopaZoomPage::setActive(bool active) { m_active = active; }

// Inactive pages stay at the contained fit whatever the shared controller says. On the active page
// an empty scale gives 1, 0.2 gives 1 and 8 gives 5.
double VopaZoomPage::effectiveScale() const {
    if (!m_active || !m_zoom)
        return 1.0;
    return std::clamp(m_zoom->scale().value_or(1.0), 1.0, kMaxRelative);
}

// Image pixels are divided by the device pixel ratio: 800x600 at ratio 2 counts as 400x300.
// Without a picture the page's own size is used, so a child fits at exactly 1.
QSizeF VopaZoomPage::contentSize() const {
    if (m_movie)
        return m_movie->currentImage().size();
    if (!m_image.isNull())
        return QSizeF(m_image.size()) / m_image.devicePixelRatio();
    return size();
}

// The scale at which the content fills the page, relative to the contained fit. A 400x300 picture
// on a 400x800 page has ratios 1 and 2.67, so the result is 2.67. Long, thin content stops at 5.
double VopaZoomPage::coveringScale() const {
    const QSizeF c = contentSize();
    if (c.isEmpty() || width() <= 0 || height() <= 0)
        return 1.0;
    const double contain = std::min(width() / c.width(), height() / c.height());
    const double cover = std::max(width() / c.width(), height() / c.height());
    return std::clamp(cover / contain, 1.0, kMaxRelative);
}

void VopaZoomPage::clampPosition() {
    if (!m_zoom || !m_active)
        return;
    const QSizeF c = contentSize();
    const double s = effectiveScale();
    if (c.isEmpty() || s <= 1.001) {
        if (!m_zoom->position().isNull())
            m_zoom->setPosition({});
        return;
    }
    const double contain = std::min(width() / c.width(), height() / c.height());
    const double w = c.width() * contain * s, h = c.height() * contain * s;
    // Half of what sticks out on an axis is the room to pan there. A 400x300 picture at scale 2 on
    // a 400x800 page is 800x600: 200 pixels each way sideways and none up or down.
    const double mx = std::max(0.0, (w - width()) / 2), my = std::max(0.0, (h - height()) / 2);
    const QPointF p = m_zoom->position();
    const QPointF clamped(std::clamp(p.x(), -mx, mx), std::clamp(p.y(), -my, my));
    if (clamped != p)
        m_zoom->setPosition(clamped);
}

void VopaZoomPage::resizeEvent(QResizeEvent*) {
    if (!m_child)
        return;
    const double s = effectiveScale();
    const QPointF pos = m_active && m_zoom ? m_zoom->position() : QPointF();
    // The child is really resized, not painted larger: at scale 2 it is twice the page's size and
    // is centred before the pan is added.
    const QSizeF sz = QSizeF(size()) * s;
    m_child->setGeometry(QRectF(QPointF((width() - sz.width()) / 2 + pos.x(), (height() - sz.height()) / 2 + pos.y()), sz)
                             .toRect());
}

void VopaZoomPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The order matters: an error hides the loading ring, the ring hides the content, and a child
    // draws itself, leaving nothing to paint here.
    if (!m_error.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_error);
        return;
    }
    if (m_loading) {
        const QRectF ring(width() / 2.0 - 25, height() / 2.0 - 25, 50, 50);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        if (m_loaded < 0) {
            // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes
            // the ring turn clockwise.
            p.drawArc(ring.adjusted(2, 2, -2, -2), -m_spinAngle * 16, 100 * 16);
        } else {
            // With an unknown size the first byte already fills the ring. Otherwise the arc starts
            // at twelve o'clock, and a quarter loaded gives a span of -1440, or 90 degrees
            // clockwise.
            const double expected = m_expected > 0 ? double(m_expected) : 1.0;
            const double value = std::clamp(double(m_loaded) / expected, 0.0, 1.0);
            p.drawArc(ring.adjusted(2, 2, -2, -2), 90 * 16, -int(value * 360 * 16));
        }
        return;
    }
    if (m_child)
        return;
    const QImage frame = m_movie ? m_movie->currentImage() : m_image;
    const QSizeF c = contentSize();
    if (frame.isNull() || c.isEmpty())
        return;
    const double contain = std::min(width() / c.width(), height() / c.height());
    const double s = contain * effectiveScale();
    const QPointF pos = m_active && m_zoom ? m_zoom->position() : QPointF();
    const QSizeF shown = c * s;
    const QRectF target(QPointF((width() - shown.width()) / 2 + pos.x(), (height() - shown.height()) / 2 + pos.y()),
                        shown);
    p.drawImage(target, frame);
}

void VopaZoomPage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_horizontal = false;
    // m_pressAt stays for the whole drag and measures the total way, while m_last moves along and
    // gives the single steps for panning.
    m_pressAt = m_last = e->position();
    if (onTapDown)
        onTapDown();
}

void VopaZoomPage::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed)
        return QWidget::mouseMoveEvent(e);
    const QPointF d = e->position() - m_last;
    m_last = e->position();
    // A zoomed page keeps the drag for panning, so the pager does not see it.
    if (effectiveScale() > 1.001 && m_zoom) {
        m_zoom->setPosition(m_zoom->position() + d);
        clampPosition();
        return;
    }
    const QPointF total = e->position() - m_pressAt;
    // A drag becomes horizontal after more than 8 pixels with more sideways than vertical
    // movement, and stays so until release. The pager gets the total distance, not the step.
    if (!m_horizontal && std::abs(total.x()) > 8 && std::abs(total.x()) > std::abs(total.y()))
        m_horizontal = true;
    if (m_horizontal && onHorizontalDrag)
        onHorizontalDrag(total.x());
}

void VopaZoomPage::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    if (m_horizontal) {
        m_horizontal = false;
        if (onHorizontalDragEnd)
            onHorizontalDragEnd();
        return;
    }
    // Reached by pans and short or vertical drags that did not go to the pager. Up to 2 pixels
    // counts as a still click.
    if ((e->position() - m_pressAt).manhattanLength() > 2 && onScaleEnd)
        onScaleEnd();
}

// Qt sends this event in place of the second press, so m_pressed stays false and the release that
// follows is passed to QWidget.
void VopaZoomPage::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_scaleState)
        return;
    if (onDoubleTap) {
        onDoubleTap();
        return;
    }
    m_scaleState->setState(m_scaleState->state() == VopaScaleState::initial ? VopaScaleState::covering
                                                                             : VopaScaleState::initial);
}

// ---- pager ----

VopaZoomPager::VopaZoomPager(int count, int start, std::function<VopaZoomPage*(int)> builder, QWidget* parent)
    : QWidget(parent), m_count(count), m_current(std::clamp(start, 0, std::max(0, count - 1))),
      m_builder(std::move(builder)) {
    setObjectName(QStringLiteral("vopaZoomPager"));
    m_turn = new QVariantAnimation(this);
    m_turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_offset = v.toDouble();
        layoutPages();
    });
    // The builder is called for the first pages before the constructor returns, so what it uses
    // must already exist.
    ensurePages();
}

// Drops pages more than one step away, along with entries whose page was destroyed elsewhere, then
// builds the missing ones. Deletion waits for the event loop, since settle can lead here from a
// page's own mouse release. Where the builder returns null the place stays empty and is tried
// again next time.
void VopaZoomPager::ensurePages() {
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (std::abs(it.key() - m_current) > 1 || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = m_current - 1; i <= m_current + 1; ++i) {
        if (i < 0 || i >= m_count || m_pages.value(i))
            continue;
        VopaZoomPage* p = m_builder ? m_builder(i) : nullptr;
        if (!p)
            continue;
        p->setParent(this);
        // These two callbacks belong to the pager and replace what the builder may have set.
        p->onHorizontalDrag = [this](double dx) { drag(dx); };
        p->onHorizontalDragEnd = [this] { dragEnd(); };
        p->show();
        m_pages.insert(i, p);
    }
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        if (it.value())
            it.value()->setActive(it.key() == m_current);
    layoutPages();
}

void VopaZoomPager::layoutPages() {
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (!it.value())
            continue;
        // With a width of 400, current page 2 and a shift of -100, page 3 stands at 300 and page 1
        // at -500, where it is hidden.
        const int x = int(std::lround((it.key() - m_current) * width() + m_offset));
        it.value()->setGeometry(x, 0, width(), height());
        it.value()->setVisible(std::abs(x) < width() || it.key() == m_current);
    }
}

void VopaZoomPager::resizeEvent(QResizeEvent*) { layoutPages(); }

void VopaZoomPager::drag(double dx) {
    m_turn->stop();
    // Past the first and the last page the drag gives way only a little (bouncing).
    if ((m_current == 0 && dx > 0) || (m_current == m_count - 1 && dx < 0))
        dx /= 3.0;
    // dx is measured from the press, so it replaces the shift instead of adding to it.
    m_offset = dx;
    layoutPages();
}

void VopaZoomPager::dragEnd() {
    int target = m_current;
    // More than a fifth of the width turns the page, so 81 pixels of 400 do and 80 do not. A
    // shorter drag settles back on the same page.
    if (m_offset < -width() / 5.0 && m_current < m_count - 1)
        target = m_current + 1;
    else if (m_offset > width() / 5.0 && m_current > 0)
        target = m_current - 1;
    settle(target, 250);
}

// An index out of range is ignored here, while animateToPage clamps it. Jumping to the current
// page still cancels a turn and its shift, but is not reported.
void VopaZoomPager::jumpToPage(int i) {
    if (i < 0 || i >= m_count)
        return;
    m_turn->stop();
    m_offset = 0;
    const bool changed = i != m_current;
    m_current = i;
    ensurePages();
    if (changed && onPageChanged)
        onPageChanged(i);
}

void VopaZoomPager::animateToPage(int i, int ms) { settle(std::clamp(i, 0, std::max(0, m_count - 1)), ms); }

void VopaZoomPager::settle(int target, int ms) {
    // The pages are laid out around the new page at once; the animation carries the shift back to 0.
    const bool changed = target != m_current;
    // Going from page 2 to 3 at width 400 with a shift of -100 gives 300, exactly where page 3
    // already stood, so nothing jumps. Shift and current page must both be set before ensurePages
    // lays the pages out.
    m_offset += (target - m_current) * double(width());
    m_current = target;
    ensurePages();
    m_turn->stop();
    m_turn->setDuration(std::max(1, ms));
    m_turn->setStartValue(m_offset);
    m_turn->setEndValue(0.0);
    m_turn->start();
    // Reported as the turn begins, not when it has ended.
    if (changed && onPageChanged)
        onPageChanged(target);
}
