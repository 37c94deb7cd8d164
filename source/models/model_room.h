#pragma once

#include "models/model_invitecode.h"
#include "models/model_record_time.h"
#include "models/model_user.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

struct RoomMain;
// A room is shared: the room structure, its conversation holder and the screens hold the same object.
using RoomMainPtr = std::shared_ptr<RoomMain>;

// One chat room as the signed-in user sees it.
struct RoomMain {
    QString roomCode;
    QString roomName;
    QString displayRoomName;
    QString overrideRoomName;
    QString roomType;
    QString privateType = QStringLiteral("0");
    // For a one-to-one room: roomcode, usercode1, usercode2, urcode1, urcode2, urdelyn1, urdelyn2.
    nlohmann::ordered_json privateInformation = nlohmann::ordered_json::object();
    QString groupCode;
    // Whole download addresses (empty for none); the JSON carries only the image codes.
    QString roomImageUrl;
    QString overrideRoomImageUrl;
    QString roomThumbUrl;
    QString lastRead = QStringLiteral("0");
    QString notification;
    QList<nlohmann::ordered_json> notifications;
    QList<nlohmann::ordered_json> lastReadInfo;
    bool favorite = false;
    bool pined = false;
    bool mute = false;
    // The very records of the central user pool.
    UserList members;
    QStringList memberCodes;
    RecordTime insertDate;
    RecordTime joiningDate;
    RecordTime modifyDate;
    bool isDeleted = false;

    // None when a map, list, text or flag member holds a value of the wrong kind (a present date
    // member must be a text). Member codes are looked up in the user pool at once.
    static std::optional<RoomMain> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // Applies the members the map holds (the room code never changes). False, and the record left as
    // it was, when a member holds a value of the wrong kind.
    bool setFromMap(const nlohmann::ordered_json& map);

    // Rebuilds `members` from `memberCodes`: pool entries of the room's group, no placeholders, each
    // user once.
    UserList memberSetupCompletion();
    // Sets the member codes from users (a one-to-one room: the signed-in user and its partner).
    UserList setMemberByUserList(const UserList& users);
    // Rebuilds the members and puts them in roster order.
    void memberSort();
    // Moves `lastRead` to `msgcode` only when that is a later message; a mark that is no number counts
    // as 0, a code that is no number moves nothing. True when the mark moved.
    bool advanceLastRead(const QString& msgcode);
};

// Roster order: students, staff, general users, then the rest; each by grade, class and number, then
// department, duty, subject and name.
bool rosterLess(const User& a, const User& b);
// By group code as text, then user code as a number.
bool defaultOrderLess(const User& a, const User& b);

// A new list of the same items in roster order; the input stays as it was.
template <typename T, typename UserOf>
QList<T> sortListByUser(UserOf userOf, const QList<T>& items) {
    QList<T> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const T& a, const T& b) {
        return rosterLess(std::invoke(userOf, a), std::invoke(userOf, b));
    });
    return sorted;
}

// defaultType: administration lists by group and user code; name: the whole group in roster order.
UserList sortUsersByType(const UserList& users, UserSortType type = UserSortType::defaultType);
