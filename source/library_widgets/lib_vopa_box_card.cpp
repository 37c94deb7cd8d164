/*
 * Paints box cards and received-box cards and turns mouse input into their callbacks and menus.
 * BoxCardSurface holds the shared part: it draws the current model and pictures, loads the
 * pictures in coroutines, and tells tap, long press and right click apart before passing them to
 * the card. A rebuild stores the inputs in the state, derives the paint model from it and only
 * then asks for pictures, since the thumbnail's size comes from the model. Choices in a box card's
 * menu run through vopaBoxCardAct, which changes the box and asks for a redraw.
 */
#include "library_widgets/lib_vopa_box_card.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "platform/vopa_image_source.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kLongPressMs = 500;

// Rounds up so that a fractional size is not cut off: 120.2 by 80 becomes 121 by 80.
QSize ceilSize(double w, double h) { return QSize(int(std::ceil(w)), int(std::ceil(h))); }

// Loads a picture into the card's pictures and repaints; an empty address asks nothing.
template <typename Card>
QCoro::Task<void> loadPicture(QPointer<Card> card, QString url, QSize shown, bool thumbnail) {
    VopaImageSource* source = VopaImageSource::instance();
    QImage image;
    if (source && !url.isEmpty()) {
        try {
            image = co_await source->loadImageAt(url, shown);
        } catch (...) {
            // A failed load goes on with a null image, so the card still leaves its loading state.
            image = QImage();
        }
    }
    // The card may have been deleted while the picture was loading; the QPointer is null then.
    if (!card)
        co_return;
    card->pictureArrived(thumbnail, image);
}

// The word "default" stands for no picture, like an empty address; the empty result keeps
// loadPictures from asking for one.
QString ownerPictureUrl(const UserPtr& user) {
    if (!user || user->userimagethumb.isEmpty() || user->userimagethumb == QLatin1String("default"))
        return {};
    return user->userimagethumb;
}

void showRefusal(QPointer<QWidget> context, const QString& text) {
    showVopaSnackMessage(context.data(), text);
}

} // namespace

// ---- the menu actions ----

QCoro::Task<bool> vopaBoxCardAct(BoxMenuEntry entry, BoxMainPtr box, QPointer<QWidget> context,
                                 std::function<void()> onOpen) {
    // The menu closes whatever comes of the action. The arguments are held by value, since the
    // coroutine can go on after the call that started it has returned.
    vopaContextMenu().close();
    if (!box)
        co_return false;
    using A = BoxMenuEntry::Action;
    // Opening comes before the owner check, so it works on other people's boxes too; it reports
    // true even without a handler.
    if (entry.action == A::open) {
        if (onOpen)
            onOpen();
        co_return true;
    }
    // Everything else changes the box: its owner's only.
    if (!isMyCode(box->usercode))
        co_return false;
    try {
        if (entry.action == A::copy) {
            // The pool update is awaited before the redraw is asked for, and both happen whether
            // or not the copy was saved; the result only decides about the message and the return
            // value.
            const bool saved = co_await box->duplicateSaved();
            const QString me = VOPA_INTERFACE_INSTANCE.signedInUser().userCode;
            co_await updateBoxPool(box->groupcode, me);
            BOX_INTERFACE_INSTANCE.boxRedraw();
            if (!saved)
                showRefusal(context, QStringLiteral("복제하지 못했습니다"));
            co_return saved;
        }
        // Open and copy have already returned, so whatever is not a removal is a change to the
        // entry's new type.
        const bool taken = entry.action == A::remove ? co_await box->updateDel_yn() : co_await box->updateType(entry.newType);
        if (!taken) {
            showRefusal(context, entry.action == A::remove ? QStringLiteral("삭제하지 못했습니다")
                                                           : QStringLiteral("변경하지 못했습니다"));
            co_return false;
        }
        BOX_INTERFACE_INSTANCE.boxRedraw();
        co_return true;
    } catch (...) {
        // Exceptions become a message and false here, because showMenu starts this coroutine
        // without awaiting it and has nobody to pass them to.
        showRefusal(context, QStringLiteral("변경하지 못했습니다"));
        co_return false;
    }
}

// ---- the shared surface ----

BoxCardSurface::BoxCardSurface(bool phone, QWidget* parent) : QWidget(parent), m_phone(phone) {
    setAttribute(Qt::WA_Hover, !phone);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Fires while the button is still held. The flag is set first so that the release that follows
    // is not taken for a tap as well.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        longPressed(m_pressGlobal);
    });
}

