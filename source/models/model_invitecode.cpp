/*
 * Converts invitation codes between JSON maps and InviteCode records and forwards the issuing
 * requests to the HTTP client. Reading is lenient for codes, which may arrive as numbers, but
 * strict for the descriptive texts, where a wrong kind rejects the whole record. Each request
 * coroutine owns its client as a local and awaits the call before returning, so the client
 * outlives the request.
 */
#include "models/model_invitecode.h"

#include "lib_data/http_helpers/http_helper.h"
#include "models/model_json.h"

using namespace model_json;

QString toString(UserSortType type) {
    return type == UserSortType::name ? QStringLiteral("UserSortType.name") : QStringLiteral("UserSortType.defaultType");
}

std::optional<InviteCode> InviteCode::fromJson(const Json& json) {
    // Without this check a list or a plain value would pass as a record full of defaults, because
    // the readers treat a non-map as having no members.
    if (!json.is_object())
        return std::nullopt;
    InviteCode c;
    c.resultcode = codeOf(json, "resultcode", QString());
    c.istempuser = codeOf(json, "istempuser", QStringLiteral("0"));
    c.invitercode = codeOf(json, "invitercode", QString());
    c.usercode = codeOf(json, "usercode", QString());
    c.groupcode = codeOf(json, "groupcode", QString());
    // An absent list reads as the word "null" and so as that one word.
    c.groupadmin = codeOf(json, "groupadmin", QStringLiteral("null")).split(QLatin1Char(','));

    // Pairs each key with the field it fills, so one loop applies the same rule to all: absent or
    // null leaves a null QString, while a number such as 3 fails the record.
    const std::pair<const char*, QString InviteCode::*> texts[] = {
        {"groupname", &InviteCode::groupname},   {"groupdesc", &InviteCode::groupdesc},
        {"invitationcode", &InviteCode::invitationcode}, {"invitationname", &InviteCode::invitationname},
        {"usergrade", &InviteCode::usergrade},   {"userclass", &InviteCode::userclass},
        {"usernumber", &InviteCode::usernumber}, {"userdept", &InviteCode::userdept},
        {"userduty", &InviteCode::userduty},     {"subject", &InviteCode::subject},
        {"userroom", &InviteCode::userroom},     {"insertdate", &InviteCode::insertdate},
        {"use_yn", &InviteCode::use_yn},
    };
    for (const auto& [key, field] : texts)
        if (!readText(json, key, c.*field))
            return std::nullopt;
    if (!readText(json, "usertype", c.userType, QStringLiteral("3")))
        return std::nullopt;
    return c;
}

// A null QString and an empty one differ here: an absent `invitercode` was read as null and goes
// out as JSON null, while "" goes out as "". The `groupadmin` entries are joined again with
// commas, so "a,b" survives a round trip, and an absent list comes back as the text "null".
nlohmann::ordered_json InviteCode::toJson() const {
    Json j = Json::object();
    j["resultcode"] = toUtf8(resultcode);
    j["istempuser"] = toUtf8(istempuser);
    // Unset means null on the wire.
    if (invitercode.isNull())
        j["invitercode"] = nullptr;
    else
        j["invitercode"] = toUtf8(invitercode);
    j["usercode"] = toUtf8(usercode);
    j["groupcode"] = toUtf8(groupcode);
    j["groupname"] = toUtf8(groupname);
    j["groupdesc"] = toUtf8(groupdesc);
    j["groupadmin"] = toUtf8(groupadmin.join(QLatin1Char(',')));
    j["invitationcode"] = toUtf8(invitationcode);
    j["invitationname"] = toUtf8(invitationname);
    j["usergrade"] = toUtf8(usergrade);
    j["userclass"] = toUtf8(userclass);
    j["usernumber"] = toUtf8(usernumber);
    j["userdept"] = toUtf8(userdept);
    j["userduty"] = toUtf8(userduty);
    j["subject"] = toUtf8(subject);
    j["usertype"] = toUtf8(userType);
    j["userroom"] = toUtf8(userroom);
    if (use_yn.isNull())
        j["use_yn"] = nullptr;
    else
        j["use_yn"] = toUtf8(use_yn);
    return j;
}

QCoro::Task<QList<InviteCode>> setInviteCodeList2(QString jsonText) {
    const HttpHelper http;
    co_return co_await http.setInviteCode(std::move(jsonText));
}

QCoro::Task<std::optional<QList<InviteCode>>> setInviteCodeList2Checked(QString jsonText) {
    const HttpHelper http;
    co_return co_await http.setInviteCodeChecked(std::move(jsonText));
}

QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText) {
    const HttpHelper http;
    co_return co_await http.setInviteCodeForRelationUser(std::move(jsonText));
}

QCoro::Task<QList<Json>> getInvitationsForUser(QString groupcode, QString usercode) {
    const HttpHelper http;
    const QList<Json> entries = co_await http.getInvitationsForUser(groupcode, usercode);
    QList<Json> out;
    // Reading the code as text lets both the number 0 and the text "0" through; an entry without a
    // code falls back to an empty text and is left out.
    for (const Json& e : entries)
        if (e.is_object() && codeOf(e, "resultcode", QString()) == QLatin1String("0"))
            out.append(e);
    co_return out;
}
