/*
 * Decides what a box card and a received-box card show, as plain values for a painter: status text
 * and colour, badge and menu entries. setInputs stores the inputs of each build and runs startUp
 * once, on the first build that has a box or a response. startUp looks up the box's sender and
 * derives the approval fields, which getStatusLable later combines with the approval info read at
 * that moment. buildStatus wraps the label into an area with a kind, and stays empty until a box
 * or response has come. Status codes are compared as whole strings, while box types are often
 * matched by a part of their text.
 */
#include "library_widgets/lib_vopa_box_card_state.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <algorithm>

namespace {

// kBlue colours approval labels in the box card's getStatusLable, while kDoneBlue belongs to the
// DONE status in statusColour; the two blues are different values.
const QColor kRed = QColor(0xFF, 0x00, 0x00);
const QColor kBlue = QColor(0x1E, 0x88, 0xE5);
const QColor kDoneBlue = QColor(0x15, 0x78, 0xE3);
const QColor kGreen = QColor(0x00, 0xAA, 0x00);

QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }
// The chat form's two-line label, else the one-line one.
QString label(bool chat, const char* key, const char* chatKey) { return label(chat ? chatKey : key); }

// Case-sensitive match anywhere in the text. "PUBLIC" therefore also finds PUBLIC_FORM, and
// "BOXMESSAGE" also finds FORM_BOXMESSAGE and RCV_FORM_BOXMESSAGE, so callers that mean one exact
// type compare with == instead.
bool contains(const QString& text, const char* part) { return text.contains(QLatin1String(part)); }

// The colour of a label that follows a response or box status; invalid for the default text colour.
QColor statusColour(const QString& status) {
    if (status == QLatin1String("DONE"))
        return kDoneBlue;
    if (status == QLatin1String("UNREAD"))
        return kRed;
    if (status == QLatin1String("WORKING"))
        return kGreen;
    return QColor();
}

const User& me() { return VOPA_INTERFACE_INSTANCE.signedInUser(); }

// The own response at that position of the box's responses, if there is one.
BoxUserResponsePtr responseAt(const BoxMain& box, std::int64_t position) {
    // The position comes from the approval info and not from this list, so it is checked before
    // at(), which must not be given an index outside the list. With 3 responses 0 to 2 pass; the
    // entry found may itself be null, so callers test the result.
    if (position < 0 || position >= box.responseList.size())
        return nullptr;
    return box.responseList.at(position);
}

// Prefers the approval JSON the box already holds and asks getApprovalInfo only when there is none
// or it does not parse. The JSON is parsed again on each call, so a label follows a changed
// approval. The result can be empty, which the callers handle.
std::optional<ApprovalInfo> approvalOf(BoxMain& box) {
    if (box.approvalInfo) {
        if (std::optional<ApprovalInfo> held = ApprovalInfo::fromJson(*box.approvalInfo))
            return held;
    }
    return box.getApprovalInfo();
}

// Badge sizes grow with the scale but never shrink below scale 1.
double badgeScale(double scale) { return std::max(scale, 1.0) * 1.5; }

} // namespace

