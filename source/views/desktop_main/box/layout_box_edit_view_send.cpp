// The form editor's save and send.
#include "views/desktop_main/box/layout_box_edit_view_state.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_json.h"
#include "platform/vopa_timing.h"

#include <QGuiApplication>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <algorithm>
#include <functional>
#include <chrono>

namespace {

using Json = nlohmann::ordered_json;

const QString kSaveQuestion = QStringLiteral(
    "설정된 입력 정보가 있습니다. 초기값으로 입력한 것이 아니면 삭제하는 것이 좋습니다. 삭제할까요?");
const QString kSendQuestion =
    QStringLiteral("설정된 초기입력 정보가 있습니다. 초기값으로 입력한 것이 아니면 삭제하는 것이 좋습니다. 삭제할까요? "
                   "압력된 해당 초기값은 미리보기를 통해 확인할 수 있습니다.");
const QString kNoReceivers = QStringLiteral("박스메시지를 전달 대상이 없습니다. 왼쪽 우리의 방과 나만의 방 또는 친구 "
                                            "선택 패널에서 전달 대상을 선택해주세요.");
const QString kSendFailed = QStringLiteral("박스메시지 전송을 실패했습니다. 다시 시도해주세요.");
const QString kSent = QStringLiteral(
    "박스메시지를 보냈습니다. 보낸 박스메시지는 채팅방과 보낸 박스 목록에서 확인할 수 있습니다.");

// A locally made code that stands in until the server assigns one; the answer repeats it, and
// takeServerCode() matches on it.
QString temporaryCode() { return QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode()); }

QString member(const Json& reply, const char* key) { return model_json::codeOf(reply, key, QString()); }

// The server's answer names the sent code as `tempcode` and the record's code as `code`.
void takeServerCode(BoxMain& doc, const Json& reply) {
    // The code and both dates change only if the answer speaks of this record: a document under
    // temporary_boxcode_12 answered with that `tempcode` takes the `code` beside it, and any other
    // document stays as it is.
    if (doc.boxcode != member(reply, "tempcode"))
        return;
    doc.boxcode = member(reply, "code");
    doc.insertdate = RecordTime::now();
    doc.moditydate = doc.insertdate;
}

// Flags a flow as running until the flow returns, however it returns.
class Busy {
public:
    // The pointer to member lets one class serve isSaving and isPosting. The flag goes up here,
    // before the flow's first wait, so a press during that wait already finds it set.
    explicit Busy(QPointer<LayoutBoxEditViewState> state, bool LayoutBoxEditViewState::*flag)
        : m_state(std::move(state)), m_flag(flag) {
        if (m_state)
            (*m_state).*m_flag = true;
    }
    // The editor may be destroyed while the flow is suspended; the guarded pointer is then null
    // and no flag is written.
    ~Busy() {
        if (m_state)
            (*m_state).*m_flag = false;
    }
    // A copy would lower the flag as soon as either object died.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QPointer<LayoutBoxEditViewState> m_state;
    bool LayoutBoxEditViewState::*m_flag;
};

} // namespace

QString LayoutBoxEditViewState::sendTipText() {
    return QStringLiteral("팁! 박스 메시지 제목과 설명을 작성하면 받는 이에게 도움이 돼요. 🙂");
}

void LayoutBoxEditViewState::snack(const QString& text) {
    QWidget* context = m_context ? m_context->window() : nullptr;
    if (!context)
        return;
    // Half the width of 100 is taken off to centre the text: a window of 1000 x 600 gives (450,
    // 300).
    const QPointF at(context->width() / 2.0 - 50, context->height() / 2.0);
    vopaSignalDetach(showVopaCommonTextSnack(context, text, QSizeF(100, 100), at), "showVopaCommonTextSnack",
                     zorvDebugPrint);
}

