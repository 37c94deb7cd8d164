#include "models/vopa_chat_data.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/room_main_structure.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

using ojson = nlohmann::ordered_json;

RoomMainPtr placeholderRoom() {
    const ojson map = {
        {"groupcode", "0"},
        {"roomcode", "0"},
        {"roomname", "personalchat"},
        {"overrideroomname", ""},
        {"displayroomname", ""},
        {"private", "0"},
        {"private_information", ojson::object()},
        {"roomimage", ""},
        {"overrideroomimage", ""},
        {"roomimagethumb", ""},
        {"lastread", "0"},
        {"notification", ""},
        {"notifications", ojson::array()},
        {"favorite", false},
        {"pined", false},
        {"mute", false},
        {"members", ojson::array()},
        {"membercodes", ojson::array()},
        {"usercnt", 0},
        {"insertdate", ""},
        {"joiningdate", ""},
        {"modifydate", ""},
    };
    if (auto room = RoomMain::fromJson(map))
        return std::make_shared<RoomMain>(std::move(*room));
    zorvDebugPrint(QStringLiteral("VopaChatData placeholder room could not be read"));
    return std::make_shared<RoomMain>();
}

} // namespace

VopaChatData::VopaChatData(std::optional<QString> group, std::optional<ChatMessageList> msgs, RoomMainPtr room,
                           std::optional<QString> type)
    : roomInfo(room ? std::move(room) : placeholderRoom()),
      roomType(type.value_or(QStringLiteral("1"))),
      messages(msgs.value_or(ChatMessageList{})),
      groupCode(group.value_or(QStringLiteral("0"))) {}

RoomMainPtr VopaChatData::getRoomInfo() {
    const RoomMainStructure& s = VopaPoolCentralState::instance().roomStructure();
    const QList<RoomMainPtr>* list = nullptr;
    if (roomInfo->roomType == QLatin1String("1"))
        list = &s.publicRooms;
    else if (roomInfo->roomType == QLatin1String("2"))
        list = &s.personalRooms;
    if (!list)
        return roomInfo;
    // The list changes rarely: the last place is checked first, then the list is searched again.
    if (m_structureHint >= 0 && m_structureHint < list->size()) {
        const RoomMainPtr& held = list->at(m_structureHint);
        if (held && held->roomCode == roomInfo->roomCode) {
            roomInfo = held;
            return roomInfo;
        }
    }
    m_structureHint = -1;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const RoomMainPtr& held = list->at(i);
        if (held && held->roomCode == roomInfo->roomCode) {
            m_structureHint = i;
            roomInfo = held;
            break;
        }
    }
    return roomInfo;
}

void VopaChatData::setRoomInfo(const RoomMainPtr& room) {
    if (!room)
        return;
    QList<RoomMainPtr>* list = nullptr;
    RoomMainStructure& s = VopaPoolCentralState::instance().roomStructure();
    if (room->roomType == QLatin1String("1"))
        list = &s.publicRooms;
    else if (room->roomType == QLatin1String("2"))
        list = &s.personalRooms;
    else
        return;
    for (RoomMainPtr& held : *list)
        if (held && held->roomCode == room->roomCode) {
            held = room;
            break;
        }
    roomInfo = room;
}

qint64 VopaChatData::safeParse(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 99999999999LL;
}

namespace {

// Where each room's last-read message stood when last counted (checked before use, so an entry
// of a room that is gone does no harm).
QHash<const VopaChatData*, qsizetype>& lastReadHints() {
    static QHash<const VopaChatData*, qsizetype> hints;
    if (hints.size() > 16384)
        hints.clear();
    return hints;
}

} // namespace

int VopaChatData::getUnReadCount(const QString& desc) {
    const RoomMain& room = *roomInfo;
    if (room.privateType == QLatin1String("1"))
        return 0;
    int count = 0;
    qsizetype index = -1;
    if (!messages.isEmpty()) {
        const ChatMessage& last = *messages.last();
        const QString me = VopaPoolCentralState::instance().userinfo().userCode;
        if (last.usercode != me && last.code != room.lastRead) {
            // The badges count every room on every new message. Message codes are unique in a room,
            // so the mark found where it stood last time is the one; else it is looked for, codes of
            // one length mostly differing in their last digit.
            const QString& mark = room.lastRead;
            const qsizetype n = mark.size();
            qsizetype& hint = lastReadHints()[this];
            if (hint >= 0 && hint < messages.size() && messages.at(hint)->code == mark) {
                index = hint;
            } else {
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    const QString& code = messages.at(i)->code;
                    if (code.size() == n && (n == 0 || code.at(n - 1) == mark.at(n - 1)) && code == mark) {
                        index = i;
                        break;
                    }
                }
                hint = index;
            }
            if (index >= 0) {
                count = int(messages.size() - 1 - index);
            } else {
                const qint64 mark = safeParse(room.lastRead);
                if (mark < safeParse(messages.first()->code) && mark < safeParse(last.code))
                    count = int(messages.size());
            }
        }
    }
    if (desc == QLatin1String("description"))
        zorvDebugPrint(QStringLiteral("getUnReadCount() index: ") + QString::number(index));
    unreadCount = std::max(0, count);
    return unreadCount;
}

