#pragma once

#include "models/vopa_pool_host.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// One conversation: its room, its messages (oldest first), type, group and last unread count. The
// room record is shared with the room structure, the messages with the central message list.
class VopaChatData {
public:
    explicit VopaChatData(std::optional<QString> groupCode = {}, std::optional<ChatMessageList> messages = {},
                          RoomMainPtr roomInfo = nullptr, std::optional<QString> roomType = {});

    // The live room: the record of the same code in the room structure, when it holds one.
    RoomMainPtr getRoomInfo();
    void setRoomInfo(const RoomMainPtr& room);

    int getUnReadCount(const QString& desc = {});
    static qint64 safeParse(const QString& text);
    void setRoomMember(const UserList& users);
    // Deletes the room's rows of vopa_room and, when it holds messages, of vopa_messagepool.
    bool removeChatData();
    void removeChatMessage_from_OutOfDate();

    ChatMessagePtr getRecentMesage() const;
    QString recentMessageTime() const;
    QString recentMessageString() const;
    void show();
    nlohmann::ordered_json toJson();

    RoomMainPtr roomInfo;
    QString roomType = QStringLiteral("1");
    ChatMessageList messages;
    QString groupCode = QStringLiteral("0");
    int unreadCount = 0;

private:
    // Where the live room stood in its structure list last time: lists read it for every row.
    qsizetype m_structureHint = -1;
    // The messages' times as read by the last removeChatMessage_from_OutOfDate, by place. The text
    // held keeps its buffer, so a message whose time has that buffer has that very text.
    struct ReadTime {
        QString text;
        std::optional<qint64> usecs;
    };
    std::vector<ReadTime> m_readTimes;
};
