#include "library_communication/vopa_phone_handoff.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_call_control_records.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_room_notices.h"
#include "platform/vopa_clock.h"

#include <memory>

using ojson = nlohmann::ordered_json;

namespace {

VopaCallScreenHost* g_callScreens = nullptr;

QString textOf(const ojson& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

QString jsonText(const ojson& v) { return QString::fromStdString(v.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

} // namespace

void VopaCallScreenHost::install(VopaCallScreenHost* host) { g_callScreens = host; }
VopaCallScreenHost* VopaCallScreenHost::instance() { return g_callScreens; }

VopaPhoneHandoff::VopaPhoneHandoff(VOPA_SOCKETSERVICE_PROVIDER& service, QObject* parent)
    : QObject(parent), m_service(&service) {}

void VopaPhoneHandoff::listen() {
    QPointer<VopaPhoneHandoff> self(this);
    VopaPhoneCalls::instance().listenIncomingCalls([self](VopaIncomingCallAction action, ojson payload) {
        if (!self || !self->m_service)
            return;
        if (action == VopaIncomingCallAction::accepted)
            vopaSignalDetach(self->catchTheCall(payload, QString::fromLatin1("incoming-call screen")), "catchTheCall()");
        else
            vopaSignalDetach(self->m_service->sendSignal(declineRecord(payload)), "sendSignal(reject)");
    });
}

VopaSignal VopaPhoneHandoff::declineRecord(const ojson& payload) {
    return VopaCallRecords::reject(VopaCallCentralState::instance(), payload, VopaClock::instance().now());
}

QCoro::Task<bool> VopaPhoneHandoff::catchTheCall(ojson payload, QString description) {
    QPointer<VopaPhoneHandoff> self(this);
    zorvDebugSOCKET(QString::fromLatin1("VOPA_SOCKETSERVICE_PROVIDER.catchTheCall() called with data: ") + jsonText(payload) +
                    QString::fromLatin1(" \ncatchTheCall() description: ") + description);
    // No room may be opened from a notification while the call is being taken.
    VopaDatabaseHelper::instance().setNaviCode(QString::fromLatin1("undefined"));
    const QString msgType = textOf(payload, "msgType");
    co_await requestPermission(msgType);
    if (!self || !m_service)
        co_return false;

    const QString group = textOf(payload, "groupCode");
    const QString sender = textOf(payload, "senderCode");
    UserList found;
    const UserPtr pooled = VOPA_INTERFACE_INSTANCE.PickUserFromPool(group, sender, true);
    if (pooled && pooled->userCode != QLatin1String("0")) {
        found = {pooled};
    } else {
        found = co_await VopaCentralStores::instance().getUserListByGroupCode(group, sender, true, false);
        if (!self || !m_service)
            co_return false;
    }
    found.removeAll(nullptr);
    if (found.isEmpty()) {
        zorvDebugSOCKET(QString::fromLatin1("ERROR  catchTheCall() Caller not found. #2"));
        co_return false;
    }
    if (found.first()->userCode != sender) {
        zorvDebugSOCKET(QString::fromLatin1("ERROR catchTheCall() Caller not found. #1"));
        co_return false;
    }
    callerUsers = {found.first()};
    m_service->callSignals = {payload};
    co_return showPhoneScreenOverlay(*found.first(), payload);
}

QCoro::Task<void> VopaPhoneHandoff::requestPermission(QString msgType) {
    VopaPhoneCalls& phone = VopaPhoneCalls::instance();
    QList<VopaMediaPermission> wanted;
    if (msgType.contains(QLatin1String("face")))
        wanted << VopaMediaPermission::camera;
    wanted << VopaMediaPermission::microphone;
    // Refusals and failures are not the caller's concern: the call screen comes all the same.
    for (const VopaMediaPermission permission : wanted) {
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
    std::optional<QString> sessionId;
    if (payload.contains("sessionId") && !payload["sessionId"].is_null())
        sessionId = textOf(payload, "sessionId");
    auto closed = std::make_shared<bool>(false);
    QPointer<VopaPhoneHandoff> self(this);
    m_overlayShown = true;
    host->showAcceptScreen(textOf(payload, "msgType"), textOf(payload, "id"), sessionId, user, [self, closed, user] {
        // A screen may report its closing more than once; the conversation opens once.
        if (*closed || !self)
            return;
        *closed = true;
        self->m_overlayShown = false;
        if (VopaCallScreenHost* h = VopaCallScreenHost::instance())
            h->removeAcceptScreen();
        vopaSignalDetach(
            [](QPointer<VopaPhoneHandoff> s, User u) -> QCoro::Task<> {
                if (!s)
                    co_return;
                co_await s->setupPrivateConversation(u);
                if (VopaCallScreenHost* h = VopaCallScreenHost::instance())
                    h->refreshGroupHome();
            }(self, user),
            "setupPrivateConversation()");
    });
    return true;
}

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
    co_await VopaCentralStores::instance().updateChatMessagePool(myCode, options);
    if (!self)
        co_return;
    const ChatMessagePtr recent = chat->getRecentMesage();
    const QString readUpTo = recent ? recent->code : QString::fromLatin1("0");
    co_await getAndSetChatLastRead(room, readUpTo);
    if (!self)
        co_return;
    if (VopaCallScreenHost* host = VopaCallScreenHost::instance())
        host->openNewPrivateRoom(chat);
}
