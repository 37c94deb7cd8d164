#include "library_statusManager/provider/adminCentralProvider.h"

#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_our_room_members.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {
using Json = nlohmann::ordered_json;

QString textOf(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

QStringList sortedList(const QSet<QString>& set) {
    QStringList out(set.cbegin(), set.cend());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

ADMIN_CENTRAL_PROVIDER::ADMIN_CENTRAL_PROVIDER(QObject* parent) : QObject(parent) {
    currentGroupInfo = VOPA_INTERFACE_PROVIDER::defaultGroup();
    userinfo = VOPA_INTERFACE_PROVIDER::placeholderUser();
    userTypeNameSeed = {QStringLiteral("교직원"), QStringLiteral("학생"), QStringLiteral("일반")};
}

void ADMIN_CENTRAL_PROVIDER::setCurrentGroupInfo(const GroupMain& group) {
    currentGroupInfo = group;
}

QCoro::Task<void> ADMIN_CENTRAL_PROVIDER::infomation_update() {
    QPointer<ADMIN_CENTRAL_PROVIDER> self(this);
    VopaCentralStores& stores = VopaCentralStores::instance();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString g = central.currentUser->groupCode;

    // 1. The gathered names start from copies of the seeds; the seeds themselves stay as given.
    deptList.clear();
    userTypeNameList.clear();
    subjectList.clear();
    deptSet = deptSeed;
    userTypeNameSet = userTypeNameSeed;
    subjectSet = subjectSeed;
    // 2.
    sheetColumns.clear();
    sheetRowList.clear();
    sheetRows.clear();
    sheetUserLists.clear();
    groupRooms.clear();
    groupUsers.clear();

    // 3. 4.
    UserList users = co_await stores.getGroupUserList2(g);
    if (!self)
        co_return;
    const UserList temps = co_await stores.getGroupUserListTemp2(g);
    if (!self)
        co_return;
    QSet<QString> codes;
    for (const UserPtr& u : users)
        if (u)
            codes.insert(u->userCode);
    UserList newTemps;
    for (const UserPtr& t : temps)
        if (t && !codes.contains(t->userCode)) {
            codes.insert(t->userCode);
            users.append(t);
            newTemps.append(t);
        }
    groupUsers = users;

    // 5. 6.
    QList<RoomMainPtr> rooms = co_await stores.getRoomInfomationForGroup(g);
    if (!self)
        co_return;
    const UserList memberships = co_await stores.getUserListRoomAllGroupByRoomType(g);
    if (!self)
        co_return;
    // 7.
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->roomName < b->roomName; });
    groupRooms = rooms;

    // 8.
    assignOurRoomMembers(groupRooms, memberships, codes, temps);
    for (const RoomMainPtr& room : std::as_const(groupRooms)) {
        if (!room)
            continue;
        room->members = sortListByUser([](const UserPtr& u) -> const User& { return *u; }, room->members);

        VopaChatDataPtr held;
        for (const VopaChatDataPtr& c : std::as_const(central.publicRoomChatDataForBox))
            if (c && c->roomInfo && c->roomInfo->roomCode == room->roomCode) {
                held = c;
                break;
            }
        if (!held) {
            held = std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
            central.publicRoomChatDataForBox.append(held);
        } else if (const RoomMainPtr& r = held->roomInfo; r && r != room) {
            r->roomName = room->roomName;
            r->roomType = room->roomType;
            r->overrideRoomName = room->overrideRoomName;
            r->overrideRoomImageUrl = room->overrideRoomImageUrl;
            r->displayRoomName = room->displayRoomName;
            r->memberCodes = room->memberCodes;
        }
        if (held->roomInfo)
            held->roomInfo->memberSetupCompletion();
    }

    // 9. 10. A student's department and subject are not offered as filters.
    for (const UserPtr& u : std::as_const(groupUsers)) {
        if (!u)
            continue;
        const bool student = u->userType == QLatin1String("2");
        if (!student)
            deptSet.insert(u->userdept);
        userTypeNameSet.insert(getUserTypeCodeName(*u));
        if (!student)
            subjectSet.insert(u->subject);
    }
    deptList = sortedList(deptSet);
    userTypeNameList = sortedList(userTypeNameSet);
    subjectList = sortedList(subjectSet);

    // 11. 12.
    groupUsers = sortUsersByType(groupUsers);
    notifyListeners();
}

nlohmann::ordered_json ADMIN_CENTRAL_PROVIDER::getCurrentBoxReciversMap(const QString& groupcode) const {
    QStringList roomsSel, usersSel;
    for (const Json& node : currentSelectionRTreeNodes) {
        if (!node.is_object())
            continue;
        auto rc = node.find("roomcode");
        auto checked = node.find("checked");
        if (rc != node.end() && !rc->is_null() && checked != node.end() && checked->is_boolean() &&
            checked->get<bool>()) {
            const QString code = textOf(*rc);
            if (!roomsSel.contains(code))
                roomsSel.append(code);
        }
        auto ul = node.find("userlist");
        if (ul != node.end() && ul->is_array())
            for (const Json& key : *ul) {
                const QString k = textOf(key);
                const QString code = k.mid(k.lastIndexOf(u'_') + 1);
                if (!usersSel.contains(code))
                    usersSel.append(code);
            }
    }
    auto list = [](const QStringList& l) {
        Json a = Json::array();
        for (const QString& s : l)
            a.push_back(s.toStdString());
        return a;
    };
    Json m = Json::object();
    m["groupcode"] = groupcode.toStdString();
    m["boxcode"] = "";
    m["userlist"] = list(usersSel);
    m["roomlist"] = list(roomsSel);
    m["usercodelist"] = list(usersSel);
    m["roomcodelist"] = list(roomsSel);
    return m;
}

BoxReciversObject ADMIN_CENTRAL_PROVIDER::getCurrentBoxReciversObject(const QString& groupcode) const {
    return BoxReciversObject::fromJson(QStringLiteral("undefined"), getCurrentBoxReciversMap(groupcode));
}
