#pragma once

#include "models/vopa_chat_data.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"

#include <QCoroTask>

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

// Options of the message-pool synchronisation.
struct VopaMessagePoolOptions {
    QString description;
    bool enable_update = true;
    int gap = 0;
    bool isLaunchTime = false;
    bool isLoginTime = false;
    bool storeflag = false;
};

// The stores and server clients that the central state calls but that live elsewhere: the user,
// room and message pools with their synchronisation, the box, schedule and reaction stores, device
// registration and the read-mark endpoints. Each store installs its implementation when it exists;
// until then the default below answers with nothing and says so in the debug log, so that a start-up
// load still runs from what is there.
class VopaCentralStores {
public:
    virtual ~VopaCentralStores() = default;

    // User store.
    virtual QCoro::Task<QList<GroupMain>> getGroup(QString usercode);
    // The users of the group changed since `since` ("getgroupuserGzip"; empty `since` for all).
    virtual QCoro::Task<UserList> getGroupUsersSince(QString groupcode, QString since);
    // "getuserbygroupcode"; the store stores the users with recordToUserPool itself.
    virtual QCoro::Task<UserList> getUserListByGroupCode(QString groupcode, QString usercode, bool force,
                                                         bool withretired);
    virtual QCoro::Task<UserList> getGroupUserList2(QString groupcode);
    virtual QCoro::Task<UserList> getGroupUserListTemp2(QString groupcode);
    virtual QCoro::Task<UserList> getUserListRoomAllGroupByRoomType(QString groupcode);
    // The user model's current-user list.
    virtual void setUserList(const UserList& users);

    // Room store.
    virtual QCoro::Task<void> getRoomStructure(QString usercode, bool enable_update, QString groupCode,
                                               bool isLaunchTime, bool isLoginTime);
    virtual QCoro::Task<QList<RoomMainPtr>> getRoomByRoomCode(QString usercode, QString roomcode);
    virtual QCoro::Task<QList<RoomMainPtr>> getPrivateRoom(QString usercode, QString otherUserCode,
                                                           QString groupCode);
    virtual QCoro::Task<QList<RoomMainPtr>> getRoomInfomationForGroup(QString groupcode);

    // Message store: fills the central message list; completes with the new messages.
    virtual QCoro::Task<QList<ChatMessagePtr>> updateChatMessagePool(QString usercode,
                                                                     VopaMessagePoolOptions options);

    // Box, schedule and reaction stores.
    virtual QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode, QString description,
                                            bool isLoginTime);
    // The responses of the signed-in user's own box named by a box notice.
    virtual QCoro::Task<void> followOwnBoxResponses(QString boxcode);
    virtual QCoro::Task<void> initSchedulePoolFromLocalDB();
    virtual QCoro::Task<void> getChatSchedules2(QString usercode);
    virtual QCoro::Task<void> initEmotionPoolFromLocalDB();

    // Device registration.
    virtual QCoro::Task<void> saveFMCToken(QString usercode, std::optional<QString> uuid);

    // Read-mark endpoints ("getlastreadsfromroomcode", "setchatlastread").
    virtual QCoro::Task<QList<nlohmann::ordered_json>> getChatLastReadByRoomCode(QString roomcode,
                                                                                  QString usercode);
    virtual QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString usercode, QString roomcode,
                                                                        QString msgcode);

    static VopaCentralStores& instance();
    // Takes ownership; nullptr restores the default.
    static void install(std::unique_ptr<VopaCentralStores> stores);
};
