// The user's groups and the user pool: one entry per member and group, mirrored in vopa_userpool.
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"

#include <QHash>
#include <QSet>

namespace {
using Json = nlohmann::ordered_json;

// Gives the identity of a member inside a group: group "12" and user "7" make "12/7". The
// in-memory indexes and the rows of vopa_userpool both use this text, so changing its form would
// orphan the rows already stored.
QString poolKey(const QString& groupcode, const QString& usercode) {
    return groupcode + u'/' + usercode;
}

// Strings are taken out before dump() is reached, because dump() would keep their quotes. A null
// gives an empty text, and a number such as 1700 becomes "1700".
QString textOf(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

// Pool entries of a group without retired members and the code "0", one per user code.
UserList activeMembersOf(const UserList& pool, const QString& groupcode) {
    UserList out;
    QSet<QString> seen;
    for (const UserPtr& u : pool) {
        // Retired entries are dropped before the duplicate check, so a retired entry does not hide
        // a later active one with the same user code. Among active duplicates the first in pool
        // order stays.
        if (!u || u->groupCode != groupcode || u->del_yn == QLatin1String("Y") || u->userCode == QLatin1String("0"))
            continue;
        if (seen.contains(u->userCode))
            continue;
        seen.insert(u->userCode);
        out.append(u);
    }
    return out;
}

} // namespace

// Builds the group's support member, user code "1", by filling a JSON record and sending it
// through User::fromJson like a stored row. Only the address comes from the settings.
User VOPA_INTERFACE_PROVIDER::supportAccount(const QString& groupcode) {
    Json j = Json::object();
    j["email"] = VopaSettings::instance().supportEmail.toStdString();
    j["groupcode"] = groupcode.toStdString();
    j["usercode"] = "1";
    j["username"] = "보파지기";
    j["userdesc"] = "이용 불편신고는 저에게 메시지를 남겨주세요.";
    j["userimage"] = "8469e883566982676299037526be5722854ae63a2c494d4a0be121c85afce301.jpg";
    for (const char* key : {"userimagebg", "userdept", "subject", "usergrade", "userclass", "usernumber",
                            "userinserttime", "usermodifytime"})
        j[key] = "";
    j["usertype"] = "1";
    j["userrelations"] = Json::array();
    std::optional<User> u = User::fromJson(j);
    if (u)
        return *u;
    // Reached only when fromJson refuses the record. Group, code, name and type are set, so the
    // entry can still be found under its key; the rest stays as the placeholder has it.
    User fallback = User::placeholder();
    fallback.groupCode = groupcode;
    fallback.userCode = QStringLiteral("1");
    fallback.userName = QStringLiteral("보파지기");
    fallback.userType = QStringLiteral("1");
    return fallback;
}

// Awaiting this does not mean that the members have arrived. The body itself waits for nothing: it
// reloads the pool, adjusts userGroups, starts one request per group and returns, and each request
// merges its own result later.
QCoro::Task<void> VOPA_INTERFACE_PROVIDER::set_UserGroups_And_Update_UserPool(QList<GroupMain> groups,
                                                                             bool forceRemove, bool initUserPool) {
    // 1.
    const QString newest = readUserPoolFromDB(groups);
    zorvDebugPrint(QStringLiteral("userpool modifyDate : ") + newest);

    // 2. Groups the new list no longer holds leave.
    if ((initUserPool || forceRemove) && !userGroups.isEmpty()) {
        QSet<QString> listed;
        for (const GroupMain& g : groups)
            listed.insert(g.groupCode);
        // Runs backwards so that removeAt shifts only positions already visited. An empty new list
        // together with one of the flags removes every held group.
        for (qsizetype i = userGroups.size() - 1; i >= 0; --i)
            if (!listed.contains(userGroups.at(i).groupCode))
                userGroups.removeAt(i);
        zorvDebugPrint(QStringLiteral("setUserGroups / withMembersFlag: ") +
                       (initUserPool ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral(" groups: ") + QString::number(userGroups.size()));
    }

    // 3.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const GroupMain& g = groups.at(i);
        qsizetype k = -1;
        for (qsizetype j = 0; j < userGroups.size(); ++j)
            if (userGroups.at(j).groupCode == g.groupCode) {
                k = j;
                break;
            }
        // Without a stored date the old pool is dropped, once and before the first request reads
        // it. Clearing on a later pass could throw away what an earlier group's task had already
        // merged. With no groups at all the pool is left alone.
        if (i == 0 && newest.isEmpty())
            userPool.clear();
        // The request works on its own copy, taken from the held record if there is one. A pointer
        // into userGroups would not do, as the list can grow or shrink while the request runs.
        auto work = std::make_shared<GroupMain>(k < 0 ? g : userGroups.at(k));
        if (k < 0)
            userGroups.append(g);
        // Started without waiting; completions merge in the order the server answers, into the
        // listed record of that group as it stands then.
        [](QPointer<VOPA_INTERFACE_PROVIDER> self, std::shared_ptr<GroupMain> group, bool init) -> QCoro::Task<void> {
            // The lambda captures nothing on purpose: its parameters are copied into the coroutine
            // and survive each suspension, while captures would die with the temporary lambda at
            // the end of the statement. An exception ends only this group's task and is logged.
            try {
                const UserList members = co_await self->getGroupMemberList(group);
                if (!self)
                    co_return;
                GroupMain* listed = nullptr;
                for (GroupMain& held : self->userGroups)
                    if (held.groupCode == group->groupCode) {
                        listed = &held;
                        break;
                    }
                // If the group left userGroups in the meantime, the merge goes into the private
                // copy. The members still reach userPool, but the group does not come back into
                // the list.
                if (listed)
                    listed->groupMembers = group->groupMembers;
                self->mergeMembers(listed ? *listed : *group, members, init);
            } catch (const std::exception& e) {
                zorvDebugPrint(QStringLiteral("[DEBUG] ") + QString::fromUtf8(e.what()));
            }
        }(QPointer<VOPA_INTERFACE_PROVIDER>(this), work, initUserPool);
    }
    co_return;
}

// Brings fetched members into userPool. An unknown key is appended; a known one is replaced by the
// new object when initUserPool is set, and otherwise has its fields overwritten in place, so that
// holders of the old pointer see the new values. Only with initUserPool is the group's member list
// rebuilt and the support account put in.
void VOPA_INTERFACE_PROVIDER::mergeMembers(GroupMain& group, const UserList& members, bool initUserPool) {
    // The first entry of each (group, user) pair answers, as a linear scan would.
    QHash<QString, qsizetype> index;
    index.reserve(userPool.size());
    for (qsizetype i = 0; i < userPool.size(); ++i)
        if (const UserPtr& p = userPool.at(i)) {
            const QString key = poolKey(p->groupCode, p->userCode);
            if (!index.contains(key))
                index.insert(key, i);
        }

    for (const UserPtr& u : members) {
        if (!u)
            continue;
        // Done before the comparison with the pool, so entries that getGroupMemberList has already
        // placed there get a fresh table too.
        u->searching_table = genSearchingTable(group, *u);
        const QString key = poolKey(u->groupCode, u->userCode);
        auto it = index.find(key);
        if (it == index.end()) {
            // The size before the append is the position the new entry will get. Entering it in
            // the index lets a second record of the same user in this batch find it instead of
            // being appended again.
            index.insert(key, userPool.size());
            userPool.append(u);
        } else if (initUserPool) {
            userPool[*it] = u;
        } else if (userPool.at(*it) != u) {
            UserPtr& entry = userPool[*it];
            // The table is put into the map by hand so that the entry receives the one just built.
            // The comparison above keeps an entry from being copied onto itself.
            Json map = u->toJson();
            map["searching_table"] = u->searching_table.toStdString();
            entry->setFromMap(map);
        }
    }
    if (!initUserPool)
        return;

    // The member list is the pool's members of the group, each once; never the fetched list
    // appended a second time.
    group.groupMembers = activeMembersOf(userPool, group.groupCode);

    // The support account always ends up in the member list. A member with code "1" is replaced in
    // the list only, and the pool keeps its own entry; if there is none, the account is appended
    // to both and written to the table.
    auto support = std::make_shared<User>(supportAccount(group.groupCode));
    support->searching_table = genSearchingTable(group, *support);
    qsizetype at = -1;
    for (qsizetype i = 0; i < group.groupMembers.size(); ++i)
        if (group.groupMembers.at(i)->userCode == QLatin1String("1")) {
            at = i;
            break;
        }
    if (at < 0) {
        group.groupMembers.append(support);
        userPool.append(support);
        [](QPointer<VOPA_INTERFACE_PROVIDER> self, UserPtr s) -> QCoro::Task<void> {
            if (self)
                co_await self->recordToUserPool(s);
        }(QPointer<VOPA_INTERFACE_PROVIDER>(this), support);
    } else {
        group.groupMembers[at] = support;
    }
}

// Replaces userPool with the rows of vopa_userpool, newest first, and returns the modifyDate of
// the newest. An empty table returns an empty text and leaves the pool as it was, which the caller
// handles.
QString VOPA_INTERFACE_PROVIDER::readUserPoolFromDB(const QList<GroupMain>& groups) {
    const VopaDbRows rows = databaseHelper->queryAllRows(QStringLiteral("vopa_userpool"), QStringLiteral("modifyDate DESC"));
    if (rows.empty())
        return {};
    // Holds pointers into the caller's list, valid for the length of this call. For a repeated
    // group code the first record counts.
    QHash<QString, const GroupMain*> byCode;
    for (const GroupMain& g : groups)
        if (!byCode.contains(g.groupCode))
            byCode.insert(g.groupCode, &g);
    userPool.clear();
    userPool.reserve(qsizetype(rows.size()));
    QList<UserPtr> needTables;
    for (const VopaDbRow& row : rows) {
        auto it = row.find("data");
        if (it == row.end() || !it->is_string())
            continue;
        // Parsing with exceptions switched off yields a discarded value for broken text, so one
        // bad row is skipped and the rest still load.
        const Json data = Json::parse(it->get<std::string>(), nullptr, false);
        std::optional<User> u = data.is_discarded() ? std::nullopt : User::fromJson(data);
        if (!u) {
            zorvDebugPrint(QStringLiteral("readUserPoolFromDB(): a row does not read; skipped"));
            continue;
        }
        userPool.append(std::make_shared<User>(std::move(*u)));
        needTables.append(userPool.last());
    }
    // Searching tables name related users, so they are built once the whole pool is in.
    for (const UserPtr& u : needTables)
        if (const GroupMain* g = byCode.value(u->groupCode))
            u->searching_table = genSearchingTable(*g, *u);
    // Taken from the first row even if its data was skipped above, so the date describes the table
    // and not the entries that were read.
    auto m = rows.front().find("modifyDate");
    return m == rows.front().end() ? QString() : textOf(*m);
}

// Writes one member to the table under its pool key. There is no wait inside, so the row has been
// handed to the database helper by the time the call returns. currentUser must be set before this
// is called.
QCoro::Task<void> VOPA_INTERFACE_PROVIDER::recordToUserPool(UserPtr user) {
    if (!user)
        co_return;
    Json data = user->toJson();
    // Only the signed-in user's own address is kept on this device.
    if (user->userCode != currentUser->userCode)
        data["email"] = "";
    Json row = Json::object();
    row["usercode"] = poolKey(user->groupCode, user->userCode).toStdString();
    // With the replace handler, invalid UTF-8 in a field becomes a replacement character; the
    // default handler would throw.
    row["data"] = data.dump(-1, ' ', false, Json::error_handler_t::replace);
    databaseHelper->insert(QStringLiteral("vopa_userpool"), poolKey(user->groupCode, user->userCode), row);
    co_return;
}

// Joins the words a member can be found by, separated by spaces: group and user name first, then
// words chosen by the kind of group and user type. A student of grade 3, class 2, number 7 gets
// "학생 3학년 02반 007번 3학년02반007번 ", so both the spaced and the joined form match. Group "0" has no
// table.
QString VOPA_INTERFACE_PROVIDER::genSearchingTable(const GroupMain& group, User& u) {
    if (group.groupCode == QLatin1String("0"))
        return {};
    const QChar sp = u' ';
    QString t = group.groupName + sp + u.userName + sp;
    const QString grade = u.usergrade;
    // Padding lengthens only: "2" becomes "02", "12" stays, and an empty class becomes "00".
    const QString class2 = u.userclass.rightJustified(2, u'0');
    const QString number3 = u.usernumber.rightJustified(3, u'0');
    const QString relationWords = QStringLiteral("가족 연계 연계사용자 관계 관계사용자 연결 연결사용자 ");

    // Adds the names of related users, or nothing if there are none. When split, related students
    // bring the words for parent and guardian and everyone else the relation words; unsplit,
    // students are left out.
    auto relationParts = [&](bool splitStudents) {
        const UserList related = u.userRelations();
        if (related.isEmpty())
            return;
        if (!splitStudents) {
            t += relationWords;
            for (const UserPtr& r : related)
                if (r->userType != QLatin1String("2"))
                    t += r->userName + sp;
            return;
        }
        QStringList students, others;
        for (const UserPtr& r : related)
            (r->userType == QLatin1String("2") ? students : others) << r->userName;
        if (!students.isEmpty()) {
            t += QStringLiteral("학부모 보호자 ");
            for (const QString& n : students)
                t += n + sp;
        }
        if (!others.isEmpty()) {
            t += relationWords;
            for (const QString& n : others)
                t += n + sp;
        }
    };

    // Decided before the user type, so in a corporate group everyone gets the staff words whatever
    // their type. Elsewhere, an empty or unlisted type leaves just the group and user name.
    const bool corp = group.groupTypeText == QLatin1String("CORP") || group.type == GROUPTYPE::CORP;
    if (corp) {
        t += QStringLiteral("임직원 ") + u.userdept + sp + u.userduty + sp;
        relationParts(false);
    } else if (u.userType.isEmpty()) {
    } else if (u.userType == QLatin1String("1")) {
        t += QStringLiteral("교직원 ") + u.userdept + sp + u.userduty + sp;
        // A grade and a class together mark a homeroom teacher, with or without a subject. If
        // either is missing, the teacher words appear only when there is a subject.
        if (u.usergrade.isEmpty() || u.userclass.isEmpty()) {
            if (!u.subject.isEmpty())
                t += QStringLiteral("교사 교과교사 교과선생님 선생님 평교사 ") + u.subject + sp;
        } else if (u.subject.isEmpty()) {
            t += QStringLiteral("교사 선생님 담임 ") + grade + QStringLiteral("학년 ") + class2 + QStringLiteral("반 ") +
                 grade + QStringLiteral("학년") + class2 + QStringLiteral("반 ");
        } else {
            t += QStringLiteral("교사 교과교사 교과선생님 선생님 담임 담임선생님 ") + u.subject + sp + grade +
                 QStringLiteral("학년 ") + class2 + QStringLiteral("반 ") + grade + QStringLiteral("학년") + class2 +
                 QStringLiteral("반 ");
        }
        relationParts(true);
    } else if (u.userType == QLatin1String("2")) {
        t += QStringLiteral("학생 ") + grade + QStringLiteral("학년 ") + class2 + QStringLiteral("반 ") + number3 +
             QStringLiteral("번 ") + grade + QStringLiteral("학년") + class2 + QStringLiteral("반") + number3 +
             QStringLiteral("번 ");
    } else if (u.userType == QLatin1String("3")) {
        t += QStringLiteral("일반 ");
        relationParts(true);
    }
    return t;
}

// Answers from the pool if it holds the user, retired or not, and asks the server only on a miss.
QCoro::Task<UserList> VOPA_INTERFACE_PROVIDER::checkAndSetupUserPool(QString groupcode, QString usercode) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    for (const UserPtr& u : userPool)
        if (u && u->userCode == usercode && u->groupCode == groupcode)
            co_return UserList{u};
    const UserList fetched =
        co_await VopaCentralStores::instance().getUserListByGroupCode(groupcode, usercode, false, false);
    if (!self)
        co_return fetched;
    // The first record must be the requested user; then the whole answer enters the pool. Any
    // other answer is returned to the caller without being kept.
    if (!fetched.isEmpty() && fetched.first() && fetched.first()->userCode == usercode)
        for (const UserPtr& u : fetched)
            if (u)
                userPool.append(u);
    co_return fetched;
}

