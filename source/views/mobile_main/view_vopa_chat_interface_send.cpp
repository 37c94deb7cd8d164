/*
 * Carries a chat message from the input field to the server and into the lists the screen shows.
 * zorvSendMessage composes the message under a temporary code, puts it in the central and the
 * room's lists, and starts recordAndHandle without waiting for it. That step records the message,
 * swaps the temporary code for the server's, fills in upload addresses and announces it to the
 * other clients, or marks it failed. A failed message can be removed or sent again through
 * retryAndHandle, which treats the reply in the same way. Every coroutine that touches members
 * after a wait first checks that the sender still exists.
 */
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_record_time.h"
#include "views/mobile_main/view_vopa_chat_interface_prompt.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include <QCoroSignal>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

using ojson = nlohmann::ordered_json;

namespace {

QString textOf(const ojson& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Integers are tested before other numbers, because is_number() holds for them too: 12 becomes
    // "12". Null, booleans, arrays and objects give an empty text, which callers read as absent.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::fromStdString(v.dump());
    return {};
}

// The replace handler keeps dump() from throwing on invalid UTF-8, so a damaged reply can still be
// logged.
QString jsonText(const ojson& v) { return QString::fromStdString(v.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

bool holds(const ChatMessageList& list, const QString& code) {
    return std::any_of(list.begin(), list.end(), [&](const ChatMessagePtr& m) { return m && m->code == code; });
}

void removeCode(ChatMessageList& list, const QString& code) {
    list.removeIf([&](const ChatMessagePtr& m) { return m && m->code == code; });
}

ChatMessagePtr findCode(const ChatMessageList& list, const QString& code) {
    for (const ChatMessagePtr& m : list)
        if (m && m->code == code)
            return m;
    return nullptr;
}

// The last item of a record reply, when it names the message: {tempcode, code, utctime}.
std::optional<ojson> lastResult(const ojson& reply) {
    // There are three outcomes: nullopt when there is no result array or it is empty, an empty
    // object when the last item carries no code, and otherwise that item. Callers must test for
    // the empty object before they read the code.
    const ojson result = reply.value("result", ojson());
    if (!result.is_array() || result.empty())
        return std::nullopt;
    const ojson& last = result.back();
    if (!last.is_object() || textOf(last.value("code", ojson())).isEmpty())
        return ojson::object();
    return last;
}

} // namespace

// The screen is the QObject parent and so owns the sender. The profanity filter is fetched once,
// here, and not again per message.
VopaChatRoomSender::VopaChatRoomSender(VopaChatInterface& screen)
    : QObject(&screen), m_screen(&screen), _profanityFilter(ProfanityFilter::getCurrentFilter()) {}

VopaChatRoomSender::~VopaChatRoomSender() = default;

QString VopaChatRoomSender::inputText() const {
    QWidget* field = m_screen ? m_screen->messageInputField() : nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        return edit->toPlainText();
    // A field that is none of the three Qt editors is read through its "plainText" property, and
    // setInputText writes the same one. With no field registered the text is empty.
    return field ? field->property("plainText").toString() : QString();
}

void VopaChatRoomSender::setInputText(const QString& text) {
    QWidget* field = m_screen ? m_screen->messageInputField() : nullptr;
    // The caret goes after the text, as a line edit puts it: the user goes on writing where it ends
    // (after "@prompt:", after a command's confirmation, after a text given back).
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
    } else if (auto* edit = qobject_cast<QTextEdit*>(field)) {
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
    } else if (field)
        field->setProperty("plainText", text);
}

// Sends may overlap, so they are counted instead of flagged. Each call needs one sendingEnded():
// with two sends running, the first reply lowers the count from 2 to 1 and _isSending stays true
// until the second.
void VopaChatRoomSender::sendingStarted() {
    ++m_runningSends;
    if (m_screen) {
        m_screen->_isSending = true;
        m_screen->redraw();
    }
}

void VopaChatRoomSender::sendingEnded() {
    // The bar stays while any send is under way, not only until the first reply.
    m_runningSends = std::max(0, m_runningSends - 1);
    if (m_screen) {
        m_screen->_isSending = m_runningSends > 0;
        m_screen->redraw();
    }
}

QCoro::Task<void> VopaChatRoomSender::zorvSendMessage(VopaChatSendArgs args) {
    // The sender is a child of the screen and can be destroyed during any co_await below. The
    // guarded pointer lives in the coroutine frame, so it can be tested afterwards without
    // touching members.
    QPointer<VopaChatRoomSender> self(this);
    if (!m_screen)
        co_return;
    VopaChatInterface* screen = m_screen;
    VopaChatRoomState* state = screen->state();
    const VopaChatDataPtr chat = state->chatData();
    RoomMainPtr room = chat->getRoomInfo();
    if (!room)
        co_return;

    // Kept before the field is changed or cleared, so that retryAndHandle can put the text back
    // when a retry fails.
    _lastSentText = inputText();
    if (room->privateType == QLatin1String("1")) {
        const VopaPromptCommand command = vopaReadPromptCommand(room->privateType, inputText());
        if (command.isCommandLine) {
            screen->_isPromptMode = false;
            // The command's effect is applied before composing. A confirmation is appended to the
            // field itself, and since the field is read again below, it becomes part of the text
            // that is sent from there.
            vopaApplyPromptEffect(command.effect);
            if (!command.confirmation.isEmpty())
                setInputText(inputText() + QLatin1Char('\n') + command.confirmation);
        }
    }
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (const std::shared_ptr<VopaPreferenceStore>& prefs = central.preferences)
        prefs->setValue(setPreferenceCode(QStringLiteral("recent_input"), chat->groupCode, room->roomCode), QString());

    const QString input = inputText();
    // This tests whether a list was passed, not whether it has entries. A list that is present but
    // empty gets past the blank check, and if there is no text either, the empty-text check
    // further down ends the send.
    const bool filesGiven = args.attachmentImageFiles.has_value() || args.attachedContentFiles.has_value();
    if (args.message.trimmed().isEmpty() && input.trimmed().isEmpty() && !filesGiven)
        co_return;
    if (!state->signalService()->isConnected())
        state->sendOrvaneSignal(QStringLiteral("CIF.sendMassge() socket is unconnected.. now."), std::nullopt);

    if (!input.trimmed().isEmpty() || filesGiven) {
        // The room has to exist on the server before a message is composed, because the message
        // carries its roomCode.
        if (state->isNewRoom()) {
            const bool created = co_await createNewRoom();
            if (!self || !m_screen)
                co_return;
            // Refused: nothing is composed and the typed text stays for another try.
            if (!created)
                co_return;
            // Read again after the creation, so that the members and the code used below are those
            // of the created room.
            room = chat->getRoomInfo();
        }
        // A text passed by the caller wins over the field, and attachments replace both with a
        // label. When images and other files are both given, the label for content_type wins, as
        // it is set last.
        QString text = !args.message.isEmpty() ? args.message : input;
        const bool images = args.attachmentImageFiles && !args.attachmentImageFiles->isEmpty();
        const bool files = args.attachedContentFiles && !args.attachedContentFiles->isEmpty();
        if (images)
            text = QString::fromUtf8("사진");
        if (files)
            text = api_chatDrive::attachmentKindText(args.content_type);
        if (text.isEmpty())
            co_return;
        text = text.trimmed();

        // Started only after the checks that can end the send, so that none of them leaves the
        // count raised. The matching sendingEnded() comes in recordAndHandle.
        sendingStarted();
        const QList<ojson> links = co_await api_chatDrive::collectLinkPreviews(text);
        if (!self || !m_screen)
            co_return;

        const QString me = state->signedInCode();
        room->memberSetupCompletion();
        // Everyone but the sender starts as unread, each code once: members A (the sender), B, B
        // and C give B and C.
        QStringList unreads;
        for (const UserPtr& u : std::as_const(room->members))
            if (u && u->userCode != me && !unreads.contains(u->userCode))
                unreads << u->userCode;
        // Filtering comes after the link previews were collected, so the previews come from the
        // text as it was typed.
        if (isBRENVO_CREW())
            text = _profanityFilter->filterMessage(text);

        auto m = std::make_shared<ChatMessage>();
        // A temporary code identifies the message until the reply brings the server's code; the
        // reply's tempcode links the two.
        m->code = api_chatDrive::newTemporaryCode();
        m->boxcode = std::nullopt;
        // The parent must be read here, before reply mode and its target are cleared further down.
        m->parent = screen->_isReplyMode && screen->_replyTarget ? screen->_replyTarget->code : QString();
        m->roomcode = room->roomCode;
        m->usercode = me;
        m->username = state->currentUserName();
        m->image = state->currentUser() ? state->currentUser()->userimagethumb : QString();
        m->message = text;
        // The local clock serves until the reply arrives; its utctime then replaces this value.
        m->utctime = RecordTime::now().toUtcText();
        m->type = QStringLiteral("instant");
        m->linkdatas = links;
        m->unreads = unreads;
        m->isMine = true;
        const auto fill = [](QList<ChatAttachment>& list, const QList<ojson>& maps) {
            for (const ojson& map : maps)
                list.append(api_chatDrive::attachmentFromMap(map));
        };
        const QString kind = args.content_type.value_or(QString());
        if (images)
            fill(m->attachedimages, *args.attachmentImageFiles);
        else if (args.attachedContentFiles && kind == QLatin1String("IMAGE"))
            fill(m->attachedimages, *args.attachedContentFiles);
        // The content type picks one list for all the files of this send. IMAGE was handled just
        // above, and a type not named here adds to no list.
        if (args.attachedContentFiles) {
            if (kind == QLatin1String("VIDEO"))
                fill(m->attachedvideos, *args.attachedContentFiles);
            else if (kind == QLatin1String("SOUND"))
                fill(m->attachedsounds, *args.attachedContentFiles);
            else if (kind == QLatin1String("DOCUMENT"))
                fill(m->attacheddocuments, *args.attachedContentFiles);
            else if (kind == QLatin1String("ARCHIVE"))
                fill(m->attachedarchives, *args.attachedContentFiles);
            else if (kind == QLatin1String("EXECUTEABLE"))
                fill(m->attachedexecutables, *args.attachedContentFiles);
            else if (kind == QLatin1String("UNDEFINED"))
                fill(m->attachedotherfiles, *args.attachedContentFiles);
        }

        // The caller sees the finished message before it enters a list and before recording
        // starts.
        if (args.composed)
            args.composed(m);
        if (!holds(central.chatMessages, m->code))
            central.chatMessages.append(m);
        if (!holds(chat->messages, m->code))
            chat->messages.append(m);
        // Detached, so the field is cleared and the list scrolled without waiting for the server.
        // The coroutine holds its own shared pointer to the message.
        vopaSignalDetach(recordAndHandle(m), "CIF zorvSendMessage record", zorvDebugCIF);

        screen->_isReplyMode = false;
        screen->_replyTarget.reset();
        // The field is cleared only for a send without a content type, so text being typed
        // survives when a file is sent.
        if (kind.isEmpty()) {
            setInputText(QString());
            screen->_isPromptMode = false;
        }
        if (QWidget* field = screen->messageInputField())
            field->setFocus();
        central.setKbdfocused(true);
        // Index 0 is the newest row, since new messages are prepended to the pool.
        if (screen->listView())
            screen->listView()->jumpTo(0);
        screen->redraw();
    }
    state->signalService()->setHeartbeatInterval(3);
}

QCoro::Task<bool> VopaChatRoomSender::createNewRoom() {
    QPointer<VopaChatRoomSender> self(this);
    // Only one creation runs at a time. If two messages are sent quickly in a new room, the first
    // creates it and the second waits for creationEnded, then takes the same result, so one room
    // is made.
    if (m_creating) {
        // The first send's creation decides for this one too.
        co_await qCoro(this, &VopaChatRoomSender::creationEnded);
        co_return self && m_creationResult;
    }
    VopaChatRoomState* state = m_screen->state();
    const VopaChatDataPtr chat = state->chatData();
    m_creating = true;
    const bool created = co_await api_chatDrive::apiCreateNewRoom(chat);
    if (!self)
        co_return false;
    // The flag and the result are set before creationEnded is emitted, because waiting sends read
    // m_creationResult as they resume.
    m_creating = false;
    m_creationResult = created;
    if (created && m_screen) {
        m_screen->state()->setIsNew(false);
        const RoomMainPtr room = chat->getRoomInfo();
        const QString me = m_screen->state()->signedInCode();
        // The values are passed as parameters and not captured: a coroutine copies its parameters
        // into its frame, whereas captures would be gone with the temporary lambda at the first
        // suspension.
        vopaSignalDetach(
            [](QString usercode, QString groupCode) -> QCoro::Task<void> {
                co_await VopaCentralStores::instance().getRoomStructure(usercode, true, groupCode, false, false);
                zorvDebugCIF(QStringLiteral("getRoomStructure done!"));
            }(me, room->groupCode),
            "CIF createNewRoom getRoomStructure", zorvDebugCIF);
    }
    emit creationEnded();
    co_return created;
}

QCoro::Task<ojson> VopaChatRoomSender::chatmessage_record(ChatMessage message) {
    // Without a screen the reply is an empty result array, which lastResult() reads as no result.
    if (!m_screen)
        co_return ojson{{"result", ojson::array()}};
    VopaChatRoomState* state = m_screen->state();
    const UserPtr me = state->currentUser();
    const User sender = me ? *me : VOPA_INTERFACE_INSTANCE.signedInUser();
    co_return co_await api_chatDrive::apiChatMessage_Record(QPointer<QObject>(m_screen.data()), sender,
                                                            state->chatData(), std::move(message), false);
}

QCoro::Task<void> VopaChatRoomSender::announce(ChatMessagePtr m, QString errorPrefix, bool withCode) {
    QPointer<VopaChatRoomSender> self(this);
    if (!m_screen)
        co_return;
    VopaChatRoomState* state = m_screen->state();
    VopaChatSignalFields f = api_chatDrive::messageSignalFields(*m, state->currentUserName(), state->chatData()->groupCode);
    // The signal carries only the start of the text, cut to 20 characters; this overrides what
    // messageSignalFields set.
    f.text = vopaLeadingCharacters(m->message, 20);
    VopaSignal record = buildChatSignalRecord(f);
    VOPA_SOCKETSERVICE_PROVIDER* service = state->signalService();
    try {
        // A signal that throws is only logged. The message is already recorded by then, so it is
        // not marked as failed.
        co_await service->sendSignal(record);
    } catch (const std::exception& e) {
        // The code closes the bracket a prefix leaves open: "sendSignal(" with code M9 logs as
        // "sendSignal(M9): " and the error.
        zorvDebugCIF(errorPrefix + (withCode ? f.msgcode + QStringLiteral("): ") : QString()) + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> VopaChatRoomSender::recordAndHandle(ChatMessagePtr m) {
    QPointer<VopaChatRoomSender> self(this);
    const ojson reply = co_await chatmessage_record(*m);
    if (!self || !m_screen)
        co_return;
    VopaChatRoomState* state = m_screen->state();
    ChatMessageList& pool = state->mutableMessagePool();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // The pool is newest first, hence prepend, while the central and the room's lists are appended
    // to. The check by code avoids a second row when the message is already there.
    if (!holds(pool, m->code)) {
        state->setGlobalMsgKey(m);
        pool.prepend(m);
    }
    const std::optional<ojson> last = lastResult(reply);
    if (!last) {
        m->isFailed = true;
        m_screen->redraw();
    } else if (last->empty()) {
        zorvDebugCIF(QStringLiteral("zorvSendMessage() the reply names no message: ") + jsonText(reply));
        m->isFailed = true;
    } else {
        const QString tempcode = textOf(last->value("tempcode", ojson()));
        const QString code = textOf((*last)["code"]);
        // A copy that a merge brought in under the server's code before this reply gives way to this one.
        removeCode(central.chatMessages, code);
        // This has to run before m takes the server's code; afterwards the same call would remove
        // m itself.
        removeCode(pool, code);
        // When the reply answers for another temporary code, the central message with that code is
        // the one updated from here on.
        if (tempcode != m->code)
            if (ChatMessagePtr other = findCode(central.chatMessages, tempcode))
                m = other;
        // The lists share the object, so this one assignment renames it in each list that holds
        // it. With m as T1 and a reply of T1 and M9, m is now M9, and the removals of T1 below
        // reach only separate objects still under the old code.
        m->code = code;
        if (ChatMessagePtr shown = findCode(pool, tempcode))
            shown->code = code;
        removeCode(central.chatMessages, tempcode);
        removeCode(pool, tempcode);
        m_screen->redraw();
        m->utctime = textOf(last->value("utctime", ojson()));
        // If the reply's files do not fit the message, it is marked failed under its new code, and
        // neither the announcement nor the refresh takes place.
        if (!api_chatDrive::applyUploadAddresses(*m, reply, m->utctime)) {
            zorvDebugCIF(QStringLiteral("zorvSendMessage() the files of the reply do not match: ") + jsonText(reply));
            m->isFailed = true;
        } else {
            // Attachments are set up only now, once the upload addresses from the reply are in the
            // message.
            state->_msgAttachmentSetup(m);
            co_await announce(m, QStringLiteral("zorvSendMessage() ORVANE_INTEFACE.sendSignal error "), false);
            if (!self || !m_screen)
                co_return;
            vopaSignalDetach(m_screen->state()->update_recent_chatmessages_task(0, true),
                             "CIF.update_recent_chatmessages(isSendCase)", zorvDebugCIF);
            m->isFailed = false;
        }
    }
    // Reached on success and on failure alike, which balances sendingStarted() and redraws with
    // the final isFailed. The early returns above skip it only when the sender or the screen is
    // gone.
    sendingEnded();
    emit replyHandled(m);
}

void VopaChatRoomSender::onTapDeleteFunction(const ChatMessagePtr& message) {
    if (!message || !m_screen)
        return;
    const QString code = message->code;
    // Dropping the code here also ends its retry block, so onTapRetryFunction accepts this message
    // again.
    _retryingCodes.removeAll(code);
    removeCode(VOPA_INTERFACE_INSTANCE.chatMessages, code);
    VopaChatRoomState* state = m_screen->state();
    removeCode(state->mutableMessagePool(), code);
    // Out of the room's own list too, so the room list shows the message before it.
    removeCode(state->chatData()->messages, code);
    m_screen->redraw();
}

void VopaChatRoomSender::onTapRetryFunction(const ChatMessagePtr& message) {
    if (!message || !m_screen || _retryingCodes.contains(message->code))
        return;
    // Removing the message first lets it come back as the newest one: at the front of the pool and
    // at the end of the other two lists.
    onTapDeleteFunction(message);
    // Must follow the delete call, which takes the code out of this list. While the code is in it,
    // further taps on retry return at the top.
    _retryingCodes << message->code;
    VopaChatRoomState* state = m_screen->state();
    ChatMessageList& pool = state->mutableMessagePool();
    if (!holds(pool, message->code)) {
        state->setGlobalMsgKey(message);
        pool.prepend(message);
    }
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (!holds(central.chatMessages, message->code))
        central.chatMessages.append(message);
    if (!holds(state->chatData()->messages, message->code))
        state->chatData()->messages.append(message);
    m_screen->redraw();
    vopaSignalDetach(retryAndHandle(message), "CIF onTapRetryFunction record", zorvDebugCIF);
}

QCoro::Task<void> VopaChatRoomSender::retryAndHandle(ChatMessagePtr m) {
    QPointer<VopaChatRoomSender> self(this);
    // Kept because m->code changes below and m itself may be swapped, while _retryingCodes holds
    // the code from the time of the tap.
    const QString original = m->code;
    const ojson reply = co_await chatmessage_record(*m);
    if (!self || !m_screen)
        co_return;
    VopaChatRoomState* state = m_screen->state();
    ChatMessageList& pool = state->mutableMessagePool();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const std::optional<ojson> last = lastResult(reply);
    if (!last || last->empty()) {
        _retryingCodes.removeAll(original);
        m->isFailed = true;
        // The text goes back only into an empty field, so nothing the user has typed since is
        // overwritten. Clearing the saved copy means it is given back once.
        if (inputText().isEmpty() && !_lastSentText.isEmpty()) {
            setInputText(_lastSentText);
            _lastSentText.clear();
        }
    } else {
        const QString code = textOf((*last)["code"]);
        const QString tempcode = textOf(last->value("tempcode", ojson()));
        // A copy that a merge brought in under the server's code gives way to this one.
        removeCode(central.chatMessages, code);
        removeCode(pool, code);
        if (tempcode != m->code)
            if (ChatMessagePtr other = findCode(central.chatMessages, tempcode))
                m = other;
        // Released as soon as the server has named the message, so a mismatch of its files below
        // still leaves it open to another retry, now under the new code.
        _retryingCodes.removeAll(original);
        m->code = code;
        _lastSentText.clear();
        if (ChatMessagePtr shown = findCode(pool, tempcode))
            shown->code = code;
        removeCode(central.chatMessages, tempcode);
        removeCode(pool, tempcode);
        m->utctime = textOf(last->value("utctime", ojson()));
        if (!api_chatDrive::applyUploadAddresses(*m, reply, m->utctime)) {
            zorvDebugCIF(QStringLiteral("onTapRetryFunction() the files of the reply do not match: ") + jsonText(reply));
            m->isFailed = true;
        } else {
            state->_msgAttachmentSetup(m);
            co_await announce(m, QString::fromUtf8("챗 인터페이스에서 Error _sendMessage() ORVANE_INTEFACE.sendSignal("), true);
            if (!self || !m_screen)
                co_return;
            vopaSignalDetach(m_screen->state()->update_recent_chatmessages_task(10, true),
                             "CIF.update_recent_chatmessages(isSendCase)", zorvDebugCIF);
            m->isFailed = false;
        }
    }
    // A retry never called sendingStarted(), so it redraws directly and leaves the count of
    // running sends alone.
    m_screen->redraw();
    emit replyHandled(m);
}
