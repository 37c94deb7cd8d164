/*
 * Turns the store's pools of boxes and received responses into the card entries of each list:
 * sent, received, document sections and phone sections. Each builder walks a sorted pool, drops
 * boxes that are deleted or fail the query, and lets one box code give at most one card. The
 * received list also gives every listed response its own copy of the parent box, reused between
 * builds through a file-wide record and a generation counter. Neither is locked, so builds and
 * renewals belong on one thread. The remaining functions supply receiver tab labels, card scales
 * and sizes, and texts for empty lists.
 */
#include "views/desktop_main/box/box_list_sections.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"

#include <QHash>
#include <QSet>

#include <cmath>

// Copies the three codes at the moment of the call, so a value kept over a change of user goes
// stale.
BoxListUser BoxListUser::signedIn() {
    const User& u = VOPA_INTERFACE_INSTANCE.signedInUser();
    return {u.groupCode, u.userCode, u.userType};
}

QString boxListQuery(const QString& typed) { return typed.trimmed(); }

namespace {

const QString kN = QStringLiteral("N");

bool textMatches(const QString& query, const QString& text) {
    const QString t = normalizeNFD2NFC(text);
    return vopaSearchMatches(query, t, t);
}

// An owner missing from the user pool gives an empty name, not an error.
QString ownerName(const BoxMain& box) {
    const UserPtr owner = VOPA_INTERFACE_INSTANCE.PickUserFromPool(box.groupcode, box.usercode);
    return owner ? getUserNameFromInfomation(*owner) : QString();
}

bool isMine(const BoxListUser& me, const QString& usercode) { return usercode == me.usercode; }

// The latest response under each response code, at the place where the code first appeared, by
// box: what a box takes from the received pool, worked out once for all boxes of a build.
class BoxPoolResponses {
public:
    // With responses a, b, c in the pool, where a and c share a response code, `latest` ends as c,
    // b: c takes over a's place. "Latest" therefore means last in the order of the pool passed in.
    explicit BoxPoolResponses(const QList<BoxUserResponsePtr>& pool) {
        QList<BoxUserResponsePtr> latest;
        QHash<QString, qsizetype> at;
        for (const BoxUserResponsePtr& r : pool) {
            if (!r)
                continue;
            const auto it = at.constFind(r->rescode);
            if (it != at.constEnd()) {
                latest[*it] = r;
            } else {
                at.insert(r->rescode, latest.size());
                latest.append(r);
            }
        }
        // Grouping waits until the replacements are done, otherwise a replaced response would stay
        // in its box's list.
        for (const BoxUserResponsePtr& r : std::as_const(latest))
            m_byBox[r->boxcode].append(r);
    }
    QList<BoxUserResponsePtr> of(const BoxMain& box) const {
        if (!box.type.contains(QLatin1String("MESSAGE")))
            return {};
        return m_byBox.value(box.boxcode);
    }

private:
    QHash<QString, QList<BoxUserResponsePtr>> m_byBox;
};

// Compares field by field because a copy read back from JSON has a canvas object of its own, so
// equal pointers can't be expected. Two missing canvases are equal; one missing is not.
bool sameCanvas(const BoxCanvasObjectPtr& a, const BoxCanvasObjectPtr& b) {
    if (!a || !b)
        return !a && !b;
    return a->content_type == b->content_type && a->hashcode == b->hashcode && a->filename == b->filename &&
           a->thumbnailUrl == b->thumbnailUrl && a->extension == b->extension && a->identifier == b->identifier &&
           a->filesize == b->filesize && a->tags == b->tags;
}

// What a kept copy was made from: the pooled box's item lists (the very objects: a change of items
// comes in as new lists, and the lists' own views drop the copies when they close) and the build
// generation it was made in.
struct CopySource {
    // Weak, so the record doesn't keep a copy alive. It also guards the address key: if a new
    // response lands on the address of a deleted one, the old entry's copy won't be the one it
    // holds.
    std::weak_ptr<BoxMain> copy;
    const void* contents = nullptr;
    const void* options = nullptr;
    quint64 generation = 0;
};
QHash<const BoxUserResponse*, CopySource>& copySources() {
    static QHash<const BoxUserResponse*, CopySource> sources;
    return sources;
}
quint64 g_copyGeneration = 1;

// Whether the copy still stands as a fresh copy of the pooled box would: made from the same item
// lists in this generation, every other field the record carries equal, and nothing of its own
// looked up into it (receiver users or rooms).
bool stillFreshCopy(const BoxUserResponse& response, const BoxMain& copy, const BoxMain& pooled) {
    // A response without an entry counts as not fresh, so losing the record only costs a new copy.
    // A field added to BoxMain that lists can show must be added to the comparison below, or a
    // change in it would leave the old copy standing.
    const auto source = copySources().constFind(&response);
    if (source == copySources().constEnd() || source->copy.lock().get() != &copy ||
        source->generation != g_copyGeneration || source->contents != pooled.contents.get() ||
        source->options != pooled.options.get() || !copy.contents || !pooled.contents ||
        copy.contents->size() != pooled.contents->size() || !copy.receivers || !pooled.receivers)
        return false;
    const BoxReciversObject& cr = *copy.receivers;
    const BoxReciversObject& pr = *pooled.receivers;
    return copy.boxcode == pooled.boxcode && copy.groupcode == pooled.groupcode && copy.usercode == pooled.usercode &&
           copy.type == pooled.type && copy.title == pooled.title && copy.tags == pooled.tags &&
           copy.desc == pooled.desc && copy.status == pooled.status && copy.insertdate == pooled.insertdate &&
           copy.moditydate == pooled.moditydate && copy.del_yn == pooled.del_yn &&
           copy.hasApproval == pooled.hasApproval && copy.approvalSequence == pooled.approvalSequence &&
           copy.forwardSequence == pooled.forwardSequence && copy.approvalInfo == pooled.approvalInfo &&
           cr.groupcode == pr.groupcode && cr.boxcode == pr.boxcode && cr.userlist == pr.userlist &&
           cr.roomlist == pr.roomlist && cr.users.isEmpty() && cr.rooms.isEmpty() && pr.users.isEmpty() &&
           pr.rooms.isEmpty() && sameCanvas(copy.canvas, pooled.canvas);
}

// The response's parent taken anew, as `BoxUserResponse::getCopiedParent` does: a deep copy of the
// pooled box with its responses from the pool, kept as the response's parent. The copy of an earlier
// build stands while it is still what a new one would be, so that an unchanged box is not written
// out and read back on every build.
BoxMainPtr copiedParent(BoxUserResponse& response, const BoxMain& pooled, const BoxPoolResponses& responses) {
    // Returns null when the box can't be read back from its JSON; the response then keeps whatever
    // copy it had, and the caller lists no card.
    if (!response.copiedParentBox || !stillFreshCopy(response, *response.copiedParentBox, pooled)) {
        std::optional<BoxMain> copy = BoxMain::fromJson(pooled.toJson());
        if (!copy)
            return nullptr;
        response.copiedParentBox = std::make_shared<BoxMain>(std::move(*copy));
        QHash<const BoxUserResponse*, CopySource>& sources = copySources();
        // Entries of responses that have gone never match again (their copy is gone with them).
        if (sources.size() > 4 * std::max<qsizetype>(1024, BOX_INTERFACE_INSTANCE.userRCVBoxPool.size()))
            sources.clear();
        sources.insert(&response, {response.copiedParentBox, pooled.contents.get(), pooled.options.get(), g_copyGeneration});
    }
    // Set even on a kept copy, since the received pool can change while the box itself does not.
    response.copiedParentBox->responseList = responses.of(*response.copiedParentBox);
    response.parentBox = response.copiedParentBox;
    return response.copiedParentBox;
}

} // namespace

