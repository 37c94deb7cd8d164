/*
 * Turns a phone's incoming-call events and this user's own outgoing calls into a call screen, and
 * a closed call screen into an open private conversation. An accepted event goes through payload
 * checking, permission requests and the caller lookup to the accept screen; a declined or
 * timed-out one becomes a "reject" record on the signal service. Both the accept and the request
 * screen end in the same conversation set-up through their close callbacks. The installed host
 * does all the showing and is fetched again at each use, and the coroutines check a guarded
 * pointer to themselves after a wait before touching members.
 */
#include "library_communication/vopa_phone_handoff.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_call_control_records.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_room_notices.h"
#include "platform/vopa_clock.h"

#include <QUuid>

#include <memory>

using ojson = nlohmann::ordered_json;

namespace {

// Not owned, and tested only for null: a host must be uninstalled before it is destroyed, or the
// next caller uses a dead pointer.
VopaCallScreenHost* g_callScreens = nullptr;

// Absent and null members both give an empty text, strings come without quotes, and other values
// come as their JSON: 12 gives "12", true gives "true".
QString textOf(const ojson& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// One compact line of JSON. Invalid UTF-8 is replaced, where the default dump would throw, so
// logging a damaged push payload cannot break the hand-off.
QString jsonText(const ojson& v) { return QString::fromStdString(v.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

} // namespace

void VopaCallScreenHost::install(VopaCallScreenHost* host) { g_callScreens = host; }
VopaCallScreenHost* VopaCallScreenHost::instance() { return g_callScreens; }

// The hand-off object is made on first use and belongs to the signal service. The guarded pointer
// turns null if that object is destroyed, so a later call makes a new one instead of using the old
// address.
bool VopaCallScreenHost::placeCall(QString calltype, User peer) {
    static QPointer<VopaPhoneHandoff> outgoing;
    if (!outgoing)
        outgoing = new VopaPhoneHandoff(VOPA_SOCKETSERVICE_INSTANCE(), &VOPA_SOCKETSERVICE_INSTANCE());
    return outgoing->placeCall(std::move(calltype), std::move(peer));
}

VopaPhoneHandoff::VopaPhoneHandoff(VOPA_SOCKETSERVICE_PROVIDER& service, QObject* parent)
    : QObject(parent), m_service(&service) {}

// Gives, for an accepted call, "LISTENER_EVENT in groupList (actionCallAccept) ::". The empty text
// for `other` is what keeps onCallEvent from logging such an event. Without a default branch, a
// compiler that checks switches can point out a newly added kind.
QString VopaPhoneHandoff::callEventLogText(VopaCallEventKind kind) {
    const char* word = nullptr;
    switch (kind) {
    case VopaCallEventKind::actionCallIncoming: word = "actionCallIncoming"; break;
    case VopaCallEventKind::actionCallStart: word = "actionCallStart"; break;
    case VopaCallEventKind::actionCallAccept: word = "actionCallAccept"; break;
    case VopaCallEventKind::actionCallDecline: word = "actionCallDecline"; break;
    case VopaCallEventKind::actionCallEnded: word = "actionCallEnded"; break;
    case VopaCallEventKind::actionCallTimeout: word = "actionCallTimeout"; break;
    case VopaCallEventKind::actionCallCallback: word = "actionCallCallback"; break;
    case VopaCallEventKind::actionCallToggleHold: word = "actionCallToggleHold"; break;
    case VopaCallEventKind::actionCallToggleMute: word = "actionCallToggleMute"; break;
    case VopaCallEventKind::actionCallToggleDmtf: word = "actionCallToggleDmtf"; break;
    case VopaCallEventKind::actionCallToggleGroup: word = "actionCallToggleGroup"; break;
    case VopaCallEventKind::actionCallToggleAudioSession: word = "actionCallToggleAudioSession"; break;
    case VopaCallEventKind::actionDidUpdateDevicePushTokenVoip: word = "actionDidUpdateDevicePushTokenVoip"; break;
    case VopaCallEventKind::actionCallCustom: word = "actionCallCustom"; break;
    case VopaCallEventKind::other: return {};
    }
    return QString::fromLatin1("LISTENER_EVENT in groupList (%1) ::").arg(QLatin1String(word));
}

// Copies only the listed members, so extra push data goes no further. An absent or null member
// becomes the four-letter text "null", not a JSON null, and textOf later hands it on as an
// ordinary word. A number such as {"id": 7} rejects the whole payload.
std::optional<ojson> VopaPhoneHandoff::acceptPayload(const ojson& extra) {
    static const char* const members[] = {"msgType",  "nameCaller", "handle",    "roomCode", "sessionId",
                                          "click_action", "senderCode", "uuid",  "pageRoute", "datetime",
                                          "userimage", "id",        "msgCode",   "groupCode", "username"};
    ojson out = ojson::object();
    for (const char* m : members) {
        const auto it = extra.find(m);
        if (it == extra.end() || it->is_null())
            out[m] = "null";
        else if (it->is_string())
            out[m] = *it;
        else
            return std::nullopt;
    }
    return out;
}

QCoro::Task<void> VopaPhoneHandoff::onCallEvent(std::optional<VopaCallEvent> event) {
    QPointer<VopaPhoneHandoff> self(this);
    if (!event)
        co_return;
    const QString text = callEventLogText(event->kind);
    // The DTMF kind has a log text too, but its event is left out of the log.
    if (!text.isEmpty() && event->kind != VopaCallEventKind::actionCallToggleDmtf)
        zorvDebugSOCKET(text + QLatin1Char(' ') + jsonText(event->body));
    const bool accept = event->kind == VopaCallEventKind::actionCallAccept;
    const bool decline = event->kind == VopaCallEventKind::actionCallDecline;
    if (!accept && !decline && event->kind != VopaCallEventKind::actionCallTimeout)
        co_return;
    // Looks up "extra" only in an object body; the test below must check for the end iterator
    // before dereferencing it.
    const auto extraIt = event->body.is_object() ? event->body.find("extra") : event->body.end();
    if (!event->body.is_object() || extraIt == event->body.end() || !extraIt->is_object()) {
        zorvDebugSOCKET(QString::fromLatin1("LISTENER_EVENT in groupList: no push data (extra); nothing done"));
        co_return;
    }
    const ojson extra = *extraIt;
    if (!m_service)
        co_return;
    if (accept) {
        // Checked on the raw data, because acceptPayload would fill an absent msgType with "null"
        // and hide that it was missing.
        if (!extra.contains("msgType"))
            co_return;
        const std::optional<ojson> payload = acceptPayload(extra);
        if (!payload) {
            zorvDebugSOCKET(QString::fromLatin1("LISTENER_EVENT in groupList: push data member not a text; call not taken"));
            co_return;
        }
        // Detached, so the event handler returns at once while permission prompts and the caller
        // lookup go on.
        vopaSignalDetach(catchTheCall(*payload, QString::fromLatin1("groupList.LISTENER_EVENT")), "catchTheCall()");
        co_return;
    }
    // Only these four members are checked for a refusal. Absent or null ones pass, while a number
    // or object stops the reject record from being built.
    for (const char* m : {"msgType", "sessionId", "senderCode", "id"}) {
        const auto it = extra.find(m);
        if (it != extra.end() && !it->is_string() && !it->is_null()) {
            zorvDebugSOCKET(QString::fromLatin1("LISTENER_EVENT in groupList: push data member not a text; no refusal sent"));
            co_return;
        }
    }
    // Declined and timed-out calls send the same record. The result is not looked at: on false the
    // service has already started its own retry.
    co_await m_service->sendSignal(declineRecord(extra));
    if (!self)
        co_return;
    if (decline)
        zorvDebugSOCKET(QString::fromLatin1("Event.actionCallDecline() endCall()"));
}

// Everything that can refuse the call is tested before a request is built. The peer's user code
// serves as the session id, and each call gets a fresh UUID.
bool VopaPhoneHandoff::placeCall(QString calltype, User peer) {
    VopaCallScreenHost* host = VopaCallScreenHost::instance();
    if (!host || !m_service) {
        zorvDebugSOCKET(QString::fromLatin1("placeCall() no call screen on this host"));
        return false;
    }
    if (m_service->isCalling()) {
        zorvDebugSOCKET(QString::fromLatin1("placeCall() a call is already under way"));
        return false;
    }
    // Shared through a pointer because the callback is copyable: every copy of it must see the
    // same flag for the conversation to open once.
    auto closed = std::make_shared<bool>(false);
    QPointer<VopaPhoneHandoff> self(this);
    VopaCallScreenHost::CallRequest request;
    request.calltype = std::move(calltype);
    request.calluuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.sessionId = peer.userCode;
    request.peer = peer;
    request.onClose = [self, closed, peer] {
        if (*closed || !self)
            return;
        *closed = true;
        // The entry is deleted later, not at once, since the screen being closed may be the one
        // running this callback. The slot is cleared straight away so that nobody picks up the
        // dying entry.
        if (self->m_service && self->m_service->callOverlayEntry) {
            self->m_service->callOverlayEntry->deleteLater();
            self->m_service->callOverlayEntry.clear();
        }
        vopaSignalDetach(self->setupPrivateConversation(peer), "setupPrivateConversation()");
    };
    // The host's default implementation returns no entry, which counts here as having no call
    // screen; the service's overlay slot then stays untouched.
    const QPointer<QObject> entry = host->showRequestScreen(std::move(request));
    if (!entry) {
        zorvDebugSOCKET(QString::fromLatin1("placeCall() no call screen on this host"));
        return false;
    }
    // The close callback finds the entry through this slot, not through a captured pointer.
    m_service->callOverlayEntry = entry;
    return true;
}

VopaSignal VopaPhoneHandoff::declineRecord(const ojson& payload) {
    return VopaCallRecords::reject(VopaCallCentralState::instance(), payload, VopaClock::instance().now());
}

// Returns false when the caller cannot be confirmed, no host is installed or an object it needs
// has gone. The payload is taken by value because the task is detached and outlives the event it
// came from.
QCoro::Task<bool> VopaPhoneHandoff::catchTheCall(ojson payload, QString description) {
    QPointer<VopaPhoneHandoff> self(this);
    zorvDebugSOCKET(QString::fromLatin1("VOPA_SOCKETSERVICE_PROVIDER.catchTheCall() called with data: ") + jsonText(payload) +
                    QString::fromLatin1(" \ncatchTheCall() description: ") + description);
    // No room may be opened from a notification while the call is being taken.
    VopaDatabaseHelper::instance().setNaviCode(QString::fromLatin1("undefined"));
    // Permissions come before the caller lookup, so the user may be asked even when the caller is
    // then not found.
    const QString msgType = textOf(payload, "msgType");
    co_await requestPermission(msgType);
    if (!self || !m_service)
        co_return false;

    const QString group = textOf(payload, "groupCode");
    const QString sender = textOf(payload, "senderCode");
    UserList found;
    const UserPtr pooled = VOPA_INTERFACE_INSTANCE.PickUserFromPool(group, sender, true);
    // User code "0" marks a placeholder, not a real user, so it leads to the store lookup just as
    // an empty result does.
    if (pooled && pooled->userCode != QLatin1String("0")) {
        found = {pooled};
    } else {
        found = co_await VopaCentralStores::instance().getUserListByGroupCode(group, sender, true, false);
        if (!self || !m_service)
            co_return false;
    }
    // Null entries must go before the emptiness test, since first() is dereferenced right after
    // it.
    found.removeAll(nullptr);
    if (found.isEmpty()) {
        zorvDebugSOCKET(QString::fromLatin1("ERROR  catchTheCall() Caller not found. #2"));
        co_return false;
    }
    // Only the first entry counts: for sender "A7", a reply of "B2", "A7" is refused.
    if (found.first()->userCode != sender) {
        zorvDebugSOCKET(QString::fromLatin1("ERROR catchTheCall() Caller not found. #1"));
        co_return false;
    }
    callerUsers = {found.first()};
    // Replaces whatever call records were waiting, and does so before the screen is shown so that
    // the payload is already there when it opens.
    m_service->callSignals = {payload};
    co_return showPhoneScreenOverlay(*found.first(), payload);
}

// Any type containing "face" asks for the camera and then the microphone: "facetalk" gives both,
// "teethtalk" the microphone alone. No member is touched, so no guard is needed after the waits.
QCoro::Task<void> VopaPhoneHandoff::requestPermission(QString msgType) {
    VopaPhoneCalls& phone = VopaPhoneCalls::instance();
    QList<VopaMediaPermission> wanted;
    if (msgType.contains(QLatin1String("face")))
        wanted << VopaMediaPermission::camera;
    wanted << VopaMediaPermission::microphone;
    // Refusals and failures are not the caller's concern: the call screen comes all the same.
    for (const VopaMediaPermission permission : wanted) {
        // The try sits inside the loop so that a failure with the camera still leaves the
        // microphone to be asked for.
        try {
            const bool denied = co_await phone.isPermissionDenied(permission);
            if (denied)
                co_await phone.requestPermission(permission);
        } catch (...) {
            zorvDebugSOCKET(QString::fromLatin1("requestPermission() failed"));
        }
    }
}

bool VopaPhoneHandoff::showPhoneScreenOverlay(User user, ojson payload) {
    VopaCallScreenHost* host = VopaCallScreenHost::instance();
    if (!host) {
        zorvDebugSOCKET(QString::fromLatin1("showPhoneScreenOverlay() no call screen on this host"));
        return false;
    }
    // Stays unset only when the payload has no session id or a JSON null, which keeps "none given"
    // apart from an empty text.
    std::optional<QString> sessionId;
    if (payload.contains("sessionId") && !payload["sessionId"].is_null())
        sessionId = textOf(payload, "sessionId");
    auto closed = std::make_shared<bool>(false);
    QPointer<VopaPhoneHandoff> self(this);
    // Set before the host is called: if the screen closes during that call, the callback's false
    // is the last value written.
    m_overlayShown = true;
    host->showAcceptScreen(textOf(payload, "msgType"), textOf(payload, "id"), sessionId, user, [self, closed, user] {
        // A screen may report its closing more than once; the conversation opens once.
        if (*closed || !self)
            return;
        *closed = true;
        self->m_overlayShown = false;
        if (VopaCallScreenHost* h = VopaCallScreenHost::instance())
            h->removeCallScreen();
        // The lambda captures nothing and takes its data as parameters, which are copied into the
        // coroutine frame. Captures would die with the temporary lambda while the task is still
        // suspended.
        vopaSignalDetach(
            [](QPointer<VopaPhoneHandoff> s, User u) -> QCoro::Task<> {
                if (!s)
                    co_return;
                co_await s->setupPrivateConversation(u);
                // Runs after the conversation set-up has finished, also when that found no room.
                // It uses only the host, so it needs no second check of the hand-off object.
                if (VopaCallScreenHost* h = VopaCallScreenHost::instance())
                    h->refreshGroupHome();
            }(self, user),
            "setupPrivateConversation()");
    });
    return true;
}

// Three outcomes: a listed room is opened through the notification router; room code "0" means
// none exists yet and one is filled in locally; a room marked as left is opened afresh with the
// data the server gave.
QCoro::Task<void> VopaPhoneHandoff::setupPrivateConversation(User user) {
    QPointer<VopaPhoneHandoff> self(this);
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const QString myCode = me.userCode;
    const QString otherCode = user.userCode;
    const QString group = user.groupCode;
    const QList<RoomMainPtr> rooms = co_await VopaCentralStores::instance().getPrivateRoom(myCode, otherCode, group);
    if (!self)
        co_return;
    if (rooms.isEmpty() || !rooms.first()) {
        zorvDebugSOCKET(QString::fromLatin1("setupPrivateConversation() no room in the reply"));
        co_return;
    }
    RoomMainPtr room = rooms.first();
    const bool unknown = room->roomCode == QLatin1String("0");
    // The object test comes first because value() throws on anything else. A missing key yields
    // null, which differs from "Y" and so counts as not left.
    const bool leftByMe = room->privateInformation.is_object() &&
                          room->privateInformation.value("urdelyn1", ojson()) == ojson("Y");
    if (!unknown && !leftByMe) {
        const ojson route = {{"click_action", ""},       {"groupCode", group.toStdString()},
                             {"roomCode", room->roomCode.toStdString()}, {"msgType", "instant"},
                             {"msgCode", ""},            {"pageRoute", ""},
                             {"analytics_label", ""}};
        if (VopaCallScreenHost* host = VopaCallScreenHost::instance())
            host->routeNotification(jsonText(route), QString::fromLatin1("groupList.setupPrivateConversation()"));
        co_return;
    }
    auto chat = std::make_shared<VopaChatData>(group, ChatMessageList{}, nullptr, QString::fromLatin1("2"));
    // Only a room without a code needs its group, type and members filled in; a left room keeps
    // what the reply carried.
    if (unknown) {
        room->groupCode = group;
        room->roomType = QString::fromLatin1("2");
        room->privateType = QString::fromLatin1("3");
        room->privateInformation = {{"usercode1", myCode.toStdString()}, {"usercode2", otherCode.toStdString()}};
        room->members = {std::make_shared<User>(user), std::make_shared<User>(me)};
        room->memberCodes = {otherCode, myCode};
    }
    chat->roomType = QString::fromLatin1("2");
    chat->setRoomInfo(room);
    chat->messages.clear();
    api_chatDrive::setRoomTitleFromMembers(*room);
    VopaMessagePoolOptions options;
    options.description = QString::fromLatin1("CIF.pre Navigator.push()");
    // The message pool is brought up to date before the most recent message is read below.
    co_await VopaCentralStores::instance().updateChatMessagePool(myCode, options);
    if (!self)
        co_return;
    const ChatMessagePtr recent = chat->getRecentMesage();
    // With no message to point at, the read mark starts at "0".
    const QString readUpTo = recent ? recent->code : QString::fromLatin1("0");
    co_await getAndSetChatLastRead(room, readUpTo);
    if (!self)
        co_return;
    // Last step, so the room opens with its title, members and read mark already settled.
    if (VopaCallScreenHost* host = VopaCallScreenHost::instance())
        host->openNewPrivateRoom(chat);
}
