// The chat-data registry: one VopaChatData per room, read marks and unread counts.
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "models/model_room_notices.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QSet>

#include <algorithm>

namespace {
using Json = nlohmann::ordered_json;

bool isLive(const VopaChatDataPtr& chat) {
    if (!chat)
        return false;
    const RoomMainPtr room = chat->getRoomInfo();
    return room && !room->isDeleted;
}

// A read mark or message code as a number; none for a text that is not a decimal number.
std::optional<qint64> codeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<qint64> codeNumber(const Json& v) {
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return qint64(v.get<quint64>());
    if (v.is_string())
        return codeNumber(QString::fromStdString(v.get<std::string>()));
    return std::nullopt;
}

QString textOf(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

void fileInto(QList<VopaChatDataPtr>& list, const VopaChatDataPtr& chat) {
    const QString code = chat->getRoomInfo()->roomCode;
    for (VopaChatDataPtr& held : list)
        if (held && held->getRoomInfo()->roomCode == code) {
            held = chat;
            return;
        }
    list.append(chat);
}

// The members who have not read a new message: the room's members other than the reader and the
// sender, each once, in member order.
QStringList unreadsFor(const RoomMainPtr& room, const QString& me, const QString& sender) {
    QStringList out;
    if (!room)
        return out;
    for (const UserPtr& u : room->members)
        if (u && u->userCode != me && u->userCode != sender && !out.contains(u->userCode))
            out.append(u->userCode);
    return out;
}

} // namespace

QList<VopaChatDataPtr> VOPA_INTERFACE_PROVIDER::getAllChatData() {
    publicChatData.removeIf([](const VopaChatDataPtr& c) { return !isLive(c); });
    personalChatData.removeIf([](const VopaChatDataPtr& c) { return !isLive(c); });
    allChatData = publicChatData + personalChatData;
    return allChatData;
}

VopaChatDataPtr VOPA_INTERFACE_PROVIDER::getChatDataByRoomCode(const QString& roomcode) {
    getAllChatData();
    for (const VopaChatDataPtr& c : std::as_const(allChatData))
        if (isLive(c) && c->getRoomInfo()->roomCode == roomcode)
            return c;
    return nullptr;
}

QList<VopaChatDataPtr> VOPA_INTERFACE_PROVIDER::getChatDataByGroupCode(const QString& groupcode, bool update) {
    if (update)
        getAllChatData();
    QList<VopaChatDataPtr> out;
    for (const VopaChatDataPtr& c : std::as_const(allChatData))
        if (isLive(c) && c->groupCode == groupcode)
            out.append(c);
    return out;
}

QList<VopaChatDataPtr> VOPA_INTERFACE_PROVIDER::getChatDataByGroupInfo(const GroupMain& group) {
    return getChatDataByGroupCode(group.groupCode, true);
}

QList<VopaChatDataPtr> VOPA_INTERFACE_PROVIDER::getPublicRoomChatDataForBox(const QString& groupcode) const {
    QList<VopaChatDataPtr> out;
    for (const VopaChatDataPtr& c : publicRoomChatDataForBox)
        if (c && c->groupCode == groupcode)
            out.append(c);
    return out;
}

void VOPA_INTERFACE_PROVIDER::addChatDataInPublic(const VopaChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("1"))
        return;
    roomStructure.add(chatData->roomInfo);
    fileInto(publicChatData, chatData);
    if (notify)
        notifyListeners();
}

void VOPA_INTERFACE_PROVIDER::addChatDataInPersonal(const VopaChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("2"))
        return;
    roomStructure.add(chatData->roomInfo);
    fileInto(personalChatData, chatData);
    if (notify)
        notifyListeners();
}

void VOPA_INTERFACE_PROVIDER::addChatDriverToUserChatData(const VopaChatDataPtr& chatData) {
    if (!chatData)
        return;
    const QString type = chatData->getRoomInfo()->roomType;
    if (type == QLatin1String("1"))
        addChatDataInPublic(chatData, true);
    else if (type == QLatin1String("2"))
        addChatDataInPersonal(chatData, true);
}

QCoro::Task<QList<nlohmann::ordered_json>> VOPA_INTERFACE_PROVIDER::setChatLastRead(QString roomcode, QString msgcode) {
    // A message the server has not recorded yet, or no room at all, has no read mark to report.
    if (msgcode.contains(QLatin1String("temporary_code")) || roomcode.isEmpty() || roomcode == QLatin1String("0"))
        co_return {};
    co_return co_await VopaCentralStores::instance().setChatLastRead(currentUser->userCode, roomcode, msgcode);
}

