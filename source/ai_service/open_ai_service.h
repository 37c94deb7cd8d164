#pragma once

#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

struct ChatMessage;

// The answer of one schedule request: the reply text, or the failure's own text with `failed` set,
// so that a failure text is never read as a reply.
struct OpenAIScheduleReply {
    QString text;
    bool failed = false;
};

// What reading a reply came to. `requestFailed`: the request itself failed and nothing was read.
struct OpenAIScheduleReading {
    QList<VopaSchedulePtr> schedules;
    bool requestFailed = false;
    // A JSON list was read (an empty one included): the reply answered, even when with nothing.
    bool isList = false;
};

// The readable text of a web page as the server read it; none on any failure (logged by the API
// client). Asked for the signed-in user.
QCoro::Task<std::optional<QString>> extractReadableSummary(QString url);

// Asks the AI chat-completions service for the schedules of one chat message. It keeps no state;
// make one per request. The key comes from the settings and reaches no log.
class OpenAIService {
public:
    // `writingTime`: the message's local time as ISO-8601 text without zone. `mode`: "image_url",
    // "text_link" or "text". `urls`: link-preview addresses, else image addresses.
    QCoro::Task<OpenAIScheduleReply> requestVopaSchedule(QString writingTime, QString message, QString mode,
                                                         QStringList urls) const;
    // The reply text, or the failure's text.
    QCoro::Task<QString> getChatGptResponseForVopaSchedule(QString writingTime, QString message, QString mode,
                                                           QStringList urls) const;

    static QString genPrompt(const QString& writingTime, const QString& message, const QString& contexts);
    // words × 1.3 + code points × 0.5, rounded half away from zero.
    static int estimateTokenCountAccurate(const QString& text);

    // The reply as schedule records of `message`: the part from the first "[" to the last "]",
    // each element with "message" added and read as a record, marked "CHAT" with the message's and
    // room's codes and the signed-in user's code. An element the record refuses is skipped.
    static OpenAIScheduleReading readScheduleReply(const std::optional<OpenAIScheduleReply>& reply,
                                                   const ChatMessage& message);

    static inline const QString kSystemPrompt = QStringLiteral("You are a helpful schedule-extracting assistant.");
};
