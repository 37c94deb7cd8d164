/*
 * Fetches school meals and timetables from the server and turns the replies into JSON rows under
 * fixed keys, and also writes back the pictures of a meal. Each call builds its form request under
 * a CallSpec naming the operation, awaits the reply, then copies chosen members of its items into
 * new rows. The meal reader is the strict one: it decodes members that arrive as JSON inside text
 * and rejects the whole meal if one of them fails. A rejected item is logged with its position and
 * skipped, so callers see a shorter list and not an error.
 */
#include "lib_data/http_helpers/http_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

using namespace vopa_http;

namespace {

// Why a meal item could not be read; reaches the log of the school-life page.
struct ShapeError {
    // Filled just before a reader returns nullopt and left untouched on success, so it has meaning
    // only after a failure.
    QString what;
};

// Copies the member without checking its kind. An absent member becomes JSON null, so the key
// still appears in the finished row, and a reader of that row cannot tell absent from null.
ojson asCame(const ojson& item, const char* key) {
    const ojson* v = member(item, key);
    return v ? *v : ojson();
}

// Reads a member whose value is itself JSON written as text: the text "{\"a\":1}" yields a map
// with a = 1, while a plain map under the same key is refused. The decoded value may be of any
// JSON kind, so a caller that needs a list or a map has to check that itself.
std::optional<ojson> decodeTextMember(const ojson& item, const char* key, ShapeError& error) {
    const ojson* v = member(item, key);
    if (!v || !v->is_string()) {
        error.what = QString::fromUtf8("%1 is not a JSON text").arg(QLatin1String(key));
        return std::nullopt;
    }
    std::optional<ojson> decoded = parseJson(QByteArray::fromStdString(v->get<std::string>()));
    if (!decoded)
        error.what = QString::fromUtf8("%1: FormatException").arg(QLatin1String(key));
    return decoded;
}

// The picture, file and link lists: the empty text or a missing member is an empty list; otherwise
// a JSON text of a list whose every element is a map.
std::optional<ojson> mapList(const ojson& item, const char* key, ShapeError& error) {
    const ojson* v = member(item, key);
    // These cases must be settled before decodeTextMember, which refuses a missing or null member.
    // A value of another kind, such as the number 5, passes this test and is refused there.
    if (!v || v->is_null() || (v->is_string() && v->get<std::string>().empty()))
        return ojson::array();
    std::optional<ojson> decoded = decodeTextMember(item, key, error);
    if (!decoded)
        return std::nullopt;
    // Valid JSON text may still hold a map or a number, so the kind is checked before the elements
    // are walked.
    if (!decoded->is_array()) {
        error.what = QString::fromUtf8("Invalid item type");
        return std::nullopt;
    }
    // One wrong element spoils the list: a text of [{\"a\":1},2] fails on the 2, the map before it
    // is not kept, and mealArticle then rejects the meal.
    for (const ojson& element : *decoded)
        if (!element.is_object()) {
            error.what = QString::fromUtf8("Invalid item type");
            return std::nullopt;
        }
    return decoded;
}

// Unlike the lists read by mapList, the reactions arrive as a real JSON array. What may be text is
// the emotioninfo inside a reaction, which is decoded in place.
std::optional<ojson> reactions(const ojson& item, ShapeError& error) {
    const ojson* v = member(item, "emotion");
    // A meal without reactions is normal and gives an empty list, not an error.
    if (!v || v->is_null() || (v->is_string() && v->get<std::string>().empty()))
        return ojson::array();
    if (!v->is_array()) {
        error.what = QString::fromUtf8("emotion is not a list");
        return std::nullopt;
    }
    ojson out = ojson::array();
    for (const ojson& reaction : *v) {
        if (!reaction.is_object()) {
            error.what = QString::fromUtf8("Invalid item type");
            return std::nullopt;
        }
        // The reply is const, so the decoded emotioninfo goes into a copy; the reaction's other
        // members travel along unchanged.
        ojson copy = reaction;
        // An emotioninfo that is missing or already decoded is left as it is; text that cannot be
        // parsed fails the whole list of reactions.
        if (const ojson* info = member(reaction, "emotioninfo"); info && info->is_string()) {
            std::optional<ojson> decoded = parseJson(QByteArray::fromStdString(info->get<std::string>()));
            if (!decoded) {
                error.what = QString::fromUtf8("emotioninfo: FormatException");
                return std::nullopt;
            }
            copy["emotioninfo"] = *decoded;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// Builds the row from scratch, so a member of the reply not named here does not reach the caller.
// Fields are read in order and the first failure ends the work, which means error.what describes
// the first bad member even when several are bad.
std::optional<ojson> mealArticle(const ojson& item, ShapeError& error) {
    if (!item.is_object()) {
        error.what = QString::fromUtf8("Invalid item type");
        return std::nullopt;
    }
    ojson out = ojson::object();
    for (const char* key : {"meal_articlecode", "groupcode", "usercode", "description", "mealcode"})
        out[key] = toStd(memberText(item, key));
    // These two have no empty default: a missing or null member rejects the meal, in contrast to
    // the picture, file and link lists further down.
    for (const char* key : {"override_menu", "override_org"}) {
        std::optional<ojson> decoded = decodeTextMember(item, key, error);
        if (!decoded)
            return std::nullopt;
        out[key] = std::move(*decoded);
    }
    // Passed on undecoded, whatever its kind, although the override members around it are decoded.
    out["override_cal"] = asCame(item, "override_cal");
    std::optional<ojson> nut = decodeTextMember(item, "override_nut", error);
    if (!nut)
        return std::nullopt;
    out["override_nut"] = std::move(*nut);
    for (const char* key : {"override_images", "override_files", "override_links"}) {
        std::optional<ojson> list = mapList(item, key, error);
        if (!list)
            return std::nullopt;
        out[key] = std::move(*list);
    }
    std::optional<ojson> emotion = reactions(item, error);
    if (!emotion)
        return std::nullopt;
    out["emotion"] = std::move(*emotion);
    // None of these can reject the meal; an absent one is stored as null.
    for (const char* key : {"tags", "state", "insertdate", "modifydate"})
        out[key] = asCame(item, key);
    return out;
}

// The items of a {groupcode, <list>} reply when it names the asked group and holds items.
const ojson* itemsForGroup(const ojson& reply, const QString& groupcode, const char* listKey) {
    // A reply for another group counts as no reply, so its items cannot be shown under the asked
    // group.
    if (!reply.is_object() || memberText(reply, "groupcode") != groupcode)
        return nullptr;
    const ojson* items = member(reply, listKey);
    // The pointer leads into reply, so the caller must keep the reply alive while it walks the
    // items. An empty list gives nullptr as well, which leaves callers a single test for having
    // nothing to read.
    return items && items->is_array() && !items->empty() ? items : nullptr;
}

} // namespace

// Returns one row per readable meal of the given day. The result is an empty list when the reply
// cannot be had, names another group or holds no meals, and the caller cannot tell these cases
// apart. Only the calendar day of datetime is sent, with month and day padded to two digits, so 7
// March ends in 0307.
QCoro::Task<QList<ojson>> HttpHelper::getMealArticles(QString usercode, QString groupcode, QDateTime datetime) const {
    CallSpec s{QString::fromUtf8("getMealArticles")};
    HttpSendRequest req = formCall(QString::fromUtf8("get_meal_articles_v2"),
                                   {{"sendercode", HttpHelperHost::instance().signedInUserCode()},
                                    {"usercode", usercode},
                                    {"groupcode", groupcode},
                                    {"datetime", datetime.toString(QString::fromUtf8("yyyyMMdd"))},
                                    {"modifydate", ""}},
                                   s);
    // Must stay a local of this coroutine until the loop ends, because items points into it.
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    QList<ojson> out;
    const ojson* items = json ? itemsForGroup(*json, groupcode, "meal_articles") : nullptr;
    if (!items)
        co_return out;
    // A meal the reader rejects is left out; the day's other meals still show.
    size_t index = 0;
    for (const ojson& item : *items) {
        // A new one for each item, so a reason from an earlier meal cannot turn up in the log of a
        // later one.
        ShapeError error;
        std::optional<ojson> article = mealArticle(item, error);
        if (article)
            out.append(std::move(*article));
        else
            logSkippedItem(s, index, item, error.what);
        // Counts rejected items too, so the logged index is the item's position in the reply and
        // not in out.
        ++index;
    }
    co_return out;
}

// Sends a modify request in which the pictures are the one override with content; the other
// override fields and the description go out empty. The usercode "0" is answered with an empty
// list before a request is built.
QCoro::Task<QList<ojson>> HttpHelper::setMealArticle(QString groupcode, QString usercode, QString mealcode,
                                                     QString articlecode, QString override_images) const {
    if (usercode == QLatin1String("0"))
        co_return QList<ojson>{};
    CallSpec s{QString::fromUtf8("setMealArticle")};
    HttpSendRequest req = formCall(QString::fromUtf8("set_meal_article"),
                                   {{"method", "modify"},
                                    {"editor", HttpHelperHost::instance().signedInUserCode()},
                                    {"usercode", usercode},
                                    {"articlecode", articlecode},
                                    {"groupcode", groupcode},
                                    {"mealcode", mealcode},
                                    {"description", ""},
                                    {"override_menu", ""},
                                    {"override_org", ""},
                                    {"override_cal", ""},
                                    {"override_nut", ""},
                                    {"override_images", override_images},
                                    {"override_files", ""},
                                    {"override_links", ""},
                                    {"tag", ""},
                                    {"state", "Y"}},
                                   s);
    const QList<ojson> items = co_await callMaps(m_client, std::move(req), s);
    QList<ojson> out;
    for (const ojson& item : items) {
        // A row whose articlecode is the text "0" is not passed on to the caller.
        const ojson* code = member(item, "articlecode");
        if (code && code->is_string() && code->get<std::string>() == "0")
            continue;
        ojson row = ojson::object();
        row["message"] = asCame(item, "message");
        for (const char* key : {"articlecode", "usercode", "groupcode", "mealcode"})
            row[key] = toStd(memberText(item, key));
        // Copied as they came: override_menu and its neighbours are not decoded here, so a caller
        // cannot treat these rows like those of getMealArticles. The code is also under
        // articlecode here and under meal_articlecode there.
        for (const char* key : {"description", "override_menu", "override_org", "override_cal", "override_nut",
                                "override_images", "override_files", "override_links", "tags", "state", "modifydate"})
            row[key] = asCame(item, key);
        out.append(std::move(row));
    }
    co_return out;
}

// Follows the same path as getMealArticles, but no member holds nested JSON that must be decoded,
// so an item is skipped only when it is not a map.
QCoro::Task<QList<ojson>> HttpHelper::getTimetables(QString usercode, QString groupcode, QString schoolyear,
                                                    QString datetime) const {
    CallSpec s{QString::fromUtf8("getTimetables")};
    HttpSendRequest req = formCall(QString::fromUtf8("get_timetables"),
                                   {{"sendercode", HttpHelperHost::instance().signedInUserCode()},
                                    {"usercode", usercode},
                                    {"groupcode", groupcode},
                                    {"schoolyear", schoolyear},
                                    {"datetime", plusNineHours(datetime)},
                                    {"modifydate", ""}},
                                   s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    QList<ojson> out;
    const ojson* items = json ? itemsForGroup(*json, groupcode, "time_tables") : nullptr;
    if (!items)
        co_return out;
    size_t index = 0;
    for (const ojson& item : *items) {
        if (!item.is_object()) {
            // The index is raised here because continue jumps past the increment below; either way
            // it moves by one per item.
            logSkippedItem(s, index++, item, QString::fromUtf8("Invalid item type"));
            continue;
        }
        ++index;
        ojson row = ojson::object();
        for (const char* key : {"time_table_code", "groupcode", "school_year", "sem", "all_ti_ymd", "grade", "class_n",
                                "dept", "subject", "per", "day_night", "week"})
            row[key] = toStd(memberText(item, key));
        for (const char* key : {"tags", "state", "insertdate", "modifydate"})
            row[key] = asCame(item, key);
        out.append(std::move(row));
    }
    co_return out;
}

// Yields at most one row: the decoded context of the first item. Further items are ignored.
QCoro::Task<QList<ojson>> HttpHelper::getTeacherTimetables(QString usercode, QString groupcode, QString schoolyear) const {
    CallSpec s{QString::fromUtf8("getTeacherTimetables")};
    HttpSendRequest req = formCall(QString::fromUtf8("get_teachertimetables"),
                                   {{"sendercode", HttpHelperHost::instance().signedInUserCode()},
                                    {"method", "request"},
                                    {"usercode", usercode},
                                    {"groupcode", groupcode},
                                    {"schoolyear", schoolyear},
                                    {"sem", "1"},
                                    {"datetime", ""},
                                    {"modifydate", ""}},
                                   s);
    const QList<ojson> items = co_await callMaps(m_client, std::move(req), s);
    if (items.isEmpty())
        co_return QList<ojson>{};
    ShapeError error;
    const std::optional<ojson> context = decodeTextMember(items.front(), "context", error);
    if (!context || !context->is_object()) {
        // decodeTextMember fills error.what only when it fails. A context that decoded to
        // something other than a map therefore needs its own message.
        logShapeError(s, context ? QString::fromUtf8("context is not a map") : error.what);
        co_return QList<ojson>{};
    }
    co_return QList<ojson>{dynamicToMapData(*context)};
}

// Copies the top-level members into a new map, with nested values taken over as they are. A value
// that is not a map gives an empty map, not an error.
ojson HttpHelper::dynamicToMapData(const ojson& value) {
    ojson out = ojson::object();
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out[it.key()] = it.value();
    return out;
}
