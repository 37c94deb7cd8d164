/*
 * Holds the chat's message field and the bar around it, and turns edits, keys, focus changes and
 * button presses into sends, saved drafts and redraws. The bar creates a single field and keeps
 * it, while the row around it is built anew by messageReplyInputWidget, messageInputWidget and
 * fieldBox, which move that field into the new box. Keys reach the bar through the field's
 * keyHandler, are judged by vopaDecideEnter and may end in sendText; edits run through
 * onTextEdited, which also saves the draft. Panel, search, prompt and reply flags live on the
 * screen, so a handler that changes one must call redraw for the widgets to follow.
 */
#include "views/mobile_main/view_vopa_chat_interface_input.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_timing.h"
#include "views/mobile_main/view_vopa_chat_interface_attachments.h"
#include "views/mobile_main/view_vopa_chat_interface_builder.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Black at alpha 97 of 255, about 38 percent, so the icons take on some of whatever lies behind
// them.
const QColor kGrey = QColor(0, 0, 0, 97);

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter; both count here.
bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QToolButton* iconButton(const QString& name, const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(vopaTintedSvg(icon, color, QSize(size, size), 2.0)));
    b->setIconSize(QSize(size, size));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0px;}"));
    return b;
}

// A press on a widget, as a tap-down.
struct TapDown : QObject {
    std::function<void()> f;
    bool eventFilter(QObject*, QEvent* e) override {
        // Qt delivers the second press of a double click as MouseButtonDblClick instead of a
        // press, so without it a quick second tap would be lost.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            f();
        // The event is only observed: returning false lets the widget still handle the press
        // itself.
        return false;
    }
};

void onTapDown(QWidget* w, std::function<void()> f) {
    auto* t = new TapDown;
    // The filter belongs to the widget it watches and dies with it, so callers have nothing to
    // keep or delete.
    t->setParent(w);
    t->f = std::move(f);
    w->installEventFilter(t);
}

// A plain label of at most `lines` lines whose last line ends in an ellipsis when cut.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, int lines, QWidget* parent) : QLabel(parent), m_text(std::move(text)), m_lines(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(lines > 1);
        // The ignored horizontal policy keeps a long text from widening the row; the label takes
        // the width it is given and cuts the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_text);
    }
    QString fullText() const { return m_text; }

protected:
    // Where the lines break depends on the width, so each resize breaks the full text again. The
    // fixed height set there can cause another resize, but at the same width the result is the
    // same and it settles.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        relayout();
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            relayout();
    }

private:
    // Breaks m_text into lines itself, since QLabel has no ellipsis for wrapped text. The full
    // text stays in m_text, so a label that was cut can show more again once it grows wider.
    void relayout() {
        // At least 1, because the label can be laid out before it has any width.
        const int w = std::max(1, contentsRect().width());
        const QFontMetrics fm(font());
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        QStringList out;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            // This is the last line allowed, so all the remaining text goes into it and is elided
            // to the width. With m_lines 2, the first line is added whole; at the second,
            // out.size() is 1 and everything from there on is shortened to one line.
            if (out.size() == m_lines - 1) {
                out << fm.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, w);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString shown = out.join(QLatin1Char('\n'));
        // Setting the text only when it differs spares a needless layout update on every resize.
        if (shown != text())
            setText(shown);
        // The height follows the lines really used, and an empty text still takes one. With a line
        // spacing of 15, two lines give 15 * 2 + 2 = 32.
        setFixedHeight(fm.lineSpacing() * int(std::max<qsizetype>(1, out.size())) + 2);
    }

    QString m_text;
    int m_lines;
};

} // namespace

// Pure decision without side effects: it returns the action and the new value of the "last Enter
// had a modifier" flag, which the caller has to store. The order of the tests matters, as an
// unfinished composition is dealt with before the modifier and the attachments are looked at.
VopaEnterDecision vopaDecideEnter(bool isEnterKeyDown, bool modifierDown, bool composing, bool lastEnterHadModifier,
                                  const QString& eventText, bool preparingAttachments) {
    using A = VopaEnterDecision::Action;
    // Other keys leave the flag as it was, so typing between two Enters does not change how the
    // second is judged.
    if (!isEnterKeyDown)
        return {A::pass, lastEnterHadModifier};
    if (composing) {
        // During a composition a plain Enter sends only if the Enter before it was plain too and
        // the event's text does not end in a newline. After Shift+Enter in a composition the flag
        // is true, so the next plain Enter goes to the input method and sets it to false; the one
        // after that can send.
        if (!modifierDown && !lastEnterHadModifier && !eventText.endsWith(QLatin1Char('\n')))
            return {A::send, false};
        return {A::toInputMethod, modifierDown};
    }
    // Tested before the attachments, so a line break can still be typed while they are being
    // prepared.
    if (modifierDown)
        return {A::lineBreak, true};
    // Refused means the key is swallowed: no send and no line break, and the flag stays unchanged.
    if (preparingAttachments)
        return {A::refused, lastEnterHadModifier};
    return {A::send, false};
}

