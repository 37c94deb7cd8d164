// The state a box's responses give it: the overall status, one user's status and responses, and the
// approval state.
#include "views/desktop_main/box/models/model_box_main.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_json.h"
#include "views/desktop_main/box/models/box_json.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <algorithm>

using namespace box_json;
using model_json::find;
using model_json::fromUtf8;
using model_json::toUtf8;

namespace {

// The fallback "0" means that, with nobody signed in, getApprovalInfo normally finds no response
// or approval of one's own.
QString signedInCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QStringLiteral("0");
}

bool readTexts(const Json& json, const char* key, QStringList& out) {
    const Json* v = find(json, key);
    if (!v || !v->is_array())
        return false;
    // On a wrong element, out keeps the texts read so far, so the caller must drop it when this
    // returns false.
    out.clear();
    for (const Json& item : *v) {
        if (!item.is_string())
            return false;
        out.append(fromUtf8(item.get_ref<const std::string&>()));
    }
    return true;
}

// Leaves out untouched when the key is missing or its value is not an integer.
bool readInteger(const Json& json, const char* key, std::int64_t& out) {
    const Json* v = find(json, key);
    const std::optional<std::int64_t> n = v ? integerOf(*v) : std::nullopt;
    if (!n)
        return false;
    out = *n;
    return true;
}

bool readString(const Json& json, const char* key, QString& out) {
    const Json* v = find(json, key);
    if (!v || !v->is_string())
        return false;
    out = fromUtf8(v->get_ref<const std::string&>());
    return true;
}

bool readBool(const Json& json, const char* key, bool& out) {
    const Json* v = find(json, key);
    if (!v || !v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

// Takes its own copy of the list, so the caller's order is not disturbed. The sort is stable:
// responses with equal dates keep their order.
QList<BoxUserResponsePtr> newestFirst(QList<BoxUserResponsePtr> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BoxUserResponsePtr& a, const BoxUserResponsePtr& b) { return a->moditydate > b->moditydate; });
    return list;
}

bool isApprovalItem(const Json& item) {
    const Json* type = find(item, "type");
    return type && type->is_string() && type->get_ref<const std::string&>() == "approval";
}

} // namespace

std::optional<ApprovalInfo> ApprovalInfo::fromJson(const Json& json) {
    ApprovalInfo a;
    // Each key is required, and the first one that is missing or of the wrong kind rejects the
    // whole state.
    if (!json.is_object() || !readTexts(json, "approval", a.approval) || !readTexts(json, "forward", a.forward) ||
        !readInteger(json, "approval_count", a.approval_count) ||
        !readInteger(json, "approval_order", a.approval_order) ||
        !readString(json, "approval_status", a.approval_status))
        return std::nullopt;
    // Null is allowed and means that nobody is next, but the key itself must be there.
    const Json* next = find(json, "approval_order_usercode");
    if (!next || !(next->is_null() || next->is_string()))
        return std::nullopt;
    if (next->is_string())
        a.approval_order_usercode = fromUtf8(next->get_ref<const std::string&>());
    if (!readInteger(json, "requset_user_response", a.requset_user_response) ||
        !readInteger(json, "this_user_response", a.this_user_response) ||
        !readString(json, "this_user_response_status", a.this_user_response_status) ||
        !readBool(json, "isapprovaltarget", a.isapprovaltarget) || !readBool(json, "isforwardtarget", a.isforwardtarget))
        return std::nullopt;
    return a;
}

Json ApprovalInfo::toJson() const {
    Json m = newMap(11);
    append(m, "approval", model_json::textListJson(approval));
    append(m, "forward", model_json::textListJson(forward));
    append(m, "approval_count", approval_count);
    append(m, "approval_order", approval_order);
    append(m, "approval_status", toUtf8(approval_status));
    // Written as null when unset instead of being left out, because fromJson requires the key.
    append(m, "approval_order_usercode", approval_order_usercode ? Json(toUtf8(*approval_order_usercode)) : Json());
    append(m, "requset_user_response", requset_user_response);
    append(m, "this_user_response", this_user_response);
    append(m, "this_user_response_status", toUtf8(this_user_response_status));
    append(m, "isapprovaltarget", isapprovaltarget);
    append(m, "isforwardtarget", isforwardtarget);
    return m;
}

QString BoxMain::getStatus() const {
    const QString done = QStringLiteral("DONE");
    const QString working = QStringLiteral("WORKING");
    // An approval box is judged by its own status alone, and its responses are not looked at. An
    // unset status counts as working.
    if (hasApproval) {
        const QString s = status.value_or(QString());
        return s == QLatin1String("APPROVED") || s == done || s == QLatin1String("REJECTED") ? done : working;
    }
    // One unfinished response is enough for WORKING: DONE and REJECT together give DONE, while
    // DONE and UNREAD give WORKING. With no responses the result is DONE. Responses say REJECT
    // where an approval box says REJECTED.
    for (const BoxUserResponsePtr& r : responseList)
        if (r && r->status != done && r->status != QLatin1String("REJECT"))
            return working;
    return done;
}

QString BoxMain::getStatusByUser(const QString& usercode) const {
    // Takes the first match in list order, which need not be the newest; getResponsesByUserCode
    // sorts by date.
    for (const BoxUserResponsePtr& r : responseList)
        if (r && r->usercode == usercode)
            return r->status;
    return QStringLiteral("UNREAD");
}

