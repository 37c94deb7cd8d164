#pragma once

#include <QString>
#include <QStringList>

// An element of the list chosen uniformly at random; the empty text for an empty list.
QString getRandElem(const QStringList& list);

// Random Korean phrases: two adjectives and a noun, "가뿐하고 강한 가오리".
class PhraseGen {
public:
    PhraseGen();

    QString generatePhraseRandom() const;

    const QStringList& nouns() const { return m_nouns; }
    const QStringList& adjectives() const { return m_adjectives; }
    const QStringList& firstAdjSuffixes() const { return m_firstAdjSuffixes; }
    const QStringList& secondAdjSuffixes() const { return m_secondAdjSuffixes; }
    const QString& separator() const { return m_separator; }

private:
    QStringList m_nouns;
    QStringList m_adjectives;
    QStringList m_firstAdjSuffixes;
    QStringList m_secondAdjSuffixes;
    QString m_separator;
};

// The one generator of the process, made on first use.
PhraseGen& phraseGenerator();