// Copies nothing itself: every recorded generation stops matching, so each copy is replaced when
// the received list is next built.
void boxListRenewCopies() { ++g_copyGeneration; }

// The owner is looked up only when the title doesn't match, and an empty query skips both tests.
bool boxListMatches(const QString& query, const BoxMain& box) {
    if (query.isEmpty())
        return true;
    return textMatches(query, box.title) || textMatches(query, ownerName(box));
}

// The prefix keeps the two kinds apart: box code 7 is "r:7" as a received message and "b:7" as a
// box, so a card state is never shared between them. The response wins if both are set, and an
// entry with neither has an empty key.
QString BoxListEntry::key() const {
    if (response)
        return QStringLiteral("r:") + response->boxcode;
    return box ? QStringLiteral("b:") + box->boxcode : QString();
}

QList<BoxListEntry> boxListSent(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query) {
    QList<BoxListEntry> out;
    QSet<QString> seen;
    for (const BoxMainPtr& box : store.getSorteduserBoxPool()) {
        if (!box || box->groupcode != me.groupcode || !isMine(me, box->usercode) || box->del_yn != kN)
            continue;
        if (!boxListMatches(query, *box))
            continue;
        if (seen.contains(box->boxcode))
            continue;
        // Marked before the type is tested, so the first matching box of a code decides alone; a
        // later one with the same code isn't listed even if this one has another type.
        seen.insert(box->boxcode);
        if (box->type == QLatin1String("BOXMESSAGE") || box->type == QLatin1String("FORM_BOXMESSAGE"))
            out << BoxListEntry{box, nullptr};
    }
    return out;
}

