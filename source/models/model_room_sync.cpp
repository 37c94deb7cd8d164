/*
 * Fills the central room structure and then lines up the two chat lists with it. At launch or
 * sign-in the rooms stored in the database are put in place first. In every case the server is
 * then asked for rooms by the date of the newest held one, and its answer is combined into the
 * structure. The second step reads that structure from the shared central state, so it belongs
 * after the fetch has finished. It drops chat entries whose room is gone and creates entries for
 * rooms that have none.
 */
#include "models/model_room_sync.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/vopa_chat_data.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using ojson = nlohmann::ordered_json;

// Keeps the order of the rows. A row with missing or null `data` is passed over silently, while
// text that is no JSON, a value that is no string, or JSON that gives no room is logged and
// skipped.
QList<RoomMainPtr> roomsFromRows(const VopaDbRows& rows) {
    QList<RoomMainPtr> rooms;
    rooms.reserve(qsizetype(rows.size()));
    for (const VopaDbRow& row : rows) {
        const auto data = row.find("data");
        if (data == row.end() || data->is_null())
            continue;
        std::optional<RoomMain> room;
        if (data->is_string()) {
            // The last argument turns exceptions off, so broken JSON comes back as a discarded
            // value instead of ending the whole load.
            const ojson map = ojson::parse(data->get_ref<const std::string&>(), nullptr, false);
            if (!map.is_discarded())
                room = RoomMain::fromJson(map);
        }
        if (!room) {
            // One unreadable row must not throw away every other cached room.
            const auto code = row.find("roomcode");
            zorvDebugPrint(QStringLiteral("ERROR:  getRoomStructure() rowsroomsStoredRoommains.process: unreadable row ") +
                           QString::fromStdString(code == row.end() ? std::string() : code->dump()));
            continue;
        }
        rooms.append(std::make_shared<RoomMain>(std::move(*room)));
    }
    return rooms;
}

struct ChatListPair {
    QList<VopaChatDataPtr>* list;
    const QList<RoomMainPtr>* rooms;
};

} // namespace

QCoro::Task<RoomMainStructure> getRoomStructure(QString usercode, RoomStructureOptions o) {
    if (o.isLaunchTime || o.isLoginTime) {
        const VopaDbRows rows =
            VopaDatabaseHelper::instance().queryAllRows(QStringLiteral("vopa_room"), QStringLiteral("roomcode ASC"));
        if (!rows.empty()) {
            QList<RoomMainPtr> rooms = roomsFromRows(rows);
            // The rows arrive by room code, and the stable sort keeps that order among rooms with
            // the same date. The newest room ends up last.
            std::stable_sort(rooms.begin(), rooms.end(),
                             [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->modifyDate < b->modifyDate; });
            STORED_ROOMINFO_LIST = rooms;
            VopaPoolCentralState::instance().roomStructure().set(RoomMainStructure::fromRooms(rooms));
        }
    }

    QElapsedTimer timer;
    timer.start();
    // Looked up only after the cached rooms are in place, so at launch the date can come from the
    // cache. With no room held, `since` stays empty and the request carries no date.
    const RoomMainPtr newest = VopaPoolCentralState::instance().getMostRecentlyUpdatedRoom(o.groupCode);
    std::optional<QDateTime> since;
    if (newest)
        since = newest->modifyDate.toLocalTime();

    // The central state may change while this waits. `newest` is a shared pointer, so the log line
    // further down can still read its date even if that room has been replaced meanwhile.
    QList<RoomMain> reply = co_await VopaPoolEndpoints::instance().getRoom3(usercode, since, o.enable_update,
                                                                         o.groupCode, o.isLaunchTime, o.isLoginTime);
    QList<RoomMainPtr> rooms;
    rooms.reserve(reply.size());
    for (RoomMain& room : reply)
        rooms.append(std::make_shared<RoomMain>(std::move(room)));
    // Written only at launch and sign-in; later fetches change the structure in memory.
    recordRoomInfo(rooms,
                   QStringLiteral("getRoom3()recordRoomInformations: ") + QString::number(rooms.size()),
                   o.enable_update, o.isLaunchTime, o.isLoginTime);

    // Built from this reply alone and also returned. A caller who needs all the held rooms must
    // read the central structure instead.
    RoomMainStructure fetched = RoomMainStructure::fromRooms(rooms);
    VopaPoolCentralState::instance().roomStructure().combine(fetched);
    zorvDebugPrint(QStringLiteral("getRoomStructure() modifyDate: ") +
                   (newest ? newest->modifyDate.toUtcText() : QStringLiteral("null")) + QStringLiteral(" results: ") +
                   QString::number(rooms.size()) + QStringLiteral("개 duration: ") + QString::number(timer.elapsed()) +
                   QStringLiteral("ms"));
    co_return fetched;
}

