/*
 * Converts between websocket text and call frames, and guards the handlers from malformed input.
 * Incoming text takes two steps: readSignalingFrame accepts the outer object and its type, then
 * checkSignalingFrame tests the data members that type calls for. The order matters because the
 * first step leaves data unchecked. The checks report by text, where an empty string means the
 * data passed. Outgoing frames go through writeSignalingFrame alone.
 */
#include "lib_talk/src/call_sample/signaling_frame.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

using ojson = nlohmann::ordered_json;

std::optional<SignalingFrame> readSignalingFrame(const QString& text, QString* error) {
    const std::string bytes = text.toStdString();
    ojson json = vopaParseOutsideJson(bytes, "signalling frame");
    // Valid JSON such as [1] is refused too, since the lookups below need an object.
    if (json.is_discarded() || !json.is_object()) {
        if (error)
            *error = QStringLiteral("the frame is no JSON object");
        return std::nullopt;
    }
    if (!json.contains("type") || !json["type"].is_string()) {
        if (error)
            *error = QStringLiteral("the frame has no type");
        return std::nullopt;
    }
    SignalingFrame frame;
    frame.type = QString::fromStdString(json["type"].get<std::string>());
    // Without "data" the frame carries a JSON null, which checkSignalingFrame then refuses for
    // each type it knows.
    frame.data = json.contains("data") ? std::move(json["data"]) : ojson();
    return frame;
}

namespace {

// The contains test must come first: reading a missing key through a const JSON object is
// undefined.
bool isText(const ojson& map, const char* key) { return map.contains(key) && map[key].is_string(); }

// Stops at the first bad key. For an offer with "from": "a" and "media": 1 the result is: offer
// "media" is not a text.
QString needText(const ojson& map, std::initializer_list<const char*> keys, const char* where) {
    for (const char* key : keys)
        if (!isText(map, key))
            return QStringLiteral("%1 \"%2\" is not a text").arg(QString::fromUtf8(where), QString::fromUtf8(key));
    return {};
}

QString checkDescription(const ojson& data) {
    if (!data.contains("description") || !data["description"].is_object())
        return QStringLiteral("\"description\" is not a map");
    return needText(data["description"], {"sdp", "type"}, "description");
}

} // namespace

QString checkSignalingFrame(const SignalingFrame& frame) {
    const ojson& data = frame.data;
    const QString& type = frame.type;
    if (type == QLatin1String("peers"))
        return data.is_array() ? QString() : QStringLiteral("\"peers\" data is not a list");
    if (type == QLatin1String("leave"))
        return data.is_string() ? QString() : QStringLiteral("\"leave\" data is not a text");
    const bool known = type == QLatin1String("offer") || type == QLatin1String("answer") ||
                       type == QLatin1String("candidate") || type == QLatin1String("bye");
    if (!known)
        return {};
    if (!data.is_object())
        return QStringLiteral("\"%1\" data is not a map").arg(type);
    if (type == QLatin1String("offer")) {
        QString e = needText(data, {"from", "media", "session_id"}, "offer");
        return e.isEmpty() ? checkDescription(data) : e;
    }
    if (type == QLatin1String("answer")) {
        QString e = needText(data, {"session_id"}, "answer");
        return e.isEmpty() ? checkDescription(data) : e;
    }
    if (type == QLatin1String("candidate")) {
        QString e = needText(data, {"from", "session_id"}, "candidate");
        if (!e.isEmpty())
            return e;
        if (!data.contains("candidate") || !data["candidate"].is_object())
            return QStringLiteral("\"candidate\" is not a map");
        const ojson& c = data["candidate"];
        if (!isText(c, "candidate"))
            return QStringLiteral("candidate \"candidate\" is not a text");
        // "sdpMid" may be absent or null, but a number or an object is refused.
        if (c.contains("sdpMid") && !c["sdpMid"].is_string() && !c["sdpMid"].is_null())
            return QStringLiteral("candidate \"sdpMid\" is not a text");
        // The integer test guards the get calls, which throw on a text. 0 and 1024 pass; -1, 1025
        // and 0.0 do not.
        if (!c.contains("sdpMLineIndex") || !c["sdpMLineIndex"].is_number_integer() ||
            c["sdpMLineIndex"].get<long long>() < 0 || c["sdpMLineIndex"].get<long long>() > 1024)
            return QStringLiteral("candidate \"sdpMLineIndex\" is not a small whole number");
        return {};
    }
    // The other known types have returned above, so this is a bye.
    return needText(data, {"session_id"}, "bye");
}

QString writeSignalingFrame(const QString& type, const ojson& data) {
    ojson frame = ojson::object();
    frame["type"] = type.toStdString();
    frame["data"] = data;
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return QString::fromStdString(frame.dump(-1, ' ', false, ojson::error_handler_t::replace));
}
