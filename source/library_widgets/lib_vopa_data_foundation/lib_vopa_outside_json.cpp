/*
 * Measures the nesting of a text in one pass without recursion, and parses the text only when it
 * stays within the limit.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

bool vopaJsonDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash hides the character after it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With limit 2, "[[1]]" passes and "[[[1]]]" fails at its third bracket.
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

nlohmann::ordered_json vopaParseOutsideJson(std::string_view text, const char* what) {
    if (!vopaJsonDepthWithin(text)) {
        zorvDebugPrint(QStringLiteral("%1: JSON nested deeper than %2 levels refused")
                           .arg(QLatin1String(what))
                           .arg(kVopaOutsideJsonDepth));
        // The parser returns the same discarded value for malformed text, so callers have one
        // failure to test for.
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    }
    return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
}
