/*
 * Lets a row be dragged left to uncover what lies behind it, in two forms: one shows a pane of
 * action buttons and settles open or shut, the other reports a dismissal once dragged far enough.
 * Each installs itself as event filter on its content's widgets, turns presses and moves into a
 * pixel offset, and swallows the release of a drag so that the content does not take it as a tap.
 * Drags and animations both go through setOffset, which places the content. Rows of one group
 * close each other through weak pointers.
 */
#include "library_widgets/lib_vopa_slidable.h"

#include "library_widgets/lib_vopa_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

constexpr double kExtentUnit = 0.125;

struct ActionLook {
    QString icon;
    QColor background;
};

ActionLook lookOf(const QString& action, const RoomMain& room) {
    if (action == QLatin1String("mute"))
        return {room.mute ? QStringLiteral(":/icons/bell.svg") : QStringLiteral(":/icons/notifications_off.svg"),
                QColor(0x8E, 0x9A, 0xAB)};
    if (action == QLatin1String("pin"))
        return {room.pined ? QStringLiteral(":/icons/push_pin.svg") : QStringLiteral(":/icons/push_pin_outline.svg"),
                QColor(0x6E, 0xA9, 0xE6)};
    // Whatever is neither mute nor pin gets the delete look; in the lists built below that is
    // leave.
    return {QStringLiteral(":/icons/delete.svg"), QColor(0xE5, 0x39, 0x35)};
}

// An action of the pane: its colour and its icon in the middle. Painted here rather than styled:
// a style sheet per button costs every row a style sheet parse and polish.
class SlideActionButton : public QToolButton {
public:
    SlideActionButton(QColor background, QWidget* parent) : QToolButton(parent), m_background(background) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_background);
        const QSize size = iconSize();
        const QRect box(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&p, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    QColor m_background;
};

} // namespace

// Gives one to three names, pin being the one that is always there. Their order is the order of
// the buttons from left to right.
QStringList vopaChatListSlideActions(const QString& privateKind, VOPAROOMTYPE kind) {
    QStringList out;
    if (privateKind != QLatin1String("1"))
        out << QStringLiteral("mute");
    out << QStringLiteral("pin");
    if (kind == VOPAROOMTYPE::personal)
        out << QStringLiteral("leave");
    return out;
}

// Two actions take 0.125 * 3 = 0.375 of the row's width, three take 0.5.
double vopaSlideExtentRatio(int actions) { return kExtentUnit * (actions + 1); }

// An open row must stay more fully shown than a closed one needs to open. With a ratio of 0.5 and
// a 400 px row the pane is 200 px: a closed row opens from 160 px, an open one shuts below 180.
bool vopaSlideSettlesOpen(double revealed, double extentRatio, bool wasOpen) {
    return revealed >= (wasOpen ? 0.9 : 0.8) * extentRatio;
}

void VopaSlidableGroup::opened(QWidget* row) { closeAll(row); }

void VopaSlidableGroup::add(QWidget* row) {
    // Destroyed rows leave null pointers behind; clearing them on each add keeps the list from
    // growing as rows are replaced.
    m_rows.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    m_rows << row;
}

// The cast gives null for a destroyed row and for a widget of another class, so both are passed
// over. Rows that are already shut are left alone.
void VopaSlidableGroup::closeAll(QWidget* except) {
    for (const QPointer<QWidget>& w : std::as_const(m_rows))
        if (auto* row = qobject_cast<VopaChatListSlidableWraper*>(w.data()); row && row != except && row->isOpen())
            row->close();
}

