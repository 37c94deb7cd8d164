#pragma once

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "models/model_user.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// Shared user lists that several screens fill and read. Each lives as long as the process; an
// operation empties its lists before its server call and refills them after it, so a reader during a
// fetch sees them empty.
inline UserList userList;             // the last sign-in reply, the signed-in user first
inline UserList userListSelect;       // the last getUserListByGroupCode fetch
inline QStringList codeBuffer;        // "<groupcode>.<usercode>" pairs already fetched
inline UserList userListDownload;     // the members of a group as last downloaded
inline QStringList userListDownloadDept; // the distinct room names of those members
inline UserList userListGroupTemp;    // the temporary users of a group
inline UserList userListUpload;       // a roster being imported
inline QStringList userListUploadDept;
inline UserList userListWarning;

// The `message` that marks a user pre-registered by an administrator.
inline const QString kTemporaryUserMessage = QStringLiteral("temporary_user_information");

// One user of a group, fetched once per (group, user) pair unless `force`; an empty list when the pair
// was fetched before. The fetched users go to the user-pool table one after the other.
QCoro::Task<UserList> getUserListByGroupCode(QString groupcode, QString usercode, bool force = false,
                                             bool withretired = false);

// All members of a group into userListDownload and their room names into userListDownloadDept.
QCoro::Task<bool> getGroupUserList(QString groupcode);
QCoro::Task<UserList> getGroupUserList2(QString groupcode);

// The temporary users of a group into userListGroupTemp. The second form marks each one temporary and
// gives the list.
QCoro::Task<bool> getGroupUserListTemp(QString groupcode);
QCoro::Task<UserList> getGroupUserListTemp2(QString groupcode);

// Users grouped by their `resultcode`, the groups in order of first occurrence, each in input order.
QList<QPair<QString, UserList>> UserGroupByRoomCode(const UserList& users);

// The members of all public rooms of the group, each carrying its room's code in `resultcode`.
QCoro::Task<UserList> getUserListRoomAllGroupByRoomType(QString groupcode);
QCoro::Task<QStringList> getCodesOfRoomMembers(QString roomcode);

// User changes on the server. Once the server has answered, whatever it answered, the other clients
// are told with the task signal UPDATE_USERINFO.
QCoro::Task<std::optional<nlohmann::ordered_json>> updateUserInformation(HttpFields fields);
QCoro::Task<std::optional<nlohmann::ordered_json>> admin_updateUserInfomations(QString jsonText);
QCoro::Task<QList<nlohmann::ordered_json>> updateRelationUsers(QString groupcode, QString usercode,
                                                                QString othercode);

QCoro::Task<QList<nlohmann::ordered_json>> setUserBlock(QString method, QString groupcode, QString usercode,
                                                         QString othercode);

// Roster writes: the `code` of the answer's first element; none when the write failed.
QCoro::Task<std::optional<qint64>> record_Temporary_Users(QString jsonText);
QCoro::Task<std::optional<qint64>> resetUserList(QString jsonText);