// Asks the server even if the pool holds the user, then refreshes that entry. The position found
// before the request serves the log line only and is looked up again afterwards.
QCoro::Task<UserList> VOPA_INTERFACE_PROVIDER::runTime_TargetUserInformationUpdate(QString groupcode,
                                                                                 QString usercode) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    qsizetype at = -1;
    for (qsizetype i = 0; i < userPool.size(); ++i)
        if (userPool.at(i) && userPool.at(i)->userCode == usercode && userPool.at(i)->groupCode == groupcode) {
            at = i;
            break;
        }
    zorvDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() groupcode:%1 usercode:%2 index:%3")
                       .arg(groupcode, usercode)
                       .arg(at));
    const UserList fetched =
        co_await VopaCentralStores::instance().getUserListByGroupCode(groupcode, usercode, true, true);
    if (!self)
        co_return fetched;
    zorvDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() records: ") + QString::number(fetched.size()));
    if (fetched.isEmpty() || !fetched.first() || fetched.first()->userCode != usercode)
        co_return fetched;
    const UserPtr& first = fetched.first();
    if (const GroupMain* g = userGroup(groupcode))
        first->searching_table = genSearchingTable(*g, *first);
    // The pool may have changed while the request ran.
    at = -1;
    for (qsizetype i = 0; i < userPool.size(); ++i)
        if (userPool.at(i) && userPool.at(i)->userCode == usercode && userPool.at(i)->groupCode == groupcode) {
            at = i;
            break;
        }
    if (at < 0) {
        for (const UserPtr& u : fetched)
            if (u)
                userPool.append(u);
    } else if (userPool.at(at) != first) {
        // The held entry is updated in place, so whoever keeps its pointer sees the change. del_yn
        // is carried over separately: once it is "Y", PickUserFromPool no longer returns the user
        // unless retired ones are asked for.
        Json map = first->toJson();
        map["searching_table"] = first->searching_table.toStdString();
        userPool[at]->setFromMap(map);
        userPool[at]->del_yn = first->del_yn;
    }
    co_return fetched;
}

