#include "models/vopa_pool_api.h"

#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/http_helper.h"

QCoro::Task<QList<ChatMessage>> VopaApiPoolEndpoints::getChat(QString chatcode, QString usercode, bool enable_update,
                                                              bool isLaunchTime, bool isLoginTime) {
    const HttpChatHelper client;
    co_return co_await client.getChat(chatcode, usercode, enable_update, isLaunchTime, isLoginTime,
                                      /*storeflag=*/false);
}

QCoro::Task<QList<RoomMain>> VopaApiPoolEndpoints::getRoom3(QString usercode, std::optional<QDateTime> modifydate,
                                                            bool enable_update, QString groupcode, bool, bool) {
    const HttpHelper client;
    // Neither launch nor sign-in as far as the client knows: it must not write vopa_room.
    co_return co_await client.getRoom3(usercode, modifydate, enable_update, groupcode, false, false);
}

QCoro::Task<QList<GroupMain>> VopaApiPoolEndpoints::getGroup(QString usercode, std::optional<QDateTime> modifydate) {
    const HttpHelper client;
    co_return co_await client.getGroup(usercode, modifydate);
}

QCoro::Task<QList<User>> VopaApiPoolEndpoints::getGroupUsers(QString groupcode, QString modifyDate) {
    const HttpHelper client;
    co_return co_await client.getGroupUsers(groupcode, modifyDate);
}

QCoro::Task<QList<nlohmann::ordered_json>> VopaApiPoolEndpoints::getArticles(QString roomcode, QString modifydate) {
    const HttpChatHelper client;
    co_return co_await client.getArticles(roomcode, modifydate);
}

QCoro::Task<QList<nlohmann::ordered_json>> VopaApiPoolEndpoints::setChatArticle(QString method, QString roomcode,
                                                                                QString usercode, QString msgcode,
                                                                                QString articlecode, QString override,
                                                                                QString state) {
    const HttpChatHelper client;
    co_return co_await client.setChatArticle(method, roomcode, usercode, msgcode, articlecode, override, state);
}

QList<GroupMain> VopaPoolHttpHost::userGroups() const { return VopaPoolCentralState::instance().userGroups(); }

void VopaPoolHttpHost::installDefault() {
    static VopaPoolHttpHost host;
    HttpHelperHost::install(&host);
}
