/*
 * Holds one word list per language and masks the listed words in a message. Each language class
 * fills the base class's list in its constructor, and the combined filter gathers the four lists
 * through temporary filters. Matching is plain substring search over an ordered list, so the order
 * of insertion affects the result.
 */
#include "utilities/profanity_filter.h"

namespace {

// Spelling variants of a small number of swear words and insults; three are listed twice.
const char* const kKorean[] = {
        "18아", "18놈", "18새끼", "18뇬", "18노", "18것", "18넘", "개놈", "개년", "개뇬",
        "개새", "개색", "개섹", "개쉑", "개십", "개같", "꺼져", "니미", "느금", "닥쳐",
        "뒈져", "디져", "뒤져", "등신", "또라", "똘추", "미친", "미칀", "병신", "빙신",
        "븅신", "뻑큐", "빠큐", "새꺄", "새키", "쌔끼", "쉐끼", "쉑히", "시발", "씨발",
        "씨바", "씨팔", "시팔", "씨벌", "씨뱅", "씨댕", "시댕", "씹년", "씹놈", "씨8",
        "십8", "십할", "씨불", "염병", "옘병", "육갑", "존나", "졸라", "지랄", "짜져",
        "찐따", "창녀", "호로", "후장", "엠창", "애미", "애비", "느검", "씨부", "개쉐",
        "좆밥", "썅년", "씨방", "개섀", "병쉰", "쌍놈", "니기", "뇬", "썅", "좃",
        "좆", "좇", "凸", "개새끼", "개색기", "개색히", "개쌔끼", "개자식", "개시키", "개샊기",
        "개섀키", "느금마", "니애미", "니애비", "니미럴", "뒈져라", "미친년", "미친놈", "미친새", "병신아",
        "븅신아", "빙시나", "시발놈", "시발년", "씨발놈", "씨발년", "씨발아", "씨방새", "씨빨놈", "씨부랄",
        "씨부럴", "씹새꺄", "씹새끼", "씹쌔끼", "씹할년", "애미뒤", "좆까라", "좆같은", "지랄마", "짜식아",
        "쌍놈아", "쌍년아", "호로새", "호로놈", "후레자", "니기미", "개지랄", "쓰레기", "개씹창", "씨발롬",
        "개새기", "뻑큐", "씨뱅", "씨댕", "아가리", "씹쉐리야", "ㅅㅂㄹ", "ㅅㅂ",
};

const char* const kEnglish[] = {
        "fuck", "bastard", "asshole", "bitch", "shit", "dick", "pussy", "motherfucker",
        "cunt", "slut", "whore", "jerk", "retard", "damn", "faggot", "moron",
        "suck",
};

// Precomposed (NFC): each accented letter is one character.
const char* const kVietnamese[] = {
        "địt", "cặc", "lồn", "đụ", "má", "vãi", "bố láo", "bố đời",
        "bậy", "khốn", "ngu", "chó", "đéo", "mẹ kiếp", "dơ bẩn", "rác rưởi",
        "thối tha", "đần độn", "vô học",
};

// Some words appear in both hiragana and katakana, as "ばか" and "バカ" do, because the search does
// not treat the two scripts as equal.
const char* const kJapanese[] = {
        "くそ", "ばか", "あほ", "しね", "くたばれ", "うざい", "ちくしょう", "どけ",
        "うせろ", "だまれ", "くそったれ", "ぶっ殺す", "やろう", "アホ", "バカ", "死ね",
};

// N is deduced from the array, so words can be added to a table without keeping a count.
template <size_t N> QStringList toList(const char* const (&words)[N]) {
    QStringList out;
    out.reserve(qsizetype(N));
    for (const char* w : words)
        out.append(QString::fromUtf8(w));
    return out;
}

} // namespace

std::unique_ptr<ProfanityFilter> ProfanityFilter::getCurrentFilter() {
    return std::make_unique<MultiLanguageProfanityFilter>();
}

// The set answers the duplicate test quickly and the list keeps the order; both must be updated
// together. Words listed twice in a table end up in the list once.
void ProfanityFilter::addWord(const QString& word) {
    if (m_seen.contains(word))
        return;
    m_seen.insert(word);
    m_words.append(word);
}

void ProfanityFilter::addWords(const QStringList& words) {
    for (const QString& w : words)
        addWord(w);
}

// Words are applied in turn to the same text. With the English list, "motherfucker" becomes
// "mother****er", because "fuck" comes first and the longer entry no longer matches afterwards.
// Each mask is as long as its word, so the message keeps its length.
QString ProfanityFilter::filterMessage(const QString& message) const {
    QString text = message;
    // An empty word would match at every position, so it is skipped.
    for (const QString& word : m_words)
        if (!word.isEmpty() && text.contains(word))
            text.replace(word, QString(word.size(), QLatin1Char('*')));
    return text;
}

KoreanProfanityFilter::KoreanProfanityFilter() { addWords(toList(kKorean)); }
EnglishProfanityFilter::EnglishProfanityFilter() { addWords(toList(kEnglish)); }
VietnameseProfanityFilter::VietnameseProfanityFilter() { addWords(toList(kVietnamese)); }
JapaneseProfanityFilter::JapaneseProfanityFilter() { addWords(toList(kJapanese)); }

// Each temporary filter lives until the end of its statement, long enough for addWords() to copy
// from the list it returns by reference. Duplicates across languages are dropped by addWord().
MultiLanguageProfanityFilter::MultiLanguageProfanityFilter() {
    addWords(KoreanProfanityFilter().filteredWords());
    addWords(EnglishProfanityFilter().filteredWords());
    addWords(VietnameseProfanityFilter().filteredWords());
    addWords(JapaneseProfanityFilter().filteredWords());
}

// The caller decides who counts as staff; no account is looked up here.
QString vopaOutgoingMessageText(const ProfanityFilter& filter, const QString& text, bool senderIsStaff) {
    return senderIsStaff ? filter.filterMessage(text) : text;
}
