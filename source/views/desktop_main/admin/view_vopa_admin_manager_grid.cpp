/*
 * Shows the rows of an admin sheet in a table that can be sorted, filtered, checked, edited and
 * partly frozen. AdminDataGrid puts a sort and filter proxy between its model and the view; the
 * header's signals drive the proxy or the model, and cell delegates report clicks with view
 * indexes that the grid maps back to rows before passing them on. Freezing lays a second table
 * over the first, sharing its proxy, selection model and delegates. Column widths, hidden columns
 * and scroll position must therefore be copied to that overlay whenever they change in the main
 * table.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_grid.h"

#include "library_widgets/lib_vopa_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

const QColor kBlue(0x6E, 0xA9, 0xE6);
const QColor kGreyAdd(0xE0, 0xE0, 0xE0);
constexpr int kIcon = 16;
// Extra pixels to the right of and below a chip's pixmap. The farthest shadow layer is shifted by
// 3.5 pixels, so 4 keep it from being cut off.
constexpr int kShadow = 4;

// layoutCell measures names with this font and chipPixmap draws with it; using different fonts
// would make text and chip widths disagree.
QFont chipFont() {
    QFont f;
    f.setPixelSize(12);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.252);
    return f;
}

// Draws a disc with a white plus whose arms reach 4 pixels from the centre. It leaves the
// painter's pen and brush changed, so the caller has to save and restore them.
void paintAddIcon(QPainter* p, const QRect& r, const QColor& colour) {
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    p->drawEllipse(r);
    p->setPen(QPen(Qt::white, 2));
    const QPoint c = r.center();
    p->drawLine(c.x() - 4, c.y(), c.x() + 4, c.y());
    p->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
}

} // namespace

// ---- proxy ----

void AdminGridProxy::setColumnFilter(int column, const QString& text) {
    // Blank text drops the column's entry, so m_filters holds only filters that have something to
    // match.
    if (text.trimmed().isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text.trimmed());
    invalidateRowsFilter();
}

// A row must match the filters of all filtered columns; with no filters each row passes. Matching
// is a case-insensitive substring test, so "kim" finds "Kim Lee".
bool AdminGridProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        // Filters compare the displayed text, whereas the grid sorts by the edit role.
        const QString cell = sourceModel()->index(sourceRow, it.key(), sourceParent).data(Qt::DisplayRole).toString();
        if (!cell.contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// ---- header ----

AdminFilterHeader::AdminFilterHeader(bool withFilters, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_withFilters(withFilters) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter fields are child widgets, not painted content, so they have to be moved by hand
    // when a section changes size or place.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeEdits(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { placeEdits(); });
}

// Rebuilds the filter fields from scratch. m_edits gets one entry per column, null where the
// column has no filter, so that its position equals the logical column number.
void AdminFilterHeader::setFilterable(const QList<bool>& columns) {
    qDeleteAll(m_edits);
    m_edits.clear();
    // The header of the frozen overlay is created without filters and keeps an empty list.
    if (!m_withFilters)
        return;
    for (int i = 0; i < columns.size(); ++i) {
        QLineEdit* e = nullptr;
        if (columns.at(i)) {
            e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("adminGridFilter%1").arg(i));
            e->setClearButtonEnabled(true);
            // Palette and font, not a style sheet: ten style-sheet fields cost more to show than the grid.
            QPalette pal = e->palette();
            pal.setColor(QPalette::Base, Qt::white);
            e->setPalette(pal);
            QFont f = e->font();
            f.setPixelSize(12);
            e->setFont(f);
            // The column number is captured by value, so the signal names the logical column even
            // after sections are moved.
            connect(e, &QLineEdit::textChanged, this, [this, i](const QString& t) { emit filterChanged(i, t); });
            e->show();
        }
        m_edits << e;
    }
    placeEdits();
}

// The filter band is counted in even for a header without fields, so the overlay's header is as
// tall as the main one and their rows line up.
QSize AdminFilterHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(kTitleHeight + kFilterHeight);
    return s;
}

// Both painting and hit testing take the box from here, so the clickable area follows the drawn
// one.
QRect AdminFilterHeader::checkBoxRect(const QRect& section) const {
    return QRect(section.left() + 6, section.top() + (kTitleHeight - 14) / 2, 14, 14);
}

// Paints the whole section without the base class: the title band on top, the filter band left
// white below it for the fields.
void AdminFilterHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    const QRect title(rect.left(), rect.top(), rect.width(), kTitleHeight);
    painter->save();
    painter->fillRect(rect, Qt::white);
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(title.bottomLeft(), title.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    QRect text = title.adjusted(8, 0, -4, 0);
    if (logical == 0 && model() && model()->columnCount() > 0) {
        // The model may be the proxy or the grid model itself, so the proxy is unwrapped first. If
        // neither leads to an AdminGridModel, the box is drawn unchecked.
        const auto* grid = qobject_cast<const AdminGridModel*>(
            qobject_cast<const QSortFilterProxyModel*>(model()) ? qobject_cast<const QSortFilterProxyModel*>(model())->sourceModel()
                                                                : model());
        QStyleOptionButton box;
        box.rect = checkBoxRect(rect);
        box.state = QStyle::State_Enabled | (grid && grid->allChecked() ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
        // Moves the title clear of the box: the box ends 19 pixels into the section, so the text
        // starts at 27 instead of 8.
        text.setLeft(box.rect.right() + 8);
    }
    QFont f;
    f.setPixelSize(12);
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(Qt::black);
    const QString t = model() ? model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, painter->fontMetrics().elidedText(t, Qt::ElideRight, text.width()));
    if (model()) {
        const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(model());
        // After sort(-1) the proxy's sort column is -1, which matches no section, so the arrow
        // disappears.
        if (proxy && proxy->sortColumn() == logical) {
            const int x = rect.right() - 12, y = title.center().y();
            QPolygon arrow;
            // Ascending order points the triangle up, descending points it down.
            if (proxy->sortOrder() == Qt::AscendingOrder)
                arrow << QPoint(x - 4, y + 2) << QPoint(x + 4, y + 2) << QPoint(x, y - 3);
            else
                arrow << QPoint(x - 4, y - 2) << QPoint(x + 4, y - 2) << QPoint(x, y + 3);
            painter->setBrush(QColor(0x50, 0x50, 0x50));
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(arrow);
        }
    }
    painter->restore();
}

void AdminFilterHeader::mousePressEvent(QMouseEvent* event) {
    const int logical = logicalIndexAt(event->position().toPoint());
    if (logical == 0 && event->button() == Qt::LeftButton) {
        // The viewport position already includes horizontal scrolling, so the rectangle matches
        // what is on screen.
        const QRect section(sectionViewportPosition(0), 0, sectionSize(0), height());
        // Three pixels of slack on each side make the 14-pixel box a 20-pixel target. Returning
        // without the base class keeps the click from also sorting the column.
        if (checkBoxRect(section).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
            emit checkAllClicked();
            return;
        }
    }
    if (event->position().y() > kTitleHeight)
        return; // the filter row is not a title
    QHeaderView::mousePressEvent(event);
}

void AdminFilterHeader::updateGeometries() {
    // The base class settles its own geometry first; the fields are placed from the result.
    QHeaderView::updateGeometries();
    placeEdits();
}

void AdminFilterHeader::placeEdits() {
    for (int i = 0; i < m_edits.size(); ++i) {
        QLineEdit* e = m_edits.at(i);
        if (!e)
            continue;
        // The column list may be longer than the sections the header has at the moment; such
        // fields stay hidden, like those of hidden columns.
        if (isSectionHidden(i) || i >= count()) {
            e->hide();
            continue;
        }
        // A section 100 pixels wide gives a field 92 wide, 4 in from either side. The lower limit
        // of 0 keeps sections narrower than 8 pixels from producing a negative width.
        e->setGeometry(sectionViewportPosition(i) + 4, kTitleHeight + 8, std::max(0, sectionSize(i) - 8), kFilterHeight - 16);
        e->show();
    }
}

// ---- chips ----

AdminRoomChipDelegate::AdminRoomChipDelegate(std::function<QString(const QString&)> roomName, QString thisRoomCode,
                                             QObject* parent)
    : QStyledItemDelegate(parent), m_roomName(std::move(roomName)), m_thisRoom(std::move(thisRoomCode)) {
    // The icons are tinted once for both colour schemes: white ones go on blue chips, blue ones on
    // white chips.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    m_roomWhite = vopaTintedSvg(QStringLiteral(":/icons/room_our.svg"), Qt::white, QSize(14, 14), dpr);
    m_roomBlue = vopaTintedSvg(QStringLiteral(":/icons/room_our.svg"), kBlue, QSize(14, 14), dpr);
    m_closeWhite = vopaTintedSvg(QStringLiteral(":/icons/close_tab.svg"), Qt::white, QSize(10, 10), dpr);
    m_closeBlue = vopaTintedSvg(QStringLiteral(":/icons/close_tab.svg"), kBlue, QSize(10, 10), dpr);
}

// The one source of chip geometry: paint draws from it and editorEvent tests clicks against it.
// The add icon comes first, the chips follow from left to right, and `end` is the first x after
// them.
AdminRoomChipDelegate::Layout AdminRoomChipDelegate::layoutCell(const QRect& cell, const QString& codes) const {
    Layout out;
    const QStringList list = codes.split(u',', Qt::SkipEmptyParts);
    const int top = cell.top() + (cell.height() - kIcon) / 2;
    out.addIcon = QRect(cell.left() + 6, top, kIcon, kIcon);
    int x = out.addIcon.right() + 6;
    if (list.isEmpty()) {
        out.end = x;
        return out;
    }
    const QFontMetrics fm(chipFont());
    const int h = cell.height() - 6;
    for (const QString& code : list) {
        const QString name = m_roomName ? m_roomName(code) : QString();
        // A null name means the code could not be resolved; it gets no chip and takes no space,
        // though it stays in the cell's value.
        if (name.isNull())
            continue;
        // Measured widths are kept by name, because this runs for each paint and each click.
        auto width = m_textWidths.constFind(name);
        if (width == m_textWidths.constEnd())
            width = m_textWidths.insert(name, fm.horizontalAdvance(name));
        // From left to right: padding 5, icon 14, gap 5, the name, gap 5, close mark 10, padding
        // 10. A name 40 pixels wide makes a chip of 89.
        const int w = 5 + 14 + 5 + *width + 5 + 10 + 10;
        Chip chip{code, QRect(x, cell.top() + 3, w, h), {}};
        // right() is the last pixel inside the box, so in a chip of 89 the close mark covers
        // offsets 69 to 78 and leaves 10 pixels free after it.
        chip.close = QRect(chip.box.right() - 19, chip.box.center().y() - 5, 10, 10);
        out.chips << chip;
        x += w + 6;
    }
    out.end = x;
    return out;
}

// Draws the cell without the base class. Clipping cuts off chips that do not fit the column.
void AdminRoomChipDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
    p->setClipRect(option.rect);
    const QString codes = index.data(Qt::EditRole).toString();
    const Layout l = layoutCell(option.rect, codes);
    p->setRenderHint(QPainter::Antialiasing);
    // The icon is blue only when the cell holds no codes. Codes that resolve to no name still turn
    // it grey, even though no chip is shown.
    paintAddIcon(p, l.addIcon, l.chips.isEmpty() && codes.split(u',', Qt::SkipEmptyParts).isEmpty() ? kBlue : kGreyAdd);
    for (const Chip& c : l.chips) {
        // With no room code given, all chips are blue; otherwise only the chip of that room is,
        // and the rest are white.
        const bool blue = m_thisRoom.isEmpty() || c.code == m_thisRoom;
        p->drawPixmap(c.box.topLeft(), chipPixmap(m_roomName(c.code), blue, c.box.size()));
    }
    p->restore();
}

QPixmap AdminRoomChipDelegate::chipPixmap(const QString& name, bool blue, QSize box) const {
    // A chip is drawn once per name, colour, size and pixel ratio for every sheet (the sheets show the
    // same rooms); a paint then only copies it.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The key must contain whatever changes the picture. If the drawing comes to depend on
    // something new, add it here, or stale chips will be served from the cache.
    const QString key = QStringLiteral("adminChip:") + name + QLatin1Char(blue ? 'b' : 'w') +
                        QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) +
                        QLatin1Char('@') + QString::number(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QSize full(box.width() + kShadow, box.height() + kShadow);
    // The pixmap is allocated in device pixels and then drawn in logical ones: a chip of 89 by 24
    // needs 93 by 28 with its shadow, which is 186 by 56 at a ratio of 2.
    QPixmap pix(full * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r(QPoint(0, 0), box);
    // Half the height gives fully round ends, capped at 16. A 30-pixel row has chips 24 high, so
    // the radius is 12.
    const qreal radius = std::min<qreal>(16, r.height() / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r), radius, radius);
    // A soft shadow below and right of the chip.
    for (int i = 3; i >= 1; --i)
        p.fillPath(shape.translated(2 + i * 0.5, 2 + i * 0.5), QColor(0, 0, 0, 77 / (i + 1)));
    p.fillPath(shape, blue ? kBlue : QColor(Qt::white));
    const int midY = r.center().y();
    p.drawPixmap(QRect(r.left() + 5, midY - 7, 14, 14), blue ? m_roomWhite : m_roomBlue);
    p.setFont(chipFont());
    p.setPen(blue ? QColor(Qt::white) : kBlue);
    // Must repeat the offsets used in layoutCell, since clicks are tested against the rectangle
    // computed there.
    const QRect close(r.right() - 19, midY - 5, 10, 10);
    // The text starts after padding, icon and gap, 24 pixels in, and stops 5 before the close
    // mark, which leaves exactly the measured width of the name.
    const QRect text(r.left() + 24, r.top(), close.left() - 5 - (r.left() + 24), r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    p.drawPixmap(close, blue ? m_closeWhite : m_closeBlue);
    // Painting has to finish before the pixmap is shared with the cache.
    p.end();
    QPixmapCache::insert(key, pix);
    return pix;
}

// Handles left presses and double clicks itself and passes other events on. Returning true tells
// the view that the click is used up, so it doesn't go on to start an edit.
bool AdminRoomChipDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QPoint at = me->position().toPoint();
    const QString codes = index.data(Qt::EditRole).toString();
    const Layout l = layoutCell(option.rect, codes);
    if (event->type() == QEvent::MouseButtonPress) {
        // Close marks are tested before the add icon, with 4 pixels of slack that turn the
        // 10-pixel mark into an 18-pixel target.
        for (const Chip& c : l.chips)
            if (c.close.adjusted(-4, -4, 4, 4).contains(at)) {
                // The index belongs to the view's model, here the proxy; the receiver maps it to a
                // row.
                emit chipCloseClicked(index, c.code);
                return true;
            }
        if (l.addIcon.adjusted(-3, -3, 3, 3).contains(at)) {
            emit addRoomClicked(index, me->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    // A double tap on the area after the chips adds a room; a single one does nothing.
    if (!codes.split(u',', Qt::SkipEmptyParts).isEmpty() && at.x() >= l.end) {
        emit addRoomClicked(index, me->globalPosition().toPoint());
        return true;
    }
    return false;
}

// ---- cells ----

namespace {
QFont cellFont(bool light) {
    QFont f;
    f.setPixelSize(12);
    f.setWeight(light ? QFont::ExtraLight : QFont::Normal);
    return f;
}
} // namespace

// Font and metrics are built once per delegate instead of once per cell. The metrics are made from
// m_font, so that member must be declared before m_metrics.
AdminCellDelegate::AdminCellDelegate(bool light, QObject* parent)
    : QStyledItemDelegate(parent), m_font(cellFont(light)), m_metrics(m_font) {}

// Fills the option from four roles only and does not call the base class. A font, alignment or
// icon supplied by the model has no effect unless it is added here.
void AdminCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    option->index = index;
    option->font = m_font;
    option->fontMetrics = m_metrics;
    const QVariant check = index.data(Qt::CheckStateRole);
    // Only cells for which the model returns a check state get a check box.
    if (check.isValid()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = static_cast<Qt::CheckState>(check.toInt());
    }
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.isValid()) {
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->text = displayText(text, option->locale);
    }
    const QBrush fg = index.data(Qt::ForegroundRole).value<QBrush>();
    // The palette is touched only when the colour really differs, which spares a palette copy for
    // ordinary cells.
    if (fg.style() != Qt::NoBrush && fg != option->palette.brush(QPalette::Text))
        option->palette.setBrush(QPalette::Text, fg);
    const QBrush bg = index.data(Qt::BackgroundRole).value<QBrush>();
    // The view's base is white already.
    option->backgroundBrush = bg.style() != Qt::NoBrush && bg.color() != Qt::white ? bg : QBrush();
    option->styleObject = nullptr;
}

// ---- select ----

QWidget* AdminSelectDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("adminSelectEditor"));
    combo->addItems(m_options);
    return combo;
}

void AdminSelectDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // A value missing from the options gives index -1, so the editor opens with nothing selected.
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
}

void AdminSelectDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // With nothing selected the model is left alone, so opening and closing the editor keeps a
    // value that is not among the options.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentText(), Qt::EditRole);
}

// ---- table ----

void AdminTableView::keyPressEvent(QKeyEvent* event) {
    // Enter opens the editor on an editable cell, since the EditKeyPressed trigger does not cover
    // it on every platform. While an editor is open the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsEditable)) {
        edit(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- grid ----

AdminDataGrid::AdminDataGrid(AdminGridModel* model, std::function<QString(const QString&)> roomName,
                             QString thisRoomCode, QWidget* parent)
    : QWidget(parent), m_model(model), m_roomName(std::move(roomName)), m_thisRoom(std::move(thisRoomCode)) {
    setObjectName(QStringLiteral("adminDataGrid"));
    // The grid takes ownership of the model, so it is deleted along with the grid.
    m_model->setParent(this);
    m_proxy = new AdminGridProxy(this);
    m_proxy->setSourceModel(m_model);
    // Sorting compares the edit role, which may differ from the text the filters look at.
    m_proxy->setSortRole(Qt::EditRole);
    m_view = new AdminTableView(this);
    m_view->setObjectName(QStringLiteral("adminGridTable"));
    m_header = new AdminFilterHeader(true, m_view);
    m_view->setHorizontalHeader(m_header);
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::Window, Qt::white);
    headerPalette.setColor(QPalette::Base, Qt::white);
    headerPalette.setColor(QPalette::Button, Qt::white);
    m_header->setPalette(headerPalette);
    m_view->setModel(m_proxy);
    m_view->verticalHeader()->hide();
    // The overlay sets the same 30-pixel row height in freezeThrough; change both together or the
    // frozen rows drift.
    m_view->verticalHeader()->setDefaultSectionSize(30);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setShowGrid(true);
    m_view->setGridStyle(Qt::SolidLine);
    m_view->setTabKeyNavigation(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The overlay also scrolls vertically by pixel; both need the same unit because scroll values
    // are copied between them.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(false);
    // A palette rather than a style sheet: a style sheet sends every cell's paint and size through the
    // style-sheet style, which made the first paint several times slower.
    m_view->setFrameShape(QFrame::NoFrame);
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Mid, QColor(0xE0, 0xE0, 0xE0)); // the grid lines
    pal.setColor(QPalette::Highlight, QColor(110, 169, 230, 60));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    m_view->setPalette(pal);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { emit contextMenuAt(m_view->viewport()->mapToGlobal(at)); });
    connect(m_header, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showColumnMenu(m_header->logicalIndexAt(at), m_header->mapToGlobal(at)); });
    connect(m_header, &AdminFilterHeader::filterChanged, m_proxy, &AdminGridProxy::setColumnFilter);
    connect(m_header, &AdminFilterHeader::checkAllClicked, this, [this] {
        // If all rows are checked the click clears them; otherwise, including when some are
        // checked, it checks them all.
        m_model->setAllChecked(!m_model->allChecked());
        m_header->viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < 0 || logical >= m_model->columns().size() || !m_model->columns().at(logical).sortable)
            return;
        // Clicks on one title cycle through ascending, descending and unsorted. Clicking a
        // different title starts at ascending again.
        const bool same = m_proxy->sortColumn() == logical;
        const Qt::SortOrder order =
            same && m_proxy->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (same && m_proxy->sortOrder() == Qt::DescendingOrder)
            m_proxy->sort(-1); // the third click gives the built order back
        else
            m_proxy->sort(logical, order);
        m_header->viewport()->update();
    });
    // The header paints its check box from the model's state, so a header change in the model has
    // to trigger a repaint.
    connect(m_model, &QAbstractItemModel::headerDataChanged, m_header, [this] { m_header->viewport()->update(); });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_view);
    // Comes last because it needs the model, the view and the header to be in place.
    applyColumns();
}

// Creates a delegate for each column and rebuilds the filter fields. Call it again when the column
// definitions change.
void AdminDataGrid::applyColumns() {
    for (int i = 0; i < m_delegates.size(); ++i) {
        // Views do not own their delegates, so both tables let go of the old ones before these are
        // deleted. Each column adds one delegate, which is why the list position is the column
        // number.
        m_view->setItemDelegateForColumn(i, nullptr);
        if (m_frozen)
            m_frozen->setItemDelegateForColumn(i, nullptr);
    }
    qDeleteAll(m_delegates);
    m_delegates.clear();
    QList<bool> filterable;
    const AdminGridColumns& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        const AdminGridColumn& c = cols.at(i);
        // One flag governs both the column menu and the filter field.
        filterable << c.hasMenu;
        QAbstractItemDelegate* d = nullptr;
        // The chip renderer takes precedence over the column's kind, so a select column with chips
        // gets the chip delegate.
        if (c.renderer == AdminGridColumn::Renderer::roomChips) {
            auto* chips = new AdminRoomChipDelegate(m_roomName, m_thisRoom, this);
            connect(chips, &AdminRoomChipDelegate::chipCloseClicked, this, [this](const QModelIndex& idx, const QString& code) {
                // An index that maps to no row drops the click instead of sending a null row on.
                if (AdminGridRowPtr row = rowAtProxy(idx))
                    emit chipCloseClicked(row, code);
            });
            connect(chips, &AdminRoomChipDelegate::addRoomClicked, this, [this](const QModelIndex& idx, QPoint at) {
                if (AdminGridRowPtr row = rowAtProxy(idx))
                    emit addRoomClicked(row, at);
            });
            d = chips;
        } else if (c.kind == AdminGridColumn::Kind::select) {
            d = new AdminSelectDelegate(c.options, c.gridStyle(), this);
        } else {
            d = new AdminCellDelegate(c.gridStyle(), this);
        }
        if (d) {
            m_view->setItemDelegateForColumn(i, d);
            if (m_frozen)
                m_frozen->setItemDelegateForColumn(i, d);
            m_delegates << d;
        }
    }
    m_header->setFilterable(filterable);
}

void AdminDataGrid::fitColumns(const QString& roomTitleWord) {
    const AdminGridColumns& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        // The column whose title contains the given word gets three default section widths instead
        // of a fitted one; with a default of 100 that is 300.
        if (cols.at(i).title.contains(roomTitleWord)) {
            m_view->setColumnWidth(i, m_view->horizontalHeader()->defaultSectionSize() * 3);
        } else {
            autoFitColumn(i);
        }
    }
    syncFrozenColumns();
}

void AdminDataGrid::autoFitColumn(int logical) {
    m_view->resizeColumnToContents(logical);
    const QFontMetrics fm(QFont(font().family(), -1, QFont::Bold));
    // The same size and weight that paintSection uses for titles, so the measured width is the
    // drawn one.
    QFont bold;
    bold.setPixelSize(12);
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(m_model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()) +
                      (logical == 0 ? 44 : 24);
    // The fitted width plus 12 competes with the title plus its margin, and the larger wins:
    // contents of 80 and a title of 50 give max(92, 74) = 92. The first column's margin is 44
    // instead of 24 to make room for its check box.
    m_view->setColumnWidth(logical, std::max(m_view->columnWidth(logical) + 12, title));
    Q_UNUSED(fm);
}

AdminGridRowPtr AdminDataGrid::rowAtProxy(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid())
        return nullptr;
    // Sorting and filtering change row numbers, so the first row on screen may be row 7 of the
    // model. An index that does not belong to the proxy is taken as a model index already.
    const QModelIndex source = proxyIndex.model() == m_proxy ? m_proxy->mapToSource(proxyIndex) : proxyIndex;
    return m_model->rowAt(source.row());
}

void AdminDataGrid::hideColumn(int logical) {
    m_view->setColumnHidden(logical, true);
    syncFrozenColumns();
}

void AdminDataGrid::showColumnMenu(int logical, QPoint globalPosition) {
    // Also catches -1, which the header reports for a point past the last section.
    if (logical < 0 || logical >= m_model->columns().size() || !m_model->columns().at(logical).hasMenu)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("adminColumnMenu"));
    // Freezing counts by position on screen, not by column number, because sections can be moved.
    const int visual = m_header->visualIndex(logical);
    // Columns left of the last frozen one count as frozen too. Choosing Unfreeze on any of them
    // releases the whole group.
    const bool frozen = m_frozenThrough >= visual;
    menu.addAction(frozen ? QStringLiteral("Unfreeze") : QStringLiteral("Freeze"), this,
                   [this, frozen, visual] { freezeThrough(frozen ? -1 : visual); });
    menu.addAction(QStringLiteral("Auto fit"), this, [this, logical] { autoFitColumn(logical); });
    menu.addAction(QStringLiteral("Hide"), this, [this, logical] { hideColumn(logical); });
    QMenu* set = menu.addMenu(QStringLiteral("Set columns"));
    for (int i = 0; i < m_model->columns().size(); ++i) {
        QAction* a = set->addAction(m_model->columns().at(i).title);
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(i));
        // Connected after setChecked, so setting the initial tick does not itself show or hide a
        // column.
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            m_view->setColumnHidden(i, !on);
            syncFrozenColumns();
        });
    }
    menu.addAction(QStringLiteral("Filter"), this, [this, logical] {
        // A column without a filter field gives null, and then the action does nothing.
        if (QLineEdit* e = m_header->filterEdit(logical))
            e->setFocus();
    });
    // The menu is a local object; exec blocks until it closes, so the actions run while it still
    // exists.
    menu.exec(globalPosition);
}

void AdminDataGrid::freezeThrough(int visual) {
    // Stored before the overlay is synchronized, since syncFrozenColumns reads it.
    m_frozenThrough = visual;
    if (visual < 0) {
        // Deleting the overlay also ends its scroll bar connections. The pointer must be cleared
        // because the other methods use it to tell whether anything is frozen.
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (!m_frozen) {
        // The overlay: the same model and selection, showing the frozen columns above the scrolled ones.
        m_frozen = new QTableView(m_view);
        m_frozen->setObjectName(QStringLiteral("adminGridFrozen"));
        m_frozen->setHorizontalHeader(new AdminFilterHeader(false, m_frozen));
        m_frozen->setModel(m_proxy);
        // Must follow setModel, which installs a new selection model of its own. Sharing one keeps
        // the current cell and highlight the same in both tables.
        m_frozen->setSelectionModel(m_view->selectionModel());
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setDefaultSectionSize(30);
        // Keyboard focus stays with the main table, whose keyPressEvent handles Enter.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_frozen->setEditTriggers(m_view->editTriggers());
        m_frozen->setStyleSheet(QStringLiteral("QTableView{gridline-color:#E0E0E0;background:white;border:none;"
                                               "border-right:2px solid #BABABA;selection-background-color:"
                                               "rgba(110,169,230,60);selection-color:black;}"));
        // applyColumns has already run, so the overlay takes over the delegates in use; later runs
        // update both tables.
        for (int i = 0; i < m_model->columnCount(); ++i)
            if (QAbstractItemDelegate* d = m_view->itemDelegateForColumn(i))
                m_frozen->setItemDelegateForColumn(i, d);
        // The two scroll bars drive each other. This does not loop, because setValue with an
        // unchanged value emits nothing.
        connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, m_view->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Dragging a column edge in the main header must change the overlay's column as well.
        connect(m_header, &QHeaderView::sectionResized, this, [this] { syncFrozenColumns(); });
        m_frozen->show();
    }
    syncFrozenColumns();
}

void AdminDataGrid::syncFrozenColumns() {
    // Callers such as fitColumns and hideColumn run whether or not anything is frozen, so having
    // no overlay is a normal case.
    if (!m_frozen)
        return;
    for (int logical = 0; logical < m_model->columnCount(); ++logical) {
        const int visual = m_header->visualIndex(logical);
        // With m_frozenThrough at 1, the columns at positions 0 and 1 show unless they are hidden
        // in the main table.
        m_frozen->setColumnHidden(logical, visual > m_frozenThrough || m_view->isColumnHidden(logical));
        m_frozen->setColumnWidth(logical, m_view->columnWidth(logical));
    }
    // Placed last, since the overlay's width is the sum of the columns left visible above.
    placeFrozen();
}

void AdminDataGrid::placeFrozen() {
    if (!m_frozen)
        return;
    int width = 0;
    for (int logical = 0; logical < m_model->columnCount(); ++logical)
        if (!m_frozen->isColumnHidden(logical))
            width += m_view->columnWidth(logical);
    // The 2 extra pixels hold the border on the overlay's right edge. It starts inside the main
    // table's frame and covers header and viewport together.
    m_frozen->setGeometry(m_view->frameWidth(), m_view->frameWidth(), width + 2,
                          m_view->viewport()->height() + m_header->height());
    // A changed height or a newly made overlay may leave the scroll position behind, so it is
    // copied again.
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

void AdminDataGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so it has to be resized by hand along with the grid.
    placeFrozen();
}