// ---- the field

VopaChatMessageField::VopaChatMessageField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chatMessageInput"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setFont(vopaFont(14));
    setPlaceholderText(getLocalizedLabel(QStringLiteral("polite_words")));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFFBABABA));
    setPalette(pal);
    setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0px;}"));
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Connected here, before the bar connects its own handler to the same signal, so the field has
    // its new height when the bar's handler starts.
    connect(this, &QPlainTextEdit::textChanged, this, &VopaChatMessageField::fitHeight);
    fitHeight();
}

// The text as the user sees it. toPlainText leaves out what the input method is still composing,
// so it is put in at the cursor: with "ab" in the field, the cursor after "a" and "x" being
// composed, the result is "axb".
QString VopaChatMessageField::composedText() const {
    QString text = toPlainText();
    if (!m_preedit.isEmpty())
        text.insert(textCursor().position(), m_preedit);
    return text;
}

// Drops the composition as well as the text. The input method is reset before the clear, so that a
// half-composed syllable does not come back into the emptied field. Unless signals are blocked,
// the clear also reaches onTextEdited, which saves the empty draft.
void VopaChatMessageField::clearAll() {
    m_preedit.clear();
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->reset();
    clear();
}

// Sizes the field to its wrapped lines, from 1 on phones or 3 elsewhere up to 6; beyond that the
// field scrolls. With a line spacing of 20, one line on a desktop gives 3 * 20 + 4 = 64 and ten
// lines give 6 * 20 + 4 = 124. A font change alone does not trigger it, so code that sets the font
// has to call it.
void VopaChatMessageField::fitHeight() {
    const int lineHeight = fontMetrics().lineSpacing();
    const int minLines = vopaIsPhonePlatform() ? 1 : 3;
    int lines = 0;
    // One block is one paragraph and may wrap into several lines. A block that is not laid out yet
    // reports none and is counted as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, minLines, 6);
    setFixedHeight(lines * lineHeight + 4);
}

