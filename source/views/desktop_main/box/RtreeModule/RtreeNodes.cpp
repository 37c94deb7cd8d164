/*
 * Builds the tree nodes for people and turns the picked nodes back into JSON records and text.
 * Both member builders start from one common node holding the payload, search keywords and
 * thumbnail, then choose title and subtitle by user type. In the other direction, the record
 * functions read users and rooms out of the node payloads, and their results can go through
 * recordsText to become one string. Nothing is kept between calls, but setDisplayRoomName writes
 * into the room it is given.
 */
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"

namespace rtree_nodes {

// Collects both groups in one pass and decides afterwards, so a single staff relation outranks any
// number of students. Related users of other types are ignored.
QString relationSubtitle(User& user) {
    QStringList students, staff;
    for (const UserPtr& related : user.userRelations()) {
        if (!related)
            continue;
        if (related->userType == QLatin1String("2"))
            students << getUserNameFromInfomation(*related);
        else if (related->userType == QLatin1String("1"))
            staff << getUserNameFromInfomation(*related);
    }
    // Staff names Kim and Lee give "Kim,Lee 의 가족", even when students were found too.
    if (!staff.isEmpty())
        return staff.join(QLatin1Char(',')) + QStringLiteral(" 의 가족");
    if (!students.isEmpty())
        return students.join(QLatin1Char(',')) + QStringLiteral(" 의 보호자");
    return {};
}

// Grade 3, class 2, number 15 give "3-2-15". The hyphens stay even when a part is empty.
QString classSubtitle(const User& user) {
    return user.usergrade + QLatin1Char('-') + user.userclass + QLatin1Char('-') + user.usernumber;
}

namespace {

// The part common to both trees. Title, subtitle and checkable are left for the calling builder to
// set. The user is dereferenced here, so it must not be null.
RTreeNodePtr memberNode(const GroupMain& group, const UserPtr& user) {
    auto node = std::make_shared<RTreeNode>();
    node->payload = user;
    node->searchKeywords = VOPA_INTERFACE_INSTANCE.genSearchingTable(group, *user);
    node->thumbImage = user->userimagethumb;
    return node;
}

} // namespace

RTreeNodePtr receiverMemberNode(const GroupMain& group, const UserPtr& user, const QString& status) {
    RTreeNodePtr node = memberNode(group, user);
    const QString& type = user->userType;
    node->title = user->userName;
    if (type == QLatin1String("1")) {
        node->subtitle = user->userdept;
    } else if (type == QLatin1String("2")) {
        node->subtitle = classSubtitle(*user);
    } else if (type == QLatin1String("3")) {
        node->subtitle = relationSubtitle(*user);
    } else {
        node->title = user->userName + QStringLiteral(" (기타))");
        node->subtitle = classSubtitle(*user);
    }
    node->checkable = false;
    // Three states in one optional: no value for "DONE", true for "UNREAD", false for any other
    // status, including an empty one.
    if (status == QLatin1String("DONE"))
        node->statusMark = std::nullopt;
    else
        node->statusMark = status == QLatin1String("UNREAD");
    return node;
}

RTreeNodePtr shareMemberNode(const GroupMain& group, const UserPtr& user) {
    RTreeNodePtr node = memberNode(group, user);
    const QString& type = user->userType;
    if (type == QLatin1String("1")) {
        node->title = user->userName + QLatin1Char(' ') + user->subject;
        // Empty parts are left out before joining, so a department without a duty shows no stray "
        // / ".
        QStringList parts;
        for (const QString& part : {user->userdept, user->userduty})
            if (!part.isEmpty())
                parts << part;
        node->subtitle = parts.join(QStringLiteral(" / "));
    } else if (type == QLatin1String("2")) {
        node->title = user->userName;
        node->subtitle = classSubtitle(*user);
    } else if (type == QLatin1String("3")) {
        node->title = user->userName + QStringLiteral(" (일반)");
        node->subtitle = relationSubtitle(*user);
    } else {
        node->title = user->userName + QStringLiteral(" (기타))");
        node->subtitle = classSubtitle(*user);
    }
    node->checkable = true;
    return node;
}

// Room types other than "1" and "2" keep the display name they had; the thumbnail is returned for
// every type.
QString setDisplayRoomName(RoomMain& room) {
    const VopaRoomTitle title = api_chatDrive::setRoomTitleFromMembers(room);
    if (room.roomType == QLatin1String("1")) {
        room.displayRoomName = title.titleName;
    } else if (room.roomType == QLatin1String("2")) {
        room.displayRoomName = title.titleName;
        // Trimming serves only the test: a name of blanks does not replace the member title, while
        // a real one is stored with its spaces intact.
        if (!room.overrideRoomName.trimmed().isEmpty())
            room.displayRoomName = room.overrideRoomName;
    }
    return title.thumbImage;
}

// With n = 2 the name comes back unchanged; with n = 3 it gains " (3", the localized unit and ")".
QString countedTitle(const QString& name, qsizetype n) {
    if (n < 3)
        return name;
    return name + QStringLiteral(" (") + QString::number(n) + getLocalizedLabel(QStringLiteral("people_count_unit")) +
           QLatin1Char(')');
}

namespace {

// An empty result means the node holds no user. A real user's key always contains the underscore,
// so callers can test for emptiness alone.
QString userKey(const RTreeNodePtr& node) {
    const UserPtr* u = node ? rtree::userOf(node->payload) : nullptr;
    return u && *u ? (*u)->groupCode + QLatin1Char('_') + (*u)->userCode : QString();
}

} // namespace

// Unchecked rooms get a record too, with their own checked flag. The ordered JSON type keeps the
// keys in the order they are inserted here, which fixes their order in the text.
QList<nlohmann::ordered_json> roomSelectionRecords(const RTreeNodeList& nodes, const QString& groupcode) {
    using Json = nlohmann::ordered_json;
    QList<Json> records;
    for (const RTreeNodePtr& node : nodes) {
        Json record = Json::object();
        record["groupcode"] = groupcode.toStdString();
        const RoomMainPtr* room = rtree::roomOf(node->payload);
        // A node whose payload is not a room gets a JSON null as its room code.
        record["roomcode"] = room && *room ? Json((*room)->roomCode.toStdString()) : Json();
        record["checked"] = node->checked;
        // Created as an explicit array so that a room with no checked members yields [] and not
        // null.
        Json users = Json::array();
        for (const RTreeNodePtr& child : std::as_const(node->children))
            if (const QString key = userKey(child); child->checked && !key.isEmpty())
                users.push_back(key.toStdString());
        record["userlist"] = std::move(users);
        records.append(std::move(record));
    }
    return records;
}

// The nodes' checked flags are not consulted: each node that holds a user is listed, so the caller
// passes only the nodes it wants reported.
nlohmann::ordered_json personSelectionRecord(const RTreeNodeList& nodes, const QString& groupcode) {
    using Json = nlohmann::ordered_json;
    Json users = Json::array();
    for (const RTreeNodePtr& node : nodes)
        if (const QString key = userKey(node); !key.isEmpty())
            users.push_back(key.toStdString());
    Json record = Json::object();
    record["groupcode"] = groupcode.toStdString();
    record["roomcode"] = nullptr;
    record["checked"] = false;
    record["userlist"] = std::move(users);
    return record;
}

QString recordsText(const QList<nlohmann::ordered_json>& records) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const nlohmann::ordered_json& r : records)
        list.push_back(r);
    return QString::fromStdString(list.dump(-1, ' ', false));
}

QString titlesText(const RTreeNodeList& nodes) {
    QStringList titles;
    for (const RTreeNodePtr& n : nodes)
        titles << n->title;
    return QLatin1Char('[') + titles.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// User code and group code must both match, as the same user code under another group does not
// count. Several responses may be returned, or an empty list.
QList<BoxUserResponsePtr> responsesOf(const BoxMain& box, const User& user) {
    QList<BoxUserResponsePtr> found;
    for (const BoxUserResponsePtr& r : box.responseList)
        if (r && r->usercode == user.userCode && r->groupcode == user.groupCode)
            found.append(r);
    return found;
}

} // namespace rtree_nodes
