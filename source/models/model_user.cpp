/*
 * Converts user records between JSON and User, and answers small questions about the signed-in
 * user. User::fromJson builds a new value and gives none at the first unusable member, while
 * setFromMap patches a record that others may already share. Both turn image codes into full
 * addresses, and toJson cuts them back to codes. userRelations and the tests at the end reach the
 * pool and the groups through VopaUserDirectory::instance(), which falls back to an empty
 * directory, so they also work before install has been called.
 */
#include "models/model_user.h"

#include "lib_data/file_url.h"
#include "models/model_group.h"
#include "models/model_json.h"

#include <algorithm>

using namespace model_json;

namespace {

const QString kDefaultImage = QStringLiteral("default");

// The image code of a user image name: "<code>.<extension>" gives the code; a name that is all dots
// or empty gives "default".
QString userImageCode(const Json& json, std::string_view key) {
    const Json* v = find(json, key);
    if (!v)
        return kDefaultImage;
    const QStringList pieces = piecesWithoutFirstEmpty(textOf(*v));
    return pieces.isEmpty() ? kDefaultImage : pieces.first();
}

// An absent key and a null both count as an empty list and succeed. Any other kind than an array
// returns false and leaves `out` untouched, which makes fromJson reject the whole record.
bool readCodeList(const Json& json, std::string_view key, QStringList& out) {
    const Json* v = find(json, key);
    if (absentOrNull(v)) {
        out.clear();
        return true;
    }
    if (!v->is_array())
        return false;
    out = textList(*v);
    return true;
}

class EmptyDirectory final : public VopaUserDirectory {
public:
    const User& signedInUser() const override {
        static const User nobody = User::placeholder();
        return nobody;
    }
    UserPtr pickUserFromPool(const QString&, const QString&, bool) const override {
        return std::make_shared<User>(User::placeholder());
    }
    const GroupMain* userGroup(const QString&) const override { return nullptr; }
};

// A borrowed pointer: the installed object must stay alive until another one, or nullptr, is
// installed.
const VopaUserDirectory* g_directory = nullptr;

} // namespace

const VopaUserDirectory& VopaUserDirectory::instance() {
    static const EmptyDirectory empty;
    // The choice is made on each call, so an install takes effect at the next instance(); a
    // reference obtained earlier still points to the previous directory.
    return g_directory ? *g_directory : empty;
}

void VopaUserDirectory::install(const VopaUserDirectory* directory) { g_directory = directory; }

std::optional<User> User::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    User u;
    u.userCode = codeOf(json, "usercode", QStringLiteral("0"));

    if (!readCodeList(json, "relationusercodes", u.relationUserCodes) ||
        !readCodeList(json, "blockersusercodes", u.blockersUserCodes) ||
        !readCodeList(json, "blockedusercodes", u.blockedUserCodes))
        return std::nullopt;
    // Must run after userCode is set. For user "7" the list "7", "9", "7" becomes "9", so nobody
    // is listed as their own relation.
    u.relationUserCodes.removeAll(u.userCode);

    // Only the codes are kept here; the addresses are built at the end, once no check can reject
    // the record any more.
    const QString imageCode = userImageCode(json, "userimage");
    const QString backgroundCode = userImageCode(json, "userimagebg");

    // Only whole numbers count as a group code; 12.5 is no group.
    const Json* group = find(json, "groupcode");
    // A string is taken as it stands, even an empty one. A boolean, a null, a fraction or a
    // missing key ends at "0", the code for no group.
    if (group && group->is_number_integer())
        u.groupCode = textOf(*group);
    else if (group && group->is_string())
        u.groupCode = textOf(*group);
    else
        u.groupCode = QStringLiteral("0");

    // The results of these two are not checked, so unlike the texts in the table below they cannot
    // make the record fail.
    for (auto [key, field] : {std::pair{"userclass", &u.userclass}, std::pair{"usernumber", &u.usernumber}})
        *field = codeOf(json, key, QString());

    // Without the key the flag stays unset. With it, only a number equal to 1 means true: 1 and
    // 1.0 do, while 0, the text "1" and the JSON value true all give false.
    if (const Json* pw = find(json, "haspassword"))
        u.hasPassword = pw->is_number() && pw->get<double>() == 1.0;

    u.resultcode = codeOf(json, "resultcode", QStringLiteral("null"));
    u.provider = codeOf(json, "provider", QString());

    const std::pair<const char*, QString*> texts[] = {
        {"username", &u.userName},       {"usertype", &u.userType},
        {"userdept", &u.userdept},       {"userduty", &u.userduty},
        {"subject", &u.subject},         {"userdesc", &u.userdesc},
        {"usergrade", &u.usergrade},     {"email", &u.email},
        {"message", &u.message},         {"userclassold", &u.userclassold},
        {"usernumberold", &u.usernumberold}, {"userroomour", &u.userroomour},
        {"userinserttime", &u.userinserttime}, {"usermodifytime", &u.usermodifytime},
    };
    // The first text of the wrong kind ends the read, and the partly filled `u` is dropped with
    // it.
    for (const auto& [key, field] : texts)
        if (!readText(json, key, *field))
            return std::nullopt;
    if (!readText(json, "isnew", u.isnew, QStringLiteral("0")) ||
        !readText(json, "del_yn", u.del_yn, QStringLiteral("N")))
        return std::nullopt;

    // The thumbnail is served from the profile image's code.
    u.userimage = file_url::imageUrl(u"user", imageCode);
    u.userimagethumb = file_url::imageUrl(u"userthumb", imageCode);
    u.userimagebg = file_url::imageUrl(u"user_bg", backgroundCode);
    return u;
}

