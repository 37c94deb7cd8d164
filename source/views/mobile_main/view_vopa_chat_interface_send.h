#pragma once

#include "models/model_chat_message.h"
#include "models/vopa_pool_host.h"
#include "utilities/profanity_filter.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class VopaChatInterface;

// What a send takes besides the input's text.
struct VopaChatSendArgs {
    // Attachment maps of one kind; an empty list counts as given.
    std::optional<QList<nlohmann::ordered_json>> attachedContentFiles;
    // Image attachment maps; an empty list counts as given.
    std::optional<QList<nlohmann::ordered_json>> attachmentImageFiles;
    std::optional<QString> content_type;
    // Sent instead of the input's text when not empty.
    QString message;
};

// The sending of the open room: composing a message from the input, recording it on the server,
// taking the server's code and announcing it to the members; the resend and the local removal of a
// failed message. It belongs to the room's screen and reads and sets the screen's input fields.
class VopaChatRoomSender : public QObject {
    Q_OBJECT
public:
    explicit VopaChatRoomSender(VopaChatInterface& screen);
    ~VopaChatRoomSender() override;

    QCoro::Task<void> zorvSendMessage(VopaChatSendArgs args = {});
    // {result, content_type, content_hash_info: {IMAGE, DATA}}; `result` empty when nothing was recorded.
    QCoro::Task<nlohmann::ordered_json> chatmessage_record(ChatMessage message);
    // Starts the resend and returns before it is recorded.
    void onTapRetryFunction(const ChatMessagePtr& message);
    void onTapDeleteFunction(const ChatMessagePtr& message);

    const QString& lastSentText() const { return _lastSentText; }
    const QStringList& retryingCodes() const { return _retryingCodes; }
    // Sends between their progress bar and their reply handled.
    int runningSends() const { return m_runningSends; }

    // The text of the screen's input field, whatever widget the input bar uses.
    QString inputText() const;
    void setInputText(const QString& text);

signals:
    // A send's or resend's reply has been handled (recorded or failed).
    void replyHandled(ChatMessagePtr message);
    void creationEnded();

private:
    QCoro::Task<bool> createNewRoom();
    QCoro::Task<void> recordAndHandle(ChatMessagePtr message);
    QCoro::Task<void> retryAndHandle(ChatMessagePtr message);
    QCoro::Task<void> announce(ChatMessagePtr message, QString errorPrefix, bool withCode);
    void sendingStarted();
    void sendingEnded();

    QPointer<VopaChatInterface> m_screen;
    std::unique_ptr<ProfanityFilter> _profanityFilter;
    QString _lastSentText;
    QStringList _retryingCodes;
    int m_runningSends = 0;
    // A creation under way: later sends wait for its end instead of asking for a second room.
    bool m_creating = false;
    bool m_creationResult = false;
};
