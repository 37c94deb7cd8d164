/*
 * Reads an account answer; a numeric `resultcode` 0 becomes the text "0", and an absent or null
 * one becomes the word "null".
 */
#include "models/model_result.h"

#include "models/model_json.h"

using namespace model_json;

std::optional<Result> Result::fromJson(const Json& json) {
    const Json* email = find(json, "email");
    const Json* message = find(json, "message");
    if (!email || !email->is_string() || !message || !message->is_string())
        return std::nullopt;
    Result r;
    r.resultcode = codeOf(json, "resultcode", QStringLiteral("null"));
    r.email = textOf(*email);
    r.message = textOf(*message);
    return r;
}
