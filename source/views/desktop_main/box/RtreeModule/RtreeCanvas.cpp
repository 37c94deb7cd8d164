#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"

#include "platform/vopa_image_source.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kParentRow = 44;
constexpr int kLeafRow = 52;
constexpr int kPlainRow = 44;
constexpr int kCardRow = 86;
constexpr int kCardHeight = 78;
constexpr int kGap = 5;
constexpr int kPad = 8;
constexpr int kCheck = 22;
constexpr int kArrow = 16;

const QColor kPinkHalf(0xE9, 0x1E, 0x63, 128);
const QColor kBlue(0x6E, 0xA9, 0xE6);
const QColor kGreyOutline(0xBA, 0xBA, 0xBA);
const QColor kGrey25(0x9E, 0x9E, 0x9E, 0x40);
const QColor kParentBackground(0xF5, 0xF5, 0xF5);
const QColor kCardChecked(0x1E, 0x88, 0xE5, 50);
const QColor kCardBorder(0xF4, 0x43, 0x36, 0x40);
const QColor kSubtitle(0x75, 0x75, 0x75);

int leafHeight(const RTreeNode& n) {
    if (n.viewHeight > 0 && (n.titleView || n.trailingView))
        return n.viewHeight;
    return n.thumbImage || !n.subtitle.isEmpty() ? kLeafRow : kPlainRow;
}

// The largest pixel size up to `size` at which the text fits the width.
QFont fitted(QFont font, int size, const QString& text, int width) {
    for (; size > 7; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    font.setPixelSize(size);
    return font;
}

} // namespace

ZorvRTreeCanvas::ZorvRTreeCanvas(ZorvRTreeView* view, QWidget* parent) : QAbstractScrollArea(parent), m_view(view) {
    setObjectName(QStringLiteral("rtreeCanvas"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(24);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeViews(); });
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        const Hit hit = m_pendingTap;
        m_pendingTap = {};
        tap(hit);
    });
}

bool ZorvRTreeCanvas::isOwnRow(const RTreeNode& node) const {
    const RTreeViewType type = m_view->config().viewType;
    if (type == RTreeViewType::members)
        if (const UserPtr* u = rtree::userOf(node.payload); u && *u)
            return isMe(**u);
    if (type == RTreeViewType::boxresponse)
        if (const BoxUserResponsePtr* r = rtree::responseOf(node.payload); r && *r)
            return isMyCode((*r)->usercode);
    return false;
}

void ZorvRTreeCanvas::addCards(const RTreeNodeList& nodes, int width, int& y) {
    const int n = m_columns;
    const int cell = width / n;
    for (qsizetype i = 0; i < nodes.size(); i += n) {
        Entry e;
        e.y = y;
        e.h = kCardRow;
        e.cards = nodes.mid(i, n);
        for (qsizetype c = 0; c < e.cards.size(); ++c)
            if (e.cards[c] && isOwnRow(*e.cards[c]))
                m_decorations.append({Decoration::ownLine, QRect(int(c) * cell + 4, y + kCardRow - 2, cell - 8, 1)});
        m_entries.append(std::move(e));
        y += kCardRow;
    }
}

void ZorvRTreeCanvas::layoutBlock(const RTreeNodePtr& node, int indent, int width, int& y) {
    if (!node)
        return;
    const bool grid = m_view->config().isGridType;
    const bool open = node->isParent && node->expanded;
    const int start = y;
    if (open)
        y += kGap;
    Entry e;
    e.y = y;
    e.h = node->isParent ? kParentRow : leafHeight(*node);
    e.indent = indent;
    e.node = node;
    m_entries.append(e);
    y += e.h;
    if (open)
        y += kGap;
    if (open && !node->children.isEmpty()) {
        if (grid)
            addCards(node->children, width, y);
        else
            for (const RTreeNodePtr& child : std::as_const(node->children))
                layoutBlock(child, indent + rtree::kChildIndent, width, y);
    }
    if (open)
        m_decorations.append({Decoration::background, QRect(indent, start, width - indent, y - start)});
    if (node->isParent) {
        m_decorations.append({Decoration::divider, QRect(indent + 16, y, width - indent - 32, 1)});
        y += 1;
    }
    if (isOwnRow(*node)) {
        const bool full = m_view->config().useUnderlineType != 0;
        m_decorations.append({Decoration::ownLine, full ? QRect(indent, y, width - indent, 1)
                                                        : QRect(indent + 16, y, width - indent - 32, 1)});
        y += 1;
    }
}