VopaChatListSlidableWraper::VopaChatListSlidableWraper(int openIndex, int index, QWidget* card,
                                                       std::function<void(int)> onSlideChanged,
                                                       std::function<void()> onLeave, std::function<void()> onMute,
                                                       std::function<void()> onPin, RoomMainPtr room,
                                                       VOPAROOMTYPE kind, VopaSlidableGroup* group, QWidget* parent)
    : QWidget(parent), m_openIndex(openIndex), m_index(index), m_card(card),
      m_onSlideChanged(std::move(onSlideChanged)), m_group(group) {
    setObjectName(QStringLiteral("VopaChatListSlidableWraper"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The room and the card must not be null, as both are used here unchecked. The room's state is
    // read once, for the icons below.
    const RoomMain& r = *room;
    m_roomcode = r.roomCode;
    setProperty("roomcode", m_roomcode);
    m_actions = vopaChatListSlideActions(r.privateType, kind);

    for (const QString& action : std::as_const(m_actions)) {
        const ActionLook look = lookOf(action, r);
        m_actionSpecs.append({action, look.icon, look.background,
                              action == QLatin1String("mute")  ? onMute
                              : action == QLatin1String("pin") ? onPin
                                                               : onLeave});
    }
    // The row becomes the card's parent and places it by hand in setOffset; there is no layout.
    card->setParent(this);
    card->raise();
    watch(card);
    if (m_group)
        m_group->add(this);
}

// Builds the action pane on first need, so a row that is never moved costs no buttons. Later calls
// return at once.
void VopaChatListSlidableWraper::ensurePane() {
    if (m_pane)
        return;
    m_pane = new QWidget(this);
    m_pane->setObjectName(QStringLiteral("slideActionPane"));
    m_pane->hide();
    auto* row = new QHBoxLayout(m_pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Action& action : std::as_const(m_actionSpecs)) {
        auto* b = new SlideActionButton(action.background, m_pane);
        b->setObjectName(QStringLiteral("slideAction_") + action.name);
        b->setAccessibleName(action.name);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setIconSize(QSize(24, 24));
        b->setIcon(QIcon(vopaTintedSvg(action.icon, Qt::white, QSize(24, 24), 2.0)));
        b->setProperty("icon", action.icon);
        connect(b, &QToolButton::clicked, this, [this, run = action.run] {
            // The row is already shut, at offset 0 and without animation, when the action runs.
            close(false);
            if (run)
                run();
        });
        row->addWidget(b, 1);
        m_buttons << b;
    }
    // The pane's left edge sits on the card's right edge, so it starts outside the row when the
    // offset is 0.
    m_pane->setGeometry(width() - m_offset, 0, paneWidth(), height());
    // Under the card, as it was made first.
    m_pane->lower();
}

// Asking for the buttons builds the pane, so a row that has never moved has them too.
QList<QToolButton*> VopaChatListSlidableWraper::actionButtons() {
    ensurePane();
    return m_buttons;
}

QVariantAnimation* VopaChatListSlidableWraper::animation() {
    if (!m_anim) {
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(150);
        // Each step goes through setOffset, so an animated move gets the same clamping and
        // geometry as a drag.
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toInt()); });
    }
    return m_anim;
}

QSize VopaChatListSlidableWraper::sizeHint() const { return m_card->sizeHint(); }
QSize VopaChatListSlidableWraper::minimumSizeHint() const { return m_card->minimumSizeHint(); }

int VopaChatListSlidableWraper::paneWidth() const { return int(width() * extentRatio()); }

// Mouse events go to the innermost widget under the pointer, not to the row, so the filter has to
// sit on the card and on every widget nested in it at the time of the call.
void VopaChatListSlidableWraper::watch(QObject* o) {
    o->installEventFilter(this);
    for (QObject* c : o->children())
        if (c->isWidgetType())
            watch(c);
}

void VopaChatListSlidableWraper::resizeEvent(QResizeEvent*) {
    // The pane is a share of the width, so an open row needs a new offset: at a share of 0.375,
    // growing from 400 to 800 px moves it from 150 to 300. A closed row goes through setOffset as
    // well, because that is what sizes the card.
    if (m_open)
        m_offset = paneWidth();
    setOffset(m_offset);
}

void VopaChatListSlidableWraper::setOffset(int px) {
    // The offset stays between 0 and the pane's width, however far the pointer goes. At 100 in a
    // 400 px row the card starts at -100 and the pane at 300.
    m_offset = std::clamp(px, 0, std::max(0, paneWidth()));
    const int h = height();
    // Unchanged geometry is left alone: a list rebuild moves many rows whose offsets stay.
    const QRect card(-m_offset, 0, width(), h);
    if (m_card->geometry() != card)
        m_card->setGeometry(card);
    // The actions scroll in with the row.
    if (!m_pane && m_offset == 0)
        return;
    // Reached with an offset above 0 or with a pane already built, so the first real movement of a
    // row creates its pane.
    ensurePane();
    const QRect pane(width() - m_offset, 0, paneWidth(), h);
    if (m_pane->geometry() != pane)
        m_pane->setGeometry(pane);
    // isHidden() tells the pane's own flag, not whether the row is on screen, so the comparison
    // also holds while the list is hidden.
    if (m_pane->isHidden() == (m_offset > 0))
        m_pane->setVisible(m_offset > 0);
}