void VopaChatMessageField::keyPressEvent(QKeyEvent* event) {
    // The handler is asked first; true means that it has dealt with the key, which then never
    // reaches the editor. With false, or without a handler, the editor types as usual.
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void VopaChatMessageField::inputMethodEvent(QInputMethodEvent* event) {
    // Stored before the base class runs, because that may insert committed text and emit
    // textChanged; handlers calling composedText then see the current composition, not the
    // previous one. An event without preedit text empties it.
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

void VopaChatMessageField::contextMenuEvent(QContextMenuEvent* event) {
    if (contextMenuHandler)
        contextMenuHandler(event->globalPos());
    else
        QPlainTextEdit::contextMenuEvent(event);
}

void VopaChatMessageField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void VopaChatMessageField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

// ---- the bar

VopaChatInputBar::VopaChatInputBar(VopaChatInterface& screen) : QObject(&screen), m_screen(&screen) {
    m_field = new VopaChatMessageField(&screen);
    m_field->hide();
    m_field->keyHandler = [this](QKeyEvent* e) { return _handleKeyPress(e); };
    m_field->contextMenuHandler = [this](QPoint at) {
        vopaSignalDetach(showContextMenu(at), "CIF context menu", zorvDebugCIF);
    };
    // Fills in the saved draft only while the field is empty, so a draft that loads late cannot
    // overwrite what the user has begun to type.
    const auto restore = [this](const QString& recent) {
        if (m_field && !recent.isEmpty() && m_field->toPlainText().isEmpty()) {
            m_field->setPlainText(recent);
            m_field->moveCursor(QTextCursor::End);
        }
    };
    // Tried at once for a draft that the state already holds, then again when recentInputLoaded
    // arrives. This first call comes before textChanged is connected, so it does not save the same
    // text back.
    restore(screen.state()->recentInput());
    connect(screen.state(), &VopaChatRoomState::recentInputLoaded, this, restore);
    connect(m_field, &QPlainTextEdit::textChanged, this, &VopaChatInputBar::onTextEdited);
    // The signal's value is ignored: called without an argument, _textInputFocused asks the field
    // itself whether it has the focus.
    connect(m_field, &VopaChatMessageField::focusChanged, this, [this](bool) { _textInputFocused(); });
    screen.setMessageInputField(m_field);
}

VopaChatInputBar::~VopaChatInputBar() {
    // The field may outlive the bar by a moment of the screen's teardown.
    if (m_field) {
        // Both handlers capture the bar, so a key or a right click arriving after this point would
        // otherwise call into a destroyed object.
        m_field->keyHandler = {};
        m_field->contextMenuHandler = {};
        m_field->disconnect(this);
    }
}

// Stores the draft under a key made of the group code and the room code, so rooms do not share
// drafts; a chat without a room uses an empty room code. Saving an empty text is how a draft is
// dropped.
void VopaChatInputBar::saveInput(const QString& text) {
    if (!m_screen)
        return;
    const std::shared_ptr<VopaPreferenceStore>& prefs = VOPA_INTERFACE_INSTANCE.preferences;
    if (!prefs)
        return;
    const VopaChatDataPtr chat = m_screen->state()->chatData();
    const RoomMainPtr room = chat->getRoomInfo();
    prefs->setValue(setPreferenceCode(QStringLiteral("recent_input"), chat->groupCode, room ? room->roomCode : QString()),
                    text);
}

void VopaChatInputBar::onTextEdited() {
    // The flag stops recursion: setPlainText further down emits textChanged again and would
    // re-enter here. It is lowered only near the end, so a return added in between would leave
    // later edits ignored.
    if (!m_screen || !m_field || m_inTextChange)
        return;
    m_inTextChange = true;
    VopaChatInterface& s = *m_screen;
    bool changed = false;
    if (vopaIsPhonePlatform()) {
        // On phones typing closes the search, the emoji panel and the attachment row. The old
        // values are checked first, so that a redraw follows only when one of them was open.
        changed = s._isSearchMode || s._isEmojiPanelOpen || _isAttachmentRowOpen;
        s._isSearchMode = false;
        s._isEmojiPanelOpen = false;
        _isAttachmentRowOpen = false;
    }
    const QString text = m_field->toPlainText();
    const RoomMainPtr room = s.state()->chatData()->getRoomInfo();
    // In a room of this type, prompt mode is on exactly while the text is a lone "@". Typing "@"
    // turns it on; going on to "@a", or deleting the "@", turns it off again.
    if (room && room->privateType == QLatin1String("1")) {
        if (text == QLatin1String("@") && !s._isPromptMode) {
            if (!vopaIsPhonePlatform())
                zorvDebugCIF(QStringLiteral("prompt_mode"));
            s._isPromptMode = true;
            changed = true;
        } else if (text != QLatin1String("@") && s._isPromptMode) {
            if (!vopaIsPhonePlatform())
                zorvDebugCIF(QStringLiteral("prompt_mode"));
            s._isPromptMode = false;
            changed = true;
        }
    }
    // A text of emoji alone is shown at size 42, and spaces and line breaks are taken out of it.
    // The size in emojiFontSize doubles as the marker that the large font is set, so the font is
    // changed only on the way in and out.
    if (isOnlyEmoji2(text)) {
        if (s.emojiFontSize != 42.0) {
            s.emojiFontSize = 42.0;
            m_field->setFont(vopaFont(42));
            changed = true;
        }
        QString compact = text;
        compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        // Writing back only a changed text spares the cursor, which setPlainText moves to the
        // start, hence the move to the end after it.
        if (compact != text) {
            m_field->setPlainText(compact);
            m_field->moveCursor(QTextCursor::End);
        }
    } else if (s.emojiFontSize) {
        s.emojiFontSize.reset();
        m_field->setFont(vopaFont(14));
        changed = true;
    }
    // Needed again although the field has already fitted itself: the font may have changed since
    // then, and with it the line height.
    m_field->fitHeight();
    // Read from the field again, since `text` may still hold the spaces that were just removed.
    saveInput(m_field->toPlainText());
    updateClearButton();
    m_inTextChange = false;
    if (changed)
        s.redraw();
}

void VopaChatInputBar::updateClearButton() {
    if (m_clear && m_field)
        m_clear->setVisible(!m_field->toPlainText().isEmpty());
}

void VopaChatInputBar::sendText() {
    if (!m_screen)
        return;
    vopaSignalDetach(m_screen->sender()->zorvSendMessage(), "CIF zorvSendMessage", zorvDebugCIF);
}

// Returns true when the key is used up and the editor must not see it. Phones are left out, so
// there Enter simply types a line break.
bool VopaChatInputBar::_handleKeyPress(QKeyEvent* event) {
    if (!m_screen || !m_field || vopaIsPhonePlatform())
        return false;
    // The repeats of a held Enter do not count as an Enter press, so holding the key down sends
    // once and not again and again.
    const bool enterDown = event->type() == QEvent::KeyPress && !event->isAutoRepeat() && isEnterKey(event->key());
    const bool modifier =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const VopaEnterDecision d = vopaDecideEnter(enterDown, modifier, m_field->isComposing(), _lastEnterHadModifier,
                                                event->text(), m_screen->attachments()->_isPreparingAttachments);
    using A = VopaEnterDecision::Action;
    switch (d.action) {
    case A::pass:
        return false;
    case A::refused:
        return true;
    case A::toInputMethod:
        _lastEnterHadModifier = d.lastEnterHadModifier;
        return false;
    case A::lineBreak: {
        QTextCursor c = m_field->textCursor();
        // Setting the position drops the selection, so the break goes in before the selected text
        // instead of replacing it: "abc" with "b" selected becomes "a", a break and "bc".
        c.setPosition(std::min(c.selectionStart(), c.selectionEnd()));
        c.insertText(QStringLiteral("\n"));
        m_field->setTextCursor(c);
        _lastEnterHadModifier = true;
        return true;
    }
    case A::send: {
        const bool composing = m_field->isComposing();
        // Read before the field is cleared, because clearAll forgets the composition that
        // composedText adds. Without a composition, one line break at the end is cut off.
        QString text = composing ? m_field->composedText() : m_field->toPlainText();
        if (!composing && text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        {
            // The send reads the field's text at this moment.
            const QSignalBlocker quiet(m_field);
            // Clearing and setting the text turns a running composition into ordinary text, so
            // that a send reading the plain text gets the last syllable too. Signals are blocked
            // meanwhile, or the moment of emptiness would be saved as the draft.
            m_field->clearAll();
            m_field->setPlainText(text);
        }
        // Has to stand between the refill above and the clear below, as the field is where the
        // send finds its text. The clear below runs with signals on, so onTextEdited then saves
        // the empty draft and hides the clear button.
        sendText();
        _lastEnterHadModifier = false;
        // A new room keeps the text until its creation has answered (a refusal leaves it for another try).
        if (!m_screen->state()->isNewRoom() && m_field)
            m_field->clearAll();
        return true;
    }
    }
    return false;
}

void VopaChatInputBar::watchSearchField(QLineEdit* field) {
    if (field)
        field->installEventFilter(this);
}

// An Enter in the search field goes through the same decision as one in the message field, and it
// is the message field's text that is judged and sent. It is swallowed whatever the outcome, so
// the line edit does not emit returnPressed.
bool VopaChatInputBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnterKey(key->key())) {
            _handleKeyPress(key);
            // The search field never sees an Enter.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Without a value the attachment row follows the focus: open while the field has none, closed
// while it has. A value sets the row directly, whatever the focus.
void VopaChatInputBar::_textInputFocused(std::optional<bool> falg) {
    if (!m_screen || !m_screen->isVisible() || !m_field)
        return;
    // A window that is hiding or closing (the application quitting) takes the focus away: rebuilding
    // the screen then would make widgets inside a window being torn down.
    if (m_screen->window()->isHidden())
        return;
    VopaChatInterface& s = *m_screen;
    const bool focused = m_field->hasFocus();
    bool changed = false;
    // Focusing the field means typing, so the emoji panel gives way: at once on desktops, after a
    // delay on phones.
    if (s._isEmojiPanelOpen && focused) {
        if (vopaIsPhonePlatform()) {
            closeEmojiPanelLater();
        } else {
            s._isEmojiPanelOpen = false;
            changed = true;
        }
    }
    if (!falg) {
        // Equal values mean the row is on the wrong side. With the row open and the field focused,
        // both are true and the row closes; with the row already closed, the values differ and
        // nothing is redrawn.
        if (_isAttachmentRowOpen == focused) {
            _isAttachmentRowOpen = !focused;
            changed = true;
        }
    } else if (*falg != _isAttachmentRowOpen) {
        _isAttachmentRowOpen = *falg;
        changed = true;
    }
    if (changed)
        s.redraw();
}

void VopaChatInputBar::closeEmojiPanelLater() {
    QPointer<VopaChatInterface> screen = m_screen;
    // The screen is the timer's context object, so the callback does not run once the screen is
    // destroyed.
    QTimer::singleShot(VopaTiming::ms("cif.emojiPanelClose", 1300), m_screen, [screen] {
        if (screen) {
            screen->_isEmojiPanelOpen = false;
            screen->redraw();
        }
    });
}

void VopaChatInputBar::onSendPressed() {
    // The same refusal as for Enter: nothing is sent while attachments are being prepared.
    if (!m_screen || !m_field || m_screen->attachments()->_isPreparingAttachments)
        return;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    m_field->clearFocus();
    central.setKbdfocused(false);
    sendText();
    // Checked again because the send runs code outside the bar, after which the screen or the
    // field may be gone.
    if (!m_screen || !m_field)
        return;
    m_screen->emojiFontSize.reset();
    m_field->setFont(vopaFont(14));
    m_field->setFocus();
    central.setKbdfocused(true);
    m_screen->redraw();
}

void VopaChatInputBar::onClearPressed() {
    if (!m_screen || !m_field)
        return;
    saveInput(QString());
    {
        // With signals blocked neither the field's own fitting nor onTextEdited runs, so this
        // method does their work by hand: draft, height, font, prompt mode and clear button. State
        // added to onTextEdited may need resetting here too.
        const QSignalBlocker quiet(m_field);
        m_field->clearAll();
    }
    m_field->fitHeight();
    m_screen->emojiFontSize.reset();
    m_field->setFont(vopaFont(14));
    m_screen->_isPromptMode = false;
    updateClearButton();
    m_screen->redraw();
}

void VopaChatInputBar::onEmojiToggle() {
    if (!m_screen || !m_field)
        return;
    // The button swaps the panel and the keyboard. With the panel open, the field gets the focus
    // at once and the panel goes later; with it closed, the focus is dropped first and the panel
    // opens right away.
    if (m_screen->_isEmojiPanelOpen) {
        m_field->setFocus();
        VOPA_INTERFACE_INSTANCE.setKbdfocused(true);
        closeEmojiPanelLater();
    } else {
        m_screen->unfocusTextField();
        m_screen->_isEmojiPanelOpen = true;
        m_screen->redraw();
    }
}

void VopaChatInputBar::syncEmojiToggle() {
    if (!m_emojiToggle || !m_screen)
        return;
    const bool open = m_screen->_isEmojiPanelOpen;
    // The property records which icon the button shows. A newly made button has none, so the first
    // call always sets the icon; later calls do so only when the panel's state has changed.
    if (m_emojiToggle->property("showsKeyboard").isValid() && m_emojiToggle->property("showsKeyboard").toBool() == open)
        return;
    m_emojiToggle->setProperty("showsKeyboard", open);
    m_emojiToggle->setIcon(QIcon(vopaTintedSvg(
        open ? QStringLiteral(":/icons/keyboard.svg") : QStringLiteral(":/icons/emoji_face.svg"), kGrey, QSize(24, 24), 2.0)));
    m_emojiToggle->setAccessibleName(open ? QStringLiteral("keyboard") : QStringLiteral("emoji"));
}

QCoro::Task<void> VopaChatInputBar::showContextMenu(QPoint globalPos) {
    QPointer<VopaChatInputBar> self(this);
    if (!m_field || !m_screen)
        co_return;
    // The menu deletes itself when closed. The guarded pointer is needed because the clipboard
    // check below suspends this coroutine, and the bar, the menu or the screen may be gone when it
    // resumes.
    QPointer<QMenu> menu = m_field->createStandardContextMenu();
    menu->setObjectName(QString::fromUtf8("chatInputContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QString::fromUtf8("QMenu::item{padding:10px;}"));
    const bool files = co_await m_screen->attachments()->hasFileDataInClipboard();
    if (!self || !menu || !m_screen)
        co_return;
    if (files) {
        auto* paste = new QAction(getLocalizedLabel(QString::fromUtf8("image paste")), menu);
        paste->setObjectName(QString::fromUtf8("chatImagePaste"));
        QPointer<VopaChatInterface> screen = m_screen;
        connect(paste, &QAction::triggered, this, [screen] {
            if (screen)
                vopaSignalDetach(screen->attachments()->pasteFileData(), "CIF pasteFileData", zorvDebugCIF);
        });
        const QList<QAction*> actions = menu->actions();
        // Puts the paste entry at the top; with a null position insertAction appends, which covers
        // an empty menu.
        menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), paste);
    }
    m_menu = menu;
    menu->popup(globalPos);
    emit contextMenuShown();
}

QWidget* VopaChatInputBar::fieldBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chatInputFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    const int radius = vopaIsPhonePlatform() ? 15 : 5;
    box->setStyleSheet(QStringLiteral("#chatInputFieldBox{background: rgba(0,0,0,13); border-radius: %1px;}").arg(radius));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(10, 6, 10, 6);
    h->setSpacing(6);
    // Moves the one field into the new box, which keeps its text, cursor and undo history across
    // rebuilds. A parent deletes its children, so the field must have left an old box before that
    // box is destroyed. setParent also hides a widget, hence the show.
    m_field->setParent(box);
    m_field->show();
    h->addWidget(m_field, 1);
    auto* emoji = iconButton(QStringLiteral("chatEmojiToggle"), QStringLiteral(":/icons/emoji_face.svg"), kGrey, 24, box);
    m_emojiToggle = emoji;
    // The button starts with the emoji face; this switches it to the keyboard if the panel is
    // already open.
    syncEmojiToggle();
    connect(emoji, &QToolButton::clicked, this, &VopaChatInputBar::onEmojiToggle);
    h->addWidget(emoji, 0, Qt::AlignVCenter);
    if (!vopaIsPhonePlatform()) {
        auto* clear = iconButton(QStringLiteral("chatInputClear"), QStringLiteral(":/icons/cancel.svg"),
                                 QColor(0, 0, 0, 0x50), 14, box);
        clear->setAccessibleName(QStringLiteral("clear"));
        clear->setFixedSize(14, 14);
        connect(clear, &QToolButton::clicked, this, &VopaChatInputBar::onClearPressed);
        m_clear = clear;
        // 5 px inside the box's top right corner, whatever the box's width.
        struct Corner : QObject {
            QPointer<QWidget> button;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Resize && button) {
                    auto* w = static_cast<QWidget*>(o);
                    // The clear button is in no layout, so it is placed by hand: in a box 300 wide
                    // it stands at x = 300 - 5 - 14 = 281.
                    button->move(w->width() - 5 - button->width(), 5);
                    button->raise();
                }
                return false;
            }
        };
        auto* corner = new Corner;
        corner->setParent(box);
        corner->button = clear;
        box->installEventFilter(corner);
        updateClearButton();
    }
    return box;
}