// Compares with the addresses last asked for, so a rebuild with the same ones keeps the pictures
// without loading again. The address is noted before the load starts, so a failed one is not
// retried until the address changes.
void BoxCardSurface::loadPictures(const QString& thumb, const QString& face) {
    if (thumb != m_loadedThumbnail) {
        m_loadedThumbnail = thumb;
        m_pictures.thumbnail = QPixmap();
        m_pictures.thumbnailLoading = !thumb.isEmpty();
        if (!thumb.isEmpty()) {
            // The size is asked for in device pixels: a card 160 wide with a base width of 100,
            // scale 1 and a pixel ratio of 2 asks for 320 by 200.
            const QSize shown = (QSizeF(boxCardWidth(m_model), m_model.baseWidth * m_model.scale) * devicePixelRatioF()).toSize();
            loadPicture(QPointer<BoxCardSurface>(this), thumb, shown, true);
        }
    }
    if (face != m_loadedOwner) {
        m_loadedOwner = face;
        m_pictures.ownerPicture = QPixmap();
        if (!face.isEmpty())
            loadPicture(QPointer<BoxCardSurface>(this), face, QSize(96, 96), false);
    }
}

// A null image clears the picture and, for the thumbnail, ends the loading state just as a loaded
// one does.
void BoxCardSurface::pictureArrived(bool thumbnail, const QImage& image) {
    if (thumbnail) {
        m_pictures.thumbnailLoading = false;
        m_pictures.thumbnail = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    } else {
        m_pictures.ownerPicture = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    }
    update();
}

void BoxCardSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBoxCard(p, QRectF(rect()), m_model, m_pictures);
}

// The right button reports at once on the press and does not start the long-press timer, which
// belongs to the left button.
void BoxCardSurface::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        secondaryPressed(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_longPressed = false;
        m_pressGlobal = e->globalPosition().toPoint();
        m_longPress.start();
    }
}

void BoxCardSurface::mouseReleaseEvent(QMouseEvent* e) {
    // Stopped before the position is checked, so a button released outside the card cannot turn
    // into a long press later.
    m_longPress.stop();
    if (!rect().contains(e->position().toPoint()))
        return;
    // On a phone a tap means open and leads to onDoubleTap, elsewhere it leads to onTap. A hold
    // that became a long press gives neither.
    if (e->button() == Qt::RightButton)
        secondaryTapped();
    else if (e->button() == Qt::LeftButton && !m_longPressed)
        tapped(m_phone);
}

// Left empty on purpose of the event order: QWidget's own version would call mousePressEvent and
// start the long-press timer again.
void BoxCardSurface::mouseDoubleClickEvent(QMouseEvent*) {}

void BoxCardSurface::enterEvent(QEnterEvent*) {
    if (m_phone)
        return;
    // Painting reads only m_model, so the hover state shows up once the model has been derived
    // again.
    setHovered(true);
    refreshModel();
}

void BoxCardSurface::leaveEvent(QEvent*) {
    if (m_phone)
        return;
    setHovered(false);
    refreshModel();
}

// ---- box card ----

BoxCardWidget::BoxCardWidget(BoxCardInputs inputs, Callbacks callbacks, QWidget* parent, bool phone)
    : BoxCardWidget(std::make_unique<BoxCardState>(phone), std::move(inputs), std::move(callbacks), parent) {}

// The phone flag is read for the base class before the state is moved into the member; bases are
// initialised first, so the pointer is still full there.
BoxCardWidget::BoxCardWidget(std::unique_ptr<BoxCardState> state, BoxCardInputs inputs, Callbacks callbacks,
                             QWidget* parent)
    : BoxCardSurface(state->isPhone(), parent), m_state(std::move(state)), m_cb(std::move(callbacks)) {
    setObjectName(QStringLiteral("boxCardWidget"));
    rebuild(std::move(inputs));
}

void BoxCardWidget::rebuild(BoxCardInputs inputs) {
    m_state->setInputs(std::move(inputs));
    refreshModel();
    loadPictures(m_state->inputs().thumbnail, ownerPictureUrl(m_state->owner));
}

