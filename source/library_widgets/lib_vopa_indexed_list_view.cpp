#include "library_widgets/lib_vopa_indexed_list_view.h"

#include <QCoroTimer>

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>

namespace {
// A row's height before it has ever been measured and nothing else is known.
constexpr int kFirstEstimate = 60;
// Released rows kept for reuse: about what one viewport's scroll releases.
constexpr size_t kSpareRows = 24;
// A row out of the band is put just above the viewport's top edge instead of being hidden: hiding
// and showing again are most of what a row costs the scroll besides its content. There nothing
// paints it and no pointer reaches it. A row that the keyboard could reach (it holds the focus, or
// Tab would stop in it) is hidden as before.
QRect parkedRect(const QWidget* w) { return QRect(0, -w->height(), w->width(), w->height()); }

bool keyboardReaches(const QWidget* w) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == w || w->isAncestorOf(focus)))
        return true;
    if (w->focusPolicy() & Qt::TabFocus)
        return true;
    const QList<QWidget*> inside = w->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget* c) { return c->focusPolicy() & Qt::TabFocus; });
}

void park(QWidget* w) {
    if (w->isHidden() || w->geometry() == parkedRect(w))
        return;
    if (keyboardReaches(w))
        w->hide();
    else
        w->setGeometry(parkedRect(w));
}
} // namespace

VopaIndexedListView::VopaIndexedListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

VopaIndexedListView::~VopaIndexedListView() {
    if (m_animation)
        m_animation->stop();
}

void VopaIndexedListView::setItemCount(int count) {
    count = std::max(0, count);
    if (count == m_count)
        return;
    m_count = count;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() >= count) {
            if (it->widget) {
                it->widget->hide();
                it->widget->deleteLater();
            }
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_knownHeights.begin(); it != m_knownHeights.end();) {
        if (it.key() >= count) {
            m_knownHeightSum -= it.value();
            it = m_knownHeights.erase(it);
        } else {
            ++it;
        }
    }
    rebuildHeightTree();
    relayout();
}

void VopaIndexedListView::rebuildHeightTree() {
    m_heightTree.assign(size_t(m_count) + 1, 0);
    m_knownTree.assign(size_t(m_count) + 1, 0);
    for (auto it = m_knownHeights.cbegin(); it != m_knownHeights.cend(); ++it)
        for (size_t i = size_t(it.key()) + 1; i < m_heightTree.size(); i += i & (~i + 1)) {
            m_heightTree[i] += it.value();
            m_knownTree[i] += 1;
        }
}

void VopaIndexedListView::setKnownHeight(int index, int height) {
    qint64 dh = 0;
    int dn = 0;
    const auto known = m_knownHeights.constFind(index);
    if (known != m_knownHeights.constEnd()) {
        dh -= known.value();
        dn -= 1;
        m_knownHeightSum -= known.value();
        m_knownHeights.erase(known);
    }
    if (height >= 0) {
        m_knownHeights.insert(index, height);
        m_knownHeightSum += height;
        dh += height;
        dn += 1;
    }
    if (dh == 0 && dn == 0)
        return;
    for (size_t i = size_t(index) + 1; i < m_heightTree.size(); i += i & (~i + 1)) {
        m_heightTree[i] += dh;
        m_knownTree[i] += dn;
    }
}

double VopaIndexedListView::heightBelow(int index) const {
    qint64 sum = 0;
    int known = 0;
    for (size_t i = std::min(size_t(std::max(0, index)), m_heightTree.empty() ? 0 : m_heightTree.size() - 1); i > 0;
         i -= i & (~i + 1)) {
        sum += m_heightTree[i];
        known += m_knownTree[i];
    }
    return double(sum) + double(index - known) * estimatedHeight();
}

void VopaIndexedListView::rebuild() {
    for (Row& r : m_rows)
        if (r.widget) {
            r.widget->hide();
            r.widget->deleteLater();
        }
    m_rows.clear();
    // Heights are kept as estimates: the same rows usually come back at the same size.
    relayout();
}

