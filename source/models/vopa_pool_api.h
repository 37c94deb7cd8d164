#pragma once

#include "lib_data/http_helpers/http_helper_host.h"
#include "models/vopa_pool_host.h"

// The pools' server calls over the API clients. Each call makes its own client object, so a
// changed server setting counts from the next call on.
//
// The pools write vopa_messagepool and vopa_room themselves, and only at launch and sign-in; the
// clients are therefore never asked to store what they fetch, so a fetch is written once at most.
class VopaApiPoolEndpoints final : public VopaPoolEndpoints {
public:
    QCoro::Task<QList<ChatMessage>> getChat(QString chatcode, QString usercode, bool enable_update, bool isLaunchTime,
                                            bool isLoginTime) override;
    QCoro::Task<QList<RoomMain>> getRoom3(QString usercode, std::optional<QDateTime> modifydate, bool enable_update,
                                          QString groupcode, bool isLaunchTime, bool isLoginTime) override;
    QCoro::Task<QList<GroupMain>> getGroup(QString usercode, std::optional<QDateTime> modifydate) override;
    QCoro::Task<QList<User>> getGroupUsers(QString groupcode, QString modifyDate) override;
    QCoro::Task<QList<nlohmann::ordered_json>> getArticles(QString roomcode, QString modifydate) override;
    QCoro::Task<QList<nlohmann::ordered_json>> setChatArticle(QString method, QString roomcode, QString usercode,
                                                              QString msgcode, QString articlecode, QString override,
                                                              QString state) override;
};

// What the API clients ask of the central state on the pools' behalf: the held groups, which a
// failed group refresh gives back. Everything else keeps the client's default.
class VopaPoolHttpHost : public HttpHelperHost {
public:
    QList<GroupMain> userGroups() const override;

    // Installs one process-wide instance as the API clients' host.
    static void installDefault();
};
