#include "library_communication/vopa_support_messages.h"

#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "models/model_record_time.h"

namespace api_chatDrive {

QCoro::Task<ChatMessage> gen_SimpleChatMessage_overrideSender(User sender, std::optional<QString> boxcode,
                                                              QString text) {
    const QStringList urls = extractURLs(text);
    const QList<nlohmann::ordered_json> links = co_await setlinkData(urls);
    ChatMessage m;
    m.code = newTemporaryCode();
    m.boxcode = boxcode;
    m.isMine = true;
    m.message = text;
    m.parent = QString();
    m.linkdatas = links;
    m.usercode = sender.userCode;
    m.username = sender.userName;
    m.image = sender.userimagethumb;
    m.type = QStringLiteral("boxmessage");
    m.utctime = RecordTime::now().toUtcText();
    m.roomcode = QStringLiteral("undefined");
    co_return m;
}

GuardNoticeVariant guardNoticePlain() { return {}; }

GuardNoticeVariant guardNoticeOfResponseCheck() {
    GuardNoticeVariant v;
    v.withText = true;
    v.skipUnknownUsers = true;
    v.debugPrefix = QStringLiteral("_LayoutBoxResponseCheckViewState.");
    return v;
}

QCoro::Task<void> sendMessageByGuardAndWait(QPointer<QObject> context, QStringList usercodes, ChatMessage message,
                                            GuardNoticeVariant variant) {
    auto& central = VOPA_INTERFACE_INSTANCE;
    const QString group = central.signedInUser().groupCode;
    const UserPtr entry = central.PickUserFromPool(group, QStringLiteral("1"));
    const User support = entry ? *entry : User::placeholder();
    const QList<VopaUserRoomCode> rooms = co_await getPrivateRoomCodesByUser(support, usercodes);
    for (const VopaUserRoomCode& pair : rooms) {
        const QString code = pair.roomcode;
        if (code == QLatin1String("0"))
            continue;
        if (code.isEmpty() || (variant.skipUnknownUsers && code == kUnknownUserRoom)) {
            // No room the server made or could make: nothing to post into.
            zorvDebugCHATMSG(QStringLiteral("sendMessageByGuard() no room for ") + pair.usercode);
            continue;
        }
        auto room = std::make_shared<RoomMain>();
        room->roomCode = code;
        room->roomType = QStringLiteral("2");
        room->privateType = QStringLiteral("3");
        room->groupCode = group;
        auto chat = std::make_shared<VopaChatData>(group, ChatMessageList{}, room, QStringLiteral("2"));
        const nlohmann::ordered_json reply = co_await apiChatMessage_Record(context, support, chat, message, true);
        zorvDebugCHATMSG(variant.debugPrefix + QStringLiteral("sendMessageByGuard.apiChatMessage_Record().return value is  ") +
                         QString::fromStdString(reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
        VopaChatSignalFields f = messageSignalFields(message, support.userName, chat->groupCode);
        f.recievers = {QStringLiteral("1"), pair.usercode};
        if (variant.withText) {
            f.text = message.message;
            f.thumb = QStringLiteral("thumbimage");
        }
        VopaSignal record = buildChatSignalRecord(f);
        try {
            co_await signalService().sendSignal(record);
        } catch (const std::exception& e) {
            zorvDebugCHATMSG(QStringLiteral("보파지기로 보내기 중 에러. (") + f.msgcode + QStringLiteral("): ") +
                             QString::fromUtf8(e.what()));
        }
    }
}

void sendMessageByGuard(QPointer<QObject> context, QStringList usercodes, ChatMessage message,
                        GuardNoticeVariant variant) {
    vopaSignalDetach(sendMessageByGuardAndWait(context, usercodes, message, variant), "sendMessageByGuard()",
                     zorvDebugCHATMSG);
}

} // namespace api_chatDrive
