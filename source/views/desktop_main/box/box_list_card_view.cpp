/*
 * Draws folding sections of cards inside one scroll area, painting and hit-testing every card
 * itself instead of giving it a child widget. setSections matches the new entries to the kept
 * slots by key, and relayout then gives headers and cards their rectangles in content coordinates,
 * which painting and the mouse handlers share. Paint models and pictures are made only when
 * paintEvent reaches a visible card. The laid-out cards hold plain pointers into m_slots, so a
 * change of m_slots must be followed by relayout before anything paints or hit-tests. A press is
 * remembered by card key or header index, and the release decides what it meant.
 */
#include "views/desktop_main/box/box_list_card_view.h"

#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "platform/vopa_image_source.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <utility>

#include <algorithm>
#include <cmath>

namespace {

const QColor kViewBackground(0xF6, 0xF6, 0xF8);
const QColor kBackground(0xFC, 0xFC, 0xFE);
const QColor kLine(0xE0, 0xE0, 0xE0);
// Alpha 77 of 255 is about 30 percent. A folded tile is filled with it once as frame and again as
// header, so the header strip comes out slightly darker than the border area around it.
QColor faintGrey() { return QColor(0xE0, 0xE0, 0xE0, 77); }

constexpr int kLongPressMs = 500;
// Around and between the sections; the tile's border; around and between the cards. The phone list
// keeps its sides narrow: its cards are as wide as the screen less 32.
constexpr int kTileInset = 2;
constexpr int kGap = 10;

// A missing box, canvas or address gives the empty text, which loadPictures takes as "no picture"
// and does not request.
QString thumbnailOf(const BoxMainPtr& box) {
    return box && box->canvas && box->canvas->thumbnailUrl ? *box->canvas->thumbnailUrl : QString();
}

// The literal value "default" counts as having no picture, just like an empty address.
QString ownerPictureUrl(const UserPtr& user) {
    if (!user || user->userimagethumb.isEmpty() || user->userimagethumb == QLatin1String("default"))
        return {};
    return user->userimagethumb;
}

} // namespace

// One listed card: its kept state, the paint model of this build and its pictures.
struct BoxCardListView::Slot {
    QString key;
    BoxListEntry entry;
    // After setSections exactly one of `box` and `rcv` is set. refreshModel and setHovered rely on
    // this: they use `rcv` without a check when `box` is null.
    std::unique_ptr<BoxCardState> box;
    std::unique_ptr<BoxRCVCardState> rcv;
    BoxCardPaintModel model;
    // Cleared when the inputs or the hover state change; the next paint of the card then rebuilds
    // `model`.
    bool modelValid = false;
    BoxCardPictures pictures;
    QString thumbnail;
    // The address last asked for, set before its answer arrives. It keeps repeated paints from
    // asking again and lets a late answer for an older address be recognised.
    QString loadedThumbnail;
    QString loadedOwner;
    bool picturesAsked = false;

    QString title() const {
        if (box)
            return box->inputs().box ? box->inputs().box->title : QString();
        return rcv && rcv->parentBox ? rcv->parentBox->title : QString();
    }
    UserPtr owner() const { return box ? box->owner : (rcv ? rcv->sender : nullptr); }
};

namespace {

// Loads a picture of a card and repaints it; an answer for a card that has gone or moved on to
// another address is dropped.
QCoro::Task<void> loadCardPicture(QPointer<QWidget> view, std::weak_ptr<void> slotRef, void* slotPtr, QString url,
                                  QSize shown, bool thumbnail, std::function<void(void*, bool, QString, QImage)> done) {
    // The arguments are taken by value because the coroutine outlives the caller's frame once it
    // waits for the picture.
    VopaImageSource* source = VopaImageSource::instance();
    QImage image;
    if (source && !url.isEmpty()) {
        try {
            image = co_await source->loadImageAt(url, shown);
        } catch (...) {
            // A failed load goes on with a null image, so `done` still runs and the card leaves
            // its loading state.
            image = QImage();
        }
    }
    // Both may have gone during the wait. `slotPtr` is a plain pointer and may be used only after
    // the weak reference has shown that the slot still lives.
    if (!view || slotRef.expired())
        co_return;
    done(slotPtr, thumbnail, url, image);
}

} // namespace

