/*
 * Picks one room's messages out of a mixed list by remembered places. messagesOf first has follow
 * bring the places in step with the given list, then collects the entries found there. Reading two
 * different lists in turn through one object makes it index again at each switch.
 */
#include "models/model_chat_message_rooms.h"

#include <algorithm>

namespace {
// Compares owners, not addresses, so the weak pointer needs no locking, expired entries still
// compare, and two empty pointers count as the same.
bool sameEntry(const std::shared_ptr<ChatMessage>& a, const std::weak_ptr<ChatMessage>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

void VopaChatMessageRooms::follow(const QList<std::shared_ptr<ChatMessage>>& list) {
    const qsizetype n = list.size();
    const std::shared_ptr<ChatMessage>* entries = list.constData();
    const qsizetype known = std::min(n, qsizetype(m_indexed.size()));
    qsizetype same = 0;
    while (same < known && sameEntry(entries[same], m_indexed[size_t(same)]))
        ++same;
    if (same < qsizetype(m_indexed.size())) {
        // Entries from `same` on were removed or replaced: forget their places, keep the ones before.
        m_indexed.erase(m_indexed.begin() + same, m_indexed.end());
        for (auto it = m_rooms.begin(); it != m_rooms.end();) {
            std::vector<qsizetype>& at = it->second;
            // Places ascend within a room, so a binary search finds the cut. With A, B, C indexed
            // and the list now A, C, `same` is 1: places 1 and 2 go, and C returns at 1.
            at.erase(std::lower_bound(at.begin(), at.end(), same), at.end());
            it = at.empty() ? m_rooms.erase(it) : std::next(it);
        }
    }
    m_indexed.reserve(size_t(n));
    std::vector<qsizetype>* last = nullptr;
    const QString* lastRoom = nullptr;
    for (qsizetype i = same; i < n; ++i) {
        const ChatMessage* m = entries[i].get();
        // Null entries are recorded too, which keeps positions here equal to positions in the
        // list.
        m_indexed.push_back(entries[i]);
        if (!m)
            continue;
        // Neighbours are often of one room.
        if (!last || m->roomcode != *lastRoom) {
            // Pointers to values of an unordered_map survive a rehash, so `last` stays valid as
            // rooms are added.
            last = &m_rooms[m->roomcode];
        }
        lastRoom = &m->roomcode;
        last->push_back(i);
    }
}

QList<std::shared_ptr<ChatMessage>> VopaChatMessageRooms::messagesOf(const QList<std::shared_ptr<ChatMessage>>& list,
                                                                     const QString& roomCode) {
    follow(list);
    QList<std::shared_ptr<ChatMessage>> out;
    const auto it = m_rooms.find(roomCode);
    if (it == m_rooms.end())
        return out;
    out.reserve(qsizetype(it->second.size()));
    for (const qsizetype i : it->second) {
        const std::shared_ptr<ChatMessage>& m = list.at(i);
        if (m->roomcode == roomCode)
            out.append(m);
    }
    return out;
}

VopaChatMessageRooms& vopaCentralMessageRooms() {
    static VopaChatMessageRooms rooms;
    return rooms;
}
