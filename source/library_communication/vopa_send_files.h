#pragma once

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

// Picked files and shared items handed to the send pipeline, one message per file.
namespace api_chatDrive {

using ojson = nlohmann::ordered_json;

// The platform's description of one picked file.
struct VopaPickedFile {
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QString> identifier;
};

// Limits of one send: the size is the service's own figure, not 300 MiB.
inline constexpr int kMaxFilesPerSend = 30;
inline constexpr qint64 kMaxBytesPerSend = 300102400;
inline const QString kTooLargeText = QString::fromUtf8("한번에 보낼 수 있는 파일은 300MB 를 넘길 수 없습니다.");
inline const QString kTooManyText = QString::fromUtf8("한번에 보낼 수 있는 파일 메시지는 30개입니다.");

// "IMAGE", "DOCUMENT", "ARCHIVE", "VIDEO", "SOUND", "EXECUTEABLE" or "UNDEFINED" by the extension
// (after the last ".", any case; a name without "." is its own extension).
QString fileKindOf(const QString& name);
// The kinds in the order their batches are sent.
const QStringList& fileKindOrder();

struct VopaContentInfo {
    QStringList files;
    QList<ojson> infos;
};

// Checks the limits (a dialog, nothing sent), sorts the files by kind and starts one message per
// file, kind after kind. Gives how many messages were started.
QCoro::Task<int> apipickFiles_or_shareStart(QPointer<QObject> context, VopaChatDataPtr room,
                                            QList<VopaPickedFile> files);
// The files and their information maps, in order.
QCoro::Task<VopaContentInfo> gen_ContentInfomation(VopaChatDataPtr room, QList<VopaPickedFile> files, QString kind);

// What the share screen answers: `exturn` when the user left towards the other application.
struct VopaShareChoice {
    std::optional<bool> exturn;
    UserList users;
    QList<VopaChatDataPtr> chatdrivers;
};

// The share screen, where the user chooses people and rooms. The room list installs it; without
// one there is no screen to push and nothing is shared.
class VopaShareScreenHost {
public:
    virtual ~VopaShareScreenHost() = default;
    // None when the screen was closed without a choice.
    virtual QCoro::Task<std::optional<VopaShareChoice>> pushShareScreen(bool hasMessage,
                                                                        std::optional<ChatMessage> message) = 0;
    // Not owned; nullptr uninstalls.
    static void install(VopaShareScreenHost* host);
    static VopaShareScreenHost* instance();
};

// Shared items ({type, path[, message]}) or a message to forward, into the people and rooms chosen
// on the share screen. True only when the user left towards the other application.
QCoro::Task<bool> shareTofriend(QPointer<QObject> context, User sender, std::optional<QList<ojson>> items,
                                std::optional<ChatMessage> chatMessage);
// The same, telling apart the screen closed without a choice (none), a share into people or rooms
// (false) and the external choice (true); nothing to share gives false.
QCoro::Task<std::optional<bool>> shareTofriendChoice(QPointer<QObject> context, User sender,
                                                     std::optional<QList<ojson>> items,
                                                     std::optional<ChatMessage> chatMessage);
// The content into one room; a room without a server code is created once, before its first message.
QCoro::Task<void> share_completion(QPointer<QObject> context, VopaChatDataPtr room, User sender,
                                   std::optional<ChatMessage> chatMessage, std::optional<QList<ojson>> items);
// The desktop has no storage permission to ask for; the status is logged.
QCoro::Task<void> checkFilePermission();

// A percent-escaped path, decoded as UTF-8; the path unchanged when it does not decode.
QString decodeSharedPath(const QString& path);

} // namespace api_chatDrive