Json LayoutBoxEditViewState::itemList() const {
    QList<MovableBoxDataPtr> items = BOX_INTERFACE ? BOX_INTERFACE->boxes : QList<MovableBoxDataPtr>();
    // Sorts a copy of the list, so the store keeps its own order; items with equal indexes keep
    // their relative order.
    std::stable_sort(items.begin(), items.end(),
                     [](const MovableBoxDataPtr& a, const MovableBoxDataPtr& b) { return a->index < b->index; });
    Json out = Json::array();
    for (const MovableBoxDataPtr& b : std::as_const(items)) {
        out.push_back(b->toJson());
        // The item that has the editor's focus is not saved as focused.
        out.back()["focus"] = false;
    }
    // The log, not the clipboard: the values may hold signatures and personal data.
    if (DEBUGFLAG)
        zorvDebugPrint(QStringLiteral("itemList: ") + QString::fromStdString(out.dump(-1, ' ', false)));
    return out;
}

// Offers to clear the preset values and waits for the answer. Both flows call it before
// itemList(), since clearing afterwards would leave the old values in the gathered items. The text
// is taken by value because it must outlive the wait.
QCoro::Task<void> LayoutBoxEditViewState::askInputValues(QString text) {
    QPointer<LayoutBoxEditViewState> self(this);
    if (!BOX_INTERFACE || !BOX_INTERFACE->checkInputValues())
        co_return;
    const QStringList actions{getLocalizedLabel(QStringLiteral("no")), getLocalizedLabel(QStringLiteral("yes"))};
    const QString title = getLocalizedLabel(QStringLiteral("caution_wait_label"));
    const int answer = co_await vopaShowAlert(m_context, title, text, actions);
    // Answers are positions in `actions`, so 1 is yes; no, or any other result, keeps the values.
    if (self && answer == 1 && BOX_INTERFACE)
        BOX_INTERFACE->resetInputValues();
}

// Sends the shown PDF to the server and records the stored name in the document's canvas. True
// also means that nothing had to be sent; false covers a failed upload and an editor closed
// meanwhile, so callers check the latter separately.
QCoro::Task<bool> LayoutBoxEditViewState::uploadDocument(BoxMainPtr document) {
    QPointer<LayoutBoxEditViewState> self(this);
    // A document opened from downloaded bytes is the server's already.
    if (!pdfDocument || pdfSourceName.contains(QLatin1String(":binary")))
        co_return true;
    QString path = pdfSourceName;
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    const Json canvas = document->canvas ? document->canvas->toJson() : Json::object();
    const QStringList paths{path};
    const QList<Json> maps{canvas};
    const Json reply =
        co_await uploadFiles(m_context, paths, QStringLiteral("attachment"), maps, QStringLiteral("DOCUMENT"));
    if (!self || m_disposed)
        co_return false;
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("uploadFiles : result ") + QString::fromStdString(reply.dump()));
    // One path was sent, so the first entry of the answer is the one that counts; an answer
    // without entries or without a name is a failure.
    if (!reply.is_array() || reply.empty())
        co_return false;
    const QString stored = member(reply.front(), "filename");
    if (stored.isEmpty())
        co_return false;
    // A canvas of its own: the caller's record may share the old one.
    auto canvas2 = document->canvas ? std::make_shared<BoxCanvasObject>(*document->canvas)
                                    : std::make_shared<BoxCanvasObject>();
    // openDocument() later builds the download address from this value.
    canvas2->hashcode = stored;
    document->canvas = canvas2;
    co_return true;
}

// ---- saving

QCoro::Task<void> LayoutBoxEditViewState::saveBox() {
    // A second save while one is running returns at once, so the same record is not posted twice
    // side by side.
    if (isSaving || m_disposed)
        co_return;
    QPointer<LayoutBoxEditViewState> self(this);
    // Held across the wait, so isSaving falls on each way out of saveFlow(), including its early
    // returns.
    Busy busy(self, &LayoutBoxEditViewState::isSaving);
    co_await saveFlow();
    if (self)
        rebuild();
}