// Builds the row anew from the current flags. Desktops get one attach button; phones get a first
// button that opens the attachment row and, with the row open, becomes the camera beside the image
// and file buttons.
QWidget* VopaChatInputBar::messageInputWidget(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("messageInputWidgetKey"));
    auto* h = new QHBoxLayout(row);
    const bool phone = vopaIsPhonePlatform();
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(6);
    h->addWidget(setSideDynamicMargin(true, row));
    // Buttons stay level with the last line while the field grows to several lines.
    const Qt::Alignment bottom = Qt::AlignBottom;
    QPointer<VopaChatInterface> screen = m_screen;
    if (!phone) {
        auto* clip = iconButton(QStringLiteral("chatAttachFile"), QStringLiteral(":/icons/attach_file.svg"), kGrey, 24, row);
        clip->setAccessibleName(QStringLiteral("attach file"));
        connect(clip, &QToolButton::clicked, this, [screen] {
            if (!screen)
                return;
            screen->unfocusTextField();
            vopaSignalDetach(screen->attachments()->_attachmentFiles(), "CIF _attachmentFiles", zorvDebugCIF);
        });
        h->addWidget(clip, 0, bottom);
    } else {
        auto* first = iconButton(QStringLiteral("chatAttachFirst"),
                                 _isAttachmentRowOpen ? QStringLiteral(":/icons/photo_camera.svg")
                                                      : QStringLiteral(":/icons/plus.svg"),
                                 kGrey, 24, row);
        connect(first, &QToolButton::clicked, this, [this, screen] {
            if (!screen)
                return;
            if (_isAttachmentRowOpen) {
                QPointer<VopaChatInputBar> self(this);
                // The lambda captures nothing and takes the pointers as parameters, because a
                // coroutine copies its parameters into its own frame. Captures would live in the
                // temporary lambda, which is gone by the time the camera answers.
                vopaSignalDetach(
                    [](QPointer<VopaChatInputBar> bar, QPointer<VopaChatInterface> s) -> QCoro::Task<void> {
                        co_await s->attachments()->_attachmentCameraOut();
                        // The camera may be open for long, so both pointers are checked again.
                        // Passing the opposite of the current state flips the row.
                        if (bar && s)
                            bar->_textInputFocused(!bar->_isAttachmentRowOpen);
                    }(self, screen),
                    "CIF camera", zorvDebugCIF);
            } else {
                _textInputFocused(true);
            }
        });
        h->addWidget(first, 0, bottom);
        if (_isAttachmentRowOpen) {
            auto* photo = iconButton(QStringLiteral("chatAttachImage"), QStringLiteral(":/icons/image.svg"), kGrey, 18, row);
            connect(photo, &QToolButton::clicked, this, [screen] {
                if (!screen)
                    return;
                screen->unfocusTextField();
                vopaSignalDetach(screen->attachments()->_attachmentImages(), "CIF _attachmentImages", zorvDebugCIF);
            });
            h->addWidget(photo, 0, bottom);
            auto* clip = iconButton(QStringLiteral("chatAttachFile"), QStringLiteral(":/icons/attach_file.svg"), kGrey, 18, row);
            connect(clip, &QToolButton::clicked, this, [screen] {
                if (!screen)
                    return;
                screen->unfocusTextField();
                vopaSignalDetach(screen->attachments()->_attachmentFiles(), "CIF _attachmentFiles", zorvDebugCIF);
            });
            h->addWidget(clip, 0, bottom);
        }
    }
    h->addWidget(fieldBox(row), 1, phone ? Qt::AlignBottom : Qt::AlignVCenter);
    auto* send = new QToolButton(row);
    send->setObjectName(QStringLiteral("chatSendButton"));
    send->setAccessibleName(QStringLiteral("send"));
    send->setAutoRaise(true);
    send->setCursor(Qt::PointingHandCursor);
    send->setIcon(QIcon(QStringLiteral(":/icons/sender.svg")));
    send->setIconSize(QSize(32, 32));
    send->setFixedSize(32, 32);
    send->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0px;}"));
    connect(send, &QToolButton::clicked, this, &VopaChatInputBar::onSendPressed);
    h->addWidget(send, 0, bottom);
    h->addWidget(setSideDynamicMargin(true, row));
    return row;
}

