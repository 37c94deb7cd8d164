#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "schedule_service/model_vopa_schedule.h"

#include <nlohmann/json.hpp>

#include <optional>

// The two kinds of attachment that the chat room picks and sends.
enum class AttachmentType { file, image };
// The two kinds of entry a room's notice view shows.
enum class Articletype { message, notification };

QString toString(AttachmentType type); // "AttachmentType.file"
QString toString(Articletype type);    // "Articletype.message"

// One attachment of a message as the chat room and the bubbles read it.
struct ChatAttachment {
    // "IMAGE", "VIDEO", "SOUND", "DOCUMENT", "ARCHIVE", "EXECUTEABLE" or another word; empty for none.
    QString content_type;
    // The entry's `content_data` as the server sent it; none when the entry had no such member (an
    // attachment built by the sender before its upload).
    std::optional<nlohmann::ordered_json> infomation;
    QString msgcode;
    QString usercode;
    QString userinfomation;
    int index = 0;
    int fileindex = 0;
    // Download address; for images also the two thumbnails.
    QString file;
    QString thumb_w128;
    QString thumb_w256;
    QString filename;
    QString utctime;
};

// One message of a chat room.
struct ChatMessage {
    QString parent;
    QString code;
    std::optional<QString> boxcode;
    QString roomcode;
    QString usercode;
    QString message;
    QString utctime;
    QString username;
    // The sender's image code.
    QString image;
    // "instant", "boxmessage", "callmsg" or "emoticon".
    QString type = QStringLiteral("instant");
    QString searching_table;
    // Link-preview maps {title, description, url, homepage, thumbimage, mimetype, image}.
    QList<nlohmann::ordered_json> linkdatas;
    QList<ChatAttachment> attachedimages;
    std::optional<QString> cachedFilePath;
    QList<ChatAttachment> attachedvideos;
    QList<ChatAttachment> attachedsounds;
    QList<ChatAttachment> attacheddocuments;
    QList<ChatAttachment> attachedarchives;
    QList<ChatAttachment> attachedexecutables;
    QList<ChatAttachment> attachedotherfiles;
    QStringList unreads;
    // The message's schedules: the same objects the schedule store's pool holds.
    QList<VopaSchedulePtr> vopaSchedule;
    // The flags sit together: a history holds many messages, and apart each would take a word.
    bool isBlocked = false;
    bool isFailed = false;
    bool isMine = false;
    bool isNoti = false;
    bool isExtracting = false;
    // Set when schedules were found for the message; the bubble sets and clears it too.
    std::optional<bool> hasSchedule;
    // An action opened from the message's bubble is running (a resend, a box view, a schedule
    // extraction, opening a saved file): further taps do nothing until it is cleared.
    bool isProcessing = false;

    // None when a member holds a value of the wrong kind or a list text is not JSON.
    static std::optional<ChatMessage> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // The message's schedules: the unsaved ones kept in its preference "chat_TempVopaSchedule"
    // followed by the store's; the deleted ones left out once any were found.
    QList<VopaSchedulePtr> getSchedulesFromPool();

    // The type word of a map's `type`; none when it is neither a text nor a number.
    static std::optional<QString> getMsgType(const nlohmann::ordered_json& json);
    // "0" to "3" for the four type words, "0" for any other.
    static QString wireType(const QString& typeWord);
};
