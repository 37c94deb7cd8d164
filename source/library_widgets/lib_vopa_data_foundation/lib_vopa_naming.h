#pragma once

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <concepts>

// How people are named on screen: the display name with the school roles, and the user types.

// The fields of a user record that naming reads.
struct VopaUserNaming {
    QString usertype;
    QString username;
    QString subject;
    QString usergrade;
    QString userclass;
    QString usernumber;
    QString userdept;
    QString userduty;
};

template <typename U>
concept VopaNamedUser = requires(const U& u) {
    { u.userType } -> std::convertible_to<QString>;
    { u.userName } -> std::convertible_to<QString>;
    { u.subject } -> std::convertible_to<QString>;
    { u.usergrade } -> std::convertible_to<QString>;
    { u.userclass } -> std::convertible_to<QString>;
    { u.usernumber } -> std::convertible_to<QString>;
    { u.userdept } -> std::convertible_to<QString>;
    { u.userduty } -> std::convertible_to<QString>;
};

template <VopaNamedUser U> VopaUserNaming vopaUserNaming(const U& u) {
    return {u.userType, u.userName, u.subject, u.usergrade, u.userclass, u.usernumber, u.userdept, u.userduty};
}

// "teacher", "student", "default", "relation", "bot" or "unknown".
QString getUserTypeENGCodeName(const QString& usertype);
// "교직원", "학생", "일반", "보호자", "보파지기" or "알수없음".
QString getUserTypeCodeName(const QString& usertype);

QString getUserNameFromInfomation(const VopaUserNaming& user);
// A value that is not a user record is named by the label "unknown_user".
QString getUserNameFromInfomation(const nlohmann::ordered_json& notAUser);
QString getUserNameFromInfomation(const QVariantMap& notAUser);
QString getUserNameFromInfomation(const QString& notAUser);

template <VopaNamedUser U> QString getUserNameFromInfomation(const U& user) {
    return getUserNameFromInfomation(vopaUserNaming(user));
}
// The same name for the screen: each written part isolated, so that a direction control in the
// name cannot turn the roles after it.
QString getShownUserName(const VopaUserNaming& user);
template <VopaNamedUser U> QString getShownUserName(const U& user) { return getShownUserName(vopaUserNaming(user)); }
template <VopaNamedUser U> QString getUserTypeENGCodeName(const U& user) { return getUserTypeENGCodeName(user.userType); }
template <VopaNamedUser U> QString getUserTypeCodeName(const U& user) { return getUserTypeCodeName(user.userType); }
inline QString getUserTypeENGCodeName(const VopaUserNaming& user) { return getUserTypeENGCodeName(user.usertype); }
inline QString getUserTypeCodeName(const VopaUserNaming& user) { return getUserTypeCodeName(user.usertype); }

// The staff accounts of the maker: user codes "1", "5", "6" and "7" ("1" is also the support
// account of every group).
bool isVopaStaffCode(const QString& usercode);
// True when the signed-in user is a staff account.
bool isBRENVO_CREW();
// Shows the staff message box with the text, only to staff and only while no such box is open.
void BRENVO_CREWMESSAGE(const QString& text);
