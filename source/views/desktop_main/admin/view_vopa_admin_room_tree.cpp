/*
 * Draws the administration page's room tree and turns mouse input on it into taps, menus and
 * sheets. The panel's refresh compares what the state holds with what was last built and, on a
 * difference, builds a new tree of nodes whose content functions create the rows. Rows measure
 * their texts once when constructed and paint from those results, asking the shared picture cache
 * for their thumbnail on each paint. Gestures reach the panel through function members; a left
 * press stores its position in the state, and the long press that may follow opens its menu there.
 * The tree is missing until the first refresh, so the row lookups return null or empty lists
 * before it.
 */
#include "views/desktop_main/admin/view_vopa_admin_room_tree.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "platform/vopa_image_source.h"
#include "src/tree_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

// Sizes in logical pixels, used both where rows measure themselves and where they paint. Changing
// a number in only one of the two places would shift the text or cut it off.
constexpr int kRoomPicture = 32;
constexpr int kMemberPicture = 30;
// With a picture of 30 this leaves 7 above and below it, so its middle lies at 22, next to the
// guide tick that the last member draws at 23.5.
constexpr int kMemberRowHeight = 44;
constexpr int kNameWidth = 168;

const QColor kGuide(0x9E, 0x9E, 0x9E);

// A picture clipped to a rounded square, with a faint shadow; an empty square when there is none.
void drawPicture(QPainter& p, const QRectF& box, double radius, const QPixmap& picture, double shadowAlpha) {
    // The save and restore pair keeps the clip, brush and antialiasing away from the caller, whose
    // later text and lines are painted with its own settings.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The alpha is a quarter of the given strength and is truncated: 0.4 gives 25 and 0.5 gives 31
    // out of 255.
    p.setBrush(QColor(0, 0, 0, int(255 * shadowAlpha * 0.25)));
    // The shadow has to be drawn before the clip is set. It reaches half a pixel past the box on
    // three sides and one pixel below, and the clip would cut that rim off.
    p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 1.0), radius, radius);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    p.fillRect(box, QColor(0xF4, 0xF4, 0xF4));
    if (!picture.isNull())
        vopaDrawCover(p, box, picture);
    p.restore();
}

// At most two lines within `width`, the second elided.
QStringList twoLines(const QString& text, const QFontMetrics& fm, int width) {
    // The result has at least one line, even for an empty text, so callers may use last() on it
    // without checking.
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    // Finds the longest prefix that fits, breaking between characters rather than words. If 20
    // characters fit, n stops at 20, the first line is those 20 and the rest is elided. Starting
    // at 1 puts something on the first line even when a single character is wider than the width.
    int n = 1;
    while (n < text.size() && fm.horizontalAdvance(text.left(n + 1)) <= width)
        ++n;
    return {text.left(n), fm.elidedText(text.mid(n), Qt::ElideRight, width)};
}

// A row takes the width of its line, so rows of different lengths all start at the left.
void leftAligned(QWidget* row, int width, int height) {
    // The minimum width makes the scroll area offer a horizontal scroll bar instead of squeezing a
    // long row, while the expanding policy lets a short row fill the column, so its gestures work
    // across the full width.
    row->setMinimumWidth(width);
    row->setFixedHeight(height);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Measuring and painting both take their fonts from here and must pass the same size, weight and
// italic flag; otherwise the stored widths no longer match the drawn text.
QFont treeFont(int size, QFont::Weight weight = QFont::Normal, bool italic = false) {
    QFont f = vopaFont(size, weight);
    f.setItalic(italic);
    return f;
}

} // namespace

// ---- pictures ----

AdminTreePictures::AdminTreePictures(QObject* parent) : QObject(parent) {}

