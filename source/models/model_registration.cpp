/*
 * Reads a verification answer; an absent `result` counts as false, and an absent or null `authkey`
 * becomes the word "null".
 */
#include "models/model_registration.h"

#include "models/model_json.h"

using namespace model_json;

std::optional<Registration> Registration::fromJson(const Json& json) {
    Registration r;
    const Json* mail = find(json, "mail");
    if (!mail || !mail->is_string() || !readFlag(json, "result", r.result, false))
        return std::nullopt;
    r.mail = textOf(*mail);
    r.authkey = codeOf(json, "authkey", QStringLiteral("null"));
    return r;
}
