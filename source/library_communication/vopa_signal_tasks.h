#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_room.h"
#include "models/model_user.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class VopaChatData;

// Task records ("vts") and the two client-state notes about a room notice and a sub-window screen.
// The builders take every list by value: the caller's list, and the room's own member list, never
// change because a record was addressed from them.

// The task record of `user` to `receivers` (the sender's code added when missing), in wire order.
VopaSignal buildTaskSignalRecord(VOPA_SOCKETSERVICE_PROVIDER& service, const User& user, QStringList receivers,
                                 const nlohmann::ordered_json& data, const QString& taskcode,
                                 const std::optional<QStringList>& target_roomCodes = std::nullopt);

// Builds and sends a task record; completes with the record sent.
QCoro::Task<VopaSignal> sendTaskSignal(VOPA_SOCKETSERVICE_PROVIDER& service, User user, QStringList receivers,
                                       nlohmann::ordered_json data, QString taskcode,
                                       std::optional<QStringList> target_roomCodes = std::nullopt);

// After a room's information changed on the server: "UPDATE_ROOMINFO" to its members (and the sender).
// Returns before the record is written; nothing for a room without member codes.
void sendTaskSignal_UPDATE_ROOMINFO(VOPA_SOCKETSERVICE_PROVIDER& service, const RoomMain& room);
// After the signed-in user's information changed: "UPDATE_USERINFO" to the members of the user's group
// (a guardian: to the user alone). Returns before the record is written.
void sendTaskSignal_UPDATE_USERINFO(VOPA_SOCKETSERVICE_PROVIDER& service);
// The group editor after a group changed: "UPDATE_GROUPINFO" to the sender alone.
QCoro::Task<VopaSignal> sendTaskSignal4Group(VOPA_SOCKETSERVICE_PROVIDER& service, QString groupcode);

// The note about a room notice ("notice_registration", "notice_disable", "notice_delete").
VopaSignal buildArticleNote(VOPA_SOCKETSERVICE_PROVIDER& service, VopaChatData& chatData,
                            const nlohmann::ordered_json& data, const QString& taskcode);
QCoro::Task<VopaSignal> orvaneSignal_About_Article(VOPA_SOCKETSERVICE_PROVIDER& service,
                                                   std::shared_ptr<VopaChatData> chatData,
                                                   nlohmann::ordered_json data, QString taskcode);
// The presence note of a desktop sub-window's screen ("admin_manager_view", "boxlistview",
// "received_boxlistview").
VopaSignal buildSubWindowNote(VOPA_SOCKETSERVICE_PROVIDER& service, const QString& roomcode);
QCoro::Task<VopaSignal> orvaneSignal_for_SubWindow(VOPA_SOCKETSERVICE_PROVIDER& service, QString roomcode);