QCoro::Task<QList<nlohmann::ordered_json>> VOPA_INTERFACE_PROVIDER::update_ChatData_LastRead_ByRoomCode(
    QString roomcode, bool isAllRead, bool useNotify, QString userCode) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    const QString me = currentUser->userCode;
    if (isAllRead) {
        VopaChatDataPtr chat = getChatDataByRoomCode(roomcode);
        if (!chat || chat->messages.isEmpty() || !chat->messages.last())
            co_return {};
        RoomMainPtr room = chat->getRoomInfo();
        // A mark that is not a number counts as 0.
        const qint64 mark = codeNumber(room->lastRead).value_or(0);
        const std::optional<qint64> last = codeNumber(chat->messages.last()->code);
        if (!last)
            co_return {};
        if (mark < *last) {
            room->advanceLastRead(QString::number(*last));
        } else {
            try {
                VopaMessagePoolOptions options;
                co_await VopaCentralStores::instance().updateChatMessagePool(me, options);
            } catch (...) {
            }
            if (!self)
                co_return {};
            chat = getChatDataByRoomCode(roomcode);
            if (chat && !chat->messages.isEmpty() && chat->messages.last()) {
                room = chat->getRoomInfo();
                room->advanceLastRead(chat->messages.last()->code);
            }
        }
        if (useNotify)
            notifyListeners();
        Json entry = Json::object();
        entry["usercode"] = me.toStdString();
        entry["lastread"] = room->lastRead.toStdString();
        co_return QList<Json>{entry};
    }

    if (roomcode.isEmpty() || roomcode == QLatin1String("0"))
        co_return {};
    const QList<Json> answer = co_await VopaCentralStores::instance().getChatLastReadByRoomCode(roomcode, userCode);
    if (!self)
        co_return answer;
    VopaChatDataPtr chat = getChatDataByRoomCode(roomcode);
    if (!chat)
        co_return {};
    RoomMainPtr room = chat->getRoomInfo();
    const QString meNow = currentUser->userCode;
    for (const Json& entry : answer) {
        if (!entry.is_object() || !entry.contains("usercode") || textOf(entry["usercode"]) != meNow)
            continue;
        if (const std::optional<qint64> server = entry.contains("lastread") ? codeNumber(entry["lastread"]) : std::nullopt)
            room->advanceLastRead(QString::number(*server));
        break;
    }
    if (useNotify)
        notifyListeners();
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("update_ChatData_LastRead_ByRoomCode()"), false,
                                                       std::nullopt, std::nullopt, useNotify);
    co_return answer;
}

int VOPA_INTERFACE_PROVIDER::getUnreadCountFromGroupCode(const QString& groupcode, std::optional<VOPAROOMTYPE> roomtype,
                                                         bool update) {
    if (groupcode == QLatin1String("add_group") || groupcode == QLatin1String("0"))
        return 0;
    int sum = 0;
    for (const VopaChatDataPtr& c : getChatDataByGroupCode(groupcode, update)) {
        if (!isLive(c) || c->groupCode != groupcode)
            continue;
        if (roomtype == VOPAROOMTYPE::public_ && c->roomType != QLatin1String("1"))
            continue;
        if (roomtype == VOPAROOMTYPE::personal && c->roomType != QLatin1String("2"))
            continue;
        const int n = c->getUnReadCount();
        if (n > 0)
            sum += n;
    }
    return sum;
}

int VOPA_INTERFACE_PROVIDER::getUnReadFullCount(const QString& ignoreRoomCode) const {
    int sum = 0;
    for (const VopaChatDataPtr& c : allChatData) {
        if (!isLive(c))
            continue;
        if (!ignoreRoomCode.isEmpty() && c->getRoomInfo()->roomCode == ignoreRoomCode)
            continue;
        const int n = c->getUnReadCount();
        if (n > 0)
            sum += n;
    }
    return sum;
}

QCoro::Task<int> VOPA_INTERFACE_PROVIDER::setAppBadgeCount(QString) {
    // The desktop has no application-icon badge; the tray shows the count instead.
    co_return 0;
}