QWidget* VopaChatInputBar::messageReplyInputWidget(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("messageReplyInputWidgetKey"));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const ChatMessagePtr parentMessage = m_screen->_replyTarget;
    // The strip above the input depends on the reply target alone; without one the column holds
    // just the input row.
    if (parentMessage) {
        VopaChatRoomState* state = m_screen->state();
        auto* strip = new QWidget(column);
        strip->setObjectName(QStringLiteral("replyStrip"));
        strip->setAttribute(Qt::WA_StyledBackground, true);
        strip->setStyleSheet(QStringLiteral("#replyStrip{background: rgba(186,186,186,26); border-radius: 5px;}"));
        auto* h = new QHBoxLayout(strip);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(0);
        h->addSpacing(10);
        QWidget* picture = nullptr;
        if (!parentMessage->attachedimages.isEmpty()) {
            auto* frame = new QWidget(strip);
            frame->setObjectName(QStringLiteral("replyPicture"));
            frame->setFixedSize(34, 34);
            frame->setAttribute(Qt::WA_StyledBackground, true);
            frame->setStyleSheet(QStringLiteral("#replyPicture{background: rgba(0,0,0,31); border: 1px solid rgba(0,0,0,31); "
                                                "border-radius: 10px;}"));
            auto* fl = new QHBoxLayout(frame);
            fl->setContentsMargins(1, 1, 1, 1);
            auto* image = new VopaNetworkImage(parentMessage->attachedimages.first().thumb_w128,
                                               VopaDefault::profile_default(), VopaNetworkImage::Fit::cover, 10, frame);
            image->setObjectName(QStringLiteral("replyPictureImage"));
            fl->addWidget(image);
            picture = frame;
        } else {
            picture = m_screen->userProfileThumbImageWidget(strip);
        }
        // Copied by value, so the tap still knows its message after the reply target has been
        // reset.
        const QString code = parentMessage->code;
        QPointer<VopaChatInterface> screen = m_screen;
        onTapDown(picture, [screen, code] {
            if (screen)
                screen->onScrollToWidget(code);
        });
        h->addWidget(picture, 0, Qt::AlignVCenter);
        h->addSpacing(10);
        auto* texts = new QWidget(strip);
        auto* tv = new QVBoxLayout(texts);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        QString quote = parentMessage->message;
        if (!parentMessage->linkdatas.isEmpty()) {
            const nlohmann::ordered_json& first = parentMessage->linkdatas.first();
            // value() throws on JSON that is not an object, so the type is checked first. A title
            // that is missing, empty or not a string leaves the message's own text as the quote:
            // {"title":"News"} shows "News", {"title":""} shows the message.
            const nlohmann::ordered_json title = first.is_object() ? first.value("title", nlohmann::ordered_json()) : nullptr;
            if (title.is_string() && !title.get<std::string>().empty())
                quote = QString::fromStdString(title.get<std::string>());
        }
        quote = removeNewLines(quote);
        auto* quoteLabel = new ElidedLabel(quote, 2, texts);
        quoteLabel->setObjectName(QStringLiteral("replyQuote"));
        QFont qf = vopaFont(12, 400);
        qf.setFamilies(QStringList{QStringLiteral("NotoSansKR-Regular")} + vopaFontFamilies());
        quoteLabel->setFont(qf);
        quoteLabel->setStyleSheet(QStringLiteral("color: black;"));
        onTapDown(quoteLabel, [] { zorvDebugCIF(QStringLiteral("onTap()")); });
        tv->addWidget(quoteLabel);
        const UserPtr sender =
            VOPA_INTERFACE_INSTANCE.PickUserFromPool(state->chatData()->groupCode, parentMessage->usercode, true);
        const bool own = parentMessage->usercode == state->signedInCode();
        // The parentheses make the ending apply to both names, the one from the pool and the
        // message's own username when the sender is not found. A sender named A gives "A 에게
        // 답장하기.".
        const QString who = own ? QString::fromUtf8("내가 보낸 메시지")
                                : (sender ? getUserNameFromInfomation(*sender) : parentMessage->username) +
                                      QString::fromUtf8(" 에게 답장하기.");
        auto* whoLabel = new ElidedLabel(who, 1, texts);
        whoLabel->setObjectName(QStringLiteral("replyWho"));
        QFont wf = qf;
        wf.setPixelSize(10);
        whoLabel->setFont(wf);
        whoLabel->setStyleSheet(QStringLiteral("color: grey;"));
        tv->addWidget(whoLabel);
        h->addWidget(texts, 1);
        h->addSpacing(5);
        auto* close = iconButton(QStringLiteral("replyClose"), QStringLiteral(":/icons/close.svg"), Qt::gray, 16, strip);
        close->setFixedSize(36, 36);
        close->setAccessibleName(QStringLiteral("close reply"));
        connect(close, &QToolButton::clicked, this, [screen] {
            if (!screen)
                return;
            // The mode and the target are cleared together before the redraw, as the strip is
            // built whenever a target is set.
            screen->_isReplyMode = false;
            screen->_replyTarget.reset();
            screen->redraw();
        });
        h->addWidget(close, 0, Qt::AlignVCenter);
        auto* margin = new QWidget(column);
        auto* ml = new QHBoxLayout(margin);
        ml->setContentsMargins(3, 3, 3, 0);
        ml->addWidget(strip);
        v->addWidget(margin);
    }
    // Added last, so the input row stands under the strip.
    v->addWidget(messageInputWidget(column));
    return column;
}
