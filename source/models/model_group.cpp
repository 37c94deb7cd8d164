/*
 * Turns a group record from the server's JSON into a GroupMain and back, and gives the group enums
 * their texts. fromJson runs the strict readers first, and the first value of a wrong kind ends it
 * with no record; the image, members and date that follow are lenient. toJson writes the spellings
 * and number flags that fromJson accepts, but leaves out the members. setGroupData and
 * removeDuplicatedMembers then keep an existing record current.
 */
#include "models/model_group.h"

#include "lib_data/file_url.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QHash>

#include <array>

using namespace model_json;

namespace {

struct GroupTypeName {
    GROUPTYPE type;
    const char* name;
};

// Serves both directions: toString looks up by type, getGroupType by name. A new GROUPTYPE value
// needs a row here, or it prints as UNDEFINED and its text is never recognised.
constexpr std::array<GroupTypeName, 12> kGroupTypes{{
    {GROUPTYPE::CORP, "CORP"},
    {GROUPTYPE::EDU_INSTITUTE, "EDU_INSTITUTE"},
    {GROUPTYPE::FAMILY, "FAMILY"},
    {GROUPTYPE::GOV, "GOV"},
    {GROUPTYPE::SCH_ACADEMY, "SCH_ACADEMY"},
    {GROUPTYPE::SCH_ALT_ELEMENTARY, "SCH_ALT_ELEMENTARY"},
    {GROUPTYPE::SCH_ALT_HIGH, "SCH_ALT_HIGH"},
    {GROUPTYPE::SCH_ALT_MIDDLE, "SCH_ALT_MIDDLE"},
    {GROUPTYPE::SCH_ELEMENTARY, "SCH_ELEMENTARY"},
    {GROUPTYPE::SCH_HIGH, "SCH_HIGH"},
    {GROUPTYPE::SCH_MIDDLE, "SCH_MIDDLE"},
    {GROUPTYPE::UNDEFINED, "UNDEFINED"},
}};

// A flag the server sends as a number: anything above 0 is set.
bool readCountFlag(const Json& json, std::string_view key, bool& out) {
    const Json* v = find(json, key);
    if (absentOrNull(v)) {
        out = false;
        return true;
    }
    // A JSON true is not a number to the library, so it fails here just as text does. Of the
    // numbers, 1 and 0.5 set the flag, while 0 and -1 clear it.
    if (!v->is_number())
        return false;
    out = v->get<double>() > 0;
    return true;
}

// The pieces write these switches with capitals and the server without; either is read.
bool readCallSwitch(const Json& json, std::string_view lower, std::string_view upper, bool& out, bool fallback) {
    // The lower-case key wins whenever it holds anything but null, even if the other spelling is
    // present too.
    const Json* v = find(json, lower);
    if (absentOrNull(v))
        return readFlag(json, upper, out, fallback);
    return readFlag(json, lower, out, fallback);
}

// A missing or null map becomes an empty object, so callers can search it without checking its
// kind first.
bool readMap(const Json& json, std::string_view key, Json& out) {
    const Json* v = find(json, key);
    if (absentOrNull(v)) {
        out = Json::object();
        return true;
    }
    if (!v->is_object())
        return false;
    out = *v;
    return true;
}

// No value is written as an explicit null, so the key stays in the output; an empty text stays a
// text.
Json optText(const std::optional<QString>& v) { return v ? Json(toUtf8(*v)) : Json(nullptr); }

} // namespace

QString toString(GROUPTYPE type) {
    for (const auto& entry : kGroupTypes)
        if (entry.type == type)
            return QStringLiteral("GROUPTYPE.") + QLatin1String(entry.name);
    return QStringLiteral("GROUPTYPE.UNDEFINED");
}

QString toString(VOPAROOMTYPE type) {
    switch (type) {
    case VOPAROOMTYPE::personal:
        return QStringLiteral("VOPAROOMTYPE.personal");
    case VOPAROOMTYPE::public_:
        return QStringLiteral("VOPAROOMTYPE.public");
    case VOPAROOMTYPE::roomAll:
        return QStringLiteral("VOPAROOMTYPE.roomAll");
    }
    // Reached only by a number cast to the enum that names none of its values; the result is a
    // null QString. Leaving out a default case lets compilers warn when a new value is not
    // handled.
    return {};
}

