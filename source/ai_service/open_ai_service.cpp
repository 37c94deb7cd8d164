/*
 * Turns a chat message into schedules by way of the AI service. requestVopaSchedule gathers the
 * text of linked pages or attaches a picture, builds the prompt with genPrompt and sends it
 * through a client made for that one call. Its reply, an answer or a failure text with a flag,
 * then goes to readScheduleReply, which cuts the JSON array out and makes a schedule of each
 * usable item. The two halves share no state, so a reply can be read apart from the request that
 * fetched it.
 */
#include "ai_service/open_ai_service.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "ai_service/open_ai_client.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "schedule_service/scheduleParser.h"

#include <QRegularExpression>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

const QString kImageMode = QStringLiteral("image_url");

// The instructions after the message; the writing time goes where %1 stands.
const char* const kInstructions = R"(

📌 Output format:
Return a JSON array of objects. Each object may include the following fields:
- title (required): Must be in the same language as the message, concise, specific, and contextually relevant.
  - Do not include time or date expressions (e.g., "15일", "3:30 PM", "today", "this afternoon").
  - ❌ Bad: "15일 오후 3시 30분 병원 방문" → ✅ Good: "병원 방문"
  - ❌ Bad: "Soccer this afternoon" → ✅ Good: "Soccer Match with Alumni"
- start (required): Date and time in ISO 8601 format (e.g., "2025-04-22T13:30:00").
- end (optional): Only include if the message clearly defines a duration (e.g., multi-day or start-end time range)
- location (optional): Only include if location is explicitly mentioned
- description (optional): Briefly describe the event's purpose, context, participants, and timing based on the message. Focus on the event itself, not on summarizing the message. Include useful info like deadlines or instructions if present.
  - Must be relevant information that provides more context about the event
- textrange (required): An object with a `text` field holding a **verbatim substring** of the message that contains the date or time expression used for this schedule.
  - Copy it from the message as it stands: do **NOT** modify, summarize, or rephrase it.
  - It must be **unique per event**.

📌 TextRange Rules:
- The `text` must let users identify which part of the message the time or date came from.
- You may use a full sentence if needed, not just the time phrase.
- The `text` must be **exactly present in the message**, character by character.
- If several events fall on the same date, each `text` must hold a **distinct phrase or sentence** (e.g., `오후 2시부터 학생회 회의` and `오후 4시에 교내 행사`).
- If no valid events are found, return `{"events":[]}`.

📌 Title Rules:
- Must be concise, specific, meaningful, and contextually relevant.
- Do not include time or date words (e.g., "15th", "3:30 PM", "today", "this afternoon").
- ❌ Bad: "15일 오후 3시 30분 병원 방문" → ✅ Good: "병원 방문"
- ❌ Bad: "Soccer this afternoon" → ✅ Good: "Soccer Match with Alumni"

📌 Filtering Rules:
- Only extract schedules that are clearly shared or announced.
- Ignore questions, small talk, vague plans, canceled/postponed/unconfirmed events.
- If there is no valid schedule, return `{"events":[]}`.
- Exclude events starting before writing time (%1).

📌 Output Constraints:
- Include all scheduled events that have not yet ended.
- Use pure JSON array (no stringified, no markdown, no text).
- All date-times must be in ISO 8601 format (e.g., "2025-04-22T13:30:00").
- No extra text, quotes, or formatting. Just valid JSON array.

Begin.
)";

// nlohmann reads a brace list of pairs that each start with a string as an object, so this gives
// one content part, not an array.
Json textPart(const QString& text) { return {{"type", "text"}, {"text", text.toStdString()}}; }

// With nobody signed in the code is "0", both for the page extraction and for the schedules read
// from a reply.
QString signedInUserCode() {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    return c.currentUser ? c.currentUser->userCode : QStringLiteral("0");
}

QString listText(const QStringList& list) { return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']'); }

} // namespace

QCoro::Task<std::optional<QString>> extractReadableSummary(QString url) {
    co_return co_await HttpHelper().webPageExtract(std::move(url), signedInUserCode());
}

