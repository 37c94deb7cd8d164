#pragma once

#include "models/vopa_pool_host.h"

#include <QStringList>

// An in-process server: messages newer than the asked code, rooms, notices; every call recorded.
class FakePoolEndpoints : public VopaPoolEndpoints {
public:
    FakePoolEndpoints() { VopaPoolEndpoints::install(this); }
    ~FakePoolEndpoints() override { VopaPoolEndpoints::install(nullptr); }

    QCoro::Task<QList<ChatMessage>> getChat(QString chatcode, QString usercode, bool, bool, bool) override {
        chatCalls << chatcode;
        QList<ChatMessage> out;
        if (usercode == QLatin1String("0"))
            co_return out;
        for (const ChatMessage& m : std::as_const(serverMessages))
            if (m.code.toLongLong() > chatcode.toLongLong())
                out << m;
        co_return out;
    }
    QCoro::Task<QList<RoomMain>> getRoom3(QString, std::optional<QDateTime> since, bool, QString, bool, bool) override {
        roomCalls << (since ? since->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none"));
        QList<RoomMain> copy = serverRooms; // GCC 12 moves from a member named in co_return
        co_return copy;
    }
    QCoro::Task<QList<GroupMain>> getGroup(QString, std::optional<QDateTime> since) override {
        groupCalls << (since ? since->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none"));
        QList<GroupMain> copy = serverGroups;
        co_return copy;
    }
    QCoro::Task<QList<User>> getGroupUsers(QString groupcode, QString since) override {
        userCalls << groupcode + QLatin1Char('|') + since;
        QList<User> copy = serverUsers;
        co_return copy;
    }
    QCoro::Task<QList<nlohmann::ordered_json>> getArticles(QString roomcode, QString since) override {
        articleCalls << roomcode + QLatin1Char('|') + since;
        co_return since.isEmpty() ? allArticles : changedArticles;
    }
    QCoro::Task<QList<nlohmann::ordered_json>> setChatArticle(QString method, QString roomcode, QString, QString,
                                                              QString, QString, QString) override {
        articleCalls << method + QLatin1Char('|') + roomcode;
        co_return {};
    }

    QList<ChatMessage> serverMessages;
    QList<RoomMain> serverRooms;
    QList<GroupMain> serverGroups;
    QList<User> serverUsers;
    QList<nlohmann::ordered_json> allArticles;
    QList<nlohmann::ordered_json> changedArticles;
    QStringList chatCalls, roomCalls, groupCalls, userCalls, articleCalls;
};
