/*
 * Draws and tracks the cage that is dragged over a page to select boxes or to rescale the selected
 * ones. The widget is as large as its parent, but its mask cuts it down to the cage and the
 * marker, so clicks elsewhere reach what lies beneath. A store notice arms it with an unpainted
 * cage over the whole page; a drag replaces that cage, and the release reports the area or ends
 * the transform. A change of cage, marker or mode has to be followed by build(), which renews the
 * marker, the mask and the visibility together.
 */
#include "views/desktop_main/box/box_inputtem_movable.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"
#include "vopa_provider_tree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

constexpr QRgb kCageBlue = 0xFF6EA9E6;

QColor tinted(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// ---- the selection shape

SelectionShape::SelectionShape(double scaleRatio, QPointF pdfOffset, QSizeF canvasSize, SelectionCage onSelectionCage,
                               QWidget* parent, BOX_INTERFACE_PROVIDER* store)
    : QWidget(parent), m_scaleRatio(scaleRatio), m_pdfOffset(pdfOffset), m_canvasSize(canvasSize),
      m_onSelectionCage(std::move(onSelectionCage)), m_store(store) {
    setObjectName(QStringLiteral("selectionShape"));
    // A store passed in wins over the one of the provider tree; the global instance serves when
    // there is neither.
    if (!m_store) {
        const VopaProviderTree* tree = VopaProviderTree::of(parent);
        m_store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    }
    connect(m_store.data(), &BOX_INTERFACE_PROVIDER::changed, this, &SelectionShape::checkSelectMode);
    if (parent)
        setGeometry(parent->rect());
    build();
}

SelectionShape::~SelectionShape() = default;

BOX_INTERFACE_PROVIDER& SelectionShape::store() const { return m_store ? *m_store : BOX_INTERFACE_INSTANCE; }

void SelectionShape::setGeometryData(double scaleRatio, QPointF pdfOffset, QSizeF canvasSize) {
    m_scaleRatio = scaleRatio;
    m_pdfOffset = pdfOffset;
    m_canvasSize = canvasSize;
    // An armed rectangle follows the page it covers.
    if (!m_isPanning && (m_cageWidth != 0 || m_cageHeight != 0)) {
        m_cageWidth = canvasSize.width();
        m_cageHeight = canvasSize.height();
    }
    build();
}

void SelectionShape::checkSelectMode() {
    // Notices that arrive during a drag are skipped, since arming here would overwrite the cage
    // being drawn. This also covers onPanEnd, which switches the modes off while m_isPanning is
    // still true.
    if (m_isPanning)
        return;
    const BOX_INTERFACE_PROVIDER& box = store();
    if (box.isSelectMode || box.isTransformMode) {
        m_cageWidth = m_canvasSize.width();
        m_cageHeight = m_canvasSize.height();
        build();
    } else if (m_cageWidth != 0 || m_cageHeight != 0) {
        // Both modes went off without a drag (a key of the view): an armed shape would keep the
        // frames from every click until a drag on the blank-looking page ended.
        m_startPoint = QPointF();
        m_cageWidth = 0;
        m_cageHeight = 0;
        build();
    } else {
        build();
    }
}

SelectionShape::State SelectionShape::state() const {
    if (m_isPanning)
        return State::dragging;
    return (m_cageWidth != 0 || m_cageHeight != 0) ? State::armed : State::idle;
}

// Turns the signed extent into a normal rectangle in widget coordinates. With offset (10, 10),
// start (100, 50) and extent (-30, 20), left is 110 - 30 = 80 and top is 60, giving a cage of 30
// by 20.
QRectF SelectionShape::cageRect() const {
    double left = m_pdfOffset.x() + m_startPoint.x();
    double top = m_pdfOffset.y() + m_startPoint.y();
    if (m_cageWidth < 0)
        left += m_cageWidth;
    if (m_cageHeight < 0)
        top += m_cageHeight;
    return QRectF(left, top, std::abs(m_cageWidth), std::abs(m_cageHeight));
}

QRectF SelectionShape::markerRect() const { return m_marker; }

QString SelectionShape::markerText() const {
    return QStringLiteral("(%1, %2)").arg(m_scaleX, 0, 'f', 2).arg(m_scaleY, 0, 'f', 2);
}

void SelectionShape::build() {
    const BOX_INTERFACE_PROVIDER& box = store();
    m_marker = QRectF();
    if (box.isTransformMode && !box.selectedBoxes.isEmpty()) {
        const MovableBoxDataPtr& first = box.selectedBoxes.first();
        // The position comes from the store's entry at that index, which may be another object
        // than the selected record. An index outside the list falls back to the selected record.
        const MovableBoxDataPtr current =
            first->index >= 0 && first->index < box.boxes.size() ? box.boxes[first->index] : first;
        const double s = m_scaleRatio;
        const QFontMetricsF fm(pixelFontForMarker());
        const double tagWidth = fm.horizontalAdvance(markerText()) + 8;
        // Subtracting 12 centres the 24 pixel icon on the box's top left corner. The width has to
        // agree with the tag laid out in paintEvent, because this rectangle also feeds the mask
        // and would clip anything wider.
        m_marker = QRectF(current->px * s + m_pdfOffset.x() - 12, current->py * s + m_pdfOffset.y() - 12,
                          24 + 2 + tagWidth, 24);
    }
    applyMask();
    update();
}

QFont SelectionShape::pixelFontForMarker() {
    QFont f = vopaFont(1);
    f.setPixelSize(8);
    return f;
}

void SelectionShape::applyMask() {
    // A disabled shape (the layer in approval mode) never covers the page.
    if (!isEnabled()) {
        hide();
        return;
    }
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    QRegion region;
    const QRectF cage = cageRect();
    if (!cage.isEmpty() || m_isPanning) {
        const double out = outlineWidth();
        // The pen is centred on the cage's edge, so the region is grown by the outline width;
        // otherwise the mask would cut off the outer half of the line.
        region += cage.adjusted(-out, -out, out, out).toAlignedRect();
    }
    if (!m_marker.isEmpty())
        region += m_marker.toAlignedRect();
    // With nothing to show the widget hides itself, but not during a drag, where a cage of zero
    // size is still a valid state.
    if (region.isEmpty() && !m_isPanning) {
        hide();
        return;
    }
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
    if (isHidden())
        show();
}

void SelectionShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An armed cage is in the mask and catches the press, yet it is not painted: the page looks
    // unchanged until the drag begins.
    if (m_isPanning) {
        const QRectF cage = cageRect();
        p.fillRect(cage, tinted(kCageBlue, 0.15));
        p.setPen(QPen(QColor::fromRgba(kCageBlue), outlineWidth()));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cage);
    }
    if (!m_marker.isEmpty()) {
        const QRectF icon(m_marker.topLeft(), QSizeF(24, 24));
        const QPixmap plus = vopaTintedSvg(QStringLiteral(":/icons/add.svg"), QColor::fromRgba(0xFFFF0000), QSize(24, 24),
                                           devicePixelRatioF());
        p.drawPixmap(icon, plus, QRectF(plus.rect()));
        const QFont f = pixelFontForMarker();
        const QFontMetricsF fm(f);
        const QRectF tag(icon.right() + 2, icon.center().y() - (fm.height() + 4) / 2,
                         fm.horizontalAdvance(markerText()) + 8, fm.height() + 4);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawRoundedRect(tag.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(f);
        p.drawText(tag, Qt::AlignCenter, markerText());
    }
}