// Checks each response against its pooled parent first and copies the parent only for those that
// pass, because the copy is the costly step. Messages are listed by their response, forms by the
// copied box.
QList<BoxListEntry> boxListReceived(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query,
                                    bool phone) {
    QList<BoxListEntry> out;
    QSet<QString> seen;
    QSet<const BoxUserResponse*> taken;
    // The first pooled box of each code, as the parent look-up finds it: one pass over the pool
    // instead of one per response.
    QHash<QString, BoxMainPtr> pooled;
    pooled.reserve(store.userBoxPool.size());
    for (const BoxMainPtr& box : std::as_const(store.userBoxPool))
        if (box && !pooled.contains(box->boxcode))
            pooled.insert(box->boxcode, box);
    const QList<BoxUserResponsePtr>& received = store.getSorteduserRCVBoxPool();
    const BoxPoolResponses responses(received);
    for (const BoxUserResponsePtr& r : received) {
        if (!r || r->groupcode != me.groupcode || r->usercode != me.usercode)
            continue;
        // An earlier build left parentBox pointing at the copy. Pointing it back to the pooled box
        // makes the deletion and query tests below see current data.
        if (const auto found = pooled.constFind(r->boxcode); found != pooled.constEnd())
            r->parentBox = *found;
        const BoxMainPtr parent = r->parentBox.lock();
        if (!parent || parent->del_yn != kN)
            continue;
        if (taken.contains(r.get()))
            continue;
        taken.insert(r.get());
        if (!boxListMatches(query, *parent))
            continue;
        if (seen.contains(r->boxcode))
            continue;
        seen.insert(r->boxcode);
        const auto found = pooled.constFind(r->boxcode);
        // A parent known only through the response's old pointer gets this far but is not listed,
        // because a copy is made only from a pooled box.
        const BoxMainPtr copy = found == pooled.constEnd() ? nullptr : copiedParent(*r, **found, responses);
        if (!copy)
            continue;
        const QString& type = copy->type;
        // RCV_FORM_BOXMESSAGE changes sides with the device: on the phone it is a message and the
        // entry carries the response, on the desktop it is a form and the entry carries the copied
        // box.
        const bool message = type == QLatin1String("BOXMESSAGE") || type == QLatin1String("RCV_BOXMESSAGE") ||
                             (phone && type == QLatin1String("RCV_FORM_BOXMESSAGE"));
        const bool form = type == QLatin1String("FORM_BOXMESSAGE") ||
                          (!phone && type == QLatin1String("RCV_FORM_BOXMESSAGE"));
        if (message)
            out << BoxListEntry{nullptr, r};
        else if (form && !isMine(me, copy->usercode))
            out << BoxListEntry{copy, nullptr};
    }
    return out;
}

// User types other than "1", "2" and "3" get four empty sections.
BoxDocumentSections boxDocumentSections(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query) {
    BoxDocumentSections s;
    const bool staff = me.usertype == QLatin1String("1");
    const bool member = staff || me.usertype == QLatin1String("2") || me.usertype == QLatin1String("3");
    if (!member)
        return s;
    // One card per code: the cards are kept by it.
    QSet<QString> seen;
    for (const BoxMainPtr& box : store.getSorteduserBoxPool()) {
        if (!box || box->groupcode != me.groupcode || box->del_yn != kN)
            continue;
        // Other people's boxes pass only with PUBLIC in their type, which covers both PUBLIC and
        // PUBLIC_FORM.
        if (!isMine(me, box->usercode) && !box->type.contains(QLatin1String("PUBLIC")))
            continue;
        if (!boxListMatches(query, *box) || seen.contains(box->boxcode))
            continue;
        seen.insert(box->boxcode);
        const BoxListEntry e{box, nullptr};
        // A PUBLIC box needs user type "1": for types "2" and "3" it lands in no section, even
        // when it is their own. Types without a branch, such as the message types, are dropped as
        // well.
        if (box->type == QLatin1String("PRIVATE"))
            s.my << e;
        else if (box->type == QLatin1String("PUBLIC") && staff)
            s.ours << e;
        else if (box->type == QLatin1String("PUBLIC_FORM"))
            s.ourForms << e;
        else if (box->type == QLatin1String("PRIVATE_FORM"))
            s.myForms << e;
    }
    return s;
}

