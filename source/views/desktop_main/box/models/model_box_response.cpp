/*
 * Converts a box response between its record form and JSON, and merges one response into another.
 * Reading is strict where a wrong value would mislead later code: a bad list, status or date
 * rejects the whole record with a debug line. The moving reader lifts the two lists out, lets the
 * copying reader check the remainder, and then puts the lists in, so both accept the same input.
 * The lists sit behind shared pointers, so a merge passes them on without copying.
 */
#include "views/desktop_main/box/models/model_box_response.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "views/desktop_main/box/models/box_json.h"

using namespace box_json;
using model_json::codeOf;
using model_json::find;
using model_json::fromUtf8;
using model_json::textOf;
using model_json::toUtf8;

namespace {

const QString kNull = QStringLiteral("null");

// Logs and returns the empty result in one step, so each check can leave at once and a rejected
// record gives one line, for its first fault.
std::optional<BoxUserResponse> failed(const char* what) {
    zorvDebugPrint(QStringLiteral("BoxUserResponse.fromJson() error: ") + QLatin1String(what));
    return std::nullopt;
}

// Absent, null and the empty text give an empty list; otherwise a list of maps or a JSON text of one.
bool readEntries(const Json& json, const char* key, BoxJsonListPtr& out) {
    const Json* v = find(json, key);
    if (model_json::absentOrNull(v) || (v->is_string() && v->get_ref<const std::string&>().empty())) {
        out = makeBoxJsonList();
        return true;
    }
    std::optional<Json> list = listOrListText(*v);
    // One element that is not a map rejects the whole list; nothing is dropped silently.
    if (!list || !allMaps(*list))
        return false;
    out = makeBoxJsonList(std::move(*list));
    return true;
}

} // namespace

std::optional<BoxUserResponse> BoxUserResponse::fromJson(const Json& json) {
    if (!json.is_object())
        return failed("not a map");
    BoxUserResponse r;
    if (!readEntries(json, "response", r.response))
        return failed("response");
    if (!readEntries(json, "sketch", r.sketch))
        return failed("sketch");
    r.rescode = codeOf(json, "rescode", kNull);
    r.groupcode = codeOf(json, "groupcode", kNull);
    r.boxcode = codeOf(json, "boxcode", kNull);
    r.sendercode = codeOf(json, "sendercode", kNull);
    r.usercode = codeOf(json, "usercode", kNull);
    r.del_yn = codeOf(json, "del_yn", kNull);
    const Json* status = find(json, "status");
    // Unlike the codes above, the status has no fallback text, so a missing one rejects the
    // record.
    if (!status || !status->is_string())
        return failed("status is not a text");
    r.status = fromUtf8(status->get_ref<const std::string&>());
    if (!readRecordDate(json, "insertdate", r.insertdate) || !readRecordDate(json, "moditydate", r.moditydate))
        return failed("insertdate or moditydate is not a date");
    return r;
}

std::optional<BoxUserResponse> BoxUserResponse::fromJson(Json&& json) {
    // Lists are moved out and read from an empty stand-in, which reads the same.
    Json lists[2];
    const char* keys[2] = {"response", "sketch"};
    // Only a list that would pass the check is taken out. Anything else, such as a JSON text or a
    // list with a wrong element, stays in place for the copying reader to judge.
    if (json.is_object())
        for (int i = 0; i < 2; ++i)
            if (const auto it = json.find(keys[i]); it != json.end() && it->is_array() && allMaps(*it)) {
                lists[i] = std::move(*it);
                *it = Json::array();
            }
    // The cast picks the const overload; without it this function would call itself without end.
    std::optional<BoxUserResponse> r = fromJson(static_cast<const Json&>(json));
    if (r) {
        // An entry of lists that was never filled is still JSON null, so is_array tells whether
        // that list was moved out. If the read failed, the caller's JSON has lost its lists all
        // the same.
        if (lists[0].is_array())
            r->response = makeBoxJsonList(std::move(lists[0]));
        if (lists[1].is_array())
            r->sketch = makeBoxJsonList(std::move(lists[1]));
    }
    return r;
}

Json BoxUserResponse::toJson() const {
    Json m = newMap(11);
    append(m, "rescode", toUtf8(rescode));
    append(m, "groupcode", toUtf8(groupcode));
    append(m, "sendercode", toUtf8(sendercode));
    append(m, "boxcode", toUtf8(boxcode));
    append(m, "usercode", toUtf8(usercode));
    // A null list pointer is written as an empty list, which readEntries accepts again.
    append(m, "response", response ? *response : Json::array());
    append(m, "sketch", sketch ? *sketch : Json::array());
    append(m, "status", toUtf8(status));
    append(m, "insertdate", toUtf8(insertdate.toUtcText()));
    append(m, "moditydate", toUtf8(moditydate.toUtcText()));
    append(m, "del_yn", toUtf8(del_yn));
    return m;
}

// The status stays empty, and del_yn keeps its default "N", so the new response counts as live.
BoxUserResponse BoxUserResponse::reset(const QString& rescode, const QString& groupcode, const QString& sendercode,
                                       const QString& usercode, const QString& boxcode) {
    BoxUserResponse r;
    r.rescode = rescode;
    r.groupcode = groupcode;
    r.sendercode = sendercode;
    r.usercode = usercode;
    r.boxcode = boxcode;
    r.insertdate = RecordTime::now();
    // Copied from insertdate, since a second call to now() could give a slightly later time.
    r.moditydate = r.insertdate;
    return r;
}

void BoxUserResponse::setData(const BoxUserResponse& other) {
    usercode = other.usercode;
    // Only the pointers are copied, so both responses then share one list and a change made in
    // place through either shows in both. The user code is taken over too; rescode, groupcode,
    // boxcode and sendercode stay.
    response = other.response;
    sketch = other.sketch;
    status = other.status;
    insertdate = other.insertdate;
    moditydate = other.moditydate;
    del_yn = other.del_yn;
}

QList<Json> BoxUserResponse::getSketchData(int pageNumber) const {
    QList<Json> out;
    if (!sketch)
        return out;
    // Pages are compared as text: for page 2 both 2 and "2" match.
    const QString page = QString::number(pageNumber);
    for (const Json& entry : *sketch) {
        const Json* images = find(entry, "content_data");
        if (!images || !images->is_array() || images->empty())
            continue;
        for (const Json& image : *images) {
            const Json* index = find(image, "pageindex");
            // A page index stored as text matches as well as one stored as a number.
            if (index && textOf(*index) == page) {
                const Json* user = find(entry, "usercode");
                Json item = newMap(2);
                // An entry without a user code still gives an item, with null in its place.
                append(item, "usercode", user ? *user : Json());
                append(item, "sketch_information", image);
                out.append(std::move(item));
                // Only the first image of that page counts for each entry, so an entry adds at
                // most one item.
                break;
            }
        }
    }
    return out;
}
