/*
 * Plays a chat-completions endpoint on a local HTTPS listener and answers from a queue of prepared
 * replies. When a request arrives, the HTTP server first raises its signal, and the slot set in
 * the constructor moves the next reply into m_current and queues a fault if that reply waits or
 * stays silent. The server then takes the fault and, unless the reply is silent, calls answer(),
 * which turns m_current into a completion or an error body. Both steps share m_current, so the
 * slot has to finish before answer() runs.
 */
#include "testserver/ai/chat_completions_fake.h"

#include "testserver/test_server.h"

namespace vts {

namespace {
const QString kPath = QStringLiteral("/v1/chat/completions");
}

ChatCompletionReply ChatCompletionReply::array(const QString& json) { return {200, json}; }

ChatCompletionReply ChatCompletionReply::prose(const QString& json) {
    return {200, QStringLiteral("Here you go: ") + json + QStringLiteral("\nLet me know if you need anything else.")};
}

ChatCompletionReply ChatCompletionReply::fenced(const QString& json) {
    return {200, QStringLiteral("```json\n") + json + QStringLiteral("\n```")};
}

ChatCompletionReply ChatCompletionReply::emptyEvents() { return {200, QStringLiteral("{\"events\":[]}")}; }

ChatCompletionReply ChatCompletionReply::error(int status, const QString& message) { return {status, message}; }

ChatCompletionReply ChatCompletionReply::silent() {
    ChatCompletionReply r;
    r.noAnswer = true;
    return r;
}

ChatCompletionsFake::ChatCompletionsFake(QString key, QObject* parent) : QObject(parent), m_key(std::move(key)) {
    m_http.expect(kPath, BodyForm::Json, {QStringLiteral("model"), QStringLiteral("messages")});
    m_http.route("POST", kPath, [this](const HttpRequest& r) { return answer(r); });
    // The server takes a request's fault right after announcing it, so the script's waiting and
    // silence are set here, for this very request.
    connect(&m_http, &HttpServer::requestReceived, this, [this](const HttpRequest& r) {
        // Requests to other paths must not use up a scripted reply.
        if (r.path != kPath)
            return;
        // Starts from a fresh default, so the wait or silence of the previous reply can't carry
        // over.
        m_current = ChatCompletionReply{200, QStringLiteral("[]")};
        if (!m_script.empty()) {
            m_current = std::move(m_script.front());
            m_script.pop_front();
        } else if (m_fallback) {
            m_current = m_fallback(r);
        }
        HttpFault fault;
        fault.delayMs = m_current.delayMs;
        fault.stall = m_current.noAnswer;
        if (fault.delayMs > 0 || fault.stall)
            m_http.injectFault(kPath, fault);
    });
}

bool ChatCompletionsFake::start(quint16 port) { return m_http.listen(TestServer::serverTls(), port); }

QString ChatCompletionsFake::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/v1").arg(port()); }

HttpResponse ChatCompletionsFake::answer(const HttpRequest& request) {
    auto failure = [](int status, const QString& message, const char* type) {
        return HttpResponse::json(
            {{"error", {{"message", message.toStdString()}, {"type", type}, {"param", nullptr}, {"code", nullptr}}}},
            status);
    };
    // The reply was already taken from the script by now, so a request refused here still uses one
    // up.
    if (request.header("authorization") != "Bearer " + m_key.toUtf8())
        return failure(401, QStringLiteral("Incorrect API key provided."), "invalid_request_error");
    const ojson& messages = request.json["messages"];
    if (!messages.is_array() || messages.empty())
        return failure(400, QStringLiteral("'messages' must be a non-empty array."), "invalid_request_error");

    // The server builds the response before it waits, so a later request may overwrite m_current
    // without changing a delayed answer.
    const ChatCompletionReply& reply = m_current;
    if (reply.status != 200)
        return failure(reply.status, reply.content, "server_error");
    // The scripted text travels as a JSON string: array("[1]") gives the content "[1]", which the
    // client has to parse a second time.
    const ojson body = {
        {"id", "chatcmpl-loopback"},
        {"object", "chat.completion"},
        {"created", 0},
        {"model", request.json.value("model", "")},
        {"choices",
         ojson::array({{{"index", 0},
                        {"message", {{"role", "assistant"}, {"content", reply.content.toStdString()}}},
                        {"finish_reason", "stop"}}})},
        {"usage", {{"prompt_tokens", 0}, {"completion_tokens", 0}, {"total_tokens", 0}}},
    };
    return HttpResponse::json(body);
}

} // namespace vts