QString toString(GroupSeparatorType type) {
    switch (type) {
    case GroupSeparatorType::chat:
        return QStringLiteral("GroupSeparatorType.chat");
    case GroupSeparatorType::defalut:
        return QStringLiteral("GroupSeparatorType.defalut");
    case GroupSeparatorType::members:
        return QStringLiteral("GroupSeparatorType.members");
    }
    return {};
}

// The match is exact and case-sensitive: "SCH_HIGH" gives SCH_HIGH, while "sch_high" or the
// prefixed text made by toString gives UNDEFINED.
GROUPTYPE getGroupType(const QString& text) {
    for (const auto& entry : kGroupTypes)
        if (entry.type != GROUPTYPE::UNDEFINED && text == QLatin1String(entry.name))
            return entry.type;
    return GROUPTYPE::UNDEFINED;
}

std::optional<GroupMain> GroupMain::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    GroupMain g;
    if (!readCallSwitch(json, "enable_teethtalk", "enable_teethTalk", g.enable_teethTalk, true) ||
        !readCallSwitch(json, "enable_facetalk", "enable_faceTalk", g.enable_faceTalk, false))
        return std::nullopt;
    if (!readOptText(json, "available_time_start", g.available_time_start) ||
        !readOptText(json, "available_time_end", g.available_time_end) ||
        !readOptText(json, "homepage", g.groupHomePage) ||
        !readOptText(json, "groupnoticeurl", g.groupNoticeUrl) ||
        !readOptText(json, "groupnewsletterurl", g.groupNewsletterUrl))
        return std::nullopt;
    if (!readMap(json, "announcement_properties", g.announcement_properties) ||
        !readMap(json, "permission_properties", g.permission_properties))
        return std::nullopt;
    // The map read under this key may hold a second map under the same key, and the meal admin
    // codes are looked up in that inner one. They are rewritten in the record's own copy, so the
    // caller's JSON is untouched. Without an inner map or without codes nothing changes, but codes
    // that are present and not an array, null included, refuse the whole record.
    auto inner = g.permission_properties.find("permission_properties");
    if (inner != g.permission_properties.end() && inner->is_object()) {
        auto codes = inner->find("meal_admin_codes");
        if (codes != inner->end()) {
            if (!codes->is_array())
                return std::nullopt;
            *codes = textListJson(textList(*codes));
        }
    }
    if (!readCountFlag(json, "isgroupadmin", g.isGroupAdmin) || !readCountFlag(json, "ismealadmin", g.isMealAdmin))
        return std::nullopt;
    if (!readText(json, "grouptype", g.groupTypeText, QStringLiteral("default")))
        return std::nullopt;
    // The kind is derived, while the text is kept as received, so toJson returns an unknown kind
    // unchanged instead of turning it into UNDEFINED.
    g.type = getGroupType(g.groupTypeText);

    g.groupCode = codeOf(json, "groupcode", QStringLiteral("null"));
    g.groupName = codeOf(json, "groupname", QStringLiteral("null"));
    g.groupDesc = codeOf(json, "groupdesc", QStringLiteral("null"));

    // The group's own code names the image unless groupimage yields at least one piece, in which
    // case the first piece does. Both addresses below are built from this one code, so image and
    // thumbnail always match. groupCode must be read before this point.
    QString imageCode = g.groupCode;
    if (const Json* image = find(json, "groupimage")) {
        const QStringList pieces = piecesWithoutFirstEmpty(textOf(*image));
        if (!pieces.isEmpty())
            imageCode = pieces.first();
    }
    g.groupImage = file_url::imageUrl(u"group", imageCode);
    g.groupImageThumb = file_url::imageUrl(u"groupthumb", imageCode);

    // Anything but an array leaves the member list empty and the group is still returned.
    if (const Json* members = find(json, "groupmembers"); members && members->is_array()) {
        g.groupMembers.reserve(qsizetype(members->size()));
        for (const Json& item : *members) {
            if (std::optional<User> user = User::fromJson(item))
                g.groupMembers.append(std::make_shared<User>(std::move(*user)));
            else
                zorvDebugPrint(item, QStringLiteral("ERROR GroupMain.fromJson() groupmembers: unreadable member"));
        }
    }

    // A missing date or one that is not text leaves modifyDate without a value and does not refuse
    // the record.
    if (const Json* date = find(json, "modifydate"); date && date->is_string())
        g.modifyDate = RecordTime::parse(textOf(*date));
    return g;
}

