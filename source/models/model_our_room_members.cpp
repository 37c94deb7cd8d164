/*
 * Rebuilds each room's member codes from two sources, membership records first and then the
 * temporary users' own notes. Both are prepared once before the room loop, so the records are not
 * regrouped or the notes split again for each room.
 */
#include "models/model_our_room_members.h"

#include "models/model_user_lists.h"

#include <QHash>

void assignOurRoomMembers(const QList<RoomMainPtr>& rooms, const UserList& memberships, const QSet<QString>& knownCodes,
                          const UserList& temporaryUsers) {
    UserList live;
    live.reserve(memberships.size());
    for (const UserPtr& m : memberships)
        if (m && m->del_yn != QLatin1String("Y"))
            live.append(m);
    QHash<QString, UserList> byRoom;
    for (auto& [roomcode, users] : UserGroupByRoomCode(live))
        byRoom.insert(roomcode, users);

    // One entry per temporary user, empty for a null one, so index i below fits both lists.
    QList<QStringList> notedRooms;
    notedRooms.reserve(temporaryUsers.size());
    for (const UserPtr& t : temporaryUsers)
        notedRooms.append(t ? t->userroomour.split(u',', Qt::SkipEmptyParts) : QStringList{});

    for (const RoomMainPtr& room : rooms) {
        if (!room)
            continue;
        room->memberCodes.clear();
        for (const UserPtr& m : byRoom.value(room->roomCode))
            if (knownCodes.contains(m->userCode) && !room->memberCodes.contains(m->userCode))
                room->memberCodes.append(m->userCode);
        for (qsizetype i = 0; i < temporaryUsers.size(); ++i) {
            const UserPtr& t = temporaryUsers.at(i);
            if (t && notedRooms.at(i).contains(room->roomCode) && !room->memberCodes.contains(t->userCode))
                room->memberCodes.append(t->userCode);
        }
        // Must come after both loops, since it works from the finished `memberCodes`.
        room->memberSetupCompletion();
    }
}
