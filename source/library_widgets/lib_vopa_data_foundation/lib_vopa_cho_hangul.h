#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>

// Korean initial-consonant search: in a query, an initial consonant (ㄱ, ㄴ, ... ㅎ as a Korean
// keyboard types them) stands for any syllable that starts with it, so ㅎㄱㄷ finds 홍길동.
// The query is always text: every other character matches only itself.
class CHO_HANGUL {
public:
    explicit CHO_HANGUL(QStringList candidates, std::int64_t syllableBase = 0xAC00,
                        std::int64_t syllablesPerInitial = 588);

    // The character at syllable base + initialIndex * syllables per initial + offset.
    QString combine(std::int64_t initialIndex, std::int64_t offset) const;

    // The query as a regular expression: initials become their syllable ranges, everything else
    // is escaped; case-sensitive, multi-line.
    QRegularExpression makeRegexByCho(const QString& query) const;

    // Every candidate in which the trimmed query matches, joined with nothing between them; the
    // empty text when none does. An empty query matches every candidate.
    QString events2(const QString& query) const;

    // The 19 initial consonants in index order.
    static const QString& initials();

private:
    QStringList m_candidates;
    std::int64_t m_syllableBase;
    std::int64_t m_syllablesPerInitial;
};

// The list-search rule of the screens: the lower-cased query contained in the item's search text,
// or, failing that, the query read as initial consonants matching the item's name. Both texts are
// compared in Unicode NFC.
bool vopaSearchMatches(const QString& query, const QString& searchText, const QString& name);