// Called from the rows' paint events, so it must return at once: it hands back whatever the entry
// holds and leaves the loading to a coroutine. The entry is inserted before the request starts,
// which is what keeps later paints from asking again.
QPixmap AdminTreePictures::picture(const QString& url, QWidget* requester) {
    if (url.isEmpty())
        return {};
    auto it = m_entries.find(url);
    if (it == m_entries.end()) {
        it = m_entries.insert(url, Entry{});
        VopaImageSource* source = VopaImageSource::instance();
        if (!source)
            return {};
        // The flag and both counters are set before the coroutine starts. The coroutine runs at
        // once up to its first suspension and could reach arrived() during the call; setting the
        // flag afterwards would then leave the entry loading for good.
        it->loading = true;
        ++m_requests;
        ++m_pending;
        // The values are passed as parameters, not captured, because parameters are copied into
        // the coroutine frame while the lambda object itself is gone after this statement. The
        // QPointer turns null if the cache is destroyed during the load, and the result is then
        // dropped.
        [](QPointer<AdminTreePictures> self, VopaImageSource* source, QString url) -> QCoro::Task<void> {
            const QImage image = co_await source->loadImageAt(url, QSize(64, 64));
            if (self)
                self->arrived(url, image);
        }(this, source, url);
        // Looked up afresh because other code may have run during the call above, and an iterator
        // into a QHash does not survive a change that rehashes it.
        it = m_entries.find(url);
    }
    if (it == m_entries.end())
        return {};
    // A row that paints several times during the load is listed several times. That costs little,
    // since Qt merges repeated update() calls into one paint.
    if (it->loading && requester)
        it->waiting.append(requester);
    return it->pixmap;
}

// Ends a request whether it succeeded or not. After a failure the entry stays with a null pixmap
// and is no longer loading, so later calls get the empty square without a new request.
void AdminTreePictures::arrived(const QString& url, const QImage& image) {
    --m_pending;
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    it->loading = false;
    if (!image.isNull())
        it->pixmap = QPixmap::fromImage(image);
    // The list is taken out of the entry first, which also empties it. Rows are held by QPointer
    // because a rebuild of the tree can delete them while their picture is still loading.
    const QList<QPointer<QWidget>> waiting = std::exchange(it->waiting, {});
    for (const QPointer<QWidget>& w : waiting)
        if (w)
            w->update();
}

// ---- gestures ----

AdminGestureWidget::AdminGestureWidget(QWidget* parent) : QWidget(parent) {
    // One hold gives one long press. When the timer fires it clears m_pressed before calling the
    // handler, so the release that follows does not count as a tap as well.
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_longFired = true;
        m_pressed = false;
        if (onLongPress)
            onLongPress();
    });
}

// Accepting the press is what brings the matching move and release events to this widget; an
// ignored press goes on to the parent. A row with its own right-button handler therefore keeps the
// tree area's menu from opening too.
void AdminGestureWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::RightButton && onSecondaryTap) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && (onTap || onLongPress || onLongPressDown)) {
        event->accept();
        m_pressed = true;
        m_longFired = false;
        m_pressAt = global;
        // The timer runs only when there is a long-press handler. Without one, a left press held
        // for any length still ends as a tap.
        if (onLongPress)
            m_hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        // Runs on the press itself, ahead of any long press, so handlers can store the position
        // that onLongPress, which gets no argument, reads later.
        if (onLongPressDown)
            onLongPressDown(global);
        return;
    }
    event->ignore();
}

// Qt delivers the second press of a quick pair as a double click. Treating it as a press makes two
// fast clicks two taps instead of losing the second.
void AdminGestureWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Movement beyond the drag distance cancels both the tap and the pending long press. The distance
// is the sum of both axes: with a limit of 10, a move by 6 and 5 cancels, one by 5 and 5 does not.
void AdminGestureWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && (event->globalPosition().toPoint() - m_pressAt).manhattanLength() >
                         QGuiApplication::styleHints()->startDragDistance()) {
        m_pressed = false;
        m_hold.stop();
    }
    event->ignore();
}

void AdminGestureWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The secondary tap fires on release and only inside the widget, so dragging off the row
    // before letting go cancels it.
    if (event->button() == Qt::RightButton && onSecondaryTap) {
        event->accept();
        if (rect().contains(event->position().toPoint()))
            onSecondaryTap(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Read before the flags are cleared below. The handler runs last, once the press state is
        // reset and the timer stopped, so it starts from a finished gesture.
        const bool tap = m_pressed && !m_longFired;
        m_pressed = false;
        m_hold.stop();
        if (tap && onTap && rect().contains(event->position().toPoint())) {
            event->accept();
            onTap();
            return;
        }
    }
    event->ignore();
}

// ---- rows ----

AdminTreeRootRow::AdminTreeRootRow(const QString& text, QWidget* parent) : AdminGestureWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("adminTreeRootRow"));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    const QFontMetrics fm(treeFont(14));
    // The text starts at 30, to the right of the icon, and 12 remain after it: a text 150 wide
    // gives a row of 192.
    leftAligned(this, 30 + fm.horizontalAdvance(m_text) + 12, 36);
}

void AdminTreeRootRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(2, (height() - 20) / 2,
                 vopaTintedSvg(QStringLiteral(":/icons/view_list.svg"), QColor(0x50, 0x50, 0x50), QSize(20, 20),
                               devicePixelRatioF()));
    p.setFont(treeFont(14));
    p.setPen(QColor(0x2C, 0x27, 0x31));
    p.drawText(QRect(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

AdminTreeRoomRow::AdminTreeRoomRow(const RoomMainPtr& room, AdminTreePictures* pictures, QWidget* parent)
    : AdminGestureWidget(parent), m_room(room), m_pictures(pictures) {
    setObjectName(QStringLiteral("adminTreeRoomRow"));
    setCursor(Qt::PointingHandCursor);
    m_url = room->roomThumbUrl;
    m_name = room->roomName;
    m_rate = involvement_rate_widgt(room->members);
    // An empty m_count doubles as the mark of a room without members: emptyRoom() tests it, and
    // through it the name becomes italic and red. It must be set before layoutTexts(), which picks
    // the font to measure with by it.
    if (!room->members.isEmpty()) {
        m_count = QStringLiteral(" (") + QString::number(room->members.size()) +
                  getLocalizedLabel(QStringLiteral("people_count_unit"));
        m_closing = QStringLiteral(") ");
    } else {
        m_closing = QStringLiteral(" ");
    }
    setAccessibleName(m_name + m_count + m_rate.text + m_closing);
    layoutTexts();
}

// Splits the name and derives the row's size from it. The count, rate and closing stand behind the
// last name line, so the width is the larger of the widest name line and the last line plus that
// suffix. Lines of 168 and 40 with a suffix of 60 compare 168 with 100, giving 32 + 10 + 168 + 8 =
// 218.
void AdminTreeRoomRow::layoutTexts() {
    const QFontMetrics name(treeFont(14, QFont::Normal, emptyRoom()));
    const QFontMetrics small(treeFont(12));
    const QFontMetrics rate(treeFont(12, QFont::Medium));
    m_nameLines = twoLines(m_name, name, kNameWidth);
    const int suffix = small.horizontalAdvance(m_count) + rate.horizontalAdvance(m_rate.text) +
                       small.horizontalAdvance(m_closing);
    int widest = 0;
    for (const QString& l : std::as_const(m_nameLines))
        widest = std::max(widest, name.horizontalAdvance(l));
    const int last = name.horizontalAdvance(m_nameLines.last()) + suffix;
    m_width = kRoomPicture + 10 + std::max(widest, last) + 8;
    const int textHeight = name.lineSpacing() * int(m_nameLines.size());
    // The picture plus 10 is the least height, so a one-line row is normally 42 high; two lines
    // that need more than 32 make it grow.
    leftAligned(this, m_width, std::max(kRoomPicture + 10, textHeight + 10));
}

// The height is the one layoutTexts() fixed, so the hint is meaningful only after the constructor
// has called it.
QSize AdminTreeRoomRow::sizeHint() const { return QSize(m_width, height()); }

void AdminTreeRoomRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - kRoomPicture) / 2.0, kRoomPicture, kRoomPicture);
    drawPicture(p, box, 8, m_pictures ? m_pictures->picture(m_url, this) : QPixmap(), 0.4);

    const QFont nameFont = treeFont(14, QFont::Normal, emptyRoom());
    const QFontMetrics fm(nameFont);
    const int x = kRoomPicture + 10;
    // Top of the name block, centred in the row. The loop moves y one line past the last name
    // line, which is why the base line further down steps back by one line spacing.
    int y = (height() - fm.lineSpacing() * int(m_nameLines.size())) / 2;
    p.setFont(nameFont);
    p.setPen(emptyRoom() ? QColor(0xF4, 0x43, 0x36) : QColor(Qt::black));
    int end = x;
    for (const QString& l : std::as_const(m_nameLines)) {
        p.drawText(QPoint(x, y + fm.ascent()), l);
        end = x + fm.horizontalAdvance(l);
        y += fm.lineSpacing();
    }
    // The count, rate and closing follow the name's last line on its base line.
    const int base = y - fm.lineSpacing() + fm.ascent();
    const QFont small = treeFont(12);
    const QFont rateFont = treeFont(12, QFont::Medium);
    p.setFont(small);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.drawText(QPoint(end, base), m_count);
    end += QFontMetrics(small).horizontalAdvance(m_count);
    p.setFont(rateFont);
    p.setPen(m_rate.colour);
    p.drawText(QPoint(end, base), m_rate.text);
    end += QFontMetrics(rateFont).horizontalAdvance(m_rate.text);
    p.setFont(small);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.drawText(QPoint(end, base), m_closing);
}

