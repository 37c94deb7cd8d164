/*
 * Carries an approval or a rejection through its checks, store calls, screen state and notices.
 * approve_done() and approve_reject() share isLoading as a lock, and each starts a pool sync once
 * its steps are over, even when they stopped early. The approver's place, approval_order, indexes
 * both the slot items of the document and the box's approvalSequence. Store calls suspend the
 * coroutine and the screen may close meanwhile, so the state is held by QPointer and checked again
 * before further use.
 */
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_support_messages.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"

// Approve and reject on the check screen. Notices come from the group's guard account, never from the
// approver. A failed store call stops the step before anything later is stored or announced, so no
// notice tells of an approval the server does not hold.
namespace {

using Json = nlohmann::ordered_json;
using State = LayoutBoxResponseCheckViewState;

// Marks a next approver who is not chosen yet; both approver codes return to it once an approval
// is through.
const QString kUndefined = QStringLiteral("UNDEFINED");
const QString kNoNextApproverText = QStringLiteral("다음 결재자가 지정되지 않았습니다. 결재대상을 선택 해주세요.");
const QString kNoStampText = QStringLiteral("서명을 입력이 확인되지 않았습니다.");
const QString kNoSlotText = QStringLiteral("결재란을 찾을 수 없습니다. 문서의 결재 항목을 확인해 주세요.");
const QString kNoEntriesText = QStringLiteral("응답 내용이 없어 결재할 수 없습니다.");
const QString kFailedText = QStringLiteral("결재 처리에 실패했습니다. 다시 시도해 주세요.");

// Null when the state's parent is not a widget.
QWidget* contextOf(const State& s) { return qobject_cast<QWidget*>(s.parent()); }

// Empty when nobody is signed in, as is myGroup().
QString myCode(const State& s) {
    return s.VOPA_INTERFACE && s.VOPA_INTERFACE->currentUser ? s.VOPA_INTERFACE->currentUser->userCode : QString();
}

QString myGroup(const State& s) {
    return s.VOPA_INTERFACE && s.VOPA_INTERFACE->currentUser ? s.VOPA_INTERFACE->currentUser->groupCode : QString();
}

// The parameters are taken by value: a detached coroutine outlives the caller's arguments, and
// references to them would dangle.
QCoro::Task<void> alert(QPointer<QWidget> context, QString text) {
    const QString title = getLocalizedLabel(QStringLiteral("caution_wait_label"));
    QStringList actions;
    actions << getLocalizedLabel(QStringLiteral("ok"));
    co_await vopaShowAlert(context, title, text, actions);
}

// For stops where nothing follows the dialog: the steps end at once and isLoading is released
// while the alert may still be open.
void alertNoWait(State& s, const QString& text) {
    vopaSignalDetach(alert(contextOf(s), text), "approval alert", zorvDebugPrint);
}

void snack(State& s, const QString& text) {
    zorvDebugPrint(QStringLiteral("approval stopped: ") + text);
    // A handler set on the state replaces the default snack entirely.
    if (s.showApprovalSnack) {
        s.showApprovalSnack(text);
        return;
    }
    vopaSignalDetach(showVopaCommonTextSnack(contextOf(s), text, QSizeF(360, 56), QPointF(24, 24)), "approval snack",
                     zorvDebugPrint);
}

Json entryOf(const MovableBoxData& item) {
    Json e = Json::object();
    e["pageindex"] = item.pageindex;
    e["index"] = item.index;
    e["parentindex"] = item.parentindex;
    e["name"] = item.name.toStdString();
    e["value"] = item.value;
    return e;
}

// All three position numbers must match; a missing or non-integer one means no match. The name is
// not compared.
bool samePlace(const Json& entry, const MovableBoxData& item) {
    if (!entry.is_object())
        return false;
    const auto is = [&](const char* key, std::int64_t want) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_number_integer() && it->get<std::int64_t>() == want;
    };
    return is("pageindex", item.pageindex) && is("index", item.index) && is("parentindex", item.parentindex);
}

