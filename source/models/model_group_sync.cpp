/*
 * Finds the newest members and groups already held in the shared state, asks the server for what
 * changed since then, and merges fetched members into the user pool. A group's pool entries are
 * sorted newest first, so the first one supplies the time for the next request. The member refresh
 * then rebuilds its list from the whole pool, while the group request hands its answer straight to
 * the caller. Pool and group list are shared state, so they are fetched anew after a suspension.
 */
#include "models/model_group_sync.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_record_time.h"

#include <algorithm>

namespace {

// The pointer leads into the shared list itself, so it must not be kept across a co_await or a
// change to that list; nullptr when no held group has the code.
GroupMain* heldGroup(const QString& groupCode) {
    for (GroupMain& g : VopaPoolCentralState::instance().userGroups())
        if (g.groupCode == groupCode)
            return &g;
    return nullptr;
}

UserList sortedMembers(const QString& groupCode) {
    UserList members;
    for (const UserPtr& u : std::as_const(VopaPoolCentralState::instance().userPool()))
        if (u && u->groupCode == groupCode)
            members.append(u);
    QList<std::pair<std::optional<RecordTime>, UserPtr>> keyed;
    keyed.reserve(members.size());
    for (const UserPtr& u : members)
        keyed.append({RecordTime::parse(u->usermodifytime), u});
    // Entries whose time does not parse go last, and equal or unreadable ones keep their pool
    // order. Times are parsed once beforehand instead of in each comparison.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first)
            return *b.first < *a.first;
        return a.first.has_value() && !b.first.has_value();
    });
    UserList out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.append(k.second);
    return out;
}

} // namespace

UserPtr getMostRecentlyUpdatedMember(GroupMain& group) {
    group.groupMembers = sortedMembers(group.groupCode);
    return group.groupMembers.isEmpty() ? nullptr : group.groupMembers.first();
}

QCoro::Task<UserList> getGroupMemberList(QString groupCode) {
    QString since;
    {
        const UserList sorted = sortedMembers(groupCode);
        if (GroupMain* g = heldGroup(groupCode))
            g->groupMembers = sorted;
        if (!sorted.isEmpty())
            since = sorted.first()->usermodifytime;
    }
    const QList<User> fetched = co_await VopaPoolEndpoints::instance().getGroupUsers(groupCode, since);
    for (const User& user : fetched) {
        // Code "0" is never merged here, and the filter below also drops such entries already in
        // the pool.
        if (user.userCode == QLatin1String("0"))
            continue;
        co_await VopaPoolCentralState::instance().recordToUserPool(user);
        UserList& pool = VopaPoolCentralState::instance().userPool();
        const auto it = std::find_if(pool.begin(), pool.end(), [&](const UserPtr& u) {
            return u && u->groupCode == user.groupCode && u->userCode == user.userCode;
        });
        // A known user is updated in place, so whoever shares the pointer sees the new values.
        if (it == pool.end())
            pool.append(std::make_shared<User>(user));
        else if (!(*it)->setFromMap(user.toJson()))
            zorvDebugPrint(QStringLiteral("getGroupMemberList() could not take over user ") + user.userCode);
    }
    GroupMain scratch;
    GroupMain* group = heldGroup(groupCode);
    if (!group) {
        // With no held group of this code, a temporary one lets the same duplicate removal run;
        // only the returned list survives.
        scratch.groupCode = groupCode;
        group = &scratch;
    }
    UserList members;
    for (const UserPtr& u : std::as_const(VopaPoolCentralState::instance().userPool()))
        if (u && u->groupCode == groupCode)
            members.append(u);
    members.removeIf([](const UserPtr& u) { return u->del_yn.toUpper() == QLatin1String("Y"); });
    members.removeIf([](const UserPtr& u) { return u->userCode == QLatin1String("0"); });
    group->groupMembers = members;
    group->removeDuplicatedMembers();
    // A copy: GCC 12 moves from a member named in co_return.
    UserList result = group->groupMembers;
    co_return result;
}

std::optional<GroupMain> getMostRecentlyUpdatedGroup() {
    const QList<GroupMain>& groups = VopaPoolCentralState::instance().userGroups();
    const GroupMain* newest = nullptr;
    // Groups without a date are skipped, so a returned group has `modifyDate` set and getGroup()
    // may dereference it. On a tie the earlier group stays.
    for (const GroupMain& g : groups)
        if (g.modifyDate && (!newest || *newest->modifyDate < *g.modifyDate))
            newest = &g;
    if (!newest)
        return std::nullopt;
    return *newest;
}

QCoro::Task<QList<GroupMain>> getGroup(QString userCode) {
    const std::optional<GroupMain> newest = getMostRecentlyUpdatedGroup();
    std::optional<QDateTime> since;
    if (newest)
        since = newest->modifyDate->toLocalTime();
    co_return co_await VopaPoolEndpoints::instance().getGroup(userCode, since);
}
