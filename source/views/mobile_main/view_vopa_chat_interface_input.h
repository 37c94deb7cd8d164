#pragma once

#include "models/model_chat_message.h"

#include <QCoroTask>

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
#include <QMenu>
class QToolButton;
class VopaChatInterface;

// What Enter does in the message field, from the key, the field and the previous Enter.
struct VopaEnterDecision {
    enum class Action {
        // Not an Enter key-down: the field handles it.
        pass,
        // Send the text (composition included), empty the field.
        send,
        // Leave it to the input method.
        toInputMethod,
        // A line break at the cursor.
        lineBreak,
        // Refused while the file picker is open.
        refused,
    };
    Action action = Action::pass;
    // The previous-Enter note after this key (unchanged for `pass` and `refused`).
    bool lastEnterHadModifier = false;
};
VopaEnterDecision vopaDecideEnter(bool isEnterKeyDown, bool modifierDown, bool composing, bool lastEnterHadModifier,
                                  const QString& eventText, bool preparingAttachments);

// The message field: plain text that hands its keys to the bar first and keeps the running
// composition of the input method.
class VopaChatMessageField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit VopaChatMessageField(QWidget* parent = nullptr);

    bool isComposing() const { return !m_preedit.isEmpty(); }
    // The text as it would read with the running composition committed at the cursor.
    QString composedText() const;
    // Empties the field and drops the composition.
    void clearAll();
    // 3 to 6 lines on the desktop, 1 to 6 on a phone.
    void fitHeight();

    std::function<bool(QKeyEvent*)> keyHandler;
    std::function<void(QPoint)> contextMenuHandler;

signals:
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_preedit;
};

// The bottom of the room: the input bar and, while replying, the reply strip over it; the field's
// text-change rules, the focus bookkeeping and the desktop Enter. It belongs to the room's screen
// and keeps one field for the room's life, so the text survives the bar's rebuilds.
class VopaChatInputBar : public QObject {
    Q_OBJECT
public:
    explicit VopaChatInputBar(VopaChatInterface& screen);
    ~VopaChatInputBar() override;

    VopaChatMessageField* messageInputField() const { return m_field; }
    QWidget* messageInputWidget(QWidget* parent);
    QWidget* messageReplyInputWidget(QWidget* parent);

    bool _isAttachmentRowOpen = true;
    bool _lastEnterHadModifier = false;

    // True when the key was handled (the field does not see it).
    bool _handleKeyPress(QKeyEvent* event);
    void _textInputFocused(std::optional<bool> falg = std::nullopt);
    void onSendPressed();
    void onClearPressed();
    void onEmojiToggle();
    // The field's text-change rules: prompt mode, large emoji, the saved input.
    void onTextEdited();
    // The search field hands its Enter to the message field.
    void watchSearchField(QLineEdit* field);
    // The context menu of the field at a global position.
    QCoro::Task<void> showContextMenu(QPoint globalPos);

    // The emoji toggle shows what pressing it gives: the keyboard while the panel is open, else the
    // emoji face (a bar kept from redraw to redraw follows the panel here).
    void syncEmojiToggle();

    // The context menu last shown, while it is open.
    QMenu* contextMenu() const { return m_menu; }

signals:
    void contextMenuShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveInput(const QString& text);
    void closeEmojiPanelLater();
    void sendText();
    QWidget* fieldBox(QWidget* parent);
    void updateClearButton();

    QPointer<VopaChatInterface> m_screen;
    QPointer<VopaChatMessageField> m_field;
    QPointer<QToolButton> m_clear;
    QPointer<QToolButton> m_emojiToggle;
    QPointer<QMenu> m_menu;
    bool m_inTextChange = false;
};