void VopaChatListSlidableWraper::settleTo(int px) {
    if (m_anim)
        m_anim->stop();
    // A row that is not on screen jumps to its place; the final offset holds as soon as the call
    // returns.
    if (!isVisible()) {
        setOffset(px);
        return;
    }
    QVariantAnimation* anim = animation();
    // Starts from the present offset, so a row released halfway goes on from there without a jump.
    anim->setStartValue(m_offset);
    anim->setEndValue(px);
    anim->start();
}

void VopaChatListSlidableWraper::open() {
    m_open = true;
    settleTo(paneWidth());
    // The group closes the other open rows before the callback hears of this one.
    if (m_group)
        m_group->opened(this);
    _onActionSlideNotification(m_index);
}

// Unlike open(), this does not call the slide callback.
void VopaChatListSlidableWraper::close(bool animated) {
    m_open = false;
    if (animated)
        settleTo(0);
    else {
        if (m_anim)
            m_anim->stop();
        setOffset(0);
    }
}

void VopaChatListSlidableWraper::_onActionSlideNotification(int index) {
    m_openIndex = index;
    if (m_onSlideChanged)
        m_onSlideChanged(index);
}

// Sees the events of the card and its nested widgets before they do; returning true withholds an
// event from them. Presses and plain taps pass through, so the card's own controls keep working.
bool VopaChatListSlidableWraper::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // Any left press here closes the other rows of the group, whether or not a drag follows.
        if (m_group)
            m_group->closeAll(this);
        m_pressed = true;
        m_dragging = false;
        // Taken in the row's coordinates: the watched widgets each have their own, and the card
        // moves under the pointer during a drag.
        m_pressPos = mapFromGlobal(e->globalPosition().toPoint());
        // A drag goes on from here: with an open row at 150, moving 40 px right gives 150 - 40 =
        // 110.
        m_pressOffset = m_offset;
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = mapFromGlobal(e->globalPosition().toPoint());
        const int dx = pos.x() - m_pressPos.x();
        // The move must reach the drag distance and be more sideways than vertical, so a vertical
        // scroll is not taken for a drag. With a distance of 10, a move of (12, 5) starts one and
        // (12, 20) does not. Once started, it stays a drag until the release.
        if (!m_dragging && std::abs(dx) >= QApplication::startDragDistance() && std::abs(dx) > std::abs(pos.y() - m_pressPos.y()))
            m_dragging = true;
        if (m_dragging) {
            // A settling animation still running would overwrite the dragged offset.
            if (m_anim)
                m_anim->stop();
            setOffset(m_pressOffset - dx);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            break;
        // Cleared first: a release the card ignores travels up through watched parents, and there
        // it must not be handled again.
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // m_open still holds the state from before the drag, which chooses the threshold.
            const double shown = width() > 0 ? double(m_offset) / width() : 0.0;
            if (vopaSlideSettlesOpen(shown, extentRatio(), m_open))
                open();
            else
                close();
            return true; // a drag is no tap
        }
        if (m_open) {
            close();
            return true; // a tap on an open row closes it
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dismiss row ----

VopaSlidableDismissRow::VopaSlidableDismissRow(QWidget* child, std::function<void()> onDismissed, QWidget* parent)
    : QWidget(parent), m_child(child), m_onDismissed(std::move(onDismissed)) {
    setObjectName(QStringLiteral("VopaSlidableDismissRow"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    child->setParent(this);
    watch(child);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toInt()); });
}

