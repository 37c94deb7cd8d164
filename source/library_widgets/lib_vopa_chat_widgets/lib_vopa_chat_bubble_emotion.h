#pragma once

#include "models/model_Emotion.h"
#include "models/model_chat_message.h"
#include "models/vopa_pool_host.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class VopaChatBubble;
class VopaGeneralDialog;

// ---- the six reactions

struct VopaReaction {
    QString expression;
    QString logName; // written to the chat-room log when picked
};
// In their fixed order: ❤️ 👍 ✅ 😆 😲 😢.
const QList<VopaReaction>& vopaReactions();
// ✅ is drawn as an icon, every other expression as its emoji.
bool vopaIsCheckReaction(const QString& expression);
// The `emotioninfo` text of one expression: [{"expression":"<emoji>"}].
QString vopaEmotionInfo(const QString& expression);
// The colour-emoji font at a fixed pixel size (the platform's text scale does not apply).
QFont vopaEmojiFont(int pixelSize);

// ---- summaries

// The store's summary of the message with only the groups that still have users.
QList<EmotionGroup> vopaEmotionSummary(const ChatMessage& message);
// The summary holds the expression with the user among its users.
bool hasEmotion(const QList<EmotionGroup>& summary, const QString& expression, const QString& usercode);
// A chip's text: "😆" alone, "😆2 " from two users; for ✅ (drawn as an icon) "" or " 3 ".
QString vopaEmotionChipText(const EmotionGroup& group);
// A sheet header's count: "3명" from three users, "" for one.
QString vopaEmotionHeaderCount(const EmotionGroup& group);
// The emotion code of the user's own live reaction with that expression on the message, from the
// store's pool; none when the user has no such reaction.
std::optional<QString> vopaOwnEmotionCode(const ChatMessage& message, const QString& expression,
                                          const QString& usercode);

// ---- posting and withdrawing

// "insert" of the expression by the signed-in user. A non-empty answer retakes the bubble's
// summary, is logged "setEmotion: " and, while a room is open, sends the room's reaction task and
// redraws the room. Gives the answer (none or empty: nothing further happened).
QCoro::Task<std::optional<QList<Emotion>>> vopaPostEmotion(QPointer<VopaChatBubble> bubble, ChatMessagePtr message,
                                                            QString expression);
// "modify" with `del_yn` "Y" of the user's own reaction; with a non-empty answer the room's
// reaction task and redraw follow. Gives whether the answer was non-empty.
QCoro::Task<bool> vopaWithdrawEmotion(ChatMessagePtr message, QString expression);

// ---- widgets

// One reaction button: ✅ as a check mark on a filled circle, any other expression as its emoji.
// A disabled one is drawn at 20 % opacity and does nothing.
class VopaEmojiButton : public QAbstractButton {
    Q_OBJECT
public:
    VopaEmojiButton(QString expression, QWidget* parent = nullptr);
    const QString& expression() const { return m_expression; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_expression;
};
QWidget* buildEmojiButton(const QString& expression, std::function<void()> onTap, QWidget* parent,
                          bool enabled = true);
// The reaction row of the message menu: a button for each reaction the user has not given, spread
// evenly; a tap closes the menu and posts the reaction.
QWidget* buildPopupEmotionItem(VopaChatBubble& bubble, QWidget* parent);

// The reaction bar under a message: one chip per group in summary order, in a translucent pill
// that follows the store and opens the reaction sheet on a tap. Empty: no height.
class VopaEmotionBar : public QWidget {
    Q_OBJECT
public:
    VopaEmotionBar(VopaChatBubble& bubble, QWidget* parent);
    QStringList chipTexts() const;
    const QList<EmotionGroup>& groups() const;
    QSize sizeHint() const override;
    // The pill inside the bar.
    QRectF pillRect() const;
    // Takes the summary from the store again and redraws (the store changed).
    void retake();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Chip {
        QRectF rect;
        bool check = false;
        QString text;
    };
    QList<Chip> chips(double originX) const;
    double pillWidth() const;
    double reservedRight() const;

    QPointer<VopaChatBubble> m_bubble;
};
QWidget* emotionWidget(VopaChatBubble& bubble, QWidget* parent);

// Who reacted: a panel the user drags between 30 % and 90 % of the window height, one section per
// group (expanded at first), one row per user, and a withdraw button on the own rows. It closes
// once a withdrawal is answered with records and stays as it is on an empty answer.
class VopaEmotionSheet : public QWidget {
    Q_OBJECT
public:
    VopaEmotionSheet(ChatMessagePtr message, QList<EmotionGroup> groups, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; }
    void setFraction(double f);
    QWidget* panel() const { return m_panel; }
    // "❤️", "😆 2명", "✅ 3명" ...: each section's header as shown.
    QStringList headerTexts() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void withdraw(const QString& expression);
    QCoro::Task<void> runWithdraw(QString expression);

    ChatMessagePtr m_message;
    QList<EmotionGroup> m_groups;
    QWidget* m_panel = nullptr;
    QWidget* m_handle = nullptr;
    QStringList m_headers;
    double m_fraction = 0.5;
    bool m_dragging = false;
    bool m_busy = false;
    double m_lastY = 0;
};
// Shows the sheet of the bubble's summary over the open room (else the bubble's window).
void showVopaEmotionSheet(VopaChatBubble& bubble);