// Asks about preset values, gathers the items, uploads a new PDF, settles code, type and owner,
// posts the record and then takes over the server's code. Each wait is followed by a check that
// the editor still lives, as it may close in between.
QCoro::Task<void> LayoutBoxEditViewState::saveFlow() {
    QPointer<LayoutBoxEditViewState> self(this);
    if (!BOX_INTERFACE)
        co_return;
    co_await askInputValues(kSaveQuestion);
    if (!self || m_disposed || !BOX_INTERFACE->boxDocument)
        co_return;
    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    // Taken after the question and before the upload, so edits made while the upload runs are not
    // part of this save.
    const Json items = itemList();
    if (!co_await uploadDocument(doc)) {
        // Saving without the new document would report the box saved with the old or no file.
        if (self)
            snack(QStringLiteral("저장 실패!"));
        co_return;
    }
    if (!self || m_disposed)
        co_return;
    doc->contents = makeBoxJsonList(items);
    const QString my = me();
    // The opening already made another user's box the signed-in user's under a temporary code; it is
    // still their box, saved as a private copy, not as a box message that was never sent.
    const BoxMainPtr& openedBox = m_inputs.boxMain;
    // Another user's box gets a temporary code and becomes PRIVATE. The user's own opened box
    // message gets a temporary code and keeps its type; a box message with no opened record behind
    // it keeps both. A box that is no box message keeps its code and becomes PRIVATE.
    if (isNotMyCode(doc->usercode) || (openedBox && isNotMyCode(openedBox->usercode))) {
        doc->boxcode = temporaryCode();
        doc->type = QStringLiteral("PRIVATE");
    } else if (doc->type.contains(QLatin1String("BOXMESSAGE"))) {
        const BoxMainPtr& opened = m_inputs.boxMain;
        if (opened && isMyCode(opened->usercode))
            doc->boxcode = temporaryCode();
    } else {
        doc->type = QStringLiteral("PRIVATE");
    }
    // Set only after the branches above, which still need the previous owner.
    doc->usercode = my;
    const std::optional<Json> reply = co_await saveBoxDocument(doc);
    if (!self || m_disposed)
        co_return;
    if (!reply) {
        snack(QStringLiteral("저장 실패!"));
        co_return;
    }
    // takeServerCode() repeats this test; it is made here as well so that the redraw happens only
    // on a match.
    if (doc->boxcode == member(*reply, "tempcode")) {
        takeServerCode(*doc, *reply);
        BOX_INTERFACE->boxRedraw();
    }
    QStringList summary;
    for (const Json& line : doc->summery())
        summary << QString::fromStdString(line.dump(-1, ' ', false));
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("저장된 박스메시지 정보 \n ") + summary.join(u'\n'));
    snack(QStringLiteral("저장하기!"));
    const BoxMainPtr& opened = m_inputs.boxMain;
    // Compared after the code exchange: the caller's record is refreshed when it is still the same
    // record, and left alone when this save made a copy under a new code.
    if (opened && opened->boxcode == doc->boxcode)
        opened->setData(*doc);
    co_await updatePdfDocument();
    if (!self || m_disposed)
        co_return;
    // Raised last, because sendTap() refuses to run without it; a save that stops earlier leaves
    // it as it was.
    isSaved = true;
}

// ---- sending

