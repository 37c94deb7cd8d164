/*
 * Reads members of a JSON map without throwing and converts between JSON text and Qt strings. The
 * member readers all go through find() and treat an absent key like an explicit null. They differ
 * in what follows: codeOf() turns any kind into text, while the read functions accept one kind and
 * report others by returning false.
 */
#include "models/model_json.h"

namespace model_json {

// The pointer refers into `obj` and is good only while that map lives and is not changed.
const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string toUtf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The replace handler puts a substitute character for invalid UTF-8, where the default handler
// would throw.
std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

QString textOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string:
        return fromUtf8(v.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return QString::number(v.get<std::int64_t>());
    // Unsigned values have their own case because those above the signed 64-bit maximum would come
    // out wrong through int64.
    case Json::value_t::number_unsigned:
        return QString::number(v.get<std::uint64_t>());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("null");
    // Fractions, lists and maps end here, so 1.5 gives "1.5" and an empty list "[]".
    default:
        return fromUtf8(dump(v));
    }
}

QString codeOf(const Json& obj, std::string_view key, const QString& fallback) {
    const Json* v = find(obj, key);
    return absentOrNull(v) ? fallback : textOf(*v);
}

bool readText(const Json& obj, std::string_view key, QString& out, const QString& fallback) {
    const Json* v = find(obj, key);
    if (absentOrNull(v)) {
        out = fallback;
        return true;
    }
    // On failure `out` keeps its earlier value, so a caller must check the result before using it.
    if (!v->is_string())
        return false;
    out = fromUtf8(v->get_ref<const std::string&>());
    return true;
}

bool readOptText(const Json& obj, std::string_view key, std::optional<QString>& out) {
    const Json* v = find(obj, key);
    if (absentOrNull(v)) {
        out.reset();
        return true;
    }
    if (!v->is_string())
        return false;
    out = fromUtf8(v->get_ref<const std::string&>());
    return true;
}

bool readFlag(const Json& obj, std::string_view key, bool& out, bool fallback) {
    const Json* v = find(obj, key);
    if (absentOrNull(v)) {
        out = fallback;
        return true;
    }
    if (!v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

QStringList textList(const Json& list) {
    QStringList out;
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    // Elements of any kind are kept, so [1,"a",null] gives "1", "a", "null".
    for (const Json& item : list)
        out.append(textOf(item));
    return out;
}

Json textListJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(toUtf8(s));
    return out;
}

std::optional<Json> decode(const std::string& text) {
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Only the first empty piece goes: "a..b." splits into "a", "", "b", "" and leaves "a", "b", "".
QStringList piecesWithoutFirstEmpty(const QString& name) {
    QStringList pieces = name.split(QLatin1Char('.'));
    const qsizetype empty = pieces.indexOf(QString());
    if (empty >= 0)
        pieces.removeAt(empty);
    return pieces;
}

// "a.b.png" gives "png", and a name ending in a dot gives an empty text.
QString afterLastDot(const QString& name) {
    const qsizetype at = name.lastIndexOf(QLatin1Char('.'));
    return at < 0 ? name : name.mid(at + 1);
}

} // namespace model_json
