#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"

namespace {
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kRightToLeftIsolate = 0x2067;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
} // namespace

QString vopaIsolated(const QString& text) {
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(kFirstStrongIsolate);
    // The text's own isolates are closed inside it, and an end without a start is left out: either
    // would end the outer isolate somewhere else than at the end of the text.
    int open = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == kLeftToRightIsolate || u == kRightToLeftIsolate || u == kFirstStrongIsolate) {
            ++open;
        } else if (u == kPopDirectionalIsolate) {
            if (open == 0)
                continue;
            --open;
        }
        out += c;
    }
    for (; open > 0; --open)
        out += QChar(kPopDirectionalIsolate);
    out += QChar(kPopDirectionalIsolate);
    return out;
}
