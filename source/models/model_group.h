#pragma once

#include "models/model_record_time.h"
#include "models/model_user.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

enum class GROUPTYPE {
    CORP,
    EDU_INSTITUTE,
    FAMILY,
    GOV,
    SCH_ACADEMY,
    SCH_ALT_ELEMENTARY,
    SCH_ALT_HIGH,
    SCH_ALT_MIDDLE,
    SCH_ELEMENTARY,
    SCH_HIGH,
    SCH_MIDDLE,
    UNDEFINED,
};

// Which rooms a room list or an unread count covers.
enum class VOPAROOMTYPE { personal, public_, roomAll };

// The kind of section header row in the room, member and group lists.
enum class GroupSeparatorType { chat, defalut, members };

// "GROUPTYPE.SCH_HIGH", "VOPAROOMTYPE.public", "GroupSeparatorType.defalut".
QString toString(GROUPTYPE type);
QString toString(VOPAROOMTYPE type);
QString toString(GroupSeparatorType type);

// The server's group kind; any text that names no kind (also "default") is UNDEFINED.
GROUPTYPE getGroupType(const QString& text);

// One group the signed-in user belongs to.
struct GroupMain {
    QString groupTypeText = QStringLiteral("default");
    QString groupCode;
    GROUPTYPE type = GROUPTYPE::UNDEFINED;
    bool isGroupAdmin = false;
    bool isMealAdmin = false;
    QString groupName;
    QString groupDesc;
    // Whole download addresses; the JSON carries only the image code.
    QString groupImage;
    QString groupImageThumb;
    // The very records of the central user pool.
    UserList groupMembers;
    std::optional<QString> groupHomePage;
    std::optional<QString> groupNoticeUrl;
    std::optional<QString> groupNewsletterUrl;
    bool enable_teethTalk = true;
    bool enable_faceTalk = false;
    std::optional<QString> available_time_start;
    std::optional<QString> available_time_end;
    nlohmann::ordered_json announcement_properties = nlohmann::ordered_json::object();
    nlohmann::ordered_json permission_properties = nlohmann::ordered_json::object();
    std::optional<RecordTime> modifyDate;

    // None when a flag, text or map member holds a value of the wrong kind. Members that fail to read
    // are left out (and logged) so that one bad member does not hide the whole group.
    static std::optional<GroupMain> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // Takes over another record of the same group; the admin flags and the code stay.
    void setGroupData(const GroupMain& other);
    // Drops deleted members and keeps one member per user code (the later record wins, in the place
    // of the first).
    void removeDuplicatedMembers();
};

// Unread counts of the current group's public and personal rooms.
struct GroupBadgeInfo {
    int publicCount = 0;
    int personalCount = 0;
};

// Filled and read by the group search screen.
inline QList<GroupMain> groupListSearch;
inline QList<GroupMain> groupListSearchTemp;
