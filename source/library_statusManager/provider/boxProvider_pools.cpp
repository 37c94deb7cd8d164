// The box pools of the box store: newest-record look-ups, merges by key, replacement and the queries
// by box code.
#include "library_statusManager/provider/boxProvider.h"

#include <algorithm>

namespace {

// A null pointer counts as deleted, so code that first removes by this test can dereference what
// is left. A del_yn other than exactly "Y" does not count.
bool deleted(const auto& record) { return !record || record->del_yn == QLatin1String("Y"); }

// Dereferences each element, so nulls must be removed before the call. The stable sort leaves
// records of equal moditydate in the order they had.
template <typename List> void sortNewestFirst(List& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->moditydate > b->moditydate; });
}

// The key is boxcode and rescode together. On a match the data is copied into the pooled object,
// so pointers already handed out see the new values and the passed record stays outside the pool.
// The response must not be null; both callers check.
void mergeResponse(QList<BoxUserResponsePtr>& pool, const BoxUserResponsePtr& response) {
    for (const BoxUserResponsePtr& pooled : pool)
        if (pooled && pooled->boxcode == response->boxcode && pooled->rescode == response->rescode) {
            if (pooled != response)
                pooled->setData(*response);
            return;
        }
    pool.append(response);
}

} // namespace

// Sorts the pool itself and returns a reference to it, so a caller's changes reach the store. Only
// nulls are removed here; records marked deleted stay.
QList<BoxMainPtr>& BOX_INTERFACE_PROVIDER::getSorteduserBoxPool() {
    userBoxPool.removeIf([](const BoxMainPtr& b) { return !b; });
    sortNewestFirst(userBoxPool);
    return userBoxPool;
}

QList<BoxUserResponsePtr>& BOX_INTERFACE_PROVIDER::getSorteduserRCVBoxPool() {
    userRCVBoxPool.removeIf([](const BoxUserResponsePtr& r) { return !r; });
    sortNewestFirst(userRCVBoxPool);
    return userRCVBoxPool;
}

BoxMainPtr BOX_INTERFACE_PROVIDER::getMostRecentlyUpdatedBox(const QString& groupcode, bool isPublic) {
    if (userBoxPool.isEmpty())
        return nullptr;
    userBoxPool.removeIf([](const BoxMainPtr& b) { return deleted(b); });
    // With isPublic false this asks for a type without the word, so either value of the flag
    // excludes boxes.
    auto matches = [&](const BoxMainPtr& b) { return b->type.contains(QLatin1String("PUBLIC")) == isPublic; };
    if (groupcode.isEmpty()) {
        for (const BoxMainPtr& b : getSorteduserBoxPool())
            if (matches(b))
                return b;
        return nullptr;
    }
    // No sorting on this path: the first match in the pool's present order wins.
    for (const BoxMainPtr& b : std::as_const(userBoxPool))
        if (b->groupcode == groupcode && matches(b))
            return b;
    return nullptr;
}

BoxUserResponsePtr BOX_INTERFACE_PROVIDER::getMostRecentlyUpdatedRCVBox(const QString& targetBoxCode) {
    if (userRCVBoxPool.isEmpty())
        return nullptr;
    userRCVBoxPool.removeIf([](const BoxUserResponsePtr& r) { return deleted(r); });
    if (targetBoxCode.isEmpty()) {
        getSorteduserRCVBoxPool();
        return userRCVBoxPool.isEmpty() ? nullptr : userRCVBoxPool.first();
    }
    // A single scan finds the newest and leaves the pool order alone. The strict comparison keeps
    // the earlier record when dates are equal.
    BoxUserResponsePtr newest;
    for (const BoxUserResponsePtr& r : std::as_const(userRCVBoxPool))
        if (r->boxcode == targetBoxCode && (!newest || r->moditydate > newest->moditydate))
            newest = r;
    return newest;
}

BOX_INTERFACE_PROVIDER::PoolLookupScope::PoolLookupScope(BOX_INTERFACE_PROVIDER& store) : m_store(store) {
    // An inner scope finds an index already in place, leaves its own empty and does not become the
    // owner.
    if (store.m_poolIndex)
        return;
    m_owner = true;
    m_index.reserve(store.userBoxPool.size());
    // The first box of a repeated code is kept, which is the one the plain scan in findPooledBox()
    // would return.
    for (const BoxMainPtr& b : std::as_const(store.userBoxPool))
        if (b && !m_index.contains(b->boxcode))
            m_index.insert(b->boxcode, b);
    // The store now points into this object, which is why the scope cannot be copied and must
    // clear the pointer when it ends.
    store.m_poolIndex = &m_index;
}

