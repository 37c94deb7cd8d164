#pragma once

#include "fake_user_directory.h"

#include "lib_data/vopa_sqlite_db.h"
#include "models/model_chat_message_pool.h"
#include "models/room_main_structure.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_host.h"

#include <QSqlQuery>

// The central state as the pools see it: plain lists and recorded calls.
class FakePoolState : public VopaPoolCentralState, public VopaDatabaseCentralState {
public:
    FakePoolState() : me(User::placeholder()) {
        VopaPoolCentralState::install(this);
        VopaDatabaseHelper::setCentralState(this);
    }
    ~FakePoolState() override {
        VopaPoolCentralState::install(nullptr);
        VopaDatabaseHelper::setCentralState(nullptr);
    }

    const User& userinfo() const override { return me; }
    ChatMessageList& chatMessageList() override { return messages; }
    QList<VopaChatDataPtr>& publicChatList() override { return publicList; }
    QList<VopaChatDataPtr>& personalChatList() override { return personalList; }
    RoomMainStructure& roomStructure() override { return structure; }
    QList<GroupMain>& userGroups() override { return groups; }
    UserList& userPool() override { return pool; }
    void setProcessingLabel(const QString& message) override { labels << message; }
    QCoro::Task<void> recordToUserPool(User user) override {
        recordedUsers << user.userCode;
        co_return;
    }
    QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString roomcode, QString msgcode) override {
        lastReadCalls << roomcode + QLatin1Char('/') + msgcode;
        QList<nlohmann::ordered_json> copy = lastReadReply; // GCC 12 moves from a member in co_return
        co_return copy;
    }
    GroupBadgeInfo shownBadgeCounts() const override { return shown; }
    void updateBadgeCountFunction(const GroupBadgeInfo& info, bool) override {
        shown = info;
        ++badgeUpdates;
    }
    void notifyBadgeListeners() override { ++badgeNotifies; }
    void notifyListeners() override { ++notifies; }

    // The database's side.
    bool issubwindow() const override { return subwindow; }
    void setDatabaseResetting() override {}

    User me;
    ChatMessageList messages;
    QList<VopaChatDataPtr> publicList;
    QList<VopaChatDataPtr> personalList;
    RoomMainStructure structure;
    QList<GroupMain> groups;
    UserList pool;
    QStringList labels;
    QStringList recordedUsers;
    QStringList lastReadCalls;
    QList<nlohmann::ordered_json> lastReadReply;
    GroupBadgeInfo shown;
    int badgeUpdates = 0;
    int badgeNotifies = 0;
    int notifies = 0;
    bool subwindow = false;
};

inline ChatMessagePtr msg(const QString& code, const QString& room, const QString& user = QStringLiteral("7")) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = room;
    m->usercode = user;
    m->message = QStringLiteral("m") + code;
    m->utctime = QStringLiteral("2026-12-01 00:00:00.000Z");
    return m;
}

inline RoomMainPtr room(const QString& code, const QString& type, const QString& group,
                        const QString& modify = QStringLiteral("2026-12-01 00:00:00.000Z")) {
    const nlohmann::ordered_json map = {{"roomcode", code.toStdString()},   {"roomtype", type.toStdString()},
                                        {"groupcode", group.toStdString()}, {"roomname", (QStringLiteral("r") + code).toStdString()},
                                        {"modifydate", modify.toStdString()}, {"insertdate", "2026-11-01 00:00:00.000Z"}};
    auto r = RoomMain::fromJson(map);
    Q_ASSERT(r);
    return std::make_shared<RoomMain>(*r);
}

inline int rowCount(const QString& table, const QString& where = {}) {
    QSqlQuery q(VopaDatabaseHelper::instance().database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    return q.next() ? q.value(0).toInt() : -1;
}

inline void emptyTables() {
    auto& db = VopaDatabaseHelper::instance();
    db.initNewTables(QStringLiteral("CHECK_ALL"));
    db.deleteAllTableRecords(QStringLiteral("vopa_messagepool"));
    db.deleteAllTableRecords(QStringLiteral("vopa_room"));
}
