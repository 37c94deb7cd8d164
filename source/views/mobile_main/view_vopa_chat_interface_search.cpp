/*
 * Searches a message list for a typed query and turns the hits into what stepping and a calendar
 * need. Each message is first reduced to one normalized text; vopaSearchChatMessages then narrows
 * the list word by word and returns the rest oldest first. The day functions group messages by
 * local date and lead from a date back to an index in the hits. Nothing is kept between calls, so
 * the caller holds the hits, the index and the day map.
 */
#include "views/mobile_main/view_vopa_chat_interface_search.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"

#include <QSet>

#include <algorithm>

QString vopaChatSearchText(const ChatMessage& m, const QString& senderName) {
    const QString text = senderName.toLower() + QLatin1Char(' ') + m.message.toLower() + m.searching_table.toLower();
    return text.normalized(QString::NormalizationForm_C).toLower();
}

bool vopaChatSearchWordMatches(const QString& searchText, const QString& word) {
    const QString w = word.toLower();
    // Plain containment goes first, so the initial-consonant lookup is built only for a word that
    // is not there as typed.
    if (searchText.contains(w))
        return true;
    return !CHO_HANGUL(QStringList{searchText}).events2(w).isEmpty();
}

ChatMessageList vopaSearchChatMessages(const ChatMessageList& newestFirst, const QString& query,
                                       const std::function<QString(const ChatMessage&)>& senderName) {
    if (query.isEmpty())
        return {};
    const QStringList words = query.split(QLatin1Char(' '));
    // The search text of each message once, not once per word.
    QList<QString> texts;
    texts.reserve(newestFirst.size());
    for (const ChatMessagePtr& m : newestFirst)
        texts << (m ? vopaChatSearchText(*m, senderName ? senderName(*m) : m->username) : QString());
    // Indexes are kept instead of messages, so texts[i] stays paired with newestFirst[i] through
    // every round. Null entries drop out here, which is why the loops below dereference without a
    // check.
    QList<qsizetype> kept;
    kept.reserve(newestFirst.size());
    for (qsizetype i = 0; i < newestFirst.size(); ++i)
        if (newestFirst[i])
            kept << i;
    for (const QString& raw : words) {
        const QString word = raw.normalized(QString::NormalizationForm_C);
        QList<qsizetype> next;
        // A message object listed twice is kept once, at its newer place.
        QSet<const ChatMessage*> seen;
        for (qsizetype i : std::as_const(kept)) {
            const ChatMessage* m = newestFirst[i].get();
            if (seen.contains(m) || !vopaChatSearchWordMatches(texts[i], word))
                continue;
            seen.insert(m);
            next << i;
        }
        kept = std::move(next);
    }
    ChatMessageList hits;
    hits.reserve(kept.size());
    for (auto it = kept.crbegin(); it != kept.crend(); ++it)
        hits << newestFirst[*it];
    return hits;
}

int vopaSearchStep(int index, int count, int delta) {
    if (count <= 0)
        return -1;
    // With count 3, index 2 and delta 1 stay at 2, while index -1 and delta 1 give 0.
    return std::clamp(index + delta, 0, count - 1);
}

QDate vopaSearchDayOf(const ChatMessage& m) {
    const std::optional<QDateTime> t = vopaParseDateTime(m.utctime);
    if (!t || !t->isValid())
        return {};
    return t->toLocalTime().date();
}

VopaEventMap vopaSearchEventsByDay(const ChatMessageList& messages) {
    VopaEventMap events;
    for (const ChatMessagePtr& m : messages) {
        if (!m)
            continue;
        const QDate day = vopaSearchDayOf(*m);
        if (!day.isValid())
            continue;
        events[VopaCalendarDay(day)].append(Event(m->code));
    }
    return events;
}

int vopaSearchIndexForDay(const VopaEventMap& events, const ChatMessageList& hits, const QDate& day) {
    const auto it = events.constFind(VopaCalendarDay(day));
    if (it == events.constEnd() || it->isEmpty())
        return -1;
    // The order of the day's events decides, not that of the hits; an event whose message is not
    // among the hits is passed over.
    for (const Event& e : *it)
        for (qsizetype i = 0; i < hits.size(); ++i)
            if (hits[i] && hits[i]->code == e.title)
                return int(i);
    return -1;
}