// The owner's answers as stored, with every approval slot taking the document's value.
Json mergedOwnerEntries(const Json& stored, const QList<MovableBoxDataPtr>& slotItems) {
    // Stored answers that are not an array are replaced by an empty list, which then holds only
    // the slots.
    Json out = stored.is_array() ? stored : Json::array();
    for (const MovableBoxDataPtr& slot : slotItems) {
        bool found = false;
        for (Json& entry : out)
            if (samePlace(entry, *slot)) {
                entry["value"] = slot->value;
                found = true;
                // Only the first entry at a place is updated. A slot without an entry is appended
                // below: three stored entries and two slots, one of them found, give four entries.
                break;
            }
        if (!found)
            out.push_back(entryOf(*slot));
    }
    return out;
}

// A copy to store, so a failed write leaves the pooled record as the server has it.
BoxUserResponsePtr withEntries(const BoxUserResponse& r, Json entries, const QString& status) {
    auto copy = std::make_shared<BoxUserResponse>(r);
    copy->response = makeBoxJsonList(std::move(entries));
    // A response without a sketch is stored with an empty array, not null.
    copy->sketch = makeBoxJsonList(r.sketch ? *r.sketch : Json::array());
    copy->status = status;
    return copy;
}

// What the server now holds, in the pooled record the screen reads, until the next synchronisation
// brings it in anyway.
void keepStored(BoxUserResponse& pooled, const BoxUserResponse& stored) {
    // Called only after the store call succeeded. The sketch is left out because withEntries()
    // carries it over unchanged.
    pooled.response = stored.response;
    pooled.status = stored.status;
}

// Sends the codes through BoxReciversObject, with an empty room list, and returns the user list it
// makes of them. Notice targets can overlap, for example when the owner is also in the forward
// sequence.
QStringList distinct(const BoxMain& box, const QStringList& codes) {
    Json map = Json::object();
    map["groupcode"] = box.groupcode.toStdString();
    map["boxcode"] = box.boxcode.toStdString();
    Json list = Json::array();
    for (const QString& c : codes)
        list.push_back(c.toStdString());
    map["userlist"] = list;
    map["roomlist"] = Json::array();
    return BoxReciversObject::fromJson(box.boxcode, map).userlist;
}

// The banner reads the box's approval state: it follows each stored step at once, as opening the
// box again would show it.
void followApproval(const BoxMainPtr& box) {
    box->responsesFromPool();
    box->getApprovalInfo();
}

// The stamped responses come back with the reload; the shown box then counts the new approval.
QCoro::Task<void> reloadAndFollow(QPointer<State> s, BoxMainPtr fresh, BoxMainPtr shown) {
    co_await fresh->getResponses(false, false);
    // The wait leaves time for a new step to begin. If it is the user's turn again or a step is
    // loading, the reload must not change the approval state under it.
    if (!s || s->isMyApprovalTurn || s->isLoading)
        co_return;
    followApproval(shown);
    s->refresh();
}

// Holds copies and no pointer to the state, so closing the screen does not cut the sync short.
QCoro::Task<void> syncPoolsNoWait(QString group, QString user, QString description) {
    co_await updateBoxPool(group, user, description);
}

// The notice, built for the guard account, goes out without being awaited.
QCoro::Task<void> notify(QPointer<State> s, QStringList targets, QString boxcode, QString text) {
    if (!s || targets.isEmpty())
        co_return;
    // The guard is copied before the wait, so building the message does not depend on the state
    // staying alive. The second check below is needed because the sending itself goes through the
    // state.
    const User guard = s->GUARD ? *s->GUARD : User::placeholder();
    const std::optional<QString> code = boxcode;
    const ChatMessage message = co_await api_chatDrive::gen_SimpleChatMessage_overrideSender(guard, code, text);
    if (!s)
        co_return;
    s->sendMessageByGuard(targets, message);
}

// The approval item and its children, in the order that approval_order counts. Both stay empty
// without a store or an approval item. The children are pointers, so a value written through them
// changes the item itself.
struct ApprovalSlots {
    MovableBoxDataPtr node;
    QList<MovableBoxDataPtr> slotItems;
};

