/*
 * Carries out the conversation and call actions of a profile as coroutines. A conversation asks
 * the central stores for the private room; a room that does not exist yet is prepared locally and
 * pushed, and an existing one is mostly reached through the navigation's moveToCIF. A call asks
 * for permissions, shows a call screen, waits until it closes and then opens the conversation with
 * the same user. The actions object can be destroyed during a wait, so a QPointer to it is tested
 * before members are used again.
 */
#include "views/mobile_main/view_vopa_userprofile_actions.h"

#include "library_communication/vopa_phone_handoff.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_room_notices.h"
#include "platform/vopa_phone_calls.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Compact text with non-ASCII characters kept. Invalid UTF-8 is replaced, since the default error
// handler would throw here.
QString jsonText(const Json& v) { return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// The plain stand-in of the call screen: a dark veil over the window.
class PlainCallOverlay : public QWidget {
public:
    explicit PlainCallOverlay(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        // The overlay is in no layout of the window, so it watches the window's events to follow
        // its size.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False lets the window handle its own resize as well.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x24, 0x2C, 0xE6));
    }
};

} // namespace

ProfileNavigation ProfileNavigation::defaults() {
    ProfileNavigation n;
    n.pushChat = [](VopaChatInterfaceArgs args) {
        if (QPointer<VopaNavigator> nav = navigatorKey)
            nav->push(vopaBuildChatInterface(args));
    };
    // The callers invoke these functions without testing them, and an empty std::function would
    // throw, so doing nothing still needs a lambda.
    n.closeProfile = [] {};
    // The lambda captures nothing and takes its arguments by value, so the coroutine keeps what it
    // needs in its own frame even if the lambda object goes away during the wait.
    n.moveToCIF = [](QString payload, bool isPrivateRoom) -> QCoro::Task<void> {
        co_await NotificationsProvider::instance().moveToCIF(payload, QStringLiteral("userprofile.moveToCIF"), isPrivateRoom);
    };
    return n;
}

// Only the two codes vary. The ordered type keeps insertion order, so moving a line here changes
// the text that is sent.
Json profileRoomPayload(const QString& groupcode, const QString& roomcode) {
    Json p = Json::object();
    p["click_action"] = "";
    p["groupCode"] = groupcode.toStdString();
    p["roomCode"] = roomcode.toStdString();
    p["msgType"] = "instant";
    p["msgCode"] = "";
    p["pageRoute"] = "";
    p["analytics_label"] = "";
    return p;
}

// The window owns the overlay as its Qt parent. The button merely runs onClose and does not remove
// the overlay; in this flow showPhoneScreenOverlay deletes it after the wait.
QWidget* vopaPlainCallRequestOverlay(QWidget* window, const QString& calltype, const User& peer,
                                     std::function<void()> onClose) {
    auto* overlay = new PlainCallOverlay(window);
    overlay->setObjectName(QStringLiteral("PhoneScreen"));
    auto* v = new QVBoxLayout(overlay);
    v->addStretch();
    auto* title = new QLabel(calltype == QLatin1String("facetalk") ? QStringLiteral("얼굴보파 통화 화면")
                                                                    : QStringLiteral("말보파 통화 화면"),
                             overlay);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setFont(vopaFont(16, QFont::Bold));
    v->addWidget(title);
    auto* name = new QLabel(getUserNameFromInfomation(peer), overlay);
    // A name that contains markup has to appear as typed, not as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: white;"));
    name->setFont(vopaFont(20, QFont::Bold));
    v->addWidget(name);
    v->addSpacing(24);
    auto* close = new QPushButton(QStringLiteral("닫기"), overlay);
    close->setObjectName(QStringLiteral("callScreenClose"));
    close->setMinimumSize(120, 40);
    QObject::connect(close, &QPushButton::clicked, overlay, [onClose] {
        if (onClose)
            onClose();
    });
    v->addWidget(close, 0, Qt::AlignHCenter);
    v->addStretch();
    // A child added to a window that is already visible stays hidden until it is shown; raising it
    // puts it above its siblings.
    overlay->show();
    overlay->raise();
    return overlay;
}

VopaProfileActions::VopaProfileActions(ProfileActionCaller caller, ProfileItemWidgetType type, QWidget* overlayHost,
                                       ProfileNavigation navigation, VOPA_SOCKETSERVICE_PROVIDER* service,
                                       QObject* parent)
    : QObject(parent), m_caller(caller), m_type(type), m_overlayHost(overlayHost), m_nav(std::move(navigation)),
      m_service(service) {}

// The pointer clears itself when the given service is destroyed, and from then on the process-wide
// one is used.
VOPA_SOCKETSERVICE_PROVIDER& VopaProfileActions::service() const {
    return m_service ? *m_service : VOPA_SOCKETSERVICE_INSTANCE();
}

// For a user of group "7" seen by someone signed in to group "3", profileView gives "7" and
// relationRow gives "3".
QString VopaProfileActions::conversationGroupCode(const User& other) const {
    return m_caller == ProfileActionCaller::profileView ? other.groupCode
                                                         : VOPA_INTERFACE_INSTANCE.signedInUser().groupCode;
}