BOX_INTERFACE_PROVIDER::PoolLookupScope::~PoolLookupScope() {
    // The end of an inner scope must not take the index away from the outer one.
    if (m_owner)
        m_store.m_poolIndex = nullptr;
}

BoxMainPtr BOX_INTERFACE_PROVIDER::findPooledBox(const QString& boxcode) const {
    // A code that is not in the index gives a default pointer, so a miss is nullptr on both paths.
    if (m_poolIndex)
        return m_poolIndex->value(boxcode);
    for (const BoxMainPtr& b : userBoxPool)
        if (b && b->boxcode == boxcode)
            return b;
    return nullptr;
}

BoxUserResponsePtr BOX_INTERFACE_PROVIDER::findPooledResponse(const QString& boxcode, const QString& rescode) const {
    for (const BoxUserResponsePtr& r : userRCVBoxPool)
        if (r && r->boxcode == boxcode && r->rescode == rescode)
            return r;
    return nullptr;
}

void BOX_INTERFACE_PROVIDER::addUserBoxPool(const BoxMainPtr& box) {
    if (!box)
        return;
    // The look-up goes through findPooledBox(), so while a PoolLookupScope is open it would be
    // answered from the index and not from the current pool.
    if (const BoxMainPtr pooled = findPooledBox(box->boxcode)) {
        if (pooled != box)
            pooled->setData(*box);
    } else {
        userBoxPool.append(box);
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::addUserRCVBoxPool(const BoxUserResponsePtr& response) {
    if (!response)
        return;
    mergeResponse(userRCVBoxPool, response);
    notify();
}

void BOX_INTERFACE_PROVIDER::addAllUserRCVBoxPool(const QList<BoxUserResponsePtr>& responses) {
    for (const BoxUserResponsePtr& r : responses)
        if (r)
            mergeResponse(userRCVBoxPool, r);
    // One notice covers the whole batch, and it is sent for an empty list too.
    notify();
}

void BOX_INTERFACE_PROVIDER::setUserBoxPool(QList<BoxMainPtr> boxes) {
    // Nulls and deleted records go before the sort, and the sort comes before the notice, so
    // listeners find the new pool in order.
    boxes.removeIf([](const BoxMainPtr& b) { return deleted(b); });
    userBoxPool = std::move(boxes);
    getSorteduserBoxPool();
    notify();
}

void BOX_INTERFACE_PROVIDER::setUserRCVBoxPool(QList<BoxUserResponsePtr> responses) {
    responses.removeIf([](const BoxUserResponsePtr& r) { return deleted(r); });
    userRCVBoxPool = std::move(responses);
    getSorteduserRCVBoxPool();
    notify();
}

QList<BoxMainPtr> BOX_INTERFACE_PROVIDER::getBoxFromPool(const QString& boxcode) {
    QList<BoxMainPtr> out;
    for (const BoxMainPtr& b : std::as_const(userBoxPool))
        if (b && b->boxcode == boxcode)
            out.append(b);
    // The matches are collected first, so getResponses() runs over the local list and not during a
    // walk of the pool.
    for (const BoxMainPtr& b : std::as_const(out))
        b->getResponses(); // pool only: done on return
    return out;
}

QList<BoxUserResponsePtr> BOX_INTERFACE_PROVIDER::getRCVboxFromPool(const QString& boxcode) const {
    QList<BoxUserResponsePtr> out;
    // Only an exact "N" passes, a narrower test than deleted(), which looks for "Y".
    for (const BoxUserResponsePtr& r : userRCVBoxPool)
        if (r && r->boxcode == boxcode && r->del_yn == QLatin1String("N"))
            out.append(r);
    return out;
}

QList<BoxUserResponsePtr> BOX_INTERFACE_PROVIDER::getUserRCVboxFromPool(const QString& boxcode,
                                                                        const QString& usercode) const {
    if (usercode.isEmpty())
        return getRCVboxFromPool(boxcode);
    QList<BoxUserResponsePtr> out;
    for (const BoxUserResponsePtr& r : userRCVBoxPool)
        if (r && r->boxcode == boxcode && r->usercode == usercode)
            out.append(r);
    return out;
}
