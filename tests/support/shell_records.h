/*
 * Builds users, groups, rooms and messages from a few arguments by filling a JSON object and
 * passing it through the model's own fromJson, so the records are parsed like real ones. The
 * parsed result is dereferenced without a check, so the fields set here must be enough for
 * fromJson to succeed.
 */
#pragma once

#include "models/model_chat_message.h"
#include "models/vopa_pool_host.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"

#include <nlohmann/json.hpp>

#include <memory>

// Small records for the shell's tests.
namespace shell_records {

using Json = nlohmann::ordered_json;

inline UserPtr user(const QString& group, const QString& code, const QString& name, const QString& type = "1") {
    Json j = Json::object();
    j["groupcode"] = group.toStdString();
    j["usercode"] = code.toStdString();
    j["username"] = name.toStdString();
    j["usertype"] = type.toStdString();
    return std::make_shared<User>(*User::fromJson(j));
}

// The admin flag is set after parsing and is not part of the JSON.
inline GroupMain group(const QString& code, const QString& name, bool admin = false) {
    Json g = Json::object();
    g["groupcode"] = code.toStdString();
    g["groupname"] = name.toStdString();
    g["grouptype"] = "school";
    GroupMain out = *GroupMain::fromJson(g);
    out.isGroupAdmin = admin;
    return out;
}

// A deleted room is marked twice, as del_yn in the JSON and as isDeleted on the object, so the two
// agree.
inline RoomMainPtr room(const QString& code, const QString& group, const QString& type, bool deleted = false) {
    Json j = Json::object();
    j["roomcode"] = code.toStdString();
    j["groupcode"] = group.toStdString();
    j["roomtype"] = type.toStdString();
    j["private"] = "0";
    j["roomname"] = ("room " + code).toStdString();
    j["del_yn"] = deleted ? "Y" : "N";
    auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(j));
    r->isDeleted = deleted;
    return r;
}

// Text and time are the same for each message, so tests must tell messages apart by code, not by
// time.
inline ChatMessagePtr message(const QString& code, const QString& roomcode, const QString& sender) {
    Json j = Json::object();
    j["code"] = code.toStdString();
    j["roomcode"] = roomcode.toStdString();
    j["usercode"] = sender.toStdString();
    j["message"] = "hello";
    j["utctime"] = "2026-12-01 00:10:00.000Z";
    return std::make_shared<ChatMessage>(*ChatMessage::fromJson(j));
}

} // namespace shell_records
