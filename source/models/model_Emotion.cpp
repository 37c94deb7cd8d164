/*
 * Turns one reaction record into an Emotion and back, and writes an EmotionGroup summary as JSON.
 * Reading is strict where the shape matters: input that is not an object, a wrongly typed
 * `parenttype` or a malformed `emotioninfo` gives no Emotion, while missing codes and dates are
 * filled in. toJson writes the same member names that fromJson reads, so a written record can be
 * read back.
 */
#include "models/model_Emotion.h"

#include "models/model_json.h"

using model_json::Json;

namespace {

// A date member: its text parsed, or none when absent or not a date.
std::optional<RecordTime> dateOf(const Json& json, std::string_view key, bool* present) {
    // A missing date and an unreadable one both come back as none, so `present` tells them apart;
    // fromJson needs that for `modifydate`.
    const Json* v = model_json::find(json, key);
    *present = !model_json::absentOrNull(v);
    if (!*present)
        return std::nullopt;
    return RecordTime::parse(model_json::textOf(*v));
}

} // namespace

std::optional<Emotion> Emotion::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    Emotion e;
    e.emotioncode = model_json::codeOf(json, "emotioncode", QStringLiteral("null"));
    e.usercode = model_json::codeOf(json, "usercode", QStringLiteral("null"));
    if (!model_json::readText(json, "parenttype", e.parenttype))
        return std::nullopt;
    e.parentcode = model_json::codeOf(json, "parentcode", QStringLiteral("null"));
    e.origincode = model_json::codeOf(json, "origincode", QStringLiteral("null"));

    const Json* info = model_json::find(json, "emotioninfo");
    if (!info || !info->is_array())
        return std::nullopt;
    // One item that is not a map rejects the whole record instead of being skipped; an empty list
    // is accepted.
    for (const Json& item : *info) {
        if (!item.is_object())
            return std::nullopt;
        ExpressionMap map;
        for (auto it = item.begin(); it != item.end(); ++it)
            map.emplace_back(model_json::fromUtf8(it.key()), model_json::textOf(it.value()));
        e.emotioninfo.append(std::move(map));
    }

    bool insertPresent = false;
    bool modifyPresent = false;
    const std::optional<RecordTime> inserted = dateOf(json, "insertdate", &insertPresent);
    e.insertdate = inserted.value_or(RecordTime::now());
    const std::optional<RecordTime> modified = dateOf(json, "modifydate", &modifyPresent);
    // An unreadable `modifydate` falls back to `insertdate`, an absent or null one to the current
    // time, so `insertdate` has to be settled first.
    if (modified)
        e.modifydate = *modified;
    else
        e.modifydate = modifyPresent ? e.insertdate : RecordTime::now();

    e.del_yn = model_json::codeOf(json, "del_yn", QStringLiteral("N"));
    return e;
}

Json Emotion::toJson() const {
    Json info = Json::array();
    for (const ExpressionMap& map : emotioninfo) {
        Json m = Json::object();
        // Pairs are assigned by key: if a map held the same key twice, the last value would be
        // written, whereas expressions() takes the first.
        for (const auto& [key, value] : map)
            m[model_json::toUtf8(key)] = model_json::toUtf8(value);
        info.push_back(std::move(m));
    }
    Json out = Json::object();
    out["emotioncode"] = model_json::toUtf8(emotioncode);
    out["usercode"] = model_json::toUtf8(usercode);
    out["parenttype"] = model_json::toUtf8(parenttype);
    out["parentcode"] = model_json::toUtf8(parentcode);
    out["origincode"] = model_json::toUtf8(origincode);
    out["emotioninfo"] = std::move(info);
    out["insertdate"] = model_json::toUtf8(insertdate.toUtcText());
    out["modifydate"] = model_json::toUtf8(modifydate.toUtcText());
    out["del_yn"] = model_json::toUtf8(del_yn);
    return out;
}

QStringList Emotion::expressions() const {
    QStringList out;
    for (const ExpressionMap& map : emotioninfo) {
        QString expression;
        for (const auto& [key, value] : map)
            if (key == QLatin1String("expression")) {
                expression = value;
                break;
            }
        out << expression;
    }
    return out;
}

Json EmotionGroup::toJson() const {
    Json out = Json::object();
    out["expression"] = model_json::toUtf8(expression);
    out["count"] = count();
    out["emotioncodes"] = model_json::textListJson(emotioncodes);
    out["usercodes"] = model_json::textListJson(usercodes);
    return out;
}
