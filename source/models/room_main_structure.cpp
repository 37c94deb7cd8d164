/*
 * Keeps shared room objects in a public and a personal list, and writes rooms to the local table
 * vopa_room. Type "1" goes to the public list and "2" to the personal one; fromRooms and add drop
 * other types. set replaces both lists, while combine merges by room code into the objects already
 * held, so that their other holders see the new values. recordRoomInfo works apart from these
 * lists and splits its rooms into inserts and updates by what STORED_ROOMINFO_LIST holds.
 */
#include "models/room_main_structure.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QSet>

namespace {

RoomMainPtr findIn(const QList<RoomMainPtr>& list, const QString& roomcode) {
    for (const RoomMainPtr& room : list)
        if (room && room->roomCode == roomcode)
            return room;
    return nullptr;
}

// Compares the pointers, not the room codes: two objects with the same code are both kept, whereas
// add keeps only the first.
void appendOnce(QList<RoomMainPtr>& list, const RoomMainPtr& room) {
    if (!list.contains(room))
        list.append(room);
}

void combineInto(QList<RoomMainPtr>& held, const QList<RoomMainPtr>& incoming) {
    for (const RoomMainPtr& room : incoming) {
        if (!room)
            continue;
        RoomMainPtr target = findIn(held, room->roomCode);
        // An unknown room is taken over as the very object that came in. Held rooms that
        // `incoming` lacks stay, so merging never removes one.
        if (!target) {
            held.append(room);
            target = room;
        } else if (target != room) {
            // The held object takes the new values so that every holder of it sees them.
            const QString heldMark = target->lastRead;
            // The mark had to be copied before this call, which can replace lastRead. With 120
            // held and 100 coming in, the mark is moved on to 120 again afterwards.
            if (!target->setFromMap(room->toJson()))
                zorvDebugPrint(QStringLiteral("RoomMainStructure.combine() setFromMap failed: ") + room->roomCode);
            // A read mark only moves on: an answer from before the server stored the mark this
            // client just moved would otherwise count read messages as unread again.
            target->advanceLastRead(heldMark);
        }
        // Runs for new, updated and identical objects alike.
        target->memberSetupCompletion();
    }
}

// The key column is an integer key: a code that is not a whole number would fail its whole batch.
bool isRowCode(const QString& code) {
    bool ok = false;
    const qlonglong value = code.toLongLong(&ok);
    // "12" passes; "-3", "12a", an empty text and a number too large for 64 bits do not.
    return ok && value >= 0;
}

} // namespace

RoomMainStructure::RoomMainStructure(QList<RoomMainPtr> pub, QList<RoomMainPtr> pers)
    : publicRooms(std::move(pub)), personalRooms(std::move(pers)) {}

RoomMainStructure RoomMainStructure::fromRooms(const QList<RoomMainPtr>& rooms) {
    RoomMainStructure s;
    for (const RoomMainPtr& room : rooms) {
        if (!room)
            continue;
        if (room->roomType == QLatin1String("1"))
            appendOnce(s.publicRooms, room);
        else if (room->roomType == QLatin1String("2"))
            appendOnce(s.personalRooms, room);
    }
    return s;
}

void RoomMainStructure::add(const RoomMainPtr& room) {
    if (!room)
        return;
    if (room->roomType == QLatin1String("1")) {
        // A room whose code is already held is not merged, so the held object keeps its values;
        // combine is the way to update it.
        if (!findIn(publicRooms, room->roomCode))
            publicRooms.append(room);
    } else if (room->roomType == QLatin1String("2")) {
        if (!findIn(personalRooms, room->roomCode))
            personalRooms.append(room);
    }
}

void RoomMainStructure::set(const RoomMainStructure& other) {
    // The copies are needed because `other` may be this very object, whose lists clear() would
    // empty. Null entries are carried over, which is why the look-ups test for them.
    const QList<RoomMainPtr> pub = other.publicRooms;
    const QList<RoomMainPtr> pers = other.personalRooms;
    clear();
    for (const RoomMainPtr& room : pub)
        if (room)
            room->memberSetupCompletion();
    for (const RoomMainPtr& room : pers)
        if (room)
            room->memberSetupCompletion();
    // Assigned last, so both lists are still empty while the rooms complete their members.
    publicRooms = pub;
    personalRooms = pers;
}

void RoomMainStructure::combine(const RoomMainStructure& other) {
    combineInto(publicRooms, other.publicRooms);
    combineInto(personalRooms, other.personalRooms);
}

void RoomMainStructure::clear() {
    publicRooms.clear();
    personalRooms.clear();
}

RoomMainPtr RoomMainStructure::findPublic(const QString& roomcode) const { return findIn(publicRooms, roomcode); }
RoomMainPtr RoomMainStructure::findPersonal(const QString& roomcode) const { return findIn(personalRooms, roomcode); }

void recordRoomInfo(const QList<RoomMainPtr>& rooms, const QString& description, bool enable_update,
                    bool isLaunchTime, bool isLoginTime) {
    // Outside launch and login the call does nothing, whatever `enable_update` says.
    if (!isLaunchTime && !isLoginTime)
        return;
    // The codes are collected once into a set, so that each room below needs only a hash look-up
    // to choose between insert and update.
    QSet<QString> stored;
    stored.reserve(STORED_ROOMINFO_LIST.size());
    for (const RoomMainPtr& room : STORED_ROOMINFO_LIST)
        if (room)
            stored.insert(room->roomCode);

    VopaDbRows inserts;
    VopaDbRows updates;
    for (const RoomMainPtr& room : rooms) {
        if (!room)
            continue;
        if (!isRowCode(room->roomCode)) {
            zorvDebugLOCAL_DB(QStringLiteral("recordRoomInfo() skipped a room without a numeric code: ") +
                              room->roomCode);
            continue;
        }
        VopaDbRow row = VopaDbRow::object();
        row["roomcode"] = room->roomCode.toStdString();
        row["type"] = room->roomType.toStdString();
        row["lastread"] = room->lastRead.toStdString();
        // Writes compact JSON on one line. The `replace` handler puts a substitute character for
        // invalid UTF-8, where the default would throw and stop the recording of all rooms.
        row["data"] = room->toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        row["state"] = room->isDeleted ? "Y" : "N";
        (stored.contains(room->roomCode) ? updates : inserts).push_back(std::move(row));
    }
    zorvDebugPrint(QStringLiteral("recordRoomInformations(): ") + description);
    VopaBatchOptions options;
    options.enableUpdate = enable_update;
    options.isLoginTime = isLoginTime;
    auto& db = VopaDatabaseHelper::instance();
    // New rows go first and known rows second, each as its own batch; the flag after the
    // description tells the two apart, and an empty batch is not sent.
    if (!inserts.empty())
        db.insertBatchInChunks(QStringLiteral("vopa_room"), QStringLiteral("roomcode"), inserts,
                               QStringLiteral("recordRoomInfo.insert_rows(") + description + QLatin1Char(')'), false,
                               options);
    if (!updates.empty())
        db.insertBatchInChunks(QStringLiteral("vopa_room"), QStringLiteral("roomcode"), updates,
                               QStringLiteral("recordRoomInfo.update_rows(") + description + QLatin1Char(')'), true,
                               options);
}
