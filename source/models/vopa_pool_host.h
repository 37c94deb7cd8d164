#pragma once

#include "models/model_chat_message.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class VopaChatData;
struct RoomMainStructure;

using ChatMessagePtr = std::shared_ptr<ChatMessage>;
using ChatMessageList = QList<ChatMessagePtr>;
using VopaChatDataPtr = std::shared_ptr<VopaChatData>;

// What the pools need of the central state. The central state installs its implementation at start;
// the operations with a body are the plain rules over the held lists, which an implementation may keep.
class VopaPoolCentralState {
public:
    virtual ~VopaPoolCentralState() = default;

    virtual const User& userinfo() const = 0;
    virtual ChatMessageList& chatMessageList() = 0;
    virtual QList<VopaChatDataPtr>& publicChatList() = 0;
    virtual QList<VopaChatDataPtr>& personalChatList() = 0;
    // The public-room holders kept for the box screens.
    virtual QList<VopaChatDataPtr>& publicRoomChatDataForBox();
    virtual RoomMainStructure& roomStructure() = 0;
    virtual QList<GroupMain>& userGroups() = 0;
    virtual UserList& userPool() = 0;

    virtual void setProcessingLabel(const QString& message) = 0;
    // Writes one user to the user-pool table.
    virtual QCoro::Task<void> recordToUserPool(User user) = 0;
    // Reports a read mark; an empty list for a temporary code or a failure.
    virtual QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString roomcode, QString msgcode) = 0;

    // The badge store: the two shown counts, the copy of a group record and a bare notification.
    virtual GroupBadgeInfo shownBadgeCounts() const = 0;
    virtual void updateBadgeCountFunction(const GroupBadgeInfo& info, bool notiFlag = true) = 0;
    virtual void notifyBadgeListeners() = 0;

    virtual void addChatDataInPublic(const VopaChatDataPtr& chatData, bool notify);
    virtual void addChatDataInPersonal(const VopaChatDataPtr& chatData, bool notify);
    // Drops the holders of deleted rooms and gives the public holders, then the personal ones.
    virtual QList<VopaChatDataPtr> getAllChatData();
    virtual RoomMainPtr getMostRecentlyUpdatedRoom(const QString& groupcode);
    virtual int getUnreadCountFromGroupCode(const QString& groupcode, const QString& roomtype = {});
    // Called after a holder was added to a chat list with notify set.
    virtual void notifyListeners() {}

    static VopaPoolCentralState& instance();
    // Not owned.
    static void install(VopaPoolCentralState* state);
};

// The server calls of the pools. Each gives back what the server sent, already read into records,
// and an empty list on any failure; none of them writes a local table.
class VopaPoolEndpoints {
public:
    virtual ~VopaPoolEndpoints() = default;
    virtual QCoro::Task<QList<ChatMessage>> getChat(QString chatcode, QString usercode, bool enable_update,
                                                    bool isLaunchTime, bool isLoginTime) = 0;
    virtual QCoro::Task<QList<RoomMain>> getRoom3(QString usercode, std::optional<QDateTime> modifydate,
                                                  bool enable_update, QString groupcode, bool isLaunchTime,
                                                  bool isLoginTime) = 0;
    virtual QCoro::Task<QList<GroupMain>> getGroup(QString usercode, std::optional<QDateTime> modifydate) = 0;
    virtual QCoro::Task<QList<User>> getGroupUsers(QString groupcode, QString modifyDate) = 0;
    virtual QCoro::Task<QList<nlohmann::ordered_json>> getArticles(QString roomcode, QString modifydate) = 0;
    virtual QCoro::Task<QList<nlohmann::ordered_json>> setChatArticle(QString method, QString roomcode,
                                                                      QString usercode, QString msgcode,
                                                                      QString articlecode, QString override,
                                                                      QString state) = 0;

    // The installed endpoints, or else the API clients.
    static VopaPoolEndpoints& instance();
    // Not owned; nullptr restores the API clients.
    static void install(VopaPoolEndpoints* endpoints);
};

// The box store as the message synchronisation uses it.
class VopaBoxPoolSteps {
public:
    virtual ~VopaBoxPoolSteps() = default;
    // Updates the box pool; gives the codes of the boxes that the update returned.
    virtual QCoro::Task<QStringList> updateBoxPool(QString groupcode, QString usercode) = 0;
    // Refreshes from the pool the responses of the user boxes with that code; gives how many there were.
    virtual int refreshUserBoxesFromPool(const QString& boxcode) = 0;
    virtual QCoro::Task<QList<nlohmann::ordered_json>> getBoxByCode(QString boxcode, QString groupcode,
                                                                   QString usercode) = 0;
    // Refreshes the box's responses from the server and adds it to the user box pool.
    virtual QCoro::Task<void> refreshAndAddUserBox(nlohmann::ordered_json box) = 0;

    static VopaBoxPoolSteps* instance();
    // Not owned; none leaves the box step out.
    static void install(VopaBoxPoolSteps* steps);
};