// The kind "BOXMESSAGE" gathers several message types; any other kind must equal the box's type
// exactly.
QList<BoxListEntry> boxPhoneSection(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& kind,
                                    const QString& query) {
    QList<BoxListEntry> out;
    QSet<QString> seen;
    const bool messages = kind == QLatin1String("BOXMESSAGE");
    // The user's own boxes only in the private sections, as on the desktop.
    const bool ownOnly = messages || kind == QLatin1String("PRIVATE") || kind == QLatin1String("PRIVATE_FORM");
    for (const BoxMainPtr& box : store.getSorteduserBoxPool()) {
        if (!box || box->groupcode != me.groupcode || box->del_yn != kN)
            continue;
        if (ownOnly && !isMine(me, box->usercode))
            continue;
        if (!messages && box->type != kind)
            continue;
        if (!boxListMatches(query, *box) || seen.contains(box->boxcode))
            continue;
        seen.insert(box->boxcode);
        if (!messages) {
            out << BoxListEntry{box, nullptr};
            continue;
        }
        if (box->type == QLatin1String("BOXMESSAGE") || box->type == QLatin1String("RCV_BOXMESSAGE")) {
            // Written to the shared box object, not to a copy, so whoever holds this box sees the
            // new type from here on.
            box->type = QStringLiteral("BOXMESSAGE");
            out << BoxListEntry{box, nullptr};
        } else if (box->type == QLatin1String("FORM_BOXMESSAGE")) {
            out << BoxListEntry{box, nullptr};
        }
    }
    return out;
}

// Also refills the receivers' rooms from their room codes, skipping codes with no chat or room
// data. If the box is a response's copied parent, rooms filled here make stillFreshCopy refuse it,
// and the next build copies it anew.
QStringList boxReceiverTabLabels(BoxMain& box) {
    QStringList labels;
    if (!box.receivers)
        return labels;
    BoxReciversObject& rcv = *box.receivers;
    // Without this, each further call would append the same rooms again.
    rcv.rooms.clear();
    bool publicRoom = false;
    bool personalRoom = false;
    for (const QString& code : rcv.roomlist) {
        const VopaChatDataPtr chat = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(code);
        if (!chat)
            continue;
        const RoomMainPtr room = chat->getRoomInfo();
        if (!room)
            continue;
        rcv.rooms << room;
        publicRoom = publicRoom || room->roomType == QLatin1String("1");
        personalRoom = personalRoom || room->roomType == QLatin1String("2");
    }
    // Labels come in a fixed order and once each: two rooms of type "1" and one user give
    // public_chatlist, then friend.
    if (publicRoom)
        labels << getLocalizedLabel(QStringLiteral("public_chatlist"));
    if (personalRoom)
        labels << getLocalizedLabel(QStringLiteral("personal_chatlist"));
    if (!rcv.userlist.isEmpty() || !rcv.users.isEmpty())
        labels << getLocalizedLabel(QStringLiteral("friend"));
    return labels;
}

QStringList boxDefaultTreeTabLabels() {
    return {getLocalizedLabel(QStringLiteral("public_chatlist")), getLocalizedLabel(QStringLiteral("personal_chatlist")),
            getLocalizedLabel(QStringLiteral("friend"))};
}

// Position 0 gives kBoxScaleMin and kBoxScaleSteps gives kBoxScaleMax, with even steps between;
// positions outside are clamped first.
double boxSliderScale(int position) {
    const int p = std::clamp(position, 0, kBoxScaleSteps);
    return kBoxScaleMin + (kBoxScaleMax - kBoxScaleMin) * p / kBoxScaleSteps;
}

// Inverse of boxSliderScale. Rounding matters: a position that comes back as 6.9999 through
// floating-point error must give 7, where truncation would give 6.
int boxSliderPosition(double scale) {
    const double p = (scale - kBoxScaleMin) / (kBoxScaleMax - kBoxScaleMin) * kBoxScaleSteps;
    return std::clamp(int(std::lround(p)), 0, kBoxScaleSteps);
}

// Titles grow with the cards but never shrink below 13: scale 0.5 gives 13, 2 gives 26, and
// anything from 3 up gives 39.
double boxSectionTitleSize(double cardScale) { return 13.0 * std::clamp(cardScale, 1.0, 3.0); }

// A 360 wide screen gives 328 and a 422 wide one gives 390, but at 430 the remaining 398 is over
// the limit and the card drops to 358.
double boxPhoneCardWidth(double screenWidth) {
    const double w = screenWidth - 32;
    return w > 390 ? 358 : w;
}

const QList<double>& boxPhoneScaleSteps() {
    static const QList<double> steps{0.25, 0.333, 0.5, 1.0};
    return steps;
}

int boxPhoneScalePosition(double scale) {
    const QList<double>& steps = boxPhoneScaleSteps();
    for (qsizetype i = 0; i < steps.size(); ++i)
        if (steps[i] == scale)
            return int(i);
    return int(steps.size() - 1);
}

QString boxMessageEmptyText() {
    return QStringLiteral("박스 메시지로 응답 수신 확인을 편리하게.\n 아직 보내고 받은 박스가 없습니다.");
}

QString boxDocumentEmptyText(bool formTab) {
    return formTab ? QStringLiteral("박스문서를 공유 서식으로 지정하면\n모두 함께 사용하는 입력 서식을 만들 수 있어요.")
                   : QStringLiteral("아직 만든 박스가 없습니다.\n박스 문서를 만들어보세요.");
}