// All texts are taken from the member here and kept, so a later change to the member shows only
// after the tree is rebuilt with new rows.
AdminTreeMemberRow::AdminTreeMemberRow(const RoomMainPtr& room, const UserPtr& member, bool isLast,
                                       AdminTreePictures* pictures, QWidget* parent)
    : AdminGestureWidget(parent), m_room(room), m_member(member), m_last(isLast), m_pictures(pictures) {
    setObjectName(QStringLiteral("adminTreeMemberRow"));
    m_url = member->userimagethumb;
    m_text = adminMemberNodeText(*member);
    setAccessibleName(m_text.nameLine);
    const QFontMetrics name(treeFont(14, QFont::Bold, m_text.temporary));
    const QFontMetrics caption(treeFont(11, QFont::Light, m_text.temporary));
    m_width = 22 + kMemberPicture + 10 +
              std::max(name.horizontalAdvance(m_text.nameLine), caption.horizontalAdvance(m_text.caption)) + 8;
    leftAligned(this, m_width, kMemberRowHeight);
}

QSize AdminTreeMemberRow::sizeHint() const { return QSize(m_width, kMemberRowHeight); }

void AdminTreeMemberRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The members of a room hang from one line that ends in a tick at the last of them.
    p.setPen(QPen(kGuide, 1));
    // The last member's vertical stops at the tick instead of running to the row's bottom, since
    // nothing follows it. The tick ends at 20.5, just short of the picture at 22. The other rows
    // draw the full height so that their lines join into one.
    if (m_last) {
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, 23));
        p.drawLine(QPointF(0.5, 23.5), QPointF(20.5, 23.5));
    } else {
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    }
    const QRectF box(22, (height() - kMemberPicture) / 2.0, kMemberPicture, kMemberPicture);
    drawPicture(p, box, 12.8125, m_pictures ? m_pictures->picture(m_url, this) : QPixmap(), 0.5);

    const QFont nameFont = treeFont(14, QFont::Bold, m_text.temporary);
    const QFont captionFont = treeFont(11, QFont::Light, m_text.temporary);
    const QFontMetrics nf(nameFont), cf(captionFont);
    const int x = 22 + kMemberPicture + 10;
    const bool caption = !m_text.caption.isEmpty();
    // Name and caption are centred as one block; without a caption the name alone is centred.
    const int total = nf.height() + (caption ? cf.height() : 0);
    int y = (height() - total) / 2;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(nameFont);
    p.setPen(m_text.temporary ? QColor(0xEE, 0x00, 0x00) : QColor(Qt::black));
    p.drawText(QPoint(x, y + nf.ascent()), m_text.nameLine);
    if (caption) {
        y += nf.height();
        p.setFont(captionFont);
        p.setPen(m_text.temporary ? QColor(0xEE, 0x75, 0x75) : QColor(0x50, 0x50, 0x50));
        p.drawText(QPoint(x, y + cf.ascent()), m_text.caption);
    }
}