QCoro::Task<void> VopaProfileActions::onTapConversation(User user) {
    if (user.userCode == VOPA_INTERFACE_INSTANCE.signedInUser().userCode)
        co_await openMyRoom();
    else
        co_await setupPrivateConversation(user);
}

// Synchronises the message pool first and then reads the most recent message, so the read mark
// goes up to that message, or to "0" when there is none. A false result means that this object is
// gone: the caller must return without touching m_nav or any other member.
QCoro::Task<bool> VopaProfileActions::prepareOpening(VopaChatDataPtr chat) {
    QPointer<VopaProfileActions> self(this);
    const QString me = VOPA_INTERFACE_INSTANCE.signedInUser().userCode;
    VopaMessagePoolOptions options;
    options.description = QStringLiteral("CIF.pre Navigator.push()");
    co_await VopaCentralStores::instance().updateChatMessagePool(me, options);
    if (!self)
        co_return false;
    QString upTo = QStringLiteral("0");
    if (const ChatMessagePtr recent = chat->getRecentMesage())
        upTo = recent->code;
    const RoomMainPtr room = chat->roomInfo;
    co_await getAndSetChatLastRead(room, upTo);
    co_return bool(self);
}

// Three ways lead on from the reply: room code "0" means there is no room yet and one is prepared,
// a profile opened from home uses the chat already in the room list, and the rest go through
// moveToCIF.
QCoro::Task<void> VopaProfileActions::openMyRoom() {
    QPointer<VopaProfileActions> self(this);
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const QList<RoomMainPtr> rooms = co_await VopaCentralStores::instance().getPrivateRoom(me.userCode, {}, {});
    if (!self || rooms.isEmpty() || !rooms.first()) {
        zorvDebugPrint(QStringLiteral("onTapConversation: no own room in the reply"));
        co_return;
    }
    RoomMainPtr room = rooms.first();
    if (room->roomCode == QLatin1String("0")) {
        auto chat = std::make_shared<VopaChatData>(me.groupCode, ChatMessageList{}, nullptr, QStringLiteral("2"));
        room->roomType = QStringLiteral("2");
        room->privateType = QStringLiteral("1");
        room->groupCode = me.groupCode;
        chat->setRoomInfo(room);
        chat->setRoomMember({std::make_shared<User>(me)});
        chat->messages.clear();
        // The title is derived from the members, so this comes after the room and its members have
        // been set.
        api_chatDrive::setRoomTitleFromMembers(*room);
        if (!co_await prepareOpening(chat))
            co_return;
        VopaChatInterfaceArgs args;
        args.chatData = chat;
        args.isNew = true;
        args.isPrivate = true;
        m_nav.pushChat(args);
        co_return;
    }
    if (m_type == ProfileItemWidgetType::home_userprofile) {
        VopaChatDataPtr chat;
        // There is no break, so the last matching chat wins. The entry is shared with the room
        // list, which means the privateType set below is seen there too.
        for (const VopaChatDataPtr& c : std::as_const(VOPA_INTERFACE_INSTANCE.personalChatData))
            if (c && c->roomInfo && c->roomInfo->roomCode == room->roomCode)
                chat = c;
        if (!chat) {
            zorvDebugPrint(QStringLiteral("onTapConversation: own room ") + room->roomCode + QStringLiteral(" not in the room list"));
            co_return;
        }
        chat->roomInfo->privateType = QStringLiteral("1");
        m_nav.closeProfile();
        if (!co_await prepareOpening(chat))
            co_return;
        VopaChatInterfaceArgs args;
        args.chatData = chat;
        args.isPrivate = true;
        m_nav.pushChat(args);
        co_return;
    }
    m_nav.closeProfile();
    co_await m_nav.moveToCIF(jsonText(profileRoomPayload(me.groupCode, room->roomCode)), true);
}

// Room "0" is prepared from scratch. Room "57" is normally routed by its code, but when its
// urdelyn1 is "Y" it is prepared too, keeping its own code and information. The group is worked
// out before the first wait, while this object is certain to exist.
QCoro::Task<void> VopaProfileActions::setupPrivateConversation(User user) {
    QPointer<VopaProfileActions> self(this);
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const QString group = conversationGroupCode(user);
    const QList<RoomMainPtr> rooms =
        co_await VopaCentralStores::instance().getPrivateRoom(me.userCode, user.userCode, group);
    if (!self || rooms.isEmpty() || !rooms.first()) {
        zorvDebugPrint(QStringLiteral("setupPrivateConversation: no room in the reply"));
        co_return;
    }
    RoomMainPtr room = rooms.first();
    const bool unknown = room->roomCode == QLatin1String("0");
    // The object test comes first because value() throws on any other JSON type, null included.
    const bool leftByFirst = room->privateInformation.is_object() &&
                             room->privateInformation.value("urdelyn1", Json()) == Json("Y");
    if (!unknown && !leftByFirst) {
        co_await m_nav.moveToCIF(jsonText(profileRoomPayload(group, room->roomCode)), false);
        co_return;
    }
    auto chat = std::make_shared<VopaChatData>(group, ChatMessageList{}, nullptr, QStringLiteral("2"));
    // Only a room without a code gets its fields and members filled in here: the signed-in user
    // becomes usercode1 and the other one usercode2. An existing room keeps what the reply
    // brought.
    if (unknown) {
        room->groupCode = group;
        room->roomType = QStringLiteral("2");
        room->privateType = QStringLiteral("3");
        room->privateInformation = {{"usercode1", me.userCode.toStdString()}, {"usercode2", user.userCode.toStdString()}};
    }
    chat->roomType = QStringLiteral("2");
    chat->setRoomInfo(room);
    if (unknown)
        chat->setRoomMember({std::make_shared<User>(user), std::make_shared<User>(me)});
    chat->messages.clear();
    api_chatDrive::setRoomTitleFromMembers(*room);
    if (!co_await prepareOpening(chat))
        co_return;
    VopaChatInterfaceArgs args;
    args.chatData = chat;
    args.isNew = true;
    m_nav.pushChat(args);
}