// Contexts follow the message in square brackets and are left out when empty, so a message without
// links gets no empty pair.
QString OpenAIService::genPrompt(const QString& writingTime, const QString& message, const QString& contexts) {
    QString prompt = QStringLiteral("Extract schedule information from the following message.\n\n- Writing time: ") +
                     writingTime + QStringLiteral("  \n- Message: ") + message + QLatin1Char(' ');
    if (!contexts.isEmpty())
        prompt += QLatin1Char('[') + contexts + QLatin1Char(']');
    // The writing time is filled into the instructions alone, before they are joined on. Calling
    // arg on the whole prompt would also replace a %1 that happens to stand in the user's message.
    prompt += QString::fromUtf8(kInstructions).arg(writingTime);
    zorvDebugSCHEDULE(prompt, QStringLiteral("genPrompt() length: %1").arg(prompt.size()));
    return prompt;
}

// A rough estimate, 1.3 per word plus 0.5 per code point, which requestVopaSchedule only logs. "회의
// 3시" has 2 words and 5 code points: 2.6 + 2.5 = 5.1, so 5. An empty text still splits into one
// empty word and gives 1.
int OpenAIService::estimateTokenCountAccurate(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const qsizetype words = text.trimmed().split(whitespace).size();
    // Counted in UCS-4, so that an emoji held as a surrogate pair counts once, not twice.
    const qsizetype codePoints = text.toUcs4().size();
    return int(std::lround(double(words) * 1.3 + double(codePoints) * 0.5));
}

// The arguments are taken by value because the coroutine still needs them after its waits. The
// mode decides what the links mean: pages to read as context, or, in image mode, a picture to send
// along.
QCoro::Task<OpenAIScheduleReply> OpenAIService::requestVopaSchedule(QString writingTime, QString message,
                                                                    QString mode, QStringList urls) const {
    QString contexts;
    if (!urls.isEmpty() && mode != kImageMode) {
        // One page after the other; a page without a summary leaves an empty line.
        QString summaries;
        for (const QString& url : std::as_const(urls)) {
            const std::optional<QString> summary = co_await extractReadableSummary(url);
            summaries += summary ? *summary : QStringLiteral("\n");
        }
        // The summaries of all pages are condensed in one go, after the loop, and reach the prompt
        // only as this result.
        contexts = co_await ScheduleParser().extractScheduleContexts(summaries);
    }

    const QString prompt = genPrompt(writingTime, message, contexts);
    zorvDebugSCHEDULE(QStringLiteral("예상 토큰 수: %1").arg(estimateTokenCountAccurate(prompt)));
    zorvDebugSCHEDULE(QStringLiteral("==>>") + prompt + QStringLiteral("<<=="));

    OpenAIChatClient client;
    client.setApiKey(VopaSettings::instance().aiKey);
    // The abandon time passed below also caps this limit: with 256000 here and 120000 there, the
    // request gets 120000 ms.
    client.setRequestTimeoutMs(VopaTiming::ms("ai.requestTimeout", 256000));

    Json user = Json::array();
    // Only the first link is sent as a picture, placed ahead of the prompt; further links are not
    // used in image mode. Without a link the user message holds the prompt alone.
    if (mode == kImageMode && !urls.isEmpty())
        user.push_back({{"type", "image_url"}, {"image_url", {{"url", urls.first().toStdString()}}}});
    user.push_back(textPart(prompt));
    // Json::array is spelled out so that a content with a single part stays a list; plain braces
    // around one value can be taken for the value itself.
    Json messages = Json::array({
        {{"role", "system"}, {"content", Json::array({textPart(kSystemPrompt)})}},
        {{"role", "user"}, {"content", std::move(user)}},
    });
    // The mode alone picks the model, even when image mode came without a link.
    const QString model = mode == kImageMode ? QStringLiteral("gpt-4o") : QStringLiteral("gpt-4o-mini");

    const OpenAIChatResult result =
        co_await client.createChatCompletion(model, std::move(messages), VopaTiming::ms("ai.abandon", 120000));
    // The client reports its failures as results, so the error text travels on as the reply's text
    // and the flag tells it from an answer.
    if (!result.ok) {
        zorvDebugSCHEDULE(QStringLiteral("[ERROR] OpenAIService.getChatGptResponse() ") + result.text);
        co_return OpenAIScheduleReply{result.text, true};
    }
    zorvDebugSCHEDULE(QStringLiteral("AI생성 결과 :urls:") + listText(urls) + QLatin1Char(' ') + result.text);
    co_return OpenAIScheduleReply{result.text, false};
}