ApprovalSlots approvalSlots(const State& s) {
    ApprovalSlots out;
    if (!s.BOX_INTERFACE)
        return out;
    out.node = s.BOX_INTERFACE->getApprovalNode();
    if (out.node)
        out.slotItems = s.BOX_INTERFACE->getChildrens(out.node->index);
    return out;
}

// Gives nothing without a box or without approval data; both step functions then end without
// storing.
std::optional<ApprovalInfo> approvalOf(const BoxMainPtr& box) {
    if (!box || !box->approvalInfo)
        return std::nullopt;
    return ApprovalInfo::fromJson(*box->approvalInfo);
}

// Steps 2 to 11 of an approval; returning early goes to the end step.
QCoro::Task<void> approveSteps(QPointer<State> s) {
    const QString me = myCode(*s);
    const QString group = myGroup(*s);
    const BoxReciversObject chosen =
        s->ADCP ? s->ADCP->getCurrentBoxReciversObject(group) : BoxReciversObject::fromJson(QString(), Json::object());
    // The choice is read once, before any wait. The branch that later takes the first chosen user
    // relies on this check for a non-empty list.
    if (chosen.userlist.isEmpty() && s->nextApproverCode == kUndefined) {
        alertNoWait(*s, kNoNextApproverText);
        co_return;
    }
    const BoxMainPtr box = s->inputs().box;
    const std::optional<ApprovalInfo> info = approvalOf(box);
    if (!box || !info)
        co_return;
    // Zero-based: with three slots and order 1 the approver signs slotItems.at(1), and the next
    // approver stands at position 2 of approvalSequence.
    const qsizetype order = qsizetype(info->approval_order);
    const ApprovalSlots found = approvalSlots(*s);
    // Without the approver's own slot there is nothing to stamp: nothing is stored.
    if (!found.node || order < 0 || order >= found.slotItems.size()) {
        alertNoWait(*s, kNoSlotText);
        co_return;
    }

    // One approver in several positions stamps all of them at once.
    QList<qsizetype> mine;
    for (qsizetype i = 0; i < box->approvalSequence.size(); ++i)
        if (box->approvalSequence.at(i) == me)
            mine << i;
    // For the sequence A, B, A signed by A, the positions are 0 and 2, and the value of slot 0 is
    // copied to slot 2. Positions beyond the existing slots are skipped.
    if (mine.size() >= 2 && !found.slotItems.isEmpty() && mine.first() < found.slotItems.size()) {
        const Json stamp = found.slotItems.at(mine.first())->value;
        for (qsizetype k = 1; k < mine.size(); ++k)
            if (mine.at(k) < found.slotItems.size())
                found.slotItems.at(mine.at(k))->value = stamp;
    }

    // Nothing is stored before the approver has signed: a response saved as "DONE" with an empty
    // slot would count as an approval that never happened.
    const Json& stampValue = found.slotItems.at(order)->value;
    // Null and "" count as unsigned. The type is tested before get_ref, which throws on a value
    // that is not a string.
    if (stampValue.is_null() || (stampValue.is_string() && stampValue.get_ref<const std::string&>().empty())) {
        const QPointer<QWidget> context = contextOf(*s);
        // Awaited, unlike the other alerts, so isLoading stays set and no second approval starts
        // until the dialog is done. The context is copied out first because the state may vanish
        // meanwhile.
        co_await alert(context, kNoStampText);
        co_return;
    }

    // The first response found counts, for the owner as for the approver. A box without an owner
    // response skips the owner's save and goes on with the approver's.
    const QList<BoxUserResponsePtr> ownerResponses = box->getResponsesByUserCode(box->usercode);
    const BoxUserResponsePtr owner = ownerResponses.isEmpty() ? nullptr : ownerResponses.first();
    const QList<BoxUserResponsePtr> myResponses = box->getResponsesByUserCode(me);
    const BoxUserResponsePtr my = myResponses.isEmpty() ? nullptr : myResponses.first();
    // Merging into empty answers would store the approval slots as if they were the owner's whole
    // form.
    if (owner && (!owner->response || owner->response->empty())) {
        alertNoWait(*s, kNoEntriesText);
        co_return;
    }

    BoxUserResponsePtr savedOwner;
    if (owner) {
        // The owner's status is kept; this save only brings the slots up to date.
        savedOwner = withEntries(*owner, mergedOwnerEntries(*owner->response, found.slotItems), owner->status);
        const std::optional<Json> stored = co_await saveBoxResponse(savedOwner);
        if (!s)
            co_return;
        // An empty optional means that the store call failed; the pooled record has not been
        // touched yet.
        if (!stored) {
            snack(*s, kFailedText);
            co_return;
        }
        keepStored(*owner, *savedOwner);
    }

    if (!my)
        co_return;
    // An owner who approves has signed in the owner's response saved above.
    if (me != box->usercode || !savedOwner) {
        // The entry starts with signature_usercode, followed by the slot's pageindex, index,
        // parentindex, name and value. It becomes the only entry of the approver's response,
        // replacing what was there.
        Json stamp = Json::object();
        stamp["signature_usercode"] = me.toStdString();
        const Json slot = entryOf(*found.slotItems.at(order));
        for (const auto& member : slot.items())
            stamp[member.key()] = member.value();
        const BoxUserResponsePtr signedResponse = withEntries(*my, Json::array({stamp}), QStringLiteral("DONE"));
        const std::optional<Json> stored = co_await saveBoxResponse(signedResponse);
        if (!s)
            co_return;
        if (!stored) {
            snack(*s, kFailedText);
            co_return;
        }
        keepStored(*my, *signedResponse);
    }

    const QString title = box->title;
    // "NONE" means that no approver follows, so this signature completes the box. The status is
    // stored before anyone is told.
    if (s->nextApproverCode == QLatin1String("NONE")) {
        const bool approved = co_await box->updateStatusCode(QStringLiteral("APPROVED"));
        if (!s)
            co_return;
        if (!approved) {
            snack(*s, kFailedText);
            co_return;
        }
        QStringList targets{box->usercode};
        const QList<GroupMain> groups = s->VOPA_INTERFACE ? s->VOPA_INTERFACE->getUserGroup(group) : QList<GroupMain>{};
        static const QStringList schools{QStringLiteral("SCH_ALTERNATIVE"), QStringLiteral("SCH_HIGH"),
                                         QStringLiteral("SCH_MIDDLE"), QStringLiteral("SCH_ELEMENTARY")};
        // In the four school types, judged by the first group only, an owner without a teacher
        // code has the first approver of the sequence told as well. The owner and the forward
        // sequence are told in either case.
        if (!groups.isEmpty() && schools.contains(groups.first().groupTypeText) && !isTeacherCode(box->usercode) &&
            !box->approvalSequence.isEmpty())
            targets << box->approvalSequence.first();
        targets << box->forwardSequence;
        const QStringList each = distinct(*box, targets);
        vopaSignalDetach(notify(s, each, box->boxcode, title + QStringLiteral("의 결재가 완료되었습니다.")),
                         "approval notice", zorvDebugPrint);
    } else {
        const bool working = co_await box->updateStatusCode(QStringLiteral("WORKING"));
        if (!s)
            co_return;
        if (!working) {
            snack(*s, kFailedText);
            co_return;
        }
        const QString request = QStringLiteral("결재요청이 도착했습니다.\n") + title;
        // Three cases follow. An open position takes the first person chosen in the panel and
        // creates a response for them. An owner who is next gets only a notice. Anyone else in the
        // sequence gets a response and a notice unless they already have a response.
        if (s->nextApproverCode == kUndefined) {
            const QString picked = chosen.userlist.first();
            const std::optional<Json> made = co_await addBoxResponse(box->groupcode, box->boxcode, picked);
            if (!s)
                co_return;
            if (!made) {
                snack(*s, kFailedText);
                co_return;
            }
            s->nextApproverCode = picked;
            // Fills the open place: at order 0 the sequence A, UNDEFINED becomes A, picked.
            // Nothing is appended when the sequence ends at the current approver.
            if (order + 1 < box->approvalSequence.size())
                box->approvalSequence[order + 1] = picked;
            // Read after the sequence has been changed. Properties that are not a string are
            // passed on as empty text.
            const Json properties = box->toJson().value("properties", Json());
            const QString text = properties.is_string() ? QString::fromStdString(properties.get<std::string>()) : QString();
            vopaSignalDetach(box->updateApprovalProperties(text), "updateApprovalProperties", zorvDebugPrint);
            // The selection is used up; left in place, it could be taken for the choice of a later
            // approval.
            if (s->ADCP)
                s->ADCP->currentSelectionRTreeNodes.clear();
            const QStringList to{picked};
            vopaSignalDetach(notify(s, to, box->boxcode, request), "approval notice", zorvDebugPrint);
            s->currentApproverCode = picked;
        } else if (s->nextApproverCode == box->usercode) {
            const QStringList to{box->usercode};
            vopaSignalDetach(notify(s, to, box->boxcode, request), "approval notice", zorvDebugPrint);
        } else {
            const QString next = s->nextApproverCode;
            bool answered = false;
            // Null entries are skipped, and as_const keeps the loop from detaching the Qt list. An
            // existing response means that neither a second one nor another notice is made.
            for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
                answered = answered || (r && r->usercode == next);
            if (!answered) {
                const std::optional<Json> made = co_await addBoxResponse(box->groupcode, box->boxcode, next);
                if (!s)
                    co_return;
                if (!made) {
                    snack(*s, kFailedText);
                    co_return;
                }
                const QStringList to{next};
                vopaSignalDetach(notify(s, to, box->boxcode, request), "approval notice", zorvDebugPrint);
            }
        }
    }

    // By box code alone: the owner's group need not be the approver's.
    const HttpBoxHelper http;
    const QString noGroup;
    const QList<BoxMainPtr> fresh = co_await http.getBoxByCode(box->boxcode, noGroup, box->usercode);
    if (!s)
        co_return;
    BoxMainPtr refetched;
    // Only a box whose del_yn is "N" enters the pool. With any other result there is no reload,
    // but the shown box is still brought up to date below.
    if (!fresh.isEmpty() && fresh.first() && fresh.first()->del_yn == QLatin1String("N")) {
        refetched = fresh.first();
        if (s->BOX_INTERFACE)
            s->BOX_INTERFACE->addUserBoxPool(refetched);
    }
    // Both flags must be down before reloadAndFollow() starts, since it gives up if either is set
    // when its wait ends.
    s->isLoading = false;
    s->isMyApprovalTurn = false;
    s->nextApproverCode = kUndefined;
    s->currentApproverCode = kUndefined;
    followApproval(box);
    s->refresh();
    if (refetched)
        vopaSignalDetach(reloadAndFollow(s, refetched, box), "getResponses", zorvDebugPrint);
}