void ZorvRTreeCanvas::relayout() {
    m_entries.clear();
    m_decorations.clear();
    const int width = viewport()->width();
    m_columns = rtree::cardsPerRow(width);
    int y = 0;
    const RTreeNodeList& nodes = m_view->listOnShow();
    if (m_view->isGridLayoutShown())
        addCards(nodes, width, y);
    else
        for (const RTreeNodePtr& node : nodes)
            layoutBlock(node, 0, width, y);
    m_height = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
    viewport()->update();
    placeViews();
}

void ZorvRTreeCanvas::placeViews() {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int width = viewport()->width();
    const ZorvRTreeViewConfig& cfg = m_view->config();
    QSet<const RTreeNode*> seen;
    for (const Entry& e : std::as_const(m_entries)) {
        if (!e.node || (!e.node->titleView && !e.node->trailingView) || e.y + e.h <= top || e.y >= bottom)
            continue;
        const RTreeNode* key = e.node.get();
        seen.insert(key);
        RowViews& v = m_views[key];
        v.node = e.node;
        int left = e.indent + kPad;
        int right = width - kPad;
        if (e.node->checkable && cfg.checkboxAlignment == RCheckerPosition::start)
            left += kCheck + kPad;
        if (e.node->checkable && cfg.checkboxAlignment == RCheckerPosition::end)
            right -= kCheck + kPad;
        if (e.node->thumbImage)
            left = rowThumbnail(e).right() + 11;
        const int y = e.y - top;
        if (e.node->trailingView) {
            if (!v.trailing)
                v.trailing = e.node->trailingView(viewport());
            if (v.trailing) {
                const QSize hint = v.trailing->sizeHint();
                const int h = std::min(hint.height(), e.h);
                v.trailing->setGeometry(right - hint.width(), y + (e.h - h) / 2, hint.width(), h);
                right -= hint.width() + kPad;
                v.trailing->show();
            }
        }
        if (e.node->titleView) {
            if (!v.title) {
                v.title = e.node->titleView(viewport());
                if (v.title)
                    v.title->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            if (v.title) {
                v.title->setGeometry(left, y, std::max(0, right - left), e.h);
                v.title->show();
            }
        }
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        for (QWidget* w : {it->title.data(), it->trailing.data()})
            if (w) {
                w->hide();
                w->deleteLater();
            }
        it = m_views.erase(it);
    }
}

QWidget* ZorvRTreeCanvas::titleViewOf(const RTreeNode* node) const { return m_views.value(node).title; }

QWidget* ZorvRTreeCanvas::trailingViewOf(const RTreeNode* node) const { return m_views.value(node).trailing; }

int ZorvRTreeCanvas::entryAt(int contentY) const {
    auto it = std::upper_bound(m_entries.cbegin(), m_entries.cend(), contentY,
                               [](int y, const Entry& e) { return y < e.y; });
    if (it == m_entries.cbegin())
        return -1;
    --it;
    return contentY < it->y + it->h ? int(it - m_entries.cbegin()) : -1;
}

QRect ZorvRTreeCanvas::rowCheckBox(const Entry& e) const {
    const int cy = e.y + (e.h - kCheck) / 2;
    if (m_view->config().checkboxAlignment == RCheckerPosition::start)
        return QRect(e.indent + kPad, cy, kCheck, kCheck);
    return QRect(viewport()->width() - kPad - kCheck, cy, kCheck, kCheck);
}

QRect ZorvRTreeCanvas::rowThumbnail(const Entry& e) const {
    int x = e.indent + kPad;
    if (e.node->checkable && m_view->config().checkboxAlignment == RCheckerPosition::start)
        x += kCheck + kPad;
    if (e.node->isParent && !m_view->config().isGridType)
        x += kArrow + 4;
    const int side = e.node->isParent ? 24 : 32;
    return QRect(x, e.y + (e.h - side) / 2, side, side);
}

QRect ZorvRTreeCanvas::rowRect(const RTreeNode* node) const {
    const int top = verticalScrollBar()->value();
    const int cell = viewport()->width() / m_columns;
    for (const Entry& e : m_entries) {
        if (e.node.get() == node)
            return QRect(e.indent, e.y - top, viewport()->width() - e.indent, e.h);
        for (qsizetype c = 0; c < e.cards.size(); ++c)
            if (e.cards[c].get() == node)
                return QRect(int(c) * cell, e.y - top, cell, e.h);
    }
    return {};
}

QRect ZorvRTreeCanvas::checkBoxRect(const RTreeNode* node) const {
    const int top = verticalScrollBar()->value();
    for (const Entry& e : m_entries)
        if (e.node.get() == node && node->checkable)
            return rowCheckBox(e).translated(0, -top);
    return {};
}

QRect ZorvRTreeCanvas::thumbnailRect(const RTreeNode* node) const {
    const int top = verticalScrollBar()->value();
    for (const Entry& e : m_entries)
        if (e.node.get() == node && node->thumbImage)
            return rowThumbnail(e).translated(0, -top);
    return {};
}

// ---- painting ----

const QImage* ZorvRTreeCanvas::image(const QString& url) {
    auto it = m_images.constFind(url);
    if (it != m_images.cend())
        return &*it;
    if (!m_loading.contains(url)) {
        m_loading.insert(url);
        load(url);
    }
    return nullptr;
}

QCoro::Task<void> ZorvRTreeCanvas::load(QString url) {
    QPointer<ZorvRTreeCanvas> self(this);
    QImage picture;
    if (VopaImageSource* source = VopaImageSource::instance())
        picture = co_await source->loadImageAt(url, QSize(64, 64));
    if (!self)
        co_return;
    if (picture.isNull())
        picture = QImage(QStringLiteral(":/school_default_hd.png"));
    m_loading.remove(url);
    m_images.insert(url, picture);
    viewport()->update();
}

void ZorvRTreeCanvas::paintThumbnail(QPainter& p, const QRect& r, const RTreeNode& node) {
    const double radius = r.width() / 48.0 * 20.5;
    QPainterPath square;
    square.addRoundedRect(QRectF(r), radius, radius);
    if (const QImage* img = image(*node.thumbImage)) {
        p.save();
        p.setClipPath(square);
        const QImage covered = img->scaled(r.size() * p.device()->devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                           Qt::SmoothTransformation);
        p.drawImage(QRectF(r), covered,
                    QRectF((covered.width() - r.width() * p.device()->devicePixelRatioF()) / 2,
                           (covered.height() - r.height() * p.device()->devicePixelRatioF()) / 2,
                           r.width() * p.device()->devicePixelRatioF(), r.height() * p.device()->devicePixelRatioF()));
        p.restore();
    } else {
        // Loading: the kit's small spinner.
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 2));
        p.drawArc(r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4), 90 * 16, 270 * 16);
    }
    QPen ring;
    if (!node.statusMark)
        ring = QPen(QColor(0, 0, 0, 31), 1);
    else
        ring = QPen(*node.statusMark ? QColor(0xE5, 0x39, 0x35) : QColor(0x1E, 0x88, 0xE5), 3);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    const double inset = ring.widthF() / 2;
    p.drawRoundedRect(QRectF(r).adjusted(inset, inset, -inset, -inset), radius, radius);
}

