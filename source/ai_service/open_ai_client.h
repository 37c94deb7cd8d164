#pragma once

#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

// What one chat completion came to: the text of the first choice's message, or the failure's own
// text. The key never appears in either.
struct OpenAIChatResult {
    bool ok = false;
    QString text;
};

// The client of the AI service's chat-completions endpoint (POST <base>/chat/completions with a
// bearer key). It holds its endpoint, key and request time-out; nothing else.
class OpenAIChatClient {
public:
    using Json = nlohmann::ordered_json;

    // The service's base address ("https://host/v1"); the settings' one when empty.
    explicit OpenAIChatClient(QString baseUrl = {});

    void setApiKey(const QString& key) { m_key = key; }
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }

    // One request with {model, messages}; the whole call ends after `abandonMs` at the latest.
    // Never throws: no endpoint or key, an error status, a time-out or an answer without text
    // each come back as a failed result.
    QCoro::Task<OpenAIChatResult> createChatCompletion(QString model, Json messages, int abandonMs) const;

    // The text of the first choice's message: its content when that is a text, the first item's
    // text when it is a list of parts.
    static std::optional<QString> firstChoiceText(const Json& reply);

private:
    QString masked(QString text) const;

    QString m_baseUrl;
    QString m_key;
    int m_requestTimeoutMs = 30000;
};