// Works in the opposite order to an approval: the box status is stored first, then the rejecting
// user's own response.
QCoro::Task<void> rejectSteps(QPointer<State> s) {
    const QString me = myCode(*s);
    const BoxMainPtr box = s->inputs().box;
    const std::optional<ApprovalInfo> info = approvalOf(box);
    const ApprovalSlots found = approvalSlots(*s);
    const qsizetype order = info ? qsizetype(info->approval_order) : -1;
    if (!box || !info) {
        co_return;
    }
    const QList<BoxUserResponsePtr> myResponses = box->getResponsesByUserCode(me);
    const BoxUserResponsePtr my = myResponses.isEmpty() ? nullptr : myResponses.first();
    // Without an own response, or with a negative this_user_response, the rejection changes only
    // the box status and sends the notices; no slot is needed then.
    const bool writesMine = my && info->this_user_response >= 0;
    // Checked before the first store call, so a missing slot stops the rejection while the box is
    // still unchanged. It also guards the at(order) further down.
    if (writesMine && (order < 0 || order >= found.slotItems.size())) {
        alertNoWait(*s, kNoSlotText);
        co_return;
    }
    const bool rejected = co_await box->updateStatusCode(QStringLiteral("REJECTED"));
    if (!s)
        co_return;
    if (!rejected) {
        snack(*s, kFailedText);
        co_return;
    }
    // The rejection already holds on the server here, so the screen shows it even if storing the
    // response fails afterwards.
    s->isMyApprovalTurn = false;
    followApproval(box);
    s->refresh();
    if (writesMine) {
        // The answer holds the slot alone and replaces the earlier entries. Its status is
        // "REJECT", while the box itself carries "REJECTED".
        const BoxUserResponsePtr answer =
            withEntries(*my, Json::array({entryOf(*found.slotItems.at(order))}), QStringLiteral("REJECT"));
        const std::optional<Json> stored = co_await saveBoxResponse(answer);
        if (!s)
            co_return;
        if (!stored) {
            snack(*s, kFailedText);
            co_return;
        }
        keepStored(*my, *answer);
        const QString description = QStringLiteral("approve_reject()");
        // Awaited, unlike the sync at the end, because the next lines read the box from the pool.
        co_await updateBoxPool(box->groupcode, me, description);
        if (!s)
            co_return;
        if (s->BOX_INTERFACE) {
            const QList<BoxMainPtr> pooled = s->BOX_INTERFACE->getBoxFromPool(box->boxcode);
            if (!pooled.isEmpty() && pooled.first()) {
                s->BOX_INTERFACE->setDocument(pooled.first());
                // The sync may have put another object in the pool. Its data is copied into the
                // box this screen holds, so existing pointers stay valid; copying an object onto
                // itself is skipped.
                if (pooled.first() != box)
                    box->setData(*pooled.first());
                s->refresh();
            }
        }
    }
    // The owner and the approvers up to two places before the rejecting one.
    QStringList targets{box->usercode};
    // Order 3 adds positions 0 and 1, not the approver directly before; order 0 or 1 leaves only
    // the owner.
    for (qsizetype i = 0; i <= order - 2 && i < box->approvalSequence.size(); ++i)
        targets << box->approvalSequence.at(i);
    const QStringList each = distinct(*box, targets);
    vopaSignalDetach(notify(s, each, box->boxcode, box->title + QStringLiteral("가 반려되었습니다..")), "reject notice",
                     zorvDebugPrint);
    s->isMyApprovalTurn = false;
}

} // namespace