// Size questions go to the child, so the row gets the height its content needs; the offset shifts
// the child only sideways.
bool VopaSlidableDismissRow::hasHeightForWidth() const { return m_child->hasHeightForWidth(); }
int VopaSlidableDismissRow::heightForWidth(int width) const { return m_child->heightForWidth(width); }
QSize VopaSlidableDismissRow::sizeHint() const { return m_child->sizeHint(); }
QSize VopaSlidableDismissRow::minimumSizeHint() const { return m_child->minimumSizeHint(); }

void VopaSlidableDismissRow::watch(QObject* o) {
    o->installEventFilter(this);
    for (QObject* c : o->children())
        if (c->isWidgetType())
            watch(c);
}

// The offset is kept in pixels and cut to the new width.
void VopaSlidableDismissRow::resizeEvent(QResizeEvent*) { setOffset(m_offset); }

void VopaSlidableDismissRow::setOffset(int px) {
    m_offset = std::clamp(px, 0, std::max(0, width()));
    const QRect r(-m_offset, 0, width(), height());
    if (m_child->geometry() != r)
        m_child->setGeometry(r);
    // The uncovered strip is painted by this widget itself, so a new offset needs a repaint.
    update();
}

void VopaSlidableDismissRow::paintEvent(QPaintEvent*) {
    if (m_offset <= 0)
        return;
    QPainter p(this);
    const QRect pane(width() - m_offset, 0, m_offset, height());
    p.fillRect(pane, QColor(0xF4, 0x43, 0x36));
    const QPixmap icon = vopaTintedSvg(QStringLiteral(":/icons/delete.svg"), Qt::white, QSize(24, 24), devicePixelRatioF());
    // The icon keeps its place 20 px from the right edge and appears once the strip has reached
    // it: in a 400 px row x is 356, so from an offset of 44.
    const int x = width() - 20 - 24;
    if (x >= pane.left())
        p.drawPixmap(QRect(x, (height() - 24) / 2, 24, 24), icon);
}

// Slides the content fully out and then reports. The flag makes later calls do nothing, so the
// callback runs at most once.
void VopaSlidableDismissRow::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_anim->stop();
    auto report = [this] {
        if (m_onDismissed)
            m_onDismissed();
    };
    // A hidden row skips the animation and reports before this call returns.
    if (!isVisible()) {
        setOffset(width());
        report();
        return;
    }
    m_anim->setStartValue(m_offset);
    m_anim->setEndValue(width());
    // Connected for this run alone; the same animation also slides a row back to 0, and that must
    // not report.
    connect(m_anim, &QVariantAnimation::finished, this, report, Qt::SingleShotConnection);
    m_anim->start();
}

bool VopaSlidableDismissRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // The row's content rebuilds its parts: new ones take part in the drag too.
        QObject* c = static_cast<QChildEvent*>(event)->child();
        // Parts added later to the new widget are found in the same way, as it is now filtered
        // too. Installing the filter again on a watched widget does not deliver events twice.
        if (c && c->isWidgetType())
            watch(c);
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A dismissed row takes no new press, so its slide out is not interrupted by another drag.
        if (e->button() != Qt::LeftButton || m_dismissed)
            break;
        m_pressed = true;
        m_dragging = false;
        m_pressPos = mapFromGlobal(e->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = mapFromGlobal(e->globalPosition().toPoint());
        const int dx = pos.x() - m_pressPos.x();
        // Only a move to the left starts a drag here: with a distance of 10, going 15 px right
        // starts nothing.
        if (!m_dragging && dx <= -QApplication::startDragDistance() && std::abs(dx) > std::abs(pos.y() - m_pressPos.y()))
            m_dragging = true;
        if (m_dragging) {
            m_anim->stop();
            // Counted from the press point: 60 px left gives dx = -60 and an offset of 60. Moving
            // back past that point is clamped to 0.
            setOffset(-dx);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            break;
        m_pressed = false;
        if (!m_dragging)
            break;
        m_dragging = false;
        // The width test keeps the division from a zero width; such a row slides back instead.
        if (width() > 0 && double(m_offset) / width() >= dismissThreshold) {
            dismiss();
        } else {
            m_anim->stop();
            m_anim->setStartValue(m_offset);
            m_anim->setEndValue(0);
            m_anim->start();
        }
        return true; // a drag is no tap
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
