#pragma once

#include "models/model_group.h"
#include "models/model_user.h"
#include "platform/vopa_settings.h"

// A user directory the tests fill by hand: a signed-in user, a pool and the user's groups.
class FakeUserDirectory : public VopaUserDirectory {
public:
    FakeUserDirectory() : me(User::placeholder()) { VopaUserDirectory::install(this); }
    ~FakeUserDirectory() override { VopaUserDirectory::install(nullptr); }

    const User& signedInUser() const override { return me; }
    UserPtr pickUserFromPool(const QString& groupcode, const QString& usercode, bool withRetired) const override {
        ++pickCount;
        for (const UserPtr& u : pool)
            if (u->groupCode == groupcode && u->userCode == usercode && (withRetired || u->del_yn == "N"))
                return u;
        return std::make_shared<User>(User::placeholder());
    }
    const GroupMain* userGroup(const QString& groupcode) const override {
        ++groupLookups;
        for (const GroupMain& g : groups)
            if (g.groupCode == groupcode)
                return &g;
        return nullptr;
    }

    UserPtr addUser(const QString& group, const QString& code, const QString& name, const QString& type = "2") {
        auto u = std::make_shared<User>(User::placeholder());
        u->groupCode = group;
        u->userCode = code;
        u->userName = name;
        u->userType = type;
        pool.append(u);
        return u;
    }

    User me;
    UserList pool;
    QList<GroupMain> groups;
    mutable int pickCount = 0;
    mutable int groupLookups = 0;
};

inline void useTestHost() {
    VopaSettings s;
    s.apiHost = QStringLiteral("api.test");
    s.apiPort = 22319;
    VopaSettings::setInstance(s);
}

inline nlohmann::ordered_json J(const char* text) { return nlohmann::ordered_json::parse(text); }

inline QStringList keysOf(const nlohmann::ordered_json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Compact JSON text, so that comparisons of JSON values show readable failures.
inline QString D(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); }
inline QString D(const QList<nlohmann::ordered_json>& list) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& j : list)
        all.push_back(j);
    return D(all);
}
