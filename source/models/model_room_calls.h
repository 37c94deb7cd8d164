#pragma once

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "models/vopa_pool_host.h"

#include <QCoroTask>

#include <optional>

// The room module's server calls beside the structure synchronisation: the public-room list of the
// box screens, the rooms the administration screens list, room creation and room information
// updates. Each call makes its own API client.

// The rooms of a group that the administration screens list; empty until getroomListOurGroup fills it.
QList<RoomMain>& roomListOurGroup();

// The holder of the group's public room that changed last, after the holders of deleted rooms are
// dropped from the box screens' list; none when the group has no holder there.
RoomMainPtr getMostRecentlyUpdatedPublicRoomInfo(const QString& groupCode);
// Brings the box screens' public-room list up to date with the public rooms that changed since the
// newest held one. True when the server sent at least one room.
QCoro::Task<bool> getUpdatedPublicRooms(QString groupCode);

// Empties roomListOurGroup and fills it with the group's rooms visible to all its members.
QCoro::Task<bool> getroomListOurGroup(QString groupCode);
// The group's public rooms (type "1") as the administration lists them, each room once.
QCoro::Task<QList<RoomMain>> admin_getRoomInfomationForGroup(QString groupCode);

// A personal room with the given members ({usercode, username} maps); its code, the empty text on failure.
QCoro::Task<QString> makeChatRoom(QString groupCode, nlohmann::ordered_json interlocutors, int privateKind = 0,
                                  nlohmann::ordered_json private_information = nlohmann::ordered_json::object());
// A public room; the reply's maps.
QCoro::Task<QList<nlohmann::ordered_json>> makeChatRoom2(QString groupCode, QString roomName,
                                                         nlohmann::ordered_json interlocutors);
// The user's own room; its code.
QCoro::Task<QString> makeMyPrivateChatRoom(User user);

// Posts the field map; with a room, its members are then told (UPDATE_ROOMINFO), also after a failure.
QCoro::Task<std::optional<nlohmann::ordered_json>> updateRoomInformation(HttpFields fields, RoomMainPtr roomInfo = nullptr);
// Posts the JSON text; with a room, its members are then told (UPDATE_ROOMINFO). The reply text.
QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText, RoomMainPtr roomInfo = nullptr);
