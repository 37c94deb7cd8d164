/*
 * Fetches users through HttpHelper and fills the shared lists that screens read, and sends user
 * changes to the server. The list fetches turn the answer into shared records with
 * model_json::sharedList, and the paired forms for members and for temporary users run one common
 * helper. getUserListByGroupCode also remembers which pairs it has fetched and passes the records
 * to the user pool. The three update calls signal the change after their await, so the signal
 * cannot overtake the server's answer.
 */
#include "models/model_user_lists.h"

#include "lib_data/http_helpers/http_helper.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_shared_list.h"
#include "models/vopa_pool_host.h"

#include <QHash>

using Json = nlohmann::ordered_json;

namespace {

// Announced once the server has answered, whatever it answered.
void announceUserInfoChange() { sendTaskSignal_UPDATE_USERINFO(VOPA_SOCKETSERVICE_INSTANCE()); }

// The group code is taken by value because the coroutine frame needs its own copy while the call
// is suspended.
QCoro::Task<UserList> fetchGroupMembers(QString groupcode) {
    userListDownload.clear();
    userListDownloadDept.clear();
    const HttpHelper http;
    const QString since; // all members
    const UserList members = model_json::sharedList(co_await http.getGroupUsers(groupcode, since));
    userListDownload.append(members);
    // Rooms arrive as one comma-separated text: "A,B" and "B,C" together give A, B, C. A member
    // with an empty text adds one empty entry, since split then returns a single empty piece.
    for (const UserPtr& m : members)
        for (const QString& room : m->userroomour.split(QLatin1Char(',')))
            if (!userListDownloadDept.contains(room))
                userListDownloadDept.append(room);
    co_return members;
}

QCoro::Task<void> fetchTemporaryUsers(QString groupcode) {
    userListGroupTemp.clear();
    const HttpHelper http;
    userListGroupTemp = model_json::sharedList(co_await http.getGroupTempUsers(groupcode));
}

} // namespace

QCoro::Task<UserList> getUserListByGroupCode(QString groupcode, QString usercode, bool force, bool withretired) {
    const QString key = groupcode + QLatin1Char('.') + usercode;
    // An empty result therefore does not prove that the user is missing: the pair "5.12" may just
    // have been fetched before. userListSelect is left as it was in that case.
    if (codeBuffer.contains(key) && !force)
        co_return UserList{};
    userListSelect.clear();
    const HttpHelper http;
    const UserList fetched = model_json::sharedList(co_await http.getUserByGroupCode(groupcode, usercode, withretired));
    // An empty answer leaves the pair to be asked again.
    if (!fetched.isEmpty() && !codeBuffer.contains(key))
        codeBuffer.append(key);
    // With `withretired` the selection is visible before the pool writes; otherwise it is filled
    // only after the last of them has finished.
    if (withretired)
        userListSelect = fetched;
    // Group "0" is the account lookup, not a member of a group: kept in the pool table it would pass
    // for the group's newest member, and the next member fetch would skip everyone changed before it.
    if (groupcode != QLatin1String("0"))
        for (const UserPtr& u : fetched) {
            // The copy lives in the coroutine frame, so a change made to the shared record during
            // the await does not reach this write.
            const User record = *u;
            co_await VopaPoolCentralState::instance().recordToUserPool(record);
        }
    if (!withretired)
        userListSelect = fetched;
    co_return fetched;
}

QCoro::Task<bool> getGroupUserList(QString groupcode) {
    co_await fetchGroupMembers(std::move(groupcode));
    // True says that the fetch has ended, not that it found members.
    co_return true;
}

QCoro::Task<UserList> getGroupUserList2(QString groupcode) {
    co_return co_await fetchGroupMembers(std::move(groupcode));
}

QCoro::Task<bool> getGroupUserListTemp(QString groupcode) {
    co_await fetchTemporaryUsers(std::move(groupcode));
    co_return true;
}

QCoro::Task<UserList> getGroupUserListTemp2(QString groupcode) {
    co_await fetchTemporaryUsers(std::move(groupcode));
    // The mark is set on the shared records, so it shows through userListGroupTemp as well as
    // through the returned list, which copies only the pointers.
    for (const UserPtr& u : userListGroupTemp)
        u->message = kTemporaryUserMessage;
    co_return UserList(userListGroupTemp);
}

QList<QPair<QString, UserList>> UserGroupByRoomCode(const UserList& users) {
    QList<QPair<QString, UserList>> out;
    // Maps a code to its position in `out`. A position stays valid when `out` grows, where a
    // pointer to an element might not.
    QHash<QString, qsizetype> at;
    for (const UserPtr& u : users) {
        if (!u)
            continue;
        auto it = at.find(u->resultcode);
        if (it == at.end()) {
            // The size before the append is the index of the new group. Codes B, A, B give B at 0
            // with the first and third user, and A at 1 with the second.
            it = at.insert(u->resultcode, out.size());
            out.append({u->resultcode, UserList{}});
        }
        out[*it].second.append(u);
    }
    return out;
}

QCoro::Task<UserList> getUserListRoomAllGroupByRoomType(QString groupcode) {
    const HttpHelper http;
    co_return model_json::sharedList(co_await http.getUserRoomAllGroup(groupcode));
}

QCoro::Task<QStringList> getCodesOfRoomMembers(QString roomcode) {
    const HttpHelper http;
    co_return co_await http.getCodesOfRoomMembers(roomcode);
}

QCoro::Task<std::optional<Json>> updateUserInformation(HttpFields fields) {
    const HttpHelper http;
    std::optional<Json> answer = co_await http.updateUserInfomation(std::move(fields));
    announceUserInfoChange();
    co_return answer;
}

QCoro::Task<std::optional<Json>> admin_updateUserInfomations(QString jsonText) {
    const HttpHelper http;
    std::optional<Json> answer = co_await http.admin_updateUserInfomations(std::move(jsonText));
    announceUserInfoChange();
    co_return answer;
}

QCoro::Task<QList<Json>> updateRelationUsers(QString groupcode, QString usercode, QString othercode) {
    const HttpHelper http;
    QList<Json> answer = co_await http.updateRelationUsers(groupcode, usercode, othercode);
    announceUserInfoChange();
    co_return answer;
}

// Unlike the three updates above, this sends no UPDATE_USERINFO signal.
QCoro::Task<QList<Json>> setUserBlock(QString method, QString groupcode, QString usercode, QString othercode) {
    const HttpHelper http;
    co_return co_await http.setUserBlock(method, groupcode, usercode, othercode);
}

QCoro::Task<std::optional<qint64>> record_Temporary_Users(QString jsonText) {
    const HttpHelper http;
    co_return co_await http.record_Temporary_Users(std::move(jsonText));
}

QCoro::Task<std::optional<qint64>> resetUserList(QString jsonText) {
    const HttpHelper http;
    co_return co_await http.reSetUsers(std::move(jsonText));
}
