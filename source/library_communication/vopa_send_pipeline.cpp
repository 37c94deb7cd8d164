/*
 * Turns a text, a set of attachment maps or a message to forward into one ChatMessage and carries
 * it through a chain of coroutines. apiZorvSendMessage builds it under a temporary code,
 * apiChatMessage_Record uploads its files and records it, and handleReply takes over the server's
 * code and time, signals the room and refreshes an open screen. The temporary code ties a reply to
 * its message, so it has to differ from those already held. A reply without rows, or one that
 * cannot be applied, ends as isFailed on the returned message. The steps share the interface
 * provider's message lists and preview cache.
 */
#include "library_communication/vopa_send_pipeline.h"

#include "lib_data/file_url.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_support_messages.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "models/model_record_time.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_progress.h"
#include "platform/vopa_sound_output.h"

#include <QDebug>

#include <algorithm>
#include <QSet>

namespace {

// Gives a reference to the pointer itself, so install() can write through it. The function-local
// static is initialised on first use, which keeps it independent of the start-up order of other
// statics.
const VopaBoxDocumentProbe*& probeSlot() {
    static const VopaBoxDocumentProbe* probe = nullptr;
    return probe;
}

// Holds only an override. Null means that signalService() uses the process's own service.
VOPA_SOCKETSERVICE_PROVIDER*& serviceSlot() {
    static VOPA_SOCKETSERVICE_PROVIDER* service = nullptr;
    return service;
}

} // namespace

// The last call wins. Only the pointer is stored, so the probe must stay alive until another one,
// or nullptr, is installed.
void VopaBoxDocumentProbe::install(const VopaBoxDocumentProbe* probe) { probeSlot() = probe; }
const VopaBoxDocumentProbe* VopaBoxDocumentProbe::instance() { return probeSlot(); }