void VopaChatData::setRoomMember(const UserList& users) { getRoomInfo()->setMemberByUserList(users); }

bool VopaChatData::removeChatData() {
    const QString code = getRoomInfo()->roomCode;
    auto& db = VopaDatabaseHelper::instance();
    db.deleteRecord(QStringLiteral("vopa_room"), code);
    if (!messages.isEmpty())
        db.deleteRecord(QStringLiteral("vopa_messagepool"), code);
    return true;
}

void VopaChatData::removeChatMessage_from_OutOfDate() {
    const qint64 limit = getRoomInfo()->insertDate.usecsSinceEpoch() - 1000000;
    // A room is read again and again with mostly the same messages in the same places: a time read
    // before is taken as it was while the message still has that text, not parsed again.
    m_readTimes.resize(size_t(messages.size()));
    QSet<QString> old;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessagePtr& m = messages.at(i);
        ReadTime& read = m_readTimes[size_t(i)];
        if (read.text.constData() != m->utctime.constData() || read.text.size() != m->utctime.size()) {
            const auto time = RecordTime::parse(m->utctime);
            read = ReadTime{m->utctime, time ? std::optional<qint64>(time->usecsSinceEpoch()) : std::nullopt};
        }
        if (!read.usecs) {
            zorvDebugPrint(QStringLiteral("ERROR removeChatMessage_from_OutOfDate() msg.msgTime: ") + m->utctime);
            continue;
        }
        if (*read.usecs < limit)
            old.insert(m->code);
    }
    if (!old.isEmpty())
        messages.removeIf([&](const ChatMessagePtr& m) { return old.contains(m->code); });
}

ChatMessagePtr VopaChatData::getRecentMesage() const { return messages.isEmpty() ? nullptr : messages.last(); }
QString VopaChatData::recentMessageTime() const { return messages.isEmpty() ? QString() : messages.last()->utctime; }
QString VopaChatData::recentMessageString() const {
    return messages.isEmpty() ? QString() : messages.last()->message;
}

void VopaChatData::show() {
    QStringList codes;
    for (const ChatMessagePtr& m : std::as_const(messages))
        codes << m->code;
    const QString hashes(43, QLatin1Char('#'));
    const QString indent = QStringLiteral("    ");
    QString text = indent + hashes + QStringLiteral(" VOPA_CHAT DATA zorvDebugPrint( BEGIN )\n");
    text += indent + QStringLiteral("groupCode: ") + groupCode + QStringLiteral(",\n");
    text += indent + QStringLiteral("rooType: ") + roomType + QStringLiteral(",\n");
    text += indent + QStringLiteral("roomInsertDate: roomInsertDate,\n");
    text += indent + QStringLiteral("messages count: ") + QString::number(messages.size()) + QStringLiteral(",\n");
    text += indent + QStringLiteral("messages: [") + codes.join(QStringLiteral(", ")) + QStringLiteral("],\n");
    text += indent + QStringLiteral("roomInfo: ") +
            QString::fromStdString(getRoomInfo()->toJson().dump(-1, ' ', false, ojson::error_handler_t::replace)) +
            QLatin1Char('\n');
    text += indent + hashes + QStringLiteral(" VOPA_CHAT DATA zorvDebugPrint( ENDL )");
    zorvDebugPrint(text);
}

nlohmann::ordered_json VopaChatData::toJson() {
    ojson list = ojson::array();
    for (const ChatMessagePtr& m : std::as_const(messages))
        list.push_back(m->toJson());
    return ojson{{"roomInfo", getRoomInfo()->toJson()},
                 {"roomType", roomType.toStdString()},
                 {"messages", std::move(list)},
                 {"groupCode", groupCode.toStdString()}};
}
