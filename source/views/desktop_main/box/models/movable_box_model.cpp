/*
 * Converts input items between their stored JSON map and MovableBoxData, and copies them. Reading
 * goes through an ItemReader whose methods return false for a bad key; the reads are chained with
 * &&, so the first failure ends them and its key is logged. Writing puts out 27 entries, with the
 * colour passing through ColorUtils. Lists sit behind shared pointers, so copyWith hands on the
 * same lists while deepCopy makes separate ones; a caller must pick by whether in-place changes
 * should show in both records.
 */
#include "views/desktop_main/box/models/movable_box_model.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "views/desktop_main/box/models/box_json.h"

using namespace box_json;
using model_json::find;
using model_json::fromUtf8;
using model_json::textOf;
using model_json::toUtf8;

// Each call allocates a separate list, so items built with the default members do not share one.
BoxJsonListPtr makeBoxJsonList() { return std::make_shared<Json>(Json::array()); }
// Parentheses matter here: a braced Json initialiser could wrap the list in another array.
BoxJsonListPtr makeBoxJsonList(Json list) { return std::make_shared<Json>(std::move(list)); }

namespace ColorUtils {

// The mask removes the alpha byte and the width of 6 keeps leading zeros: 0xFF6EA9E6 gives
// "#6EA9E6", and a colour of value 0x0A gives "#00000A".
QString colorToHex(const QColor& color) {
    return QStringLiteral("#%1").arg(color.rgba() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> colorFromString(const QString& text) {
    // The length is taken before the "#" is removed, so both "6EA9E6" and "#6EA9E6" become
    // ff6EA9E6. "#806EA9E6" has nine characters, gets nothing in front and keeps its own alpha of
    // 80.
    QString digits = (text.size() == 6 || text.size() == 7) ? QStringLiteral("ff") : QString();
    QString rest = text;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    digits += rest;
    // Reached only by an empty text or a lone "#".
    if (digits.isEmpty())
        return std::nullopt;
    // Digits beyond the 32 bits of a colour are dropped, as a colour made from a wider number drops them;
    // a number wider than 64 bits is no number.
    quint64 value = 0;
    // Counts digits from the first one that is not zero. Sixteen of them fill the 64 bits of
    // value, so leading zeros never make a number too wide and the shift below never loses a
    // digit.
    int significant = 0;
    for (const QChar c : std::as_const(digits)) {
        const char16_t u = c.unicode();
        const int d = (u >= u'0' && u <= u'9')   ? u - u'0'
                      : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                      : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                 : -1;
        // Also stops a second "#", since only the first was removed.
        if (d < 0)
            return std::nullopt;
        if (significant > 0 || d > 0)
            ++significant;
        if (significant > 16)
            return std::nullopt;
        value = (value << 4) | quint64(d);
    }
    // fromRgba keeps the alpha byte; building the QColor straight from a QRgb would ignore it.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

} // namespace ColorUtils

namespace {

// Reads one map, remembering the first key that failed so the one debug line can name it.
struct ItemReader {
    // A reference, so the map must outlive the reader.
    const Json& json;
    // Null until a read fails; then it points to the key literal passed by the caller.
    const char* failed = nullptr;

    // Always false, so a reader can record the key and return in one statement.
    bool fail(const char* key) {
        if (!failed)
            failed = key;
        return false;
    }

    // The fallback serves a missing or null entry only; a value of the wrong kind fails even when
    // there is one. Passing std::nullopt makes the key required.
    bool real(const char* key, double& out, std::optional<double> fallback) {
        const Json* v = find(json, key);
        if (model_json::absentOrNull(v)) {
            if (!fallback)
                return fail(key);
            out = *fallback;
            return true;
        }
        // Whole numbers are refused: 10 fails while 10.0 passes. Maps from toJson meet this
        // because the library writes a double with its decimal point.
        if (!v->is_number_float())
            return fail(key);
        out = v->get<double>();
        return true;
    }
    bool integer(const char* key, std::int64_t& out, std::optional<std::int64_t> fallback) {
        const Json* v = find(json, key);
        if (model_json::absentOrNull(v)) {
            if (!fallback)
                return fail(key);
            out = *fallback;
            return true;
        }
        const std::optional<std::int64_t> n = integerOf(*v);
        if (!n)
            return fail(key);
        out = *n;
        return true;
    }
    // There is no fallback, so every flag read through here must be present. The absence test
    // comes first because v may be a null pointer.
    bool flag(const char* key, bool& out) {
        const Json* v = find(json, key);
        if (model_json::absentOrNull(v) || !v->is_boolean())
            return fail(key);
        out = v->get<bool>();
        return true;
    }
    bool text(const char* key, QString& out, const QString& fallback) {
        // fail() runs only when readText returns false, so a good read leaves no key behind.
        return model_json::readText(json, key, out, fallback) || fail(key);
    }
    // Missing gives an empty list; null or another kind fails.
    bool entries(const char* key, BoxJsonListPtr& out) {
        const Json* v = find(json, key);
        if (!v) {
            out = makeBoxJsonList();
            return true;
        }
        if (!v->is_array() || !allMaps(*v))
            return fail(key);
        // Copies the list, so later changes to the item do not reach the map it was read from.
        out = makeBoxJsonList(*v);
        return true;
    }
    // More lenient than entries(): null also gives an empty list, and the kind of the elements is
    // not checked.
    bool codes(const char* key, BoxJsonListPtr& out) {
        const Json* v = find(json, key);
        if (model_json::absentOrNull(v)) {
            out = makeBoxJsonList();
            return true;
        }
        if (!v->is_array())
            return fail(key);
        out = makeBoxJsonList(*v);
        return true;
    }
};

// The stored flag is true only for the number 1, which is also what 1.0 equals.
bool visibleOf(const Json* v) {
    if (!v)
        return false;
    if (v->is_number_float())
        return v->get<double>() == 1.0;
    // An empty optional equals no number, so a value that integerOf cannot read counts as not
    // visible instead of failing the map.
    return integerOf(*v) == std::int64_t(1);
}

} // namespace

std::optional<MovableBoxData> MovableBoxData::fromJson(const Json& json) {
    MovableBoxData d;
    ItemReader r{json};
    if (!json.is_object()) {
        zorvDebugPrint(QStringLiteral("MovableBoxData.fromJson() type error: not a map"));
        return std::nullopt;
    }
    // Position, size, pageindex and index are required; the lists, fontscale and parentindex may
    // be missing. Because && stops at the first failure, the fields after it keep their defaults,
    // which does no harm as d is then dropped.
    const bool ok = r.entries("listitems", d.listitems) && r.entries("radioitems", d.radioitems) &&
                    r.entries("formatitems", d.formatitems) && r.real("px", d.px, std::nullopt) &&
                    r.real("py", d.py, std::nullopt) && r.real("width", d.width, std::nullopt) &&
                    r.real("height", d.height, std::nullopt) && r.real("fontscale", d.fontscale, 1.0) &&
                    r.integer("pageindex", d.pageindex, std::nullopt) && r.integer("index", d.index, std::nullopt) &&
                    r.integer("parentindex", d.parentindex, -1);
    if (!ok) {
        zorvDebugPrint(QStringLiteral("MovableBoxData.fromJson() type error: ") + QLatin1String(r.failed));
        return std::nullopt;
    }
    // A missing or null colour keeps the member's default, but one that is no text or cannot be
    // read rejects the whole item.
    if (const Json* c = find(json, "color"); !model_json::absentOrNull(c)) {
        std::optional<QColor> color = c->is_string() ? ColorUtils::colorFromString(fromUtf8(c->get_ref<const std::string&>()))
                                                     : std::nullopt;
        if (!color) {
            zorvDebugPrint(QStringLiteral("MovableBoxData.fromJson() type error: color ") + textOf(*c));
            return std::nullopt;
        }
        d.color = *color;
    }
    // Kept out of the chains because it cannot fail.
    d.visible = visibleOf(find(json, "visible"));
    // The four flags and targetgroupid must be present; the texts, limitcount and the two code
    // lists have fallbacks.
    const bool rest = r.flag("focus", d.focus) && r.flag("isselected", d.isselected) &&
                      r.text("type", d.type, QStringLiteral("text")) && r.text("name", d.name, QString()) &&
                      r.flag("bnecessity", d.bnecessity) && r.flag("isalterflag", d.isalterflag) &&
                      r.integer("limitcount", d.limitcount, -1) &&
                      r.integer("targetgroupid", d.targetgroupid, std::nullopt) &&
                      r.codes("targetusercodes", d.targetusercodes) &&
                      r.codes("forwardsusercodes", d.forwardsusercodes) &&
                      r.text("formatcode", d.formatcode, QString()) && r.text("align", d.align, QStringLiteral("CENTER"));
    if (!rest) {
        zorvDebugPrint(QStringLiteral("MovableBoxData.fromJson() type error: ") + QLatin1String(r.failed));
        return std::nullopt;
    }
    // Taken as it is, whatever its kind; a missing key leaves the value null.
    if (const Json* v = find(json, "value"))
        d.value = *v;
    d.targetuserid = model_json::codeOf(json, "targetuserid", QString());
    return d;
}

Json MovableBoxData::toJson() const {
    Json m = newMap(27);
    append(m, "px", px);
    append(m, "py", py);
    append(m, "width", width);
    append(m, "height", height);
    append(m, "fontscale", fontscale);
    append(m, "pageindex", pageindex);
    append(m, "index", index);
    append(m, "parentindex", parentindex);
    // A translucent colour does not survive storing: the seven characters written here are read
    // back as opaque.
    append(m, "color", toUtf8(ColorUtils::colorToHex(color)));
    append(m, "visible", visible);
    append(m, "focus", focus);
    append(m, "isselected", false);
    append(m, "type", toUtf8(type));
    append(m, "name", toUtf8(name));
    append(m, "value", value);
    append(m, "bnecessity", bnecessity);
    append(m, "isalterflag", isalterflag);
    append(m, "limitcount", limitcount);
    append(m, "targetgroupid", targetgroupid);
    append(m, "targetuserid", toUtf8(targetuserid));
    // Stands in for a list pointer that is null, so all five list keys are written as arrays.
    const Json empty = Json::array();
    append(m, "targetusercodes", targetusercodes ? *targetusercodes : empty);
    append(m, "forwardsusercodes", forwardsusercodes ? *forwardsusercodes : empty);
    append(m, "listitems", listitems ? *listitems : empty);
    append(m, "radioitems", radioitems ? *radioitems : empty);
    append(m, "formatitems", formatitems ? *formatitems : empty);
    append(m, "formatcode", toUtf8(formatcode));
    append(m, "align", toUtf8(align));
    return m;
}

namespace {

// Copies a given value over the field and leaves the field alone when the optional is empty.
template <typename T> void take(T& field, const std::optional<T>& given) {
    if (given)
        field = *given;
}
// A null pointer means no change, while a pointer to an empty list does replace the old one. Only
// the pointer is swapped, so the source record's list keeps its entries.
void take(BoxJsonListPtr& field, const BoxJsonListPtr& given) {
    if (given)
        field = given;
}

} // namespace

MovableBoxDataPtr MovableBoxData::copyWith(const MovableBoxChanges& c) const {
    auto copy = std::make_shared<MovableBoxData>(*this);
    // The buffers describe the source item before a transform, so the copy starts without them.
    copy->bufferOffset.reset();
    copy->bufferSize.reset();
    take(copy->align, c.align);
    take(copy->bnecessity, c.bNecessity);
    take(copy->color, c.color);
    take(copy->focus, c.focus);
    take(copy->fontscale, c.fontScale);
    take(copy->formatcode, c.formatCode);
    take(copy->formatitems, c.formatItems);
    take(copy->forwardsusercodes, c.forwardsUserCodes);
    take(copy->height, c.height);
    take(copy->isalterflag, c.isAlterFlag);
    take(copy->limitcount, c.limitCount);
    take(copy->listitems, c.listItems);
    take(copy->name, c.name);
    take(copy->parentindex, c.parentIndex);
    take(copy->radioitems, c.radioItems);
    take(copy->targetusercodes, c.targetUserCodes);
    take(copy->type, c.type);
    // Absent and null both keep the copied value, so null cannot be used to clear it; false and 0
    // are stored as answers.
    if (c.value && !c.value->is_null()) {
        // Only the empty text clears a value.
        const bool emptyText = c.value->is_string() && c.value->get_ref<const std::string&>().empty();
        copy->value = emptyText ? Json() : *c.value;
    }
    take(copy->width, c.width);
    return copy;
}

MovableBoxDataPtr MovableBoxData::deepCopy() const {
    auto copy = std::make_shared<MovableBoxData>(*this);
    // These are all the list pointers of the record. Copying the struct copied just the pointers,
    // so each is replaced by a new list, empty if the pointer was null. A new list member must be
    // added here, or copies would share it. The buffers stay, unlike in copyWith.
    for (BoxJsonListPtr* list : {&copy->targetusercodes, &copy->forwardsusercodes, &copy->listitems,
                                 &copy->radioitems, &copy->formatitems})
        *list = makeBoxJsonList(*list ? **list : Json::array());
    return copy;
}

bool MovableBoxData::isFilled() const {
    if (value.is_null())
        return false;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The "..." exception holds for the type "list" alone; a text item in which someone typed
        // "..." is filled.
        return !text.empty() && !(type == QLatin1String("list") && text == "...");
    }
    return true; // booleans, numbers, lists and maps all have a text form that is not empty
}