namespace api_chatDrive {

namespace {

std::string u8(const QString& s) { return s.toStdString(); }

// Reads a JSON scalar as text: "a" gives a without quotes, 42 gives "42", 1.5 gives "1.5". Null,
// booleans, arrays and objects give an empty string, so callers can default a missing key to null
// and get empty text.
QString textOf(const ojson& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Comes before the general number test because is_number() is also true for integers.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::fromStdString(v.dump());
    return {};
}

// Writes compact JSON. The replace handler matters because the default one throws on invalid
// UTF-8, and this function also feeds log lines that must not end a send.
QString jsonText(const ojson& v) { return QString::fromStdString(v.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

bool isSupportCode(const QString& usercode) { return usercode == QLatin1String("1"); }

// The entry condition of both apiZorvSendMessage and apiChatMessage_Record. The support account
// passes here although it need not be the signed-in user; handleReply applies its own isMe() test
// later.
bool maySend(const User& sender) { return isMyCode(sender.userCode) || isSupportCode(sender.userCode); }

// Pairs a kind word with a pointer to the matching list member, so one table serves the lookup,
// the word check and the copying of a forwarded message. chooseContentType and chooseFileList name
// the lists themselves, so a new kind has to be added there too.
struct KindList {
    const char* kind;
    QList<ChatAttachment> ChatMessage::*list;
};

// The lists of a message by the kind word they hold.
const KindList kKindLists[] = {
    {"IMAGE", &ChatMessage::attachedimages},         {"VIDEO", &ChatMessage::attachedvideos},
    {"SOUND", &ChatMessage::attachedsounds},         {"DOCUMENT", &ChatMessage::attacheddocuments},
    {"ARCHIVE", &ChatMessage::attachedarchives},     {"EXECUTEABLE", &ChatMessage::attachedexecutables},
    {"UNDEFINED", &ChatMessage::attachedotherfiles},
};

// The result points into m and is usable only while m lives. The match is exact: "IMAGE" finds a
// list, "image" gives nullptr.
QList<ChatAttachment>* listOfKind(ChatMessage& m, const QString& kind) {
    for (const KindList& k : kKindLists)
        if (kind == QLatin1String(k.kind))
            return &(m.*(k.list));
    return nullptr;
}

// Missing keys are read as null and become empty text through textOf. The argument must be a JSON
// object, since value() throws on other types.
ChatAttachment attachmentFromMapImpl(const ojson& map) {
    ChatAttachment a;
    a.content_type = textOf(map.value("content_type", ojson()));
    a.msgcode = textOf(map.value("msgcode", ojson()));
    a.usercode = textOf(map.value("usercode", ojson()));
    a.userinfomation = textOf(map.value("userinfomation", ojson()));
    // A map may leave the positions out.
    const ojson index = map.value("index", ojson(0));
    const ojson fileindex = map.value("fileindex", ojson(0));
    // A position that is not an integer, such as "3" or 2.5, counts as 0.
    a.index = index.is_number_integer() ? index.get<int>() : 0;
    a.fileindex = fileindex.is_number_integer() ? fileindex.get<int>() : 0;
    a.file = textOf(map.value("file", ojson()));
    // A null value leaves the member unset, and infomationList turns an unset member back into
    // null. The contains() test has to come first, because operator[] on a const object must not
    // be given a missing key.
    if (map.contains("infomation") && !map["infomation"].is_null())
        a.infomation = map["infomation"];
    a.utctime = textOf(map.value("time", ojson()));
    return a;
}

// Gives one entry per attachment, with null holding the place of an unset one, so entry i still
// belongs to attachment i.
ojson infomationList(const QList<ChatAttachment>& list) {
    ojson out = ojson::array();
    for (const ChatAttachment& a : list)
        out.push_back(a.infomation ? *a.infomation : ojson(nullptr));
    return out;
}

// An attachment without a file goes in as an empty map. Only the string entries of what
// genMapDataFromList returns are kept, so the result can be shorter than the list.
QStringList pathsOf(const QList<ChatAttachment>& list) {
    ojson maps = ojson::array();
    for (const ChatAttachment& a : list) {
        ojson m = ojson::object();
        if (!a.file.isEmpty())
            m["file"] = u8(a.file);
        maps.push_back(std::move(m));
    }
    QStringList paths;
    for (const ojson& p : genMapDataFromList(maps))
        if (p.is_string())
            paths << QString::fromStdString(p.get<std::string>());
    return paths;
}

// The content type of a message, the first rule that holds; and the file list to upload.
std::optional<QString> chooseContentType(const ChatMessage& m) {
    // The order decides mixed messages: one video and two images give VIDEO, one sound and one
    // document give SOUND.
    if (!m.attachedvideos.isEmpty())
        return QStringLiteral("VIDEO");
    if (!m.attachedotherfiles.isEmpty())
        return QStringLiteral("UNDEFINED");
    if (!m.attachedsounds.isEmpty())
        return QStringLiteral("SOUND");
    if (!m.attachedimages.isEmpty())
        return QStringLiteral("IMAGE");
    if (!m.attachedexecutables.isEmpty())
        return QStringLiteral("EXECUTEABLE");
    if (!m.attacheddocuments.isEmpty())
        return QStringLiteral("DOCUMENT");
    if (!m.attachedarchives.isEmpty())
        return QStringLiteral("ARCHIVE");
    // A plain text message has no kind, which also exempts it from the check for missing uploads
    // in apiChatMessage_Record.
    return std::nullopt;
}

// Follows the order of chooseContentType but leaves images out, because apiChatMessage_Record
// uploads them in a step of their own. A message with images alone therefore gives nullptr. The
// result points into m.
const QList<ChatAttachment>* chooseFileList(const ChatMessage& m) {
    for (const QList<ChatAttachment>* l : {&m.attachedvideos, &m.attachedotherfiles, &m.attachedsounds,
                                           &m.attachedexecutables, &m.attacheddocuments, &m.attachedarchives})
        if (!l->isEmpty())
            return l;
    return nullptr;
}

// Anything other than an array gives an empty list.
QList<ojson> listOf(const ojson& array) {
    QList<ojson> out;
    if (array.is_array())
        for (const ojson& e : array)
            out.append(e);
    return out;
}

// Builds the one reply shape that handleReply and applyUploadAddressesImpl read. A message without
// a kind gets a null content_type, which later means that there are no addresses to write.
ojson replyMap(const QList<ojson>& result, const std::optional<QString>& contentType, const ojson& images,
               const ojson& files) {
    ojson rows = ojson::array();
    for (const ojson& r : result)
        rows.push_back(r);
    ojson reply = ojson::object();
    reply["result"] = std::move(rows);
    reply["content_type"] = contentType ? ojson(u8(*contentType)) : ojson(nullptr);
    reply["content_hash_info"] = {{"IMAGE", images}, {"DATA", files}};
    return reply;
}

// Rewrites the attachment maps of the recorded message with their download addresses. False when the
// upload list does not cover the maps.
bool applyUploadAddressesImpl(ChatMessage& m, const ojson& reply, const QString& utctime) {
    const ojson& ct = reply.value("content_type", ojson());
    const std::optional<QString> kind = ct.is_string() ? std::optional<QString>(textOf(ct)) : std::nullopt;
    QList<ChatAttachment>* list = kind ? listOfKind(m, *kind) : nullptr;
    // No kind, or a word outside the table, counts as success: a text message has no files to
    // address.
    if (!list)
        return true;
    const ojson hashes = reply.value("content_hash_info", ojson::object());
    // Uploads are matched to attachments by position alone, so the upload list must keep the order
    // of the attachments.
    const ojson uploads = hashes.value(*kind == QLatin1String("IMAGE") ? "IMAGE" : "DATA", ojson::array());
    for (qsizetype i = 0; i < list->size(); ++i) {
        ChatAttachment& a = (*list)[i];
        a.msgcode = m.code;
        // With three attachments and two uploads, i = 2 fails here because 2 >= 2. The first two
        // attachments have already been rewritten by then, so the caller has to treat the whole
        // message as failed.
        if (!uploads.is_array() || std::size_t(i) >= uploads.size() || !uploads[std::size_t(i)].is_object())
            return false;
        const QString code = textOf(uploads[std::size_t(i)].value("filename", ojson()));
        if (code.isEmpty())
            return false;
        if (*kind == QLatin1String("IMAGE")) {
            a.file = file_url::imageUrl(u"chat", code);
            // Only images have thumbnails; both sizes are addressed by the same code as the full
            // picture.
            a.thumb_w128 = file_url::imageUrl(u"chat_thumb_w128", code);
            a.thumb_w256 = file_url::imageUrl(u"chat_thumb_w256", code);
            a.filename = code;
        } else {
            a.file = file_url::attachmentUrl(*kind, code);
            // Documents, like images, take the server's code as their file name. The other kinds
            // keep the name they had.
            if (*kind == QLatin1String("DOCUMENT"))
                a.filename = code;
        }
        a.utctime = utctime;
    }
    return true;
}

// Collects the members who still have to read the message, in member order, without the sender,
// null entries or repeats. Members A, B, A, C with sender B give A, C.
QStringList unreadsOf(VopaChatDataPtr room, const QString& sender) {
    // A copy: the room's own member list is never touched here.
    const UserList members = room->getRoomInfo()->members;
    QStringList out;
    for (const UserPtr& u : members)
        if (u && u->userCode != sender && !out.contains(u->userCode))
            out << u->userCode;
    return out;
}

// Without an overlay host the text goes to the debug log, so a send also works where no window
// exists.
void showSendingSnack() {
    VopaSnackHost* host = VopaSnackHost::instance();
    if (!host) {
        zorvDebugCHATMSG(kSendingSnackText, QStringLiteral("snack (no overlay)"));
        return;
    }
    QSizeF screen = host->screenSize();
    // An empty screen size is replaced by 300 x 300, which gives the position below usable
    // numbers.
    if (screen.isEmpty()) {
        qDebug().noquote() << QStringLiteral("MediaQuery 접근 실패: ") + QStringLiteral("no screen");
        screen = QSizeF(300, 300);
    }
    // The message is already recorded at this point, so a display error is logged and dropped
    // rather than allowed to stop the rest of handleReply.
    try {
        // Subtracting 50, half the width of the 100 wide box, centres it horizontally: a 300 x 300
        // screen gives x = 100 and y = 150.
        host->showTextSnack(getLocalizedLabel(kSendingSnackText), QSizeF(100, 100),
                            QPointF(screen.width() / 2 - 50, screen.height() / 2), nullptr, nullptr);
    } catch (...) {
        zorvDebugCHATMSG(QStringLiteral("showVopaCommonTextSnack failed"), QStringLiteral("apiZorvSendMessage()"));
    }
}

// Steps after the recorder's reply, for the message under way.
QCoro::Task<ChatMessage> handleReply(User sender, VopaChatDataPtr room, ChatMessage messageData, bool forwarded,
                                     ojson reply) {
    zorvDebugCHATMSG(QStringLiteral("apiZorvSendMessage.apiChatMessage_Record().return value is  ") + jsonText(reply));
    // For another sender the message goes back as it was built, still under its temporary code,
    // with no signal, dialog or refresh.
    if (!isMe(sender))
        co_return messageData;

    const ojson result = reply.value("result", ojson::array());
    // An {error} reply from the record step has no result key, so it takes this path too.
    if (!result.is_array() || result.empty()) {
        messageData.isFailed = true;
    } else {
        bool applied = true;
        const ojson& last = result.back();
        // Only the last row is used, and it must carry all three keys before anything on the
        // message is changed.
        if (!last.is_object() || !last.contains("tempcode") || !last.contains("code") || !last.contains("utctime")) {
            applied = false;
        } else {
            const QString tempcode = textOf(last["tempcode"]);
            auto& central = VOPA_INTERFACE_INSTANCE;
            // If the row names another temporary code, the message waiting under that code
            // replaces this one, and the remaining steps finish that message. If none is found,
            // the current message is kept.
            if (tempcode != messageData.code) {
                for (const ChatMessagePtr& m : std::as_const(central.chatMessages))
                    if (m && m->code == tempcode) {
                        messageData = *m;
                        break;
                    }
            }
            messageData.code = textOf(last["code"]);
            // Removal goes by the temporary code from the reply, because the waiting entry still
            // carries it while messageData already has the server's code.
            central.chatMessages.removeIf([&](const ChatMessagePtr& m) { return m && m->code == tempcode; });
            messageData.utctime = textOf(last["utctime"]);
            // A forwarded message keeps the addresses it was copied with. The record step returns
            // empty upload lists for it, so applying them would count as not covering the files
            // and mark the message failed.
            if (!forwarded)
                applied = applyUploadAddressesImpl(messageData, reply, messageData.utctime);
        }
        if (!applied) {
            zorvDebugCHATMSG(QStringLiteral("apiZorvSendMessage() the reply could not be applied: ") + jsonText(reply));
            messageData.isFailed = true;
        } else {
            // Has to follow the changes above, since messageSignalFields copies the code and time
            // out of the message and the members need the server's values.
            VopaChatSignalFields f = messageSignalFields(messageData, sender.userName, room->groupCode);
            // The signal carries only the first 20 characters as a preview.
            f.text = vopaLeadingCharacters(messageData.message, 20);
            VopaSignal record = buildChatSignalRecord(f);
            // A failed signal is only logged and the message still counts as sent, because the
            // server has already recorded it.
            try {
                co_await signalService().sendSignal(record);
            } catch (const std::exception& e) {
                zorvDebugCHATMSG(QStringLiteral("[ERROR] apiZorvSendMessage() VOPA_SOCKETSERVICE_INSTANCE.sendSignal(") +
                                 f.msgcode + QStringLiteral("): ") + QString::fromUtf8(e.what()));
            }
            VOPA_INTERFACE_INSTANCE.refreshCurrentCIF(messageData.roomcode);
            messageData.isFailed = false;
        }
    }

    const VopaBoxDocumentProbe* probe = VopaBoxDocumentProbe::instance();
    // An open box document suppresses the failure dialog as well as the snack. The outcome then
    // shows only in isFailed of the returned message.
    if (!probe || !probe->hasCurrentDocument()) {
        if (messageData.isFailed)
            vopaSendDialogNoWait(QString(), kSendFailedText, getLocalizedLabel(QStringLiteral("ok")));
        else
            showSendingSnack();
    }
    const QString roomCode = room->getRoomInfo()->roomCode;
    zorvDebugCHATMSG(QStringLiteral("apiZorvSendMessage() roomCode: ") + roomCode + QStringLiteral(" msgCode: ") +
                     messageData.code + (messageData.isFailed ? QStringLiteral(" failed") : QString()));
    // There may be no chat screen, or one showing another room; only a screen on this room is
    // refreshed. Its exceptions are swallowed because the outcome of the send is already settled.
    if (VopaChatInterfaceState* open = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState()) {
        try {
            if (open->openRoomCode() == roomCode)
                open->update_recent_chatmessages(0);
        } catch (...) {
        }
    }
    co_return messageData;
}

} // namespace

// Gives the text that replaces the typed one when files are sent. A missing or unknown kind falls
// through to the last line.
QString attachmentKindText(const std::optional<QString>& contentType) {
    const QString k = contentType.value_or(QString());
    if (k == QLatin1String("IMAGE"))
        return QString::fromUtf8("사진");
    if (k == QLatin1String("VIDEO"))
        return getLocalizedLabel(QStringLiteral("video"));
    if (k == QLatin1String("SOUND"))
        return QString::fromUtf8("음원파일");
    if (k == QLatin1String("DOCUMENT"))
        return getLocalizedLabel(QStringLiteral("document"));
    if (k == QLatin1String("ARCHIVE"))
        return QString::fromUtf8("압축파일");
    if (k == QLatin1String("EXECUTEABLE"))
        return QString::fromUtf8("실행파일");
    return QString::fromUtf8("정의되지 않은 파일입니다.");
}

bool isAttachmentKindWord(const QString& word) {
    for (const KindList& k : kKindLists)
        if (word == QLatin1String(k.kind))
            return true;
    return false;
}

QString newTemporaryCode() {
    // Drawn again while any message still holds the code: two sends under one code would find each
    // other's reply and one of them would vanish.
    auto& central = VOPA_INTERFACE_INSTANCE;
    // Looks through the waiting messages and then the messages of all three room lists, skipping
    // null entries.
    const auto held = [&](const QString& code) {
        const auto has = [&](const QList<ChatMessagePtr>& list) {
            return std::any_of(list.begin(), list.end(), [&](const ChatMessagePtr& m) { return m && m->code == code; });
        };
        if (has(central.chatMessages))
            return true;
        for (const QList<VopaChatDataPtr>* rooms : {&central.allChatData, &central.publicChatData, &central.personalChatData})
            for (const VopaChatDataPtr& chat : *rooms)
                if (chat && has(chat->messages))
                    return true;
        return false;
    };
    QString code;
    do
        code = QStringLiteral("temporary_code_") + QString::number(generateRandomCode());
    while (held(code));
    return code;
}

ChatAttachment attachmentFromMap(const ojson& map) { return attachmentFromMapImpl(map); }

bool applyUploadAddresses(ChatMessage& m, const ojson& reply, const QString& utctime) {
    return applyUploadAddressesImpl(m, reply, utctime);
}

// The override is looked up on each call, so setSignalService(nullptr) brings the process's
// service back from the next call on.
VOPA_SOCKETSERVICE_PROVIDER& signalService() {
    return serviceSlot() ? *serviceSlot() : VOPA_SOCKETSERVICE_INSTANCE();
}
void setSignalService(VOPA_SOCKETSERVICE_PROVIDER* service) { serviceSlot() = service; }

// Takes the text by value, because a reference could dangle once the coroutine is suspended.
// Previews follow the order of the URLs, and failed ones are left out, so the list can be shorter
// than the URLs found.
QCoro::Task<QList<ojson>> collectLinkPreviews(QString text) {
    QList<ojson> links;
    const QStringList urls = extractURLs(text);
    for (const QString& url : urls) {
        const QString completed = formatURL(url);
        bool cached = false;
        // Compares with the completed URL, not the one typed in the text. The loop ends before the
        // co_await below, so no iterator into the shared cache is held while another send may
        // append to it.
        for (const ojson& m : std::as_const(VOPA_INTERFACE_INSTANCE.linkPreviewCache))
            if (m.is_object() && textOf(m.value("url", ojson())) == completed) {
                links.append(m);
                cached = true;
                break;
            }
        if (cached)
            continue;
        const std::optional<ojson> preview = co_await scrapeOGTags(completed);
        // A failure is not cached, so the next message with this URL tries again.
        if (!preview) {
            zorvDebugCHATMSG(QStringLiteral("link preview failed: ") + completed, QStringLiteral("apiZorvSendMessage()"));
            continue;
        }
        links.append(*preview);
        VOPA_INTERFACE_INSTANCE.linkPreviewCache.append(*preview);
    }
    co_return links;
}

// The parameters are copies, so the coroutine can outlive the caller's variables;
// _sendATTACHED_CONTENTS relies on this. The context is a QPointer because its object may be
// destroyed during a wait.
QCoro::Task<std::optional<ChatMessage>> apiZorvSendMessage(QPointer<QObject> context, User sender,
                                                           VopaChatDataPtr room, SendOptions options) {
    if (!room || !maySend(sender))
        co_return std::nullopt;
    // Blank text with neither files nor a message to forward. Testing this before the socket and
    // room steps means a refused send changes nothing.
    if (options.message.trimmed().isEmpty() && !options.attachedContentFiles && !options.chatMessage)
        co_return std::nullopt;
    // Started without waiting, so an unconnected socket does not hold up the upload and recording.
    if (!signalService().isConnected())
        vopaSignalDetach(_sendInitialSignalToServer(room), "_sendInitialSignalToServer()", zorvDebugCHATMSG);
    if (options.isNew && !co_await apiCreateNewRoom(room))
        co_return std::nullopt;

    // Read only after apiCreateNewRoom, because a new room has no server code before that and
    // m.roomcode is taken from here.
    const RoomMainPtr roomInfo = room->getRoomInfo();
    ChatMessage m;
    if (!options.chatMessage) {
        QString text = options.message;
        // With files attached, the label of their kind replaces whatever text was given.
        if (options.attachedContentFiles && !options.attachedContentFiles->isEmpty())
            text = attachmentKindText(options.content_type);
        if (text.isEmpty())
            co_return std::nullopt;
        const QList<ojson> links = co_await collectLinkPreviews(text);
        m.message = text.trimmed();
        if (options.attachedContentFiles && options.content_type)
            if (QList<ChatAttachment>* list = listOfKind(m, *options.content_type))
                for (const ojson& map : std::as_const(*options.attachedContentFiles))
                    list->append(attachmentFromMapImpl(map));
        m.linkdatas = links;
    } else {
        // Only the content is copied: box code, text, files and previews. Sender, room, code and
        // time are set afresh below, and the previews are reused without fetching them again.
        const ChatMessage& f = *options.chatMessage;
        m.boxcode = f.boxcode;
        m.message = f.message;
        for (const KindList& k : kKindLists)
            m.*(k.list) = f.*(k.list);
        m.linkdatas = f.linkdatas;
    }
    m.code = newTemporaryCode();
    m.isMine = true;
    m.unreads = unreadsOf(room, sender.userCode);
    m.parent = QString();
    m.usercode = sender.userCode;
    m.username = sender.userName;
    m.image = sender.userimagethumb;
    m.type = QStringLiteral("instant");
    // The local time serves until handleReply writes the server's.
    m.utctime = RecordTime::now().toUtcText();
    m.roomcode = roomInfo->roomCode;
    m.isFailed = false;

    const bool forwarded = options.chatMessage.has_value();
    const ojson reply = co_await apiChatMessage_Record(context, sender, room, m, forwarded);
    ChatMessage done = co_await handleReply(sender, room, m, forwarded, reply);
    // Reached for failed messages too, once handleReply has returned.
    VOPA_INTERFACE_INSTANCE.setKbdfocused(true);
    co_return done;
}

QCoro::Task<ojson> apiChatMessage_Record(QPointer<QObject> context, User sender, VopaChatDataPtr room,
                                         ChatMessage message, bool isForward) {
    // Checked again because this function can be called on its own. The error object has no result
    // key, so handleReply marks the message failed.
    if (!room || !maySend(sender))
        co_return ojson{{"error", "apiChatMessage_Record():ERROR messenger.userCode is not matched"}};
    zorvDebugCHATMSG(QStringLiteral("apiChatMessage_Record()"));
    const RoomMainPtr roomInfo = room->getRoomInfo();
    const QString roomcode = roomInfo->roomCode;
    if (roomcode.isEmpty())
        co_return ojson{{"error", "apiChatMessage_Record():ERROR the room has no code"}};
    const QString privateKind = roomInfo->privateType;
    const std::optional<QString> contentType = chooseContentType(message);
    const QList<ChatAttachment>* fileList = chooseFileList(message);
    // No previews are sent as an empty string, not as "[]".
    const QString links = message.linkdatas.isEmpty() ? QString() : jsonText(ojson(message.linkdatas));
    const QString typeText = contentType.value_or(QString());
    HttpChatHelper chat;

    // The files of a forwarded message are not uploaded again; the maps it already holds are
    // recorded as they are. The reply carries empty upload lists, which handleReply does not look
    // at for a forwarded message.
    if (isForward) {
        const ojson json = message.toJson();
        const QString images = jsonText(json.value("attachedimages", ojson::array()));
        const QString files = jsonText(json.value("attachedfiles", ojson::array()));
        const QList<ojson> result =
            co_await chat.setChatOnly(message.code, message.boxcode.value_or(QString()), message.message,
                                      sender.userCode, roomcode, privateKind, links, images, files, typeText,
                                      message.parent);
        co_await vopaSoundPlay(VopaSoundType::messageSent);
        co_return replyMap(result, contentType, ojson::array(), ojson::array());
    }

    ojson imageResult = ojson::array();
    ojson fileResult = ojson::array();
    if (!message.attachedimages.isEmpty()) {
        zorvDebugCHATMSG(QStringLiteral("apiChatMessage_Record().attachedImages ") +
                         QString::number(message.attachedimages.size()));
        const QStringList paths = pathsOf(message.attachedimages);
        std::optional<QString> ext;
        // The first image speaks for all: if its information has no string extension, none of the
        // images is uploaded. A message with images alone then ends at the check for missing
        // uploads below.
        const auto& first = message.attachedimages.first().infomation;
        if (first && first->is_object() && first->contains("extension") && (*first)["extension"].is_string())
            ext = textOf((*first)["extension"]);
        else
            zorvDebugCHATMSG(QStringLiteral("apiChatMessage_Record() no extension in the first image"));
        zorvDebugCHATMSG(QStringLiteral("apiChatMessage_Record().ext ") + ext.value_or(QStringLiteral("null")));
        if (ext) {
            const QList<ojson> infos = listOf(infomationList(message.attachedimages));
            const QString type = QStringLiteral("chat");
            // data() gives null if the context object has been destroyed in the meantime, rather
            // than a dangling pointer.
            imageResult = co_await uploadFiles(context.data(), paths, type, infos, typeText);
            if (VopaSnackHost* host = VopaSnackHost::instance())
                host->removeSnack();
        }
    }
    // Skipped for a message with images alone, whose file list is null. With one video and one
    // image, the image has gone up above and the video goes up here as "attachment".
    if (fileList && contentType) {
        const QStringList paths = pathsOf(*fileList);
        const QList<ojson> infos = listOf(infomationList(*fileList));
        if (*contentType == QLatin1String("IMAGE")) {
            const QString type = QStringLiteral("chat");
            const QString kind = QStringLiteral("IMAGE");
            imageResult = co_await uploadFiles(context.data(), paths, type, infos, kind);
            if (VopaSnackHost* host = VopaSnackHost::instance())
                host->removeSnack();
        } else {
            const QString type = QStringLiteral("attachment");
            fileResult = co_await uploadFiles(context.data(), paths, type, infos, typeText);
        }
    }
    // The message should have files but no upload came back, for example one DOCUMENT with an
    // empty result. Returning without rows keeps a message without its files from being recorded,
    // and handleReply marks it failed.
    if (contentType && !contentType->isEmpty() && imageResult.empty() && fileResult.empty())
        co_return replyMap({}, contentType, imageResult, fileResult);

    const QString images = imageResult.empty() ? QString() : jsonText(imageResult);
    const QString files = fileResult.empty() ? QString() : jsonText(fileResult);
    const QList<ojson> result = co_await chat.setChatOnly(message.code, message.boxcode.value_or(QString()),
                                                          message.message, sender.userCode, roomcode, privateKind,
                                                          links, images, files, typeText, message.parent);
    co_await vopaSoundPlay(VopaSoundType::messageSent);
    // The upload results go back with the rows so that handleReply can build the download
    // addresses from them.
    co_return replyMap(result, contentType, imageResult, fileResult);
}

// Each file becomes a message of its own, with its own temporary code, so one failing does not
// affect the others. The count says how many sends were started, not how many succeeded.
int _sendATTACHED_CONTENTS(QPointer<QObject> context, VopaChatDataPtr room, QStringList paths, QString kind,
                           std::optional<QList<ojson>> infos) {
    if (paths.isEmpty() || !room)
        return 0;
    const User me = VopaUserDirectory::instance().signedInUser();
    int started = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        ojson map = ojson::object();
        map["content_type"] = u8(kind);
        // Stands in until applyUploadAddressesImpl writes the recorded message's code.
        map["msgcode"] = "undefined";
        map["usercode"] = u8(me.userCode);
        map["userinfomation"] = u8(getUserNameFromInfomation(me));
        map["index"] = 9999999;
        map["fileindex"] = int(i);
        map["file"] = u8(paths[i]);
        // infos may be missing or shorter than paths: with three paths and two infos the third map
        // gets null. An image sent that way has no extension and is not uploaded.
        map["infomation"] = infos && i < infos->size() ? infos->at(i) : ojson(nullptr);
        map["time"] = u8(vopaSignalDateText(VopaClock::instance().now()));
        SendOptions options;
        options.attachedContentFiles = QList<ojson>{map};
        options.content_type = kind;
        // The returned message is not awaited here, so failures reach the user only through the
        // dialog in handleReply.
        vopaSignalDetach(apiZorvSendMessage(context, me, room, options), "apiZorvSendMessage()", zorvDebugCHATMSG);
        ++started;
    }
    return started;
}

// The room must not be null; it is used without a test, and apiZorvSendMessage checks it before
// calling.
QCoro::Task<void> _sendInitialSignalToServer(VopaChatDataPtr room) {
    const User me = VopaUserDirectory::instance().signedInUser();
    auto& central = VOPA_INTERFACE_INSTANCE;
    VopaSignal record = VopaSignal::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = central.buildNumber;
    record["groupcode"] = u8(room->groupCode);
    record["roomcode"] = u8(room->getRoomInfo()->roomCode);
    record["usercode"] = u8(me.userCode);
    record["username"] = u8(me.userName);
    record["msgcode"] = "";
    record["date"] = u8(vopaSignalDateText(VopaClock::instance().now()));
    record["description"] = "apiZorvSendMessage socket is unconnected.. now.";
    record["uuid"] = u8(central.deviceUuid.value_or(QString()));
    record["state"] = "online";
    VOPA_SOCKETSERVICE_PROVIDER& service = signalService();
    // The record has to be stored first, because sendClientStateRecord takes no argument and sends
    // what the service holds.
    service.setClientStateRecord(record);
    co_await service.sendClientStateRecord();
}

// Copies code, room and time as they stand, so call it once the server's values are on the
// message. The text is left for the caller to fill.
VopaChatSignalFields messageSignalFields(const ChatMessage& message, const QString& senderName,
                                         const QString& groupcode) {
    auto& central = VOPA_INTERFACE_INSTANCE;
    VopaChatSignalFields f;
    f.buildnumber = central.buildNumber;
    f.usercode = message.usercode;
    f.username = senderName;
    f.groupcode = groupcode;
    f.roomcode = message.roomcode;
    f.msgcode = message.code;
    f.date = message.utctime;
    f.uuid = central.deviceUuid.value_or(QString());
    return f;
}

// Supplies the signed-in user as sender and leaves the building to
// gen_SimpleChatMessage_overrideSender.
QCoro::Task<ChatMessage> gen_SimpleChatMessage(std::optional<QString> boxcode, QString text) {
    const User me = VopaUserDirectory::instance().signedInUser();
    co_return co_await gen_SimpleChatMessage_overrideSender(me, boxcode, text);
}

} // namespace api_chatDrive