void SelectionShape::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    m_pressed = true;
    m_pressPos = event->position();
}

void SelectionShape::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    if (!m_isPanning) {
        // Movement shorter than the slop counts as a click and leaves the cage armed. Once it is
        // exceeded, the drag starts from the press point, not from the current one, so no distance
        // is lost.
        if (QLineF(m_pressPos, event->position()).length() < BoxInputItem_movable::kPanSlop)
            return;
        onPanStart(m_pressPos);
    }
    onPanUpdate(event->position());
}

void SelectionShape::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_isPanning)
        onPanEnd();
}

void SelectionShape::onPanStart(QPointF local) {
    m_isPanning = true;
    store().boxDebugPrint(QStringLiteral("Pan started"));
    // The start is kept relative to the page's origin; cageRect adds the offset back.
    m_startPoint = local - m_pdfOffset;
    m_cageWidth = 0;
    m_cageHeight = 0;
    build();
}

void SelectionShape::onPanUpdate(QPointF local) {
    m_isPanning = true;
    BOX_INTERFACE_PROVIDER& box = store();
    box.boxDebugPrint(QStringLiteral("Pan updating"));
    m_cageWidth = local.x() - m_pdfOffset.x() - m_startPoint.x();
    m_cageHeight = local.y() - m_pdfOffset.y() - m_startPoint.y();
    if (box.isTransformMode) {
        // The extent as a share of the canvas maps to a scale with 1 at no movement. On a canvas
        // 800 wide, dragging 200 to the right gives 200 / 800 * 4 + 1 = 2.
        m_scaleX = m_cageWidth / m_canvasSize.width() * 4 + 1;
        m_scaleY = m_cageHeight / m_canvasSize.height() * 4 + 1;
        box.boxDebugPrint(QStringLiteral("transformScaleFactor: [") + QString::number(m_scaleX) + QStringLiteral(", ") +
                          QString::number(m_scaleY) + QLatin1Char(']'));
        box.setTransfromScale(m_scaleX, m_scaleY);
    }
    build();
}

void SelectionShape::onPanEnd() {
    BOX_INTERFACE_PROVIDER& box = store();
    box.boxDebugPrint(QStringLiteral("Pan ended"));
    // A drag to the left or up has a negative extent, so the corner moves back by it. With start x
    // 100, extent -30 and ratio 2, the callback gets x 70 / 2 = 35 and width 15, in units of the
    // unscaled page.
    const QPointF corner(m_startPoint.x() + std::min(0.0, m_cageWidth), m_startPoint.y() + std::min(0.0, m_cageHeight));
    const double w = std::abs(m_cageWidth);
    const double h = std::abs(m_cageHeight);
    const double s = m_scaleRatio;
    if (box.isSelectMode) {
        if (m_onSelectionCage)
            m_onSelectionCage(corner / s, w / s, h / s);
        box.setSelectMode(false);
    } else if (box.isTransformMode) {
        if (!box.selectedBoxes.isEmpty()) {
            // The page is read before the mode goes off, so the undo entry does not depend on what
            // that switch does to the selection.
            const int page = int(box.selectedBoxes.first()->pageindex);
            box.setTransformMode(false);
            box.addUndoBuffer(QString::fromLatin1(box_undo_kind::TRANSFROM_EDIT_INPUT_ITEM), page);
        }
        m_scaleX = 1;
        m_scaleY = 1;
    }
    // The flag falls only after the mode switches above, and the zero extent then makes state()
    // idle again.
    m_isPanning = false;
    m_startPoint = QPointF();
    m_cageWidth = 0;
    m_cageHeight = 0;
    build();
}