// Without withretired only "N" passes, so an entry whose del_yn is empty is passed over, although
// activeMembersOf would keep it. A miss gives unknownUser, unlike the teacher lookup below, which
// gives nullptr.
UserPtr VOPA_INTERFACE_PROVIDER::PickUserFromPool(const QString& groupcode, const QString& usercode,
                                                  bool withretired) const {
    for (const UserPtr& u : userPool)
        if (u && u->groupCode == groupcode && u->userCode == usercode &&
            (withretired || u->del_yn == QLatin1String("N")))
            return u;
    return unknownUser;
}

UserPtr VOPA_INTERFACE_PROVIDER::PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupcode,
                                                                           const QString& grade,
                                                                           const QString& classNumber) const {
    // Empty values are refused because they would match teachers who have no grade or class. The
    // comparison is by text, so "02" does not find class "2".
    if (grade.isEmpty() || classNumber.isEmpty())
        return nullptr;
    for (const UserPtr& u : userPool)
        if (u && u->groupCode == groupcode && u->userType == QLatin1String("1") && u->usergrade == grade &&
            u->userclass == classNumber)
            return u;
    return nullptr;
}

// Compares the user code alone, so the result spans all groups in which the signed-in user has an
// entry.
UserList VOPA_INTERFACE_PROVIDER::getMyInfomationFromUserPool() const {
    UserList out;
    for (const UserPtr& u : userPool)
        if (u && u->userCode == currentUser->userCode)
            out.append(u);
    return out;
}

