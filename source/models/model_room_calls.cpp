/*
 * Wraps the server calls for rooms that screens need and keeps two lists up to date: the
 * public-room holders in the central pool and a list of one group's rooms held here. The
 * public-room refresh finds the newest room held, asks the server for rooms from that date on, and
 * merges the reply by room code. The two update calls post first and then signal the change over
 * the socket service. Arguments are taken by value because these coroutines are suspended while
 * the reply is awaited, when a caller's variables may be gone.
 */
#include "models/model_room_calls.h"

#include "lib_data/http_helpers/http_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/vopa_chat_data.h"

#include <QSet>

#include <algorithm>

QList<RoomMain>& roomListOurGroup() {
    // One list for the whole program, handed out by reference, so a change made by one caller is
    // seen by all.
    static QList<RoomMain> rooms;
    return rooms;
}

RoomMainPtr getMostRecentlyUpdatedPublicRoomInfo(const QString& groupCode) {
    QList<VopaChatDataPtr>& held = VopaPoolCentralState::instance().publicRoomChatDataForBox();
    // Clears the list for every group, not just the one asked for. The loop below depends on it:
    // it reads each holder's room without a check. On equal dates the holder that stands first
    // wins.
    held.removeIf([](const VopaChatDataPtr& c) { return !c || !c->roomInfo || c->roomInfo->isDeleted; });
    RoomMainPtr newest;
    for (const VopaChatDataPtr& c : std::as_const(held))
        if (c->groupCode == groupCode && (!newest || newest->modifyDate < c->roomInfo->modifyDate))
            newest = c->roomInfo;
    return newest;
}

QCoro::Task<bool> getUpdatedPublicRooms(QString groupCode) {
    QList<VopaChatDataPtr>& held = VopaPoolCentralState::instance().publicRoomChatDataForBox();
    RoomMainPtr newest;
    if (!held.isEmpty())
        newest = getMostRecentlyUpdatedPublicRoomInfo(groupCode);
    // Stays empty when no room of the group is held, and the request then carries no start date.
    std::optional<QDateTime> since;
    if (newest)
        since = newest->modifyDate.toLocalTime();
    const QList<RoomMain> rooms = co_await HttpHelper().getUpdatedPublicRooms(groupCode, since);
    zorvDebugPrint(QStringLiteral("=====> getUpdatedPublicRooms() ") + QString::number(rooms.size()) + QLatin1Char(' ') +
                   (newest ? newest->modifyDate.toUtcText() : QStringLiteral("null")));

    // The list is looked up again: it may have changed while the reply was awaited.
    QList<VopaChatDataPtr>& list = VopaPoolCentralState::instance().publicRoomChatDataForBox();
    for (const RoomMain& room : rooms) {
        // Checks for empty holders again, since the list may have gained some during the wait.
        const auto at = std::find_if(list.begin(), list.end(), [&](const VopaChatDataPtr& c) {
            return c && c->roomInfo && c->roomInfo->roomCode == room.roomCode;
        });
        if (room.isDeleted) {
            // The erase makes `at` invalid, so nothing may use it afterwards. A deleted room that
            // is not held is simply passed over.
            if (at != list.end())
                list.erase(at);
            continue;
        }
        auto record = std::make_shared<RoomMain>(room);
        // An unknown room gets a new holder without messages. A known one keeps its holder object,
        // so whoever shares it sees the new room data, and its messages are emptied.
        if (at == list.end()) {
            list.append(std::make_shared<VopaChatData>(room.groupCode, ChatMessageList{}, record, room.roomType));
            continue;
        }
        (*at)->groupCode = room.groupCode;
        (*at)->roomType = room.roomType;
        (*at)->setRoomInfo(record);
        (*at)->messages.clear();
    }
    co_return !rooms.isEmpty();
}

QCoro::Task<bool> getroomListOurGroup(QString groupCode) {
    // Cleared before the wait so that rooms of an earlier group are not shown while the reply is
    // on its way. The result is true even when the reply holds no rooms.
    roomListOurGroup().clear();
    const QList<RoomMain> rooms = co_await HttpHelper().getRoomOurGroup(groupCode);
    roomListOurGroup() = rooms;
    co_return true;
}

QCoro::Task<QList<RoomMain>> admin_getRoomInfomationForGroup(QString groupCode) {
    const QList<RoomMain> rooms = co_await HttpHelper().getRoomGroup(groupCode);
    QList<RoomMain> out;
    // Of several entries with the same room code the first is kept, and the server's order is
    // preserved.
    QSet<QString> seen;
    for (const RoomMain& room : rooms)
        if (room.roomType == QLatin1String("1") && !seen.contains(room.roomCode)) {
            seen.insert(room.roomCode);
            out.append(room);
        }
    co_return out;
}

QCoro::Task<QString> makeChatRoom(QString groupCode, nlohmann::ordered_json interlocutors, int privateKind,
                                  nlohmann::ordered_json private_information) {
    // The empty text stands where makeChatRoom2 passes the room name.
    co_return co_await HttpHelper().makeChatRoom(groupCode, QString(), std::move(interlocutors), privateKind,
                                                 std::move(private_information));
}

QCoro::Task<QList<nlohmann::ordered_json>> makeChatRoom2(QString groupCode, QString roomName, nlohmann::ordered_json interlocutors) {
    co_return co_await HttpHelper().makeChatRoom2(groupCode, roomName, std::move(interlocutors));
}

QCoro::Task<QString> makeMyPrivateChatRoom(User user) { co_return co_await HttpHelper().makeMyPrivateChatRoom(std::move(user)); }

QCoro::Task<std::optional<nlohmann::ordered_json>> updateRoomInformation(HttpFields fields, RoomMainPtr roomInfo) {
    std::optional<nlohmann::ordered_json> reply = co_await HttpHelper().updateRoomInformation(std::move(fields));
    // The signal is sent whatever the reply was, and it reads the shared room after the wait, so
    // changes made to that object in the meantime go out with it.
    if (roomInfo)
        sendTaskSignal_UPDATE_ROOMINFO(VOPA_SOCKETSERVICE_INSTANCE(), *roomInfo);
    co_return reply;
}

QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText, RoomMainPtr roomInfo) {
    std::optional<QString> reply = co_await HttpHelper().updateUserRoomInformation(std::move(jsonText));
    if (roomInfo)
        sendTaskSignal_UPDATE_ROOMINFO(VOPA_SOCKETSERVICE_INSTANCE(), *roomInfo);
    co_return reply;
}