BoxCardListView::BoxCardListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("boxCardListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent fills the exposed area itself, so a background fill by Qt would be painted twice.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Set before the card is looked up, so that the release after a long press is not taken as
        // a tap even when no menu was shown.
        m_longPressed = true;
        // Looked up by key rather than by a kept pointer, since setSections may have dropped the
        // card while the timer ran.
        const auto it = m_slots.constFind(m_pressKey);
        if (it == m_slots.constEnd())
            return;
        Slot& slot = **it;
        if (slot.box) {
            slot.box->lastLongPress = m_pressGlobal;
            // Menu B is the phones' only.
            if (slot.box->isPhone())
                showCardMenu(slot, m_pressGlobal, true);
        } else {
            zorvDebugPrint(QStringLiteral("BoxRCVCardWidget.onLongPress() / [") + slot.title() + QStringLiteral("]"));
        }
    });
}

BoxCardListView::~BoxCardListView() = default;

// Takes over the sections and reuses the slot of each card whose key is still listed, so its state
// and loaded pictures survive a refresh. The paint model is marked stale in every case.
void BoxCardListView::setSections(QList<Section> sections, const Build& build) {
    m_sections = std::move(sections);
    m_build = build;
    viewport()->setMouseTracking(!build.phone);
    // The phone list scrolls by touch; a bar would take from the width its cards are made for.
    setVerticalScrollBarPolicy(build.centred ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QHash<QString, std::shared_ptr<Slot>> kept;
    kept.reserve(m_slots.size());
    for (const Section& section : std::as_const(m_sections)) {
        // Cards of a folded section get no slot. Their state and pictures are let go unless the
        // same key also stands in an expanded section.
        if (!section.expanded)
            continue;
        for (const BoxListEntry& e : section.entries) {
            const QString key = e.key();
            // A key that is listed twice shares one slot, filled from its first entry.
            if (kept.contains(key))
                continue;
            // Taking the slot out of the old table leaves there just the cards that are no longer
            // listed.
            std::shared_ptr<Slot> slot = m_slots.take(key);
            if (!slot) {
                slot = std::make_shared<Slot>();
                slot->key = key;
            }
            slot->entry = e;
            slot->modelValid = false;
            if (e.response) {
                BoxRCVCardInputs in;
                // The copied parent box goes before the one getParent() finds.
                const BoxMainPtr parent = e.response->copiedParentBox ? e.response->copiedParentBox : e.response->getParent();
                in.thumbnail = thumbnailOf(parent);
                in.response = e.response;
                in.width = build.cardWidth;
                in.scale = build.cardScale;
                // The same key may have stood for the other kind of card before. The old state is
                // dropped first, so the slot never holds both.
                if (!slot->rcv) {
                    slot->box.reset();
                    slot->rcv = std::make_unique<BoxRCVCardState>(build.phone);
                }
                // Must be read before `in` is moved into the card state on the next line.
                slot->thumbnail = in.thumbnail;
                slot->rcv->setInputs(std::move(in));
            } else {
                BoxCardInputs in;
                in.thumbnail = thumbnailOf(e.box);
                in.box = e.box;
                in.scale = build.cardScale;
                in.flexiable_width = build.cardWidth;
                // An empty selected code selects nothing, even when a box has an empty code
                // itself.
                in.isSelected = !build.selectedCode.isEmpty() && e.box->boxcode == build.selectedCode;
                if (!slot->box) {
                    slot->rcv.reset();
                    slot->box = std::make_unique<BoxCardState>(build.phone);
                }
                slot->thumbnail = in.thumbnail;
                slot->box->setInputs(std::move(in));
            }
            kept.insert(key, std::move(slot));
        }
    }
    // The states of the cards that left the list go with them.
    m_slots = std::move(kept);
    // Without this a card that left and later came back would be taken as already hovered, and
    // setHovered would return early.
    if (!m_slots.contains(m_hovered))
        m_hovered.clear();
    // Needed right here: m_laid still points to slots that may just have been destroyed.
    relayout();
    viewport()->update();
}

int BoxCardListView::outerMargin() const { return m_build.centred ? 4 : 8; }
int BoxCardListView::flowMargin() const { return m_build.centred ? 2 : 8; }

int BoxCardListView::headerHeight() const {
    // A title size of 14 gives 22.4, rounded up to 23, plus 12 for the space around it: 35.
    return std::max(24, int(std::ceil(m_build.titleSize * 1.6)) + 12);
}

// Computes all rectangles from the viewport width, the card size and the slots, then the scroll
// range. Everything is in content coordinates, so scrolling needs no new layout.
void BoxCardListView::relayout() {
    const QSizeF card = boxCardListSize(m_build.cardScale, m_build.cardWidth);
    m_cardSize = QSize(int(std::ceil(card.width())), int(std::ceil(card.height())));
    const int width = viewport()->width();
    const int tileWidth = std::max(0, width - 2 * outerMargin());
    const int flowWidth = std::max(0, tileWidth - 2 * kTileInset);
    // A row of n cards has only n - 1 gaps, so one gap is added to the room before dividing. With
    // a viewport of 800, not centred, the tile is 784, the flow 780 and the room 764; cards of 180
    // give (764 + 10) / 190 = 4. At least one card is placed even when it is too wide.
    const int perRow =
        std::max(1, (flowWidth - 2 * flowMargin() + kGap) / std::max(1, m_cardSize.width() + kGap));
    m_laid.clear();
    m_laid.reserve(m_sections.size());
    int y = outerMargin();
    for (const Section& section : std::as_const(m_sections)) {
        Laid laid;
        const int top = y;
        laid.header = QRect(outerMargin() + kTileInset, top + kTileInset, flowWidth, headerHeight());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 for the first row
        // below the header.
        int flowTop = laid.header.bottom() + 1;
        int flowHeight = 0;
        if (section.expanded && !section.entries.isEmpty()) {
            laid.cards.reserve(section.entries.size());
            int column = 0;
            int rowY = flowTop + flowMargin();
            qsizetype rowStart = 0;
            // Moves the cards [from, to) of one row to the middle, and only in a centred list. One
            // card of 368 in a room of 384 moves by (384 - 368) / 2 = 8.
            auto centreRow = [&](qsizetype from, qsizetype to) {
                if (!m_build.centred || from >= to)
                    return;
                const int used = int(to - from) * m_cardSize.width() + int(to - from - 1) * kGap;
                const int shift = std::max(0, (flowWidth - 2 * flowMargin() - used) / 2);
                for (qsizetype i = from; i < to; ++i)
                    laid.cards[i].rect.translate(shift, 0);
            };
            for (const BoxListEntry& e : section.entries) {
                const auto it = m_slots.constFind(e.key());
                // A tap on a header sets `expanded` before setSections has made slots for its
                // cards. A resize in between finds none and skips them.
                if (it == m_slots.constEnd())
                    continue;
                // The row is broken only when another card follows, so a full last row leaves no
                // empty row below it.
                if (column == perRow) {
                    centreRow(rowStart, laid.cards.size());
                    rowStart = laid.cards.size();
                    column = 0;
                    rowY += m_cardSize.height() + kGap;
                }
                const int x = outerMargin() + kTileInset + flowMargin() + column * (m_cardSize.width() + kGap);
                laid.cards.append({it->get(), QRect(QPoint(x, rowY), m_cardSize)});
                ++column;
            }
            // The last row is not closed by the loop, whether it is full or not.
            centreRow(rowStart, laid.cards.size());
            if (!laid.cards.isEmpty())
                flowHeight = rowY + m_cardSize.height() + flowMargin() - flowTop;
        }
        const int height = std::max(24, kTileInset + headerHeight() + flowHeight + kTileInset);
        laid.frame = QRect(outerMargin(), top, tileWidth, height);
        y = top + height + outerMargin();
        m_laid.append(std::move(laid));
    }
    // `y` already includes the margin below the last tile.
    m_contentHeight = m_sections.isEmpty() ? 0 : y;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The scroll bar clamps its value to the new range, so the position is kept as far as the
    // content still reaches.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

QPoint BoxCardListView::toContent(QPoint p) const { return p + QPoint(0, verticalScrollBar()->value()); }

// Where a header is drawn at the present scroll position, in content coordinates. Painting and
// hit-testing both use it, so a pinned header is hit where it is seen.
QRect BoxCardListView::shownHeader(int section) const {
    const Laid& laid = m_laid.at(section);
    if (!m_build.pinnedHeaders)
        return laid.header;
    const int top = verticalScrollBar()->value();
    QRect r = laid.header;
    // The header is still at or below the top edge, or its whole tile has scrolled away: it stays
    // in its own place.
    if (r.top() >= top || laid.frame.bottom() < top)
        return r;
    // Under the top edge, pushed up by the end of its own tile.
    const int y = std::min(top, laid.frame.bottom() - kTileInset - r.height() + 1);
    r.moveTop(std::max(r.top(), y));
    return r;
}

int BoxCardListView::headerAt(QPoint content) const {
    // A pinned header lies over the cards: it is tried first.
    for (int i = 0; i < m_laid.size(); ++i)
        if (shownHeader(i).contains(content))
            return i;
    return -1;
}

// The card under a content position, or null on a header, in a gap or outside the tiles. The
// pointer goes into m_laid and is valid until the next relayout.
const BoxCardListView::Placed* BoxCardListView::placedAt(QPoint content) const {
    if (headerAt(content) >= 0)
        return nullptr;
    for (const Laid& laid : m_laid) {
        if (!laid.frame.contains(content))
            continue;
        // The cards lie row by row with equal heights, so their bottoms never decrease and the
        // first row that can hold the point is found by binary search. The loop then goes no
        // further than the rows starting at or above the point.
        const auto first = std::lower_bound(laid.cards.begin(), laid.cards.end(), content.y(),
                                            [](const Placed& p, int y) { return p.rect.bottom() < y; });
        for (auto it = first; it != laid.cards.end() && it->rect.top() <= content.y(); ++it)
            if (it->rect.contains(content))
                return &*it;
        // Tiles do not overlap, so no later one can hold the point.
        return nullptr;
    }
    return nullptr;
}

const BoxCardListView::Placed* BoxCardListView::placedFor(const QString& key) const {
    for (const Laid& laid : m_laid)
        for (const Placed& p : laid.cards)
            if (p.slot->key == key)
                return &p;
    return nullptr;
}

// In viewport coordinates, unlike the stored rectangles; an unknown key gives an empty rectangle.
QRect BoxCardListView::cardRect(const QString& key) const {
    const Placed* p = placedFor(key);
    return p ? p->rect.translated(0, -verticalScrollBar()->value()) : QRect();
}

QRect BoxCardListView::headerRect(int section) const {
    if (section < 0 || section >= m_laid.size())
        return {};
    return shownHeader(section).translated(0, -verticalScrollBar()->value());
}

void BoxCardListView::scrollToCard(const QString& key) {
    // The scroll bar clamps the value, so a card near the end may come to rest lower than the top
    // edge.
    if (const Placed* p = placedFor(key))
        verticalScrollBar()->setValue(p->rect.top() - outerMargin());
}

QString BoxCardListView::cardAt(QPoint viewportPosition) const {
    const Placed* p = placedAt(toContent(viewportPosition));
    return p ? p->slot->key : QString();
}

BoxCardState* BoxCardListView::boxCardState(const QString& key) const {
    const auto it = m_slots.constFind(key);
    return it == m_slots.constEnd() ? nullptr : (*it)->box.get();
}

BoxRCVCardState* BoxCardListView::rcvCardState(const QString& key) const {
    const auto it = m_slots.constFind(key);
    return it == m_slots.constEnd() ? nullptr : (*it)->rcv.get();
}

void BoxCardListView::refreshModel(Slot& slot) {
    slot.model = slot.box ? boxCardPaintModel(*slot.box) : boxCardPaintModel(*slot.rcv);
    slot.modelValid = true;
}

// Runs at every paint of the card, but asks for a picture only when its address differs from the
// one last asked for. A failed load is therefore not repeated while the address stays the same.
void BoxCardListView::loadPictures(Slot& slot) {
    const QString face = ownerPictureUrl(slot.owner());
    QPointer<QWidget> self(this);
    auto done = [self](void* ptr, bool thumbnail, QString url, QImage image) {
        auto* s = static_cast<Slot*>(ptr);
        // The card has been given another address since this request, so the answer belongs to an
        // older picture.
        if (thumbnail ? s->loadedThumbnail != url : s->loadedOwner != url)
            return;
        if (thumbnail) {
            s->pictures.thumbnailLoading = false;
            s->pictures.thumbnail = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
        } else {
            s->pictures.ownerPicture = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
        }
        if (auto* view = qobject_cast<BoxCardListView*>(self.data()))
            view->repaintCard(s->key);
    };
    const auto it = m_slots.constFind(slot.key);
    if (it == m_slots.constEnd())
        return;
    // The weak reference must come from the shared pointer in m_slots, as `slot` alone cannot tell
    // later whether it still exists.
    const std::weak_ptr<void> ref = std::static_pointer_cast<void>(*it);
    if (slot.thumbnail != slot.loadedThumbnail) {
        // Recorded before the request, because `done` compares against it and may run before
        // loadCardPicture returns.
        slot.loadedThumbnail = slot.thumbnail;
        // The old picture is removed at once, so the card does not show it under the new address
        // while waiting.
        slot.pictures.thumbnail = QPixmap();
        slot.pictures.thumbnailLoading = !slot.thumbnail.isEmpty();
        if (!slot.thumbnail.isEmpty()) {
            // Asks for the size in device pixels: a card 180 wide on a screen with ratio 2 asks
            // for 360. The size comes from the paint model, which must therefore be up to date.
            const QSize shown =
                (QSizeF(boxCardWidth(slot.model), slot.model.baseWidth * slot.model.scale) * devicePixelRatioF()).toSize();
            loadCardPicture(self, ref, &slot, slot.thumbnail, shown, true, done);
        }
    }
    if (face != slot.loadedOwner) {
        slot.loadedOwner = face;
        slot.pictures.ownerPicture = QPixmap();
        if (!face.isEmpty())
            loadCardPicture(self, ref, &slot, face, QSize(96, 96), false, done);
    }
}

void BoxCardListView::repaintCard(const QString& key) {
    const QRect r = cardRect(key);
    if (!r.isEmpty())
        viewport()->update(r);
}

void BoxCardListView::paintHeader(QPainter& p, const QRect& r, int section) const {
    const Section& s = m_sections.at(section);
    p.fillRect(r, s.expanded ? kBackground : faintGrey());
    const int cy = r.center().y();
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(r.left() + 12, cy - 9, vopaTintedSvg(QStringLiteral(":/icons/cube_outline.svg"), QColor(0x50, 0x50, 0x50), QSize(18, 18), dpr));
    p.setFont(vopaFont(int(std::lround(m_build.titleSize)), 700));
    p.setPen(Qt::black);
    // The text starts 38 from the left and is 80 narrower than the header, which ends it 8 before
    // the arrow's square.
    p.drawText(QRect(r.left() + 38, r.top(), r.width() - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft, s.title);
    const QRect arrow(r.right() - 33, cy - 11, 22, 22);
    if (s.expanded) {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(arrow.adjusted(1, 1, -1, -1));
    }
    p.drawPixmap(arrow.adjusted(2, 2, -2, -2),
                 vopaTintedSvg(QStringLiteral(":/icons/arrow_drop_down.svg"), QColor(0x50, 0x50, 0x50), QSize(18, 18), dpr));
}

void BoxCardListView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const int top = verticalScrollBar()->value();
    // The exposed area in content coordinates, for comparing with the stored rectangles.
    const QRect visible = e->rect().translated(0, top);
    p.fillRect(e->rect(), kViewBackground);
    p.translate(0, -top);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_laid.size(); ++i) {
        const Laid& laid = m_laid.at(i);
        if (!laid.frame.intersects(visible))
            continue;
        p.fillRect(laid.frame, m_sections.at(i).expanded ? kBackground : faintGrey());
        p.setPen(QPen(kLine, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the border
        // inside the frame.
        p.drawRect(QRectF(laid.frame).adjusted(1, 1, -1, -1));
        if (!m_build.pinnedHeaders)
            paintHeader(p, laid.header, i);
        // The same search as in placedAt: starts at the first row that reaches into the exposed
        // area and stops below it, so a long list costs little per paint.
        const auto first = std::lower_bound(laid.cards.begin(), laid.cards.end(), visible.top(),
                                            [](const Placed& pl, int y) { return pl.rect.bottom() < y; });
        for (auto it = first; it != laid.cards.end() && it->rect.top() <= visible.bottom(); ++it) {
            if (!it->rect.intersects(visible))
                continue;
            Slot& slot = *it->slot;
            // The model comes first, since loadPictures takes the wanted picture size from it.
            if (!slot.modelValid)
                refreshModel(slot);
            loadPictures(slot);
            paintBoxCard(p, QRectF(it->rect), slot.model, slot.pictures);
        }
    }
    // Pinned headers are painted after all tiles, as they lie over the cards scrolled beneath
    // them.
    if (m_build.pinnedHeaders)
        for (int i = 0; i < m_laid.size(); ++i) {
            const QRect r = shownHeader(i);
            if (r.intersects(visible))
                paintHeader(p, r, i);
        }
}

void BoxCardListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// The whole viewport is repainted instead of shifting its pixels, because pinned headers do not
// move along with the content.
void BoxCardListView::scrollContentsBy(int, int) { viewport()->update(); }

// Moves the hover mark from the old card to the new one and repaints just these two. The empty key
// stands for no card.
void BoxCardListView::setHovered(const QString& key) {
    if (key == m_hovered)
        return;
    const QString before = m_hovered;
    m_hovered = key;
    for (const QString& k : {before, key}) {
        const auto it = m_slots.constFind(k);
        if (it == m_slots.constEnd())
            continue;
        Slot& slot = **it;
        if (slot.box)
            slot.box->hovered = k == key;
        else
            slot.rcv->hovered = k == key;
        // The paint model was built with the old hover state.
        slot.modelValid = false;
        repaintCard(k);
    }
}

void BoxCardListView::showCardMenu(Slot& slot, QPoint globalPosition, bool longPress) {
    QList<ZorvPopupMenuItem> items;
    // The menu entries run later, when setSections may already have destroyed the slot, so they
    // capture copies and a guarded pointer rather than `slot`.
    const BoxListEntry entry = slot.entry;
    const std::function<void(const BoxListEntry&)> onOpen = m_actions.onDoubleTap;
    const QPointer<QWidget> self(this);
    auto open = [onOpen, entry] {
        if (onOpen)
            onOpen(entry);
    };
    if (slot.box) {
        const BoxMainPtr box = slot.box->inputs().box;
        for (const BoxMenuEntry& menuEntry :
             slot.box->menu(longPress ? BoxMenuKind::longPress : BoxMenuKind::secondaryClick)) {
            ZorvPopupMenuItem item;
            item.title = menuEntry.title;
            item.icon = menuEntry.icon;
            item.onTap = [menuEntry, box, self, open] { vopaBoxCardAct(menuEntry, box, self, open); };
            items << item;
        }
    } else {
        // A response card has one menu; `longPress` makes no difference to it.
        for (const BoxMenuEntry& menuEntry : slot.rcv->menu()) {
            ZorvPopupMenuItem item;
            item.title = menuEntry.title;
            item.icon = menuEntry.icon;
            item.onTap = [open] {
                vopaContextMenu().close();
                open();
            };
            items << item;
        }
    }
    vopaContextMenu().show(self, globalPosition, items);
}

// Notes what was pressed for the release and the long-press timer. The card is kept by key because
// its slot may be replaced before then.
void BoxCardListView::mousePressEvent(QMouseEvent* e) {
    const QPoint content = toContent(e->position().toPoint());
    const Placed* placed = placedAt(content);
    m_pressKey = placed ? placed->slot->key : QString();
    m_pressHeader = placed ? -1 : headerAt(content);
    m_pressGlobal = e->globalPosition().toPoint();
    m_longPressed = false;
    if (e->button() == Qt::RightButton) {
        // A right press on a header also asks for the background menu.
        if (placed)
            showCardMenu(*placed->slot, m_pressGlobal, false);
        else if (m_actions.onBackgroundMenu)
            m_actions.onBackgroundMenu(m_pressGlobal);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (placed) {
        m_longPress.start();
        return;
    }
    if (m_actions.onBackgroundPress)
        m_actions.onBackgroundPress();
}

void BoxCardListView::mouseReleaseEvent(QMouseEvent* e) {
    // Stopped first, so that a short press cannot turn into a long one after the button is up.
    m_longPress.stop();
    const QPoint content = toContent(e->position().toPoint());
    if (m_pressHeader >= 0) {
        const int header = headerAt(content);
        // The pressed header is forgotten whatever the outcome, so it cannot affect a later
        // release.
        const int pressed = std::exchange(m_pressHeader, -1);
        // A section toggles only when the left button is released on the header it was pressed on.
        if (e->button() == Qt::LeftButton && header == pressed) {
            Section& s = m_sections[header];
            s.expanded = !s.expanded;
            // Only the colours and the arrow change with this repaint; the tile's height and its
            // cards follow at the next relayout.
            viewport()->update();
            if (s.onToggle)
                s.onToggle(s.expanded);
        }
        return;
    }
    const Placed* placed = placedAt(content);
    // Dragging off the card, or onto another one, before releasing cancels the tap.
    if (!placed || placed->slot->key != m_pressKey)
        return;
    Slot& slot = *placed->slot;
    // A copy, as the action may lead to setSections and take the slot away while the entry is
    // still in use.
    const BoxListEntry entry = slot.entry;
    if (e->button() == Qt::RightButton) {
        if (slot.box)
            zorvDebugPrint(QStringLiteral("BoxCardWidget.onSecondaryTap() / [") + slot.title() + QStringLiteral("]"));
        else
            zorvDebugPrint(QStringLiteral("BoxRCVCardWidget.onSecondaryTap() / [") + slot.title() + QStringLiteral("]"));
        return;
    }
    if (e->button() != Qt::LeftButton || m_longPressed)
        return;
    // A tap opens on a phone and selects on a desktop.
    const auto& action = m_build.phone ? m_actions.onDoubleTap : m_actions.onTap;
    if (action)
        action(entry);
}

// Qt sends this in place of the second press, so mousePressEvent does not run for it and the
// long-press timer is not started.
void BoxCardListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint content = toContent(e->position().toPoint());
    const Placed* placed = placedAt(content);
    if (!placed) {
        // The second press of a quick pair on a header folds it again.
        m_pressHeader = headerAt(content);
        return;
    }
    const BoxListEntry entry = placed->slot->entry;
    if (m_actions.onDoubleTap)
        m_actions.onDoubleTap(entry);
}

void BoxCardListView::mouseMoveEvent(QMouseEvent* e) {
    if (m_build.phone)
        return;
    setHovered(cardAt(e->position().toPoint()));
}

bool BoxCardListView::viewportEvent(QEvent* e) {
    // No move event follows once the pointer is outside, so the last hovered card would otherwise
    // stay marked.
    if (e->type() == QEvent::Leave)
        setHovered(QString());
    return QAbstractScrollArea::viewportEvent(e);
}