void BoxCardWidget::refreshModel() {
    m_model = boxCardPaintModel(*m_state);
    // The review form is left free for a layout to stretch; the other forms are locked to their
    // hint.
    if (m_model.form != BoxCardForm::review)
        setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize BoxCardWidget::sizeHint() const {
    // The review form asks for extra height of three quarters of its scaled base width: with a
    // base width of 200, scale 1 and a card height of 60 the hint is 60 + 150 = 210.
    if (m_model.form == BoxCardForm::review)
        return ceilSize(boxCardWidth(m_model), boxCardHeight(m_model) + m_model.baseWidth * m_model.scale * 0.75);
    return ceilSize(boxCardWidth(m_model), boxCardHeight(m_model));
}

void BoxCardWidget::showMenu(BoxMenuKind kind, QPoint globalPosition) {
    QList<ZorvPopupMenuItem> items;
    // A menu item can be chosen after the card was rebuilt or deleted. It therefore holds the card
    // weakly, and its own copies of the entry, the box and the open callback as they were when the
    // menu was shown.
    const QPointer<BoxCardWidget> self(this);
    for (const BoxMenuEntry& entry : m_state->menu(kind)) {
        ZorvPopupMenuItem item;
        item.title = entry.title;
        item.icon = entry.icon;
        BoxMainPtr box = m_state->inputs().box;
        std::function<void()> open = m_cb.onDoubleTap;
        item.onTap = [entry, box, self, open] { vopaBoxCardAct(entry, box, self.data(), open); };
        items << item;
    }
    vopaContextMenu().show(this, globalPosition, items);
}

// The position is stored on desktops too, though no menu follows there.
void BoxCardWidget::longPressed(QPoint globalPosition) {
    m_state->lastLongPress = globalPosition;
    // Menu B is the phones' only.
    if (m_state->isPhone())
        showMenu(BoxMenuKind::longPress, m_state->lastLongPress.value_or(QPoint(0, 0)));
}

void BoxCardWidget::tapped(bool open) {
    const std::function<void()>& f = open ? m_cb.onDoubleTap : m_cb.onTap;
    if (f)
        f();
}

void BoxCardWidget::secondaryTapped() {
    if (m_cb.onSecondaryTap)
        m_cb.onSecondaryTap();
}

// On a desktop the releases of both clicks count as taps, so onTap runs before and after this.
void BoxCardWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_cb.onDoubleTap)
        m_cb.onDoubleTap();
}

// ---- received-box card ----

BoxRCVCardWidget::BoxRCVCardWidget(BoxRCVCardInputs inputs, Callbacks callbacks, QWidget* parent, bool phone)
    : BoxRCVCardWidget(std::make_unique<BoxRCVCardState>(phone), std::move(inputs), std::move(callbacks), parent) {}

BoxRCVCardWidget::BoxRCVCardWidget(std::unique_ptr<BoxRCVCardState> state, BoxRCVCardInputs inputs, Callbacks callbacks,
                                   QWidget* parent)
    : BoxCardSurface(state->isPhone(), parent), m_state(std::move(state)), m_cb(std::move(callbacks)) {
    setObjectName(QStringLiteral("boxRCVCardWidget"));
    rebuild(std::move(inputs));
}

void BoxRCVCardWidget::rebuild(BoxRCVCardInputs inputs) {
    m_state->setInputs(std::move(inputs));
    refreshModel();
    loadPictures(m_state->inputs().thumbnail, ownerPictureUrl(m_state->sender));
}

// Unlike the box card, this one has no form of free size, so it is fixed to its hint each time.
void BoxRCVCardWidget::refreshModel() {
    m_model = boxCardPaintModel(*m_state);
    setFixedSize(sizeHint());
    update();
}

QSize BoxRCVCardWidget::sizeHint() const { return ceilSize(boxCardWidth(m_model), boxCardHeight(m_model)); }

// The entry's action is not read: each item closes the menu and runs onDoubleTap. The callback is
// copied into the item, so it does not depend on the card still being there.
void BoxRCVCardWidget::showMenu(QPoint globalPosition) {
    QList<ZorvPopupMenuItem> items;
    for (const BoxMenuEntry& entry : m_state->menu()) {
        ZorvPopupMenuItem item;
        item.title = entry.title;
        item.icon = entry.icon;
        std::function<void()> open = m_cb.onDoubleTap;
        item.onTap = [open] {
            vopaContextMenu().close();
            if (open)
                open();
        };
        items << item;
    }
    vopaContextMenu().show(this, globalPosition, items);
}

// Opens no menu by itself; the owner's callback decides what a long press does, and the position
// is not passed on.
void BoxRCVCardWidget::longPressed(QPoint) {
    if (m_cb.onLongPress)
        m_cb.onLongPress();
}

void BoxRCVCardWidget::tapped(bool open) {
    const std::function<void()>& f = open ? m_cb.onDoubleTap : m_cb.onTap;
    if (f)
        f();
}

void BoxRCVCardWidget::secondaryTapped() {
    if (m_cb.onSecondaryTap)
        m_cb.onSecondaryTap();
}

void BoxRCVCardWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_cb.onDoubleTap)
        m_cb.onDoubleTap();
}
