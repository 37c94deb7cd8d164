/*
 * Turns loosely typed JSON values into checked ones for the box records, answering an unusable
 * value with none or false.
 */
#include "views/desktop_main/box/models/box_json.h"

#include "models/model_json.h"
#include "models/model_json_parse.h"

#include <QDateTime>

#include <limits>

namespace box_json {

std::optional<std::int64_t> integerOf(const Json& v) {
    // Unsigned is tested first because is_number_integer also holds for unsigned values;
    // 9223372036854775808 gives none instead of wrapping to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return std::nullopt;
}

std::optional<Json> listOrListText(const Json& v) {
    if (v.is_array())
        return v;
    if (!v.is_string())
        return std::nullopt;
    std::optional<Json> decoded = model_json::parseRecordText(v.get_ref<const std::string&>());
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    return decoded;
}

// An empty list passes, since no element breaks the rule.
bool allMaps(const Json& list) {
    for (const Json& item : list)
        if (!item.is_object())
            return false;
    return true;
}

bool readRecordDate(const Json& map, const char* key, RecordTime& out) {
    const Json* v = model_json::find(map, key);
    if (!v || !v->is_string())
        return false;
    const std::optional<RecordTime> t = RecordTime::parse(model_json::fromUtf8(v->get_ref<const std::string&>()));
    if (!t)
        return false;
    // An offset can carry a year-1 or year-9999 text past the range the written form reads back.
    const int year = QDateTime::fromMSecsSinceEpoch(t->usecsSinceEpoch() / 1000, Qt::UTC).date().year();
    // 9999-12-31T23:00:00-05:00 falls in year 10000 in UTC and is refused; out is written only
    // after this check, so a refused date leaves it unchanged.
    if (year < 1 || year > 9999)
        return false;
    out = *t;
    return true;
}

} // namespace box_json