void ZorvRTreeCanvas::paintCheckBox(QPainter& p, const QRect& r, const RTreeNode& node) {
    const QRectF c = QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5);
    if (node.checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(node.isParent && !node.partial ? kPinkHalf : kBlue);
        p.drawEllipse(c);
        QPainterPath tick;
        tick.moveTo(c.left() + c.width() * 0.27, c.top() + c.height() * 0.52);
        tick.lineTo(c.left() + c.width() * 0.44, c.top() + c.height() * 0.69);
        tick.lineTo(c.left() + c.width() * 0.74, c.top() + c.height() * 0.35);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        return;
    }
    const bool thick = node.isParent && node.partial;
    p.setPen(QPen(thick ? kPinkHalf : kGreyOutline, thick ? 3 : 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c);
}

void ZorvRTreeCanvas::paintRow(QPainter& p, const Entry& e, int top) {
    const RTreeNode& node = *e.node;
    const ZorvRTreeViewConfig& cfg = m_view->config();
    const int width = viewport()->width();
    const int y = e.y - top;
    int left = e.indent + kPad;
    int right = width - kPad;
    if (node.checkable && cfg.checkboxAlignment == RCheckerPosition::start) {
        paintCheckBox(p, rowCheckBox(e).translated(0, -top), node);
        left += kCheck + kPad;
    }
    if (node.checkable && cfg.checkboxAlignment == RCheckerPosition::end) {
        paintCheckBox(p, rowCheckBox(e).translated(0, -top), node);
        right -= kCheck + kPad;
    }
    const int cy = y + e.h / 2;
    auto chevron = [&](int x, double angle) {
        p.save();
        p.translate(x + kArrow / 2.0, cy);
        p.rotate(angle);
        QPainterPath path;
        path.moveTo(-3, -5);
        path.lineTo(3, 0);
        path.lineTo(-3, 5);
        p.setPen(QPen(QColor(0x61, 0x61, 0x61), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.restore();
    };
    if (node.isParent && !cfg.isGridType) {
        chevron(left, node.expanded ? 90 : 0);
        left += kArrow + 4;
    }
    if (node.isParent && cfg.isGridType && !node.checkable) {
        chevron(right - kArrow, node.expanded ? -90 : 90);
        right -= kArrow + 4;
    }
    if (node.thumbImage) {
        const QRect t = rowThumbnail(e).translated(0, -top);
        paintThumbnail(p, t, node);
        left = t.right() + 11;
    }
    if (node.titleView)
        return;
    QFont title = font();
    title.setPixelSize(14);
    title.setWeight(QFont::Medium);
    const int textWidth = std::max(0, right - left);
    p.setPen(Qt::black);
    p.setFont(title);
    const QFontMetrics tm(title);
    if (node.subtitle.isEmpty()) {
        p.drawText(QRect(left, y, textWidth, e.h), Qt::AlignVCenter | Qt::AlignLeft,
                   tm.elidedText(node.title, Qt::ElideRight, textWidth));
        return;
    }
    QFont sub = font();
    sub.setPixelSize(12);
    const QFontMetrics sm(sub);
    const int block = tm.height() + sm.height();
    const int ty = y + (e.h - block) / 2;
    p.drawText(QRect(left, ty, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(node.title, Qt::ElideRight, textWidth));
    p.setFont(sub);
    p.setPen(kSubtitle);
    p.drawText(QRect(left, ty + tm.height(), textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(node.subtitle, Qt::ElideRight, textWidth));
}

void ZorvRTreeCanvas::paintCards(QPainter& p, const Entry& e, int top) {
    const int cell = viewport()->width() / m_columns;
    for (qsizetype c = 0; c < e.cards.size(); ++c) {
        const RTreeNodePtr& node = e.cards[c];
        if (!node)
            continue;
        const int cardWidth = std::min(cell - 4, rtree::kCardColumn + 8);
        const QRectF card(int(c) * cell + (cell - cardWidth) / 2.0, e.y - top + (kCardRow - kCardHeight) / 2.0,
                          cardWidth, kCardHeight);
        p.setPen(QPen(kCardBorder, 0.5));
        p.setBrush(node->checked ? QBrush(kCardChecked) : Qt::NoBrush);
        p.drawRoundedRect(card, 5, 5);
        const int column = std::min(rtree::kCardColumn, cardWidth - 2);
        const int cx = int(card.center().x());
        const int ty = int(card.top()) + 6;
        if (node->thumbImage)
            paintThumbnail(p, QRect(cx - 16, ty, 32, 32), *node);
        const int textTop = ty + 32 + kGap;
        p.setPen(Qt::black);
        QFont title = fitted(font(), 12, node->title, column);
        title.setWeight(QFont::Medium);
        p.setFont(title);
        p.drawText(QRect(cx - column / 2, textTop, column, 16), Qt::AlignCenter,
                   QFontMetrics(title).elidedText(node->title, Qt::ElideRight, column));
        if (!node->subtitle.isEmpty()) {
            const QFont sub = fitted(font(), 10, node->subtitle, column);
            p.setFont(sub);
            p.setPen(kSubtitle);
            p.drawText(QRect(cx - column / 2, textTop + 16, column, 14), Qt::AlignCenter,
                       QFontMetrics(sub).elidedText(node->subtitle, Qt::ElideRight, column));
        }
    }
}

void ZorvRTreeCanvas::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value() - m_pull;
    const int bottom = top + viewport()->height();
    if (m_pull > 0) {
        // The pull indicator above the list.
        p.setPen(QPen(kBlue, 2.5));
        const int side = 22;
        const int span = std::min(360, 360 * m_pull / kPullDistance);
        p.drawArc(QRect((viewport()->width() - side) / 2, std::max(4, m_pull / 2 - side / 2), side, side), 90 * 16,
                  -span * 16);
    }
    for (const Decoration& d : std::as_const(m_decorations))
        if (d.kind == Decoration::background && d.rect.bottom() >= top && d.rect.top() <= bottom)
            p.fillRect(d.rect.translated(0, -top), kParentBackground);
    int first = entryAt(std::max(0, top));
    if (first < 0) {
        auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), top,
                                   [](const Entry& e, int y) { return e.y + e.h <= y; });
        first = int(it - m_entries.cbegin());
    }
    for (int i = first; i < m_entries.size() && m_entries[i].y < bottom; ++i) {
        const Entry& e = m_entries[i];
        if (e.node)
            paintRow(p, e, top);
        else
            paintCards(p, e, top);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Decoration& d : std::as_const(m_decorations))
        if (d.kind != Decoration::background && d.rect.top() >= top && d.rect.top() <= bottom)
            p.fillRect(d.rect.translated(0, -top), d.kind == Decoration::divider ? kGrey25 : QColor(0x9E, 0x9E, 0x9E));
}

void ZorvRTreeCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// ---- taps ----

ZorvRTreeCanvas::Hit ZorvRTreeCanvas::hitAt(QPoint pos) const {
    const int i = entryAt(pos.y() + verticalScrollBar()->value());
    if (i < 0)
        return {};
    const Entry& e = m_entries[i];
    const QPoint content = pos + QPoint(0, verticalScrollBar()->value());
    Hit hit;
    if (!e.node) {
        const int c = pos.x() / (viewport()->width() / m_columns);
        if (c < 0 || c >= e.cards.size())
            return {};
        hit.node = e.cards[c];
        hit.card = true;
        return hit;
    }
    if (content.x() < e.indent)
        return {};
    hit.node = e.node;
    hit.checkBox = e.node->checkable && rowCheckBox(e).adjusted(-6, -6, 6, 6).contains(content);
    hit.thumbnail = !hit.checkBox && e.node->thumbImage && rowThumbnail(e).contains(content);
    return hit;
}

bool ZorvRTreeCanvas::hasDoubleTap(const Hit& hit) const {
    // Rows of parents have no double tap; cards all have one.
    return m_view->config().onInputDoubleTap && hit.node && !hit.checkBox && !hit.thumbnail &&
           (hit.card || !hit.node->isParent);
}

void ZorvRTreeCanvas::tap(const Hit& hit) {
    if (!hit.node)
        return;
    if (hit.checkBox)
        m_view->onCheckBoxChanged(*hit.node, !hit.node->checked);
    else if (hit.thumbnail && rtree::userOf(hit.node->payload))
        m_view->onThumbnailTap(hit.node);
    else if (hit.card)
        m_view->onCardTap(hit.node);
    else
        m_view->toggleExpansion(hit.node);
}

void ZorvRTreeCanvas::mousePressEvent(QMouseEvent* event) {
    m_view->setFocus(Qt::MouseFocusReason); // tapping the area takes the focus from the search field
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pulling = false;
    m_pressPos = event->position().toPoint();
}

void ZorvRTreeCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    const int dy = event->position().toPoint().y() - m_pressPos.y();
    if (!m_pulling && verticalScrollBar()->value() == 0 && dy > QApplication::startDragDistance())
        m_pulling = true;
    if (m_pulling) {
        m_pull = std::clamp(dy, 0, kPullDistance + 30);
        viewport()->update();
    }
}

void ZorvRTreeCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_pulling) {
        const bool refresh = m_pull >= kPullDistance;
        m_pulling = false;
        m_pull = 0;
        viewport()->update();
        if (refresh)
            emit pulledPastTop();
        return;
    }
    if ((event->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
        return;
    const Hit hit = hitAt(event->position().toPoint());
    if (hasDoubleTap(hit)) {
        m_pendingTap = hit;
        m_tapTimer.start(QApplication::doubleClickInterval());
        return;
    }
    tap(hit);
}

void ZorvRTreeCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    if (m_tapTimer.isActive() && hit.node == m_pendingTap.node) {
        m_tapTimer.stop();
        m_pendingTap = {};
        m_view->onDoubleTap(hit.node);
        return;
    }
    // Without a double tap of its own, the second click is a second tap.
    m_pressed = true;
    m_pulling = false;
    m_pressPos = event->position().toPoint();
}
