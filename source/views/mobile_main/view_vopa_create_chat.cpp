/*
 * Turns the people ticked in a user picker into a conversation in the picker's group. Completing
 * it gathers the signed-in user and the ticked candidates, and stops with an alert when nobody
 * else is ticked. For exactly one other person the private-room reply decides: a room still in use
 * is opened through the router, while a new room or one flagged as removed continues, like larger
 * groups, to a chat object handed to the completion callback. m_busy covers both awaits, and after
 * each one the picker may already be gone.
 */
#include "views/mobile_main/view_vopa_create_chat.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QPointer>

namespace {

using ojson = nlohmann::ordered_json;

// A missing key, a null or a non-object gives an empty string. Strings come back without JSON
// quotes and other values are dumped, so the number 7 reads as "7" and compares equal to a code
// stored as text.
QString infoText(const ojson& info, const char* key) {
    if (!info.is_object())
        return {};
    const auto it = info.find(key);
    if (it == info.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

void alert(QPointer<QWidget> context, const QString& text) {
    vopaSignalDetach(vopaShowAlert(context, getLocalizedLabel(QStringLiteral("caution_wait_label")), text,
                                   {getLocalizedLabel(QStringLiteral("ok"))}),
                     "create chat alert", zorvDebugPrint);
}

} // namespace

VopaPrivateRoomChoice vopaPrivateRoomChoice(const RoomMain& room, const QString& me) {
    if (room.roomCode == QLatin1String("0"))
        return VopaPrivateRoomChoice::newRoom;
    const ojson& info = room.privateInformation;
    // The flag of the slot the signed-in user holds; the first slot when neither names them.
    const char* flag = infoText(info, "usercode2") == me && infoText(info, "usercode1") != me ? "urdelyn2" : "urdelyn1";
    // With usercode1 "5", usercode2 "9" and me "9", the flag is urdelyn2. A "Y" there gives
    // reopenLeft; a missing flag reads as empty and gives route.
    return infoText(info, flag) == QLatin1String("Y") ? VopaPrivateRoomChoice::reopenLeft : VopaPrivateRoomChoice::route;
}

QString vopaCreateChatRoutePayload(const QString& groupCode, const QString& roomCode) {
    const ojson payload = {{"click_action", ""},       {"groupCode", groupCode.toStdString()},
                           {"roomCode", roomCode.toStdString()}, {"msgType", "instant"},
                           {"msgCode", ""},            {"pageRoute", ""},
                           {"analytics_label", ""}};
    return QString::fromStdString(payload.dump());
}

VopaCreateChatView::VopaCreateChatView(GroupMain groupInfo, VOPAROOMTYPE roomType, Completion onComplete,
                                       QWidget* parent)
    : VopaUserPickerBase(std::move(groupInfo), getLocalizedLabel(QStringLiteral("create_chatroom_normal")), parent),
      m_roomType(roomType), m_onComplete(std::move(onComplete)) {
    setObjectName(QStringLiteral("VopaCreateChatView"));

}

QCoro::Task<void> VopaCreateChatView::_complete_makeChat() {
    // A second tap while the private-room query runs would open the conversation twice.
    if (m_busy)
        co_return;
    QPointer<VopaCreateChatView> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserPtr me = central.currentUser ? central.currentUser : std::make_shared<User>(VOPA_INTERFACE_PROVIDER::placeholderUser());
    // The signed-in user goes in first, so in a list of two, last() is the other person.
    UserList members{me};
    const VopaPickerCandidates shown = searchedUserData();
    VopaListCardModel* model = checkModel();
    for (const VopaPickerCandidate& e : shown)
        if (model && model->getCheckState(e.userinfo->userCode))
            members.append(e.userinfo);
    if (members.size() < 2) {
        alert(self.data(), api_chatDrive::kRoomNobodyText);
        co_return;
    }
    uncheckEntries(shown);

    const QString groupCode = groupInfo().groupCode;
    // The constructor's defaults: room code "0", named "personalchat", no members.
    auto chat = std::make_shared<VopaChatData>(groupCode, ChatMessageList{}, nullptr, QStringLiteral("2"));
    // Shares the chat's own room object, so the fields set through it land in the chat.
    RoomMainPtr room = chat->roomInfo;
    room->groupCode = groupCode;
    room->roomType = QStringLiteral("2");

    if (members.size() == 2) {
        room->privateType = QStringLiteral("3");
        const QString other = members.last()->userCode;
        m_busy = true;
        const QList<RoomMain> reply = co_await HttpHelper().getPrivateRoom(me->userCode, groupCode, other);
        // The picker can be destroyed while the query runs; from then on no member, m_busy
        // included, may be touched.
        if (!self)
            co_return;
        m_busy = false;
        if (reply.isEmpty()) {
            zorvDebugPrint(QStringLiteral("_complete_makeChat() no record in the reply of getprivateroom"));
            alert(self.data(), kCreateChatQueryFailedText);
            co_return;
        }
        auto found = std::make_shared<RoomMain>(reply.first());
        switch (vopaPrivateRoomChoice(*found, me->userCode)) {
        // The chat object built above is dropped on this path. The routing runs detached because
        // the picker closes without waiting for it.
        case VopaPrivateRoomChoice::route: {
            const QString payload = vopaCreateChatRoutePayload(groupCode, found->roomCode);
            emit routed(payload);
            closePicker();
            vopaSignalDetach(VOPA_NOTIFICATION_INSTANCE.moveToCIF(payload, QStringLiteral("_complete_makeChat()")),
                             "_complete_makeChat() route", zorvDebugPrint);
            co_return;
        }
        // The reply's record becomes the new room: the signed-in user takes slot 1 and the other
        // person slot 2, the layout vopaPrivateRoomChoice() reads.
        case VopaPrivateRoomChoice::newRoom:
            found->groupCode = groupCode;
            found->privateInformation = {{"usercode1", me->userCode.toStdString()}, {"usercode2", other.toStdString()}};
            break;
        // Keeps the reply's room code and private information, so the chat refers to the room that
        // already exists.
        case VopaPrivateRoomChoice::reopenLeft:
            break;
        }
        found->roomType = QStringLiteral("2");
        found->privateType = QStringLiteral("3");
        room = found;
        chat->setRoomInfo(room);
    } else {
        room->privateType = QStringLiteral("0");
    }

    chat->setRoomMember(members);
    chat->messages.clear();
    api_chatDrive::setRoomTitleFromMembers(*chat->getRoomInfo());
    if (m_onComplete) {
        // Raised again because the callback may suspend, and a further tap would build a second
        // chat.
        m_busy = true;
        co_await m_onComplete(chat);
        if (!self)
            co_return;
        m_busy = false;
    }
    closePicker();
}