bool VopaIndexedListView::isAnimating() const {
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

int VopaIndexedListView::estimatedHeight() const {
    if (m_knownHeights.isEmpty())
        return kFirstEstimate;
    return std::max(1, int(m_knownHeightSum / m_knownHeights.size()));
}

void VopaIndexedListView::setRecycling(Keep keep, Refill refill) {
    m_keep = std::move(keep);
    m_refill = std::move(refill);
    if (!m_keep || !m_refill) {
        for (const QPointer<QWidget>& w : m_spare)
            if (w)
                w->deleteLater();
        m_spare.clear();
    }
}

VopaIndexedListView::Row& VopaIndexedListView::ensureRow(int index) {
    Row& row = m_rows[index];
    const int width = viewport()->width();
    if (!row.widget && !m_spare.empty()) {
        // Making and deleting widgets is most of a scroll step: a kept row takes the index if it can.
        QPointer<QWidget> spare = m_spare.back();
        if (!spare) {
            m_spare.pop_back();
        } else if (m_refill(spare, index)) {
            m_spare.pop_back();
            row.widget = spare;
            row.height = -1;
        }
    }
    if (!row.widget) {
        QWidget* w = m_builder ? m_builder(index, viewport()) : nullptr;
        if (!w)
            w = new QWidget(viewport());
        w->setParent(viewport());
        row.widget = w;
        row.height = -1;
    }
    if (row.height < 0 || row.widget->width() != width) {
        QWidget* w = row.widget;
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        row.height = std::max(1, h);
        setKnownHeight(index, row.height);
        w->resize(width, row.height);
    }
    return row;
}

int VopaIndexedListView::heightOf(int index) { return ensureRow(index).height; }

void VopaIndexedListView::releaseRow(int index) {
    const auto it = m_rows.find(index);
    if (it == m_rows.end())
        return;
    if (QWidget* w = it->widget) {
        if (m_keep && m_refill && m_spare.size() < kSpareRows && m_keep(w)) {
            park(w);
            m_spare.push_back(w);
        } else {
            w->hide();
            w->deleteLater();
        }
    }
    m_rows.erase(it);
}

double VopaIndexedListView::placeHeight(int index) const {
    const auto r = m_rows.constFind(index);
    if (r != m_rows.constEnd() && r->height > 0)
        return double(r->height);
    return double(m_knownHeights.value(index, estimatedHeight()));
}

std::optional<double> VopaIndexedListView::leadingOf(int index) const {
    if (index < 0 || index >= m_count)
        return std::nullopt;
    const auto h = [&](int i) { return placeHeight(i); };
    double y = m_anchorOffset;
    if (index >= m_anchorIndex) {
        for (int i = m_anchorIndex; i < index; ++i)
            y += h(i);
    } else {
        for (int i = m_anchorIndex - 1; i >= index; --i)
            y -= h(i);
    }
    return y;
}

void VopaIndexedListView::relayout() {
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int vh = viewport()->height();
    const int width = viewport()->width();
    if (m_count == 0) {
        for (Row& r : m_rows)
            if (r.widget) {
                r.widget->hide();
                r.widget->deleteLater();
            }
        m_rows.clear();
        m_anchorIndex = 0;
        m_anchorOffset = 0;
        m_inLayout = false;
        syncScrollBar();
        reportPositions();
        return;
    }
    m_anchorIndex = std::clamp(m_anchorIndex, 0, m_count - 1);

    int bottomIndex = 0;
    int topIndex = 0;
    // Two passes at most: the second builds what a clamp at either end brought near.
    for (int pass = 0; pass < 2; ++pass) {
        // The anchor becomes the row at the viewport's bottom edge.
        while (m_anchorOffset > 0 && m_anchorIndex > 0) {
            --m_anchorIndex;
            m_anchorOffset -= heightOf(m_anchorIndex);
        }
        while (m_anchorIndex < m_count - 1 && m_anchorOffset + heightOf(m_anchorIndex) <= 0) {
            m_anchorOffset += heightOf(m_anchorIndex);
            ++m_anchorIndex;
        }
        if (m_anchorIndex == 0 && m_anchorOffset > 0)
            m_anchorOffset = 0;

        double y = m_anchorOffset;
        int i = m_anchorIndex;
        while (i > 0 && y > -m_cacheExtent) {
            --i;
            y -= heightOf(i);
        }
        bottomIndex = i;
        const std::optional<double> leading0 = i == 0 ? std::optional<double>(y) : std::nullopt;

        y = m_anchorOffset;
        i = m_anchorIndex;
        while (i < m_count && y < vh + m_cacheExtent) {
            y += heightOf(i);
            ++i;
        }
        topIndex = i;
        double shift = 0;
        if (topIndex == m_count && y < vh) {
            shift = vh - y;
            if (leading0)
                shift = std::min(shift, -*leading0);
        }
        if (leading0 && *leading0 + shift > 0)
            shift = -*leading0;
        if (std::abs(shift) < 0.5)
            break;
        m_anchorOffset += shift;
    }

    // Place the rows of the band and release those far outside it. A row that is out of view where
    // it stands and where it goes stays where it is: moving every row of the band on every step costs
    // more than the rows that come into view, and no one sees or reaches it there.
    const QRect view = viewport()->rect();
    const double bandBottom = *leadingOf(bottomIndex);
    double y = bandBottom;
    for (int i = bottomIndex; i < topIndex; ++i) {
        Row& r = ensureRow(i);
        const int top = int(std::lround(vh - (y + r.height)));
        const QRect place(0, top, width, r.height);
        QWidget* w = r.widget;
        if (w->isHidden()) {
            w->setGeometry(place);
            w->show();
        } else if (w->geometry() != place && (place.intersects(view) || w->geometry().intersects(view))) {
            w->setGeometry(place);
        }
        y += r.height;
    }
    // The rows outside the band, nearest first on either side, so that their places are summed
    // outward from the band's edges once rather than from the anchor for each.
    const double far = 2.0 * m_cacheExtent;
    QList<int> below, above, gone;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.key() < bottomIndex)
            below << it.key();
        else if (it.key() >= topIndex)
            above << it.key();
    }
    std::sort(below.begin(), below.end(), std::greater<int>());
    std::sort(above.begin(), above.end());
    const auto settle = [&](int index, double lead) {
        const auto row = m_rows.constFind(index);
        const double h = row->height > 0 ? row->height : estimatedHeight();
        if (index >= m_count || lead + h < -far || lead > vh + far)
            gone << index;
        else if (row->widget)
            park(row->widget);
    };
    double lead = bandBottom;
    int at = bottomIndex;
    for (int index : std::as_const(below)) {
        while (at > index)
            lead -= placeHeight(--at);
        settle(index, lead);
    }
    lead = y;
    at = topIndex;
    for (int index : std::as_const(above)) {
        while (at < index)
            lead += placeHeight(at++);
        settle(index, lead);
    }
    for (int index : std::as_const(gone))
        releaseRow(index);

    m_inLayout = false;
    syncScrollBar();
    reportPositions();
}

