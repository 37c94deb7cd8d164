#pragma once

#include "models/model_record_time.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

// Pieces the box records share for their JSON forms.
namespace box_json {

using Json = nlohmann::ordered_json;

// Appends a member to a map whose keys are known to be new: the writers build their maps in a fixed
// order, and the ordered map would otherwise search its members on every insertion.
inline void append(Json& map, const char* key, Json value) {
    auto& members = map.get_ref<Json::object_t&>();
    static_cast<Json::object_t::Container&>(members).emplace_back(key, std::move(value));
}

inline Json newMap(size_t members) {
    Json map = Json::object();
    map.get_ref<Json::object_t&>().reserve(members);
    return map;
}

// A whole number that fits 64 bits; a real number is none.
std::optional<std::int64_t> integerOf(const Json& v);

// A list itself, or a JSON text of one decoded; none for anything else (and for a text that is not JSON).
std::optional<Json> listOrListText(const Json& v);

// Every element is a map.
bool allMaps(const Json& list);

// A date member: a text that parses, of an instant whose written UTC form reads back (years 1 to 9999).
bool readRecordDate(const Json& map, const char* key, RecordTime& out);

} // namespace box_json