// Fetches only what changed since the newest entry of the group in the pool, merges it, records it
// and returns the active members. An empty answer still fills groupMembers from the pool.
QCoro::Task<UserList> VOPA_INTERFACE_PROVIDER::getGroupMemberList(std::shared_ptr<GroupMain> group) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    if (!group)
        co_return {};
    // The newest time is found by comparing text, so usermodifytime must sort as text in time
    // order. It stays empty if the pool has no dated entry of the group.
    QString since;
    for (const UserPtr& u : userPool)
        if (u && u->groupCode == group->groupCode && u->usermodifytime > since)
            since = u->usermodifytime;
    const UserList fetched = co_await VopaCentralStores::instance().getGroupUsersSince(group->groupCode, since);
    if (!self)
        co_return {};
    if (!fetched.isEmpty()) {
        QHash<QString, qsizetype> index;
        for (qsizetype i = 0; i < userPool.size(); ++i)
            if (const UserPtr& p = userPool.at(i)) {
                const QString key = poolKey(p->groupCode, p->userCode);
                if (!index.contains(key))
                    index.insert(key, i);
            }
        for (const UserPtr& u : fetched) {
            if (!u || u->userCode == QLatin1String("0"))
                continue;
            // Must come before the key is built; otherwise the member would be filed under an
            // empty group or "0".
            if (u->groupCode.isEmpty() || u->groupCode == QLatin1String("0"))
                u->groupCode = group->groupCode;
            const QString key = poolKey(u->groupCode, u->userCode);
            auto it = index.find(key);
            UserPtr stored = u;
            if (it == index.end()) {
                index.insert(key, userPool.size());
                userPool.append(u);
            } else {
                // The entry in the pool is brought up to date and is the one recorded, so table
                // and pool agree and existing pointers stay valid.
                stored = userPool.at(*it);
                if (stored != u) {
                    stored->setFromMap(u->toJson());
                    stored->del_yn = u->del_yn;
                }
            }
            // The positions in index hold across this await only because recordToUserPool finishes
            // without suspending. If it ever waits for something, userPool could change in between
            // and the index would have to be rebuilt.
            co_await recordToUserPool(stored);
        }
    }
    group->groupMembers = activeMembersOf(userPool, group->groupCode);
    co_return UserList(group->groupMembers); // a copy: co_return moves from what it is given
}