QCoro::Task<void> LayoutBoxEditViewState::sendTap() {
    // A send that is still posting counts as running too: a second press would post the box again.
    if (!isSaved || isSending || isPosting || m_disposed)
        co_return;
    QPointer<LayoutBoxEditViewState> self(this);
    // Covers the time the dialogs are open; sendFlow() raises isPosting for the posting itself.
    isSending = true;
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 보내기기!"));
    if (hasPage() && ADCP && BOX_INTERFACE && BOX_INTERFACE->boxDocument) {
        // The choice is fixed here, before the dialog, and the same value goes to sendFlow():
        // changes in the panel while the dialog is open do not alter who gets the box.
        const BoxReciversObject receivers = ADCP->getCurrentBoxReciversObject(myGroup());
        if (receivers.roomlist.isEmpty() && receivers.userlist.isEmpty()) {
            const QStringList ok{getLocalizedLabel(QStringLiteral("ok"))};
            const QString title = getLocalizedLabel(QStringLiteral("notification"));
            co_await vopaShowAlert(m_context, title, kNoReceivers, ok);
        } else {
            // The card shows the document as its receivers will see it.
            auto preview = std::make_shared<BoxMain>(*BOX_INTERFACE->boxDocument);
            // Changed on the copy only. The real record keeps its type until sendFlow() has the
            // server's answer.
            preview->type = QStringLiteral("FORM_BOXMESSAGE");
            const QString thumbnail =
                preview->canvas ? preview->canvas->thumbnailUrl.value_or(QString()) : QString();
            // Builds the dialog's content on demand under the parent it is given, which owns the
            // widgets. The captures are held by value, so the card's data lasts as long as the
            // function does.
            const std::function<QWidget*(QWidget*)> content = [preview, thumbnail](QWidget* parent) -> QWidget* {
                auto* column = new QWidget(parent);
                column->setObjectName(QStringLiteral("boxSendConfirmContent"));
                auto* v = new QVBoxLayout(column);
                v->setContentsMargins(0, 0, 0, 0);
                v->setSpacing(8);
                BoxCardInputs in;
                in.thumbnail = thumbnail;
                in.box = preview;
                in.scale = 1;
                in.isChatItem = true;
                auto* card = new BoxCardWidget(in, {}, column);
                card->setObjectName(QStringLiteral("boxSendConfirmCard"));
                v->addWidget(card, 0, Qt::AlignHCenter);
                auto* tip = new QLabel(sendTipText(), column);
                tip->setObjectName(QStringLiteral("boxSendConfirmTip"));
                tip->setWordWrap(true);
                QFont f = tip->font();
                f.setPixelSize(10);
                tip->setFont(f);
                tip->setStyleSheet(QStringLiteral("color:#9E9E9E;"));
                v->addWidget(tip);
                return column;
            };
            const QStringList actions{getLocalizedLabel(QStringLiteral("no")), getLocalizedLabel(QStringLiteral("yes"))};
            const QString title = QStringLiteral("이렇게 전달됩니다. 보낼까요?");
            const int answer = co_await vopaShowAlert(m_context, title, content, actions);
            // A QCoro task runs at once up to its first suspension, so isPosting is already up
            // when isSending falls below, and no second press fits between.
            if (self && !m_disposed && answer == 1)
                vopaSignalDetach(sendFlow(receivers), "send box", zorvDebugPrint);
        }
    }
    if (self)
        isSending = false;
}

// Posts the box and then the notices. Runs detached from sendTap(), so it holds its own copy of
// the receivers and reports its outcome itself, through snacks and dialogs.
QCoro::Task<void> LayoutBoxEditViewState::sendFlow(BoxReciversObject receivers) {
    QPointer<LayoutBoxEditViewState> self(this);
    Busy busy(self, &LayoutBoxEditViewState::isPosting);
    co_await askInputValues(kSendQuestion);
    if (!self || m_disposed || !BOX_INTERFACE || !BOX_INTERFACE->boxDocument)
        co_return;
    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    const Json items = itemList();
    const bool uploaded = co_await uploadDocument(doc);
    if (!self || m_disposed)
        co_return;
    std::optional<Json> reply;
    if (uploaded) {
        doc->contents = makeBoxJsonList(items);
        doc->receivers = std::make_shared<BoxReciversObject>(receivers);
        // Each send goes out under a fresh temporary code, even if the document already has a
        // lasting one.
        doc->boxcode = temporaryCode();
        reply = co_await sendBoxMessage(doc);
        if (!self || m_disposed)
            co_return;
    }
    // An empty reply stands for both failures, the upload that did not succeed and the post that
    // did not.
    if (!reply) {
        snack(QStringLiteral("보내기 실패!"));
        QPointer<QWidget> root = currentScreenContext;
        const QStringList ok{getLocalizedLabel(QStringLiteral("ok"))};
        co_await vopaShowAlert(root, QString(), kSendFailed, ok);
        co_return;
    }
    doc->type = QStringLiteral("BOXMESSAGE");
    // The code must be exchanged before sendNotices(), which puts document->boxcode into the chat
    // message.
    if (doc->boxcode == member(*reply, "tempcode")) {
        takeServerCode(*doc, *reply);
        BOX_INTERFACE->boxRedraw();
    }
    co_await sendNotices(doc, receivers);
    if (!self || m_disposed)
        co_return;
    snack(QStringLiteral("박스 보내기!"));
    QPointer<QWidget> root = currentScreenContext;
    const QStringList ok{getLocalizedLabel(QStringLiteral("ok"))};
    co_await vopaShowAlert(root, QString(), kSent, ok);
}

