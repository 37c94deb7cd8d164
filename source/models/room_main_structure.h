#pragma once

#include "models/model_room.h"

#include <QList>
#include <QString>

// Every room of the signed-in user: the public rooms of the user's groups and the personal rooms.
// The lists hold the shared records that the chat lists and screens hold too.
struct RoomMainStructure {
    QList<RoomMainPtr> publicRooms;
    QList<RoomMainPtr> personalRooms;

    RoomMainStructure() = default;
    RoomMainStructure(QList<RoomMainPtr> publicRooms, QList<RoomMainPtr> personalRooms);
    // Type "1" rooms as public, type "2" as personal, each object once; other types are left out.
    static RoomMainStructure fromRooms(const QList<RoomMainPtr>& rooms);

    void add(const RoomMainPtr& room);
    void set(const RoomMainStructure& other);
    void combine(const RoomMainStructure& other);
    void clear();

    RoomMainPtr findPublic(const QString& roomcode) const;
    RoomMainPtr findPersonal(const QString& roomcode) const;
};

// The rooms last read from vopa_room at launch or sign-in, oldest first; tells the writer which
// rooms already have a row.
inline QList<RoomMainPtr> STORED_ROOMINFO_LIST;

// Writes rooms to vopa_room, only at launch or sign-in.
void recordRoomInfo(const QList<RoomMainPtr>& rooms, const QString& description, bool enable_update,
                    bool isLaunchTime, bool isLoginTime);