// Takes the lock, runs the steps and releases the lock. A call while another step is loading, or
// after disposal, does nothing. Members are touched again only after the check that follows the
// wait.
QCoro::Task<void> LayoutBoxResponseCheckViewState::approve_done() {
    QPointer<State> self(this);
    if (isLoading || m_disposed)
        co_return;
    isLoading = true;
    rebuild();
    co_await approveSteps(self);
    if (!self)
        co_return;
    // Reached after an early stop as well, so the pools are synchronised even when nothing was
    // approved.
    vopaSignalDetach(syncPoolsNoWait(myGroup(*this), me(), QStringLiteral("APPROVE_DONE()")), "updateBoxPool",
                     zorvDebugPrint);
    isLoading = false;
    rebuild();
    zorvDebugPrint(QStringLiteral("승인 프로세스.2"));
}

namespace {
// Does the waiting for approve_reject(), which returns at once. As it runs detached, it reaches
// the state only through the QPointer.
QCoro::Task<void> rejectAndEnd(QPointer<State> s) {
    co_await rejectSteps(s);
    if (!s)
        co_return;
    vopaSignalDetach(syncPoolsNoWait(myGroup(*s), myCode(*s), QStringLiteral("APPROVE_REJECT()")), "updateBoxPool",
                     zorvDebugPrint);
    s->isLoading = false;
    s->refresh();
}
} // namespace

void LayoutBoxResponseCheckViewState::approve_reject() {
    if (isLoading || m_disposed)
        return;
    // Set before the coroutine starts, so a second tap is turned away from the first moment.
    isLoading = true;
    rebuild();
    vopaSignalDetach(rejectAndEnd(QPointer<State>(this)), "approve_reject", zorvDebugPrint);
}

// Last stop of notify(): the finished message goes out with the state's parent as context and the
// notice settings of the check screen.
void LayoutBoxResponseCheckViewState::sendMessageByGuard(QStringList targets, ChatMessage message) {
    api_chatDrive::sendMessageByGuard(parent(), std::move(targets), std::move(message),
                                      api_chatDrive::guardNoticeOfResponseCheck());
}