// Reaches the receivers through chats: the rooms chosen, plus a private chat for users who are in
// none of them. Private chats go first, one after another, then the rooms; closing the editor
// stops the rest.
QCoro::Task<void> LayoutBoxEditViewState::sendNotices(BoxMainPtr document, BoxReciversObject receivers) {
    QPointer<LayoutBoxEditViewState> self(this);
    const UserPtr sender = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
    if (!sender)
        co_return;
    QList<VopaChatDataPtr> rooms = receivers.getTargetChatDataList();
    const QString text = QStringLiteral("박스메시지가 도착했습니다.\n") + document->title;
    const std::optional<QString> code = document->boxcode;
    const ChatMessage message = co_await api_chatDrive::gen_SimpleChatMessage(code, text);
    if (!self || m_disposed)
        co_return;
    UserList users = receivers.getTargetUserList();
    // The sender's own notice: added here rather than trusting another step to have added them.
    const bool senderListed = std::any_of(users.begin(), users.end(), [&](const UserPtr& u) {
        return u && u->userCode == sender->userCode;
    });
    if (!senderListed)
        users << sender;
    // Fallback when the receivers yield no chat data: each room code is looked up among the known
    // group rooms and wrapped with an empty message list. The first match is enough, and a code
    // without a match is passed over.
    if (rooms.isEmpty() && ADCP) {
        for (const QString& code : std::as_const(receivers.roomlist))
            for (const RoomMainPtr& room : std::as_const(ADCP->groupRooms))
                if (room && room->roomCode == code) {
                    rooms << std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
                    break;
                }
    }
    QList<UserPtr> privateTargets;
    for (const UserPtr& user : std::as_const(users)) {
        // With one room holding A and B and the users A, B and C, only C lands in privateTargets;
        // A and B see the notice in the room.
        bool inRoom = false;
        for (const VopaChatDataPtr& chat : std::as_const(rooms)) {
            const RoomMainPtr info = chat ? chat->getRoomInfo() : nullptr;
            if (info && info->memberCodes.contains(user->userCode)) {
                inRoom = true;
                break;
            }
        }
        if (!inRoom)
            privateTargets << user;
    }
    const std::optional<ChatMessage> notice = message;
    for (const UserPtr& target : std::as_const(privateTargets)) {
        UserList chosen{target};
        const VopaChatDataPtr chat = co_await api_chatDrive::complete_makeChat(chosen, *sender);
        if (!self || m_disposed)
            co_return;
        // One missing room must not cost the other users their notice, so the loop goes on.
        if (!chat) {
            zorvDebugPrint(QStringLiteral("complete_makeChat() gave no room for ") + target->userCode +
                           QStringLiteral(": no notice for that user"));
            continue;
        }
        zorvDebugPrint(QStringLiteral("complete_makeChat() result : driver is ") +
                       (chat->roomInfo ? chat->roomInfo->roomCode : QString()));
        const QPointer<QObject> context(m_context.data());
        const std::optional<QList<Json>> noItems;
        co_await api_chatDrive::share_completion(context, chat, *sender, notice, noItems);
        if (!self || m_disposed)
            co_return;
    }
    for (const VopaChatDataPtr& room : std::as_const(rooms)) {
        const QPointer<QObject> context(m_context.data());
        const std::optional<QList<Json>> noItems;
        co_await api_chatDrive::share_completion(context, room, *sender, notice, noItems);
        if (!self || m_disposed)
            co_return;
        // The pause follows each room, the last included, so the final snack waits for it too.
        const std::chrono::milliseconds gap(VopaTiming::ms("box.send.roomNotice", 50));
        co_await QCoro::sleepFor(gap);
        if (!self || m_disposed)
            co_return;
    }
}
