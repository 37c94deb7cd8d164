#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Masks listed abusive words with asterisks, one word after the other in insertion order.
class ProfanityFilter {
public:
    virtual ~ProfanityFilter() = default;

    // A new filter of all four languages, whatever the window's language.
    static std::unique_ptr<ProfanityFilter> getCurrentFilter();

    // Every occurrence of every word (case-sensitive, also inside longer words) becomes as many
    // "*" as the word has UTF-16 units; later words see the text as earlier ones left it.
    QString filterMessage(const QString& message) const;

    const QStringList& filteredWords() const { return m_words; }

protected:
    // Keeps the first insertion of a word.
    void addWord(const QString& word);
    void addWords(const QStringList& words);

private:
    QStringList m_words;
    QSet<QString> m_seen;
};

class KoreanProfanityFilter : public ProfanityFilter {
public:
    KoreanProfanityFilter();
};

class EnglishProfanityFilter : public ProfanityFilter {
public:
    EnglishProfanityFilter();
};

class VietnameseProfanityFilter : public ProfanityFilter {
public:
    VietnameseProfanityFilter();
};

class JapaneseProfanityFilter : public ProfanityFilter {
public:
    JapaneseProfanityFilter();
};

// Korean, then English, Vietnamese and Japanese words.
class MultiLanguageProfanityFilter : public ProfanityFilter {
public:
    MultiLanguageProfanityFilter();
};

// The text an outgoing message carries: filtered only for the staff accounts ("1", "5", "6", "7"),
// as typed for everyone else.
QString vopaOutgoingMessageText(const ProfanityFilter& filter, const QString& text, bool senderIsStaff);