// Works on the live central lists in two passes: vanished entries are removed first for both
// lists, and missing ones are added at the end. Only rooms of the user's current groups are
// touched.
void postProcessRoomStructure() {
    QElapsedTimer timer;
    timer.start();
    VopaPoolCentralState& state = VopaPoolCentralState::instance();
    QSet<QString> groups;
    for (const GroupMain& g : state.userGroups())
        groups.insert(g.groupCode);
    const RoomMainStructure& structure = state.roomStructure();

    QList<RoomMainPtr> toAdd;
    for (const ChatListPair& pair : {ChatListPair{&state.publicChatList(), &structure.publicRooms},
                                     ChatListPair{&state.personalChatList(), &structure.personalRooms}}) {
        QSet<QString> held;
        for (const RoomMainPtr& room : *pair.rooms)
            held.insert(room->roomCode);

        QStringList vanished;
        // Codes are collected from a copy and removed afterwards, so the list is not changed while
        // it is being walked.
        const QList<VopaChatDataPtr> copy = *pair.list;
        for (const VopaChatDataPtr& entry : copy) {
            const RoomMainPtr room = entry->getRoomInfo();
            // An entry whose group is not among the user's groups stays, even when the structure
            // no longer holds its room.
            if (!held.contains(room->roomCode) && groups.contains(room->groupCode))
                vanished.append(room->roomCode);
        }
        for (const QString& code : std::as_const(vanished)) {
            // Each pass removes one entry and stops at once, because the indexes after it have
            // shifted.
            for (qsizetype i = 0; i < pair.list->size(); ++i) {
                const VopaChatDataPtr entry = pair.list->at(i);
                if (entry->getRoomInfo()->roomCode != code)
                    continue;
                entry->removeChatData();
                pair.list->removeAt(i);
                break;
            }
        }

        for (const RoomMainPtr& room : *pair.rooms) {
            if (!groups.contains(room->groupCode))
                continue;
            const bool present = std::any_of(pair.list->cbegin(), pair.list->cend(), [&](const VopaChatDataPtr& c) {
                const RoomMainPtr r = c->getRoomInfo();
                return r->roomCode == room->roomCode && r->groupCode == room->groupCode;
            });
            if (!present)
                toAdd.append(room);
        }
    }

    // Messages are sorted by room once, and only when there is something to add, so each new entry
    // needs one lookup rather than a scan of all messages. A room without messages gets an empty
    // list.
    if (!toAdd.isEmpty()) {
        QHash<QString, ChatMessageList> byRoom;
        for (const ChatMessagePtr& m : std::as_const(state.chatMessageList()))
            byRoom[m->roomcode].append(m);
        for (const RoomMainPtr& room : std::as_const(toAdd)) {
            auto holder = std::make_shared<VopaChatData>(room->groupCode, byRoom.value(room->roomCode), room,
                                                         room->roomType);
            room->memberSetupCompletion();
            // The room's own type picks the list here, not the list it was found missing from: "1"
            // goes to public, any other value to personal.
            if (room->roomType == QLatin1String("1"))
                state.addChatDataInPublic(holder, true);
            else
                state.addChatDataInPersonal(holder, true);
        }
    }
    zorvDebugPrint(QStringLiteral("processAfterRoomStructure() duration: ") + QString::number(timer.elapsed()) +
                   QStringLiteral("ms"));
}
