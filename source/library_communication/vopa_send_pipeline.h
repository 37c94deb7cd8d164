#pragma once

#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_chat_message.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_host.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The box store's one answer the pipeline needs: whether a box document is open (its screen tells
// the user itself, so the pipeline's snack is left out). The box store installs it; without one no
// document is open.
class VopaBoxDocumentProbe {
public:
    virtual ~VopaBoxDocumentProbe() = default;
    virtual bool hasCurrentDocument() const = 0;
    // Not owned; nullptr uninstalls.
    static void install(const VopaBoxDocumentProbe* probe);
    static const VopaBoxDocumentProbe* instance();
};

// Sends one chat message into a room from outside a chat room screen: shared or picked files,
// shared text, forwarded messages and box notices. Build with a temporary code, upload, record with
// `setchatonly`, take the server's code and time, then tell the members with a "vcm" record.
namespace api_chatDrive {

using ojson = nlohmann::ordered_json;

// The text a message of attachments carries, by their kind word.
QString attachmentKindText(const std::optional<QString>& contentType);
// The seven kind words, in the order of their lists in a message.
bool isAttachmentKindWord(const QString& word);

struct SendOptions {
    QString message;
    // Attachment maps built by _sendATTACHED_CONTENTS; an empty list counts as given.
    std::optional<QList<ojson>> attachedContentFiles;
    std::optional<QString> content_type;
    // A message to forward.
    std::optional<ChatMessage> chatMessage;
    // The room has no server code yet.
    bool isNew = false;
};

// None when nothing was sent (not the user's own message, nothing to send). Otherwise the message as
// it ended: the server's code and time once recorded, `isFailed` set when it was not recorded or the
// reply could not be applied (the user is told then).
QCoro::Task<std::optional<ChatMessage>> apiZorvSendMessage(QPointer<QObject> context, User sender,
                                                           VopaChatDataPtr room, SendOptions options);

// {result, content_type, content_hash_info: {IMAGE, DATA}}, or {error} for a sender that is neither
// the signed-in user nor the support account.
QCoro::Task<ojson> apiChatMessage_Record(QPointer<QObject> context, User sender, VopaChatDataPtr room,
                                         ChatMessage message, bool isForward);

// One message per file, all started at once without waiting. `infos` are the information maps in
// the order of `paths`. Gives how many messages were started.
int _sendATTACHED_CONTENTS(QPointer<QObject> context, VopaChatDataPtr room, QStringList paths, QString kind,
                           std::optional<QList<ojson>> infos);

// The client-state record of the room, stored as the signal service's own and sent.
QCoro::Task<void> _sendInitialSignalToServer(VopaChatDataPtr room);

// The members of the message's "vcm" record that every sender fills the same way: the message's
// sender, room, code and time, the build number and the device identity.
VopaChatSignalFields messageSignalFields(const ChatMessage& message, const QString& senderName,
                                         const QString& groupcode);

// A box notice of the signed-in user, room "undefined" until it is sent.
QCoro::Task<ChatMessage> gen_SimpleChatMessage(std::optional<QString> boxcode, QString text);

// A new message code: "temporary_code_" and a number from 10000 to 99999 that no message holds.
QString newTemporaryCode();
// An attachment map of a message being composed, as the message holds it.
ChatAttachment attachmentFromMap(const ojson& map);
// Gives the recorded message's files their download addresses from the record step's reply (its
// `content_type` and `content_hash_info`). False when the upload list does not cover the files.
bool applyUploadAddresses(ChatMessage& message, const ojson& reply, const QString& utctime);
// The link previews of the URLs of a text, through the central preview cache.
QCoro::Task<QList<ojson>> collectLinkPreviews(QString text);

// The signal service the pipeline sends through: the process's one, unless a test installs another.
VOPA_SOCKETSERVICE_PROVIDER& signalService();
void setSignalService(VOPA_SOCKETSERVICE_PROVIDER* service);

// Texts shown to the user.
inline const QString kSendingSnackText = QString::fromUtf8("전송···");
inline const QString kSendFailedText = QString::fromUtf8("메시지를 보내지 못했습니다. 다시 시도해 주세요.");

} // namespace api_chatDrive
