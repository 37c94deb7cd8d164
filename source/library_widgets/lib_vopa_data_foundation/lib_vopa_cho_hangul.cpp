/*
 * Finds candidates whose text matches a query in which a lone initial consonant stands for a block
 * of syllables. events2 turns the query into one Atom range per UTF-16 unit, and search slides
 * that list over each candidate, with both sides brought to NFC first so that units compare one to
 * one. makeRegexByCho expresses the same ranges as a pattern, built through combine.
 * vopaSearchMatches tries a plain substring first and falls back to events2 on the name.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// One step of a query: a syllable range for an initial, or one literal UTF-16 unit.
struct Atom {
    char16_t low;
    char16_t high;
};

constexpr std::array<char16_t, 19> kInitials = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                                0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                                0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// The position in kInitials, or -1. The table has gaps, so the bounds test alone is not enough:
// 0x3133 lies inside the bounds but is not listed, and the callers then treat it as a literal.
int initialIndex(char16_t c) {
    if (c < 0x3131 || c > 0x314E)
        return -1;
    for (int i = 0; i < int(kInitials.size()); ++i)
        if (kInitials[size_t(i)] == c)
            return i;
    return -1;
}

// Hangul texts typed or stored in decomposed form (NFD) must meet the precomposed ranges.
// Plain Latin, precomposed syllables and keyboard letters are NFC already and skip the work.
QString nfc(const QString& text) {
    // The first character outside the listed ranges sends the whole text to normalization; a text
    // that passes to the end is returned unchanged.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x0300 || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3131 && u <= 0x318E))
            continue;
        return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

// Reads the text without bounds checks, so the caller must ensure that at + count does not exceed
// its size.
bool matchesAt(const QString& text, qsizetype at, const Atom* atoms, qsizetype count) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData()) + at;
    for (qsizetype k = 0; k < count; ++k) {
        const char16_t c = p[k];
        if (c < atoms[k].low || c > atoms[k].high)
            return false;
    }
    return true;
}

bool search(const QString& text, const std::vector<Atom>& atoms) {
    const qsizetype m = qsizetype(atoms.size());
    if (m == 0)
        return true;
    // Signed on purpose: a text shorter than the query makes this negative, and the loop does not
    // run.
    const qsizetype last = text.size() - m;
    for (qsizetype i = 0; i <= last; ++i)
        if (matchesAt(text, i, atoms.data(), m))
            return true;
    return false;
}

} // namespace

CHO_HANGUL::CHO_HANGUL(QStringList candidates, std::int64_t syllableBase, std::int64_t syllablesPerInitial)
    : m_candidates(std::move(candidates)), m_syllableBase(syllableBase), m_syllablesPerInitial(syllablesPerInitial) {}

const QString& CHO_HANGUL::initials() {
    static const QString all = QString::fromUtf16(kInitials.data(), qsizetype(kInitials.size()));
    return all;
}

// A negative offset reaches back into the previous block, so combine(1, -1) is 0xAC00 + 588 - 1 =
// 0xAE4B, the last syllable of initial 0. Results outside the Unicode range give an empty string.
QString CHO_HANGUL::combine(std::int64_t initialIndex, std::int64_t offset) const {
    const std::int64_t cp = m_syllableBase + initialIndex * m_syllablesPerInitial + offset;
    if (cp < 0 || cp > 0x10FFFF)
        return QString();
    const char32_t c = char32_t(cp);
    return QString::fromUcs4(&c, 1);
}

// Unlike events2, this neither trims nor normalizes the query.
QRegularExpression CHO_HANGUL::makeRegexByCho(const QString& query) const {
    QString pattern = QStringLiteral("(");
    for (const QChar c : query) {
        const int i = initialIndex(c.unicode());
        if (i >= 0)
            pattern += QLatin1Char('[') + combine(i, 0) + QLatin1Char('-') + combine(i + 1, -1) + QLatin1Char(']');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    pattern += QLatin1Char(')');
    return QRegularExpression(pattern, QRegularExpression::MultilineOption);
}

QString CHO_HANGUL::events2(const QString& query) const {
    // The same expression as makeRegexByCho, matched directly: each query unit is a range of one
    // or of an initial's 588 syllables, so a plain scan finds it without compiling a pattern.
    const QString q = nfc(query.trimmed());
    std::vector<Atom> atoms;
    atoms.reserve(size_t(q.size()));
    for (const QChar c : q) {
        const int i = initialIndex(c.unicode());
        if (i >= 0) {
            // With the defaults, index 18 gives 44032 + 18 * 588 = 54616 (0xD558) up to 55203
            // (0xD7A3), the last precomposed syllable.
            const std::int64_t low = m_syllableBase + i * m_syllablesPerInitial;
            const std::int64_t high = low + m_syllablesPerInitial - 1;
            // An Atom holds 16-bit units, so a custom base or block size is clamped rather than
            // left to wrap around.
            atoms.push_back({char16_t(std::clamp<std::int64_t>(low, 0, 0xFFFF)),
                             char16_t(std::clamp<std::int64_t>(high, 0, 0xFFFF))});
        } else {
            atoms.push_back({c.unicode(), c.unicode()});
        }
    }
    // Candidates are appended in their original form; the normalized copy serves the comparison
    // alone.
    QString result;
    for (const QString& candidate : m_candidates)
        if (search(nfc(candidate), atoms))
            result += candidate;
    return result;
}

bool vopaSearchMatches(const QString& query, const QString& searchText, const QString& name) {
    const QString q = nfc(query).toLower();
    if (nfc(searchText).toLower().contains(q))
        return true;
    // A query of blanks is trimmed to nothing inside events2, so it matches any item whose name is
    // not empty.
    return !CHO_HANGUL({name.toLower()}).events2(q).isEmpty();
}
