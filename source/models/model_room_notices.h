#pragma once

#include "models/model_record_time.h"
#include "models/vopa_pool_host.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// Reports the signed-in user's last-read message of the room and takes over the members' marks.
QCoro::Task<QList<nlohmann::ordered_json>> getAndSetChatLastRead(RoomMainPtr room, QString msgcode);
// Fetches the room's notices and merges them into its `notifications`.
QCoro::Task<QList<nlohmann::ordered_json>> updateArticles(RoomMainPtr room);
// Sorts the list by `modifydate`, newest first, and reads the first date; none when it does not parse.
std::optional<RecordTime> getLatestModifyDate(QList<nlohmann::ordered_json>& list);
QCoro::Task<QList<nlohmann::ordered_json>> getRoomArticles(QString roomcode, QString modifydate = {});