// The result is dereferenced unchecked, so fromJson has to accept an object without keys. Making
// any key mandatory there would break this and the empty directory that depends on it.
User User::placeholder() { return *fromJson(Json::object()); }

bool User::setFromMap(const Json& map) {
    if (!map.is_object())
        return false;
    // All changes go to a copy that replaces the record only at the end. A bad list may come after
    // several good keys, and returning false must not leave those half applied.
    User next = *this;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        const bool isNull = value.is_null();
        if (key == "groupcode") {
            // Null resets the group to "0"; another value is taken as text whatever its kind,
            // without the whole-number test of fromJson.
            next.groupCode = isNull ? QStringLiteral("0") : textOf(value);
            continue;
        }
        if (key == "userimage" || key == "userimagethumb" || key == "userimagebg") {
            if (isNull)
                continue;
            // Here the whole value is the code, thumbnail included.
            const QString code = textOf(value);
            // Each address follows its own key: a map that holds only "userimage" leaves the
            // thumbnail address as it was. fromJson instead derives both from one code.
            if (key == "userimage")
                next.userimage = file_url::imageUrl(u"user", code);
            else if (key == "userimagethumb")
                next.userimagethumb = file_url::imageUrl(u"userthumb", code);
            else
                next.userimagebg = file_url::imageUrl(u"user_bg", code);
            continue;
        }
        if (key == "relationusercodes" || key == "blockersusercodes" || key == "blockedusercodes") {
            // Null empties the chosen list. The user's own code is not filtered out here, which is
            // why userRelations removes it again.
            QStringList* list = key == "relationusercodes"    ? &next.relationUserCodes
                                : key == "blockersusercodes" ? &next.blockersUserCodes
                                                             : &next.blockedUserCodes;
            if (isNull)
                list->clear();
            else if (value.is_array())
                *list = textList(value);
            else
                return false;
            continue;
        }
        if (key == "searching_table") {
            // Null is refused too, although most other keys accept it.
            if (!value.is_string())
                return false;
            next.searching_table = textOf(value);
            continue;
        }
        // Pointers to members are not tied to one object, so a single static table serves every
        // call. A null leaves its field unchanged, and a key that is not in the table is ignored.
        static const std::pair<const char*, QString User::*> texts[] = {
            {"provider", &User::provider},         {"email", &User::email},
            {"message", &User::message},           {"username", &User::userName},
            {"userdesc", &User::userdesc},         {"usergrade", &User::usergrade},
            {"userclass", &User::userclass},       {"usernumber", &User::usernumber},
            {"usertype", &User::userType},         {"userdept", &User::userdept},
            {"userduty", &User::userduty},         {"subject", &User::subject},
            {"isnew", &User::isnew},               {"userclassold", &User::userclassold},
            {"usernumberold", &User::usernumberold}, {"del_yn", &User::del_yn},
            {"userinserttime", &User::userinserttime}, {"usermodifytime", &User::usermodifytime},
        };
        for (const auto& [name, field] : texts) {
            if (key == name) {
                if (!isNull)
                    next.*field = textOf(value);
                break;
            }
        }
    }
    // The password flag alone is not kept when its key is absent.
    if (const Json* pw = find(map, "haspassword"))
        next.hasPassword = pw->is_number() && pw->get<double>() == 1.0;
    else
        next.hasPassword.reset();
    *this = std::move(next);
    return true;
}

