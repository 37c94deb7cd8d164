/*
 * Connects the central state to the parts that need it through small adapter classes, all put in
 * place by installVopaCentralServices. The adapters for the API clients, the signal service and
 * the foundation helpers keep no copy of the state: they read it at each call, so a change of user
 * shows at once. The stores adapter passes user, room, message, box and schedule requests on to
 * the pool functions, the API clients or the schedule store. A signal-driven reload goes through
 * that same stores adapter before the rooms are post-processed and the badges recounted.
 */
#include "library_statusManager/provider/vopa_central_services.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_host.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_chat_message_pool.h"
#include "models/model_group_sync.h"
#include "models/model_room_calls.h"
#include "models/model_room_sync.h"
#include "models/model_shared_list.h"
#include "models/model_user_lists.h"
#include "models/vopa_pool_api.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QPointer>
#include <QSet>

namespace {

using Json = nlohmann::ordered_json;

// What the API clients read of the central state at the moment of each call.
class CentralHttpHost final : public HttpHelperHost {
public:
    // "0" stands for nobody signed in, here and in the other adapters; getGroup and
    // reloadRoomStructure test for the same text, so it must stay the same everywhere.
    QString signedInUserCode() const override {
        const UserPtr& u = VOPA_INTERFACE_INSTANCE.currentUser;
        return u ? u->userCode : QStringLiteral("0");
    }
    QList<GroupMain> userGroups() const override { return VOPA_INTERFACE_INSTANCE.userGroups; }
    bool isStaffAccount() const override { return isBRENVO_CREW(); }
};

// The user, room and message stores over the pools and the API clients.
class PoolCentralStores final : public VopaCentralStores {
public:
    QCoro::Task<QList<GroupMain>> getGroup(QString usercode) override {
        // Without a signed-in user there are no groups to ask for, so the request is spared and
        // the list is empty.
        if (usercode == QLatin1String("0"))
            co_return QList<GroupMain>{};
        // The leading `::` is needed: inside the class the plain name finds this override first,
        // and the call would go round in circles. The same holds for the other forwards of equal
        // name.
        co_return co_await ::getGroup(usercode);
    }
    QCoro::Task<UserList> getGroupUsersSince(QString groupcode, QString since) override {
        const HttpHelper http;
        // Goes straight to the API client instead of a pool function; sharedList turns the answer
        // into the list type that the stores interface returns.
        co_return model_json::sharedList(co_await http.getGroupUsers(groupcode, since));
    }
    QCoro::Task<UserList> getUserListByGroupCode(QString groupcode, QString usercode, bool force,
                                                 bool withretired) override {
        co_return co_await ::getUserListByGroupCode(groupcode, usercode, force, withretired);
    }
    QCoro::Task<UserList> getGroupUserList2(QString groupcode) override {
        co_return co_await ::getGroupUserList2(groupcode);
    }
    QCoro::Task<UserList> getGroupUserListTemp2(QString groupcode) override {
        co_return co_await ::getGroupUserListTemp2(groupcode);
    }
    QCoro::Task<UserList> getUserListRoomAllGroupByRoomType(QString groupcode) override {
        co_return co_await ::getUserListRoomAllGroupByRoomType(groupcode);
    }
    void setUserList(const UserList& users) override { userList = users; }

    QCoro::Task<void> getRoomStructure(QString usercode, bool enable_update, QString groupCode, bool isLaunchTime,
                                       bool isLoginTime) override {
        // Options not named here keep their defaults. Setting the flags by name also keeps the
        // three bools from being mixed up.
        RoomStructureOptions o;
        o.enable_update = enable_update;
        o.groupCode = groupCode;
        o.isLaunchTime = isLaunchTime;
        o.isLoginTime = isLoginTime;
        co_await ::getRoomStructure(usercode, o);
    }
    QCoro::Task<QList<RoomMainPtr>> getRoomByRoomCode(QString usercode, QString roomcode) override {
        const HttpHelper http;
        co_return model_json::sharedList(co_await http.getRoomByRoomCode(usercode, roomcode));
    }
    QCoro::Task<QList<RoomMainPtr>> getPrivateRoom(QString usercode, QString otherUserCode,
                                                   QString groupCode) override {
        const HttpHelper http;
        // The order changes here: this interface takes the other user before the group, the client
        // takes the group first. All three are QString, so a swap would compile without a word.
        co_return model_json::sharedList(co_await http.getPrivateRoom(usercode, groupCode, otherUserCode));
    }
    QCoro::Task<QList<RoomMainPtr>> getRoomInfomationForGroup(QString groupcode) override {
        co_return model_json::sharedList(co_await ::admin_getRoomInfomationForGroup(groupcode));
    }

    QCoro::Task<QList<ChatMessagePtr>> updateChatMessagePool(QString usercode, VopaMessagePoolOptions options) override {
        // Copied field by field between two option types; an option added to the interface has no
        // effect until it is also copied here.
        ChatPoolSyncOptions o;
        o.description = options.description;
        o.enable_update = options.enable_update;
        o.gap = options.gap;
        o.isLaunchTime = options.isLaunchTime;
        o.isLoginTime = options.isLoginTime;
        o.storeflag = options.storeflag;
        co_return co_await ::updateChatMessagePool(usercode, o);
    }

    QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode, QString description,
                                    bool isLoginTime) override {
        co_await ::updateBoxPool(groupcode, usercode, description, isLoginTime);
    }
    QCoro::Task<void> followOwnBoxResponses(QString boxcode) override { co_await ::followOwnBoxResponses(boxcode); }

    QCoro::Task<void> initSchedulePoolFromLocalDB() override {
        co_await SCHEDULE_INTERFACE_INSTANCE.initSchedulePoolFromLocalDB();
    }
    QCoro::Task<void> getChatSchedules2(QString usercode) override {
        // The returned list is dropped on purpose of the void interface: the records are already
        // merged into the schedule store, which has announced them through changed().
        co_await SCHEDULE_INTERFACE_INSTANCE.getChatSchedules2(usercode);
    }

    QCoro::Task<void> saveFMCToken(QString usercode, std::optional<QString> uuid) override {
        // An empty device id is as good as none: the registration reads the device information.
        if (uuid && uuid->isEmpty())
            uuid.reset();
        // `uuid` is this coroutine's own copy, so the reset above does not reach the caller.
        co_await ::saveFMCToken(usercode, uuid);
    }

    QCoro::Task<QList<Json>> getChatLastReadByRoomCode(QString roomcode, QString usercode) override {
        const HttpHelper http;
        co_return co_await http.getChatLastReadByRoomCode(roomcode, usercode);
    }
    QCoro::Task<QList<Json>> setChatLastRead(QString usercode, QString roomcode, QString msgcode) override {
        const HttpHelper http;
        co_return co_await http.setChatLastRead(usercode, roomcode, msgcode);
    }
};

// What the signal service reads of the central state, at the moment of each use.
class CentralSignalState final : public VopaSignalCentralState {
public:
    // Tests the user on each call, so the signal service gets "0" or empty texts while nobody is
    // signed in.
    QString usercode() const override { return user() ? user()->userCode : QStringLiteral("0"); }
    QString username() const override { return user() ? user()->userName : QString(); }
    QString usergroupcode() const override { return user() ? user()->groupCode : QString(); }
    std::optional<QString> uuid() const override { return VOPA_INTERFACE_INSTANCE.deviceUuid; }
    int buildnumber() const override { return VOPA_INTERFACE_INSTANCE.buildNumber; }
    QString appinfo() const override { return VOPA_INTERFACE_INSTANCE.appInfoText; }
    bool issubwindow() const override { return VOPA_INTERFACE_INSTANCE.isSubWindow; }
    bool isPhone() const override { return false; }

    QCoro::Task<> saveFMCToken(QString usercode, QString uuid) override {
        // A plain QString becomes an optional that holds a value even when the text is empty; the
        // stores' saveFMCToken is what turns an empty one into none.
        co_await VopaCentralStores::instance().saveFMCToken(usercode, uuid);
    }
    QCoro::Task<> reloadRoomStructure() override {
        // Taken as a copy, so the code handed to the reload does not hang on the central user
        // object, which can be replaced while the reload is awaited.
        const QString code = usercode();
        if (code == QLatin1String("0"))
            co_return;
        // The order matters: post-processing and the badge count work on the rooms this reload
        // brings, so they wait for it. Both time flags are false because this is neither launch
        // nor login.
        co_await VopaCentralStores::instance().getRoomStructure(code, true, QStringLiteral("all"), false, false);
        postProcessRoomStructure();
        co_await refreshBadgeOfSignedInUser(QString());
    }

private:
    // Gives a reference to the live central pointer, not a copy. Use it at once and ask again
    // after an await, since the user may have changed or gone.
    static const UserPtr& user() { return VOPA_INTERFACE_INSTANCE.currentUser; }
};

// What the foundation helpers (the staff checks, the device kind) read of the central state.
class CentralFoundationState final : public VopaFoundationState {
public:
    QString signedInUserCode() const override {
        const UserPtr& u = VOPA_INTERFACE_INSTANCE.currentUser;
        return u ? u->userCode : QStringLiteral("0");
    }
    QString deviceSystemName() const override {
        const Json& device = VOPA_INTERFACE_INSTANCE._deviceData;
        // On device data that is not an object, find gives end(), so data not yet filled, a
        // missing name and a name that is not text all lead to an empty string.
        const auto it = device.find("systemName");
        return it != device.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    }
};

} // namespace

void installVopaCentralServices() {
    // Reading the global makes the central state, which puts itself behind the database helper, the
    // user directory and the pools.
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    Q_UNUSED(central);
    // Static because the installer is given only an address: the object must live as long as calls
    // can reach it. The same goes for `host` and `signalState` below.
    static VopaApiPoolEndpoints endpoints;
    VopaPoolEndpoints::install(&endpoints);
    static CentralHttpHost host;
    HttpHelperHost::install(&host);
    // Here ownership is handed over with the pointer, so no static is needed; each call of this
    // function would install a fresh stores object.
    VopaCentralStores::install(std::make_unique<PoolCentralStores>());
    installBoxPoolSteps();
    static CentralSignalState signalState;
    VOPA_SOCKETSERVICE_INSTANCE().setCentralState(&signalState);
    // Passed as a shared pointer, so its holder keeps the adapter alive.
    setVopaFoundationState(std::make_shared<CentralFoundationState>());
}
