/*
 * Builds a phrase from three random picks: each adjective stem is joined to an ending, then both
 * adjectives and a noun are joined with the separator.
 */
#include "_test/random_word/random_word_kor.h"

#include "_test/random_word/assets/words.h"

#include <QRandomGenerator>

QString getRandElem(const QStringList& list) {
    // An empty list has no valid index for at().
    if (list.isEmpty())
        return {};
    // bounded() excludes its upper end, so 256 nouns give indexes 0 to 255.
    return list.at(QRandomGenerator::global()->bounded(qsizetype(list.size())));
}

PhraseGen::PhraseGen()
    : m_nouns(words::nouns()), m_adjectives(words::adjectives()), m_firstAdjSuffixes(words::firstAdjSuffixes()),
      m_secondAdjSuffixes(words::secondAdjSuffixes()), m_separator(QStringLiteral(" ")) {}

QString PhraseGen::generatePhraseRandom() const {
    // The second adjective is drawn again on its own, so it may repeat the first.
    const QString first = getRandElem(m_adjectives) + getRandElem(m_firstAdjSuffixes);
    const QString second = getRandElem(m_adjectives) + getRandElem(m_secondAdjSuffixes);
    const QString third = getRandElem(m_nouns);
    return QStringList{first, second, third}.join(m_separator);
}

PhraseGen& phraseGenerator() {
    static PhraseGen generator;
    return generator;
}
