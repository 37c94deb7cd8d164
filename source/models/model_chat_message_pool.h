#pragma once

#include "lib_data/vopa_sqlite_db.h"
#include "models/vopa_pool_host.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

// The messages read from vopa_messagepool at the last launch load, sorted by code; tells a message
// already in the table from a new one.
inline ChatMessageList RECOREDED_MSG_POOL;

struct ChatPoolSyncOptions {
    QString description;
    bool enable_update = true;
    int gap = 0;
    bool isLaunchTime = false;
    bool isLoginTime = false;
    bool storeflag = false;
};

// Brings the central message list and the rooms' lists up to date from the server and stores what
// came in the local table (at launch only with storeflag; never in a sub-window). Gives the messages
// that the server returned.
QCoro::Task<ChatMessageList> updateChatMessagePool(QString usercode, ChatPoolSyncOptions options = {});

// The code asked from outside launch: the message `gap` places before the newest confirmed one.
QString chatcodeFromList(const ChatMessageList& list, int gap);
// The code asked from at launch, over the messages read from the table.
QString chatcodeFromStored(const ChatMessageList& stored, int gap);

void messagePoolTransfer(const ChatMessageList& fetched, QSet<QString>& knownCodes);
QList<ChatMessageList> chatMessageGroupByRoomCode(const ChatMessageList& messages);

// Stores messages as rows and drops the blocked messages of other senders from the list itself.
void recordMessege(ChatMessageList& messages, const QString& description, bool enable_update, bool isFroce = false,
                   bool isLoginTime = false, bool whenRecored = false);
ChatMessageList parseChatMessages(const VopaDbRows& rows);

QCoro::Task<QList<nlohmann::ordered_json>> setChatArticle(QString method, QString roomcode, QString usercode,
                                                          QString msgcode, QString override, QString state,
                                                          QString articlecode = {});