Json User::toJson() const {
    Json j = Json::object();
    j["resultcode"] = toUtf8(resultcode);
    j["message"] = toUtf8(message);
    j["groupcode"] = toUtf8(groupCode);
    j["provider"] = toUtf8(provider);
    j["email"] = toUtf8(email);
    // Three states go out as null, the number 1 and false. The number matters: fromJson and
    // setFromMap compare with 1.0 and would read a JSON true as no password.
    if (!hasPassword)
        j["haspassword"] = nullptr;
    else if (*hasPassword)
        j["haspassword"] = 1;
    else
        j["haspassword"] = false;
    j["usercode"] = toUtf8(userCode);
    j["username"] = toUtf8(userName);
    j["userdesc"] = toUtf8(userdesc);
    j["usergrade"] = toUtf8(usergrade);
    j["userclass"] = toUtf8(userclass);
    j["usernumber"] = toUtf8(usernumber);
    // Only the part after the last "=" of the address is written; setFromMap expands such a code
    // again.
    j["userimage"] = toUtf8(file_url::codeAfterLastEquals(userimage));
    j["userimagebg"] = toUtf8(file_url::codeAfterLastEquals(userimagebg));
    j["usertype"] = toUtf8(userType);
    j["userdept"] = toUtf8(userdept);
    j["userduty"] = toUtf8(userduty);
    j["subject"] = toUtf8(subject);
    j["isnew"] = toUtf8(isnew);
    j["userclassold"] = toUtf8(userclassold);
    j["usernumberold"] = toUtf8(usernumberold);
    j["relationusercodes"] = textListJson(relationUserCodes);
    j["blockedusercodes"] = textListJson(blockedUserCodes);
    j["blockersusercodes"] = textListJson(blockersUserCodes);
    j["userroomour"] = toUtf8(userroomour);
    j["del_yn"] = toUtf8(del_yn);
    j["userinserttime"] = toUtf8(userinserttime);
    j["usermodifytime"] = toUtf8(usermodifytime);
    return j;
}

UserList User::userRelations() {
    // This changes the record itself, so the method cannot be const.
    relationUserCodes.removeAll(userCode);
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    UserList out;
    for (const QString& code : std::as_const(relationUserCodes)) {
        UserPtr user = directory.pickUserFromPool(groupCode, code);
        // The pool answers an unknown code with the placeholder, whose code is "0"; such relations
        // are left out of the result.
        if (user && user->userCode != QLatin1String("0"))
            out.append(std::move(user));
    }
    // Equal names keep the order of relationUserCodes. The comparison goes by character codes, not
    // by the rules of a language, and the filter above guarantees that no pointer is null.
    std::stable_sort(out.begin(), out.end(), [](const UserPtr& a, const UserPtr& b) { return a->userName < b->userName; });
    return out;
}

bool isTeacher(const User& user) { return user.userType == QLatin1String("1"); }

bool isTeacherCode(const QString& usercode) {
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    // The search covers the signed-in user's group and leaves out retired members, so a teacher
    // known only in another group gives false.
    const UserPtr user = directory.pickUserFromPool(directory.signedInUser().groupCode, usercode);
    return user && isTeacher(*user);
}

bool isFamilyUserCode(const QString& usercode) {
    return VopaUserDirectory::instance().signedInUser().relationUserCodes.contains(usercode);
}

// While nobody is signed in, the own code is "0", so "0" then counts as mine and isMe is true for
// a placeholder.
bool isMyCode(const QString& usercode) { return usercode == VopaUserDirectory::instance().signedInUser().userCode; }
bool isNotMyCode(const QString& usercode) { return !isMyCode(usercode); }
bool isMe(const User& user) { return isMyCode(user.userCode); }
bool isNotMe(const User& user) { return !isMe(user); }

bool isGroupAdmin() {
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    const User& me = directory.signedInUser();
    // "0" stands for nobody or for no group, so there is nothing to look up.
    if (me.userCode == QLatin1String("0") || me.groupCode == QLatin1String("0"))
        return false;
    const GroupMain* group = directory.userGroup(me.groupCode);
    // A group that the directory does not find gives false.
    return group && group->isGroupAdmin;
}
