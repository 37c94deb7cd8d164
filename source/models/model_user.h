#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct User;
struct GroupMain;

// Users are shared by reference: the central user pool, a group's member list and a room's member
// list hold the very same record, so an in-place update (setFromMap) is seen by all of them. Lists of
// users therefore hold UserPtr; a record read from JSON is a plain value until it is put into a pool.
using UserPtr = std::shared_ptr<User>;
using UserList = QList<UserPtr>;

// One person's membership in one group; the same person has one record per group.
struct User {
    QString resultcode = QStringLiteral("null");
    QString provider;
    QString email;
    std::optional<bool> hasPassword;
    QString message;
    QString groupCode = QStringLiteral("0");
    QString userCode = QStringLiteral("0");
    QString userName;
    QString userdesc;
    QString usergrade;
    QString userclass;
    QString usernumber;
    // Whole download addresses; the JSON carries only the image code.
    QString userimage;
    QString userimagethumb;
    QString userimagebg;
    QString userType;
    QString userdept;
    QString userduty;
    QString subject;
    QString isnew = QStringLiteral("0");
    QString userclassold;
    QString usernumberold;
    QString del_yn = QStringLiteral("N");
    QStringList relationUserCodes;
    QStringList blockersUserCodes;
    QStringList blockedUserCodes;
    QString userroomour;
    QString userinserttime;
    QString usermodifytime;
    // Search keywords built by the central state; never written to JSON.
    QString searching_table;

    // None when a member holds a value of the wrong kind.
    static std::optional<User> fromJson(const nlohmann::ordered_json& json);
    // The user with code "0" that stands for nobody (not signed in, not found), images "default".
    static User placeholder();

    // Applies the keys the map holds; usercode, resultcode and userroomour never change. False (and the
    // record left as it was) when `searching_table` is not a text or a list key holds no list.
    bool setFromMap(const nlohmann::ordered_json& map);

    nlohmann::ordered_json toJson() const;

    // The related users as the pool's records of this user's group, sorted by name. Drops the user's
    // own code from relationUserCodes first.
    UserList userRelations();
};

// The central state's services that users and rooms need: who is signed in, the user pool and the
// user's groups. The central state installs its implementation at start; until then nobody is signed
// in, the pool is empty and every look-up gives the placeholder.
class VopaUserDirectory {
public:
    virtual ~VopaUserDirectory() = default;
    // The signed-in user; the placeholder (code "0") while nobody is signed in.
    virtual const User& signedInUser() const = 0;
    // The first pool entry of that group and code, among active members unless `withRetired`; the
    // placeholder when none matches.
    virtual UserPtr pickUserFromPool(const QString& groupcode, const QString& usercode,
                                     bool withRetired = false) const = 0;
    // The first of the signed-in user's groups with that code, or nullptr.
    virtual const GroupMain* userGroup(const QString& groupcode) const = 0;

    static const VopaUserDirectory& instance();
    // Not owned; nullptr restores the empty directory.
    static void install(const VopaUserDirectory* directory);
};

// Small tests against the signed-in user.
bool isTeacher(const User& user);
bool isTeacherCode(const QString& usercode);
bool isFamilyUserCode(const QString& usercode);
bool isMyCode(const QString& usercode);
bool isNotMyCode(const QString& usercode);
bool isMe(const User& user);
bool isNotMe(const User& user);
bool isGroupAdmin();