// Hands back the text alone. A failure's message arrives in the same string as an answer would, so
// a caller that must tell them apart needs requestVopaSchedule and its flag.
QCoro::Task<QString> OpenAIService::getChatGptResponseForVopaSchedule(QString writingTime, QString message,
                                                                      QString mode, QStringList urls) const {
    const OpenAIScheduleReply reply =
        co_await requestVopaSchedule(std::move(writingTime), std::move(message), std::move(mode), std::move(urls));
    co_return reply.text;
}

// Keeps the outcomes apart: requestFailed is set for a failed request, isList once an array has
// been parsed. An array without usable items therefore gives isList with no schedules, while no
// reply or unreadable text sets neither.
OpenAIScheduleReading OpenAIService::readScheduleReply(const std::optional<OpenAIScheduleReply>& reply,
                                                       const ChatMessage& message) {
    OpenAIScheduleReading reading;
    if (!reply) {
        zorvDebugSCHEDULE(QStringLiteral("GPT 응답이 null입니다."));
        return reading;
    }
    if (reply->failed) {
        reading.requestFailed = true;
        return reading;
    }
    const QString text = reply->text.trimmed();
    // Cutting from the first '[' to the last ']' drops any words or code fence around the array.
    // "Here: [1,2] ok" has them at 6 and 10, so 5 characters remain: "[1,2]". The agreed empty
    // answer {"events":[]} shrinks to "[]" and reads as an empty list.
    const qsizetype first = text.indexOf(QLatin1Char('['));
    const qsizetype last = text.lastIndexOf(QLatin1Char(']'));
    if (first < 0 || last < 0 || last < first) {
        zorvDebugSCHEDULE(QStringLiteral("❌ JSON 배열 형식이 아님. 응답 내용: ") + text);
        return reading;
    }
    const std::string part = text.mid(first, last - first + 1).toStdString();
    Json list = vopaParseOutsideJson(part, "schedule extraction");
    // A discarded value marks text that did not parse, which ends the reading before isList is
    // set.
    if (list.is_discarded()) {
        zorvDebugSCHEDULE(QStringLiteral("❌ JSON 디코딩 실패: ") + QString::fromStdString(part));
        return reading;
    }
    if (!list.is_array()) {
        zorvDebugSCHEDULE(QStringLiteral("❌ JSON은 배열이 아닙니다: ") + QString::fromStdString(list.dump()));
        return reading;
    }
    reading.isList = true;
    const QString userCode = signedInUserCode();
    for (Json& item : list) {
        zorvDebugSCHEDULE(QStringLiteral("===============  ") + QString::fromStdString(item.dump(-1, ' ', false)));
        if (!item.is_object()) {
            zorvDebugSCHEDULE(QString::fromStdString(item.dump()), QStringLiteral("readScheduleReply() skipped, no object:"));
            continue;
        }
        // The chat message's own text is written into the item before the schedule is built,
        // replacing any "message" the answer supplied.
        item["message"] = message.message.toStdString();
        QString why;
        VopaSchedulePtr schedule = VopaSchedule::fromJsonShared(item, &why);
        // An item that is refused is logged with its reason and skipped, so one bad entry does not
        // cost the others.
        if (!schedule) {
            zorvDebugSCHEDULE(QString::fromStdString(item.dump()), QStringLiteral("readScheduleReply() skipped (") + why +
                                                                       QStringLiteral("):"));
            continue;
        }
        // Set after the parsing, so that the link to the chat message, its room and the user comes
        // from here and not from fields in the answer.
        schedule->parentType = QStringLiteral("CHAT");
        schedule->parentCode = VopaSchedule::codeNumber(message.code);
        schedule->originCode = VopaSchedule::codeNumber(message.roomcode);
        schedule->userCode = userCode;
        // Any id taken from the answer is dropped.
        schedule->id.reset();
        reading.schedules.append(std::move(schedule));
    }
    return reading;
}
