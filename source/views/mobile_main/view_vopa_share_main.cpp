/*
 * Lets the user pick either people or chat rooms to share with and hands the choice back to a
 * waiting coroutine. The two pickers report through callbacks: the number of checked entries
 * drives the complete button, and the selection map is resolved into users or rooms. Each way out
 * ends in closeWith(), which stores the result before emitting closed(); a screen destroyed
 * without it emits closed() from the destructor, so a waiter still wakes. pushShareScreen() shows
 * the screen, waits for that end and returns the result, where no value means the user went back.
 */
#include "views/mobile_main/view_vopa_share_main.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The phone's bar towards the other applications.
class ExternalShareBar : public QWidget {
public:
    // The tap handler is moved in and may be empty; mouseReleaseEvent() tests it before the call.
    ExternalShareBar(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("shareExternalBar"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#shareExternalBar{background:rgba(110,169,230,20);}"));
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 16, 0);
        row->setSpacing(6);
        row->addStretch(1);
        auto* text = new QLabel(getLocalizedLabel(QStringLiteral("external_app_share")), this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(vopaFont(12));
        text->setStyleSheet(QStringLiteral("color:#505050;"));
        row->addWidget(text);
        auto* icon = new QLabel(this);
        icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/upload_outline.svg"), QColor::fromRgba(0x80000000), QSize(18, 18),
                                      devicePixelRatioF()));
        row->addWidget(icon);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the bar does not count, so the user can cancel a press by dragging
        // away.
        if (rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Text for the log only. Invalid UTF-8 is replaced instead of throwing, so logging a room cannot
// interrupt the selection, and a chat without room info gives an empty line.
QString roomLine(VopaChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    return room ? QString::fromStdString(room->toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
                : QString();
}

} // namespace

// Builds the screen from top to bottom: bar, tabs, divider, pages and, for a message on a phone,
// the external bar. The message is moved into the member, so the code below reads m_message and
// not the parameter.
VopaReceiveSharingIntentView::VopaReceiveSharingIntentView(bool isChatMessage, std::optional<ChatMessage> message,
                                                           QWidget* parent)
    : QWidget(parent), m_isChatMessage(isChatMessage), m_message(std::move(message)) {
    setObjectName(QStringLiteral("VopaReceiveSharingIntentView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VopaReceiveSharingIntentView{background:white;}"));
    zorvDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _VopaReceiveSharingIntentViewState initState()"));
    hideKeyboard();

    m_tabs = new VopaTabController(2, this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    connect(&central, &VOPA_INTERFACE_PROVIDER::changed, this, [this] { update(); });
    currentScreenContext = this;

    // Sharing is limited to the current group only when a chat message was given and it carries a
    // box code.
    m_isOnlyCurrentGroup = m_isChatMessage && m_message && m_message->boxcode.has_value();
    zorvDebugPrint(QStringLiteral("isOnlyCurrentGroup: ") +
                   (m_isOnlyCurrentGroup ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(','));

    QPointer<VopaReceiveSharingIntentView> self(this);
    // The returned flag tells the picker whether completing is disabled; once the screen is gone
    // the answer is true.
    const VopaShareCountCallback onCount = [self](int count) { return self ? self->onChangedCheckSateCount(count) : true; };
    const VopaShareSelectionCallback onSelection = [self](const ojson& map) {
        if (self)
            self->onCompleteEvent(map);
    };
    // Created without a parent; the stacked widget takes ownership when they are added below.
    m_friends = new VopaShareToFriendView(m_isOnlyCurrentGroup, onCount, onSelection);
    m_rooms_view = new VopaShareToRoomView(m_message ? m_message->roomcode : QString(), m_isOnlyCurrentGroup, onCount,
                                           onSelection);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The bar gets a slot of its own so that rebuildBar() can replace it without touching its
    // place in the column.
    m_barSlot = new QWidget(this);
    auto* barLay = new QVBoxLayout(m_barSlot);
    barLay->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_barSlot);
    rebuildBar();
    QWidget* tabBar = buildCustomTabBar({getLocalizedLabel(QStringLiteral("friend")),
                                         getLocalizedLabel(QStringLiteral("chatroom"))},
                                        m_tabs, 14, std::nullopt, this);
    tabBar->setObjectName(QStringLiteral("shareTabBar"));
    col->addWidget(tabBar);
    col->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
    m_pages = new QStackedWidget(this);
    // The order of the pages must match the tab labels, since the tab index is used directly as
    // the page index: 0 for friends, 1 for rooms.
    m_pages->addWidget(m_friends);
    m_pages->addWidget(m_rooms_view);
    col->addWidget(m_pages, 1);
    connect(m_tabs, &VopaTabController::indexChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        onPageChanged();
    });
    // Only phones offer the other applications, and only for a message.
    if (vopaIsPhonePlatform() && m_isChatMessage) {
        m_externalBar = new ExternalShareBar([self] {
            if (self)
                self->onExternalShare();
        }, this);
        col->addWidget(m_externalBar);
    }
}

// Covers a screen destroyed without closeWith(), for example when its window is closed from the
// frame. The flag keeps closed() from being emitted twice.
VopaReceiveSharingIntentView::~VopaReceiveSharingIntentView() {
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

// The count and the disabled state are passed in as construction options, so a change means
// building a new bar and swapping it for the old one in the slot.
void VopaReceiveSharingIntentView::rebuildBar() {
    VopaNavigationBarOptions o;
    o.visible_complete = true;
    o.disable_complete = m_completeDisabled;
    o.label_number = m_count;
    o.appbarTitleStyle = vopaFont(20, QFont::Bold);
    QPointer<VopaReceiveSharingIntentView> self(this);
    o.onCloseEvent = [self] {
        if (self)
            self->onCloseEvent();
    };
    o.onTapCompleteEvent = [self] {
        if (self)
            self->onTapCompleteEvent();
    };
    auto* bar = new VopaNavigationBar(VopaAppBarType::exit, getLocalizedLabel(QStringLiteral("share")), o, m_barSlot);
    bar->setObjectName(QStringLiteral("shareBar"));
    vopaReplaceBarInSlot(m_barSlot, m_bar, bar);
}

// Going from 0 to 2 checked entries enables completing, rebuilds the bar with the number 2 and
// returns false; a repeated 2 changes nothing and skips the rebuild. Zero or a negative count
// disables completing.
bool VopaReceiveSharingIntentView::onChangedCheckSateCount(int count) {
    const bool disabled = count <= 0;
    if (count != m_count || disabled != m_completeDisabled || !m_bar) {
        m_count = count;
        m_completeDisabled = disabled;
        rebuildBar();
    }
    return m_completeDisabled;
}

// Records the current selection and, despite its name, does not close the screen. A key present in
// the map replaces the matching list entirely, even with an empty one; a key that is absent leaves
// its list as it was.
void VopaReceiveSharingIntentView::onCompleteEvent(const ojson& map) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // To be called only for a key known to exist, because operator[] on a const JSON object does
    // not insert a missing one. Entries that are not strings are skipped.
    const auto keysOf = [&map](const char* name) {
        QStringList out;
        const ojson& list = map[name];
        if (list.is_array())
            for (const ojson& k : list)
                if (k.is_string())
                    out << QString::fromStdString(k.get<std::string>());
        return out;
    };
    if (map.is_object() && map.contains("usercodes")) {
        m_users.clear();
        for (const QString& key : keysOf("usercodes")) {
            const std::optional<VopaShareKeyParts> parts = vopaShareSplitKey(key);
            if (!parts)
                continue;
            const UserPtr user = central.PickUserFromPool(parts->groupcode, parts->code);
            // The placeholder would send the content to the sender's own room instead.
            if (!user || user->userCode == QLatin1String("0")) {
                zorvDebugPrint(QStringLiteral("onCompleteEvent() the user pool has no ") + key + QStringLiteral(": left out"));
                continue;
            }
            // Compared by user code alone, so a person checked under two groups is kept once.
            const bool chosen = std::any_of(m_users.cbegin(), m_users.cend(),
                                            [&user](const UserPtr& u) { return u->userCode == user->userCode; });
            if (!chosen)
                m_users.append(user);
        }
    }
    if (map.is_object() && map.contains("chatdriver")) {
        m_rooms.clear();
        for (const QString& key : keysOf("chatdriver")) {
            const std::optional<VopaShareKeyParts> parts = vopaShareSplitKey(key);
            if (!parts)
                continue;
            // The room is looked up by its code only; the group part of the key is not used.
            const VopaChatDataPtr chat = central.getChatDataByRoomCode(parts->code);
            if (!chat) {
                zorvDebugPrint(QStringLiteral("onCompleteEvent() no room ") + key + QStringLiteral(": left out"));
                continue;
            }
            zorvDebugPrint(roomLine(*chat), QStringLiteral("onCompleteEvent()"));
            // Keeps a room from being listed twice when the map names it more than once.
            const bool chosen = std::any_of(m_rooms.cbegin(), m_rooms.cend(), [&parts](const VopaChatDataPtr& c) {
                return c->getRoomInfo()->roomCode == parts->code;
            });
            if (!chosen)
                m_rooms.append(chat);
        }
    }
}

// Switching tabs starts the choice over: completing is disabled, both lists are emptied and the
// loaded pickers drop their checks. Without this, people chosen on one tab would be sent along
// with rooms from the other.
void VopaReceiveSharingIntentView::onPageChanged() {
    hideKeyboard();
    onChangedCheckSateCount(0);
    m_users.clear();
    m_rooms.clear();
    // A share goes to people or to rooms, never both.
    for (VopaSharePickerBase* picker : {static_cast<VopaSharePickerBase*>(m_friends),
                                        static_cast<VopaSharePickerBase*>(m_rooms_view)})
        if (picker->isLoaded())
            picker->reset_selection();
}

// Does nothing while no entry is checked or after the screen has closed. At most one of the two
// lists is filled, because onPageChanged() clears both.
void VopaReceiveSharingIntentView::onTapCompleteEvent() {
    if (m_completeDisabled || m_closed)
        return;
    zorvDebugPrint(QStringLiteral("공유하기!  onTapCompleteEvent"));
    VOPA_INTERFACE_INSTANCE.refreshCurrentCIF();
    api_chatDrive::VopaShareChoice choice;
    choice.users = m_users;
    choice.chatdrivers = m_rooms;
    closeWith(choice);
}

// The bar's close button returns a choice that exists but is empty, whereas onBack() returns no
// value, so the caller can tell the two apart.
void VopaReceiveSharingIntentView::onCloseEvent() { closeWith(api_chatDrive::VopaShareChoice{}); }

// Marks the choice for the other applications and leaves users and rooms empty, even if some were
// checked.
void VopaReceiveSharingIntentView::onExternalShare() {
    api_chatDrive::VopaShareChoice choice;
    choice.exturn = true;
    closeWith(choice);
}

void VopaReceiveSharingIntentView::onBack() { closeWith(std::nullopt); }

void VopaReceiveSharingIntentView::keyPressEvent(QKeyEvent* e) {
    // Escape is the desktop's back gesture: closed without a map.
    if (e->key() == Qt::Key_Escape) {
        onBack();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The first call wins and later ones are ignored. The flag and the result are set before the
// signal because the listener in pushShareScreen() reads result() while closed() is being emitted.
void VopaReceiveSharingIntentView::closeWith(std::optional<api_chatDrive::VopaShareChoice> result) {
    if (m_closed)
        return;
    m_closed = true;
    m_result = std::move(result);
    emit closed();
    // As a window of its own the screen closes itself; as a page it is taken off by the navigator.
    if (isWindow())
        close();
    else
        vopaCloseCurrentPage(this);
}

QCoro::Task<std::optional<api_chatDrive::VopaShareChoice>> VopaShareScreen::pushShareScreen(
    bool hasMessage, std::optional<ChatMessage> message) {
    auto* screen = new VopaReceiveSharingIntentView(hasMessage, std::move(message));
    QPointer<VopaReceiveSharingIntentView> page(screen);
    // Held by a shared pointer because the screen may already be deleted when the coroutine
    // resumes, so the result cannot be read from it then.
    auto result = std::make_shared<std::optional<api_chatDrive::VopaShareChoice>>();
    // Connected before the wait begins. Qt calls slots in the order of connection, so the result
    // is filled in before the coroutine waiting on the same signal continues.
    QObject::connect(screen, &VopaReceiveSharingIntentView::closed, screen, [result, page] {
        if (page)
            *result = page->result();
    });
    QPointer<VopaNavigator> nav = navigatorKey;
    if (!nav) {
        // No main window (a window of its own): closing the window is the back gesture.
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->resize(480, 800);
        screen->show();
        co_await qCoro(screen, &VopaReceiveSharingIntentView::closed);
        co_return *result;
    }
    // Sheets and dialogs over the window step aside while the screen is up.
    QList<QPointer<QWidget>> hidden;
    if (QWidget* window = nav->window())
        for (VopaGeneralDialog* d : window->findChildren<VopaGeneralDialog*>())
            if (d->isVisible()) {
                // Only dialogs visible now are hidden and remembered; one that was already hidden
                // is not brought up afterwards.
                d->hide();
                hidden << d;
            }
    nav->push(screen);
    // Key events go to the focused widget, and Escape has to reach keyPressEvent().
    screen->setFocus();
    co_await VopaNavigator::waitClosed(QPointer<QWidget>(page.data()));
    // A dialog may have been deleted during the wait, which leaves its pointer null. The others
    // return in the order they were hidden, so the last one ends on top.
    for (const QPointer<QWidget>& d : std::as_const(hidden))
        if (d) {
            d->show();
            d->raise();
        }
    co_return *result;
}

// The host receives a bare pointer, so the object is static and outlives this call. Calling again
// installs the same object.
void installVopaShareScreen() {
    static VopaShareScreen screen;
    api_chatDrive::VopaShareScreenHost::install(&screen);
}