QCoro::Task<QList<ChatMessagePtr>> VOPA_INTERFACE_PROVIDER::messageUpdate(QString description) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    VopaMessagePoolOptions options;
    options.description = description;
    QList<ChatMessagePtr> fresh =
        co_await VopaCentralStores::instance().updateChatMessagePool(currentUser->userCode, options);
    if (!self)
        co_return {};

    QSet<QString> blocked;
    for (const ChatMessagePtr& m : fresh)
        if (m && m->isBlocked)
            blocked.insert(m->code);
    fresh.removeIf([&](const ChatMessagePtr& m) { return !m || blocked.contains(m->code); });

    const QString me = currentUser->userCode;
    for (const ChatMessagePtr& m : fresh) {
        VopaChatDataPtr chat = getChatDataByRoomCode(m->roomcode);
        if (!chat) {
            const QList<RoomMainPtr> rooms = co_await VopaCentralStores::instance().getRoomByRoomCode(me, m->roomcode);
            if (!self)
                co_return {};
            if (rooms.isEmpty() || !rooms.first())
                continue;
            // Another message of the same unknown room may have filed it meanwhile.
            chat = getChatDataByRoomCode(m->roomcode);
            if (!chat) {
                const RoomMainPtr& r = rooms.first();
                auto made = std::make_shared<VopaChatData>(r->groupCode, ChatMessageList{}, r, r->roomType);
                r->memberSetupCompletion();
                made->messages = {m};
                m->unreads = unreadsFor(r, me, m->usercode);
                if (r->roomType == QLatin1String("1"))
                    addChatDataInPublic(made, true);
                else if (r->roomType == QLatin1String("2"))
                    addChatDataInPersonal(made, true);
                continue;
            }
        }
        const bool known = std::any_of(chat->messages.cbegin(), chat->messages.cend(),
                                       [&](const ChatMessagePtr& held) { return held && held->code == m->code; });
        if (!known) {
            m->unreads = unreadsFor(chat->getRoomInfo(), me, m->usercode);
            chat->messages.append(m);
        }
    }

    if (!fresh.isEmpty()) {
        QStringList rooms;
        for (const ChatMessagePtr& m : fresh)
            if (!rooms.contains(m->roomcode))
                rooms.append(m->roomcode);
        for (const QString& room : rooms)
            [](QPointer<VOPA_INTERFACE_PROVIDER> p, QString code, QString user) -> QCoro::Task<void> {
                try {
                    if (p)
                        co_await p->update_ChatData_LastRead_ByRoomCode(code, false, false, user);
                } catch (...) {
                }
            }(self, room, me);
        co_await setAppBadgeCount(description);
    }
    co_await setAppBadgeCount(description);
    co_return fresh;
}

RoomMainPtr VOPA_INTERFACE_PROVIDER::getMostRecentlyUpdatedRoom(const QString& groupcode) {
    roomWorkList = roomStructure.personalRooms + roomStructure.publicRooms;
    QList<RoomMainPtr> rooms;
    for (const RoomMainPtr& r : std::as_const(roomWorkList))
        if (r && (groupcode == QLatin1String("all") || r->groupCode == groupcode))
            rooms.append(r);
    if (rooms.isEmpty())
        return nullptr;
    return *std::max_element(rooms.cbegin(), rooms.cend(),
                             [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->modifyDate < b->modifyDate; });
}

void VOPA_INTERFACE_PROVIDER::refreshCurrentCIF(const std::optional<QString>& roomCode) {
    VopaChatInterfaceState* open = chatInterfaceKey.currentState();
    if (!open)
        return;
    if (!roomCode)
        open->refresh();
    else if (*roomCode == open->openRoomCode())
        open->update_recent_chatmessages(0);
}

void VOPA_INTERFACE_PROVIDER::setMealDataBuffer(const QString& groupcode,
                                                std::shared_ptr<QList<nlohmann::ordered_json>> data) {
    for (MealDataEntry& held : mealDataBuffer)
        if (held.groupcode == groupcode) {
            held.data = std::move(data);
            return;
        }
    mealDataBuffer.append(MealDataEntry{groupcode, std::move(data)});
}

std::shared_ptr<QList<nlohmann::ordered_json>> VOPA_INTERFACE_PROVIDER::mealDataOf(const QString& groupcode) const {
    for (const MealDataEntry& held : mealDataBuffer)
        if (held.groupcode == groupcode)
            return held.data;
    return nullptr;
}

