#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace model_json {

// A stored record's JSON text decoded, or none when it is not valid JSON. The same tree as
// nlohmann's own parse, built with the top-level map's members reserved at once: a record's map
// otherwise grows one doubling at a time and copies every member it already holds each time.
std::optional<nlohmann::ordered_json> parseRecordText(std::string_view text);

} // namespace model_json
