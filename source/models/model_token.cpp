/*
 * Builds a Token from a registration answer and gives none as soon as one of its texts cannot be
 * read; "null" is the fallback user code.
 */
#include "models/model_token.h"

#include "models/model_json.h"

using namespace model_json;

std::optional<Token> Token::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    Token t;
    t.usercode = codeOf(json, "usercode", QStringLiteral("null"));
    if (!readText(json, "uuid", t.uuid) || !readText(json, "ver", t.ver) || !readText(json, "token", t.token) ||
        !readText(json, "apn_token", t.apn_token) || !readText(json, "voip_token", t.voip_token))
        return std::nullopt;
    return t;
}