QCoro::Task<void> VopaProfileActions::onTapTeethTalk(User user) { return startCall(std::move(user), QStringLiteral("teethtalk")); }
QCoro::Task<void> VopaProfileActions::onTapFaceTalk(User user) { return startCall(std::move(user), QStringLiteral("facetalk")); }

QCoro::Task<void> VopaProfileActions::requestPermissions(QString calltype) {
    QList<VopaMediaPermission> wanted;
    // A video call needs both devices. A voice call asks for the microphone from a relation row or
    // on a phone platform; otherwise the list stays empty and nothing is asked.
    if (calltype == QLatin1String("facetalk"))
        wanted << VopaMediaPermission::camera << VopaMediaPermission::microphone;
    else if (m_caller == ProfileActionCaller::relationRow || vopaIsPhonePlatform())
        wanted << VopaMediaPermission::microphone;
    VopaPhoneCalls& phone = VopaPhoneCalls::instance();
    // A refused or failed permission never stops the call: the call screen handles missing devices.
    for (const VopaMediaPermission permission : std::as_const(wanted)) {
        // The try block sits inside the loop, so a failure with the camera still leaves the
        // microphone to be asked for.
        try {
            if (co_await phone.isPermissionDenied(permission))
                co_await phone.requestPermission(permission);
        } catch (...) {
            zorvDebugPrint(QStringLiteral("requestPermission failed"));
        }
    }
}

QCoro::Task<void> VopaProfileActions::startCall(User user, QString calltype) {
    QPointer<VopaProfileActions> self(this);
    // A running call refuses a second one with a haptic, before any permission prompt appears.
    if (service().isCalling()) {
        vopaHeavyImpactHaptic();
        co_return;
    }
    co_await requestPermissions(calltype);
    if (!self)
        co_return;
    co_await showPhoneScreenOverlay(user, calltype);
    if (!self)
        co_return;
    // The conversation opens once the call screen has closed, and also when no window was found to
    // show one. A standard exception is logged here, so it does not reach whoever awaits the call.
    try {
        co_await setupPrivateConversation(user);
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("setupPrivateConversation after a call: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> VopaProfileActions::showPhoneScreenOverlay(User user, QString calltype) {
    QPointer<VopaProfileActions> self(this);
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> svc(&service());
    auto wait = std::make_shared<VopaCallCloseWait>();
    QPointer<VopaCallCloseWait> waitRef(wait.get());
    m_lastCallUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    VopaCallScreenHost::CallRequest request;
    request.calltype = calltype;
    request.calluuid = m_lastCallUuid;
    request.sessionId = user.userCode;
    request.peer = user;
    // The request may be kept longer than this coroutine runs. It holds only a weak pointer, so a
    // late close does nothing.
    request.onClose = [waitRef] {
        if (waitRef)
            waitRef->finish();
    };
    QPointer<QObject> entry;
    if (VopaCallScreenHost* host = VopaCallScreenHost::instance())
        entry = host->showRequestScreen(request);
    // Reached without a host and also when the host returns no screen; the plain overlay then
    // takes its place.
    if (!entry) {
        QWidget* window = m_overlayHost ? m_overlayHost->window() : nullptr;
        if (!window) {
            zorvDebugPrint(QStringLiteral("showPhoneScreenOverlay: no window for the call screen"));
            co_return;
        }
        entry = vopaPlainCallRequestOverlay(window, calltype, user, request.onClose);
    }
    svc->callOverlayEntry = entry;
    // The screen may have closed already while it was being shown. The signal is emitted only
    // once, so waiting for it after that would never end.
    if (!wait->done())
        co_await qCoro(wait.get(), &VopaCallCloseWait::finished);
    // The service may be gone and the entry may have been cleared during the wait, so both are
    // tested again. Deletion is deferred because the close can come from a click on a button
    // inside this very overlay.
    if (svc && svc->callOverlayEntry) {
        svc->callOverlayEntry->deleteLater();
        svc->callOverlayEntry.clear();
    }
    (void)self;
}