QList<BoxUserResponsePtr> BoxMain::getResponsesByUserCode(const QString& usercode) const {
    QList<BoxUserResponsePtr> out;
    for (const BoxUserResponsePtr& r : responseList)
        if (r && r->usercode == usercode)
            out.append(r);
    return newestFirst(std::move(out));
}

BoxUserResponsePtr BoxMain::getResponseByresCode(const QString& rescode) const {
    QList<BoxUserResponsePtr> out;
    for (const BoxUserResponsePtr& r : responseList)
        if (r && r->rescode == rescode)
            out.append(r);
    // Should several responses share the code, the one changed last wins.
    out = newestFirst(std::move(out));
    return out.isEmpty() ? nullptr : out.first();
}

std::optional<ApprovalInfo> BoxMain::getApprovalInfo() {
    if (!hasApproval) {
        // Finding an approval item only raises the flag for later calls; this call still returns
        // nothing and leaves approvalInfo as it was.
        if (contents && std::any_of(contents->begin(), contents->end(), isApprovalItem))
            hasApproval = true;
        return std::nullopt;
    }
    const QString me = signedInCode();
    std::int64_t order = 0;
    // Positions in responseList, with -1 for no such response. ownerAt belongs to the box's own
    // user and mineAt to the signed-in one; they are equal when that is the same person.
    std::int64_t ownerAt = -1;
    std::int64_t mineAt = -1;
    QString mineStatus = QStringLiteral("UNDEFINED");

    // The slotIndexes are the children of the first approval item, in item order.
    std::optional<std::int64_t> approvalIndex;
    QList<std::int64_t> slotIndexes;
    if (contents) {
        for (const Json& item : *contents)
            if (isApprovalItem(item)) {
                const Json* index = find(item, "index");
                // Without an integer index the approval item can have no children, so the slots
                // stay empty and order stays 0.
                approvalIndex = index ? integerOf(*index) : std::nullopt;
                break;
            }
        if (approvalIndex)
            for (const Json& item : *contents) {
                const Json* parent = find(item, "parentindex");
                const Json* index = find(item, "index");
                // approvalIndex holds a value here, so a parent index that is not an integer gives
                // an empty optional and does not match.
                if (parent && integerOf(*parent) == approvalIndex && index && integerOf(*index))
                    slotIndexes.append(*integerOf(*index));
            }
    }
    if (approvalIndex && !slotIndexes.isEmpty()) {
        // Must run before the search below, since the positions found refer to the rebuilt list.
        responsesFromPool();
        // The loop does not stop at a match, so the last response of each user is the one kept.
        for (qsizetype i = 0; i < responseList.size(); ++i) {
            if (responseList[i]->usercode == usercode)
                ownerAt = i;
            if (responseList[i]->usercode == me)
                mineAt = i;
        }
        // Both responses are needed. If either is missing, order stays 0 and the user's status
        // stays UNDEFINED.
        if (ownerAt >= 0 && mineAt >= 0) {
            mineStatus = responseList[mineAt]->status;
            // Progress is read from the box owner's response, which holds the values of all the
            // slots counted here.
            const BoxJsonListPtr& entries = responseList[ownerAt]->response;
            if (entries && !entries->empty())
                for (const std::int64_t slot : std::as_const(slotIndexes)) {
                    // Looks for the slot's first entry by index, because the entries need not be
                    // in slot order.
                    const Json* first = nullptr;
                    for (const Json& entry : *entries) {
                        const Json* index = find(entry, "index");
                        if (index && integerOf(*index) == slot) {
                            first = &entry;
                            break;
                        }
                    }
                    if (!first)
                        continue; // a slot without an entry does not stop the walk
                    const Json* value = find(*first, "value");
                    // The first unfilled slot ends the count. If slot 5 has a value, 6 has no
                    // entry, 7 has a value and 8 is null, order ends at 2.
                    if (model_json::absentOrNull(value))
                        break;
                    ++order;
                }
        }
    }

    ApprovalInfo a;
    a.approval = approvalSequence;
    a.forward = forwardSequence;
    a.approval_count = approvalSequence.size();
    a.approval_order = order;
    // A rejection wins over the count. With three approvers, order 1 gives WORKING and order 3
    // gives DONE; an empty approval sequence gives DONE at once, since 0 is not below 0.
    a.approval_status = status == QStringLiteral("REJECTED") ? QStringLiteral("REJECTED")
                        : order < a.approval_count          ? QStringLiteral("WORKING")
                                                            : QStringLiteral("DONE");
    // The check also keeps the index in range. With order 1 the next user is the second in the
    // sequence; once all have approved, the code stays unset.
    if (order < a.approval_count)
        a.approval_order_usercode = approvalSequence.at(qsizetype(order));
    a.requset_user_response = ownerAt;
    a.this_user_response = mineAt;
    a.this_user_response_status = mineStatus;
    a.isapprovaltarget = approvalSequence.contains(me);
    a.isforwardtarget = forwardSequence.contains(me);
    // Read back through the strict reader, as the state is everywhere else.
    std::optional<ApprovalInfo> read = ApprovalInfo::fromJson(a.toJson());
    // Kept on the box as JSON, and cleared if the strict reader refuses the state, so an earlier
    // result does not linger.
    approvalInfo = read ? std::optional<Json>(read->toJson()) : std::nullopt;
    return read;
}
