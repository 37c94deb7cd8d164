#pragma once

#include "models/model_chat_message.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

// What one row of the message list gives its bubble.
struct VopaChatBubbleInputs {
    // "msgCode:" and the message's code.
    QString key;
    // The `file` address of the first attached image; "" without one.
    QString firstImage;
    // The time label; "pass" shows none.
    QString timeText;
    bool isFailed = false;
    // The row carries the line "여기까지 읽으셨습니다.".
    bool isLastRead = false;
    bool isMine = false;
    int width = 0;
    ChatMessagePtr message;
    QList<nlohmann::ordered_json> linkdatas;
    UserPtr sender;
    QString senderPhoto;
    ChatMessagePtr parent;
    // The next older row's Korea time; none for the oldest loaded row.
    std::optional<QDateTime> olderTime;
    // The message's Korea time, when the builder has read it already (else read from the message).
    std::optional<QDateTime> messageTime;
    bool isSameUserMessage = false;
    bool isSearchedItem = false;
    bool gifplayTimeFlag = false;

    // The nine callbacks; `onMedia` is empty for a message without pictures or videos.
    std::function<void()> onMedia;
    std::function<void(QString method, QString roomcode, QString usercode, QString msgcode, QString override_,
                       QString state)>
        onNotice;
    std::function<void()> onProfile;
    std::function<void()> onFullText;
    std::function<void()> onReply;
    std::function<void(QString msgCode)> onScrollTo;
    std::function<void()> onDelete;
    std::function<void()> onRetry;
    std::function<void()> onUnfocus;

    // The sender's name and photo are shown (another member's message, unless grouped).
    bool showsSender() const;
    // A date separator stands above the message.
    bool showsDateSeparator() const;
};

// Makes the bubble of one row. The message bubbles install theirs; until then the plain bubble
// stands in. Null restores the plain one.
using VopaChatBubbleFactory = std::function<QWidget*(const VopaChatBubbleInputs&, QWidget* parent)>;
void setVopaChatBubbleFactory(VopaChatBubbleFactory factory);
QWidget* vopaBuildChatBubble(const VopaChatBubbleInputs& inputs, QWidget* parent);

// A message of text alone: no box, attachment, link, reply or failed send. Its row has no parts that
// answer later, so a list may reuse the row of one such message for another.
bool vopaIsPlainTextMessage(const ChatMessage& m);

// Rows that the list lets go kept for other rows: `keeps` says whether a row may wait for reuse
// (and puts it aside: a kept row answers to no message's name), `refill` shows other inputs in it
// (false, leaving it as it was, when it cannot). The message bubbles install theirs; without one
// every row is made anew. The inputs are handed over, not copied: a list refills rows all the time
// it scrolls.
struct VopaChatBubbleRecycler {
    std::function<bool(QWidget* row)> keeps;
    std::function<bool(QWidget* row, VopaChatBubbleInputs inputs)> refill;
};
void setVopaChatBubbleRecycler(VopaChatBubbleRecycler recycler);
bool vopaKeepsChatBubble(QWidget* row);
bool vopaRefillChatBubble(QWidget* row, VopaChatBubbleInputs inputs);

// The stand-in bubble: name and photo unless hidden, the text, the time unless "pass", the date
// separator, the read count, the last-read line, the search tint, and the retry and delete
// controls under a failed message. Every text is plain text.
class VopaPlainTextBubble : public QWidget {
    Q_OBJECT
public:
    VopaPlainTextBubble(VopaChatBubbleInputs inputs, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    const VopaChatBubbleInputs& inputs() const { return m_inputs; }
    // The message's retry is running (set when the retry call returns).
    static bool isBusy(const QString& msgCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Layout;
    // Measured once per width: the row is asked for its height and painted again and again.
    const Layout& layoutAt(int width) const;
    VopaChatBubbleInputs m_inputs;
    mutable std::shared_ptr<Layout> m_layout;
};

// ---- the builder's rules

// Whether a message is the signed-in user's.
bool vopaIsOwnMessage(const ChatMessage& m, const QString& myCode);
// The time label of row `i` of a newest-first list.
QString vopaRowTimeText(const ChatMessageList& pool, int i, const QString& myCode);
// The same from the row's Korea time and the older row's (vopaOlderTime), when the caller has them.
QString vopaRowTimeText(const ChatMessageList& pool, int i, const QString& myCode, const QDateTime& time,
                        const std::optional<QDateTime>& older);
bool vopaIsSameUserMessage(const ChatMessageList& pool, int i);
// The older row's Korea time; none for the oldest row.
std::optional<QDateTime> vopaOlderTime(const ChatMessageList& pool, int i);
// A GIF animates for 20 seconds after its message's time.
bool vopaGifPlayTimeFlag(const QString& utctime, const QDateTime& now);
// The same from the message's time as read (none when it is empty or unreadable).
bool vopaGifPlayTimeFlag(const std::optional<QDateTime>& utc, const QDateTime& now);
// The first shown message with that code; none when the parent is not among them.
ChatMessagePtr vopaParentMessage(const ChatMessageList& pool, const QString& parentCode);

// The room header's texts at the far end of the list.
struct VopaChatRoomHeaderTexts {
    int pictureSize = 300;
    QString text;
    // The support conversation's closing line, aligned to the end.
    QString closing;
    bool centred = false;
    bool black = false;
    int maxLines = 20;
};
VopaChatRoomHeaderTexts vopaChatRoomHeaderTexts(const RoomMain& room, const QString& userdesc,
                                                const QString& username, const QString& groupname);
QWidget* vopaBuildChatRoomHeader(const VopaChatRoomHeaderTexts& texts, QWidget* parent);

// A row with a gap under it (the newest row of the list).
class VopaChatRowGap : public QWidget {
    Q_OBJECT
public:
    VopaChatRowGap(QWidget* row, int gap, QWidget* parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QWidget* row() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_row;
    int m_gap;
};
