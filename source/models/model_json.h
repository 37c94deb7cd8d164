#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// Lenient reading shared by the records. Nothing here throws: a value of the wrong kind is reported by
// a false return, and the record's reader passes that on to its caller.
namespace model_json {

using Json = nlohmann::ordered_json;

// The member of a map, or nullptr when the key is absent (or `obj` is no map).
const Json* find(const Json& obj, std::string_view key);
inline bool absentOrNull(const Json* v) { return v == nullptr || v->is_null(); }

QString fromUtf8(const std::string& s);
std::string toUtf8(const QString& s);

// The text form of any value: a text itself, a number in decimal, true/false, "null" for null, and the
// compact JSON of a list or map.
QString textOf(const Json& v);
// textOf the member, or `fallback` when it is absent or null.
QString codeOf(const Json& obj, std::string_view key, const QString& fallback);

// A member that must hold a text: absent or null gives `fallback`; another kind fails.
bool readText(const Json& obj, std::string_view key, QString& out, const QString& fallback = {});
// The same, kept as none when absent or null.
bool readOptText(const Json& obj, std::string_view key, std::optional<QString>& out);
// A member that must hold a bool: absent or null gives `fallback`; another kind fails.
bool readFlag(const Json& obj, std::string_view key, bool& out, bool fallback);

// The texts of a list's elements, in order.
QStringList textList(const Json& list);
Json textListJson(const QStringList& list);

// A JSON text decoded, or none when it is not valid JSON.
std::optional<Json> decode(const std::string& text);
std::string dump(const Json& v);

// Image names arrive as "<code>.<extension>": the name split at every ".", its first empty piece
// dropped; none when no piece is left.
QStringList piecesWithoutFirstEmpty(const QString& name);

// The part of a name after its last "." (the whole name when it has none).
QString afterLastDot(const QString& name);

} // namespace model_json
