#pragma once

#include "models/model_chat_message.h"
#include "models/model_user.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

// Notices that reach a user from the group's support account (code "1") in the one-to-one room of
// the support account and that user.
namespace api_chatDrive {

// A box notice with the given record as its sender; room "undefined".
QCoro::Task<ChatMessage> gen_SimpleChatMessage_overrideSender(User sender, std::optional<QString> boxcode,
                                                              QString text);

// What a kind of notice puts in its chat record and whom it leaves out.
struct GuardNoticeVariant {
    // The notice text and the thumb "thumbimage" go into the chat record.
    bool withText = false;
    // A target the pool does not know gets no notice (else it is posted to the room "null").
    bool skipUnknownUsers = false;
    // Before "sendMessageByGuard" in the debug line of each recording.
    QString debugPrefix;
};
// The sketch and chat-room notices: no text in the record.
GuardNoticeVariant guardNoticePlain();
// The approval notices of the response checking screen.
GuardNoticeVariant guardNoticeOfResponseCheck();

// Returns at once; the rooms are then found and the message recorded and signalled room by room.
void sendMessageByGuard(QPointer<QObject> context, QStringList usercodes, ChatMessage message,
                        GuardNoticeVariant variant = guardNoticePlain());
// The same, for callers that wait for the last room to be served.
QCoro::Task<void> sendMessageByGuardAndWait(QPointer<QObject> context, QStringList usercodes, ChatMessage message,
                                            GuardNoticeVariant variant = guardNoticePlain());

} // namespace api_chatDrive
