#pragma once

#include "testserver/http_server.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace vts {

// One scripted answer of the chat-completions fake.
struct ChatCompletionReply {
    int status = 200;
    QString content;      // the assistant's text (status 200) or the error message
    int delayMs = 0;      // wait before answering
    bool noAnswer = false; // never answer

    // The assistant's text around a JSON value, as models write it.
    static ChatCompletionReply array(const QString& json);
    static ChatCompletionReply prose(const QString& json);  // "Here you go: [...] Enjoy!"
    static ChatCompletionReply fenced(const QString& json); // ```json ... ```
    static ChatCompletionReply emptyEvents();               // {"events":[]}
    static ChatCompletionReply error(int status, const QString& message);
    static ChatCompletionReply silent();
};

// The AI chat-completions service, on a listener of its own: POST <base>/chat/completions with a
// bearer key. Requests are recorded; each one takes the next scripted reply ("[]" once the script
// runs out). A wrong or missing key is answered 401, as the service does.
class ChatCompletionsFake : public QObject {
    Q_OBJECT
public:
    explicit ChatCompletionsFake(QString key, QObject* parent = nullptr);

    bool start(quint16 port = 0);
    void stop() { m_http.close(); }
    quint16 port() const { return m_http.port(); }
    // "https://127.0.0.1:<port>/v1", the base the client appends "/chat/completions" to.
    QString baseUrl() const;

    void script(ChatCompletionReply reply) { m_script.push_back(std::move(reply)); }
    // The answer once the script has run out (instead of "[]"), for a local demo run.
    void setFallback(std::function<ChatCompletionReply(const HttpRequest&)> fallback) { m_fallback = std::move(fallback); }
    const QList<HttpRequest>& requests() const { return m_http.requests(); }
    void clearRequests() { m_http.clearRequests(); }

private:
    HttpResponse answer(const HttpRequest& request);

    QString m_key;
    HttpServer m_http{"ai"};
    std::deque<ChatCompletionReply> m_script;
    ChatCompletionReply m_current;
    std::function<ChatCompletionReply(const HttpRequest&)> m_fallback;
};

} // namespace vts
