#pragma once

#include "models/model_chat_message.h"
#include "models/model_code_hash.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The positions of a message list's entries by room, for lists of many rooms that are read one
// room at a time. The list stays a plain list that its holders change as they like: each read first
// compares the list's entries with the ones indexed (a walk over the pointers only, not the
// messages) and indexes again from the first entry that differs, so appends cost only themselves.
// The entries are held weakly, so a message freed and another made in its memory never passes for
// it. A message keeps its room once it is in the list.
class VopaChatMessageRooms {
public:
    // The room's messages in the list's order.
    QList<std::shared_ptr<ChatMessage>> messagesOf(const QList<std::shared_ptr<ChatMessage>>& list,
                                                   const QString& roomCode);

private:
    void follow(const QList<std::shared_ptr<ChatMessage>>& list);

    std::vector<std::weak_ptr<ChatMessage>> m_indexed;
    VopaCodeMap<std::vector<qsizetype>> m_rooms;
};

// The index of the central message list, shared by the screens that read it by room.
VopaChatMessageRooms& vopaCentralMessageRooms();