void VopaIndexedListView::syncScrollBar() {
    const int vh = viewport()->height();
    const int est = estimatedHeight();
    const double fromBottom = std::max(0.0, heightBelow(m_anchorIndex) - m_anchorOffset);
    const double total = double(m_knownHeightSum) + double(m_count - m_knownHeights.size()) * est;
    const int maximum = int(std::max(0.0, total - vh));
    m_syncingBar = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(vh);
    bar->setRange(0, maximum);
    bar->setValue(std::clamp(int(maximum - fromBottom), 0, maximum));
    m_syncingBar = false;
}

void VopaIndexedListView::reportPositions() {
    // Only a list on screen has rows in view: the sizes it passes through before it is first shown
    // (a screen being put together) would report rows that nobody saw.
    if (!isVisible())
        return;
    QList<Position> positions;
    const double vh = std::max(1, viewport()->height());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!it->widget || it->widget->isHidden())
            continue;
        const QRect g = it->widget->geometry();
        const double leading = (vh - (g.y() + g.height())) / vh;
        const double trailing = (vh - g.y()) / vh;
        if (trailing <= 0 || leading >= 1)
            continue;
        positions << Position{it.key(), leading, trailing};
    }
    std::sort(positions.begin(), positions.end(), [](const Position& a, const Position& b) { return a.index < b.index; });
    if (positions == m_positions)
        return;
    m_positions = positions;
    emit positionsChanged(m_positions);
}