std::optional<QList<nlohmann::ordered_json>> VOPA_INTERFACE_PROVIDER::timetableDataOf(const QString& groupcode) const {
    for (const Json& held : timetableDataBuffer)
        if (held.is_object() && textOf(held.value("groupcode", Json())) == groupcode) {
            QList<Json> rows;
            if (const auto it = held.find("data"); it != held.end() && it->is_array())
                for (const Json& row : *it)
                    rows.append(row);
            return rows;
        }
    return std::nullopt;
}

void VOPA_INTERFACE_PROVIDER::setTimetableData(const QString& groupcode, const QList<nlohmann::ordered_json>& rows) {
    Json entry = Json::object();
    entry["groupcode"] = groupcode.toStdString();
    entry["data"] = Json::array();
    for (const Json& row : rows)
        entry["data"].push_back(row);
    for (Json& held : timetableDataBuffer)
        if (held.is_object() && textOf(held.value("groupcode", Json())) == groupcode) {
            held = std::move(entry);
            return;
        }
    timetableDataBuffer.append(std::move(entry));
}

namespace {
VOPA_INTERFACE_PROVIDER::PrivateRoomOpener& privateRoomOpener() {
    static VOPA_INTERFACE_PROVIDER::PrivateRoomOpener opener;
    return opener;
}
} // namespace

void VOPA_INTERFACE_PROVIDER::setPrivateRoomOpener(PrivateRoomOpener opener) { privateRoomOpener() = std::move(opener); }

QCoro::Task<void> VOPA_INTERFACE_PROVIDER::goto_PrivateConversation_ChatInterface(QPointer<QObject> context, User user) {
    const User me = signedInUser();
    const QList<RoomMainPtr> rooms =
        co_await VopaCentralStores::instance().getPrivateRoom(me.userCode, user.userCode, user.groupCode);
    if (rooms.isEmpty() || !rooms.first()) {
        zorvDebugPrint(QStringLiteral("goto_PrivateConversation_ChatInterface: no room in the answer"));
        co_return;
    }
    RoomMainPtr room = rooms.first();
    const bool unknown = room->roomCode == QLatin1String("0");
    const bool left = room->privateInformation.is_object() &&
                      room->privateInformation.value("urdelyn1", Json()) == Json("Y");
    if (!unknown && !left) {
        const Json route = {{"click_action", ""}, {"groupCode", user.groupCode.toStdString()},
                            {"roomCode", room->roomCode.toStdString()}, {"msgType", "instant"},
                            {"msgCode", ""}, {"pageRoute", ""}, {"analytics_label", ""}};
        co_await VOPA_NOTIFICATION_INSTANCE.moveToCIF(
            QString::fromStdString(route.dump(-1, ' ', false)),
            QStringLiteral("goto_PrivateConversation_ChatInterface: ourPrivateRoom.roomCode: ") + room->roomCode);
        co_return;
    }
    auto chat = std::make_shared<VopaChatData>(user.groupCode, ChatMessageList{}, nullptr, QStringLiteral("2"));
    if (unknown) {
        room->groupCode = user.groupCode;
        room->roomType = QStringLiteral("2");
        room->privateType = QStringLiteral("3");
        room->privateInformation = {{"usercode1", me.userCode.toStdString()}, {"usercode2", user.userCode.toStdString()}};
        chat->roomType = QStringLiteral("2");
    }
    chat->setRoomInfo(room);
    if (unknown)
        chat->setRoomMember({std::make_shared<User>(user), std::make_shared<User>(me)});
    chat->messages.clear();
    VopaMessagePoolOptions options;
    options.description = QStringLiteral("CIF.pre Navigator.push()");
    co_await VopaCentralStores::instance().updateChatMessagePool(me.userCode, options);
    co_await getAndSetChatLastRead(room, room->lastRead);
    if (const PrivateRoomOpener& open = privateRoomOpener())
        co_await open(context, chat);
}

void VOPA_INTERFACE_PROVIDER::clearChatDataForSignOut() {
    publicChatData.clear();
    personalChatData.clear();
    allChatData.clear();
    publicRoomChatDataForBox.clear();
    // Nobody's counts may outlive the sign-out.
    GroupBadgeInfo none;
    BADGE_INTERFACE_INSTANCE.badgeInfo = none;
    BADGE_INTERFACE_INSTANCE.updateBadgeCountFunction(none, true);
    notifyListeners();
}