// ---- the panel ----

AdminRoomTreePanel::AdminRoomTreePanel(LayoutAdminManagerViewState* state, QWidget* page)
    : QWidget(page), m_state(state), m_page(page), m_pictures(new AdminTreePictures(this)) {
    setObjectName(QStringLiteral("adminTreePanel"));
    setFixedWidth(331);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(tabBar_TreeView());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("adminTreeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The tree area is stretched to the viewport when the tree is smaller, so a right click or
    // long press on the empty space below the rows still reaches the area's handlers.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#FCFCFE;}"));
    v->addWidget(m_scroll, 1);
    auto* divider = new QWidget(this);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:#E0E0E0;"));
    divider->setFixedHeight(1);
    v->addWidget(divider);
    v->addWidget(buttonWidget_OurRoom());
}

// The title label stays empty here; refresh() fills it in.
QWidget* AdminRoomTreePanel::tabBar_TreeView() {
    m_tabs = new QWidget(this);
    m_tabs->setObjectName(QStringLiteral("adminTreeTabs"));
    m_tabs->setFixedHeight(44);
    auto* h = new QHBoxLayout(m_tabs);
    h->setContentsMargins(12, 4, 12, 0);
    auto* tab = new AdminGestureWidget(m_tabs);
    tab->setObjectName(QStringLiteral("adminTreeTab"));
    auto* th = new QVBoxLayout(tab);
    th->setContentsMargins(8, 0, 8, 0);
    th->setSpacing(0);
    auto* label = new QLabel(tab);
    m_tabTitle = label;
    label->setObjectName(QStringLiteral("adminTreeTabTitle"));
    label->setFont(treeFont(13, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color:rgba(0,0,0,222);"));
    th->addStretch(1);
    th->addWidget(label);
    th->addStretch(1);
    auto* indicator = new QWidget(tab);
    indicator->setAttribute(Qt::WA_StyledBackground);
    indicator->setStyleSheet(QStringLiteral("background:rgba(0,0,0,79);"));
    indicator->setFixedHeight(2);
    th->addWidget(indicator);
    // Captures a copy of the QPointer rather than a plain pointer, so a tap after the state is
    // gone does nothing.
    tab->onTap = [state = m_state] {
        if (state)
            state->update_BottomStatusBar();
    };
    h->addWidget(tab);
    h->addStretch(1);
    return m_tabs;
}

QWidget* AdminRoomTreePanel::buttonWidget_OurRoom() {
    auto* button = new AdminGestureWidget(this);
    m_create = button;
    button->setObjectName(QStringLiteral("adminCreateRoomButton"));
    button->setAccessibleName(QStringLiteral("우리의 방 만들기"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(48);
    auto* h = new QHBoxLayout(button);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addStretch(1);
    auto* icon = new QLabel(button);
    // Rendered at twice the logical size and scaled into the fixed 20 by 20 label, which keeps the
    // icon sharp on dense screens.
    icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/add_mono.svg"), QColor(0x50, 0x50, 0x50), QSize(20, 20), 2.0));
    icon->setFixedSize(20, 20);
    icon->setScaledContents(true);
    h->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("우리의 방 만들기"), button);
    text->setFont(treeFont(14));
    text->setStyleSheet(QStringLiteral("color:#505050;"));
    h->addWidget(text);
    h->addStretch(1);
    // On the press, not the release.
    button->onLongPressDown = [this](QPoint global) {
        // The pop-up opens up and to the left of the pointer: a press at (500, 400) puts it at
        // (400, 300).
        showOurRoomMakeAndEditDialog(ToolCmdMethod::create, global - QPoint(100, 100));
    };
    return button;
}

vopa_tree::TreeNode AdminRoomTreePanel::build_TreeNode_UserItem(const RoomMainPtr& room, const UserPtr& member, bool isLast) {
    // The rows live inside the panel, so the panel outlives every callback they hold.
    AdminRoomTreePanel* self = this;
    vopa_tree::TreeNode node;
    // A node holds a function that makes its row, not the row itself; the tree view supplies the
    // parent. Room and member are captured by value because the function outlives this call.
    node.content = [self, room, member, isLast](QWidget* parent) -> QWidget* {
        auto* row = new AdminTreeMemberRow(room, member, isLast, self->m_pictures, parent);
        row->onSecondaryTap = [self, room, member](QPoint global) {
            self->openMemberMenu(room, member, global, false);
        };
        row->onLongPressDown = [self](QPoint global) {
            if (self->m_state)
                self->m_state->lastTapPosition = global;
        };
        // Uses the position stored by the press handler above, not the pointer's present one,
        // which may have drifted within the drag distance. The cursor position is only the
        // fallback when none is stored.
        row->onLongPress = [self, room, member] {
            if (self->m_state)
                self->openMemberMenu(room, member, self->m_state->lastTapPosition.value_or(QCursor::pos()), true);
        };
        return row;
    };
    return node;
}

// Dereferences m_state without a check, so the caller must have made sure it is set, as refresh()
// does. It also points m_tree at the new view.
QWidget* AdminRoomTreePanel::build_TreeNode_Main() {
    LayoutAdminManagerViewState& s = *m_state;
    // The rows live inside the panel, so the panel outlives every callback they hold.
    AdminRoomTreePanel* self = this;
    const auto rootMenuAtPress = [self] {
        if (self->m_state)
            self->openRootMenu(self->m_state->lastTapPosition.value_or(QCursor::pos()));
    };
    const auto keepPress = [self](QPoint global) {
        if (self->m_state)
            self->m_state->lastTapPosition = global;
    };
    const auto rootMenu = [self](QPoint global) {
        self->openRootMenu(global);
    };

    QList<vopa_tree::TreeNode> rooms;
    rooms.reserve(s.ourRooms.size());
    for (const RoomMainPtr& room : std::as_const(s.ourRooms)) {
        QList<vopa_tree::TreeNode> members;
        members.reserve(room->members.size());
        // The last-member flag is fixed at build time: with three members only index 2 gets it.
        // Adding or removing a member therefore needs a rebuild for the guide line to end in the
        // right row.
        for (int i = 0; i < room->members.size(); ++i)
            members.append(build_TreeNode_UserItem(room, room->members.at(i), i == room->members.size() - 1));
        vopa_tree::TreeNode node;
        node.children = std::move(members);
        node.content = [self, room](QWidget* parent) -> QWidget* {
            auto* row = new AdminTreeRoomRow(room, self->m_pictures, parent);
            row->onTap = [self, room] {
                zorvDebugPrint(QStringLiteral("onTap: room ") + room->roomName);
                if (self->m_state)
                    self->m_state->openRoomSheet(room);
            };
            row->onSecondaryTap = [self, room](QPoint global) {
                self->openRoomMenu(room, global, false);
            };
            row->onLongPressDown = [self](QPoint global) {
                if (self->m_state)
                    self->m_state->lastTapPosition = global;
            };
            row->onLongPress = [self, room] {
                if (self->m_state)
                    self->openRoomMenu(room, self->m_state->lastTapPosition.value_or(QCursor::pos()), true);
            };
            return row;
        };
        rooms.append(std::move(node));
    }
    vopa_tree::TreeNode root;
    root.key = vopa_tree::TreeNodeKey::value(QStringLiteral("tree_main"));
    root.children = std::move(rooms);
    // The counts are turned into text once per build, which is why the number of member rows is
    // part of what refresh() compares.
    const QString rootText = adminTreeRootText(int(s.memberRows.size()), int(s.ourRooms.size()));
    root.content = [self, rootText, rootMenu, keepPress, rootMenuAtPress](QWidget* parent) -> QWidget* {
        auto* row = new AdminTreeRootRow(rootText, parent);
        row->onTap = [self] {
            zorvDebugPrint(QStringLiteral("onTap: tree_main"));
            if (self->m_state)
                self->m_state->openAllContentsSheet();
        };
        // The root row's other gestures are the tree area's.
        row->onSecondaryTap = rootMenu;
        row->onLongPressDown = keepPress;
        row->onLongPress = rootMenuAtPress;
        return row;
    };

    // Made without a parent; the scroll area takes ownership when refresh() passes it to
    // setWidget().
    auto* area = new AdminGestureWidget;
    area->setObjectName(QStringLiteral("adminTreeArea"));
    area->setAutoFillBackground(true);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Window, QColor(0xFC, 0xFC, 0xFE));
    area->setPalette(pal);
    area->onSecondaryTap = rootMenu;
    area->onLongPressDown = keepPress;
    area->onLongPress = rootMenuAtPress;
    auto* lay = new QVBoxLayout(area);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(0);
    // The controller belongs to the state, not to this view, so each rebuilt tree gets the same
    // one.
    m_tree = new vopa_tree::TreeView({root}, &s.treeController, area);
    lay->addWidget(m_tree);
    lay->addStretch(1);
    return area;
}

// The tab title is updated before the comparison because it is not part of the compared values; a
// changed title alone must not cost a rebuild.
void AdminRoomTreePanel::refresh() {
    if (!m_state)
        return;
    // The page adds its tab title when it starts, after the panel was made.
    const QString title = m_state->treeTabTitles.value(0);
    if (m_tabTitle->text() != title)
        m_tabTitle->setText(title);
    // The initial m_built has a member count of -1, which no list size equals, so the first call
    // with a state builds the tree.
    const auto now = std::make_tuple(m_state->roomGeneration(), m_state->treeGeneration(), m_state->memberRows.size());
    if (now == m_built)
        return;
    m_built = now;
    ++m_builds;
    // Read before setWidget(), which deletes the old area along with its rows and would otherwise
    // lose the scroll position.
    const int h = m_scroll->horizontalScrollBar()->value();
    const int v = m_scroll->verticalScrollBar()->value();
    m_scroll->setWidget(build_TreeNode_Main());
    // The new area needs its size before the scroll values go back, because a scroll bar clamps to
    // its range: restoring 400 when the new maximum is 250 ends at 250.
    m_scroll->widget()->adjustSize();
    m_scroll->horizontalScrollBar()->setValue(h);
    m_scroll->verticalScrollBar()->setValue(v);
}

QWidget* AdminRoomTreePanel::treeArea() const { return m_scroll->widget(); }

AdminTreeRootRow* AdminRoomTreePanel::rootRow() const {
    return m_tree ? m_tree->findChild<AdminTreeRootRow*>() : nullptr;
}

// The rows belong to the current build. The next refresh() that rebuilds deletes them, so callers
// should fetch them again instead of keeping the pointers.
QList<AdminTreeRoomRow*> AdminRoomTreePanel::roomRows() const {
    return m_tree ? m_tree->findChildren<AdminTreeRoomRow*>() : QList<AdminTreeRoomRow*>();
}

QList<AdminTreeMemberRow*> AdminRoomTreePanel::memberRows() const {
    return m_tree ? m_tree->findChildren<AdminTreeMemberRow*>() : QList<AdminTreeMemberRow*>();
}