// The admin flags go out as 1 or 0 because readCountFlag refuses JSON booleans. `type` has no key
// of its own, since reading derives it from grouptype.
Json GroupMain::toJson() const {
    Json j = Json::object();
    j["isgroupadmin"] = isGroupAdmin ? 1 : 0;
    j["ismealadmin"] = isMealAdmin ? 1 : 0;
    j["grouptype"] = toUtf8(groupTypeText);
    j["groupcode"] = toUtf8(groupCode);
    j["groupname"] = toUtf8(groupName);
    j["groupdesc"] = toUtf8(groupDesc);
    // Cuts the download address back to its image code, from which fromJson builds both addresses
    // again.
    j["groupimage"] = toUtf8(file_url::codeAfterLastCodeItem(groupImage));
    j["homepage"] = optText(groupHomePage);
    j["groupnoticeurl"] = optText(groupNoticeUrl);
    j["groupnewsletterurl"] = optText(groupNewsletterUrl);
    j["enable_teethTalk"] = enable_teethTalk;
    j["enable_faceTalk"] = enable_faceTalk;
    j["available_time_start"] = optText(available_time_start);
    j["available_time_end"] = optText(available_time_end);
    j["announcement_properties"] = announcement_properties;
    j["permission_properties"] = permission_properties;
    j["modifydate"] = modifyDate ? Json(toUtf8(modifyDate->toUtcText())) : Json(nullptr);
    return j;
}

// A record with another group code is ignored without notice. Every other field except the two
// admin flags is overwritten, also with empty values, so a partly filled record would erase what
// is known here.
void GroupMain::setGroupData(const GroupMain& other) {
    if (other.groupCode != groupCode)
        return;
    groupTypeText = other.groupTypeText;
    type = other.type;
    groupName = other.groupName;
    groupDesc = other.groupDesc;
    groupImage = other.groupImage;
    groupImageThumb = other.groupImageThumb;
    // Copies the list of pointers, not the users: both groups then refer to the same User objects.
    groupMembers = UserList(other.groupMembers);
    groupHomePage = other.groupHomePage;
    groupNoticeUrl = other.groupNoticeUrl;
    groupNewsletterUrl = other.groupNewsletterUrl;
    enable_teethTalk = other.enable_teethTalk;
    enable_faceTalk = other.enable_faceTalk;
    available_time_start = other.available_time_start;
    available_time_end = other.available_time_end;
    announcement_properties = other.announcement_properties;
    permission_properties = other.permission_properties;
    modifyDate = other.modifyDate;
}

void GroupMain::removeDuplicatedMembers() {
    if (groupMembers.isEmpty())
        return;
    UserList kept;
    // Maps a user code to its index in `kept`. The indexes hold because `kept` only grows and
    // entries are replaced in place.
    QHash<QString, qsizetype> slotOfCode;
    for (const UserPtr& member : std::as_const(groupMembers)) {
        // Deleted records are skipped before the lookup, so a deleted one never replaces a live
        // one of the same code, whichever comes first. Null entries are dropped too.
        if (!member || member->del_yn.toUpper() == QLatin1String("Y"))
            continue;
        const auto slot = slotOfCode.constFind(member->userCode);
        if (slot == slotOfCode.cend()) {
            slotOfCode.insert(member->userCode, kept.size());
            kept.append(member);
        } else {
            // For records A1, B, A2, where A1 and A2 share a code, the result is A2, B.
            kept[*slot] = member;
        }
    }
    groupMembers = std::move(kept);
}