void VopaIndexedListView::jumpTo(int index, double alignment) {
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    if (m_count == 0)
        return;
    m_anchorIndex = std::clamp(index, 0, m_count - 1);
    m_anchorOffset = alignment * viewport()->height();
    relayout();
}

QCoro::Task<void> VopaIndexedListView::scrollTo(int index, double alignment, int durationMs, QEasingCurve curve) {
    if (m_count == 0)
        co_return;
    index = std::clamp(index, 0, m_count - 1);
    if (durationMs <= 0) {
        jumpTo(index, alignment);
        co_return;
    }
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    const double target = alignment * viewport()->height();
    const double distance = target - leadingOf(index).value_or(target);
    auto* animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(distance);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    auto applied = std::make_shared<double>(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, applied](const QVariant& v) {
        const double now = v.toDouble();
        m_anchorOffset += now - *applied;
        *applied = now;
        relayout();
    });
    // Connected before the wait below, so that a scroll that ran to its end has landed when the
    // caller goes on.
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [this, animation, index, alignment](QAbstractAnimation::State state) {
                if (state != QAbstractAnimation::Stopped)
                    return;
                if (animation->currentTime() >= animation->duration()) {
                    // Estimated heights may have been off: land exactly on the row.
                    m_anchorIndex = std::clamp(index, 0, std::max(0, m_count - 1));
                    m_anchorOffset = alignment * viewport()->height();
                    relayout();
                }
                animation->deleteLater();
            });
    animation->start();
    // Waits on a timer of its own: the view (and the animation) may go while the scroll runs.
    QPointer<VopaIndexedListView> self(this);
    QPointer<QVariantAnimation> watched = animation;
    co_await QCoro::sleepFor(std::chrono::milliseconds(durationMs));
    while (self && watched && watched->state() == QAbstractAnimation::Running)
        co_await QCoro::sleepFor(std::chrono::milliseconds(8));
}

void VopaIndexedListView::scrollByPixels(double pixels) {
    m_anchorOffset -= pixels;
    relayout();
}

void VopaIndexedListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VopaIndexedListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    reportPositions();
}

void VopaIndexedListView::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 100.0;
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    scrollByPixels(dy);
    event->accept();
}

void VopaIndexedListView::scrollContentsBy(int, int) {
    if (m_syncingBar || m_inLayout)
        return;
    // The scroll bar was moved by the user: follow it by the estimated distance.
    const double fromBottom = heightBelow(m_anchorIndex) - m_anchorOffset;
    const QScrollBar* bar = verticalScrollBar();
    const double wanted = bar->maximum() - bar->value();
    scrollByPixels(wanted - fromBottom);
}

bool VopaIndexedListView::viewportEvent(QEvent* event) {
    // Rows are child widgets; the viewport paints nothing itself.
    if (event->type() == QEvent::Paint)
        return false;
    // A row whose content changed its height (a picture that arrived) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        const int width = viewport()->width();
        bool changed = false;
        for (Row& row : m_rows) {
            if (!row.widget || row.height < 0)
                continue;
            const int h = row.widget->hasHeightForWidth() ? row.widget->heightForWidth(width)
                                                          : row.widget->sizeHint().height();
            if (std::max(1, h) != row.height) {
                row.height = -1;
                changed = true;
            }
        }
        if (changed)
            relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
