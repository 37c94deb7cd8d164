#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// The sort mode of the user ordering (sortUsersByType).
enum class UserSortType { defaultType, name };
QString toString(UserSortType type); // "UserSortType.defaultType"

// One invitation code issued for a person of a group.
struct InviteCode {
    QString resultcode;
    QString istempuser = QStringLiteral("0");
    QString invitercode;
    QString usercode;
    QString groupcode;
    QString groupname;
    QString groupdesc;
    QStringList groupadmin;
    QString invitationcode;
    QString invitationname;
    QString usergrade;
    QString userclass;
    QString usernumber;
    QString userdept;
    QString userduty;
    QString subject;
    QString userType = QStringLiteral("3");
    QString userroom;
    // Read, never written.
    QString insertdate;
    QString use_yn;

    // None when a text member holds another kind.
    static std::optional<InviteCode> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

// The codes a code check returned, the codes the administration page is about to issue, and the
// server's answer to the last issue.
inline QList<InviteCode> inviteCodeList;
inline QList<InviteCode> inviteCodeListGen;
inline QList<InviteCode> inviteCodeListResult;

// Issues the codes of a JSON list of InviteCode maps; a new list with the codes of the answer.
QCoro::Task<QList<InviteCode>> setInviteCodeList2(QString jsonText);
// The same; none when the request failed, so a caller can tell a failure from no codes.
QCoro::Task<std::optional<QList<InviteCode>>> setInviteCodeList2Checked(QString jsonText);
// Issues guardian codes; a new list with the codes of the answer.
QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText);
// The invitations of a user in a group: the answer's entries whose `resultcode`, read as text, is
// "0", as the server sent them and in its order.
QCoro::Task<QList<nlohmann::ordered_json>> getInvitationsForUser(QString groupcode, QString usercode);
