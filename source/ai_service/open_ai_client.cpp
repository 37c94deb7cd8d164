/*
 * Sends one chat request over HTTPS and reduces whatever comes back to a flag and a text. The
 * constructor settles the address, the key has to be set before the call, and createChatCompletion
 * checks both, posts the JSON and passes a 200 answer to firstChoiceText. In a failure, text taken
 * from the reply's body goes through masked first.
 */
#include "ai_service/open_ai_client.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "platform/vopa_settings.h"

#include <QUrl>

#include <algorithm>

OpenAIChatClient::OpenAIChatClient(QString baseUrl)
    : m_baseUrl(baseUrl.isEmpty() ? VopaSettings::instance().aiUrl : std::move(baseUrl)) {}

QString OpenAIChatClient::masked(QString text) const {
    // The length test also keeps an empty key away from replace, which would match at every
    // position and put stars between all characters.
    if (m_key.size() >= 4)
        text.replace(m_key, QStringLiteral("***"));
    return text;
}

// Each level is checked before it is entered, so an answer of another shape gives nullopt. A null
// content does too, while an empty string counts as a text.
std::optional<QString> OpenAIChatClient::firstChoiceText(const Json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return std::nullopt;
    const auto message = (*choices)[0].find("message");
    if (message == (*choices)[0].end() || !message->is_object())
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end())
        return std::nullopt;
    if (content->is_string())
        return QString::fromStdString(content->get<std::string>());
    if (content->is_array() && !content->empty() && (*content)[0].is_object()) {
        const auto text = (*content)[0].find("text");
        if (text != (*content)[0].end() && text->is_string())
            return QString::fromStdString(text->get<std::string>());
    }
    return std::nullopt;
}

// The coroutine uses its members again after the wait, so the client must outlive the task.
QCoro::Task<OpenAIChatResult> OpenAIChatClient::createChatCompletion(QString model, Json messages,
                                                                     int abandonMs) const {
    QUrl url(m_baseUrl);
    if (m_baseUrl.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || m_key.isEmpty())
        co_return OpenAIChatResult{false, QStringLiteral("OpenAIChatClient: the AI service address or key is not set")};
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("chat/completions"));

    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(url);
    send.request.setRawHeader("Content-Type", "application/json");
    send.request.setRawHeader("Authorization", "Bearer " + m_key.toUtf8());
    const Json body = {{"model", model.toStdString()}, {"messages", std::move(messages)}};
    send.body = vopa_http::jsonText(body).toUtf8();

    // The shorter limit wins and is at least 1 ms: 256000 and 120000 give 120000.
    const int limitMs = std::max(1, std::min(m_requestTimeoutMs, abandonMs));
    const HttpReply reply = co_await HttpClientWithTimeout(limitMs).sendAndReadWithin(std::move(send), abandonMs);
    // Only a 408 flagged synthetic is reported as a time-out; one without the flag falls to the
    // status check below.
    if (reply.synthetic && reply.statusCode == 408)
        co_return OpenAIChatResult{
            false, QStringLiteral("TimeoutException: no answer within %1 ms").arg(limitMs)};
    if (reply.synthetic)
        co_return OpenAIChatResult{false, QStringLiteral("ClientException: ") + masked(reply.body)};

    // Parsed before the status check because an error answer may carry its message in JSON too.
    const std::optional<Json> json = vopa_http::parseJson(reply.jsonBytes());
    if (reply.statusCode != 200) {
        QString message = reply.body;
        if (json && json->is_object() && json->contains("error") && (*json)["error"].is_object() &&
            (*json)["error"].value("message", Json()).is_string())
            message = QString::fromStdString((*json)["error"]["message"].get<std::string>());
        co_return OpenAIChatResult{
            false, QStringLiteral("RequestFailedException(statusCode: %1, message: %2)")
                       .arg(reply.statusCode)
                       .arg(masked(message))};
    }
    if (!json)
        co_return OpenAIChatResult{false, QStringLiteral("FormatException: the answer is not JSON")};
    const std::optional<QString> text = firstChoiceText(*json);
    // This tests for a missing text, not an empty one.
    if (!text)
        co_return OpenAIChatResult{false, QStringLiteral("FormatException: the answer has no message content")};
    co_return OpenAIChatResult{true, *text};
}
