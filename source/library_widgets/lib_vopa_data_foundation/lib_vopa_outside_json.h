#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// The JSON library parses with a stack of its own but copies, compares and writes values
// recursively, one call per level: a text from outside (a server, a site, another process)
// nested deeper than any record is refused before it becomes a value.
inline constexpr int kVopaOutsideJsonDepth = 256;

// False when arrays and objects in `text` nest deeper than `limit` (strings are looked through).
bool vopaJsonDepthWithin(std::string_view text, int limit = kVopaOutsideJsonDepth);

// As `parse(text, nullptr, false)`: a discarded value for malformed text, and for text nested too
// deep, which is logged with `what`.
nlohmann::ordered_json vopaParseOutsideJson(std::string_view text, const char* what);