QString boxBadgeIconResource(BoxBadgeIcon icon) {
    switch (icon) {
    case BoxBadgeIcon::signature: return QStringLiteral(":/icons/signature.svg");
    case BoxBadgeIcon::document: return QStringLiteral(":/icons/description.svg");
    case BoxBadgeIcon::stackedDocuments: return QStringLiteral(":/icons/file_copy.svg");
    case BoxBadgeIcon::answer: return QStringLiteral(":/icons/reply_down_left.svg");
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a new icon has no resource.
    return {};
}

// The add calls run in menu order, each with its own condition. A PRIVATE box of an owner who is
// not staff gets, on a secondary click, edit, copy, make private form and delete; a long press
// adds the entry that makes it PUBLIC.
QList<BoxMenuEntry> boxCardMenuEntries(const QString& type, bool owner, bool staff, BoxMenuKind menu) {
    const bool a = menu == BoxMenuKind::secondaryClick;
    // Covers the two form templates but not FORM_BOXMESSAGE, which contains neither text and is
    // handled through message.
    const bool anyForm = contains(type, "PRIVATE_FORM") || contains(type, "PUBLIC_FORM");
    const bool message = contains(type, "BOXMESSAGE");
    using A = BoxMenuEntry::Action;
    QList<BoxMenuEntry> out;
    // Appends when the condition holds. newType stays empty unless the action is changeType, where
    // it names the type to change to.
    auto add = [&](bool when, const QString& title, const char* icon, A action, const char* newType = "") {
        if (when)
            out.push_back({title, QStringLiteral(":/icons/") + QLatin1String(icon), action, QLatin1String(newType)});
    };
    add(contains(type, "PRIVATE"), QStringLiteral("편집 하기"), "edit.svg", A::open);
    add(owner && contains(type, "PRIVATE") && !anyForm, QStringLiteral("복제 하기"), "content_copy.svg", A::copy);
    // Together with the first entry this gives a type one open action: PRIVATE types get the edit
    // title, messages and PUBLIC types the open label.
    add(message || contains(type, "PUBLIC"), label("open"), "edit.svg", A::open);
    // Staff owners see this in both menus, other owners only in the long-press menu. The release
    // entry below is the mirror image: owners who are not staff get it on the secondary click.
    add(owner && !contains(type, "PUBLIC") && !message && (!a || staff), QStringLiteral("우리의 박스 만들기"),
        "share_outline.svg", A::changeType, "PUBLIC");
    add(owner && contains(type, "PUBLIC") && !anyForm && !message && (a || staff), QStringLiteral("공유 해제"),
        "turn_left.svg", A::changeType, "PRIVATE");
    add(owner && staff && !anyForm && !message, QStringLiteral("공유 서식 만들기"), "note.svg", A::changeType,
        "PUBLIC_FORM");
    add(owner && !anyForm && !message, QStringLiteral("나만의 서식 만들기"), "edit_note.svg", A::changeType,
        "PRIVATE_FORM");
    add(owner && anyForm, QStringLiteral("서식 해제"), "turn_left.svg", A::changeType, "PRIVATE");
    // PRIVATE is compared whole here, so a PRIVATE_FORM box has no delete entry; releasing the
    // form with the entry above requests PRIVATE, the type that has one.
    add(owner && (type == QLatin1String("PRIVATE") || message), QStringLiteral("삭제"), "delete.svg", A::remove);
    return out;
}

namespace {
// The response pointer is taken by value so that the coroutine frame has its own copy across the
// co_await. Nobody awaits this task, so an error has to end here.
QCoro::Task<void> markRead(BoxUserResponsePtr response) {
    try {
        co_await response->updateStatusCode(QStringLiteral("READ"));
    } catch (...) {
        // The card shows what it has; the next rebuild shows the mark once it is taken.
    }
}
} // namespace

void vopaMarkBoxResponseRead(BoxUserResponsePtr response) {
    // The returned task is dropped on purpose: a QCoro task starts at once and its coroutine runs
    // on to its end without an owner.
    if (response)
        markRead(std::move(response));
}

// ---- box card ----

BoxCardState::BoxCardState(bool phone, std::function<void(BoxUserResponsePtr)> markRead)
    : m_phone(phone), m_markRead(std::move(markRead)) {}

// The chat flag wins when both flags are set.
BoxCardForm BoxCardState::form() const {
    if (m_in.isChatItem)
        return BoxCardForm::chat;
    return m_in.isReview ? BoxCardForm::review : BoxCardForm::list;
}

// Inputs are replaced on every build, but myTurn, approvalFlag, followingApprover and
// approvalProgress keep what the first build with a box gave them.
void BoxCardState::setInputs(BoxCardInputs inputs) {
    m_in = std::move(inputs);
    if (!m_in.box)
        return;
    // Tested after the null check, so builds without a box do not use up the single start-up.
    if (!m_started) {
        m_started = true;
        startUp();
    } else if (m_in.isReview && owner && owner->userCode != m_in.box->usercode) {
        // The panel shows another box in the same card: only its owner is looked up again.
        owner = VOPA_INTERFACE_INSTANCE.PickUserFromPool(m_in.box->groupcode, m_in.box->usercode);
    }
    if (contains(m_in.box->type, "FORM_BOXMESSAGE"))
        m_in.box->getApprovalInfo();
}

// Fills the approval fields for the signed-in user. Each early return leaves the defaults, for
// instance followingApprover as UNDEFINED and approvalProgress empty, so getStatusLable can run
// after any of them.
void BoxCardState::startUp() {
    BoxMain& box = *m_in.box;
    owner = VOPA_INTERFACE_INSTANCE.PickUserFromPool(box.groupcode, box.usercode);
    if (box.type == QLatin1String("FORM_BOXMESSAGE"))
        box.getApprovalInfo();
    approvalBox = box.hasApproval;
    if (!approvalBox)
        return;
    const std::optional<ApprovalInfo> info = approvalOf(box);
    if (!info)
        return;
    if (info->approval_status == QLatin1String("WORKING")) {
        if (info->isapprovaltarget && info->approval_order_usercode) {
            myTurn = isMyCode(*info->approval_order_usercode);
            // The approver after the current one, or NONE at the end of the list. With 3
            // approvers, order 1 gives index 2, the last one; order 2 gives index 3, which is past
            // the end.
            const qsizetype next = info->approval_order + 1;
            followingApprover = next >= 0 && next < info->approval.size() ? info->approval.at(next)
                                                                           : QStringLiteral("NONE");
            if (myTurn) {
                // Marked only while it is UNREAD and it is the user's turn, so a response that has
                // been read is not sent again.
                const BoxUserResponsePtr own = responseAt(box, info->this_user_response);
                if (own && own->status == QLatin1String("UNREAD") && m_markRead)
                    m_markRead(own);
            }
        }
        // approvalFlag depends on the phase: while the approval is WORKING it means that this
        // user's response is DONE, afterwards that the user is among the approvers at all. Either
        // way it lets getStatusLable show the real label.
        if (info->isapprovaltarget)
            approvalFlag = info->this_user_response_status == QLatin1String("DONE");
    } else {
        approvalFlag = info->isapprovaltarget;
        referenceUser = info->isforwardtarget;
    }
    // Order 2 of 3 gives "2/3". At order 0 the text stays empty, and labels built from it then
    // start with their line break.
    if (info->approval_order > 0)
        approvalProgress = QString::number(info->approval_order) + QLatin1Char('/') +
                           QString::number(info->approval_count);
}

bool BoxCardState::isOwner() const { return m_in.box && isMyCode(m_in.box->usercode); }

QString BoxCardState::displayType() const {
    if (!m_in.box)
        return {};
    const QString& t = m_in.box->type;
    // A message seen by someone other than its sender gets the RCV_ form of its type. The box
    // keeps its own type, so the other methods here still test the unprefixed one.
    if (!isMyCode(m_in.box->usercode)) {
        if (t == QLatin1String("BOXMESSAGE"))
            return QStringLiteral("RCV_BOXMESSAGE");
        if (t == QLatin1String("FORM_BOXMESSAGE"))
            return QStringLiteral("RCV_FORM_BOXMESSAGE");
    }
    return t;
}

BoxResponseCounts BoxCardState::counted() const {
    BoxResponseCounts c;
    if (!m_in.box)
        return c;
    const BoxMain& box = *m_in.box;
    const bool message = contains(box.type, "BOXMESSAGE");
    for (const BoxUserResponsePtr& r : box.responseList) {
        // In a message the sender's own response does not count. With the sender READ, one
        // receiver DONE and one UNREAD the result is total 2, done 1, unread 1; READ and WORKING
        // raise only the total.
        if (!r || (message && r->usercode == box.usercode))
            continue;
        ++c.total;
        if (r->status == QLatin1String("DONE"))
            ++c.done;
        else if (r->status == QLatin1String("UNREAD"))
            ++c.unread;
    }
    return c;
}

// For an approval box the given status is ignored: the overall state decides first, then the
// user's own response. Other boxes use the given status, except when the box has no contents.
QString BoxCardState::getStatusLable(const QString& given) {
    if (!m_in.box)
        return {};
    BoxMain& box = *m_in.box;
    const bool chatForm = chat();
    if (approvalBox) {
        // People outside the approval, who are neither owner, approver, reference user nor next in
        // line, see only dots.
        const bool counts = isOwner() || approvalFlag || referenceUser || isMyCode(followingApprover);
        if (!counts)
            return QStringLiteral("...");
        const std::optional<ApprovalInfo> info = approvalOf(box);
        const QString state = info ? info->approval_status : QString();
        if (state == QLatin1String("REJECTED")) {
            labelColor = Qt::black;
            return label("rejected");
        }
        if (state == QLatin1String("DONE")) {
            if (isOwner()) {
                labelColor = kRed;
                return label(chatForm, "approval_complete", "approval_complete_line");
            }
            labelColor = kBlue;
            return label(chatForm, "approval_done", "approval_done_line");
        }
        // Missing info and an empty status both become UNDEFINED, which matches none of the tests
        // below and so ends at the approval request label.
        const QString own = info && !info->this_user_response_status.isEmpty() ? info->this_user_response_status
                                                                                : QStringLiteral("UNDEFINED");
        if (own == QLatin1String("DONE")) {
            labelColor = kBlue;
            return approvalProgress + QLatin1Char('\n') + label("approval_in_progress");
        }
        if (own == QLatin1String("WORKING"))
            return label("approval_in_progress");
        labelColor = kRed;
        if (own == QLatin1String("UNREAD") || own == QLatin1String("READ"))
            return approvalProgress + (chatForm ? QStringLiteral("\n결재\n요청") : QStringLiteral("\n결재 요청"));
        return label(chatForm, "approval_request", "approval_request_line");
    }
    const QList<BoxUserResponsePtr>& all = box.responseList;
    if (all.isEmpty())
        return QStringLiteral("...");
    auto countOf = [&](const char* s) {
        return std::count_if(all.begin(), all.end(), [&](const BoxUserResponsePtr& r) { return r && r->status == QLatin1String(s); });
    };
    QString status = given;
    // Without contents the status comes from the responses: a single UNREAD one makes the whole
    // box UNREAD.
    if (box.contents->empty())
        status = countOf("UNREAD") > 0 ? QStringLiteral("UNREAD") : QStringLiteral("READ");
    if (status == QLatin1String("DONE"))
        return label(chatForm, "response_complete", "response_complete_line");
    if (status == QLatin1String("WORKING"))
        return label("writing");
    // With 2 of 3 responses unread the first line is "2/3". The size counts all responses, a
    // message sender's own included, unlike counted().
    if (status == QLatin1String("UNREAD"))
        return QString::number(countOf("UNREAD")) + QLatin1Char('/') + QString::number(all.size()) + QLatin1Char('\n') +
               label("unread");
    if (status == QLatin1String("READ"))
        return label(all.size() <= 1 ? "read" : "all_read");
    return label("unread");
}

BoxStatusArea BoxCardState::buildStatus() {
    BoxStatusArea area;
    if (!m_in.box)
        return area;
    BoxMain& box = *m_in.box;
    // Has to come before counted(), which reads this list.
    if (box.responseList.isEmpty())
        box.responsesFromPool();
    area.counts = counted();
    const QString status = box.status.value_or(QString());
    if (approvalBox) {
        area.kind = BoxStatusArea::Kind::label;
        area.text = getStatusLable(status);
        // Read after getStatusLable, which sets labelColor as a side effect.
        area.color = labelColor;
        area.frosted = chat();
        return area;
    }
    const BoxResponseCounts& c = area.counts;
    const bool message = contains(box.type, "BOXMESSAGE");
    // Several counted responses and some contents make a graph, which needs no text. A message
    // outside review gets a label, and whatever fits neither stays empty.
    if (c.total > 1 && !box.contents->empty()) {
        area.kind = BoxStatusArea::Kind::graph;
    } else if (message && !m_in.isReview) {
        area.kind = BoxStatusArea::Kind::label;
        area.text = c.done == c.total ? label(chat(), "response_complete", "response_complete_line")
                                      : getStatusLable(status);
        area.color = statusColour(status);
    }
    // Comes last because it replaces a graph or label chosen above: 3 of 3 done turns the graph
    // into a completion text. The total test keeps a box without counted responses out of this
    // kind.
    if (c.done == c.total && c.total > 0) {
        area.kind = BoxStatusArea::Kind::completion;
        if (message) {
            area.text = label(chat(), "document_reviewed", "document_reviewed_complete_line");
            area.color = Qt::black;
        } else {
            area.text = QString::number(c.done) + QStringLiteral("개") + label("response_complete");
            area.color = kRed;
        }
    }
    return area;
}

BoxBadge BoxCardState::badge() const {
    BoxBadge b;
    if (!m_in.box || m_in.box->getStatus() != QLatin1String("WORKING"))
        return b;
    const BoxMain& box = *m_in.box;
    // At scale 0.5 the factor is 1.5, so outside chat a box that is no form gets radius 18 and
    // icon size 21; at scale 2 the factor is 3 and they are 36 and 42.
    const double k = badgeScale(m_in.scale);
    b.shown = true;
    b.disc = chat() ? QColor(Qt::transparent) : QColor(Qt::black);
    b.radius = (chat() ? 10 : 12) * k;
    if (contains(box.type, "FORM")) {
        b.icon = box.hasApproval ? BoxBadgeIcon::signature : BoxBadgeIcon::document;
        b.iconSize = (chat() ? 16 : 14) * k;
    } else {
        b.icon = box.responseList.size() <= 1 ? BoxBadgeIcon::document : BoxBadgeIcon::stackedDocuments;
        b.iconSize = 14 * k;
    }
    return b;
}

QList<BoxMenuEntry> BoxCardState::menu(BoxMenuKind kind) const {
    if (!m_in.box)
        return {};
    return boxCardMenuEntries(m_in.box->type, isOwner(), isTeacher(me()), kind);
}

// ---- received-box card ----

BoxRCVCardState::BoxRCVCardState(bool phone, std::function<void(BoxUserResponsePtr)> markRead)
    : approvalText(label("approval_in_queue")), m_phone(phone), m_markRead(std::move(markRead)) {}

// parentBox, sender and the approval fields come from the first response given and are not looked
// up again when a later build brings another.
void BoxRCVCardState::setInputs(BoxRCVCardInputs inputs) {
    m_in = std::move(inputs);
    if (!m_in.response)
        return;
    if (!m_started) {
        m_started = true;
        startUp();
    }
    if (parentBox && contains(displayType(), "FORM_BOXMESSAGE"))
        parentBox->getApprovalInfo();
}

void BoxRCVCardState::startUp() {
    parentBox = m_in.response->getParent();
    // Without a parent approvalBox stays false, so the label follows the plain response status.
    if (!parentBox)
        return;
    BoxMain& box = *parentBox;
    sender = VOPA_INTERFACE_INSTANCE.PickUserFromPool(box.groupcode, box.usercode);
    approvalBox = box.hasApproval;
    if (!approvalBox)
        return;
    if (box.type == QLatin1String("FORM_BOXMESSAGE") || box.type == QLatin1String("RCV_FORM_BOXMESSAGE"))
        box.getApprovalInfo();
    // A waiting text for the chat form, which the "order/count" text below replaces once the
    // approval order is above 0.
    if (chat())
        approvalText = label("approval_pending_line");
    const std::optional<ApprovalInfo> info = approvalOf(box);
    if (!info)
        return;
    if (info->approval_status == QLatin1String("WORKING") && info->isapprovaltarget && info->approval_order_usercode) {
        myTurn = isMyCode(*info->approval_order_usercode);
        if (myTurn) {
            const BoxUserResponsePtr own = responseAt(box, info->this_user_response);
            if (own && own->status == QLatin1String("UNREAD") && m_markRead)
                m_markRead(own);
        }
    }
    if (info->approval_order > 0)
        approvalText = QString::number(info->approval_order) + QLatin1Char('/') + QString::number(info->approval_count);
}

QString BoxRCVCardState::displayType() const {
    if (!parentBox)
        return {};
    const QString& t = parentBox->type;
    if (!isMyCode(parentBox->usercode)) {
        if (t == QLatin1String("BOXMESSAGE"))
            return QStringLiteral("RCV_BOXMESSAGE");
        if (t == QLatin1String("FORM_BOXMESSAGE"))
            return QStringLiteral("RCV_FORM_BOXMESSAGE");
    }
    return t;
}

// Unlike the box card's version this sets no colour; buildStatus takes it from the response
// status, for approval boxes too.
QString BoxRCVCardState::getStatusLable(const QString& status) {
    const bool chatForm = chat();
    if (approvalBox && parentBox) {
        const std::optional<ApprovalInfo> info = approvalOf(*parentBox);
        const QString state = info ? info->approval_status : QString();
        if (state == QLatin1String("REJECTED"))
            return label("rejected");
        if (state == QLatin1String("DONE"))
            return isMyCode(parentBox->usercode) ? label(chatForm, "approval_complete", "approval_complete_line")
                                                 : label(chatForm, "approval_done", "approval_done_line");
        // Without info this is empty, which falls through to the approval request label.
        const QString own = info ? info->this_user_response_status : QString();
        if (own == QLatin1String("DONE"))
            return approvalText + QLatin1Char('\n') + label("approval_in_progress");
        if (own == QLatin1String("WORKING"))
            return label("approval_in_progress");
        if (own == QLatin1String("UNREAD") || own == QLatin1String("READ"))
            return approvalText + (chatForm ? QStringLiteral("\n결재\n요청") : QStringLiteral("\n결재 요청"));
        return label(chatForm, "approval_request", "approval_request_line");
    }
    if (status == QLatin1String("DONE"))
        return label(chatForm, "response_complete", "response_complete_line");
    if (status == QLatin1String("WORKING"))
        return label("writing");
    if (status == QLatin1String("READ"))
        return label("read");
    return label("unread");
}

BoxStatusArea BoxRCVCardState::buildStatus() {
    BoxStatusArea area;
    if (!m_in.response)
        return area;
    area.kind = BoxStatusArea::Kind::label;
    area.text = getStatusLable(m_in.response->status);
    area.color = statusColour(m_in.response->status);
    area.frosted = true;
    return area;
}

BoxBadge BoxRCVCardState::badge() const {
    BoxBadge b;
    // A finished response, a parent without contents or a box that is no message has nothing to
    // mark.
    if (!m_in.response || !parentBox || m_in.response->status == QLatin1String("DONE") || parentBox->contents->empty() ||
        !contains(parentBox->type, "BOXMESSAGE"))
        return b;
    QString state;
    // Reads only the approval JSON already held and does not call getApprovalInfo, so asking for a
    // badge leaves the box as it is.
    if (parentBox->approvalInfo)
        if (std::optional<ApprovalInfo> info = ApprovalInfo::fromJson(*parentBox->approvalInfo))
            state = info->approval_status;
    if (state == QLatin1String("DONE") || state == QLatin1String("APPROVED") || state == QLatin1String("REJECTED"))
        return b;
    const double k = badgeScale(m_in.scale);
    b.shown = true;
    b.disc = Qt::black;
    // The conditional covers the whole product: chat uses a fixed 16 for both sizes, and the scale
    // applies outside chat, where scale 1 gives 18 and 21.
    b.radius = chat() ? 16 : 12 * k;
    b.iconSize = chat() ? 16 : 14 * k;
    if (contains(parentBox->type, "FORM"))
        b.icon = parentBox->hasApproval ? BoxBadgeIcon::signature : BoxBadgeIcon::document;
    else
        b.icon = BoxBadgeIcon::answer;
    return b;
}

// Does not go through boxCardMenuEntries, so type, ownership and menu kind have no influence here.
QList<BoxMenuEntry> BoxRCVCardState::menu() const {
    return {BoxMenuEntry{label("open"), QStringLiteral(":/icons/edit.svg"), BoxMenuEntry::Action::open, {}}};
}
